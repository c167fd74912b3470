#pragma once
// Entering a link mode on the open link: "API" asks the local radio to speak API frames
// and waits for its answer; "TRANSPARENT" switches it back to text lines; "MODBUS" only
// cuts the received bytes one by one. The API entry's result is reported once per
// request, and only while the link is up and no other mode was entered since: a late or
// repeated time-out never overrides a disconnect, an answer or another mode.

#include <QObject>

#include <functional>

class EventDrivenSerialIface;
struct IdeContext;

class LinkModeEntry : public QObject {
    Q_OBJECT
public:
    explicit LinkModeEntry(IdeContext& context);

    std::function<void()> onApiEntered;
    std::function<void()> onApiFailed;
    // Right away: nothing answers the switch to text lines.
    std::function<void()> onTransparentEntered;

    void EnterApiMode();
    void EnterTransparentMode();
    void EnterModbusMode();
    // The link came up or went down; a pending API entry no longer counts after a change.
    void SetLinkUp(bool up);

private:
    // Another mode than "API" entered: a pending API entry no longer counts.
    void LeaveApiMode();

    IdeContext& context;
    bool linkUp = false;
    // Raised by every request, answer, change of the link and entry of another mode: only
    // a time-out of the latest request counts.
    int generation = 0;
    // Raised by every entry of another mode: an answer to an earlier API request no
    // longer means the link is in API mode.
    int otherModeEntries = 0;
};
