/*
 * Runs an upload or an erase as a chain of short steps, with no waiting in between. Send registers
 * the expected answer and writes a request; the answer's handler updates the panel and names the
 * next step through After, and the pace timer then runs it. Begin opens a transfer and End closes
 * it, and both raise the generation, which makes callbacks of earlier requests stale. An erase is
 * the start request alone, finished by its answer, while an upload goes on through data packets,
 * stop, CRC comparison and reset.
 */
#include "vmupload.h"

#include "app/context/macaddress.h"
#include "comm/applog.h"
#include "comm/prompts.h"
#include "comm/threadedifaceext.h"
#include "radioproto/apicommand.h"

namespace VmUploadTable {

namespace {

// Anything but start and data gets 0x02, Reset included; Payload and Pattern therefore deal with
// Reset before they call this.
constexpr std::uint8_t SubCommand(Request request)
{
    return request == Request::Start ? 0x00 : request == Request::Data ? 0x01 : 0x02;
}

// Zero-padded to at least five digits: 42 gives "00042".
QString Number5(int value)
{
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

} // namespace

QByteArray Payload(Request request, const UploadRadio& radio, const QByteArray& arguments)
{
    // The reset is a command of its own with one zero byte, so the arguments parameter is ignored
    // here.
    if (request == Request::Reset)
        return ApiCommand::Payload(ApiCommand::Reset, QByteArray(1, '\0'), radio.remote);
    // The sub-command goes in front of the arguments: a full data packet of 8 image bytes makes 9.
    return ApiCommand::Payload(ApiCommand::VmUpload, char(SubCommand(request)) + arguments, radio.remote);
}

QByteArray Pattern(Request request, bool remote)
{
    if (request == Request::Reset)
        return {};
    // The sub-command belongs to the pattern, which keeps the answer to a start apart from the
    // answer to a data packet or a stop.
    return ApiCommand::ReplyPattern(ApiCommand::ReplyCode(ApiCommand::VmUpload), remote) +
           ApiCommand::PatternByte(SubCommand(request));
}

QString MessageName(Request request, int radioId, int uploadSent)
{
    switch (request) {
    case Request::Start:
        return QStringLiteral("radio_upload_vm_start") + Number5(radioId);
    case Request::Data:
        return QStringLiteral("radio_upload_vm_data") + Number5(radioId) + Number5(uploadSent);
    case Request::Stop:
        return QStringLiteral("radio_upload_vm_stop") + Number5(radioId) + Number5(uploadSent);
    case Request::Reset:
        break;
    }
    return {};
}

int StopFieldOffset(bool remote)
{
    // The fields are three 16-bit words, so a complete stop reply has at least 8 bytes from the
    // local radio and 11 from a remote one.
    return remote ? 5 : 2;
}

} // namespace VmUploadTable

using VmUploadTable::Request;

namespace {

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

VmUpload::VmUpload(VmUploadPanel& p, QObject* parent) : QObject(parent), panel(p)
{
    // The pauses are the radio's minimum: a coarse timer may fire a little early.
    pace.setSingleShot(true);
    pace.setTimerType(Qt::PreciseTimer);
    // nextStep keeps its value after the call, but the timer is single-shot, so a step runs again
    // only if After is called again.
    connect(&pace, &QTimer::timeout, this, [this] {
        if (running && nextStep)
            (this->*nextStep)();
    });
    clearIcon.setSingleShot(true);
    clearIcon.setInterval(kClearIconMs);
    // Does not test running, unlike the pace timer: BuildFailed starts this one after the upload
    // has already ended.
    connect(&clearIcon, &QTimer::timeout, this, [this] { panel.SetUploadIcon(QStringLiteral("upload_clear")); });
}

VmUpload::~VmUpload()
{
    // The callbacks given to the link capture this object, so a running transfer has to be ended
    // before its members go.
    Abandon();
}

void VmUpload::SetLink(ThreadedIfaceExt* l)
{
    // Held as a QPointer, which turns null when the link object is destroyed; each use therefore
    // tests it first.
    link = l;
}

// The id is checked before the location, and the first failing check gives the reason. On success
// *refusal is left untouched, and refusal itself may be null.
std::optional<UploadRadio> VmUpload::Resolve(int radioId, const QString& location, const QString& mac,
                                             QString* refusal)
{
    QString reason;
    UploadRadio radio;
    radio.id = radioId;
    if (radioId < 0) {
        reason = QStringLiteral("No radio selected");
    } else if (location == QLatin1String("REMOTE")) {
        const QString macRule = MacRuleMessage(mac);
        radio.remote = RemoteAddress::FromMac(mac);
        // Either check alone refuses the radio. For "LOCAL" no address is set, and that absence is
        // what selects the local payloads and offsets later.
        if (!macRule.isEmpty() || !radio.remote)
            reason = QStringLiteral("Invalid MAC address of the radio: ") + macRule;
    } else if (location != QLatin1String("LOCAL")) {
        reason = QStringLiteral("Unknown location of the radio: ") + location;
    }
    if (reason.isEmpty())
        return radio;
    if (refusal)
        *refusal = reason;
    return std::nullopt;
}

// ---- Steps ------------------------------------------------------------------------------------

void VmUpload::Upload(const UploadRadio& to, const UploadImage& image, int timeoutMs)
{
    // A copy is kept because packets are cut from it over many timer turns, long after the
    // caller's image may be gone.
    build = image;
    Begin(to, timeoutMs);
    erasing = false;
    StartUpload();
}

void VmUpload::Begin(const UploadRadio& to, int timeoutMs)
{
    // Ends a transfer that is still running before its radio and timeout are overwritten; harmless
    // when none runs.
    End();
    radio = to;
    timeout = timeoutMs;
    running = true;
    // A failure's pending clear belongs to an earlier upload.
    clearIcon.stop();
}

void VmUpload::StartUpload()
{
    panel.SelectRadioRow(radio.id);
    // Counts acknowledged bytes only, and is also the offset of the next packet.
    uploadSent = 0;
    uploadTotal = int(build.image.size());
    Send(Request::Start, VmUploadTable::MessageName(Request::Start, radio.id),
         VmUploadTable::Payload(Request::Start, radio), [this](const QByteArray&) { OnStartReply(); },
         [this] { OnStartTimeout(); });
    AppLog::Write("VM EDITOR - upload of VM started\r\n");
}

void VmUpload::OnStartReply()
{
    progressStatus = QStringLiteral("Radio uploading...");
    panel.SetStatus(progressStatus);
    panel.ShowProgress(uploadSent, uploadTotal);
    panel.Log(QStringLiteral("Connection established with device\r\n"));
    // From here on each step is started by the pace timer, not directly by the handler, which
    // keeps the pause between requests.
    After(kFirstPacketMs, &VmUpload::SendCodePacket);
}

void VmUpload::SendCodePacket()
{
    // An image of 20 bytes goes out as 8, 8 and 4; the fourth call gets an empty chunk and moves
    // on to the stop. An empty image goes straight to the stop.
    const QByteArray chunk = build.image.mid(uploadSent, 8);
    if (chunk.isEmpty()) {
        AppLog::Write("VM EDITOR - All code packet sent.\r\n");
        After(kStopMs, &VmUpload::RequestUploadStop);
        return;
    }
    const int length = int(chunk.size());
    Send(Request::Data, VmUploadTable::MessageName(Request::Data, radio.id, uploadSent),
         VmUploadTable::Payload(Request::Data, radio, chunk), [this](const QByteArray&) { OnPacketAck(); },
         [this] { OnPacketTimeout(); });
    // Counts the packet just written, before its acknowledgement; uploadSent itself moves only in
    // OnPacketAck.
    panel.Log(QStringLiteral("Byte count sent: %1 of %2\r\n").arg(uploadSent + length).arg(uploadTotal));
    AppLog::Write("VM EDITOR - Code packet sent.\r\n");
}

void VmUpload::OnPacketAck()
{
    // The counter advances by what the packet carried, so the bar never passes the total.
    const int sent = std::min(uploadSent + 8, uploadTotal);
    // One dot per packet on the upload's own text: a text shown meanwhile (a refusal of
    // another command) gets none.
    progressStatus += QLatin1Char('.');
    panel.SetStatus(progressStatus);
    panel.ShowProgress(sent, uploadTotal);
    uploadSent = sent;
    AppLog::Write("VM EDITOR - Packet received successfully\r\n");
    // The next packet is scheduled nowhere but here, which keeps a single request outstanding.
    After(kNextPacketMs, &VmUpload::SendCodePacket);
}

void VmUpload::RequestUploadStop()
{
    QByteArray entry;
    // An entry of 0x0120 is sent as 20 01.
    entry.append(char(build.entry & 0xff)).append(char(build.entry >> 8));
    const QString name = VmUploadTable::MessageName(Request::Stop, radio.id, uploadSent);
    const QByteArray payload = VmUploadTable::Payload(Request::Stop, radio, entry);
    panel.Log(QStringLiteral("Verify CRC...\r\n"));
    Send(Request::Stop, name, payload, [this](const QByteArray& r) { OnUploadStopReply(r); },
         [this] { OnStopTimeout(); });
}

void VmUpload::OnUploadStopReply(const QByteArray& reply)
{
    panel.HideProgress();
    panel.SetUploadIcon(QStringLiteral("upload_clear"));
    const int o = VmUploadTable::StopFieldOffset(bool(radio.remote));
    // Reads low byte first, so 34 12 gives 0x1234. It checks no bounds: callers must first make
    // sure that at + 2 bytes are there.
    const auto field = [&](int at) { return std::uint16_t(std::uint8_t(reply[at]) | std::uint8_t(reply[at + 1]) << 8); };
    // Only the fields the reply holds whole are shown: a reply too short for all three
    // says so, and counts as a mismatch whatever CRC it carries.
    const auto show = [&](const char* label, int at) {
        if (reply.size() >= at + 2)
            panel.Log(QLatin1String(label) + Hex4(field(at)) + QStringLiteral(";\r\n"));
    };
    // A local reply of 6 bytes still shows length and CRC, but lacks the entry and is not
    // complete.
    const bool complete = reply.size() >= o + 6;
    panel.Log(QStringLiteral("-----------------------------------------\r\n"));
    show("Program length: 0x", o);
    show("CRC:            0x", o + 2);
    show("Main entry pt:  0x", o + 4);
    if (!complete)
        panel.Log(QStringLiteral("Reply too short: %1 of %2 bytes;\r\n").arg(reply.size()).arg(o + 6));
    // The length test has to come first, as it keeps field from reading past the end of a short
    // reply.
    if (complete && field(o + 2) == build.evenCrc) {
        panel.SetStatus(QStringLiteral("Radio upload successfull"));
        panel.Log(QStringLiteral("\r\nCRC match. Upload successfull\r\n"));
        AppLog::Write("VM EDITOR - upload of VM end sucessfully.\r\n");
        panel.Log(QStringLiteral("Proceed to reset of the node\r\n"));
        // The upload stays running through this pause, because the pace timer skips its step once
        // running is false; ResetNode calls End.
        After(kResetMs, &VmUpload::ResetNode);
        return;
    }
    panel.SetStatus(QStringLiteral("Radio upload failed"));
    panel.Log(QStringLiteral("\r\nUpload failed, CRC received do not match the calculated one.\r\n"));
    AppLog::Write("VM EDITOR - upload of VM failed, crc doesn't match.\r\n");
    End();
}

void VmUpload::ResetNode()
{
    // Written without Send: no answer is expected, so there is nothing to wait for and the upload
    // ends at once.
    if (link)
        link->WriteFrame(VmUploadTable::Payload(Request::Reset, radio));
    AppLog::Write("VM EDITOR - Reset command.\r\n");
    End();
}

void VmUpload::OnStartTimeout()
{
    panel.SetStatus(QStringLiteral("Upload VM code failed"));
    panel.Log(QStringLiteral("Upload VM code failed. Unable to establish communication with the node."));
    Fail();
}

void VmUpload::OnPacketTimeout()
{
    panel.SetStatus(QStringLiteral("Upload VM code failed"));
    panel.Log(QStringLiteral("Upload VM code failed during transmission. Try again or check your connection."));
    panel.ShowProgress(0, uploadTotal);
    panel.HideProgress();
    Fail();
}

void VmUpload::OnStopTimeout()
{
    panel.SetStatus(QStringLiteral("Upload VM code failed"));
    // The upload has ended before the box: nothing of it can fire while the box is open.
    Fail();
    panel.ShowProgress(0, uploadTotal);
    panel.HideProgress();
    Prompts::current().message(
        Prompts::Box::Exclamation,
        QStringLiteral("There was an error during the upload data procedure. Please check your setting and try again."));
    AppLog::Write("VM EDITOR - There was an error during the upload data procedure.\r\n");
}

// Also serves when no upload was running. End comes first, then the red icon, then the timer that
// clears it after kClearIconMs; stopping the timer beforehand gives a second failure its full
// time.
void VmUpload::BuildFailed()
{
    End();
    clearIcon.stop();
    panel.SetUploadIcon(QStringLiteral("upload_red"));
    clearIcon.start();
}

void VmUpload::Fail()
{
    BuildFailed();
}

// ---- Erase ------------------------------------------------------------------------------------

void VmUpload::Erase(const UploadRadio& to, int timeoutMs)
{
    Begin(to, timeoutMs);
    // Set before Send so that IsUploading is already false while the request is out.
    erasing = true;
    panel.SelectRadioRow(radio.id);
    uploadSent = 0;
    uploadTotal = 0;
    // The same request as an upload's start; only the handlers differ, and no packet follows.
    Send(Request::Start, VmUploadTable::MessageName(Request::Start, radio.id),
         VmUploadTable::Payload(Request::Start, radio), [this](const QByteArray&) { OnEraseDone(); },
         [this] { OnEraseFailed(); });
    AppLog::Write("Clear NBR command executeed\r\n");
}

void VmUpload::OnEraseDone()
{
    End();
    panel.SetStatus(QStringLiteral("NBR have been erased."));
    panel.Log(QStringLiteral("NBR have been erased.\r\n"));
}

void VmUpload::OnEraseFailed()
{
    // Calls End rather than Fail, so a failed erase does not touch the upload icon.
    End();
    panel.SetStatus(QStringLiteral("Upload VM code failed"));
    panel.Log(QStringLiteral("Unable to clear NBR.\r\n"));
}

// ---- Plumbing ---------------------------------------------------------------------------------

void VmUpload::Send(Request request, const QString& name, const QByteArray& payload,
                    std::function<void(const QByteArray&)> onMatch, std::function<void()> onTimeout)
{
    // Only the one outstanding request's answer counts: a duplicate or a late answer to
    // an earlier one finds a newer generation.
    const int current = ++generation;
    // Without a link the time-out handler runs at once, inside this call, so the transfer may
    // already have ended when Send returns to its caller.
    if (!link) {
        onTimeout();
        return;
    }
    GenericMessage matched(name);
    matched.SetContext(this).SetReply([this, current, onMatch](const GenericMessage& m) {
        if (running && current == generation)
            onMatch(m.buffer);
    });
    GenericMessage timedOut(name);
    timedOut.SetContext(this).SetReply([this, current, onTimeout](const GenericMessage&) {
        if (running && current == generation)
            onTimeout();
    });
    // The expectation is registered before the frame is written, so even an immediate answer finds
    // it in place.
    link->Expect(VmUploadTable::Pattern(request, bool(radio.remote)), timeout, matched, timedOut);
    link->WriteFrame(payload);
}

void VmUpload::After(int ms, void (VmUpload::*step)())
{
    // There is room for one waiting step: a second call before the timer fires replaces the step
    // and restarts the pause.
    nextStep = step;
    pace.start(ms);
}

void VmUpload::End()
{
    running = false;
    // running alone would not do: if a request took generation 5 and a new upload has begun since,
    // running is true again, but the old callback still carries 5 and is dropped.
    ++generation;
    nextStep = nullptr;
    pace.stop();
    if (link)
        link->CancelExpectations(this);
}

void VmUpload::Abandon()
{
    // Makes no panel calls, and leaves the failure icon's timer alone.
    if (running)
        End();
}
