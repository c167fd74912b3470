#pragma once
// The main source of a new VM project, byte for byte. The shipped "libs/template.nbc" is
// written from it at build time.

#include <string_view>

inline constexpr std::string_view kMainSourceTemplate =
    "#include \"refdes_trx.nbi\"\r\n\r\nfunction main()\r\n{\r\n\tlocal x;\r\n\tx = 0;\r\n\t\r\n}\r\n";
static_assert(kMainSourceTemplate.size() == 75);
