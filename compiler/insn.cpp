/*
 * Builds the instruction tree and turns it into one flat order that its readers share. The
 * constructors layer on each other: the plain node comes first, then an opcode, then an operand,
 * and nodes and data blocks stay owned by the two containers below until the process ends. The
 * walk flattens a tree into enter and at steps and caches them for one root, so the tree has to be
 * complete before the first walk. The dump prints one line per node from the at steps, which puts
 * a left child above its parent.
 */
#include "insn.h"

#include "textsink.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace {
// Nodes never move once made: other nodes and the name tables point at them.
std::deque<nbr_insn_s> nodes;
// When this vector grows it moves only the owning pointers, so the raw pointers handed out by
// new_initdata stay valid.
std::vector<std::unique_ptr<std::uint8_t[]>> initdata_blocks;
}  // namespace

nbr_insn_s* new_insn(nbr_insn_s* left, nbr_insn_s* right)
{
    // A deque keeps references to its elements valid when it grows at the end, so the returned
    // pointer survives later calls.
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

// The operand starts at the full 2 bytes and arg_val stays 0 here; only the target node is
// recorded, since its address is not known yet.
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

// initdata stays null, so the bytes count as reserved only, until the caller attaches a block of
// at least length bytes.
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

// Each node yields two steps. A root A with left B and right C gives enter A, enter B, at B, at A,
// enter C, at C. The reference points at a static vector, so a call with another root overwrites
// the steps a caller may still be looping over.
const std::vector<insn_step>& insn_walk_order(nbr_insn_s* root)
{
    static nbr_insn_s* walked = nullptr;
    static std::vector<insn_step> steps;
    // Only the root pointer is compared, so a changed tree under the same root would still get the
    // old steps.
    if (root == walked && !steps.empty())
        return steps;
    walked = root;
    steps.clear();
    struct pending {
        nbr_insn_s* node;
        int depth;
        insn_link link;
    };
    std::vector<pending> stack;
    nbr_insn_s* node = root;
    int depth = 0;
    insn_link link = insn_link::root;
    while (node || !stack.empty()) {
        if (node) {
            steps.push_back({node, depth, false, link});
            stack.push_back({node, depth, link});
            node = node->left;
            ++depth;
            link = insn_link::left;
        } else {
            const pending top = stack.back();
            // The node leaves the stack before its right link is followed, so a long right chain
            // does not make the stack grow.
            stack.pop_back();
            steps.push_back({top.node, top.depth, true, top.link});
            node = top.node->right;
            // The saved depth is used because the running one has already gone down the left side.
            depth = top.depth + 1;
            link = insn_link::right;
        }
    }
    return steps;
}

void insn_dump(std::FILE* file, nbr_insn_s* root)
{
    TextSink out(file);
    static constexpr const char* link_words[] = {"ROOT", "LEFT", "RIGHT"};
    insn_walk(
        root, [](nbr_insn_s*) {},
        [&](nbr_insn_s* n, int depth, insn_link link) {
            // The indent grows along every chain, and a program is chains as long as its
            // statements and items: bounded, the dump grows with the tree, not its square.
            out.blanks(static_cast<std::size_t>(std::min(depth, kAstMaxIndent)));
            out << link_words[static_cast<int>(link)];
            out.put(' ').pointer(n) << " @ ";
            out.hex(n->addr, 4) << " ";
            out.hex(n->inner_addr, 4) << ":";
            if (n->symbol)
                out << " sym=" << n->symbol;
            if (n->has_set_addr)
                (out << " setaddr=").hex(n->set_addr, 4);
            if (n->has_opcode)
                (out << " op=").hex(n->opcode, 2);
            // The cast keeps the low byte, so a one-byte operand of -2 is printed from fe.
            if (n->has_arg_data == 1)
                (out << " arg=").hex(static_cast<std::uint8_t>(n->arg_val), 2);
            else if (n->has_arg_data == 2)  // sign-extended: -2 prints as fffffffe
                (out << " arg=").hex(static_cast<std::uint32_t>(static_cast<std::int32_t>(n->arg_val)), 4);
            if (n->arg_is_relative)
                out << " rel";
            if (n->arg_addr)
                (out << " argaddr=").pointer(n->arg_addr);
            if (n->arg_did_grow_again)
                out << " regrow";
            if (n->data_len)
                (out << " datalen=").dec(n->data_len);
            if (n->initdata) {
                out << " initdata=";
                for (unsigned i = 0; i < n->data_len; ++i)
                    out.hex(n->initdata[i], 2);
            }
            out.put('\n');
        });
}
