#pragma once
// Binding values to a lambda's last parameters by rewriting its text.

#include "esc/value.h"

#include <vector>

namespace esc {

// A lambda keeping lambda's leading parameters, with every use of each bound parameter
// in the body replaced by its value written as code. Only whole name tokens are
// replaced: never inside string or character literals, comments, or after "." or ":".
// values must not outnumber the parameters.
Value bindLastParameters(const Value& lambda, const std::vector<Value>& values);

} // namespace esc
