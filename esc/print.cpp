/*
 * Registers one native that rejects maps and lambdas before any output, then passes the text to
 * the sink in a single call; void matches neither branch, so the sink is not called.
 */
#include "esc/print.h"

#include "esc/esc.h"

namespace esc {

void registerPrint(Globals& globals, std::function<void(std::string_view)> sink)
{
    registerNative(globals, "Print(x)", [sink = std::move(sink)](ScriptCall& c) {
        const Value& x = c.argRef(0);
        if (x.isMap() || x.isLambda())
            c.raise("invalid argument to 'Print'");
        if (x.isNumber())
            sink(numberText(x));
        else if (x.isArray())
            sink(arrayToBytes(x));
    });
}

} // namespace esc
