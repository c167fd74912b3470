/*
 * Holds the target, the program core, the assembler text and the last assembly result, and turns a
 * header file into all of these at once. Loading always starts from an empty state, and errors are
 * shown in message boxes.
 */
#include "asmidemodel.h"

#include "headerfile.h"

#include "comm/prompts.h"

#include <QFile>

void AsmIdeModel::SetTarget(const TargetDefinition& definition)
{
    target = definition;
    core.SetProgramStart(target.pgmStart);
}

void AsmIdeModel::Reset()
{
    core.Clear();
    text.clear();
    modified = false;
    assembly = {};
}

bool AsmIdeModel::LoadProgram(const QString& hdrPath)
{
    if (!LoadHeader(hdrPath))
        return false;
    // Reached only after a full success, so a failed build load keeps the previous entry.
    buildEntry = core.GetMainEntry();
    return true;
}

void AsmIdeModel::SetText(const QString& newText)
{
    text = newText;
    assembly = core.Assemble(text);
}

bool AsmIdeModel::LoadHeader(const QString& hdrPath)
{
    Reset();
    QFile file(hdrPath);
    // A file that cannot be opened reads as empty text, leaving it to ImportHdr to judge.
    const QString header = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    const HeaderImport imported = ImportHdr(header);
    if (!imported.ok) {
        Prompts::current().message(Prompts::Box::Exclamation, imported.error);
        return false;
    }
    if (!imported.warning.isEmpty())
        Prompts::current().message(Prompts::Box::Exclamation, imported.warning);
    core.SetProgram(imported.image, imported.symbols);
    const DisasmResult disassembly = core.Disassemble();
    text = disassembly.text;
    modified = true;
    assembly = core.Assemble(text);
    // Checked last, so the text and its assembly are already stored for the view.
    if (!disassembly.error.isEmpty()) {
        Prompts::current().message(Prompts::Box::Exclamation,
                                   QStringLiteral("(disasm) at bin file byte 0x%1: ")
                                           .arg(disassembly.position, 4, 16, QLatin1Char('0')) +
                                       disassembly.error);
        return false;
    }
    return true;
}
