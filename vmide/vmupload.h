#pragma once
// Puts a built VM image into a radio, local or reached through the local one: erase,
// packets of at most 8 bytes with one request outstanding, stop with the main entry,
// CRC comparison, reset. It reaches the link only through Expect and WriteFrame and the
// code panel through VmUploadPanel, so that tests can hand it an image directly.
//
// Nothing is retried: a data packet carries no offset, so a packet sent again after a
// lost acknowledgement would be stored twice. A time-out ends the upload. Once an upload
// has ended, none of its timers fires and none of its expectations matches.

#include "radioproto/remoteaddress.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class ThreadedIfaceExt;

// Where the requests go; taken when the button is pressed.
struct UploadRadio {
    int id = -1;
    std::optional<RemoteAddress> remote;  // none for the local radio
};

// What a build produced; taken when the build ends.
struct UploadImage {
    QByteArray image;  // padded to an even length
    std::uint16_t evenCrc = 0;
    std::uint16_t entry = 0;
};

// The requests, their payloads, reply patterns and message names, by location.
namespace VmUploadTable {
enum class Request { Start, Data, Stop, Reset };
// Data carries the image bytes as arguments, stop the entry low byte first.
QByteArray Payload(Request request, const UploadRadio& radio, const QByteArray& arguments = {});
// Empty for the reset, which is not answered.
QByteArray Pattern(Request request, bool remote);
QString MessageName(Request request, int radioId, int uploadSent = 0);
// Where the stop reply's fields start, and how long it must be to hold them all.
int StopFieldOffset(bool remote);
} // namespace VmUploadTable

// What the upload shows; the code panel implements it.
class VmUploadPanel {
public:
    virtual ~VmUploadPanel() = default;
    virtual void Log(const QString& text) = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetUploadIcon(const QString& image) = 0;
    virtual void ShowProgress(int value, int total) = 0;
    virtual void HideProgress() = 0;
    // The select of the radio's row that precedes an upload or an erase.
    virtual void SelectRadioRow(int radioId) = 0;
};

class VmUpload : public QObject {
    Q_OBJECT
public:
    explicit VmUpload(VmUploadPanel& panel, QObject* parent = nullptr);
    ~VmUpload() override;

    void SetLink(ThreadedIfaceExt* link);
    // The radio to upload to, or empty with the reason in *refusal: no radio selected, a
    // location other than "LOCAL" or "REMOTE", or a remote MAC that is not four numbers
    // 0-255 (an empty pattern would take any frame as an acknowledgement).
    static std::optional<UploadRadio> Resolve(int radioId, const QString& location, const QString& mac,
                                              QString* refusal);

    // An upload or an erase.
    bool IsRunning() const { return running; }
    // An upload, not an erase.
    bool IsUploading() const { return running && !erasing; }
    void Upload(const UploadRadio& radio, const UploadImage& image, int timeoutMs);
    void Erase(const UploadRadio& radio, int timeoutMs);
    // The build before an upload failed: it ends as the other failures do.
    void BuildFailed();
    // Ends a running upload or erase without a word (the program is closing).
    void Abandon();

    int uploadSent = 0;
    int uploadTotal = 0;

    static constexpr int kFirstPacketMs = 100;
    static constexpr int kNextPacketMs = 200;
    static constexpr int kStopMs = 100;
    static constexpr int kResetMs = 100;
    static constexpr int kClearIconMs = 2000;

private:
    void StartUpload();
    void OnStartReply();
    void SendCodePacket();
    void OnPacketAck();
    void RequestUploadStop();
    void OnUploadStopReply(const QByteArray& reply);
    void ResetNode();
    void OnStartTimeout();
    void OnPacketTimeout();
    void OnStopTimeout();
    void OnEraseDone();
    void OnEraseFailed();

    // Registers the expectation of request, with replies that count only while this
    // upload runs, then writes the payload.
    void Send(VmUploadTable::Request request, const QString& name, const QByteArray& payload,
              std::function<void(const QByteArray&)> onMatch, std::function<void()> onTimeout);
    void After(int ms, void (VmUpload::*step)());
    void Begin(const UploadRadio& to, int timeoutMs);
    void End();
    void Fail();

    VmUploadPanel& panel;
    QPointer<ThreadedIfaceExt> link;
    UploadRadio radio;
    UploadImage build;
    int timeout = 10000;
    QString progressStatus;
    bool running = false;
    bool erasing = false;
    int generation = 0;
    QTimer pace;
    QTimer clearIcon;
    void (VmUpload::*nextStep)() = nullptr;
};
