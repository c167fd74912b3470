#pragma once
// The build output files after address assignment: listing (".dbg"), symbol list
// (".sym"), memory image (".bin"), header (".hdr") and Intel HEX (".ihx"). The tree dump
// (".ast") is insn_dump.

#include "nbrcomp.h"

#include <cstdio>

void write_debug(std::FILE* file);
// Also collects the symbol list that write_header uses.
void write_symbols(std::FILE* file);
// Lays the tree out into the image. A program whose code and data, reserved or not, take
// more than the image ends the run with its size before anything is written; a second
// write into one cell ends it with the cell.
void write_binfile(std::FILE* file);
// Returns the lowest written address that lies in no section, or -1 when all are covered.
// Uses the default section "SRAM" when the program declared none.
long write_header(std::FILE* file);
void write_intelhex(std::FILE* file);
