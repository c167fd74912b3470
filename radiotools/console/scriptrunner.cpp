/*
 * Sends a script line by line without blocking. SendNext writes one line and arranges the next
 * call to itself, through the single-shot timer or through a packet expectation on the link, until
 * the lines run out. Stop raises the run number, which callbacks compare with the one they were
 * given before they act.
 */
#include "scriptrunner.h"

#include "comm/hextext.h"
#include "comm/threadedifaceext.h"
#include "radioproto/apicommand.h"

ScriptRunner::ScriptRunner(QObject* parent) : QObject(parent)
{
    lineTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 %, which is 100 ms in a period of 2000.
    lineTimer.setTimerType(Qt::PreciseTimer);
    connect(&lineTimer, &QTimer::timeout, this, &ScriptRunner::SendNext);
}

QList<QByteArray> ScriptRunner::Lines(const QByteArray& text)
{
    QList<QByteArray> out;
    for (const QByteArray& piece : text.split('\n')) {
        const QByteArray line = piece.endsWith('\r') ? piece.chopped(1) : piece;
        if (!line.trimmed().isEmpty())
            out << line;
    }
    return out;
}

QByteArray ScriptRunner::LineBytes(const QByteArray& line)
{
    // Tabs and runs of blanks separate tokens as a single blank does.
    return HexDecode0x(line.simplified());
}

void ScriptRunner::Start(ThreadedIfaceExt* onLink, const QList<QByteArray>& scriptLines, Pacing how, int timeoutMs)
{
    // This must come before link is replaced, as the old run's expectations have to be withdrawn
    // from the old link.
    Stop();
    link = onLink;
    lines = scriptLines;
    pacing = how;
    stepTimeoutMs = timeoutMs;
    index = 0;
    running = !lines.isEmpty();
    if (!running)
        return;
    if (pacing == Pacing::EobPackets)
        WaitForPacket();
    else
        SendNext();
}

void ScriptRunner::Stop()
{
    ++runId;
    lineTimer.stop();
    if (running && link)
        link->CancelExpectations(this);
    running = false;
}

void ScriptRunner::SendNext()
{
    if (!running || index >= lines.size())
        return;
    // The index moves on before the write, so code called from it already sees the next line's
    // number.
    const QByteArray bytes = LineBytes(lines[index++]);
    const int run = runId;
    if (!bytes.isEmpty() && write)
        write(bytes);
    // The write may have started another run (a reply shown in a modal box, say).
    if (run != runId)
        return;
    if (pacing == Pacing::Timed) {
        if (index < lines.size())
            lineTimer.start(linePeriodMs);
        else
            running = false;
        // A timed run ends here, without asking loop or calling WhenDone.
        return;
    }
    if (index < lines.size()) {
        WaitForPacket();
        return;
    }
    if (loop && loop()) {
        index = 0;
        WaitForPacket();
        return;
    }
    // Cleared before the callback, so that a new run started from WhenDone keeps its running flag.
    running = false;
    if (WhenDone)
        WhenDone();
}

void ScriptRunner::WaitForPacket()
{
    const int run = runId;
    const QString name = QStringLiteral("EOB_") + QString::number(index);
    GenericMessage packet(name);
    packet.arg1 = run;
    packet.SetContext(this).SetReply([this](const GenericMessage& m) {
        if (m.arg1 == runId)
            SendNext();
    });
    GenericMessage late(name);
    late.arg1 = run;
    late.SetContext(this).SetReply([this](const GenericMessage& m) {
        if (m.arg1 != runId)
            return;
        // As at the end of a run, the flag falls first, so the callback may start a new run.
        running = false;
        if (WhenStepTimeout)
            WhenStepTimeout();
    });
    link->Expect(ApiCommand::kEobPattern, stepTimeoutMs, packet, late);
}
