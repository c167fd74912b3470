#pragma once
// Whether the radio is sending EOB packets: every received payload beginning 26 FF
// counts as one, and a check every checkMs reports them gone once none came for
// quietMs. The packets are only looked at, never taken from the link's expectations,
// so a script waiting for them still gets every one. GUI thread only.

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class EobWatch : public QObject {
    Q_OBJECT
public:
    explicit EobWatch(QObject* parent = nullptr);

    // Every received payload.
    void OnPayload(const QByteArray& payload);
    static bool IsEobPacket(const QByteArray& payload);

    // Sets the check period (and restarts the check).
    void SetCheckPeriod(int ms);
    int quietMs = 30000;
    // Whether the link is up: the silence is counted from the first check that finds it up.
    std::function<bool()> linkUp;
    // true on each packet; false from a check once quietMs passed without one.
    std::function<void(bool present)> WhenPresence;

    // Runs the periodic check now.
    void Check();

private:
    QTimer checkTimer;
    bool watching = false;
    std::int64_t lastSeenMs = 0;
};
