#pragma once
// Declarations shared by the units of nbrcomp2: the instruction tree, the section list,
// the kinds of names, and how a run ends on an error.
//
// One process compiles one source. Everything allocated lives until the process ends,
// so the tree and the name tables hold plain pointers and nothing is freed.

#include <cstdint>

// One node of the instruction tree. It emits, in this order: its left subtree, its data
// bytes, its opcode, its operand (high byte first), then its right chain. A node with
// neither opcode nor data emits nothing and serves as a label or a joint.
struct nbr_insn_s {
    bool has_opcode = false;
    bool arg_is_relative = false;     // operand = target address - own opcode address
    bool arg_did_grow_again = false;  // widened back to 2 bytes; stays wide from then on
    bool has_set_addr = false;        // placed at set_addr instead of the running address
    std::uint8_t has_arg_data = 0;    // operand bytes: 0, 1 or 2
    std::uint8_t opcode = 0;
    std::int16_t arg_val = 0;
    std::uint16_t data_len = 0;                  // data bytes reserved ahead of the opcode
    const std::uint8_t* initdata = nullptr;      // none: reserved, never written
    nbr_insn_s* arg_addr = nullptr;              // the node whose address is the operand
    nbr_insn_s* left = nullptr;
    nbr_insn_s* right = nullptr;
    std::uint16_t addr = 0;        // first byte, left subtree included
    std::uint16_t set_addr = 0;
    std::uint16_t inner_addr = 0;  // own bytes: the end of the left subtree
    const char* symbol = nullptr;
};

struct nbr_section_s {
    const char* name;
    std::uint16_t begin;
    std::uint16_t end;  // inclusive
    nbr_section_s* next;
};

enum nbr_var_type {
    VARTYPE_LOCAL = 0,
    VARTYPE_GLOBAL = 1,
    VARTYPE_GLOBAL_8U = 2,
    VARTYPE_GLOBAL_8S = 3,
    VARTYPE_ARRAY_8U = 4,
    VARTYPE_ARRAY_8S = 5,
    VARTYPE_ARRAY_16 = 6,
    VARTYPE_FUNC = 7,
};

extern nbr_insn_s* codegen_insn;  // the root, once parsing is done
// The highest end address of the last layout. Kept wider than 16 bits so that a program
// that reaches the last cell reports 65536 instead of wrapping to a small number.
extern std::uint32_t codegen_len;
extern nbr_section_s* sections;  // last declared first

// Ends the run: the message (printf style) on standard error, then the exit status.
[[noreturn]] void nbr_fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A broken invariant of the compiler itself: a message and exit status 3.
[[noreturn]] void nbr_internal_error(const char* what);
