#pragma once
// The script functions of the assembler view, registered into a fresh set of globals
// for every script call, then the standard library (whose ToUpper and ToLower replace
// the shared ones). Output goes to the simulator's sinks; registers, counters and the
// image are read from it and never written. What must outlive one call is in state.

#include "asmscriptstate.h"

#include "esc/globals.h"

class Simulator;

void AsmEscLibrary(esc::Globals& globals, AsmScriptState& state, const Simulator& simulator);
