#pragma once
// Tree nodes: their constructors, the walk in emission order, and the tree dump (".ast").

#include "nbrcomp.h"

#include <cstdio>
#include <vector>

nbr_insn_s* new_insn(nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* new_insn_op(std::uint8_t opcode, nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* new_insn_op_reladdr(std::uint8_t opcode, nbr_insn_s* target, nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* new_insn_op_absaddr(std::uint8_t opcode, nbr_insn_s* target, nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* new_insn_op_val(std::uint8_t opcode, std::int16_t value, nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* new_insn_data(std::uint16_t length, nbr_insn_s* left, nbr_insn_s* right);

// The node's own bytes: data, opcode and operand, without its subtrees.
inline std::uint32_t insn_size(const nbr_insn_s* n)
{
    return (n->has_opcode ? 1u : 0u) + n->has_arg_data + n->data_len;
}

// Bytes for a node's initdata, kept for the whole run.
std::uint8_t* new_initdata(std::size_t length);

enum class insn_link : std::uint8_t { root, left, right };

// One step of the walk in emission order: a node is reached (enter), then, after its
// left subtree, its own bytes follow (at). depth grows by one for every left or right
// link followed from the root.
struct insn_step {
    nbr_insn_s* node;
    int depth;
    bool at;
    insn_link link;
};

// The walk of the whole tree below root, computed without recursion: a function body or
// a program is a left-leaning chain as long as its statements or items, which would be
// too deep for the call stack. Address assignment and every writer go through the tree
// in this order many times, so the sequence is kept for the last root asked for; the
// tree must not change while it is in use.
const std::vector<insn_step>& insn_walk_order(nbr_insn_s* root);

// Calls enter(node) when a node is reached and at(node, depth, link) where its own bytes
// belong.
template <class Enter, class At>
void insn_walk(nbr_insn_s* root, Enter enter, At at)
{
    for (const insn_step& step : insn_walk_order(root)) {
        if (step.at)
            at(step.node, step.depth, step.link);
        else
            enter(step.node);
    }
}

// The tree dump indents each line by its depth, up to this many blanks.
inline constexpr int kAstMaxIndent = 64;
// Writes the tree dump of the whole tree below root.
void insn_dump(std::FILE* file, nbr_insn_s* root);
