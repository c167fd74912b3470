// The standard library registered into every set of globals after the host's natives.
#include "esc/esc.h"
#include "esc/regularfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <numeric>

namespace esc {

namespace {

// The number in the message counts from 1, while argRef counts from 0; callers add the one.
std::string expected(int n, const std::string& name, const char* what)
{
    return "invalid argument " + std::to_string(n) + " to '" + name + "': expected " + what;
}

void reg(Globals& g, const char* signature, NativeHandler h) { registerNative(g, signature, std::move(h)); }

// Returns a reference to the argument itself, so natives that reorder elements copy the items
// first.
const Value& arrayArg(ScriptCall& c, int i)
{
    const Value& v = c.argRef(i);
    if (!v.isArray())
        c.raise(expected(i + 1, c.name(), "an array"));
    return v;
}

// Accepts only what isInteger32 accepts but returns 64 bits, which leaves callers room to add and
// subtract without overflow.
std::int64_t integerArg(ScriptCall& c, int i)
{
    std::int32_t v;
    if (!isInteger32(c.argRef(i), &v))
        c.raise(expected(i + 1, c.name(), "an integer"));
    return v;
}

// A path from a string argument; empty when it cannot name a file (bad bytes, NUL).
std::string pathArg(ScriptCall& c)
{
    const Value& v = c.argRef(0);
    if (!v.isArray())
        c.raise(expected(1, c.name(), "a string"));
    bool ok = false;
    std::string path = arrayToBytes(v, &ok);
    // The empty path needs no separate error: openRegularFile refuses it and exists() answers 0
    // for it.
    if (!ok || path.find('\0') != std::string::npos)
        return {};
    return path;
}

// Parses the whole text as one number with optional outer blanks and sign, and returns a default
// Value when anything is left over. Unlike a script literal, a leading zero does not mean octal
// here: "010" is 10. ".5" is also accepted.
Value toNumber(std::string text)
{
    const auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; };
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Blanks are not skipped again after the sign, so "- 5" does not parse.
    const std::string body = text.substr(i);
    if (body.empty())
        return Value();
    // A bare "0x" is too short for this branch; the decimal path then reads the 0, stops at the x
    // and fails.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X' || body[1] == 'b' || body[1] == 'B')) {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        std::uint64_t v = 0;
        for (std::size_t k = 2; k < body.size(); ++k) {
            const char ch = body[k];
            int d = -1;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (hex && ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (hex && ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            // The shift test rejects a digit that would push set bits out of 64, before v is
            // changed. "0b12" fails because 2 is not a binary digit.
            if (d < 0 || (!hex && d > 1) || (v >> (hex ? 60 : 63)))
                return Value();
            v = (v << (hex ? 4 : 1)) | static_cast<unsigned>(d);
        }
        // Bits are kept as the scanner keeps them; a sign negates in 64 bits.
        return Value(static_cast<std::int64_t>(negative ? 0 - v : v));
    }
    std::size_t k = 0;
    bool isFloat = false;
    auto digits = [&] {
        const std::size_t b = k;
        while (k < body.size() && body[k] >= '0' && body[k] <= '9')
            ++k;
        return k - b;
    };
    // Digits before and after the dot are counted together, so "5." and ".5" pass while "." alone
    // has none and fails.
    std::size_t n = digits();
    if (k < body.size() && body[k] == '.') {
        isFloat = true;
        ++k;
        n += digits();
    }
    if (!n)
        return Value();
    if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
        isFloat = true;
        ++k;
        if (k < body.size() && (body[k] == '+' || body[k] == '-'))
            ++k;
        // An exponent must have digits of its own, so "1e" and "1e+" fail.
        if (!digits())
            return Value();
    }
    if (k != body.size())
        return Value();
    if (!isFloat) {
        std::uint64_t v = 0;
        bool big = false;
        for (char ch : body) {
            const unsigned d = static_cast<unsigned>(ch - '0');
            // Same bound as in the scanner: an integer above INT64_MAX falls through to strtod and
            // becomes a double.
            if (v > (static_cast<std::uint64_t>(INT64_MAX) - d) / 10) {
                big = true;
                break;
            }
            v = v * 10 + d;
        }
        // v is at most INT64_MAX here, so the negation cannot overflow. "-9223372036854775808" has
        // a magnitude one too large and comes back as a double.
        if (!big)
            return negative ? Value(-static_cast<std::int64_t>(v)) : Value(static_cast<std::int64_t>(v));
    }
    const double d = std::strtod(body.c_str(), nullptr);
    return negative ? -d : d;
}

// Works on a copy of the elements and changes only the ASCII letters of the wanted case. Other
// integers and elements that are not integers pass through, so the array keeps its length.
Value caseConverted(ScriptCall& c, bool upper)
{
    const Value& v = c.argRef(0);
    if (!v.isArray())
        c.raise("invalid argument to '" + c.name() + "': expected a string");
    std::vector<Value> out(v.items());
    for (Value& e : out) {
        if (!e.isInt())
            continue;
        const std::int64_t ch = e.intValue();
        // Upper and lower case ASCII letters lie 32 apart: 'a' is 97 and 'A' is 65.
        if (upper && ch >= 'a' && ch <= 'z')
            e = Value(ch - 32);
        else if (!upper && ch >= 'A' && ch <= 'Z')
            e = Value(ch + 32);
    }
    return Value::array(std::move(out));
}

// One open file, shared by every copy of its file object.
struct OpenFile {
    std::FILE* f = nullptr;
    // Clearing the pointer makes a second close harmless and lets the methods see that the file is
    // closed.
    void close()
    {
        if (f)
            std::fclose(f);
        f = nullptr;
    }
    ~OpenFile() { close(); }
};

// Opens the file and sets the result to a map of natives that share one OpenFile. When the open
// fails it returns without setting a result, so the script gets no object and no fault is raised.
void fileObject(ScriptCall& c, int flags, const char* mode, bool input)
{
    const std::string path = pathArg(c);
    std::FILE* f = openRegularFile(path, flags, mode);
    if (!f)
        return;
    auto file = std::make_shared<OpenFile>();
    file->f = f;
    // This handler holds its own reference to the OpenFile, and it may run after the script has
    // called Close(), which close() allows for.
    c.atEnd([file] { file->close(); });
    // Each method fetches the stream through this check on every call, so use after Close() raises
    // a fault instead of touching a freed FILE.
    auto open = [file](ScriptCall& call) -> std::FILE* {
        if (!file->f)
            call.raise("file is closed");
        return file->f;
    };
    // A temporary registry: it turns signatures into callable values, which are copied into the
    // result map below.
    Globals methods;
    if (input) {
        registerNative(methods, "GetLine()", [open](ScriptCall& call) {
            std::FILE* fp = open(call);
            std::string line;
            int ch;
            // Tells an empty line from the end of the file: a lone newline sets it and gives an
            // empty string, while EOF at once sets no result.
            bool any = false;
            while ((ch = std::fgetc(fp)) != EOF) {
                any = true;
                if (ch == '\n')
                    break;
                line += static_cast<char>(ch);
                // The limit is tested per byte, so a file without newlines cannot grow the string
                // without bound.
                if (line.size() > limits::kContainerSize)
                    call.raise("value too large");
            }
            if (!any)
                return;
            // Drops one carriage return, so lines ending in CR LF read the same as those ending in
            // LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            call.setResult(Value::string(line));
        });
        registerNative(methods, "IsEof()", [open](ScriptCall& call) {
            std::FILE* fp = open(call);
            // End of file shows only on a read, so one byte is read and pushed back; the next
            // GetLine still sees it.
            const int ch = std::fgetc(fp);
            if (ch != EOF)
                std::ungetc(ch, fp);
            call.setResult(ch == EOF ? 1 : 0);
        });
    } else {
        // Put and PutLine share one body; line is captured by value because each handler outlives
        // its turn of the loop.
        for (const bool line : {false, true}) {
            registerNative(methods, line ? "PutLine(x)" : "Put(x)", [open, line](ScriptCall& call) {
                std::FILE* fp = open(call);
                const Value& x = call.argRef(0);
                std::string bytes;
                bool ok = true;
                if (x.isNumber())
                    bytes = numberText(x);
                else if (x.isArray())
                    bytes = arrayToBytes(x, &ok);
                else if (!x.isVoid())
                    ok = false;
                if (!ok)
                    call.raise(expected(1, call.name(), "a string or a number"));
                if (line)
                    bytes += '\n';
                // Flushing after each write brings an error to the call that caused it, so the
                // script can test the 1 or 0 it returns.
                const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size() && std::fflush(fp) == 0;
                call.setResult(written ? 1 : 0);
            });
        }
    }
    registerNative(methods, "Close()", [open, file](ScriptCall& call) {
        // Called only for its check: closing a file twice is a fault.
        open(call);
        file->close();
    });
    Value object = Value::map();
    for (std::size_t i = 0; i < methods.size(); ++i)
        object.set(methods.name(i), methods.value(i));
    c.setResult(std::move(object));
}

// One generator state for the whole process, shared by all sets of globals and updated atomically.
std::atomic<std::uint32_t> gRandState{1};

// Extra keys do not matter, and a value that is not a map gives false rather than a fault.
bool hasKeys(const Value& v, std::initializer_list<const char*> keys)
{
    if (!v.isMap())
        return false;
    for (const char* k : keys)
        if (!v.find(Value::string(k)))
            return false;
    return true;
}

} // namespace

void registerStandardLibrary(Globals& g)
{
    reg(g, "is_number(value)", [](ScriptCall& c) { c.setResult(c.argRef(0).isNumber() ? 1 : 0); });
    reg(g, "is_array(value)", [](ScriptCall& c) { c.setResult(c.argRef(0).isArray() ? 1 : 0); });
    reg(g, "is_map(value)", [](ScriptCall& c) { c.setResult(c.argRef(0).isMap() ? 1 : 0); });
    reg(g, "is_void(value)", [](ScriptCall& c) { c.setResult(c.argRef(0).isVoid() ? 1 : 0); });
    reg(g, "int(value)", [](ScriptCall& c) {
        const Value& v = c.argRef(0);
        if (v.isInt()) {
            c.setResult(v);
            return;
        }
        // NaN and the infinities have no integer part to return, so they are faults.
        if (!v.isDouble() || !std::isfinite(v.doubleValue()))
            c.raise(expected(1, c.name(), "a finite number"));
        const double t = std::trunc(v.doubleValue());
        // The upper bound is strict because 2^63 does not fit in int64_t, while -2^63 does.
        // Outside the range the truncated value stays a double, since the cast would be undefined.
        if (t >= -9223372036854775808.0 && t < 9223372036854775808.0)
            c.setResult(static_cast<std::int64_t>(t));
        else
            c.setResult(t);
    });
    reg(g, "to_string(value)", [](ScriptCall& c) { c.setResult(Value::string(textForm(c.argRef(0)))); });
    reg(g, "to_number(value)", [](ScriptCall& c) {
        const Value& v = c.argRef(0);
        if (v.isNumber())
            c.setResult(v);
        else if (v.isArray()) {
            bool ok = false;
            const std::string text = arrayToBytes(v, &ok);
            // Neither an array that is not a byte string nor an argument of another kind raises a
            // fault here; the result is just not set.
            if (ok)
                c.setResult(toNumber(text));
        }
    });
    reg(g, "count(value)", [](ScriptCall& c) {
        const Value& v = c.argRef(0);
        c.setResult(v.isNumber() || v.isLambda() ? 1 : static_cast<std::int64_t>(v.size()));
    });
    for (const bool wantKeys : {true, false}) {
        reg(g, wantKeys ? "keys(map)" : "values(map)", [wantKeys](ScriptCall& c) {
            const Value& m = c.argRef(0);
            // Void counts as an empty map and gives an empty array.
            if (!m.isMap() && !m.isVoid())
                c.raise(expected(1, c.name(), "a map"));
            std::vector<Value> out;
            if (m.isMap()) {
                out.reserve(m.size());
                m.forEach([&](const Value& k, const Value& v) { out.push_back(wantKeys ? k : v); });
            }
            c.setResult(Value::array(std::move(out)));
        });
    }
    reg(g, "rand()", [](ScriptCall& c) {
        std::uint32_t s = gRandState.load(), n;
        // On a failed exchange s is reloaded with the current state and n is computed again, so
        // concurrent callers each take a step of their own.
        do
            n = s * 1103515245u + 12345u;
        while (!gRandState.compare_exchange_weak(s, n));
        // Returns 15 bits taken from above the low 16, so 0 to 32767. From the starting state 1, n
        // is 1103527590 and the first result is 16838.
        c.setResult(static_cast<std::int64_t>((n >> 16) & 0x7FFF));
    });
    reg(g, "reverse(array)", [](ScriptCall& c) {
        std::vector<Value> items(arrayArg(c, 0).items());
        std::reverse(items.begin(), items.end());
        c.setResult(Value::array(std::move(items)));
    });
    reg(g, "sort(array)", [](ScriptCall& c) {
        std::vector<Value> items(arrayArg(c, 0).items());
        // Elements that compare equal keep their order, and the argument is unchanged because the
        // copy is sorted.
        std::stable_sort(items.begin(), items.end(), [](const Value& a, const Value& b) { return compareTotal(a, b) < 0; });
        c.setResult(Value::array(std::move(items)));
    });
    // Sorts positions instead of elements: [30, 10, 20] gives [1, 2, 0], the zero-based index of
    // each element in sorted order. Equal elements keep their lower index first.
    reg(g, "order(array)", [](ScriptCall& c) {
        const auto& items = arrayArg(c, 0).items();
        std::vector<std::size_t> idx(items.size());
        std::iota(idx.begin(), idx.end(), std::size_t{0});
        std::stable_sort(idx.begin(), idx.end(),
                         [&](std::size_t a, std::size_t b) { return compareTotal(items[a], items[b]) < 0; });
        std::vector<Value> out;
        out.reserve(idx.size());
        for (std::size_t i : idx)
            out.emplace_back(static_cast<std::int64_t>(i));
        c.setResult(Value::array(std::move(out)));
    });
    reg(g, "ToUpper(value)", [](ScriptCall& c) { c.setResult(caseConverted(c, true)); });
    reg(g, "ToLower(value)", [](ScriptCall& c) { c.setResult(caseConverted(c, false)); });
    reg(g, "len(value)", [](ScriptCall& c) {
        const Value& v = c.argRef(0);
        // Void is let through along with arrays; numbers, maps and lambdas are faults, although
        // count() accepts them.
        if (!v.isVoid() && !v.isArray())
            c.raise(expected(1, c.name(), "an array"));
        c.setResult(static_cast<std::int64_t>(v.size()));
    });
    reg(g, "mid(value, pos, count)", [](ScriptCall& c) {
        const auto& items = arrayArg(c, 0).items();
        std::int64_t pos = integerArg(c, 1);
        const std::int64_t count = integerArg(c, 2);
        const auto size = static_cast<std::int64_t>(items.size());
        // A negative start is moved to 0 without shortening count, so pos -2 with count 3 still
        // yields the first three elements.
        pos = std::max<std::int64_t>(pos, 0);
        if (count < 0 || pos >= size) {
            c.setResult(Value::array());
            return;
        }
        // Clipped to what remains: with 5 elements, pos 3 and count 10 give 2. Since pos is below
        // size here, n is never negative and both iterators stay in range.
        const std::int64_t n = std::min(count, size - pos);
        c.setResult(Value::array(std::vector<Value>(items.begin() + pos, items.begin() + pos + n)));
    });
    reg(g, "exists(path)", [](ScriptCall& c) {
        const std::string path = pathArg(c);
        std::error_code ec;
        // The error_code overload makes a failed lookup answer 0 instead of throwing. Directories
        // count as existing, although the open functions refuse them.
        c.setResult(!path.empty() && std::filesystem::exists(path, ec) ? 1 : 0);
    });
    reg(g, "OpenFileOut(path)", [](ScriptCall& c) { fileObject(c, O_WRONLY | O_CREAT | O_TRUNC, "wb", false); });
    reg(g, "OpenFileAppend(path)", [](ScriptCall& c) { fileObject(c, O_WRONLY | O_CREAT | O_APPEND, "ab", false); });
    reg(g, "OpenFileIn(path)", [](ScriptCall& c) { fileObject(c, O_RDONLY, "rb", true); });
    reg(g, "GetSysTime()", [](ScriptCall& c) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        // localtime_r fills the local tm, so calls on several threads share no static buffer.
        localtime_r(&now, &tm);
        Value m = Value::map();
        // tm_year counts from 1900 and tm_mon from 0; both are shifted to calendar numbers.
        m.set("year", tm.tm_year + 1900);
        m.set("month", tm.tm_mon + 1);
        m.set("day", tm.tm_mday);
        m.set("hour", tm.tm_hour);
        m.set("minute", tm.tm_min);
        m.set("second", tm.tm_sec);
        c.setResult(std::move(m));
    });
    // Only the keys are looked up, so a map from GetSysTime() passes both this test and IsTime.
    reg(g, "IsDate(value)", [](ScriptCall& c) { c.setResult(hasKeys(c.argRef(0), {"day", "month", "year"}) ? 1 : 0); });
    reg(g, "IsTime(value)", [](ScriptCall& c) {
        c.setResult(hasKeys(c.argRef(0), {"day", "month", "year", "hour", "minute", "second"}) ? 1 : 0);
    });
    for (const bool isSin : {true, false}) {
        reg(g, isSin ? "sin(x)" : "cos(x)", [isSin](ScriptCall& c) {
            const Value& x = c.argRef(0);
            if (!x.isNumber())
                c.raise(expected(1, c.name(), "a number"));
            // The angle is in radians, as the C++ functions take it.
            c.setResult(isSin ? std::sin(x.number()) : std::cos(x.number()));
        });
    }
}

} // namespace esc
