#pragma once
// Entering a link mode on the open link: "API" asks the local radio to speak API frames
// and waits for its answer; "TRANSPARENT" switches it back to text lines. The API
// entry's result is reported once per request, and only while the link is up: a late or
// repeated time-out never overrides a disconnect or an answer.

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
    // The link came up or went down; a pending API entry no longer counts after a change.
    void SetLinkUp(bool up);

private:
    IdeContext& context;
    bool linkUp = false;
    // Raised by every request, answer and change of the link: only a time-out of the
    // latest request counts.
    int generation = 0;
};
