// The embedding contract: natives, call records, loading, lookup, execution, limits.
#include "esc/esc.h"
#include "esc/print.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace esc;

namespace {

// Returns the message of the script error f raises. Other exception types pass through and fail
// the test, and "no error" makes a call that wrongly succeeds show up as a text mismatch.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ScriptError& e) {
        return e.message();
    }
    return "no error";
}

// The default file name is the one the expected messages quote, as in "t.esc:2: ...". Library
// names are registered too, so tests compare sizes before and after instead of against constants.
Globals withScript(const std::string& text, const std::string& file = "t.esc")
{
    Globals g;
    registerStandardLibrary(g);
    loadScript(g, text, file);
    return g;
}

} // namespace

TEST(Contract, NativeArityIsCheckedBeforeTheHandler)
{
    Globals g;
    int calls = 0;
    // The blanks in the signature must not reach the registered name, which the handler checks as
    // "Pair".
    registerNative(g, "  Pair ( a ,b ) ", [&](ScriptCall& c) {
        ++calls;
        EXPECT_EQ(c.count(), 2);
        EXPECT_EQ(c.name(), "Pair");
        EXPECT_TRUE(c.instance().isVoid());
        c.setResult(Value::array({c.arg(0), c.arg(1)}));
    });
    loadScript(g, "ok() { return Pair(1, 2); }\nbad() {\n return Pair(1);\n}", "n.esc");
    EXPECT_EQ(textForm(callByName(g, "ok", {})), "[1, 2]");
    EXPECT_EQ(errorOf([&] { callByName(g, "bad", {}); }), "n.esc:3: wrong number of arguments in call to 'Pair' (got 1)");
    // Only ok() reached the handler; the one-argument call from bad() was refused before it.
    EXPECT_EQ(calls, 1);
}

TEST(Contract, MalformedSignaturesAreProgrammingErrors)
{
    Globals g;
    for (const char* sig : {"", "Name", "Name(", "Name(a,)", "1x()", "Name(a b)", "Name() x", "Na-me()"})
        EXPECT_THROW(registerNative(g, sig, [](ScriptCall&) {}), std::invalid_argument) << sig;
    // A rejected signature must not leave a half-registered name behind.
    EXPECT_EQ(g.size(), 0u);
}

TEST(Contract, ReplacementKeepsTheFirstPositionAndScriptsOverrideNatives)
{
    Globals g;
    registerNative(g, "First()", [](ScriptCall& c) { c.setResult(1); });
    registerNative(g, "Second()", [](ScriptCall& c) { c.setResult(2); });
    registerNative(g, "First(x)", [](ScriptCall& c) { c.setResult(c.arg(0)); });
    loadScript(g, "Second() { return \"script\"; }", "s.esc");
    // Four definitions of two names leave two entries: First keeps index 0 but has the
    // one-parameter form, and Second now holds the script's lambda.
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g.name(0), "First");
    EXPECT_EQ(g.value(0).lambda().paramCount(), 1);
    EXPECT_EQ(textForm(callByName(g, "Second", {})), "\"script\"");
}

TEST(Contract, RaiseEndsTheCallAtTheCallersLine)
{
    Globals g;
    bool after = false;
    registerNative(g, "Fail(x)", [&](ScriptCall& c) {
        // Control must not come back from raise, which the flag set after it proves.
        c.raise("invalid argument 1 to 'Fail': expected " + textForm(c.arg(0)));
        after = true;
    });
    registerNative(g, "Throws()", [](ScriptCall&) { throw std::runtime_error("boom"); });
    loadScript(g, "a() {\n\n  Fail(\"x\");\n}\nb() { Throws(); }", "r.esc");
    EXPECT_EQ(errorOf([&] { callByName(g, "a", {}); }), "r.esc:3: invalid argument 1 to 'Fail': expected \"x\"");
    EXPECT_FALSE(after);
    // A foreign exception from a handler becomes a script error at the calling line; its own text,
    // "boom", is not passed on.
    EXPECT_EQ(errorOf([&] { callByName(g, "b", {}); }), "r.esc:5: internal error in 'Throws'");
}

TEST(Contract, NativesSeeTheirInstanceAndRunLambdas)
{
    Globals g;
    registerNative(g, "Twice(f)", [](ScriptCall& c) {
        const Value once = c.call(c.arg(0), {Value(20)});
        c.setResult(c.call(c.arg(0), {once}));
    });
    registerNative(g, "Who()", [](ScriptCall& c) { c.setResult(c.instance().get("id")); });
    loadScript(g,
               "main() { o = {\"id\": 7, \"who\": :Who}; return [Twice(@(x) { return x + 1; }), o.who()]; }\n"
               "spin() { return Twice(@(x) { while (1); }); }\n"
               "deep(n) { return Twice(@(x) { return deep(x); }); }",
               "c.esc");
    // Twice feeds the first result back in, 20 to 21 to 22, and Who reads the id of the object it
    // was called on.
    EXPECT_EQ(textForm(callByName(g, "main", {})), "[22, 7]");
    // A lambda run by a native shares the host call's operation count and call depth.
    EXPECT_EQ(errorOf([&] { callByName(g, "spin", {}, 10000); }), "c.esc:2: operation limit exceeded");
    // Each level goes through the native again, so the depth must be counted across native calls
    // to stop this recursion.
    EXPECT_EQ(errorOf([&] { callByName(g, "deep", {Value(0)}); }), "c.esc:3: call depth limit exceeded");
}

TEST(Contract, LoadErrorsLeaveTheGlobalsAlone)
{
    Globals g = withScript("keep() { return 1; }");
    const std::size_t before = g.size();
    // The first function is complete and the second lacks its semicolon. Finding no "a" afterwards
    // shows that a load takes effect as a whole or not at all.
    EXPECT_EQ(errorOf([&] { loadScript(g, "a() { return 2; }\nb() { return 2 }", "bad.esc"); }), "bad.esc:2: expected ';'");
    EXPECT_EQ(g.size(), before);
    EXPECT_TRUE(findLambda(g, "a", 0).isVoid());
    EXPECT_NO_THROW(loadScript(g, "", "empty.esc"));
    EXPECT_EQ(g.size(), before);
}

TEST(Contract, ScriptSizeLimit)
{
    Globals g;
    std::string text = "f() { return 1; }\n";
    // Pads the text with blanks to exactly 1048576 bytes (1 MiB), the largest size accepted; the
    // one blank added later goes over.
    text += std::string(1048576 - text.size(), ' ');
    EXPECT_NO_THROW(loadScript(g, text, "big.esc"));
    text += ' ';
    EXPECT_EQ(errorOf([&] { loadScript(g, text, "big.esc"); }), "big.esc:1: script too large");
}

TEST(Contract, FindLambdaMatchesTheDeclaredCountOnly)
{
    // Declared parameters count even when they have a default, so f is found with 2 and not with
    // 1. The "..." is not counted, so v is found with 1.
    const Globals g = withScript("f(a, b = 1) { return a; }\nv(a, ...) { return a; }\nnotLambda() { return 0; }");
    EXPECT_FALSE(findLambda(g, "f", 2).isVoid());
    EXPECT_TRUE(findLambda(g, "f", 1).isVoid());
    EXPECT_FALSE(findLambda(g, "v", 1).isVoid());
    EXPECT_TRUE(findLambda(g, "v", 2).isVoid());
    EXPECT_TRUE(findLambda(g, "missing", 0).isVoid());
    Globals h = g;
    // Calling by name follows the same rule: one argument does not reach f although b has a
    // default. The message has no file or line, as no script code was running.
    EXPECT_EQ(errorOf([&] { callByName(h, "f", {Value(1)}); }), "Could not find lambda f with number of arguments 1!");
}

TEST(Contract, GlobalsChangeOnlyWhenTheCallSucceeds)
{
    Globals g = withScript("ok() { :n = 1; :list[] = 5; }\nbad() { :n = 2; :other = 3; return 1 / 0; }");
    callByName(g, "ok", {});
    EXPECT_EQ(textForm(*g.find("n")), "1");
    const std::size_t size = g.size();
    // Both assignments run before the division fails, so the old n and the unchanged size show
    // that they were discarded.
    EXPECT_EQ(errorOf([&] { callByName(g, "bad", {}); }), "t.esc:2: division by zero");
    EXPECT_EQ(textForm(*g.find("n")), "1");
    EXPECT_EQ(g.size(), size);
}

TEST(Contract, OperationLimitStopsRunawayLoops)
{
    Globals g = withScript("loop() {\n  while (1) { }\n}\ncount3() { x = 1; return x; }");
    EXPECT_EQ(errorOf([&] { callByName(g, "loop", {}, 100000); }), "t.esc:2: operation limit exceeded");
    // Statement, primary, statement, primary: a body of four operations.
    const Value f = findLambda(g, "count3", 0);
    EXPECT_EQ(errorOf([&] { execute(g, f, {}, 4); }), "t.esc:4: operation limit exceeded");
    EXPECT_EQ(textForm(execute(g, f, {}, 6)), "1");
}

TEST(Contract, ExecuteChecksTheArgumentsOfTheLambda)
{
    Globals g = withScript("f(a) { return a; }");
    const Value f = findLambda(g, "f", 1);
    // A value run directly has no name to report, hence 'lambda' in both messages.
    EXPECT_EQ(errorOf([&] { execute(g, f, {}); }), "wrong number of arguments in call to 'lambda' (got 0)");
    EXPECT_EQ(errorOf([&] { execute(g, Value(3), {}); }), "'lambda' is not a lambda");
}

TEST(Contract, LambdaTextIsAuthoritative)
{
    // A lambda rebuilt with new text runs the new text, parsed on first call.
    Globals g = withScript("make() { return @(a, b) { return a + b; }; }");
    const Value original = callByName(g, "make", {});
    LambdaData rebuilt = original.lambda();
    // Dropping the parsed code makes the new body count; the copy is independent, so the original
    // still adds 3 and 4 to 7 below.
    rebuilt.code.reset();
    rebuilt.params.pop_back();
    rebuilt.body = " return a * 100; ";
    const Value lambda = Value::lambda(rebuilt);
    EXPECT_EQ(textForm(lambda), "@(a) { return a * 100; }");
    EXPECT_EQ(textForm(execute(g, lambda, {Value(3)})), "300");
    EXPECT_EQ(textForm(execute(g, original, {Value(3), Value(4)})), "7");
    // Errors in rebuilt text count lines from the brace of the original.
    rebuilt.body = "\n return 1 +; ";
    EXPECT_EQ(errorOf([&] { execute(g, Value::lambda(rebuilt), {Value(1)}); }), "t.esc:2: unexpected ';'");
}

TEST(Contract, NestedHostCallsHaveTheirOwnContext)
{
    Globals g;
    Globals inner = withScript("spin() { while (1); }", "inner.esc");
    std::string innerError;
    registerNative(g, "Nested()", [&](ScriptCall& c) {
        // The inner call uses up its own 1000 operations, and its error is caught here so that the
        // native can still return 1.
        innerError = errorOf([&] { callByName(inner, "spin", {}, 1000); });
        c.setResult(1);
    });
    loadScript(g, "main() { x = Nested(); for (i = 0; i < 100; i++) x++; return x; }", "outer.esc");
    // 1 from Nested plus 100 increments gives 101. The outer limit is also 1000, so charging the
    // inner loop to it would end this call.
    EXPECT_EQ(textForm(callByName(g, "main", {}, 1000)), "101");
    EXPECT_EQ(innerError, "inner.esc:1: operation limit exceeded");
}

TEST(Contract, PrintWritesBytesAndNumberText)
{
    Globals g;
    std::string out;
    registerPrint(g, [&](std::string_view s) { out += s; });
    registerStandardLibrary(g);
    loadScript(g, "main() { Print(\"x\"); Print(3); Print(0.1); Print(void); Print(\"\\xff\"); }\nbad() { Print(@() {}); }", "p.esc");
    callByName(g, "main", {});
    // The pieces are "x", "3", 0.1 with 17 significant digits, nothing for void, and the single
    // byte 0xff, not re-encoded.
    EXPECT_EQ(out, "x30.10000000000000001\xff");
    EXPECT_EQ(errorOf([&] { callByName(g, "bad", {}); }), "p.esc:2: invalid argument to 'Print'");
}

TEST(Values, CopiesShareUntilChanged)
{
    Value a = Value::array({Value(1), Value::string("xy")});
    Value b = a;
    // Copies share one object until append gives b its own, leaving a at two elements.
    EXPECT_TRUE(b.sameObject(a));
    b.append(Value(3));
    EXPECT_FALSE(b.sameObject(a));
    EXPECT_EQ(textForm(a), "[1, \"xy\"]");
    EXPECT_EQ(textForm(b), "[1, \"xy\", 3]");
    Value m = Value::map();
    m.set("k", a);
    Value n = m;
    // Setting a key to void removes it, here from n alone.
    n.set("k", Value());
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(n.size(), 0u);
}

TEST(Values, LargeMapsKeepOrderThroughRemovals)
{
    Value m = Value::map();
    for (int i = 0; i < 1000; ++i)
        m.set(Value(i), Value(i * 2));
    for (int i = 0; i < 1000; i += 2)
        m.set(Value(i), Value());
    // Removing the 500 even keys leaves 500 odd ones. Key 0 then returns as a new entry at the
    // end, not in its old place, which makes 501 with 999 at index 499.
    m.set(Value(0), Value(-1));
    EXPECT_EQ(m.size(), 501u);
    std::vector<std::int64_t> keys;
    m.forEach([&](const Value& k, const Value&) { keys.push_back(k.intValue()); });
    EXPECT_EQ(keys.front(), 1);
    EXPECT_EQ(keys[499], 999);
    EXPECT_EQ(keys.back(), 0);
    // A floating-point key with a whole value finds the integer key: 999.0 gives 999 * 2 = 1998.
    EXPECT_EQ(m.get(Value(999.0)).intValue(), 1998);
    EXPECT_TRUE(m.get(Value(998)).isVoid());
}

TEST(Values, ArrayBytesAndIntegerConventions)
{
    // Each number is cut to an integer and then to its low byte: 300 is 0x12c and gives 0x2c, -1
    // gives 0xff, 65.9 gives 0x41.
    EXPECT_EQ(arrayToBytes(Value::array({Value(300), Value(-1), Value(65.9)})), std::string("\x2c\xff\x41", 3));
    // One unusable element, such as a map or a number beyond 32 bits, empties the whole result, as
    // does a value that is no array.
    for (const Value& bad : {Value::array({Value::map()}), Value::array({Value(3000000000.0)}), Value(5), Value()})
        EXPECT_EQ(arrayToBytes(bad), "");
    std::int32_t v = 0;
    // The fraction is dropped toward zero before the range check, so -2.7 gives -2 and
    // 2147483647.9 still fits, while 2147483648.0 does not.
    EXPECT_TRUE(isInteger32(Value(-2.7), &v));
    EXPECT_EQ(v, -2);
    EXPECT_TRUE(isInteger32(Value(2147483647.9)));
    EXPECT_FALSE(isInteger32(Value(2147483648.0)));
    EXPECT_FALSE(isInteger32(Value(std::int64_t{-2147483649})));
}
