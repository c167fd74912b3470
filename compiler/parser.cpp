/*
 * Builds the instruction tree that codegen receives from the pieces of a parsed program. Code
 * order is the tree's in-order walk: a left subtree runs before its node and a right subtree after
 * it, so finished pieces are combined by hanging them left and right. Name tables map identifiers
 * to nodes, and a jump holds its target node, not an address, so code can refer to labels that
 * aren't placed yet. program_begin comes first and program_end last; function_head precedes a
 * function's arguments, locals and body, and loop_begin precedes a loop's body, since the body
 * looks up what they set up.
 */
#include "parser.h"

#include "codegen.h"
#include "insn.h"
#include "lexer.h"
#include "opcodes.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace op = nimbrel::op;
using nimbrel::MemKind;
using nimbrel::MemMode;
using nimbrel::memoryOpcode;

// Newest declaration first. The records live in section_records, whose elements don't move as it
// grows.
nbr_section_s* sections = nullptr;

namespace {

// Slots are 6-bit fields: locals 0 to 31, arguments -1 to -32.
constexpr int kMaxSlots = 32;
// A user function takes its argument count from the low byte of the count word.
constexpr int kMaxUserFunctionArgs = 255;
constexpr long kMaxDataBytes = 0xFFFF;

struct nametab_entry_s {
    const char* name;
    nbr_var_type type;
    int index;     // slot of an argument or local
    int num_args;  // of a function
    nbr_insn_s* addr;
    // For a function: declared, but without a body so far. For a goto label: jumped to, but not
    // yet placed.
    bool is_forward_decl;
};

// A name table: lookups by name, and the entries in the order they were added.
class NameTable {
public:
    nametab_entry_s* find(std::string_view name) const
    {
        const auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    // The map's key is a view of the entry's name, so those characters have to outlive the entry.
    // Callers look for duplicates first, as a second entry of the same name would hide the first
    // from find but not from find_newest.
    nametab_entry_s* add(const nametab_entry_s& entry)
    {
        nametab_entry_s* stored = &entries_.emplace_back(entry);
        byName_[stored->name] = stored;
        order_.push_back(stored);
        return stored;
    }
    // Empties the lookups but leaves entries_ alone, so pointers handed out earlier stay valid.
    void clear()
    {
        byName_.clear();
        order_.clear();
    }
    // Newest first, as a list that grows at its front is searched.
    template <class Fn>
    nametab_entry_s* find_newest(Fn predicate) const
    {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (predicate(**it))
                return *it;
        return nullptr;
    }

private:
    // A deque, because add hands out pointers to its elements and they must not move when it
    // grows.
    std::deque<nametab_entry_s> entries_;
    std::unordered_map<std::string_view, nametab_entry_s*> byName_;
    std::vector<nametab_entry_s*> order_;
};

NameTable global_ids;
NameTable local_ids;
NameTable goto_ids;

std::vector<loopcontext_s*> loopctx_stack;  // innermost last
std::deque<loopcontext_s> loop_contexts;
std::deque<array_init_s> array_inits;
std::deque<std::string> texts;
std::deque<nbr_section_s> section_records;

nametab_entry_s* find_nametab_entry(const std::string& name)
{
    if (nametab_entry_s* local = local_ids.find(name))
        return local;
    return global_ids.find(name);
}

nametab_entry_s* find_global_nametab_entry(const std::string& name)
{
    return global_ids.find(name);
}

void add_nametab_global(const std::string* name, nbr_var_type type, nbr_insn_s* node, int num_args = 0)
{
    if (global_ids.find(*name))
        nbr_fail(1, "Error in line %d: Re-declaration of identifier `%s'\n", yylineno, name->c_str());
    global_ids.add({name->c_str(), type, 0, num_args, node, false});
}

// Checks globals as well, so a local can't take the name of a global that is already declared.
void add_nametab_local(const std::string* name, int slot)
{
    if (find_nametab_entry(*name))
        nbr_fail(1, "Error in line %d: Re-declaration of identifier `%s'\n", yylineno, name->c_str());
    local_ids.add({name->c_str(), VARTYPE_LOCAL, slot, 0, nullptr, false});
}

// A followed by B. Absent parts are left out.
nbr_insn_s* seq(nbr_insn_s* a, nbr_insn_s* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return new_insn(a, b);
}

// Folds from the left: seq(a, b, c) is seq(seq(a, b), c). That puts c at the right end, where
// function_define looks for the last instruction.
template <class... More>
nbr_insn_s* seq(nbr_insn_s* a, nbr_insn_s* b, More... more)
{
    return seq(seq(a, b), more...);
}

// code, then one instruction without operand.
nbr_insn_s* emit(nbr_insn_s* code, std::uint8_t opcode)
{
    return new_insn_op(opcode, code, nullptr);
}

nbr_insn_s* op_node(std::uint8_t opcode)
{
    return new_insn_op(opcode, nullptr, nullptr);
}

// An empty node that takes no space and marks the address of whatever follows it. Jumps can target
// it before it is placed in the tree.
nbr_insn_s* label()
{
    return new_insn(nullptr, nullptr);
}

nbr_insn_s* jump(std::uint8_t opcode, nbr_insn_s* target)
{
    return new_insn_op_reladdr(opcode, target, nullptr, nullptr);
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536.
std::int16_t cut16(int value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Instructions that reserve or drop `count` words, eight at a time.
nbr_insn_s* in_chunks_of_8(std::uint8_t first_opcode, int count)
{
    // Needs eight consecutive opcodes, for 1 to 8 words. A count of 19 gives first_opcode + 7
    // twice and then first_opcode + 2; a count of 0 gives null, meaning no code.
    nbr_insn_s* code = nullptr;
    for (; count >= 8; count -= 8)
        code = seq(code, op_node(static_cast<std::uint8_t>(first_opcode + 7)));
    if (count > 0)
        code = seq(code, op_node(static_cast<std::uint8_t>(first_opcode + count - 1)));
    return code;
}

// Pushes of an address use the same opcode with arg_addr set. Their value isn't known yet, so they
// don't count as constants, and neither do nodes with further code attached.
bool is_constant_push(const nbr_insn_s* n)
{
    return n->has_opcode && n->opcode == op::push16s && !n->arg_addr && !n->left && !n->right;
}

// Changes the node in place. Lvalues are built as stores; a memory load has the opcode 8 below its
// store, and a local keeps its slot bits while moving from the poplv to the pushlv range.
void to_load(nbr_insn_s* lvalue)
{
    if (nimbrel::isMemoryOpcode(lvalue->opcode))
        lvalue->opcode = static_cast<std::uint8_t>(lvalue->opcode - 8);
    else
        lvalue->opcode = static_cast<std::uint8_t>(lvalue->opcode - op::poplv + op::pushlv);
}

// The code of a call: the arguments, the call instruction, then the arguments dropped
// beneath the result.
nbr_insn_s* call_code(func_call_args_desc_s args, nbr_insn_s* call)
{
    return seq(args.insn, call, in_chunks_of_8(op::popm_1, args.num));
}

// A symbol text that lives as long as the process.
const char* nbr_strdup(std::string text)
{
    return texts.emplace_back(std::move(text)).c_str();
}

void check_data_size(long bytes, const std::string* name)
{
    if (bytes > kMaxDataBytes)
        nbr_fail(1, "Error in line %d: Array `%s' is larger than 65535 bytes!\n", yylineno, name->c_str());
}

}  // namespace

// Elements of the deque don't move, so the returned pointer stays usable while further texts are
// added. The name tables and symbols keep pointers to these characters.
const std::string* parser_text(const char* text, std::size_t length)
{
    return &texts.emplace_back(text, length);
}

// ---- Program level ----

void program_begin()
{
    // Forgets the names and sections of an earlier program. The text, loop and section records are
    // kept, as nodes may still point into them.
    sections = nullptr;
    global_ids.clear();
    local_ids.clear();
    goto_ids.clear();
    loopctx_stack.clear();
}

// A null item is a declaration that produces no code, such as a forward or extern one.
nbr_insn_s* program_append(nbr_insn_s* program, nbr_insn_s* item)
{
    return item ? new_insn(program, item) : program;
}

void program_end(nbr_insn_s* program)
{
    // The check waits until here because an implementation may follow at any later point of the
    // program.
    if (const nametab_entry_s* missing = global_ids.find_newest([](const nametab_entry_s& e) { return e.is_forward_decl; }))
        nbr_fail(1, "Got forward declaration but no implementation for function `%s'!\n", missing->name);
    // Placed after everything else, so its address is the one just behind the last item.
    nbr_insn_s* end = label();
    end->symbol = "_end";
    codegen(new_insn(program, end));
}

// The label carries the assigned address, and what follows continues from it. Address 256 gets the
// symbol _memaddr_0100.
nbr_insn_s* meta_memaddr(int address)
{
    nbr_insn_s* node = label();
    node->has_set_addr = true;
    node->set_addr = static_cast<std::uint16_t>(address);
    char name[32];
    std::snprintf(name, sizeof name, "_memaddr_%04x", node->set_addr);
    node->symbol = nbr_strdup(name);
    return node;
}

// Puts a jump to the function at a fixed address. The function has to be declared by now, if only
// forward, as its placeholder can already serve as the target.
nbr_insn_s* meta_trampoline(int address, const std::string* function)
{
    const nametab_entry_s* entry = find_global_nametab_entry(*function);
    if (!entry || entry->type != VARTYPE_FUNC)
        nbr_fail(1, "Unkown function `%s' in line %d!\n", function->c_str(), yylineno);
    nbr_insn_s* node = jump(op::rjmp16, entry->addr);
    node->has_set_addr = true;
    node->set_addr = static_cast<std::uint16_t>(address);
    node->symbol = nbr_strdup("_trampoline_" + *function);
    return node;
}

nbr_insn_s* meta_section(int begin, int end, const std::string* name)
{
    sections = &section_records.emplace_back(
        nbr_section_s{name->c_str(), static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(end), sections});
    nbr_insn_s* node = label();
    node->has_set_addr = true;
    node->set_addr = static_cast<std::uint16_t>(begin);
    node->symbol = nbr_strdup("_section_" + *name);
    return node;
}

// ---- Data ----

nbr_insn_s* declare_global(int extern_addr, nbr_var_type kind, const std::string* name, optional_number_s init)
{
    const std::uint16_t size = kind == VARTYPE_GLOBAL ? 2 : 1;
    nbr_insn_s* node = new_insn_data(size, nullptr, nullptr);
    node->symbol = name->c_str();
    if (init.present) {
        std::uint8_t* data = new_initdata(size);
        const auto value = static_cast<std::uint16_t>(init.value);
        // High byte first: 0x1234 is stored as 0x12, 0x34.
        if (size == 2) {
            data[0] = static_cast<std::uint8_t>(value >> 8);
            data[1] = static_cast<std::uint8_t>(value & 0xFF);
        } else {
            data[0] = static_cast<std::uint8_t>(value & 0xFF);
        }
        node->initdata = data;
    }
    add_nametab_global(name, kind, node);
    // A negative extern_addr means the variable isn't extern. An extern one keeps its name entry
    // and gets its address here, but its node stays out of the tree, so it takes up no room in the
    // program.
    if (extern_addr >= 0) {
        if (init.present)
            nbr_fail(1, "Error in line %d: Extern declaration of `%s' with initializer!\n", yylineno, name->c_str());
        node->addr = static_cast<std::uint16_t>(extern_addr);
        return nullptr;
    }
    return node;
}

nbr_insn_s* declare_array(int extern_addr, nbr_var_type kind, const std::string* name, int size,
                          const array_init_s* init)
{
    // A negative size means that none was given. An init length of -1 means no initializer, while
    // 0 is an empty one.
    const bool sized = size >= 0;
    const bool has_init = init->len >= 0;
    if (!sized && !has_init)
        nbr_fail(1, "Error in line %d: empty array '%s'\n", yylineno, name->c_str());
    // A given size wins over the number of values: size 2 with three values drops the third.
    // Without a size, the values set it.
    const long count = sized ? size : init->len;
    const long element_bytes = kind == VARTYPE_ARRAY_16 ? 2 : 1;
    // Has to run before the cast to 16 bits below, where 32,768 elements of two bytes would come
    // out as length 0.
    check_data_size(count * element_bytes, name);
    const auto length = static_cast<std::uint16_t>(count * element_bytes);
    nbr_insn_s* node = new_insn_data(length, nullptr, nullptr);
    node->symbol = name->c_str();
    if (has_init) {
        std::uint8_t* data = new_initdata(length);
        const long used = std::min<long>(count, init->len);
        for (long i = 0; i < used; ++i) {
            const auto value = static_cast<std::uint16_t>(init->data[static_cast<std::size_t>(i)]);
            if (element_bytes == 2) {
                data[2 * i] = static_cast<std::uint8_t>(value >> 8);
                data[2 * i + 1] = static_cast<std::uint8_t>(value & 0xFF);
            } else {
                data[i] = static_cast<std::uint8_t>(value & 0xFF);
            }
        }
        node->initdata = data;
    }
    add_nametab_global(name, kind, node);
    if (extern_addr >= 0) {
        if (has_init || !sized)
            nbr_fail(1, "Error in line %d: Extern declaration of `%s' with initializer!\n", yylineno, name->c_str());
        node->addr = static_cast<std::uint16_t>(extern_addr);
        return nullptr;
    }
    return node;
}

array_init_s* array_init_none()
{
    return &array_inits.emplace_back(array_init_s{-1, {}});
}

array_init_s* array_init_values()
{
    return &array_inits.emplace_back(array_init_s{0, {}});
}

array_init_s* array_init_append(array_init_s* init, int value)
{
    init->data.push_back(value);
    init->len = static_cast<int>(init->data.size());
    return init;
}

array_init_s* array_init_string(const std::string* text)
{
    array_init_s* init = array_init_values();
    init->data.reserve(text->size() + 1);
    // Characters count as signed bytes: in an array16 a character above 0x7F has the high byte 0xFF.
    for (const char c : *text)
        init->data.push_back(static_cast<signed char>(c));
    // The terminating zero counts as an element, so an unsized array made from "ab" has length 3.
    init->data.push_back(0);
    init->len = static_cast<int>(init->data.size());
    return init;
}

// ---- Functions ----

int function_head(int extern_addr)
{
    // Locals and labels belong to one function. Without this, names of the previous function would
    // still be found, or would count as re-declared.
    local_ids.clear();
    goto_ids.clear();
    return extern_addr;
}

// Arguments count downwards from slot -1: counts 0 to 31 give slots -1 to -32.
int function_arg(int count, const std::string* name)
{
    if (count >= kMaxSlots)
        nbr_fail(1, "Error in line %d: Too many arguments, at most %d are allowed!\n", yylineno, kMaxSlots);
    add_nametab_local(name, -(count + 1));
    return count + 1;
}

int function_local(int count, const std::string* name)
{
    if (count >= kMaxSlots)
        nbr_fail(1, "Error in line %d: Too many local variables, at most %d are allowed!\n", yylineno, kMaxSlots);
    add_nametab_local(name, count);
    return count + 1;
}

// The placeholder stands for the function until function_define puts it into the tree. With an
// extern address it stays outside the tree, gets its address here, and no implementation is
// expected.
nbr_insn_s* function_forward(int extern_addr, const std::string* name, int num_args)
{
    nbr_insn_s* placeholder = label();
    add_nametab_global(name, VARTYPE_FUNC, placeholder, num_args);
    if (extern_addr >= 0)
        placeholder->addr = static_cast<std::uint16_t>(extern_addr);
    else
        global_ids.find(*name)->is_forward_decl = true;
    return nullptr;
}

nbr_insn_s* function_define(int extern_addr, const std::string* name, int num_args, int num_locals,
                            nbr_insn_s* body)
{
    if (extern_addr >= 0)
        nbr_fail(1, "Error in line %d: Extern declaration of `%s' with implementation!\n", yylineno, name->c_str());
    nbr_insn_s* code = new_insn(in_chunks_of_8(op::pushz_1, num_locals), body);
    // Following the right links reaches the node that comes last in the code. A body that ends in
    // a return needs no further one. After an if, the last node is its end label, so a ret is
    // added, because the path around the branch arrives there.
    const nbr_insn_s* last = code;
    while (last->right)
        last = last->right;
    if (!(last->has_opcode && (last->opcode == op::retw || last->opcode == op::ret)))
        code = emit(code, op::ret);

    // The name enters the table after the body has been built, so a function that calls itself
    // needs a forward declaration.
    if (nametab_entry_s* entry = find_global_nametab_entry(*name)) {
        if (!entry->is_forward_decl)
            nbr_fail(1, "Error in line %d: Re-declaration of identifier `%s'\n", yylineno, name->c_str());
        if (entry->num_args != num_args)
            nbr_fail(1, "Error in line %d: Declaration and implementation of `%s'\nhave a different number of arguments!\n",
                     yylineno, name->c_str());
        entry->is_forward_decl = false;
        // Calls built since the forward declaration target the placeholder. As the left child it
        // gets the address at which the function starts, so they arrive at the same place as later
        // calls to entry->addr.
        code = new_insn(entry->addr, code);
        entry->addr = code;
    } else {
        add_nametab_global(name, VARTYPE_FUNC, code, num_args);
    }
    code->symbol = name->c_str();

    // Labels are per function, so a goto that still waits for its label here can't be resolved any
    // more.
    if (const nametab_entry_s* open = goto_ids.find_newest([](const nametab_entry_s& e) { return e.is_forward_decl; }))
        nbr_fail(1, "Error in line %d: Goto label `%s' used but not declared!\n", yylineno, open->name);
    if (!loopctx_stack.empty())
        nbr_internal_error("loop context still open at the end of a function in parser");
    return code;
}

// ---- Statements ----

nbr_insn_s* stmt_label(const std::string* name, nbr_insn_s* statement)
{
    // If a goto came first, its label node is placed here, so the jumps already built lead to this
    // statement. Otherwise a new label is made for later jumps.
    nametab_entry_s* entry = goto_ids.find(*name);
    if (entry && !entry->is_forward_decl)
        nbr_fail(1, "Error in line %d: Re-declaration of goto label `%s'\n", yylineno, name->c_str());
    if (entry)
        entry->is_forward_decl = false;
    else
        entry = goto_ids.add({name->c_str(), VARTYPE_LOCAL, 0, 0, label(), false});
    return seq(entry->addr, statement);
}

// An unknown name gets a label node marked as a forward declaration; stmt_label places it later,
// or function_define reports it.
nbr_insn_s* stmt_goto(const std::string* name)
{
    nametab_entry_s* entry = goto_ids.find(*name);
    if (!entry)
        entry = goto_ids.add({name->c_str(), VARTYPE_LOCAL, 0, 0, label(), true});
    return jump(op::rjmp16, entry->addr);
}

nbr_insn_s* stmt_if(nbr_insn_s* cond, nbr_insn_s* then_part)
{
    nbr_insn_s* end = label();
    return seq(cond, jump(op::rjnif16, end), then_part, end);
}

// The then part ends with a jump over the else part; without it both would run.
nbr_insn_s* stmt_if_else(nbr_insn_s* cond, nbr_insn_s* then_part, nbr_insn_s* else_part)
{
    nbr_insn_s* else_label = label();
    nbr_insn_s* end = label();
    return seq(cond, jump(op::rjnif16, else_label), then_part, jump(op::rjmp16, end), else_label, else_part, end);
}

// A continue lands before the condition, so it is tested before the next round, and a break lands
// behind the closing jump.
nbr_insn_s* stmt_do(loopcontext_s* loop, nbr_insn_s* cond)
{
    nbr_insn_s* top = label();
    return seq(top, loop->body_insn, loop->continue_insn, cond, jump(op::rjif16, top), loop->break_insn);
}

// The continue label stands at the top and is also the target of the closing jump, so both ways
// lead to a new test of the condition.
nbr_insn_s* stmt_while(nbr_insn_s* cond, loopcontext_s* loop)
{
    return seq(loop->continue_insn, cond, jump(op::rjnif16, loop->break_insn), loop->body_insn,
               jump(op::rjmp16, loop->continue_insn), loop->break_insn);
}

// Needs its own top label, since a continue has to run next before the condition is tested.
// Without a condition there is no exit test, and the loop ends only by a jump or return out of its
// body.
nbr_insn_s* stmt_for(nbr_insn_s* init, nbr_insn_s* cond, nbr_insn_s* next, loopcontext_s* loop)
{
    nbr_insn_s* top = label();
    nbr_insn_s* test = cond ? seq(cond, jump(op::rjnif16, loop->break_insn)) : nullptr;
    return seq(init, top, test, loop->body_insn, loop->continue_insn, next, jump(op::rjmp16, top), loop->break_insn);
}

nbr_insn_s* stmt_break()
{
    if (loopctx_stack.empty())
        nbr_fail(1, "Fond break outside loop in line %d!\n", yylineno);
    return jump(op::rjmp16, loopctx_stack.back()->break_insn);
}

nbr_insn_s* stmt_continue()
{
    if (loopctx_stack.empty())
        nbr_fail(1, "Fond continue outside loop in line %d!\n", yylineno);
    return jump(op::rjmp16, loopctx_stack.back()->continue_insn);
}

nbr_insn_s* stmt_return(nbr_insn_s* value)
{
    return value ? emit(value, op::retw) : op_node(op::ret);
}

// A call used as a statement still leaves its result on the stack; popping it keeps the stack
// level.
nbr_insn_s* stmt_call(nbr_insn_s* call)
{
    return emit(call, op::pop);
}

// The value comes first because a store that takes an address or index from the stack expects it
// on top of the value.
nbr_insn_s* stmt_assign(nbr_insn_s* lvalue, nbr_insn_s* value)
{
    return seq(value, lvalue);
}

// Has to run before the body is built, so that break and continue in it find their labels. The
// labels enter the tree later, when the loop's statement is put together.
void loop_begin()
{
    loopctx_stack.push_back(&loop_contexts.emplace_back(loopcontext_s{label(), label(), nullptr, nullptr}));
}

// Needs a matching loop_begin, as the stack must not be empty here. The context stays valid after
// the pop because loop_contexts owns it.
loopcontext_s* loop_end(nbr_insn_s* body)
{
    loopcontext_s* loop = loopctx_stack.back();
    loopctx_stack.pop_back();
    loop->body_insn = body;
    return loop;
}

// ---- Compound assignments ----

nbr_insn_s* generate_combined_assign(nbr_insn_s* lvalue, nbr_insn_s* action, bool is_pre, bool is_expr)
{
    static constexpr std::uint8_t bury_0 = memoryOpcode(MemKind::ld8u, MemMode::bury);
    static constexpr std::uint8_t bury_1 = memoryOpcode(MemKind::st8u, MemMode::bury);
    static constexpr std::uint8_t dig_0 = memoryOpcode(MemKind::ld8u, MemMode::dig);

    // Saved before to_load overwrites it, as the final store needs it.
    const std::uint8_t store_opcode = lvalue->opcode;
    to_load(lvalue);
    // With address or index code, the address is kept twice: once for the load, once
    // for the store.
    const bool prepared = lvalue->left != nullptr;
    if (prepared)
        lvalue->left = emit(lvalue->left, bury_0);
    nbr_insn_s* code = lvalue;
    // A postfix expression yields the old value, so the copy is made before the action. With an
    // address waiting on the stack, the copy goes beneath it.
    if (is_expr && !is_pre)
        code = emit(code, prepared ? bury_1 : bury_0);
    code = seq(code, action);
    // A prefix expression yields the new value, so the copy is made after the action. For ++a[i]
    // the stack holds, top last: index, index; index, old; index, new; new, index, new; and after
    // dig_0 new, new, index.
    if (is_expr && is_pre)
        code = emit(code, prepared ? bury_1 : bury_0);
    // Brings the kept address back above the new value, where the store expects it.
    if (prepared)
        code = emit(code, dig_0);
    nbr_insn_s* store = emit(code, store_opcode);
    // Load and store share the same operand, such as the base address of an array.
    store->has_arg_data = lvalue->has_arg_data;
    store->arg_addr = lvalue->arg_addr;
    return store;
}

// The value is computed after the load, so the old contents are the left operand. As a statement
// it leaves nothing on the stack.
nbr_insn_s* combined_assign(nbr_insn_s* lvalue, int opcode, nbr_insn_s* value)
{
    return generate_combined_assign(lvalue, emit(value, static_cast<std::uint8_t>(opcode)), false, false);
}

nbr_insn_s* generate_pre_post_inc_dec(nbr_insn_s* lvalue, bool is_inc, bool is_pre, bool is_expr)
{
    nbr_insn_s* action = emit(op_node(op::pushi_p1), is_inc ? op::add : op::sub);
    return generate_combined_assign(lvalue, action, is_pre, is_expr);
}

// ---- Lvalues ----

nbr_insn_s* lvalue_name(const std::string* name)
{
    const nametab_entry_s* entry = find_nametab_entry(*name);
    if (!entry)
        nbr_fail(1, "Unkown identifier `%s' in line %d!\n", name->c_str(), yylineno);
    switch (entry->type) {
    case VARTYPE_LOCAL:
        // The slot is cut to six bits: local 3 stays 3, argument -1 becomes 0x3F and argument -32
        // becomes 0x20.
        return op_node(static_cast<std::uint8_t>(op::poplv + (entry->index & 0x3F)));
    case VARTYPE_GLOBAL:
        return new_insn_op_absaddr(memoryOpcode(MemKind::st16s, MemMode::a16), entry->addr, nullptr, nullptr);
    case VARTYPE_GLOBAL_8U:
        return new_insn_op_absaddr(memoryOpcode(MemKind::st8u, MemMode::a16), entry->addr, nullptr, nullptr);
    case VARTYPE_GLOBAL_8S:
        return new_insn_op_absaddr(memoryOpcode(MemKind::st8s, MemMode::a16), entry->addr, nullptr, nullptr);
    default:
        nbr_fail(1, "Identifier `%s' used incorrectly in line %d!\n", name->c_str(), yylineno);
    }
}

// Searches the globals alone, so a local or argument can't be indexed by name. The index code runs
// first, and the array's address is the operand of the instruction.
nbr_insn_s* lvalue_indexed(const std::string* name, nbr_insn_s* index)
{
    const nametab_entry_s* entry = find_global_nametab_entry(*name);
    if (!entry)
        nbr_fail(1, "Unkown global identifier `%s' in line %d!\n", name->c_str(), yylineno);
    MemKind kind;
    switch (entry->type) {
    case VARTYPE_ARRAY_8U:
        kind = MemKind::st8u;
        break;
    case VARTYPE_ARRAY_8S:
        kind = MemKind::st8s;
        break;
    case VARTYPE_ARRAY_16:
        kind = MemKind::st16s;
        break;
    default:
        nbr_fail(1, "Identifier `%s' used incorrectly in line %d!\n", name->c_str(), yylineno);
    }
    return new_insn_op_absaddr(memoryOpcode(kind, MemMode::ap16), entry->addr, index, nullptr);
}

nbr_insn_s* lvalue_pointer(nbr_var_type kind, nbr_insn_s* pointer, nbr_insn_s* index)
{
    // A kind other than the two byte arrays is treated as 16-bit.
    const MemKind store = kind == VARTYPE_ARRAY_8U ? MemKind::st8u
                        : kind == VARTYPE_ARRAY_8S ? MemKind::st8s
                                                   : MemKind::st16s;
    nbr_insn_s* address = pointer;
    if (index) {
        // A 16-bit element takes two bytes, so index 3 is shifted left by one to give offset 6.
        nbr_insn_s* offset = store == MemKind::st16s ? emit(seq(index, op_node(op::pushi_p1)), op::shl) : index;
        address = emit(seq(pointer, offset), op::add);
    }
    return new_insn_op(memoryOpcode(store, MemMode::ap), address, nullptr);
}

// ---- Expressions ----

func_call_args_desc_s call_args_none()
{
    return {nullptr, 0};
}

// Each further argument goes before the earlier ones, so the one added first is pushed last. It
// then lies nearest to the callee's frame, which matches slot -1.
func_call_args_desc_s call_args_add(func_call_args_desc_s args, nbr_insn_s* value)
{
    return {seq(value, args.insn), args.num + 1};
}

nbr_insn_s* expr_call(const std::string* name, func_call_args_desc_s args)
{
    const nametab_entry_s* entry = find_global_nametab_entry(*name);
    if (!entry || entry->type != VARTYPE_FUNC)
        nbr_fail(1, "Unkown function `%s' in line %d!\n", name->c_str(), yylineno);
    // The callee finds its arguments by slot, so with a wrong count it would read other words of
    // the stack.
    if (entry->num_args != args.num)
        nbr_fail(1, "Call of function `%s' with incorrect number of arguments in line %d!\n", name->c_str(),
                 yylineno);
    return call_code(args, jump(op::rcall16, entry->addr));
}

// The argument count is pushed on top of the arguments. number has to stay within the opcodes that
// start at fn0. Unlike call_code, this adds no code to drop the arguments.
nbr_insn_s* expr_userfunc(int number, func_call_args_desc_s args)
{
    if (args.num > kMaxUserFunctionArgs)
        nbr_fail(1, "Error in line %d: Too many arguments for a user function, at most %d are allowed!\n", yylineno,
                 kMaxUserFunctionArgs);
    return seq(args.insn, expr_number(args.num), op_node(static_cast<std::uint8_t>(op::fn0 + number)));
}

// The target is computed after the arguments, so it lies on top for the call. The number of
// arguments isn't compared with a declaration, as the callee isn't known here.
nbr_insn_s* expr_call_pointer(nbr_insn_s* target, func_call_args_desc_s args)
{
    return call_code(args, emit(target, op::call));
}

nbr_insn_s* expr_number(int value)
{
    return new_insn_op_val(op::push16s, cut16(value), nullptr, nullptr);
}

nbr_insn_s* expr_string(const std::string* text)
{
    // The bytes sit inside the code, jumped over; the value is their address.
    const long length = static_cast<long>(text->size()) + 1;
    // The length includes the terminating zero, so 65,534 characters fill the 65,535 bytes.
    if (length > kMaxDataBytes)
        nbr_fail(1, "Error in line %d: String literal is longer than 65534 characters!\n", yylineno);
    nbr_insn_s* bytes = new_insn_data(static_cast<std::uint16_t>(length), nullptr, nullptr);
    std::uint8_t* data = new_initdata(static_cast<std::size_t>(length));
    std::copy(text->begin(), text->end(), data);
    data[length - 1] = 0;
    bytes->initdata = data;
    nbr_insn_s* after = label();
    return seq(new_insn_op_absaddr(op::push16s, bytes, nullptr, nullptr), jump(op::rjmp16, after), bytes, after);
}

// The label takes no space, so the pushed value is the address of the push instruction itself.
nbr_insn_s* expr_vmip()
{
    nbr_insn_s* here = label();
    return seq(here, new_insn_op_absaddr(op::push16s, here, nullptr, nullptr));
}

nbr_insn_s* expr_op(int opcode)
{
    return op_node(static_cast<std::uint8_t>(opcode));
}

// Reuses the node, which can't act as a store afterwards.
nbr_insn_s* expr_load(nbr_insn_s* lvalue)
{
    to_load(lvalue);
    return lvalue;
}

nbr_insn_s* expr_address(const std::string* name)
{
    const nametab_entry_s* entry = find_nametab_entry(*name);
    if (!entry)
        nbr_fail(1, "Unkown global identifier `%s' in line %d!\n", name->c_str(), yylineno);
    if (entry->type == VARTYPE_LOCAL) {
        // A local of slot s lies at sfp - 2 - 2s, an argument at sfp + 2 - 2s (above the
        // saved frame pointer and the return address).
        const int s = entry->index;
        // Local 0 gives 2, hence sfp - 2, and local 3 gives 8. Argument -1 gives -4, and
        // subtracting that yields sfp + 4.
        const int below_sfp = s >= 0 ? 2 * s + 2 : 2 * s - 2;
        return emit(seq(op_node(op::sfp), expr_number(below_sfp)), op::sub);
    }
    return new_insn_op_absaddr(op::push16s, entry->addr, nullptr, nullptr);
}

// A constant operand is folded in place, without a further instruction. An opcode other than inv
// and notb is folded as a logical not, so callers must pass no fourth kind. Negating -32768 gives
// 32768, which cut16 turns back into -32768.
nbr_insn_s* expr_unary(int opcode, nbr_insn_s* operand)
{
    if (is_constant_push(operand)) {
        const int v = operand->arg_val;
        if (opcode == op::inv)
            operand->arg_val = cut16(-v);
        else if (opcode == op::notb)
            operand->arg_val = cut16(~v);
        else
            operand->arg_val = v == 0 ? 1 : 0;
        return operand;
    }
    return emit(operand, static_cast<std::uint8_t>(opcode));
}

// The left operand is pushed first, so the right one ends up on top. Constants aren't folded here.
nbr_insn_s* expr_binary(int opcode, nbr_insn_s* left, nbr_insn_s* right)
{
    return emit(seq(left, right), static_cast<std::uint8_t>(opcode));
}

// Has the shape of stmt_if_else, but both branches have to leave one value, so that the stack
// depth at the end label is the same either way.
nbr_insn_s* expr_conditional(nbr_insn_s* cond, nbr_insn_s* if_true, nbr_insn_s* if_false)
{
    nbr_insn_s* else_label = label();
    nbr_insn_s* end = label();
    return seq(cond, jump(op::rjnif16, else_label), if_true, jump(op::rjmp16, end), else_label, if_false, end);
}
