#pragma once
// The serial functions of the assembler view's scripts, over the state's own port:
// opening and closing, raw writes and byte reads, and waiting for a line or a frame
// (start bytes, a length field of one or two bytes, data). Waits block on the port for
// at most 50 ms at a time, so they never spin, and ask the state's poll in between;
// a port that vanishes ends a wait as a time-out does.

#include "asmscriptstate.h"

#include "esc/globals.h"

// Registers the sixteen functions in the library's order, SerialOpen first.
void AsmRegisterSerial(esc::Globals& globals, AsmScriptState& state);
