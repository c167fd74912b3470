#pragma once
// The embedding contract of the script interpreter: natives, loading, lookup, execution
// and errors. Host code reaches the interpreter only through this header and value.h.

#include "esc/globals.h"
#include "esc/value.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace esc {

struct Exec;

// A script error as the host sees it: message() is "FILE:LINE: TEXT", or TEXT alone for
// errors without a place (those raised by the host itself).
class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(std::string text, std::string file = {}, int line = 0);
    const std::string& text() const { return text_; }
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    std::string message() const { return what(); }

private:
    std::string text_;
    std::string file_;
    int line_;
};

// What a native sees of its call.
class ScriptCall {
public:
    int count() const { return count_; }
    Value arg(int i) const { return args_[i]; }
    const Value& argRef(int i) const { return args_[i]; }
    const Value& instance() const { return instance_; }
    const std::string& name() const { return name_; }
    void setResult(Value v) { result_ = std::move(v); }
    [[noreturn]] void raise(std::string text) const;
    // Runs a lambda within this host call's limits (operation count, depth, memory).
    Value call(const Value& lambda, std::vector<Value> args);
    // The globals of the running host call.
    Globals& globals();
    // Runs f when the host call ends, however it ends.
    void atEnd(std::function<void()> f);

    ScriptCall(Exec& ex, Value* args, int count, const Value& instance, std::string name)
        : ex_(ex), args_(args), count_(count), instance_(instance), name_(std::move(name))
    {
    }
    Value takeResult() { return std::move(result_); }

private:
    Exec& ex_;
    Value* args_;
    int count_;
    const Value& instance_;
    std::string name_;
    Value result_;
};

constexpr std::int64_t kDefaultOpLimit = 2147483647;

// Registers a native under "Name(a, b)"; the parameter names fix its arity. A malformed
// signature is a programming error (std::invalid_argument).
void registerNative(Globals& globals, std::string_view signature, NativeHandler handler);

// Parses a script file of definitions into globals; throws ScriptError and leaves
// globals unchanged on any error.
void loadScript(Globals& globals, std::string_view text, const std::string& fileName);

// The global called name when it is a lambda taking exactly argc parameters, else void.
Value findLambda(const Globals& globals, std::string_view name, int argc);

// Runs a lambda without instance. Changes to globals are kept only when it succeeds.
Value execute(Globals& globals, const Value& lambda, std::vector<Value> args,
              std::int64_t opLimit = kDefaultOpLimit);

// findLambda, then execute; "Could not find lambda NAME with number of arguments N!" when
// nothing matches.
Value callByName(Globals& globals, std::string_view name, std::vector<Value> args,
                 std::int64_t opLimit = kDefaultOpLimit);

// Asked every 65536 operations of a running host call, on this thread; false ends the
// call with "stopped by user". An empty function removes it.
void setHostPoll(std::function<bool()> poll);

// The standard library (after the host's natives, before the script).
void registerStandardLibrary(Globals& globals);

} // namespace esc
