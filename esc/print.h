#pragma once
// "Print(x)": a string as its bytes, a number as its text, void as nothing; maps and
// lambdas are an error. No line end is added. The sink receives the bytes.

#include "esc/globals.h"

#include <functional>
#include <string_view>

namespace esc {

void registerPrint(Globals& globals, std::function<void(std::string_view)> sink);

} // namespace esc
