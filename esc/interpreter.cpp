// The evaluator: walks the parsed tree, with copy-on-write values, the operation count,
// the call depth and the memory budget of one host call.
#include "esc/ast.h"
#include "esc/esc.h"
#include "esc/parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace esc {

// State shared by the frames of one host call; execute makes it, and ScriptCall::call goes on
// using the same one. The line field is the position for faults raised without one: code that may
// fault sets it first, and callScript copies it into the fault.
struct Exec {
    Globals* globals = nullptr;
    std::int64_t opsLeft = 0;
    std::int64_t nextCheck = 0;   // tick looks at the limit and polls the host once opsLeft is down to it
    Budget budget;
    int depth = 0;
    int line = 0;
    std::vector<std::function<void()>> atEnd;
};

// One running script function. The locals pointer refers to the ValueBuffer in callScript, so a
// frame is valid only while that call runs. The instance is moved in at the start and moved back
// out when the body has ended normally.
struct Frame {
    Exec& ex;
    Value* locals;
    Value instance;
    Value ret;
};

namespace {

__extension__ typedef __int128 Int128;
// 2 to the 63rd, the first double above the std::int64_t range. Range tests compare against it
// because converting a double outside the range to an integer is undefined.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr int kHostNesting = 16;
// Counts the execute calls active on this thread, so that a native that calls the host, which runs
// another script, is stopped at kHostNesting levels.
thread_local int tHostNesting = 0;
thread_local std::function<bool()> tHostPoll;
constexpr std::int64_t kPollEvery = 65536;

// The limit and the host poll, due every kPollEvery operations: out of line, so that the
// count on every node stays a decrement and a compare.
[[gnu::noinline]] void checkpoint(Exec& ex, int line)
{
    // Negative means one operation more than allowed: a limit of 100 lets 100 ticks pass and
    // faults on the 101st. The counter goes back to 0 so that it isn't left negative.
    if (ex.opsLeft < 0) {
        ex.opsLeft = 0;
        ex.line = line;
        fault("operation limit exceeded");
    }
    // The floor of -1 puts the last check exactly at the limit. With 100000 operations the first
    // check comes at 34464 left; 34464 - 65536 is negative, so the next one is at -1, where the
    // test above faults.
    ex.nextCheck = std::max<std::int64_t>(ex.opsLeft - kPollEvery, -1);
    if (tHostPoll && !tHostPoll()) {
        ex.line = line;
        fault("stopped by user");
    }
}

[[gnu::always_inline]] inline void tick(Exec& ex, int line)
{
    // Less-or-equal rather than equal, because the budget also holds a pointer to opsLeft: a drop
    // of more than one between two ticks must not jump over the check.
    if (__builtin_expect(--ex.opsLeft <= ex.nextCheck, 0))
        checkpoint(ex, line);
}

// The value of e, counted as its eval counts it. A local or a constant is read in place;
// anything else is evaluated into spare. A local read in place must be used before any
// other expression but a local or a constant is evaluated, which might assign to it.
inline const Value& operandOf(const Expr& e, Frame& f, Value& spare)
{
    switch (e.shape) {
    case Expr::Local: tick(f.ex, e.line); return f.locals[static_cast<const LocalRef&>(e).slot];
    case Expr::Constant: tick(f.ex, e.line); return static_cast<const Literal&>(e).value;
    case Expr::Other: break;
    }
    spare = e.eval(f);
    return spare;
}

// True when evaluating e can't assign to anything, so a reference that operandOf gave out before
// it stays good. The callers ask this about the right operand before they read the left one in
// place.
inline bool changesNothing(const Expr& e)
{
    return e.shape != Expr::Other;
}

// Faults at a known line. It goes through ex.line because the fault itself carries only the text
// until callScript adds file and line.
[[noreturn]] void failAt(Exec& ex, int line, std::string text)
{
    ex.line = line;
    fault(std::move(text));
}

std::string operands(Op op, const Value& a, const Value& b)
{
    return std::string("invalid operands to '") + opText(op) + "' (" + kindName(a) + " and " + kindName(b) + ")";
}

std::string indexOperands(const Value& a, const Value& b)
{
    return std::string("invalid operands to '[]' (") + kindName(a) + " and " + kindName(b) + ")";
}

std::string operandError(const char* op, const Value& a)
{
    return std::string("invalid operand to '") + op + "' (" + kindName(a) + ")";
}

std::int64_t toInt64(Exec& ex, int line, Op op, const Value& v)
{
    if (v.isInt())
        return v.intValue();
    const double d = v.doubleValue();
    // Written as a negated range test so that NaN, for which both comparisons are false, faults
    // too. The upper bound is exclusive because kTwo63 itself doesn't fit.
    if (!(d >= -kTwo63 && d < kTwo63))
        failAt(ex, line, std::string("number out of range for '") + opText(op) + "'");
    return static_cast<std::int64_t>(d);
}

// Index of an element: truncated, negative from the end; false when outside 0..size-1
// (or, with allowEnd, past the end, for growing).
bool elementIndex(const Value& k, std::size_t size, std::int64_t& out)
{
    // Only the lower end is tested here; an index at or past size comes back as true, and the
    // caller decides: indexValue faults, growToIndex grows. For size 3, -1 gives 2, -4 gives
    // false, 5 gives 5, and -0.5 is cut to 0, the first element.
    std::int64_t i;
    if (k.isInt())
        i = k.intValue();
    else {
        const double d = k.doubleValue();
        if (!(d > -kTwo63 && d < kTwo63))
            return false;
        i = static_cast<std::int64_t>(d);
    }
    if (i < 0)
        i += static_cast<std::int64_t>(size);
    if (i < 0)
        return false;
    out = i;
    return true;
}

Value indexValue(Exec& ex, int line, const Value& c, const Value& k)
{
    // Indexing void gives void, so a read through a missing entry, as in m.a.b without an a, ends
    // in void instead of a fault. Arrays are strict: the key must be a number within the range.
    switch (c.kind()) {
    case Kind::Void: return Value();
    case Kind::Array: {
        if (!k.isNumber())
            failAt(ex, line, indexOperands(c, k));
        std::int64_t i;
        if (!elementIndex(k, c.size(), i) || static_cast<std::size_t>(i) >= c.size())
            failAt(ex, line, "index out of range");
        return c.items()[static_cast<std::size_t>(i)];
    }
    case Kind::Map: return c.get(k);
    default: failAt(ex, line, std::string("cannot index a ") + kindName(c));
    }
}

// The range [begin, end) of a slice of an array of size n.
void sliceRange(Exec& ex, int line, const Step& s, std::size_t n, std::size_t& begin, std::size_t& end)
{
    const auto size = static_cast<std::int64_t>(n);
    // Bounds are cut to integers. A double that is NaN or too large for the conversion is refused
    // before the cast.
    auto number = [&](const Value& v) -> std::int64_t {
        if (!v.isNumber())
            failAt(ex, line, "slice out of range");
        const double d = v.number();
        if (v.isDouble() && !(d > -kTwo63 && d < kTwo63))
            failAt(ex, line, "slice out of range");
        return v.isInt() ? v.intValue() : static_cast<std::int64_t>(d);
    };
    // A missing start is 0, and a negative one counts from the end. For size 5, a start of -2
    // becomes 3; a start of -7 becomes -2 and fails the final test.
    std::int64_t b = s.hasA ? number(s.a) : 0;
    if (b < 0)
        b += size;
    std::int64_t e;
    // With a colon the second number is an end, which may be negative too; without one it is a
    // count, which may not. For size 5, start 1 and second number 3 give [1, 3) with a colon and
    // [1, 4) without.
    if (s.colon) {
        e = s.hasB ? number(s.b) : size;
        if (e < 0)
            e += size;
    } else {
        const std::int64_t count = s.hasB ? number(s.b) : size - b;
        if (count < 0)
            failAt(ex, line, "slice out of range");
        // The count is capped at size + 1 so that the sum can't overflow, yet a count that is too
        // long still lands past the end and is refused: size 5, start 1, count 10 gives 1 + 6 = 7.
        e = b > size ? b : b + std::min(count, size + 1);
    }
    // The one test for both forms. Nothing is clamped: a range that doesn't lie wholly inside the
    // array faults, while an empty range, even at the very end, is allowed.
    if (b < 0 || b > size || e < b || e > size)
        failAt(ex, line, "slice out of range");
    begin = static_cast<std::size_t>(b);
    end = static_cast<std::size_t>(e);
}

Value sliceValue(Exec& ex, const Value& c, const Step& s)
{
    if (c.isVoid())
        return Value();
    if (!c.isArray())
        failAt(ex, s.line, std::string("cannot index a ") + kindName(c));
    std::size_t b, e;
    sliceRange(ex, s.line, s, c.size(), b, e);
    const auto& items = c.items();
    return Value::array(std::vector<Value>(items.begin() + static_cast<std::ptrdiff_t>(b),
                                           items.begin() + static_cast<std::ptrdiff_t>(e)));
}

Value concat(const Value& a, const Value& b)
{
    // Nothing to add, so a itself is returned and no new array is built. The caller has made sure
    // that a is an array and b an array or void.
    if (b.isVoid() || b.size() == 0)
        return a;
    if (a.size() + b.size() > limits::kContainerSize)
        fault("value too large");
    std::vector<Value> items;
    items.reserve(a.size() + b.size());
    items.insert(items.end(), a.items().begin(), a.items().end());
    items.insert(items.end(), b.items().begin(), b.items().end());
    return Value::array(std::move(items));
}

Value repeat(const Value& a, const Value& n)
{
    double times = n.number();
    // The negated test sends NaN, like zero and negative counts, to the empty array. Fractions are
    // cut below: 2.9 repeats twice.
    if (!(times >= 1) || a.size() == 0)
        return Value::array();
    times = std::trunc(times);
    // The count is compared with the limit first, so that the cast and the product in the second
    // half work on a number already known to be small.
    if (times > static_cast<double>(limits::kContainerSize) ||
        a.size() * static_cast<std::size_t>(times) > limits::kContainerSize)
        fault("value too large");
    const auto count = static_cast<std::size_t>(times);
    std::vector<Value> items;
    items.reserve(a.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        items.insert(items.end(), a.items().begin(), a.items().end());
    return Value::array(std::move(items));
}

// Appends the elements of b (an array or void) to the array a in place.
void appendAll(Value& a, const Value& b, int levelsAbove)
{
    if (b.isVoid() || b.size() == 0)
        return;
    if (a.size() + b.size() > limits::kContainerSize)
        fault("value too large");
    // A cheap test on the depth of b as a whole; only when that looks too deep are the elements
    // tried one by one. The elements of b, not b itself, end up inside a, hence the -1 for b and
    // the +1 for a.
    if (b.depth() - 1 + levelsAbove + 1 > limits::kValueNesting) {
        for (const Value& e : b.items())
            if (e.depth() + levelsAbove + 1 > limits::kValueNesting)
                fault("value nested too deeply");
    }
    // Charged before a is touched, so a fault from here leaves the array as it was.
    chargeElements(static_cast<std::int64_t>(b.size()));
    // The extra reference makes mutableItems give a its own elements when both are the same
    // object; otherwise insert would read from the vector it is growing.
    const Value keep = b;   // b may be a itself
    auto& items = a.mutableItems();
    items.insert(items.end(), keep.items().begin(), keep.items().end());
}

// Integer operations whose result is an integer that needs no fault and no wider type:
// the fast path of every binary operator. False leaves the operation to binop.
inline bool quickIntOp(Op op, std::int64_t x, std::int64_t y, std::int64_t& r)
{
    // When an overflow makes this return false, r holds the wrapped result and must not be used.
    // Division, remainder, bit operations and shifts go to binop, which has the checks they need.
    switch (op) {
    case Op::Add: return !__builtin_add_overflow(x, y, &r);
    case Op::Sub: return !__builtin_sub_overflow(x, y, &r);
    case Op::Mul: return !__builtin_mul_overflow(x, y, &r);
    case Op::Lt: r = x < y ? 1 : 0; return true;
    case Op::Gt: r = x > y ? 1 : 0; return true;
    case Op::Le: r = x <= y ? 1 : 0; return true;
    case Op::Ge: r = x >= y ? 1 : 0; return true;
    case Op::Eq: r = x == y ? 1 : 0; return true;
    case Op::Ne: r = x != y ? 1 : 0; return true;
    default: return false;
    }
}

// Keeps an integer while it fits and otherwise goes over to double: INT64_MAX + 1 becomes
// 9223372036854775808.0 rather than wrapping.
Value numberResult128(Int128 r)
{
    if (r >= INT64_MIN && r <= INT64_MAX)
        return Value(static_cast<std::int64_t>(r));
    return Value(static_cast<double>(r));
}

// Applies a binary operator to two values already computed. It tries integers first, then equality
// for all kinds, then numbers, then arrays; what is left over is an operand fault. The order
// matters, since the numeric part relies on integer arithmetic having returned before it.
Value binop(Exec& ex, int line, Op op, const Value& a, const Value& b)
{
    if (a.isInt() && b.isInt()) {
        const std::int64_t x = a.intValue(), y = b.intValue();
        std::int64_t r;
        if (quickIntOp(op, x, y, r))
            return r;
        switch (op) {
        case Op::Add: return numberResult128(static_cast<Int128>(x) + y);
        case Op::Sub: return numberResult128(static_cast<Int128>(x) - y);
        case Op::Mul: return numberResult128(static_cast<Int128>(x) * y);
        case Op::Div:
            if (y == 0)
                failAt(ex, line, "division by zero");
            // INT64_MIN / -1 doesn't fit in 64 bits and is undefined in C++, so the negation is
            // done in 128 bits. The remainder below avoids the same case by giving 0.
            if (y == -1)
                return numberResult128(-static_cast<Int128>(x));
            // An exact quotient stays an integer, any other becomes a double: 6 / 3 is 2, 7 / 2 is
            // 3.5.
            if (x % y == 0)
                return x / y;
            // Dividing as long double, where that type is wider than double, keeps operands above
            // 2 to the 53rd from being rounded before the division.
            return static_cast<double>(static_cast<long double>(x) / static_cast<long double>(y));
        case Op::Mod:
            if (y == 0)
                failAt(ex, line, "division by zero");
            // As in C++, the remainder takes the sign of the left operand: -7 % 3 is -1.
            return y == -1 ? 0 : x % y;
        default: break;
        }
    }
    // Equality is defined for operands of different kinds as well, so it is settled before the
    // kind tests and doesn't end in an operand fault.
    switch (op) {
    case Op::Eq: return equals(a, b) ? 1 : 0;
    case Op::Ne: return equals(a, b) ? 0 : 1;
    default: break;
    }
    // Arithmetic gets here only with at least one double; two integers come this far just for the
    // bit operations and shifts.
    if (a.isNumber() && b.isNumber()) {
        switch (op) {
        case Op::Add: return a.number() + b.number();
        case Op::Sub: return a.number() - b.number();
        case Op::Mul: return a.number() * b.number();
        case Op::Div:
            if (b.number() == 0)
                failAt(ex, line, "division by zero");
            return a.number() / b.number();
        case Op::Mod:
            if (b.number() == 0)
                failAt(ex, line, "division by zero");
            return std::fmod(a.number(), b.number());
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            const double x = a.number(), y = b.number();
            const int c = compareTotal(a, b);
            // Whatever compareTotal answered, an ordering with NaN on either side is 0 for all
            // four operators.
            if (std::isnan(x) || std::isnan(y))
                return 0;
            return (op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0) ? 1 : 0;
        }
        case Op::BitAnd:
        case Op::BitOr:
        case Op::BitXor:
        case Op::Shl:
        case Op::Shr: {
            // Doubles are cut to integers before the bit operation: 6.9 & 3 is 6 & 3, which is 2.
            const std::int64_t x = toInt64(ex, line, op, a), y = toInt64(ex, line, op, b);
            switch (op) {
            case Op::BitAnd: return x & y;
            case Op::BitOr: return x | y;
            case Op::BitXor: return x ^ y;
            // Shifting as unsigned keeps it defined when bits reach or pass the sign: 1 << 63 is
            // INT64_MIN. A count that is negative or above 63 would be undefined in C++ and gives
            // 0 here.
            case Op::Shl: return y < 0 || y > 63 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y);
            // Counts outside 0..63 give what shifting all the bits out would leave, copies of the
            // sign: -1 for a negative number, otherwise 0.
            default: return y < 0 || y > 63 ? (x < 0 ? -1 : 0) : x >> y;
            }
        }
        default: break;
        }
    }
    // concat and repeat fault without naming a line, so it has to be set before either is called.
    ex.line = line;
    switch (op) {
    case Op::Add:
    case Op::Shl:
        if (a.isArray() && (b.isArray() || b.isVoid()))
            return concat(a, b);
        break;
    case Op::Mul:
        if (a.isArray() && b.isNumber())
            return repeat(a, b);
        if (a.isNumber() && b.isArray())
            return repeat(b, a);
        break;
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge:
        if (a.isArray() && b.isArray()) {
            const int c = compareTotal(a, b);
            return (op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0) ? 1 : 0;
        }
        break;
    default: break;
    }
    failAt(ex, line, operands(op, a, b));
}

// ---- assignment targets ----

Value& rootSlot(Frame& f, const Path& p)
{
    switch (p.root) {
    case Path::Local: return f.locals[p.slot];
    case Path::Global: return f.ex.globals->slot(*p.name);
    case Path::Instance: return f.instance;
    }
    return f.instance;
}

// The present value at a path. The keys and bounds in the steps are already values, so this runs
// no script code and may be repeated without repeating side effects. A global that doesn't exist
// reads as void and isn't created.
Value readPath(Frame& f, const Path& p)
{
    Value cur;
    switch (p.root) {
    case Path::Local: cur = f.locals[p.slot]; break;
    case Path::Global:
        if (const Value* g = f.ex.globals->find(*p.name))
            cur = *g;
        break;
    case Path::Instance: cur = f.instance; break;
    }
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const Step& s = p.steps[i];
        cur = s.kind == Step::Slice ? sliceValue(f.ex, cur, s) : indexValue(f.ex, s.line, cur, s.a);
    }
    return cur;
}

// The element of array c that an assignment through step s reaches; an index past the
// end grows the array with voids up to it.
std::size_t growToIndex(Exec& ex, Value& c, const Step& s)
{
    if (!s.a.isNumber())
        failAt(ex, s.line, indexOperands(c, s.a));
    std::int64_t i;
    if (!elementIndex(s.a, c.size(), i))
        failAt(ex, s.line, "index out of range");
    if (static_cast<std::size_t>(i) >= c.size()) {
        // Tested before resizing, so an enormous index faults instead of allocating. Growing an
        // array of 3 for index 5 makes its size 6.
        if (static_cast<std::uint64_t>(i) >= limits::kContainerSize)
            failAt(ex, s.line, "value too large");
        c.resize(static_cast<std::size_t>(i) + 1);
    }
    return static_cast<std::size_t>(i);
}

// The element or entry a Key step names, created when missing (a missing map entry is
// made the container the next step needs, so a map never holds void).
Value* stepInto(Exec& ex, Value& c, const Step& s, Step::Kind next)
{
    // Void turns into a map here, whatever the type of the key. An array element that is still
    // void is left so, and is converted when the next step arrives at it.
    if (c.isVoid())
        c = Value::map();
    if (c.isArray())
        return &c.mutableItems()[growToIndex(ex, c, s)];
    if (c.isMap()) {
        Value& slot = c.slot(s.a);
        if (slot.isVoid())
            slot = next == Step::Key ? Value::map() : Value::array();
        return &slot;
    }
    failAt(ex, s.line, std::string("cannot index a ") + kindName(c));
}

// Writes v through the last step of a path, with c as the container it lies in. A container kind
// that doesn't suit the step leaves the switch and faults at the end.
void storeLast(Exec& ex, Value& c, const Step& s, Value v)
{
    switch (s.kind) {
    case Step::Key:
        // A key store into void makes a map even for a numeric key: x[0] = 1 gives a map with the
        // key 0, while x[] = 1 gives an array.
        if (c.isVoid())
            c = Value::map();
        if (c.isMap()) {
            c.set(s.a, std::move(v));
            return;
        }
        if (c.isArray()) {
            c.setItem(growToIndex(ex, c, s), std::move(v));
            return;
        }
        break;
    case Step::Append:
        if (c.isVoid())
            c = Value::array();
        if (c.isArray()) {
            c.append(std::move(v));
            return;
        }
        break;
    case Step::Slice: {
        if (c.isVoid())
            c = Value::array();
        if (!c.isArray())
            break;
        // The new value replaces the range element by element, so it must be an array; void counts
        // as no elements and simply deletes the range.
        if (!v.isVoid() && !v.isArray())
            failAt(ex, s.line, operands(Op::Assign, c, v));
        std::size_t b, e;
        sliceRange(ex, s.line, s, c.size(), b, e);
        const std::size_t add = v.isVoid() ? 0 : v.size();
        // The size after the store: 5 elements with [1, 3) replaced by 4 new ones make 7. This and
        // the charge below come before the first change to c.
        if (c.size() - (e - b) + add > limits::kContainerSize)
            failAt(ex, s.line, "value too large");
        chargeElements(static_cast<std::int64_t>(add));
        // In a[0:1] = a the value and the target share their elements. The reference held here has
        // mutableItems separate them, so that erase doesn't take away what insert is about to
        // copy.
        const Value keep = v;
        auto& items = c.mutableItems();
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(b), items.begin() + static_cast<std::ptrdiff_t>(e));
        if (add)
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(b), keep.items().begin(), keep.items().end());
        return;
    }
    }
    failAt(ex, s.line, std::string("cannot index a ") + kindName(c));
}

// v stored levels below the root of a target must not nest values too deeply.
void checkNesting(const Value& v, int levels)
{
    // The cached depth is tried first as the cheap test. exactDepth is worked out only when the
    // cached one would refuse the store, so a cached depth that is too high doesn't cause a fault
    // by itself.
    if (v.depth() + levels > limits::kValueNesting && exactDepth(v) + levels > limits::kValueNesting)
        fault("value nested too deeply");
}

// Stores v at the target; keeps nesting within the limit and the cached depths right.
void storePath(Frame& f, const Path& p, Value v)
{
    Exec& ex = f.ex;
    // A plain variable has no container above the value, so there is no depth to check or to
    // raise.
    if (p.steps.empty()) {
        rootSlot(f, p) = std::move(v);
        return;
    }
    const std::size_t n = p.steps.size();
    // With n steps the value sits n containers down: a[1][2] = v puts it below 2. A slice store
    // places the elements of v and not v itself, which takes one level off. Checking first means
    // that a refused value leaves the target untouched.
    checkNesting(v, static_cast<int>(n) - (p.steps.back().kind == Step::Slice ? 1 : 0));
    constexpr std::size_t kMaxSteps = 96;
    if (n > kMaxSteps)
        fault("nesting too deep");
    Value* chain[kMaxSteps];
    std::size_t depth = 0;
    Value* c = &rootSlot(f, p);
    // Walks down to the container of the last step, noting each one passed. stepInto changes only
    // the container it is given, the innermost so far, so the pointers already in chain stay
    // valid.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        chain[depth++] = c;
        c = stepInto(ex, *c, p.steps[i], p.steps[i + 1].kind);
    }
    storeLast(ex, *c, p.steps[n - 1], std::move(v));
    // Ancestors grow only as deep as the new value reaches.
    int below = c->depth();
    while (depth > 0) {
        Value* up = chain[--depth];
        up->raiseDepth(below + 1);
        below = up->depth();
    }
}

// ---- calls ----

// The locals or arguments of one call: on the stack for the usual few, and only as many
// voids made and destroyed as the call has.
template <int InPlace>
class ValueBuffer {
public:
    explicit ValueBuffer(int n)
        : n_(static_cast<std::size_t>(n)),
          values_(n <= InPlace ? reinterpret_cast<Value*>(inPlace_) : static_cast<Value*>(::operator new(sizeof(Value) * n_)))
    {
        std::uninitialized_value_construct_n(values_, n_);
    }
    ~ValueBuffer()
    {
        std::destroy_n(values_, n_);
        // The pointer itself tells where the values are, so no flag is needed. For the same reason
        // copying is forbidden: a copied pointer would still refer to the array inside the other
        // buffer.
        if (values_ != reinterpret_cast<Value*>(inPlace_))
            ::operator delete(values_);
    }
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;
    Value* get() { return values_; }

private:
    alignas(Value) unsigned char inPlace_[sizeof(Value) * InPlace];
    // Must stay declared before values_: members are initialized in this order, and the allocation
    // size is computed from n_.
    std::size_t n_;
    Value* values_;
};

Value invoke(Exec& ex, const Value& callee, Value* args, int argc, Value& instance, const std::string& name);

// Runs a script function. Arguments are moved out of args, and on success the inout ones are moved
// back for the caller to store. After a fault in the body neither args nor instance is given back.
Value callScript(Exec& ex, const LambdaData& l, Value* args, int argc, Value& instance, const std::string& name)
{
    const FunctionCode& code = codeOf(l);
    const int params = l.paramCount();
    // With 3 parameters and minArgs 1, one to three arguments are accepted, and four only if the
    // lambda is variadic. This and the depth fault are thrown outside the try below, so they get
    // the file and line of the calling function.
    if (argc < code.minArgs || (!l.variadic && argc > params))
        fault("wrong number of arguments in call to '" + name + "' (got " + std::to_string(argc) + ")");
    if (ex.depth >= limits::kCallDepth)
        fault("call depth limit exceeded");
    // A destructor lowers the depth, so it is also right after a fault unwinds through the call.
    struct DepthGuard {
        Exec& ex;
        explicit DepthGuard(Exec& e) : ex(e) { ++ex.depth; }
        ~DepthGuard() { --ex.depth; }
    } guard(ex);

    ValueBuffer<12> localValues(code.slots);
    Value* locals = localValues.get();
    Frame fr{ex, locals, std::move(instance), Value()};
    const int given = std::min(argc, params);
    for (int i = 0; i < given; ++i)
        locals[code.paramSlots[static_cast<std::size_t>(i)]] = std::move(args[i]);
    try {
        // Gets the arguments beyond the named parameters: with 2 parameters and 5 arguments, the
        // last 3. With none left over it is an empty array, not void.
        if (code.argvSlot >= 0)
            locals[code.argvSlot] =
                Value::array(argc > params ? std::vector<Value>(args + params, args + argc) : std::vector<Value>());
        // Defaults are evaluated on each call, in the frame of the callee and from left to right,
        // so a default can use the parameters before it. They are inside the try, so their faults
        // are placed in this function's file.
        for (int i = given; i < params; ++i)
            locals[code.paramSlots[static_cast<std::size_t>(i)]] = code.defaults[static_cast<std::size_t>(i)]->eval(fr);
        code.body->exec(fr);
    } catch (ScriptFault& e) {
        // The innermost script function sets the position while ex.line still belongs to its code.
        // The callers further out see located and pass the fault on unchanged.
        if (!e.located) {
            e.located = true;
            e.file = code.file;
            e.line = ex.line;
        }
        throw;
    }
    // Only parameters that received an argument are handed back; one filled from its default has
    // no place in args.
    for (int i = 0; i < given; ++i)
        if (l.params[static_cast<std::size_t>(i)].inout)
            args[i] = std::move(locals[code.paramSlots[static_cast<std::size_t>(i)]]);
    instance = std::move(fr.instance);
    return std::move(fr.ret);
}

// The single way into a lambda, script or native. The reference l points into callee, so the
// caller must keep that value alive for the whole call.
Value invoke(Exec& ex, const Value& callee, Value* args, int argc, Value& instance, const std::string& name)
{
    const LambdaData& l = callee.lambda();
    if (!l.native)
        return callScript(ex, l, args, argc, instance, name);
    // Natives have neither defaults nor extra arguments, so the count must match exactly.
    if (argc != l.paramCount())
        fault("wrong number of arguments in call to '" + name + "' (got " + std::to_string(argc) + ")");
    ScriptCall call(ex, args, argc, instance, name);
    const std::shared_ptr<const NativeHandler> handler = l.native;   // the native may replace its own global
    try {
        (*handler)(call);
    } catch (const ScriptFault&) {
        throw;
    } catch (const ScriptError& e) {
        fault(e.message());
    } catch (...) {
        fault("internal error in '" + name + "'");
    }
    return call.takeResult();
}

} // namespace

const char* opText(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Shl: return "<<";
    case Op::Shr: return ">>";
    case Op::Lt: return "<";
    case Op::Gt: return ">";
    case Op::Le: return "<=";
    case Op::Ge: return ">=";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::BitAnd: return "&";
    case Op::BitXor: return "^";
    case Op::BitOr: return "|";
    case Op::And: return "&&";
    case Op::Or: return "||";
    case Op::Assign: return "=";
    case Op::Neg: return "-";
    case Op::Plus: return "+";
    case Op::BitNot: return "~";
    case Op::Not: return "!";
    }
    return "?";
}

// ---- expressions ----

Value Literal::eval(Frame& f) const
{
    tick(f.ex, line);
    return value;
}

Value SelfRef::eval(Frame& f) const
{
    tick(f.ex, line);
    return f.instance;
}

Value LocalRef::eval(Frame& f) const
{
    tick(f.ex, line);
    return f.locals[slot];
}

void LocalRef::path(Frame&, Path& p) const
{
    p.root = Path::Local;
    p.slot = slot;
}

Value GlobalRef::eval(Frame& f) const
{
    tick(f.ex, line);
    const Value* g = f.ex.globals->find(name);
    return g ? *g : Value();
}

void GlobalRef::path(Frame&, Path& p) const
{
    p.root = Path::Global;
    p.name = &name;
}

Value InstanceRef::eval(Frame& f) const
{
    tick(f.ex, line);
    // The map case is the usual one and goes straight to the entry. Other kinds get the rules of
    // indexValue: void for a void instance and a fault for the rest, an array included, unless the
    // key is a number.
    return f.instance.isMap() ? f.instance.get(key) : indexValue(f.ex, line, f.instance, key);
}

void InstanceRef::path(Frame&, Path& p) const
{
    p.root = Path::Instance;
    Step s;
    s.kind = Step::Key;
    s.a = key;
    s.line = line;
    p.steps.push_back(std::move(s));
}

Value IndexExpr::eval(Frame& f) const
{
    Value spareBase, spareKey;
    // The base may be read in place only if the key can't assign to it. In x[i] both are read
    // where they are; in x[x = 0] the base is copied first, so the old x is the one indexed.
    const Value& b = !index || changesNothing(*index) ? operandOf(*base, f, spareBase) : (spareBase = base->eval(f));
    const Value& k = index ? operandOf(*index, f, spareKey) : key;
    tick(f.ex, line);
    return indexValue(f.ex, line, b, k);
}

void IndexExpr::path(Frame& f, Path& p) const
{
    // The base comes first, so keys are evaluated from left to right and once each. Reading and
    // then storing through the finished path is what lets a[i++] += 1 advance i a single time.
    base->path(f, p);
    Step s;
    s.kind = Step::Key;
    s.a = index ? index->eval(f) : key;
    s.line = line;
    tick(f.ex, line);
    p.steps.push_back(std::move(s));
}

Value AppendExpr::eval(Frame& f) const
{
    // An append target names a place that doesn't exist yet, so it can be written through path but
    // has no value to read.
    failAt(f.ex, line, "unexpected ']'");
}

void AppendExpr::path(Frame& f, Path& p) const
{
    base->path(f, p);
    Step s;
    s.kind = Step::Append;
    s.line = line;
    tick(f.ex, line);
    p.steps.push_back(std::move(s));
}

namespace {
Step sliceStep(Frame& f, const SliceExpr& e)
{
    Step s;
    s.kind = Step::Slice;
    s.colon = e.colon;
    s.line = e.line;
    if (e.a) {
        // The flag keeps a missing bound apart from one that evaluates to void: the first takes
        // the default, the second faults in sliceRange.
        s.hasA = true;
        s.a = e.a->eval(f);
    }
    if (e.b) {
        s.hasB = true;
        s.b = e.b->eval(f);
    }
    return s;
}
} // namespace

Value SliceExpr::eval(Frame& f) const
{
    // A copy and not a reference, since the bounds evaluated next might assign to the base.
    const Value c = base->eval(f);
    const Step s = sliceStep(f, *this);
    tick(f.ex, line);
    return sliceValue(f.ex, c, s);
}

void SliceExpr::path(Frame& f, Path& p) const
{
    base->path(f, p);
    p.steps.push_back(sliceStep(f, *this));
    tick(f.ex, line);
}

Value ArrayLit::eval(Frame& f) const
{
    std::vector<Value> v;
    v.reserve(items.size());
    for (const auto& e : items)
        v.push_back(e->eval(f));
    tick(f.ex, line);
    // Evaluating the elements may have left another line here, and building the array can fault
    // without a position.
    f.ex.line = line;
    return Value::array(std::move(v));
}

Value MapLit::eval(Frame& f) const
{
    Value m = Value::map();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Value k = keys[i]->eval(f);
        Value v = values[i]->eval(f);
        f.ex.line = line;
        m.set(k, std::move(v));
    }
    tick(f.ex, line);
    return m;
}

Value LambdaLit::eval(Frame& f) const
{
    tick(f.ex, line);
    // The frame is used only for the operation count: a lambda takes nothing from the locals
    // around it.
    return proto;
}

const Value* CallExpr::global(const Globals& g) const
{
    // The position is reused while the table is the same and still has that many entries. A name
    // that wasn't found isn't remembered, so a global defined later is found by the next call.
    if (cachedTable != g.identity() || cachedPosition >= g.size()) {
        const std::size_t at = g.position(name);
        if (at == Globals::npos)
            return nullptr;
        cachedTable = g.identity();
        cachedPosition = at;
    }
    return &g.value(cachedPosition);
}

// Runs in a fixed order: find the lambda, settle the instance, evaluate the arguments, call, then
// store the instance and the inout arguments back. The lambda is held in fn by value, so the body
// may replace the variable or entry it came from.
Value CallExpr::eval(Frame& f) const
{
    Exec& ex = f.ex;
    tick(ex, line);
    Value fn;
    Value instance;
    bool frameInstance = false;
    std::optional<Path> instPath;   // made only for a method or ! call: most calls have none
    bool writeBack = false;
    switch (callee) {
    case Name: {
        // A plain name is looked up as a local, then as an entry of the current instance, then as
        // a global. The first two count only if they hold a lambda, so a local number doesn't hide
        // a function of the same name.
        if (slot >= 0 && f.locals[slot].isLambda()) {
            fn = f.locals[slot];
            break;
        }
        if (f.instance.isMap()) {
            const Value* v = f.instance.find(key);
            if (v && v->isLambda()) {
                fn = *v;
                // A sibling called by its bare name works on the caller's own instance, so its
                // changes show in the caller after the call.
                frameInstance = true;
                break;
            }
        }
        const Value* g = global(*ex.globals);
        if (!g || !g->isLambda())
            failAt(ex, line, "'" + name + "' is not a lambda");
        fn = *g;
        break;
    }
    case Instance:
    case Global: {
        const Value* v = callee == Global ? global(*ex.globals) : (f.instance.isMap() ? f.instance.find(key) : nullptr);
        if (!v || !v->isLambda())
            failAt(ex, line, "'" + name + "' is not a lambda");
        fn = *v;
        frameInstance = callee == Instance;
        break;
    }
    case Method: {
        Value b;
        // An assignable base keeps its path, so that the instance can be stored where it came
        // from. Any other base is evaluated for its value, and what the method changes in it is
        // dropped.
        if (base->isLvalue()) {
            base->path(f, instPath.emplace());
            ex.line = line;
            b = readPath(f, *instPath);
        } else
            b = base->eval(f);
        const Value k = keyExpr ? keyExpr->eval(f) : key;
        tick(ex, line);
        // Only a map becomes the instance of the function found in it. A lambda taken out of an
        // array is called without one.
        if (b.isMap()) {
            fn = b.get(k);
            instance = std::move(b);
            writeBack = base->isLvalue();
        } else
            fn = indexValue(ex, line, b, k);
        if (!fn.isLambda())
            failAt(ex, line, "'" + name + "' is not a lambda");
        break;
    }
    case Dynamic:
        fn = base->eval(f);
        if (!fn.isLambda())
            failAt(ex, line, "'" + name + "' is not a lambda");
        break;
    }
    // An explicit instance replaces the one the callee brought. All three settings are
    // overwritten, since the Method case may have left a path and writeBack behind for its base.
    if (inst) {
        frameInstance = false;
        writeBack = inst->isLvalue();
        if (writeBack) {
            inst->path(f, instPath.emplace());
            ex.line = line;
            instance = readPath(f, *instPath);
        } else
            instance = inst->eval(f);
    }

    const LambdaData& l = fn.lambda();
    const int argc = static_cast<int>(args.size());
    ValueBuffer<6> argValues(argc);
    Value* argv = argValues.get();
    std::vector<std::pair<int, Path>> refs;
    for (int i = 0; i < argc; ++i) {
        const Expr& a = *args[static_cast<std::size_t>(i)];
        // An inout argument that can be assigned to is passed by reading its path now and storing
        // through it after the call. One that can't, such as a sum, is passed as a plain value and
        // its final value is dropped.
        if (!l.native && i < l.paramCount() && l.params[static_cast<std::size_t>(i)].inout && a.isLvalue()) {
            Path p;
            a.path(f, p);
            ex.line = a.line;
            argv[i] = readPath(f, p);
            refs.emplace_back(i, std::move(p));
        } else
            argv[i] = a.eval(f);
    }
    // Done only after the arguments, which may still read the instance. It is moved and not copied
    // so that this frame holds no second reference, which would make the first write in the callee
    // copy the whole map.
    if (frameInstance)
        instance = std::move(f.instance);
    ex.line = line;
    Value result;
    try {
        result = invoke(ex, fn, argv, argc, instance, name);
    } catch (...) {
        if (frameInstance)
            f.instance = std::move(instance);
        throw;
    }
    // The callee has left its own last line here; the stores below can fault and belong to the
    // call.
    ex.line = line;
    if (frameInstance)
        f.instance = std::move(instance);
    else if (writeBack)
        storePath(f, *instPath, std::move(instance));
    // Stored from left to right after the instance, so when two of them name the same variable the
    // later one wins: after f(x, x) with both inout, x has the final value of the second
    // parameter.
    for (auto& [i, p] : refs)
        storePath(f, p, std::move(argv[i]));
    return result;
}

Value UnaryExpr::eval(Frame& f) const
{
    Value v = operand->eval(f);
    Exec& ex = f.ex;
    tick(ex, line);
    switch (op) {
    // The result is the integer 0 or 1 and not the operand. The failAt calls below don't return,
    // so no case runs on into the next.
    case Op::Not: return v.truthy() ? 0 : 1;
    case Op::Neg:
        if (v.isInt())
            return numberResult128(-static_cast<Int128>(v.intValue()));
        if (v.isDouble())
            return -v.doubleValue();
        failAt(ex, line, operandError("-", v));
    case Op::Plus:
        if (v.isNumber())
            return v;
        failAt(ex, line, operandError("+", v));
    case Op::BitNot:
        if (v.isNumber())
            return ~toInt64(ex, line, op, v);
        failAt(ex, line, operandError("~", v));
    default: break;
    }
    return Value();
}

Value IncDecExpr::eval(Frame& f) const
{
    if (local >= 0) {
        Value& slot = f.locals[local];
        std::int64_t r;
        // Integer locals are changed in place. An overflow isn't handled here but goes on to
        // general, where binop makes the result a double. For a local both ways count one
        // operation.
        if (slot.isInt() && !__builtin_add_overflow(slot.intValue(), delta, &r)) {
            tick(f.ex, line);
            const std::int64_t old = slot.intValue();
            slot.setInt(r);
            return prefix ? r : old;
        }
    }
    return general(f);
}

Value IncDecExpr::general(Frame& f) const
{
    Exec& ex = f.ex;
    const char* text = delta > 0 ? "++" : "--";
    Path p;
    target->path(f, p);
    tick(ex, line);
    ex.line = line;
    const Value old = readPath(f, p);
    // Void is no number, so a variable that was not set can't be incremented into existence.
    if (!old.isNumber())
        failAt(ex, line, operandError(text, old));
    Value now = binop(ex, line, Op::Add, old, Value(delta));
    storePath(f, p, now);
    return prefix ? now : old;
}

namespace {
// Appends b in place to the array at p (read before as cur), keeping copy semantics.
Value appendAt(Frame& f, const Path& p, Value& cur, const Value& b)
{
    Value* slot = nullptr;
    if (p.steps.empty())
        slot = &rootSlot(f, p);
    // In-place appending needs a plain variable that still holds the very object read as cur. If
    // the right side has assigned to it meanwhile, the value read earlier is joined and stored, as
    // if the whole operand had been copied.
    if (slot && slot->sameObject(cur)) {
        // Drops the second reference before appending. With it still held, mutableItems would have
        // to copy the array, and a loop of n appends would copy on the order of n * n elements.
        cur = Value();
        appendAll(*slot, b, 0);
        return *slot;
    }
    Value joined = concat(cur, b);
    storePath(f, p, joined);
    return joined;
}
} // namespace

Value BinaryExpr::eval(Frame& f) const
{
    Value spareLeft, spareRight;
    // The left operand is read in place only when the right one can't assign to it. With x at 1, x
    // + (x = 2) copies the 1 first and gives 3.
    const Value& a = changesNothing(*right) ? operandOf(*left, f, spareLeft) : (spareLeft = left->eval(f));
    const Value& b = operandOf(*right, f, spareRight);
    tick(f.ex, line);
    std::int64_t r;
    if (a.isInt() && b.isInt() && quickIntOp(op, a.intValue(), b.intValue(), r))
        return r;
    return binop(f.ex, line, op, a, b);
}

Value BinaryChain::eval(Frame& f) const
{
    Exec& ex = f.ex;
    // A << whose first operand can be assigned to appends to that variable itself: with a = [1], a
    // << [2] << [3] leaves a as [1, 2, 3]. The chain must have at least one entry in rest.
    if (rest[0].first == Op::Shl && first->isLvalue()) {
        Path p;
        first->path(f, p);
        ex.line = line;
        Value cur = readPath(f, p);
        bool lvalue = true;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const Value r = rest[i].second->eval(f);
            tick(ex, lines[i]);
            ex.line = lines[i];
            // Decided by the value found: with x at 1, x << 3 is the ordinary shift, gives 8 and
            // leaves x alone. After the first step that isn't an append, the rest of the chain
            // works on a plain value and stores nothing.
            if (lvalue && rest[i].first == Op::Shl && cur.isArray()) {
                if (!r.isArray() && !r.isVoid())
                    failAt(ex, lines[i], operands(Op::Shl, cur, r));
                cur = appendAt(f, p, cur, r);
            } else {
                lvalue = false;
                cur = binop(ex, lines[i], rest[i].first, cur, r);
            }
        }
        return cur;
    }
    Value acc = first->eval(f);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const Value r = rest[i].second->eval(f);
        tick(ex, lines[i]);
        acc = binop(ex, lines[i], rest[i].first, acc, r);
    }
    return acc;
}

// A chain can be a target only if it consists of << over something assignable, since then its
// result is still the variable at the front.
bool BinaryChain::isLvalue() const
{
    if (!first->isLvalue())
        return false;
    for (const auto& r : rest)
        if (r.first != Op::Shl)
            return false;
    return true;
}

void BinaryChain::path(Frame& f, Path& p) const
{
    Exec& ex = f.ex;
    first->path(f, p);
    // The appends are carried out while the path is built, and the path stays that of the first
    // operand. Unlike in eval, the array is read after each right side, so changes made by that
    // side are included.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const Value r = rest[i].second->eval(f);
        tick(ex, lines[i]);
        ex.line = lines[i];
        Value cur = readPath(f, p);
        if (!cur.isArray() || (!r.isArray() && !r.isVoid()))
            failAt(ex, lines[i], operands(Op::Shl, cur, r));
        appendAt(f, p, cur, r);
    }
}

Value LogicChain::eval(Frame& f) const
{
    for (const auto& e : items) {
        const bool t = e->eval(f).truthy();
        tick(f.ex, line);
        // Stops at the first item that decides the result; later ones are neither evaluated nor
        // counted. The value is 0 or 1, not that of the item.
        if (op == Op::And ? !t : t)
            return op == Op::And ? 0 : 1;
    }
    return op == Op::And ? 1 : 0;
}

Value CondExpr::eval(Frame& f) const
{
    const bool t = cond->eval(f).truthy();
    tick(f.ex, line);
    return t ? a->eval(f) : b->eval(f);
}

Value AssignExpr::eval(Frame& f) const
{
    // The slot numbers set by setTarget choose the route: a plain local, an element of a local, or
    // any target through a path. A compound assignment to a local that holds no number also goes
    // to general, where arrays can be appended to in place.
    if (local >= 0) {
        if (op == Op::Assign) {
            Value v = value->eval(f);
            tick(f.ex, line);
            f.locals[local] = v;
            return v;
        }
        if (f.locals[local].isNumber()) {
            // The old value is taken before the right side runs, which might assign to the same
            // local: with x at 1, x += (x = 5) gives 6.
            const Value cur = f.locals[local];
            const Value r = value->eval(f);
            tick(f.ex, line);
            std::int64_t n;
            if (op == Op::Add && cur.isInt() && r.isInt() && !__builtin_add_overflow(cur.intValue(), r.intValue(), &n)) {
                f.locals[local].setInt(n);
                return n;
            }
            Value v = binop(f.ex, line, op, cur, r);
            f.locals[local] = v;
            return v;
        }
    }
    if (elementOf >= 0)
        return element(f);
    return general(f);
}

// Targets must be set through here: eval trusts local and elementOf, and element casts the target
// to IndexExpr without a test because of the dynamic_cast below.
void AssignExpr::setTarget(ExprPtr t)
{
    target = std::move(t);
    local = target->localSlot();
    if (const auto* x = dynamic_cast<const IndexExpr*>(target.get()))
        elementOf = x->base->localSlot();
}

// An element or entry of a local, the usual target after a plain local: as general does
// it, without building a path for the one step. A compound assignment that appends to an
// array element is the same concatenation, stored the same way.
Value AssignExpr::element(Frame& f) const
{
    Exec& ex = f.ex;
    const auto& t = static_cast<const IndexExpr&>(*target);
    Step s;
    s.line = t.line;
    s.a = t.index ? t.index->eval(f) : t.key;
    tick(ex, t.line);
    Value v;
    if (op == Op::Assign) {
        v = value->eval(f);
        tick(ex, line);
    } else {
        ex.line = line;
        // Read by value before the right side runs. The local itself is looked up again for the
        // store, so if the right side replaced it, the store goes into the new container.
        const Value cur = indexValue(ex, s.line, f.locals[elementOf], s.a);
        const Value r = value->eval(f);
        tick(ex, line);
        v = binop(ex, line, op, cur, r);
    }
    ex.line = line;
    // The value lies one level below the local, and the local has no container above it, so there
    // are no ancestors whose depth needs raising.
    checkNesting(v, 1);
    storeLast(ex, f.locals[elementOf], s, v);
    return v;
}

Value AssignExpr::general(Frame& f) const
{
    Exec& ex = f.ex;
    Path p;
    target->path(f, p);
    if (op == Op::Assign) {
        // The target's keys have been evaluated before the value, but the place itself is looked
        // up only in storePath, after the value is known.
        Value v = value->eval(f);
        tick(ex, line);
        ex.line = line;
        storePath(f, p, v);
        return v;
    }
    ex.line = line;
    Value cur = readPath(f, p);
    const Value r = value->eval(f);
    tick(ex, line);
    // Set again because evaluating the right side may have moved it, and appendAt can fault
    // without a line of its own.
    ex.line = line;
    if (op == Op::Add && cur.isArray() && (r.isArray() || r.isVoid()))
        return appendAt(f, p, cur, r);
    Value v = binop(ex, line, op, cur, r);
    storePath(f, p, v);
    return v;
}

// ---- statements ----

Flow ExprStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    expr->eval(f);
    return Flow::Normal;
}

Flow Block::exec(Frame& f) const
{
    tick(f.ex, line);
    for (const auto& s : items) {
        const Flow r = s->exec(f);
        // Anything but Normal ends the block and goes up unchanged until a loop, a switch or the
        // function call deals with it.
        if (r != Flow::Normal)
            return r;
    }
    return Flow::Normal;
}

Flow IfStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    for (std::size_t i = 0; i < conds.size(); ++i)
        if (conds[i]->eval(f).truthy())
            return bodies[i]->exec(f);
    return otherwise ? otherwise->exec(f) : Flow::Normal;
}

Flow WhileStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    for (bool first = true;; first = false) {
        // Without testFirst the condition is skipped in the first round only, so the body runs at
        // least once.
        if (testFirst || !first) {
            tick(f.ex, line);
            if (!cond->eval(f).truthy())
                return Flow::Normal;
        }
        const Flow r = body->exec(f);
        if (r == Flow::Break)
            return Flow::Normal;
        if (r == Flow::Return)
            return r;
    }
}

Flow ForStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    if (init)
        init->eval(f);
    for (;;) {
        // Counted in each round, so a loop without condition and step still runs into the
        // operation limit.
        tick(f.ex, line);
        if (cond && !cond->eval(f).truthy())
            return Flow::Normal;
        const Flow r = body->exec(f);
        if (r == Flow::Break)
            return Flow::Normal;
        if (r == Flow::Return)
            return r;
        // Reached after every outcome of the body except Break and Return, so a jump to the next
        // round still performs the step.
        if (step)
            step->eval(f);
    }
}

Flow ForInStmt::exec(Frame& f) const
{
    Exec& ex = f.ex;
    tick(ex, line);
    // The loop works on the value as it was at the start: holding src and fixing count here means
    // that changes the body makes to the container neither add nor remove rounds.
    const Value src = source->eval(f);
    std::vector<Value> keys;
    std::size_t count = 0;
    if (src.isArray())
        count = src.size();
    else if (src.isMap()) {
        keys.reserve(src.size());
        src.forEach([&](const Value& k, const Value&) { keys.push_back(k); });
        count = keys.size();
    } else if (!src.isVoid())
        failAt(ex, line, std::string("cannot iterate over a ") + kindName(src));
    const int local = target->localSlot();
    for (std::size_t i = 0; i < count; ++i) {
        tick(ex, line);
        // The target receives the index for an array and the key for a map, not the element. A
        // void source has a count of 0 and runs no round.
        Value v = src.isArray() ? Value(static_cast<std::int64_t>(i)) : keys[i];
        if (local >= 0)
            f.locals[local] = std::move(v);
        else {
            Path p;
            // Built anew each round, so the keys inside a target such as t[i] are evaluated every
            // time.
            target->path(f, p);
            ex.line = line;
            storePath(f, p, std::move(v));
        }
        const Flow r = body->exec(f);
        if (r == Flow::Break)
            break;
        if (r == Flow::Return)
            return r;
    }
    return Flow::Normal;
}

Flow SwitchStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    const Value v = subject->eval(f);
    std::size_t start = items.size();
    bool found = false;
    // Labels are evaluated in order and only up to the first match. An empty label stands for the
    // default and is passed over here.
    for (std::size_t i = 0; i < labels.size() && !found; ++i) {
        if (labels[i] && equals(labels[i]->eval(f), v)) {
            start = starts[i];
            found = true;
        }
    }
    // The default is used only when no label matched, so its place among the others makes no
    // difference to the choice.
    if (!found) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (!labels[i])
                start = starts[i];
    }
    // Runs from the chosen start through the statements of later labels until something jumps.
    // Break ends here; any other jump belongs to an enclosing loop or function.
    for (std::size_t i = start; i < items.size(); ++i) {
        const Flow r = items[i]->exec(f);
        if (r == Flow::Break)
            return Flow::Normal;
        if (r != Flow::Normal)
            return r;
    }
    return Flow::Normal;
}

Flow JumpStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    return flow;
}

Flow ReturnStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    // Without a value f.ret keeps the void that callScript gave it.
    if (value)
        f.ret = value->eval(f);
    return Flow::Return;
}

Flow EmptyStmt::exec(Frame& f) const
{
    tick(f.ex, line);
    return Flow::Normal;
}

// ---- the contract ----

ScriptError::ScriptError(std::string text, std::string file, int line)
    : std::runtime_error(file.empty() ? text : file + ":" + std::to_string(line) + ": " + text),
      text_(std::move(text)), file_(std::move(file)), line_(line)
{
}

void ScriptCall::raise(std::string text) const
{
    fault(std::move(text));
}

// Calls back into the script within the same host call, so the operation count, call depth,
// globals and budget carry on. There is no instance, and what the lambda leaves in inout
// parameters is lost with args.
Value ScriptCall::call(const Value& lambda, std::vector<Value> args)
{
    if (!lambda.isLambda())
        fault("'lambda' is not a lambda");
    Value none;
    // Put back afterwards so that a later fault of the native is reported at the line that called
    // it, not at the last line of the lambda.
    const int savedLine = ex_.line;
    Value r = invoke(ex_, lambda, args.data(), static_cast<int>(args.size()), none, "lambda");
    ex_.line = savedLine;
    return r;
}

Globals& ScriptCall::globals() { return *ex_.globals; }

// Kept until execute ends, whether by result or by fault, and then run in the order they were
// added.
void ScriptCall::atEnd(std::function<void()> f) { ex_.atEnd.push_back(std::move(f)); }

// Parses a signature such as "find(text, from)" into a name and parameters. The parameter names
// only matter for their number, which invoke then demands exactly; spaces are allowed around each
// part.
void registerNative(Globals& globals, std::string_view signature, NativeHandler handler)
{
    auto bad = [&] { throw std::invalid_argument("malformed native signature: " + std::string(signature)); };
    std::size_t i = 0;
    auto space = [&] {
        while (i < signature.size() && signature[i] == ' ')
            ++i;
    };
    auto ident = [&] {
        space();
        const std::size_t b = i;
        while (i < signature.size() && (std::isalnum(static_cast<unsigned char>(signature[i])) || signature[i] == '_'))
            ++i;
        // An empty name is tested first, so signature[b] is read only when it exists. This is also
        // what refuses a trailing comma: in "f(a,)" no name follows.
        if (i == b || std::isdigit(static_cast<unsigned char>(signature[b])))
            bad();
        std::string id(signature.substr(b, i - b));
        space();
        return id;
    };
    LambdaData l;
    const std::string name = ident();
    // The bound is checked before the character is read, and the increment steps past the bracket
    // in the same go.
    if (i >= signature.size() || signature[i++] != '(')
        bad();
    space();
    if (i < signature.size() && signature[i] != ')') {
        for (;;) {
            Param p;
            p.name = ident();
            l.params.push_back(std::move(p));
            if (i < signature.size() && signature[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= signature.size() || signature[i++] != ')')
        bad();
    space();
    if (i != signature.size())
        bad();
    l.native = std::make_shared<const NativeHandler>(std::move(handler));
    globals.set(name, Value::lambda(std::move(l)));
}

void loadScript(Globals& globals, std::string_view text, const std::string& fileName)
{
    if (text.size() > limits::kScriptBytes)
        throw ScriptError("script too large", fileName, 1);
    std::vector<std::pair<std::string, Value>> defs;
    try {
        // The whole text is parsed before the first global is set, so a syntax error leaves the
        // globals as they were.
        defs = Parser(text, fileName).parseFile();
    } catch (const ScriptFault& e) {
        throw ScriptError(e.text, e.file, e.line);
    }
    for (auto& [name, v] : defs)
        globals.set(name, std::move(v));
}

// Holds for the calling thread only. The function is asked at checkpoints and stops the script by
// returning false; an empty one turns the polling off.
void setHostPoll(std::function<bool()> poll)
{
    tHostPoll = std::move(poll);
}

Value findLambda(const Globals& globals, std::string_view name, int argc)
{
    const Value* v = globals.find(name);
    // The number of parameters must be equal; defaults and variadic lambdas aren't considered. A
    // lambda with 3 parameters, one of them with a default, isn't found for 2 arguments.
    if (v && v->isLambda() && v->lambda().paramCount() == argc)
        return *v;
    return Value();
}

Value execute(Globals& globals, const Value& lambda, std::vector<Value> args, std::int64_t opLimit)
{
    if (!lambda.isLambda())
        throw ScriptError("'lambda' is not a lambda");
    if (tHostNesting >= kHostNesting)
        throw ScriptError("call depth limit exceeded");
    // The script works on a copy that replaces the caller's globals only at the end, so a script
    // that faults changes none of them.
    Globals work = globals;
    Exec ex;
    ex.globals = &work;
    ex.opsLeft = opLimit;
    // The same rule as in checkpoint: a limit of 1000 gives -1, so the first check is the one that
    // faults.
    ex.nextCheck = std::max<std::int64_t>(opLimit - kPollEvery, -1);
    ex.budget.opsLeft = &ex.opsLeft;
    // Remembered because execute may run inside a native of another script call, whose budget must
    // be current again afterwards.
    Budget* outer = currentBudget();
    struct Scope {
        Exec& ex;
        Budget* outer;
        Scope(Exec& e, Budget* o) : ex(e), outer(o)
        {
            ++tHostNesting;
            setCurrentBudget(&ex.budget);
        }
        ~Scope()
        {
            // These functions run before the outer budget returns, so this call's budget is still
            // current. Exceptions are swallowed because the destructor may itself be running while
            // an error unwinds, where a second one would end the program.
            for (auto& f : ex.atEnd) {
                try {
                    f();
                } catch (...) {
                }
            }
            setCurrentBudget(outer);
            --tHostNesting;
        }
    };
    Value result;
    {
        Scope scope(ex, outer);
        try {
            Value none;
            result = invoke(ex, lambda, args.data(), static_cast<int>(args.size()), none, "lambda");
        } catch (const ScriptFault& e) {
            // A fault raised before any script function was entered, such as a wrong number of
            // arguments, has no position and is passed on with its text alone.
            if (e.located)
                throw ScriptError(e.text, e.file, e.line);
            throw ScriptError(e.text);
        } catch (const std::bad_alloc&) {
            throw ScriptError("memory limit exceeded");
        }
    }
    globals = std::move(work);
    return result;
}

Value callByName(Globals& globals, std::string_view name, std::vector<Value> args, std::int64_t opLimit)
{
    // A copy of the lambda, so it stays alive while execute replaces the globals it was found in.
    const Value fn = findLambda(globals, name, static_cast<int>(args.size()));
    if (fn.isVoid())
        throw ScriptError("Could not find lambda " + std::string(name) + " with number of arguments " +
                          std::to_string(args.size()) + "!");
    return execute(globals, fn, std::move(args), opLimit);
}

} // namespace esc
