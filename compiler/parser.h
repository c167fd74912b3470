#pragma once
// What the grammar's actions build: declarations and their name tables, and the code
// shapes of statements and expressions. Every error ends the run with status 1.

#include "nbrcomp.h"

#include <string>
#include <vector>

struct func_call_args_desc_s {
    nbr_insn_s* insn;  // the arguments' code, the last argument's first
    int num;
};

struct loopcontext_s {
    nbr_insn_s* break_insn;
    nbr_insn_s* continue_insn;
    nbr_insn_s* body_insn;
    loopcontext_s* next;
};

struct array_init_s {
    int len;  // -1: no initializer
    std::vector<int> data;
};

struct optional_number_s {
    bool present;
    int value;
};

// Program level.
void program_begin();
nbr_insn_s* program_append(nbr_insn_s* program, nbr_insn_s* item);
void program_end(nbr_insn_s* program);
nbr_insn_s* meta_memaddr(int address);
nbr_insn_s* meta_trampoline(int address, const std::string* function);
nbr_insn_s* meta_section(int begin, int end, const std::string* name);

// Data. extern_addr is -1 without $extern; size is -1 for empty brackets.
nbr_insn_s* declare_global(int extern_addr, nbr_var_type kind, const std::string* name, optional_number_s init);
nbr_insn_s* declare_array(int extern_addr, nbr_var_type kind, const std::string* name, int size,
                          const array_init_s* init);
array_init_s* array_init_none();
array_init_s* array_init_values();
array_init_s* array_init_append(array_init_s* init, int value);
array_init_s* array_init_string(const std::string* text);

// Functions. The head starts a new set of arguments, locals and labels.
int function_head(int extern_addr);
int function_arg(int count, const std::string* name);    // returns the new count
int function_local(int count, const std::string* name);  // likewise
nbr_insn_s* function_forward(int extern_addr, const std::string* name, int num_args);
nbr_insn_s* function_define(int extern_addr, const std::string* name, int num_args, int num_locals,
                            nbr_insn_s* body);

// Statements.
nbr_insn_s* stmt_label(const std::string* name, nbr_insn_s* statement);
nbr_insn_s* stmt_goto(const std::string* name);
nbr_insn_s* stmt_if(nbr_insn_s* cond, nbr_insn_s* then_part);
nbr_insn_s* stmt_if_else(nbr_insn_s* cond, nbr_insn_s* then_part, nbr_insn_s* else_part);
nbr_insn_s* stmt_do(loopcontext_s* loop, nbr_insn_s* cond);
nbr_insn_s* stmt_while(nbr_insn_s* cond, loopcontext_s* loop);
nbr_insn_s* stmt_for(nbr_insn_s* init, nbr_insn_s* cond, nbr_insn_s* next, loopcontext_s* loop);  // cond may be null
nbr_insn_s* stmt_break();
nbr_insn_s* stmt_continue();
nbr_insn_s* stmt_return(nbr_insn_s* value);  // value may be null
nbr_insn_s* stmt_call(nbr_insn_s* call);
nbr_insn_s* stmt_assign(nbr_insn_s* lvalue, nbr_insn_s* value);
void loop_begin();
loopcontext_s* loop_end(nbr_insn_s* body);

// Compound assignments and increments; opcode is the operator's instruction.
nbr_insn_s* generate_combined_assign(nbr_insn_s* lvalue, nbr_insn_s* action, bool is_pre, bool is_expr);
nbr_insn_s* combined_assign(nbr_insn_s* lvalue, int opcode, nbr_insn_s* value);
nbr_insn_s* generate_pre_post_inc_dec(nbr_insn_s* lvalue, bool is_inc, bool is_pre, bool is_expr);

// Lvalues: the store instruction, with the address or index code as its left subtree.
nbr_insn_s* lvalue_name(const std::string* name);
nbr_insn_s* lvalue_indexed(const std::string* name, nbr_insn_s* index);
nbr_insn_s* lvalue_pointer(nbr_var_type kind, nbr_insn_s* pointer, nbr_insn_s* index);  // index may be null

// Expressions.
func_call_args_desc_s call_args_none();
func_call_args_desc_s call_args_add(func_call_args_desc_s args, nbr_insn_s* value);
nbr_insn_s* expr_call(const std::string* name, func_call_args_desc_s args);
nbr_insn_s* expr_userfunc(int number, func_call_args_desc_s args);
nbr_insn_s* expr_call_pointer(nbr_insn_s* target, func_call_args_desc_s args);
nbr_insn_s* expr_number(int value);
nbr_insn_s* expr_string(const std::string* text);
nbr_insn_s* expr_vmip();
nbr_insn_s* expr_op(int opcode);
nbr_insn_s* expr_load(nbr_insn_s* lvalue);
nbr_insn_s* expr_address(const std::string* name);
nbr_insn_s* expr_unary(int opcode, nbr_insn_s* operand);
nbr_insn_s* expr_binary(int opcode, nbr_insn_s* left, nbr_insn_s* right);
nbr_insn_s* expr_conditional(nbr_insn_s* cond, nbr_insn_s* if_true, nbr_insn_s* if_false);

// A copy of a scanned name or literal for the parser's value.
const std::string* parser_text(const char* text, std::size_t length);
