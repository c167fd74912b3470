/* The grammar of the VM language. Actions build the instruction tree through parser.h. */

%code requires {
#include "parser.h"
/* The value union holds only pointers and plain numbers, so the parser may move its
   stack with memcpy and grow it from 200 entries up to its limit of 10,000. */
#define YYSTYPE_IS_TRIVIAL 1
}

%code {
#include "insn.h"
#include "lexer.h"
#include "opcodes.h"

namespace op = nimbrel::op;
using nimbrel::MemKind;

static void yyerror(const char* message)
{
    nbr_fail(1, "Parser error in line %d: %s\n", yylineno, message);
}
}

%union {
    int number;
    const std::string* string;
    nbr_insn_s* insn;
    func_call_args_desc_s fc;
    loopcontext_s* loopctx;
    array_init_s* ainit;
    optional_number_s init;
    nbr_var_type kind;
}

%token <number> TOK_NUMBER TOK_USERFUNC TOK_LINE
%token <string> TOK_ID TOK_STRINGLIT
%token TOK_IF TOK_ELSE TOK_DO TOK_FOR TOK_WHILE TOK_BREAK TOK_CONTINUE TOK_GOTO TOK_RETURN
%token TOK_FUNCTION TOK_LOCAL TOK_GLOBAL TOK_GLOBAL_8U TOK_GLOBAL_8S
%token TOK_ARRAY_8U TOK_ARRAY_8S TOK_ARRAY_16
%token TOK_PTR_8U TOK_PTR_8S TOK_PTR_16 TOK_PTR_F
%token TOK_VMIP TOK_VMSP TOK_VMSFP
%token TOK_EXTERN TOK_MEMADDR TOK_SECTION TOK_TRAMPOLINE
%token TOK_LOR TOK_LAND TOK_NE TOK_EQ TOK_GE TOK_LE TOK_SHR TOK_SHL TOK_DEC TOK_INC
%token TOK_ASSIGN_ADD TOK_ASSIGN_SUB TOK_ASSIGN_MUL TOK_ASSIGN_DIV TOK_ASSIGN_MOD
%token TOK_ASSIGN_SHL TOK_ASSIGN_SHR TOK_ASSIGN_AND TOK_ASSIGN_OR TOK_ASSIGN_XOR

%left TOK_LOR
%left TOK_LAND
%right '?' ':'
%left '|'
%left '^'
%left '&'
%left TOK_EQ TOK_NE
%left '<' '>' TOK_GE TOK_LE
%left TOK_SHR TOK_SHL
%left '+' '-'
%left '*' '/' '%'
%precedence UNARY

/* The dangling else: an else belongs to the nearest if. */
%expect 1

%type <insn> program meta_statement global_data function_def function_body statement_list statement
%type <insn> core_statement maybe_core_statement lvalue func_expression expression ptr_index
%type <number> number function_args function_vars function_var_list maybe_extern function_head combined_assign
%type <kind> array_type global_type ptr_type
%type <ainit> array_init_data array_init
%type <init> global_var_init
%type <fc> func_call_args
%type <loopctx> loop_body

%%

input
    : program                                   { program_end($1); }
    ;

program
    : %empty                                    { program_begin(); $$ = nullptr; }
    | program meta_statement                    { $$ = program_append($1, $2); }
    | program global_data                       { $$ = program_append($1, $2); }
    | program function_def                      { $$ = program_append($1, $2); }
    ;

meta_statement
    : TOK_MEMADDR TOK_NUMBER                    { $$ = meta_memaddr($2); }
    | TOK_TRAMPOLINE TOK_NUMBER TOK_ID          { $$ = meta_trampoline($2, $3); }
    | TOK_SECTION TOK_NUMBER TOK_NUMBER TOK_ID  { $$ = meta_section($2, $3, $4); }
    ;

array_type
    : TOK_ARRAY_8U                              { $$ = VARTYPE_ARRAY_8U; }
    | TOK_ARRAY_8S                              { $$ = VARTYPE_ARRAY_8S; }
    | TOK_ARRAY_16                              { $$ = VARTYPE_ARRAY_16; }
    ;

global_type
    : TOK_GLOBAL                                { $$ = VARTYPE_GLOBAL; }
    | TOK_GLOBAL_8U                             { $$ = VARTYPE_GLOBAL_8U; }
    | TOK_GLOBAL_8S                             { $$ = VARTYPE_GLOBAL_8S; }
    ;

number
    : TOK_NUMBER                                { $$ = $1; }
    | '+' TOK_NUMBER                            { $$ = $2; }
    | '-' TOK_NUMBER                            { $$ = -$2; }
    ;

array_init_data
    : %empty                                    { $$ = array_init_values(); }
    | number                                    { $$ = array_init_append(array_init_values(), $1); }
    | array_init_data ',' number                { $$ = array_init_append($1, $3); }
    ;

array_init
    : %empty                                    { $$ = array_init_none(); }
    | '=' '{' array_init_data '}'               { $$ = $3; }
    | '=' TOK_STRINGLIT                         { $$ = array_init_string($2); }
    ;

global_var_init
    : %empty                                    { $$ = optional_number_s{false, 0}; }
    | '=' number                                { $$ = optional_number_s{true, $2}; }
    ;

maybe_extern
    : %empty                                    { $$ = -1; }
    | TOK_EXTERN TOK_NUMBER                     { $$ = $2; }
    ;

global_data
    : maybe_extern global_type TOK_ID global_var_init ';'
                                                { $$ = declare_global($1, $2, $3, $4); }
    | maybe_extern array_type TOK_ID '[' TOK_NUMBER ']' array_init ';'
                                                { $$ = declare_array($1, $2, $3, $5, $7); }
    | maybe_extern array_type TOK_ID '[' ']' array_init ';'
                                                { $$ = declare_array($1, $2, $3, -1, $6); }
    ;

function_head
    : maybe_extern TOK_FUNCTION                 { $$ = function_head($1); }
    ;

function_def
    : function_head TOK_ID '(' function_args ')' ';'
                                                { $$ = function_forward($1, $2, $4); }
    | function_head TOK_ID '(' function_args ')' '{' function_vars function_body '}'
                                                { $$ = function_define($1, $2, $4, $7, $8); }
    ;

function_args
    : %empty                                    { $$ = 0; }
    | TOK_ID                                    { $$ = function_arg(0, $1); }
    | function_args ',' TOK_ID                  { $$ = function_arg($1, $3); }
    ;

function_vars
    : %empty                                    { $$ = 0; }
    | function_var_list ';'                     { $$ = $1; }
    ;

function_var_list
    : TOK_LOCAL TOK_ID                          { $$ = function_local(0, $2); }
    | function_var_list ',' TOK_ID              { $$ = function_local($1, $3); }
    | function_var_list ';' TOK_LOCAL TOK_ID    { $$ = function_local($1, $4); }
    ;

function_body
    : %empty                                    { $$ = nullptr; }
    | function_body statement                   { $$ = new_insn($1, $2); }
    ;

statement_list
    : %empty                                    { $$ = nullptr; }
    | statement_list statement                  { $$ = new_insn($1, $2); }
    ;

statement
    : TOK_ID ':' statement                      { $$ = stmt_label($1, $3); }
    | TOK_GOTO TOK_ID ';'                       { $$ = stmt_goto($2); }
    | core_statement ';'                        { $$ = $1; }
    | '{' statement_list '}'                    { $$ = $2; }
    | TOK_IF '(' expression ')' statement       { $$ = stmt_if($3, $5); }
    | TOK_IF '(' expression ')' statement TOK_ELSE statement
                                                { $$ = stmt_if_else($3, $5, $7); }
    | TOK_DO loop_body TOK_WHILE '(' expression ')' ';'
                                                { $$ = stmt_do($2, $5); }
    | TOK_WHILE '(' expression ')' loop_body    { $$ = stmt_while($3, $5); }
    | TOK_FOR '(' maybe_core_statement ';' expression ';' maybe_core_statement ')' loop_body
                                                { $$ = stmt_for($3, $5, $7, $9); }
    | TOK_FOR '(' maybe_core_statement ';' ';' maybe_core_statement ')' loop_body
                                                { $$ = stmt_for($3, nullptr, $6, $8); }
    | TOK_BREAK ';'                             { $$ = stmt_break(); }
    | TOK_CONTINUE ';'                          { $$ = stmt_continue(); }
    | TOK_RETURN expression ';'                 { $$ = stmt_return($2); }
    | TOK_RETURN ';'                            { $$ = stmt_return(nullptr); }
    ;

loop_body
    : { loop_begin(); } statement              { $$ = loop_end($2); }
    ;

combined_assign
    : TOK_ASSIGN_ADD                            { $$ = op::add; }
    | TOK_ASSIGN_SUB                            { $$ = op::sub; }
    | TOK_ASSIGN_MUL                            { $$ = op::mul; }
    | TOK_ASSIGN_DIV                            { $$ = op::div; }
    | TOK_ASSIGN_MOD                            { $$ = op::mod; }
    | TOK_ASSIGN_SHL                            { $$ = op::shl; }
    | TOK_ASSIGN_SHR                            { $$ = op::shr; }
    | TOK_ASSIGN_AND                            { $$ = op::andb; }
    | TOK_ASSIGN_OR                             { $$ = op::orb; }
    | TOK_ASSIGN_XOR                            { $$ = op::xorb; }
    ;

core_statement
    : func_expression                           { $$ = stmt_call($1); }
    | TOK_INC lvalue                            { $$ = generate_pre_post_inc_dec($2, true, true, false); }
    | TOK_DEC lvalue                            { $$ = generate_pre_post_inc_dec($2, false, true, false); }
    | lvalue TOK_INC                            { $$ = generate_pre_post_inc_dec($1, true, false, false); }
    | lvalue TOK_DEC                            { $$ = generate_pre_post_inc_dec($1, false, false, false); }
    | lvalue combined_assign expression         { $$ = combined_assign($1, $2, $3); }
    | lvalue '=' expression                     { $$ = stmt_assign($1, $3); }
    ;

maybe_core_statement
    : %empty                                    { $$ = nullptr; }
    | core_statement                            { $$ = $1; }
    ;

ptr_type
    : TOK_PTR_8U                                { $$ = VARTYPE_ARRAY_8U; }
    | TOK_PTR_8S                                { $$ = VARTYPE_ARRAY_8S; }
    | TOK_PTR_16                                { $$ = VARTYPE_ARRAY_16; }
    ;

ptr_index
    : %empty                                    { $$ = nullptr; }
    | ',' expression                            { $$ = $2; }
    ;

lvalue
    : TOK_ID                                    { $$ = lvalue_name($1); }
    | TOK_ID '[' expression ']'                 { $$ = lvalue_indexed($1, $3); }
    | ptr_type '[' expression ptr_index ']'     { $$ = lvalue_pointer($1, $3, $4); }
    ;

func_expression
    : TOK_ID '(' func_call_args ')'             { $$ = expr_call($1, $3); }
    | TOK_USERFUNC '(' func_call_args ')'       { $$ = expr_userfunc($1, $3); }
    | TOK_PTR_F '[' expression ']' '(' func_call_args ')'
                                                { $$ = expr_call_pointer($3, $6); }
    ;

expression
    : func_expression                           { $$ = $1; }
    | '(' expression ')'                        { $$ = $2; }
    | TOK_NUMBER                                { $$ = expr_number($1); }
    | TOK_STRINGLIT                             { $$ = expr_string($1); }
    | TOK_LINE                                  { $$ = expr_number($1); }
    | TOK_VMIP                                  { $$ = expr_vmip(); }
    | TOK_VMSP                                  { $$ = expr_op(op::sp); }
    | TOK_VMSFP                                 { $$ = expr_op(op::sfp); }
    | lvalue                                    { $$ = expr_load($1); }
    | '&' TOK_ID                                { $$ = expr_address($2); }
    | '+' expression %prec UNARY                { $$ = $2; }
    | expression TOK_LOR expression             { $$ = expr_binary(op::orl, $1, $3); }
    | expression TOK_LAND expression            { $$ = expr_binary(op::andl, $1, $3); }
    | expression '|' expression                 { $$ = expr_binary(op::orb, $1, $3); }
    | expression '^' expression                 { $$ = expr_binary(op::xorb, $1, $3); }
    | expression '&' expression                 { $$ = expr_binary(op::andb, $1, $3); }
    | expression TOK_EQ expression              { $$ = expr_binary(op::ce, $1, $3); }
    | expression TOK_NE expression              { $$ = expr_binary(op::cne, $1, $3); }
    | expression '<' expression                 { $$ = expr_binary(op::cl, $1, $3); }
    | expression '>' expression                 { $$ = expr_binary(op::cg, $1, $3); }
    | expression TOK_GE expression              { $$ = expr_binary(op::cge, $1, $3); }
    | expression TOK_LE expression              { $$ = expr_binary(op::cle, $1, $3); }
    | expression TOK_SHR expression             { $$ = expr_binary(op::shr, $1, $3); }
    | expression TOK_SHL expression             { $$ = expr_binary(op::shl, $1, $3); }
    | expression '+' expression                 { $$ = expr_binary(op::add, $1, $3); }
    | expression '-' expression                 { $$ = expr_binary(op::sub, $1, $3); }
    | expression '*' expression                 { $$ = expr_binary(op::mul, $1, $3); }
    | expression '/' expression                 { $$ = expr_binary(op::div, $1, $3); }
    | expression '%' expression                 { $$ = expr_binary(op::mod, $1, $3); }
    | '~' expression %prec UNARY                { $$ = expr_unary(op::notb, $2); }
    | '-' expression %prec UNARY                { $$ = expr_unary(op::inv, $2); }
    | '!' expression %prec UNARY                { $$ = expr_unary(op::notl, $2); }
    | TOK_INC lvalue                            { $$ = generate_pre_post_inc_dec($2, true, true, true); }
    | TOK_DEC lvalue                            { $$ = generate_pre_post_inc_dec($2, false, true, true); }
    | lvalue TOK_INC                            { $$ = generate_pre_post_inc_dec($1, true, false, true); }
    | lvalue TOK_DEC                            { $$ = generate_pre_post_inc_dec($1, false, false, true); }
    | expression '?' expression ':' expression  { $$ = expr_conditional($1, $3, $5); }
    ;

func_call_args
    : %empty                                    { $$ = call_args_none(); }
    | expression                                { $$ = call_args_add(call_args_none(), $1); }
    | func_call_args ',' expression             { $$ = call_args_add($1, $3); }
    ;

%%
