#pragma once
// The parsed form of script code: a tree of expressions and statements with locals
// resolved to slots. The evaluator walks it; long chains of one operator level are kept
// flat, so tree depth follows only the nesting of brackets, blocks and unary chains.

#include "esc/value.h"

#include <memory>
#include <string>
#include <vector>

namespace esc {

class Globals;
struct Exec;
struct Frame;

enum class Op : std::uint8_t {
    Add, Sub, Mul, Div, Mod, Shl, Shr, Lt, Gt, Le, Ge, Eq, Ne, BitAnd, BitXor, BitOr, And, Or,
    Assign, Neg, Plus, BitNot, Not,
};
const char* opText(Op op);

// One component of an assignment target, evaluated before the right side.
struct Step {
    enum Kind : std::uint8_t { Key, Append, Slice } kind = Key;
    bool colon = false;   // slices: a[s:e] rather than a[p, n]
    bool hasA = false, hasB = false;
    int line = 0;
    Value a, b;           // key, or the two slice bounds
};

// The steps of a target. The usual targets (a[i], m[k][j], .x) have few, and an
// assignment must not allocate for them: the first ones are kept in place.
class StepList {
public:
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const Step& operator[](std::size_t i) const { return i < kInPlace ? first_[i] : more_[i - kInPlace]; }
    const Step& back() const { return (*this)[n_ - 1]; }
    void push_back(Step s)
    {
        if (n_ < kInPlace)
            first_[n_] = std::move(s);
        else
            more_.push_back(std::move(s));
        ++n_;
    }

private:
    static constexpr std::size_t kInPlace = 3;
    Step first_[kInPlace];
    std::vector<Step> more_;
    std::size_t n_ = 0;
};

struct Path {
    enum Root : std::uint8_t { Local, Global, Instance } root = Local;
    int slot = 0;
    const std::string* name = nullptr;
    StepList steps;
};

struct Expr {
    int line = 0;
    // Locals and constants are read in place by the expressions around them, without a
    // call or a copy; evaluating them changes nothing.
    enum Shape : std::uint8_t { Other, Local, Constant } shape = Other;
    virtual ~Expr() = default;
    virtual Value eval(Frame& f) const = 0;
    virtual bool isLvalue() const { return false; }
    // The slot of a plain local name, else -1 (lets assignments skip the general path).
    virtual int localSlot() const { return -1; }
    // L-values only: evaluates the target's own subexpressions, left to right.
    virtual void path(Frame&, Path&) const {}
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow : std::uint8_t { Normal, Break, Continue, Return };

struct Stmt {
    int line = 0;
    virtual ~Stmt() = default;
    virtual Flow exec(Frame& f) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct FunctionCode {
    std::string file;
    int slots = 0;
    std::vector<int> paramSlots;
    std::vector<ExprPtr> defaults;    // one per parameter, null without default
    int minArgs = 0;
    int argvSlot = -1;                // variadic functions
    StmtPtr body;
};

// ---- expressions ----

struct Literal : Expr {
    Literal() { shape = Constant; }
    Value value;
    Value eval(Frame& f) const override;
};

struct SelfRef : Expr {
    Value eval(Frame& f) const override;
};

struct LocalRef : Expr {
    LocalRef() { shape = Local; }
    int slot = 0;
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return true; }
    int localSlot() const override { return slot; }
    void path(Frame&, Path& p) const override;
};

struct GlobalRef : Expr {
    std::string name;
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return true; }
    void path(Frame&, Path& p) const override;
};

struct InstanceRef : Expr {
    Value key;   // the name as a string value
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return true; }
    void path(Frame&, Path& p) const override;
};

struct IndexExpr : Expr {
    ExprPtr base, index;   // index null: a constant key (a.name)
    Value key;
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return base->isLvalue(); }
    void path(Frame& f, Path& p) const override;
};

struct AppendExpr : Expr {   // a[] as an assignment target
    ExprPtr base;
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return base->isLvalue(); }
    void path(Frame& f, Path& p) const override;
};

struct SliceExpr : Expr {
    ExprPtr base, a, b;
    bool colon = false;
    Value eval(Frame& f) const override;
    bool isLvalue() const override { return base->isLvalue(); }
    void path(Frame& f, Path& p) const override;
};

struct ArrayLit : Expr {
    std::vector<ExprPtr> items;
    Value eval(Frame& f) const override;
};

struct MapLit : Expr {
    std::vector<ExprPtr> keys, values;
    Value eval(Frame& f) const override;
};

struct LambdaLit : Expr {
    Value proto;
    Value eval(Frame& f) const override;
};

struct CallExpr : Expr {
    enum Callee : std::uint8_t { Name, Instance, Global, Method, Dynamic } callee = Dynamic;
    std::string name;        // Name, Instance, Global; Method with a constant key
    int slot = -1;           // Name: the local of that name, if any
    Value key;               // Instance, Method with a constant key
    ExprPtr base, keyExpr;   // Method: base and key expression; Dynamic: base is the callee
    std::vector<ExprPtr> args;
    ExprPtr inst;            // f(args) ! inst
    Value eval(Frame& f) const override;
    const Value* global(const Globals& g) const;
    mutable std::uint64_t cachedTable = 0;   // the identity of the globals last looked up in
    mutable std::size_t cachedPosition = 0;
};

struct UnaryExpr : Expr {
    Op op;
    ExprPtr operand;
    Value eval(Frame& f) const override;
};

struct IncDecExpr : Expr {
    ExprPtr target;
    int local = -1;   // target's slot when it is a plain local
    int delta = 1;
    bool prefix = true;
    Value eval(Frame& f) const override;
    Value general(Frame& f) const;
};

struct BinaryExpr : Expr {   // one operator; longer chains stay flat in BinaryChain
    Op op;
    ExprPtr left, right;
    Value eval(Frame& f) const override;
};

struct BinaryChain : Expr {
    ExprPtr first;
    std::vector<std::pair<Op, ExprPtr>> rest;
    std::vector<int> lines;   // line of each operator
    Value eval(Frame& f) const override;
    bool isLvalue() const override;   // lv << a << b
    void path(Frame& f, Path& p) const override;
};

struct LogicChain : Expr {
    Op op;   // And or Or
    std::vector<ExprPtr> items;
    Value eval(Frame& f) const override;
};

struct CondExpr : Expr {
    ExprPtr cond, a, b;
    Value eval(Frame& f) const override;
};

struct AssignExpr : Expr {
    Op op;   // Assign, or the operator of a compound assignment
    ExprPtr target, value;
    int local = -1;   // target's slot when it is a plain local
    int elementOf = -1;   // the local's slot when the target is local[k] or local.name
    Value eval(Frame& f) const override;
    Value element(Frame& f) const;
    Value general(Frame& f) const;
    // Sets the target and what the fast paths need to know of it.
    void setTarget(ExprPtr t);
};

// ---- statements ----

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow exec(Frame& f) const override;
};

struct Block : Stmt {
    std::vector<StmtPtr> items;
    Flow exec(Frame& f) const override;
};

struct IfStmt : Stmt {
    std::vector<ExprPtr> conds;   // if / else if ...
    std::vector<StmtPtr> bodies;
    StmtPtr otherwise;
    Flow exec(Frame& f) const override;
};

struct WhileStmt : Stmt {
    ExprPtr cond;
    StmtPtr body;
    bool testFirst = true;   // false: do-while
    Flow exec(Frame& f) const override;
};

struct ForStmt : Stmt {
    ExprPtr init, cond, step;
    StmtPtr body;
    Flow exec(Frame& f) const override;
};

struct ForInStmt : Stmt {
    ExprPtr target, source;
    StmtPtr body;
    Flow exec(Frame& f) const override;
};

struct SwitchStmt : Stmt {
    ExprPtr subject;
    std::vector<ExprPtr> labels;    // null: default
    std::vector<std::size_t> starts;
    std::vector<StmtPtr> items;
    Flow exec(Frame& f) const override;
};

struct JumpStmt : Stmt {
    Flow flow;   // Break or Continue
    Flow exec(Frame& f) const override;
};

struct ReturnStmt : Stmt {
    ExprPtr value;
    Flow exec(Frame& f) const override;
};

struct EmptyStmt : Stmt {
    Flow exec(Frame& f) const override;
};

} // namespace esc
