#pragma once
// Address assignment with operand-width relaxation.

#include "nbrcomp.h"

// Gives every node its address and every operand its value, shrinking constants,
// branches, calls and memory operands to their short forms where the value allows.
// Sets codegen_insn and codegen_len.
void codegen(nbr_insn_s* root);
