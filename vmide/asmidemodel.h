#pragma once
// The assembler view's state without its window: the target definition, the program
// (image, symbols, listing) and the assembler text it was disassembled into, with the
// text's modified mark. Every successful build loads its header here and the upload
// asks it for the program's main entry; the view's window, when it is there, shows and
// edits this state.

#include "asmcore.h"
#include "targetdefinition.h"

#include <QString>

#include <cstdint>

class AsmIdeModel {
public:
    // The target's program start is the listing's first address.
    void SetTarget(const TargetDefinition& definition);
    const TargetDefinition& Target() const { return target; }

    // Forgets the program and its text.
    void Reset();
    // Loads a header file: its image and symbols are disassembled into the text, which is
    // then assembled again. Its errors and its padding warning are shown in a warning
    // box. False when the header cannot be imported or not be disassembled.
    bool LoadProgram(const QString& hdrPath);
    // The address of the symbol "main", 0 without one.
    std::uint16_t GetMainEntry() const { return core.GetMainEntry(); }

    const AsmCore& Core() const { return core; }
    const QString& Text() const { return text; }
    bool IsModified() const { return modified; }
    const AsmResult& LastAssembly() const { return assembly; }

private:
    TargetDefinition target;
    AsmCore core;
    QString text;
    bool modified = false;
    AsmResult assembly;
};
