/*
 * Implements copy-on-write script values on reference-counted heap objects, with deep equality,
 * ordering, hashing and text output over them. A write goes through unshare, which first gives the
 * value an object of its own, and storing a deeper child then raises the cached nesting bound.
 * Arrays are plain vectors; maps keep their entries in insertion order and add a hash index once
 * they pass eight entries, so hashValue and equals must agree on which keys match. New elements
 * and deep comparisons, hashing and printing are charged to the budget last set on the calling
 * thread. A broken limit leaves as a thrown ScriptFault.
 */
#include "esc/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace esc {

namespace {

// Not owned here: whoever sets it must keep the Budget alive until it is replaced. Null means
// nothing is charged.
thread_local Budget* tBudget = nullptr;

// 2^63, the first double above the int64 range. It is exactly representable, while INT64_MAX is
// not, so range tests use "< kTwo63".
constexpr double kTwo63 = 9223372036854775808.0;

// Each step is reversible on 64 bits, so different inputs keep different 64-bit results. The
// stirring matters because the map index uses just the low bits of a hash.
std::size_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

// Whole doubles within int64 range act as integers (map keys, hashing).
bool wholeInt64(double d, std::int64_t* out)
{
    // The range test must come before the cast, which is undefined for values that don't fit. It
    // is written as a negation so that NaN fails it too. -0.0 passes and becomes 0.
    if (!(d >= -kTwo63 && d < kTwo63) || std::trunc(d) != d)
        return false;
    *out = static_cast<std::int64_t>(d);
    return true;
}

// Stores 3.0 as the integer 3, so a key has one form whichever way the script wrote it. Numbers
// nested inside an array key stay as they are; equals and hashValue treat both forms alike.
Value normalizedKey(const Value& k)
{
    std::int64_t i;
    if (k.isDouble() && wholeInt64(k.doubleValue(), &i))
        return Value(i);
    return k;
}

void checkChildDepth(const Value& child, int levelsAbove)
{
    // The cached depth may be too high but is cheap, so the full walk runs just when the bound
    // fails. With one level above, a cached 63 passes at once and a cached 64 is measured. That
    // walk also refreshes the cache, so callers should read depth() after this check.
    if (child.depth() + levelsAbove > limits::kValueNesting && exactDepth(child) + levelsAbove > limits::kValueNesting)
        fault("value nested too deeply");
}

// -1, 0, 1, or 2 when unordered (NaN).
int compareNumbers(const Value& a, const Value& b)
{
    if (a.isInt() && b.isInt())
        return a.intValue() < b.intValue() ? -1 : (a.intValue() > b.intValue() ? 1 : 0);
    if (a.isDouble() && b.isDouble()) {
        const double x = a.doubleValue(), y = b.doubleValue();
        if (std::isnan(x) || std::isnan(y))
            return 2;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed int and double: work out the order of int against double, then negate it if the double
    // came first. Converting the int to double instead would round large values, making 2^53+1
    // equal to 2^53.
    const bool swap = a.isDouble();
    const std::int64_t i = swap ? b.intValue() : a.intValue();
    const double d = swap ? a.doubleValue() : b.doubleValue();
    int r;
    if (std::isnan(d))
        return 2;
    if (d >= kTwo63)
        r = -1;
    else if (d < -kTwo63)
        r = 1;
    else {
        // The range checks above make this cast valid; they also catch both infinities.
        const auto t = static_cast<std::int64_t>(d);
        if (i != t)
            r = i < t ? -1 : 1;
        else {
            // With equal whole parts the fraction decides: 3 against 3.5 leaves 0.5, so the int is
            // smaller; -3 against -3.5 leaves -0.5, so the int is larger.
            const double frac = d - std::trunc(d);
            r = frac > 0 ? -1 : (frac < 0 ? 1 : 0);
        }
    }
    return swap ? -r : r;
}

} // namespace

// Value's friend, which lets the local helpers here reach the heap object behind a value. The
// value must be an array, map or lambda.
struct ValueAccess {
    static HeapObject* heap(const Value& v) { return v.u_.p; }
};

namespace {
// Visits each shared object once, so values made of shared halves stay linear.
int exactDepthOf(const Value& v, std::unordered_map<const HeapObject*, int>& seen)
{
    // Lambdas count as leaves like numbers, so [lambda] has depth 1, the same as an empty array.
    if (!v.isArray() && !v.isMap())
        return 0;
    HeapObject* h = ValueAccess::heap(v);
    if (const auto it = seen.find(h); it != seen.end())
        return it->second;
    int d = 0;
    if (v.isArray()) {
        for (const Value& e : v.items())
            d = std::max(d, exactDepthOf(e, seen));
    } else {
        v.forEach([&](const Value& k, const Value& x) { d = std::max({d, exactDepthOf(k, seen), exactDepthOf(x, seen)}); });
    }
    // Writes the measured depth back even through a const value, which lowers a bound left too
    // high by earlier removals. The cap keeps it within the 8-bit field; the returned depth is not
    // capped.
    h->depth = static_cast<std::uint8_t>(std::min(d + 1, 255));
    seen.emplace(h, d + 1);
    return d + 1;
}
} // namespace

int exactDepth(const Value& v)
{
    std::unordered_map<const HeapObject*, int> seen;
    return exactDepthOf(v, seen);
}

void fault(std::string text)
{
    throw ScriptFault{std::move(text)};
}

Budget* currentBudget() { return tBudget; }
void setCurrentBudget(Budget* b) { tBudget = b; }

void chargeElements(std::int64_t n)
{
    // The amount is subtracted before the test, so using up the budget exactly is fine and one
    // element more faults. The balance then stays negative, and later charges fault as well.
    if (tBudget && (tBudget->elementsLeft -= n) < 0)
        fault("memory limit exceeded");
}

void chargeWork(std::int64_t units)
{
    // The operation counter lives outside the Budget and is reached through a pointer; null leaves
    // work unlimited.
    if (tBudget && tBudget->opsLeft && (*tBudget->opsLeft -= units) < 0)
        fault("operation limit exceeded");
}

// Rebuilds the parameter list, such as "a, &b = 1, ...". Lambda equality and ordering compare this
// text too, so changing its format affects more than printing.
std::string LambdaData::paramsText() const
{
    std::string t;
    for (const Param& p : params) {
        if (!t.empty())
            t += ", ";
        if (p.inout)
            t += '&';
        t += p.name;
        if (!p.defaultText.empty())
            t += " = " + p.defaultText;
    }
    if (variadic)
        t += t.empty() ? "..." : ", ...";
    return t;
}

// Runs when the last reference goes. HeapObject has no virtual destructor, so each object must be
// deleted as its real type for its members to be released.
void Value::destroy() noexcept
{
    switch (kind_) {
    case Kind::Array: delete static_cast<ArrayData*>(u_.p); break;
    case Kind::Map: delete static_cast<MapData*>(u_.p); break;
    case Kind::Lambda: delete static_cast<LambdaData*>(u_.p); break;
    default: break;
    }
}

Value Value::array(std::vector<Value> items)
{
    // Size and budget are checked before anything is allocated, so a fault here leaves nothing to
    // clean up.
    if (items.size() > limits::kContainerSize)
        fault("value too large");
    chargeElements(static_cast<std::int64_t>(items.size()));
    int d = 0;
    for (const Value& e : items) {
        if (e.isHeap()) {
            checkChildDepth(e, 1);
            // Read after checkChildDepth, which may just have lowered the cached value. An array
            // without containers keeps d at 0 and gets depth 1.
            d = std::max(d, e.depth());
        }
    }
    auto* a = new ArrayData;
    a->items = std::move(items);
    a->depth = static_cast<std::uint8_t>(std::min(d + 1, limits::kValueNesting));
    Value v;
    v.kind_ = Kind::Array;
    v.u_.p = a;
    return v;
}

Value Value::map()
{
    Value v;
    v.kind_ = Kind::Map;
    v.u_.p = new MapData;
    return v;
}

Value Value::string(std::string_view bytes)
{
    if (bytes.size() > limits::kContainerSize)
        fault("value too large");
    chargeElements(static_cast<std::int64_t>(bytes.size()));
    auto* a = new ArrayData;
    // Going through unsigned char keeps bytes from 128 up positive: byte 0xC3 becomes 195, not
    // -61. Integers add no nesting, so the default depth of 1 is right.
    a->items.reserve(bytes.size());
    for (unsigned char c : bytes)
        a->items.emplace_back(static_cast<int>(c));
    Value v;
    v.kind_ = Kind::Array;
    v.u_.p = a;
    return v;
}

Value Value::lambda(LambdaData data)
{
    auto* l = new LambdaData(std::move(data));
    // The move also carried over the header of the passed-in data, so both fields are set afresh
    // for the single owner created here.
    l->refs = 1;
    l->depth = 0;
    Value v;
    v.kind_ = Kind::Lambda;
    v.u_.p = l;
    return v;
}


// Makes this value the sole owner of its container; arrays and maps only. The charge comes before
// the copy, so a fault leaves the shared object as it was. Pointers obtained earlier still refer
// to the old object.
void Value::unshare()
{
    if (u_.p->refs == 1)
        return;
    HeapObject* copy;
    if (kind_ == Kind::Array) {
        const auto* a = static_cast<const ArrayData*>(u_.p);
        chargeElements(static_cast<std::int64_t>(a->items.size()));
        copy = new ArrayData(*a);
    } else {
        const auto* m = static_cast<const MapData*>(u_.p);
        chargeElements(static_cast<std::int64_t>(m->live));
        auto* c = new MapData;
        // Removed entries are left out of the copy, which shifts positions, so the index is
        // rebuilt rather than copied.
        c->depth = m->depth;
        c->entries.reserve(m->live);
        for (const MapEntry& e : m->entries)
            if (!e.value.isVoid())
                c->entries.push_back(e);
        c->live = c->entries.size();
        c->rebuildIndex();
        copy = c;
    }
    // The array copy took over the old count along with the header. The old object had more than
    // one owner, so lowering its count can't reach zero.
    copy->refs = 1;
    --u_.p->refs;
    u_.p = copy;
}

// Writes through this reference skip the size, budget and nesting checks. A caller that stores a
// container must raise the depth itself.
std::vector<Value>& Value::mutableItems()
{
    unshare();
    return static_cast<ArrayData*>(u_.p)->items;
}

void Value::append(Value v)
{
    if (size() >= limits::kContainerSize)
        fault("value too large");
    if (v.isHeap())
        checkChildDepth(v, 1);
    chargeElements(1);
    // Taken before the move, which leaves v void with depth 0. Because v holds its own reference,
    // appending a copy of an array to itself makes unshare split them, so no cycle forms.
    const int d = v.depth() + 1;
    mutableItems().push_back(std::move(v));
    if (d > u_.p->depth)
        u_.p->depth = static_cast<std::uint8_t>(d);
}

// Replacing a deep element does not lower the cached depth, which remains an upper bound. The
// index is not checked.
void Value::setItem(std::size_t index, Value v)
{
    if (v.isHeap())
        checkChildDepth(v, 1);
    const int d = v.depth() + 1;
    mutableItems()[index] = std::move(v);
    if (d > u_.p->depth)
        u_.p->depth = static_cast<std::uint8_t>(d);
}

void Value::resize(std::size_t n)
{
    if (n > limits::kContainerSize)
        fault("value too large");
    const std::size_t old = size();
    // Only growth is charged here: going from 3 to 10 elements costs 7. If the array is shared,
    // unshare charges for the copy as well.
    if (n > old)
        chargeElements(static_cast<std::int64_t>(n - old));
    mutableItems().resize(n);
}

const Value* Value::find(const Value& key) const { return static_cast<const MapData*>(u_.p)->find(key); }

Value Value::get(const Value& key) const
{
    const Value* v = find(key);
    return v ? *v : Value();
}

void Value::set(const Value& key, Value v)
{
    if (v.isVoid()) {
        // Looking first avoids copying a shared map when there is nothing to remove. erase then
        // searches again, since unshare may have moved the entry to another object.
        if (find(key)) {
            unshare();
            static_cast<MapData*>(u_.p)->erase(key);
        }
        return;
    }
    Value& s = slot(key);
    if (v.isHeap())
        checkChildDepth(v, 1);
    const int d = v.depth() + 1;
    s = std::move(v);
    if (d > u_.p->depth)
        u_.p->depth = static_cast<std::uint8_t>(d);
}

// The returned reference is good until the map next gains an entry or is compacted, as either can
// move the entries. Keys count towards nesting just as values do.
Value& Value::slot(const Value& key)
{
    if (key.isHeap())
        checkChildDepth(key, 1);
    unshare();
    bool created = false;
    auto* m = static_cast<MapData*>(u_.p);
    Value& s = m->slot(key, created);
    if (created && key.depth() + 1 > m->depth)
        m->depth = static_cast<std::uint8_t>(key.depth() + 1);
    return s;
}

void Value::removeVoid(const Value& key)
{
    const Value* v = find(key);
    if (v && v->isVoid())
        static_cast<MapData*>(u_.p)->erase(key);
}

const LambdaData& Value::lambda() const { return *static_cast<const LambdaData*>(u_.p); }

// ---- maps ----

const Value* MapData::find(const Value& rawKey) const
{
    const Value key = normalizedKey(rawKey);
    // Up to eight entries there is no index, and a scan in insertion order does the lookup.
    if (index.empty()) {
        for (const MapEntry& e : entries)
            if (!e.value.isVoid() && equals(e.key, key))
                return &e.value;
        return nullptr;
    }
    const std::size_t mask = index.size() - 1;
    // Linear probing; the mask works because the index size is a power of two. An empty slot ends
    // the search, and one must exist: slot keeps the index at least twice as large as entries.
    // Removed entries are stepped over, since the key may have been added again further along.
    for (std::size_t i = hashValue(key) & mask;; i = (i + 1) & mask) {
        const std::int32_t at = index[i];
        if (at < 0)
            return nullptr;
        const MapEntry& e = entries[static_cast<std::size_t>(at)];
        if (!e.value.isVoid() && equals(e.key, key))
            return &e.value;
    }
}

Value& MapData::slot(const Value& rawKey, bool& created)
{
    if (const Value* v = find(rawKey)) {
        created = false;
        return const_cast<Value&>(*v);
    }
    if (live >= limits::kContainerSize)
        fault("value too large");
    chargeElements(1);
    // Compacts once there are more than 16 holes and they outnumber the live entries: 20 holes
    // with 15 live do, 20 with 30 don't. It has to happen before the push, because it renumbers
    // the entries.
    if (entries.size() - live > 16 && entries.size() - live > live)
        compact();
    entries.push_back({normalizedKey(rawKey), Value()});
    ++live;
    created = true;
    if (entries.size() > 8) {
        // The ninth entry finds no index and builds one of 64 slots. That serves up to 32 entries;
        // the 33rd needs 66 and triggers a rebuild with 256.
        if (index.size() < entries.size() * 2)
            rebuildIndex();
        else {
            const std::size_t mask = index.size() - 1;
            std::size_t i = hashValue(entries.back().key) & mask;
            while (index[i] >= 0)
                i = (i + 1) & mask;
            index[i] = static_cast<std::int32_t>(entries.size() - 1);
        }
    }
    return entries.back().value;
}

// Leaves a hole by voiding the value. Adding the same key later appends a new entry, so it moves
// to the end of the map order.
void MapData::erase(const Value& key)
{
    if (auto* v = const_cast<Value*>(find(key))) {
        *v = Value();
        --live;
        // The key stays until compaction so the index keeps its probe chains.
    }
}

// Closes the holes while keeping the order. Entry positions change, so the index must be rebuilt
// and earlier pointers to entries are no longer valid.
void MapData::compact()
{
    std::vector<MapEntry> kept;
    kept.reserve(live);
    for (MapEntry& e : entries)
        if (!e.value.isVoid())
            kept.push_back(std::move(e));
    entries = std::move(kept);
    rebuildIndex();
}

void MapData::rebuildIndex()
{
    index.clear();
    if (entries.size() <= 8)
        return;
    std::size_t cap = 16;
    // Sized for at least four slots per entry, which leaves room to double the entries before the
    // next rebuild. Nine entries need 36, so 16 grows to 64.
    while (cap < entries.size() * 4)
        cap *= 2;
    index.assign(cap, -1);
    const std::size_t mask = cap - 1;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        std::size_t i = hashValue(entries[n].key) & mask;
        while (index[i] >= 0)
            i = (i + 1) & mask;
        index[i] = static_cast<std::int32_t>(n);
    }
}

// ---- comparison and hashing ----

const char* kindName(const Value& v)
{
    switch (v.kind()) {
    case Kind::Void: return "void";
    case Kind::Int:
    case Kind::Double: return "number";
    case Kind::Array: return "array";
    case Kind::Map: return "map";
    case Kind::Lambda: return "lambda";
    }
    return "void";
}

namespace {
bool sameLambda(const LambdaData& a, const LambdaData& b)
{
    // Compares source text, not where it was written: file and line don't count. Natives must
    // share the same handler object.
    return a.native == b.native && a.body == b.body && a.paramsText() == b.paramsText();
}
} // namespace

// NaN makes compareNumbers return 2, so it equals no number, itself included. Whatever is equal
// here must also get the same hash from hashValue, or map lookups would miss.
bool equals(const Value& a, const Value& b)
{
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b) == 0;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Kind::Void: return true;
    case Kind::Array: {
        if (a.sameObject(b))
            return true;
        const auto& x = a.items();
        const auto& y = b.items();
        if (x.size() != y.size())
            return false;
        // Charged per container visited, one unit plus one for every 16 elements: 100 elements
        // cost 7. Nested containers add their own charge.
        chargeWork(1 + static_cast<std::int64_t>(x.size() / 16));
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!equals(x[i], y[i]))
                return false;
        return true;
    }
    case Kind::Map: {
        if (a.sameObject(b))
            return true;
        if (a.size() != b.size())
            return false;
        chargeWork(1 + static_cast<std::int64_t>(a.size() / 16));
        // forEach can't stop early, so after a mismatch this flag turns the remaining calls into
        // no-ops. With equal sizes and unique keys, finding each entry of a in b is enough.
        bool same = true;
        a.forEach([&](const Value& k, const Value& v) {
            if (same) {
                const Value* o = b.find(k);
                same = o && equals(v, *o);
            }
        });
        return same;
    }
    case Kind::Lambda: return a.sameObject(b) || sameLambda(a.lambda(), b.lambda());
    default: return false;
    }
}

namespace {
std::vector<const MapEntry*> liveEntries(const Value& m)
{
    std::vector<const MapEntry*> out;
    for (const MapEntry& e : static_cast<const MapData*>(ValueAccess::heap(m))->entries)
        if (!e.value.isVoid())
            out.push_back(&e);
    return out;
}

// Int and Double share a rank so that they are ordered by value and not by kind.
int rank(const Value& v)
{
    switch (v.kind()) {
    case Kind::Void: return 0;
    case Kind::Int:
    case Kind::Double: return 1;
    case Kind::Array: return 2;
    case Kind::Map: return 3;
    case Kind::Lambda: return 4;
    }
    return 0;
}
int sign(int x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
} // namespace

int compareTotal(const Value& a, const Value& b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.kind()) {
    case Kind::Void: return 0;
    case Kind::Int:
    case Kind::Double: {
        const int c = compareNumbers(a, b);
        if (c != 2)
            return c;
        // A result of 2 means at least one side is NaN. Two NaNs tie and a lone one goes last,
        // which keeps the order total, as sorting requires.
        const bool na = a.isDouble() && std::isnan(a.doubleValue());
        const bool nb = b.isDouble() && std::isnan(b.doubleValue());
        return na == nb ? 0 : (na ? 1 : -1);
    }
    case Kind::Array: {
        if (a.sameObject(b))
            return 0;
        const auto& x = a.items();
        const auto& y = b.items();
        const std::size_t n = std::min(x.size(), y.size());
        chargeWork(1 + static_cast<std::int64_t>(n / 16));
        for (std::size_t i = 0; i < n; ++i)
            if (const int c = compareTotal(x[i], y[i]))
                return c;
        // A common prefix puts the shorter array first: [1, 2] comes before [1, 2, 0].
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case Kind::Map: {
        if (a.sameObject(b))
            return 0;
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        chargeWork(1 + static_cast<std::int64_t>(a.size() / 16));
        const std::vector<const MapEntry*> x = liveEntries(a), y = liveEntries(b);
        // Entries are paired by insertion order, key before value, so unlike in equals the order
        // counts. Indexing y relies on live matching the number of non-void entries in both maps.
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (const int c = compareTotal(x[i]->key, y[i]->key))
                return c;
            if (const int c = compareTotal(x[i]->value, y[i]->value))
                return c;
        }
        return 0;
    }
    case Kind::Lambda: {
        const LambdaData& x = a.lambda();
        const LambdaData& y = b.lambda();
        if (const int c = x.paramsText().compare(y.paramsText()))
            return sign(c);
        if (const int c = x.body.compare(y.body))
            return sign(c);
        if (x.native != y.native)
            return std::less<const void*>()(x.native.get(), y.native.get()) ? -1 : 1;
        return 0;
    }
    }
    return 0;
}

std::size_t hashValue(const Value& v)
{
    switch (v.kind()) {
    case Kind::Void: return 0x51ed270b;
    case Kind::Int: return mix(static_cast<std::uint64_t>(v.intValue()));
    case Kind::Double: {
        const double d = v.doubleValue();
        std::int64_t i;
        // 3 and 3.0 are equal, so they must hash alike. Other doubles can hash by their bits,
        // since two of them are equal only when the bits match.
        if (wholeInt64(d, &i))
            return mix(static_cast<std::uint64_t>(i));
        if (std::isnan(d))
            return 0x7ff8;
        return mix(std::bit_cast<std::uint64_t>(d));
    }
    case Kind::Array: {
        const auto& x = v.items();
        chargeWork(1 + static_cast<std::int64_t>(x.size() / 16));
        std::size_t h = 0xa0761d6478bd642fULL;
        for (const Value& e : x)
            h = (h ^ hashValue(e)) * 0x100000001b3ULL;
        return mix(h + x.size());
    }
    case Kind::Map: {
        chargeWork(1 + static_cast<std::int64_t>(v.size() / 16));
        std::size_t h = v.size();
        // Addition makes the result independent of entry order, as equals ignores it. The array
        // hash above multiplies at each step, so there order matters.
        v.forEach([&](const Value& k, const Value& x) { h += mix(hashValue(k) * 31 + hashValue(x)); });
        return h;
    }
    // Covers just the body and the parameter count. Lambdas that differ elsewhere may collide, and
    // equals tells them apart.
    case Kind::Lambda: return std::hash<std::string>()(v.lambda().body) ^ v.lambda().params.size();
    }
    return 0;
}

// ---- text ----

std::string numberText(const Value& n)
{
    if (n.isInt())
        return std::to_string(n.intValue());
    const double d = n.doubleValue();
    if (std::isnan(d))
        return "?";
    if (std::isinf(d))
        return d > 0 ? "inf" : "-inf";
    char buf[40];
    // 17 significant digits are enough to read back the same double, so 0.1 prints as
    // 0.10000000000000001. A whole double such as 3.0 prints as "3".
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

namespace {

void checkTextSize(const std::string& out)
{
    if (out.size() > limits::kContainerSize)
        fault("value too large");
}

// Accepts printable ASCII, tab, newline, carriage return and 128..255, as integers only. An empty
// array is refused and so prints as [].
bool isStringLike(const std::vector<Value>& items)
{
    if (items.empty())
        return false;
    for (const Value& e : items) {
        if (!e.isInt())
            return false;
        const std::int64_t c = e.intValue();
        if (!((c >= 32 && c <= 126) || c == 9 || c == 10 || c == 13 || (c >= 128 && c <= 255)))
            return false;
    }
    return true;
}

// Writes a number so that it reads back with the same value and kind. Negative ones get
// parentheses, which hold the sign together inside a larger expression.
std::string numberCode(const Value& n)
{
    if (n.isInt()) {
        // The digits of INT64_MIN without the sign exceed INT64_MAX, so it is written as a
        // subtraction.
        if (n.intValue() == INT64_MIN)
            return "(-9223372036854775807-1)";
        const std::string t = numberText(n);
        return n.intValue() < 0 ? "(" + t + ")" : t;
    }
    const double d = n.doubleValue();
    // NaN and infinity are spelled as arithmetic: 1e308*10 overflows to infinity, and infinity
    // minus infinity is NaN.
    if (std::isnan(d))
        return "(1e308*10-1e308*10)";
    if (std::isinf(d))
        return d > 0 ? "(1e308*10)" : "(-1e308*10)";
    std::string t = numberText(n);
    // Without the suffix 3.0 would read back as an integer. signbit rather than "< 0" also catches
    // -0.0, giving "(-0.0)".
    if (t.find_first_of(".e") == std::string::npos)
        t += ".0";
    return std::signbit(d) ? "(" + t + ")" : t;
}

void appendText(std::string& out, const Value& v, bool code)
{
    // Checked on every nested call, so a value that repeats shared parts is stopped while the text
    // grows, not after it is complete.
    checkTextSize(out);
    switch (v.kind()) {
    case Kind::Void: out += "void"; return;
    case Kind::Int:
    case Kind::Double: out += code ? numberCode(v) : numberText(v); return;
    case Kind::Array: {
        const auto& items = v.items();
        chargeWork(1 + static_cast<std::int64_t>(items.size() / 16));
        if (isStringLike(items)) {
            out += '"';
            for (const Value& e : items) {
                // Elements from 128 up become raw bytes again. [72, 105] prints as "Hi".
                const auto c = static_cast<char>(e.intValue());
                switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                default: out += c;
                }
            }
            out += '"';
            checkTextSize(out);
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += ", ";
            appendText(out, items[i], code);
        }
        out += ']';
        return;
    }
    case Kind::Map: {
        chargeWork(1 + static_cast<std::int64_t>(v.size() / 16));
        out += '{';
        bool first = true;
        v.forEach([&](const Value& k, const Value& x) {
            if (!first)
                out += ", ";
            first = false;
            appendText(out, k, code);
            out += ": ";
            appendText(out, x, code);
        });
        out += '}';
        return;
    }
    case Kind::Lambda: {
        const LambdaData& l = v.lambda();
        out += "@(" + l.paramsText() + ")";
        if (l.native)
            out += " native";
        else
            out += " {" + l.body + "}";
        checkTextSize(out);
        return;
    }
    }
}

} // namespace

std::string textForm(const Value& v, bool asCode)
{
    std::string out;
    appendText(out, v, asCode);
    // Closing brackets and the last element are added after the final check inside appendText, so
    // the finished text is checked once more.
    checkTextSize(out);
    return out;
}

bool isInteger32(const Value& v, std::int32_t* out)
{
    std::int64_t t;
    if (v.isInt())
        t = v.intValue();
    else if (v.isDouble()) {
        const double d = v.doubleValue();
        // The open bounds let in fractions that truncate into range: 2147483647.9 becomes
        // 2147483647. NaN fails. The later range test matters for Int values.
        if (!(d > -2147483649.0 && d < 2147483648.0))
            return false;
        t = static_cast<std::int64_t>(d);
    } else
        return false;
    if (t < INT32_MIN || t > INT32_MAX)
        return false;
    if (out)
        *out = static_cast<std::int32_t>(t);
    return true;
}

// An empty array and a failure both give no bytes; only ok tells them apart. It is set to false
// first so that each early return reports failure.
std::string arrayToBytes(const Value& v, bool* ok)
{
    std::string out;
    if (ok)
        *ok = false;
    if (!v.isArray())
        return out;
    const auto& items = v.items();
    out.reserve(items.size());
    for (const Value& e : items) {
        std::int32_t i;
        if (!isInteger32(e, &i))
            return {};
        // Keeps the low eight bits: -1 becomes 0xFF and 256 becomes 0.
        out += static_cast<char>(static_cast<unsigned char>(i & 0xFF));
    }
    if (ok)
        *ok = true;
    return out;
}

} // namespace esc
