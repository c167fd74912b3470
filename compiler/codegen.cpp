#include "codegen.h"

#include "insn.h"
#include "opcodes.h"

#include <algorithm>

nbr_insn_s* codegen_insn = nullptr;
std::uint32_t codegen_len = 0;

namespace {

// Lays the tree out from address 0. Addresses wrap at 65,536 without a message; the image
// writer then refuses a program larger than the image and finds any other overlap of
// written bytes.
void assign_addr_pass1(nbr_insn_s* root)
{
    std::uint16_t running = 0;
    insn_walk(
        root,
        [&](nbr_insn_s* n) {
            n->addr = n->has_set_addr ? n->set_addr : running;
            running = n->addr;
        },
        [&](nbr_insn_s* n, int, insn_link) {
            n->inner_addr = running;
            const std::uint32_t end = n->inner_addr + insn_size(n);
            codegen_len = std::max(codegen_len, std::min<std::uint32_t>(end, 0x10000));
            running = static_cast<std::uint16_t>(end);
        });
}

void assign_addr_pass2(nbr_insn_s* root)
{
    insn_walk(
        root, [](nbr_insn_s*) {},
        [](nbr_insn_s* n, int, insn_link) {
            if (!n->arg_addr)
                return;
            const std::uint16_t origin = n->arg_is_relative ? n->inner_addr : 0;
            n->arg_val = static_cast<std::int16_t>(static_cast<std::uint16_t>(n->arg_addr->addr - origin));
        });
}

bool shrink_one(nbr_insn_s* n)
{
    if (!n->has_opcode || n->has_arg_data == 0)
        return false;
    if (n->opcode >= nimbrel::op::pushi_p0 && n->opcode <= nimbrel::op::push8s)
        return false;
    if (n->opcode == nimbrel::op::push16s && !n->arg_addr) {
        const std::uint16_t v = static_cast<std::uint16_t>(n->arg_val);
        if (static_cast<std::uint16_t>(v + 4) <= 7) {
            n->opcode = static_cast<std::uint8_t>(nimbrel::op::pushi_p0 | (v & 7));
            n->has_arg_data = 0;
        } else if (v <= 255) {
            n->opcode = nimbrel::op::push8u;
            n->has_arg_data = 1;
        } else if (v >= 0xFF80) {
            n->opcode = nimbrel::op::push8s;
            n->has_arg_data = 1;
        } else {
            return false;
        }
        return true;
    }
    if (n->opcode == nimbrel::op::push16s)
        return false;  // an address push keeps its two bytes
    if (!n->arg_addr)
        nbr_internal_error("operand without a target in codegen");
    const bool fits = n->arg_is_relative ? (n->arg_val >= -128 && n->arg_val <= 127)
                                         : static_cast<std::uint16_t>(n->arg_val) <= 255;
    if (n->has_arg_data == 2 && fits && !n->arg_did_grow_again) {
        n->opcode = static_cast<std::uint8_t>(n->opcode - 1);
        n->has_arg_data = 1;
        return true;
    }
    if (n->has_arg_data == 1 && !fits) {
        n->opcode = static_cast<std::uint8_t>(n->opcode + 1);
        n->has_arg_data = 2;
        n->arg_did_grow_again = true;
        return true;
    }
    return false;
}

bool shrink_insn(nbr_insn_s* root)
{
    bool changed = false;
    insn_walk(
        root, [](nbr_insn_s*) {}, [&](nbr_insn_s* n, int, insn_link) { changed |= shrink_one(n); });
    return changed;
}

}  // namespace

void codegen(nbr_insn_s* root)
{
    codegen_insn = root;
    // Each node changes at most twice (a constant or operand shrinks once, and an operand
    // that grows back stays wide), so the layout always settles.
    for (;;) {
        codegen_len = 0;
        assign_addr_pass1(root);
        assign_addr_pass2(root);
        if (!shrink_insn(root))
            return;
    }
}
