#include "insn.h"

#include "textsink.h"

#include <deque>
#include <memory>

namespace {
// Nodes never move once made: other nodes and the name tables point at them.
std::deque<nbr_insn_s> nodes;
std::vector<std::unique_ptr<std::uint8_t[]>> initdata_blocks;
}  // namespace

nbr_insn_s* new_insn(nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s& node = nodes.emplace_back();
    node.left = left;
    node.right = right;
    return &node;
}

nbr_insn_s* new_insn_op(std::uint8_t opcode, nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s* node = new_insn(left, right);
    node->has_opcode = true;
    node->opcode = opcode;
    return node;
}

nbr_insn_s* new_insn_op_reladdr(std::uint8_t opcode, nbr_insn_s* target, nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s* node = new_insn_op_absaddr(opcode, target, left, right);
    node->arg_is_relative = true;
    return node;
}

nbr_insn_s* new_insn_op_absaddr(std::uint8_t opcode, nbr_insn_s* target, nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s* node = new_insn_op(opcode, left, right);
    node->has_arg_data = 2;
    node->arg_addr = target;
    return node;
}

nbr_insn_s* new_insn_op_val(std::uint8_t opcode, std::int16_t value, nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s* node = new_insn_op(opcode, left, right);
    node->has_arg_data = 2;
    node->arg_val = value;
    return node;
}

nbr_insn_s* new_insn_data(std::uint16_t length, nbr_insn_s* left, nbr_insn_s* right)
{
    nbr_insn_s* node = new_insn(left, right);
    node->data_len = length;
    return node;
}

std::uint8_t* new_initdata(std::size_t length)
{
    // One extra byte so that a block of no data still has an address of its own.
    return initdata_blocks.emplace_back(std::make_unique<std::uint8_t[]>(length + 1)).get();
}

void insn_dump(std::FILE* file, nbr_insn_s* root)
{
    TextSink out(file);
    static constexpr const char* link_words[] = {"ROOT", "LEFT", "RIGHT"};
    insn_walk(
        root, [](nbr_insn_s*) {},
        [&](nbr_insn_s* n, int depth, insn_link link) {
            out.blanks(static_cast<std::size_t>(depth));
            out.printf("%s %p @ %04x %04x:", link_words[static_cast<int>(link)], static_cast<void*>(n), n->addr,
                       n->inner_addr);
            if (n->symbol)
                out << " sym=" << n->symbol;
            if (n->has_set_addr)
                out.printf(" setaddr=%04x", n->set_addr);
            if (n->has_opcode)
                out.printf(" op=%02x", n->opcode);
            if (n->has_arg_data == 1)
                out.printf(" arg=%02x", static_cast<unsigned>(n->arg_val & 0xFF));
            else if (n->has_arg_data == 2)
                out.printf(" arg=%04x", static_cast<unsigned>(static_cast<int>(n->arg_val)));
            if (n->arg_is_relative)
                out << " rel";
            if (n->arg_addr)
                out.printf(" argaddr=%p", static_cast<void*>(n->arg_addr));
            if (n->arg_did_grow_again)
                out << " regrow";
            if (n->data_len)
                out.printf(" datalen=%d", n->data_len);
            if (n->initdata) {
                out << " initdata=";
                for (unsigned i = 0; i < n->data_len; ++i)
                    out.printf("%02x", n->initdata[i]);
            }
            out.put('\n');
        });
}
