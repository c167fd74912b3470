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

    // Forgets the program and its text (not the last build's main entry).
    void Reset();
    // Loads a header file: its image and symbols are disassembled into the text, which is
    // then assembled again. Its errors and its padding warning are shown in a warning
    // box. False when the header cannot be imported or not be disassembled.
    bool LoadHeader(const QString& hdrPath);
    // A build's load: LoadHeader, and on success the program's main entry becomes the
    // one the upload gets.
    bool LoadProgram(const QString& hdrPath);
    // The main entry of the last build loaded, 0 before one: edits, imports and resets
    // of the view never change what the upload starts.
    std::uint16_t GetMainEntry() const { return buildEntry; }
    // Replaces the text and assembles it.
    void SetText(const QString& newText);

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
    std::uint16_t buildEntry = 0;
};
