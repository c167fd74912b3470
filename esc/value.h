#pragma once
// Script values: void, numbers (int64 or double), arrays, maps and lambdas.
// Arrays and maps are shared until changed (copy on write), so assignment, argument
// passing and returning are cheap and never let a change reach another copy.
// Values belong to one thread: reference counts are not atomic.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace esc {

enum class Kind : std::uint8_t { Void, Int, Double, Array, Map, Lambda };

class Value;
class ScriptCall;
struct FunctionCode;
using NativeHandler = std::function<void(ScriptCall&)>;

// Raised by value operations and natives; the evaluator adds file and line.
struct ScriptFault {
    std::string text;
    bool located = false;
    std::string file;
    int line = 0;
};
[[noreturn]] void fault(std::string text);

namespace limits {
constexpr int kCallDepth = 100;
constexpr int kSyntaxNesting = 64;
constexpr int kValueNesting = 64;
constexpr std::size_t kContainerSize = 1048576;
constexpr std::int64_t kElementsPerCall = 67108864;
constexpr std::size_t kScriptBytes = 1048576;
} // namespace limits

struct HeapObject {
    std::uint32_t refs = 1;
    std::uint8_t depth = 1;   // containers: 1 + deepest child (an upper bound); lambdas 0
};

struct Param {
    std::string name;
    bool inout = false;
    std::string defaultText;   // empty: no default
};

struct LambdaData : HeapObject {
    std::vector<Param> params;
    bool variadic = false;
    std::string body;          // the text between the braces
    std::string file;
    int line = 0;              // line of the body's opening brace
    std::shared_ptr<const NativeHandler> native;
    // Parsed form; filled on first call when the lambda was built from text alone.
    mutable std::shared_ptr<const FunctionCode> code;

    std::string paramsText() const;
    int paramCount() const { return static_cast<int>(params.size()); }
};

class Value {
public:
    Value() noexcept : kind_(Kind::Void) { u_.i = 0; }
    Value(int v) noexcept : kind_(Kind::Int) { u_.i = v; }
    Value(std::int64_t v) noexcept : kind_(Kind::Int) { u_.i = v; }
    Value(double v) noexcept : kind_(Kind::Double) { u_.d = v; }
    Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_)
    {
        if (isHeap())
            ++u_.p->refs;
    }
    Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = Kind::Void; }
    Value& operator=(const Value& o) noexcept
    {
        if (o.isHeap())
            ++o.u_.p->refs;
        release();
        kind_ = o.kind_;
        u_ = o.u_;
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this != &o) {
            release();
            kind_ = o.kind_;
            u_ = o.u_;
            o.kind_ = Kind::Void;
        }
        return *this;
    }
    ~Value() { release(); }

    static Value array(std::vector<Value> items = {});
    static Value map();
    // One element per byte, 0..255.
    static Value string(std::string_view bytes);
    static Value lambda(LambdaData data);

    Kind kind() const { return kind_; }
    bool isVoid() const { return kind_ == Kind::Void; }
    bool isInt() const { return kind_ == Kind::Int; }
    bool isDouble() const { return kind_ == Kind::Double; }
    bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isMap() const { return kind_ == Kind::Map; }
    bool isLambda() const { return kind_ == Kind::Lambda; }
    std::int64_t intValue() const { return u_.i; }            // Int only
    double doubleValue() const { return u_.d; }               // Double only
    void setInt(std::int64_t v) noexcept
    {
        release();
        kind_ = Kind::Int;
        u_.i = v;
    }
    double number() const { return kind_ == Kind::Int ? static_cast<double>(u_.i) : u_.d; }

    // Arrays.
    const std::vector<Value>& items() const;
    std::vector<Value>& mutableItems();       // unshares first
    std::size_t size() const;                 // array elements or map entries
    void append(Value v);                     // array: checks size and nesting
    void setItem(std::size_t index, Value v); // array, index < size
    void resize(std::size_t n);               // array: grows with voids (checks size)

    // Maps (keys compare as ==; a void value removes the entry).
    Value get(const Value& key) const;
    const Value* find(const Value& key) const;
    Value get(std::string_view key) const { return get(Value::string(key)); }
    void set(const Value& key, Value v);
    void set(std::string_view key, Value v) { set(Value::string(key), std::move(v)); }
    // Slot of key, created (void) when missing; the caller must not leave it void.
    Value& slot(const Value& key);
    void removeVoid(const Value& key);        // drops the entry again if left void
    template <typename F> void forEach(F f) const;   // f(key, value) in map order

    const LambdaData& lambda() const;

    // True when the value is a container shared with another copy.
    bool shared() const { return isHeap() && u_.p->refs > 1; }
    bool sameObject(const Value& o) const { return isHeap() && kind_ == o.kind_ && u_.p == o.u_.p; }
    int depth() const { return isHeap() ? u_.p->depth : 0; }
    // Containers: raises the cached nesting bound after a change below (unshared only).
    void raiseDepth(int d)
    {
        if (isHeap() && d > u_.p->depth)
            u_.p->depth = static_cast<std::uint8_t>(d);
    }

    bool truthy() const
    {
        switch (kind_) {
        case Kind::Void: return false;
        case Kind::Int: return u_.i != 0;
        case Kind::Double: return u_.d != 0.0;   // NaN is true
        case Kind::Lambda: return true;
        default: return size() != 0;
        }
    }

private:
    friend struct MapData;
    friend struct ValueAccess;
    bool isHeap() const { return kind_ >= Kind::Array; }
    void release() noexcept
    {
        if (isHeap() && --u_.p->refs == 0)
            destroy();
    }
    void destroy() noexcept;
    void unshare();

    Kind kind_;
    union {
        std::int64_t i;
        double d;
        HeapObject* p;
    } u_;
};

struct ArrayData : HeapObject {
    std::vector<Value> items;
};

struct MapEntry {
    Value key;
    Value value;   // void: a removed entry
};

struct MapData : HeapObject {
    std::vector<MapEntry> entries;   // insertion order, with holes
    std::vector<std::int32_t> index; // open addressing over entries; empty for small maps
    std::size_t live = 0;

    const Value* find(const Value& key) const;
    Value& slot(const Value& key, bool& created);
    void erase(const Value& key);
    void rebuildIndex();
    void compact();
};

inline const std::vector<Value>& Value::items() const
{
    return static_cast<const ArrayData*>(u_.p)->items;
}

inline std::size_t Value::size() const
{
    if (kind_ == Kind::Array)
        return items().size();
    if (kind_ == Kind::Map)
        return static_cast<const MapData*>(u_.p)->live;
    return 0;
}

template <typename F> void Value::forEach(F f) const
{
    const auto* m = static_cast<const MapData*>(u_.p);
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const MapEntry& e = m->entries[i];
        if (!e.value.isVoid())
            f(e.key, e.value);
    }
}

// The name of a kind in messages: void, number, array, map, lambda.
const char* kindName(const Value& v);

// == of the language: deep, numbers by value, maps in any order.
bool equals(const Value& a, const Value& b);
// Total order: void < number < array < map < lambda; NaN after all numbers.
int compareTotal(const Value& a, const Value& b);
std::size_t hashValue(const Value& v);

// Number text: integers in decimal, doubles as %.17g, "?" for NaN, "inf", "-inf".
std::string numberText(const Value& n);
// Text form: "void", numbers, string literals, [..], {k: v}, @(params) {BODY}.
// As code (for rebinding lambdas) every value reads back as an equal value of the same kind.
std::string textForm(const Value& v, bool asCode = false);

// An array of integers in -2^31..2^31-1 as their low bytes; anything else gives no bytes.
std::string arrayToBytes(const Value& v, bool* ok = nullptr);
// The argument conventions of natives.
bool isInteger32(const Value& v, std::int32_t* out = nullptr);
// Exact nesting of a value (the cached bound may be higher after removals).
int exactDepth(const Value& v);

// Budget of the running host call: elements created and work done by deep operations.
struct Budget {
    std::int64_t elementsLeft = limits::kElementsPerCall;
    std::int64_t* opsLeft = nullptr;
};
Budget* currentBudget();
void setCurrentBudget(Budget* b);
void chargeElements(std::int64_t n);
void chargeWork(std::int64_t units);

} // namespace esc
