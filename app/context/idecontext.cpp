/*
 * Tells whether the link really speaks a mode, and clears a status text only while it is still
 * shown.
 */
#include "idecontext.h"

#include "comm/eventdrivenserialiface.h"

#include <QLabel>

bool IdeContext::LinkIn(const QString& mode) const
{
    if (!serial || mode != linkMode)
        return false;
    using Kind = GenericFrameParserCallbacks::Kind;
    // With API chosen but a Line parser still in force, the answer is false.
    const Kind kind = serial->FrameParserKind();
    if (mode == QLatin1String("API"))
        return kind == Kind::Dnt;
    if (mode == QLatin1String("TRANSPARENT"))
        return kind == Kind::Line;
    if (mode == QLatin1String("MODBUS"))
        return kind == Kind::Raw;
    return false;
}

void IdeContext::WithdrawStatus(const QString& text) const
{
    if (statusBar && !text.isEmpty() && statusBar->text() == text)
        statusBar->clear();
}
