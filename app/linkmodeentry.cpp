/*
 * Two counters decide whether an API reply still counts: success is checked against
 * otherModeEntries, a time-out against the stricter generation. Each mode entry updates the
 * counters before it changes the frame parser on the shared link. Results leave through callbacks,
 * which may be unset.
 */
#include "linkmodeentry.h"

#include "app/context/idecontext.h"
#include "comm/applog.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/frameparser.h"
#include "comm/hextext.h"

LinkModeEntry::LinkModeEntry(IdeContext& ctx) : context(ctx) {}

void LinkModeEntry::SetLinkUp(bool up)
{
    linkUp = up;
    ++generation;
}

void LinkModeEntry::EnterApiMode()
{
    // If two requests take generations 2 and 3, the first one's time-out finds 2 != 3 and is
    // dropped, while an answer still passes because otherModeEntries has not moved.
    const int request = ++generation;
    const int entries = otherModeEntries;
    GenericMessage entered(QStringLiteral("command_mode"));
    entered.SetContext(this).SetReply([this, entries](const GenericMessage&) {
        // Any answer means the radio speaks API frames, whichever request it answers,
        // unless the link has gone over to another mode since.
        if (!linkUp || entries != otherModeEntries)
            return;
        // Outdates the time-out still pending for this request.
        ++generation;
        if (onApiEntered)
            onApiEntered();
    });
    GenericMessage failed(QStringLiteral("command_mode"));
    failed.SetContext(this).SetReply([this, request](const GenericMessage&) {
        if (!linkUp || request != generation)
            return;
        ++generation;
        if (onApiFailed)
            onApiFailed();
    });
    EventDrivenSerialIface& link = *context.serial;
    // Registered before the request is written, so a quick answer finds the expectation in place.
    link.Expect(QByteArrayLiteral("^\\x10"), context.linkTimeoutMs, entered, failed);
    link.SetFrameParser(FrameParserDNT());
    link.WriteFrame(QByteArrayLiteral("DNTCFG\r\n"));
    AppLog::Write("MAIN - Request to enter in command mode sent.\r\n");
}

void LinkModeEntry::LeaveApiMode()
{
    ++generation;
    ++otherModeEntries;
}

void LinkModeEntry::EnterTransparentMode()
{
    LeaveApiMode();
    if (onTransparentEntered)
        onTransparentEntered();
    EventDrivenSerialIface& link = *context.serial;
    link.SetFrameParser(FrameParserASCIIWindows());
    link.WriteRaw(HexDecode0x("0xFB 0x01 0x00 0x01"));
}

void LinkModeEntry::EnterModbusMode()
{
    LeaveApiMode();
    context.serial->SetFrameParser(FrameParserRaw());
}
