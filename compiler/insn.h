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

// Bytes for a node's initdata, kept for the whole run.
std::uint8_t* new_initdata(std::size_t length);

enum class insn_link { root, left, right };

// Visits the tree in emission order without recursion: a function body or a program is a
// left-leaning chain as long as its statements or items, which would be too deep for the
// call stack. enter(node) runs when a node is reached, before its left subtree; at(node,
// depth, link) runs after the left subtree, where the node's own bytes belong. depth grows
// by one for every left or right link followed.
template <class Enter, class At>
void insn_walk(nbr_insn_s* root, Enter enter, At at)
{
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
            enter(node);
            stack.push_back({node, depth, link});
            node = node->left;
            ++depth;
            link = insn_link::left;
        } else {
            const pending top = stack.back();
            stack.pop_back();
            at(top.node, top.depth, top.link);
            node = top.node->right;
            depth = top.depth + 1;
            link = insn_link::right;
        }
    }
}

// Writes the tree dump of the whole tree below root.
void insn_dump(std::FILE* file, nbr_insn_s* root);
