/*
 * Tells whether EOB packets keep arriving. OnPayload notes the time of each one, and Check, run by
 * a repeating timer from construction on, compares that time with quietMs.
 */
#include "eobwatch.h"

#include "comm/systemclock.h"

EobWatch::EobWatch(QObject* parent) : QObject(parent)
{
    connect(&checkTimer, &QTimer::timeout, this, &EobWatch::Check);
    SetCheckPeriod(5000);
}

bool EobWatch::IsEobPacket(const QByteArray& payload)
{
    return payload.startsWith(QByteArrayLiteral("\x26\xff"));
}

void EobWatch::SetCheckPeriod(int ms)
{
    checkTimer.start(ms);
}

void EobWatch::OnPayload(const QByteArray& payload)
{
    if (!IsEobPacket(payload))
        return;
    watching = true;
    lastSeenMs = GetSystemMs();
    if (WhenPresence)
        WhenPresence(true);
}

void EobWatch::Check()
{
    const std::int64_t now = GetSystemMs();
    if (!watching) {
        if (!linkUp || !linkUp())
            return;
        watching = true;
        lastSeenMs = now;
    }
    // lastSeenMs stays as it is, so the absence is reported again at every later check until a
    // packet comes.
    if (now - lastSeenMs >= quietMs && WhenPresence)
        WhenPresence(false);
}
