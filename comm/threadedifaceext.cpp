/*
 * Turns the byte stream of a link into payloads and pairs each payload with at most one waiting
 * expectation. The worker thread cuts frames through ParseByte, and OnFrame posts them to the GUI
 * thread, where ProcessFrame unwraps and matches them. Writing goes the other way, through
 * WrapFrame and WriteRaw. Both threads use the parser set, so it is read and replaced only under
 * parserLock.
 */
#include "threadedifaceext.h"

ThreadedIfaceExt::ThreadedIfaceExt(QObject* parent) : ThreadedIface(parent), parser(FrameParserDNT())
{
    tick.setInterval(kTickMs);
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, &ThreadedIfaceExt::Tick);
    tick.start();
}

ThreadedIfaceExt::~ThreadedIfaceExt()
{
    tick.stop();
}

void ThreadedIfaceExt::SetFrameParser(const GenericFrameParserCallbacks& set)
{
    std::lock_guard guard(parserLock);
    parser = set;
    // Raised under the same lock as the swap, so the worker cannot see the new set with the old
    // count. It drops its partial frame at the next byte.
    ++parserSwitches;
}

GenericFrameParserCallbacks::Kind ThreadedIfaceExt::FrameParserKind() const
{
    std::lock_guard guard(parserLock);
    return parser.kind;
}

bool ThreadedIfaceExt::WrapFrame(QByteArray& data)
{
    std::lock_guard guard(parserLock);
    return parser.wrap(parser.config, data);
}

void ThreadedIfaceExt::WriteFrame(const QByteArray& payload)
{
    // Wrapped in a copy, so a framing failure reports the bare payload, while a failed write in
    // WriteRaw reports the framed bytes.
    QByteArray frame = payload;
    if (!WrapFrame(frame)) {
        if (WhenTxError)
            WhenTxError(payload);
        return;
    }
    WriteRaw(frame);
}

bool ThreadedIfaceExt::WriteRaw(const QByteArray& bytes)
{
    if (WriteRawBytes(bytes)) {
        if (WhenTx)
            WhenTx(bytes);
        return true;
    }
    if (WhenTxError)
        WhenTxError(bytes);
    return false;
}

bool ThreadedIfaceExt::ParseByte(unsigned char, QByteArray& buffer, bool& discard)
{
    std::lock_guard guard(parserLock);
    // The first byte cut under a new set starts the assembly afresh. A line left in the
    // buffer that begins with 0xFB would otherwise pass the DNT check as one frame longer
    // than its length field, and the raw set would deliver a torn frame whole where each
    // byte is a frame of its own.
    if (switchesSeen != parserSwitches) {
        switchesSeen = parserSwitches;
        // Keeps only the newest byte, the last in the buffer.
        buffer.remove(0, buffer.size() - 1);
    }
    bool complete = false;
    parser.check(parser.config, buffer, discard, complete);
    return complete;
}

bool ThreadedIfaceExt::PartialFrameExpires()
{
    std::lock_guard guard(parserLock);
    return parser.partialFrameExpires;
}

bool ThreadedIfaceExt::OnFrame(const QByteArray& frame)
{
    Post([this, frame] { ProcessFrame(frame); });
    // True makes DeliverFrame kick the watchdog and report the link connected, whether or not the
    // frame matches an expectation.
    return true;
}

void ThreadedIfaceExt::ProcessFrame(const QByteArray& frame)
{
    if (WhenRxFrame)
        WhenRxFrame(frame);
    QByteArray payload = frame;
    {
        // Released before the callbacks below: the mutex is not recursive, so a handler that calls
        // WriteFrame or SetFrameParser would otherwise deadlock.
        std::lock_guard guard(parserLock);
        parser.unwrap(parser.config, payload);
    }
    if (WhenRxPayload)
        WhenRxPayload(payload);
    MatchFrame(payload);
}

void ThreadedIfaceExt::TableLog(const QString& text)
{
    if (WhenLog)
        WhenLog(text);
}

void ThreadedIfaceExt::Expect(const QByteArray& regex, int timeoutMs, const GenericMessage& onMatch,
                              const GenericMessage& onTimeout)
{
    Expectation e;
    e.onMatch = onMatch;
    e.onTimeout = onTimeout;
    e.regex = regex;
    // A timeout of 500 at clock 12000 gives 12500; a negative one stores -1 instead of a time.
    e.deadline = timeoutMs < 0 ? -1 : GetSystemMs() + timeoutMs;
    // Taken before the move below empties the entry.
    const QString text = e.ToString();
    expectations.Add(std::move(e));
    TableLog(QStringLiteral("EXPECT \t") + text);
}

void ThreadedIfaceExt::ClearExpectations()
{
    expectations.Clear();
    TableLog(QStringLiteral("CLEARAL"));
}

std::size_t ThreadedIfaceExt::CancelExpectations(const QObject* context, const QStringList& names)
{
    return expectations.RemoveIf([&](const Expectation& e) {
        // An empty name list selects all entries of the context.
        return e.onMatch.Context() == context && (names.isEmpty() || names.contains(e.onMatch.what));
    });
}

void ThreadedIfaceExt::MatchFrame(const QByteArray& payload)
{
    std::optional<Expectation> e = expectations.TakeMatch(payload);
    if (!e)
        return;
    const QString text = e->ToString();
    // Filled in before either handler runs, so both WhenMessage and Reply get the payload.
    e->onMatch.buffer = payload;
    if (WhenMessage)
        WhenMessage(e->onMatch);
    e->onMatch.Reply();
    TableLog(QStringLiteral("RECEIVE\t") + text);
}

void ThreadedIfaceExt::CheckTimeouts()
{
    std::optional<Expectation> e = expectations.TakeDue(GetSystemMs());
    if (!e)
        return;
    const QString text = e->ToString();
    if (WhenTimeout)
        WhenTimeout(e->onTimeout);
    e->onTimeout.Reply();
    // One delivery per GUI event: the next due entry, if any, gets an event of its own.
    Post([this] { CheckTimeouts(); });
    TableLog(QStringLiteral("TIMEOUT\t") + text);
}

void ThreadedIfaceExt::Tick()
{
    CheckTimeouts();
    if (watchdogKickDisabled)
        return;
    // Every 100th tick kicks, about once a second at 10 ms, well inside the default 25 s limit.
    if (++tickCount > 99) {
        tickCount = 0;
        KickWatchdog();
    }
}
