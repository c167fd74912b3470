#pragma once
// The scanner: cuts the source into the tokens of the VM language.

#include <string>

// The whole source, already read, with CR LF line ends turned into LF.
void lexer_set_input(std::string source);

int yylex();
extern int yylineno;
