/*
 * Rescans the lambda's body token by token and splices each bound value's text over the matching
 * names, copying everything between them verbatim; a native lambda skips this and just has its
 * parameter list cut.
 */
#include "esc/bind.h"

#include "esc/scanner.h"

#include <map>

namespace esc {

Value bindLastParameters(const Value& lambda, const std::vector<Value>& values)
{
    LambdaData l = lambda.lambda();
    // With three parameters and one value, keep is 2 and values[0] binds to params[2]; more values
    // than parameters would wrap this unsigned difference.
    const std::size_t keep = l.params.size() - values.size();
    std::map<std::string, std::string> bound;
    for (std::size_t i = 0; i < values.size(); ++i)
        bound[l.params[keep + i].name] = textForm(values[i], true);
    l.params.resize(keep);
    // Code parsed from the old text doesn't match the shortened parameter list and new body.
    l.code.reset();
    if (!l.native) {
        std::string body;
        Scanner scan(l.body, l.file, l.line);
        std::size_t copied = 0;
        bool afterMember = false;
        Token prev;   // End: nothing before
        for (Token t = scan.next(); t.type != Tok::End; prev = t, t = scan.next()) {
            const auto it = t.type == Tok::Name && !afterMember ? bound.find(t.text) : bound.end();
            if (it != bound.end()) {
                // For body "x+n" with n bound to 5, this appends "x+", then "5", and copied moves
                // to 3.
                body.append(l.body, copied, t.begin - copied);
                body += it->second;
                copied = t.end;
            }
            // ".name" is always a member; ":name" a global unless the colon separates
            // (after an operand, "[", or "default", as in "c ? a : b", "{k: v}", "a[:n]").
            const bool operandEnd = prev.type == Tok::Name || prev.type == Tok::Int || prev.type == Tok::Double ||
                                    prev.type == Tok::String || prev.is(")") || prev.is("]") || prev.is("}") ||
                                    prev.is("void") || prev.is("self") || prev.is("++") || prev.is("--") ||
                                    prev.is("[") || prev.is("default");
            afterMember = t.is(".") || (t.is(":") && !operandEnd);
        }
        body.append(l.body, copied, std::string::npos);
        l.body = std::move(body);
    }
    return Value::lambda(std::move(l));
}

} // namespace esc
