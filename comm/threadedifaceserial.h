#pragma once
// The link on a serial port: the supervisor opens the port on the worker thread with the
// settings that the getter callbacks give, received bytes come through the port's
// receive ring, and the opening and closing of the port are reported on the GUI thread.

#include "serialupp.h"
#include "threadedifaceext.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

class ThreadedIfaceSerial : public ThreadedIfaceExt {
    Q_OBJECT
public:
    explicit ThreadedIfaceSerial(QObject* parent = nullptr);
    ~ThreadedIfaceSerial() override;

    // Each writes its setting through the pointer; unbound, the default stands.
    std::function<void(QString*)> WhenGetPort;
    std::function<void(int*)> WhenGetBaudRate;
    std::function<void(int*)> WhenGetParity;
    std::function<void(bool*)> WhenGetCts;
    std::function<void(int*)> WhenGetExtra;

    // Posted to the GUI thread: the port opened; it closed (after every close, also of a
    // port that was not open); an open failed.
    std::function<void()> WhenSerialConnected;
    std::function<void()> WhenSerialDisconnected;
    std::function<void()> WhenSerialConnectionError;

    // Opens tried since the owner last set it to 0.
    std::atomic<int> openAttempts{0};

    QString GetPort() const;
    int GetBaudRate() const;
    int GetParity() const;
    bool GetCts() const;
    int GetExtra() const;
    static QStringList GetPortList();

protected:
    void LoadConfig() override;
    bool ConfigChanged() override;
    bool PrepareStart() override { return true; }
    bool OpenLink() override;
    void CloseLink() override;
    QByteArray ReadChunk() override;
    bool IsLinkOpen() override;
    bool WriteRawBytes(const QByteArray& bytes) override;

private:
    // Runs the callback on the GUI thread, as bound at that time.
    void PostCallback(std::function<void()> ThreadedIfaceSerial::*callback);

    // The snapshot that the running worker uses.
    QString port;
    int baudRate = 0;
    bool cts = true;
    int parity = -1;
    int extra = -1;

    SerialUpp serial;
    // Guards opening, closing and writing. The GUI thread only ever tries it, so a write
    // while the port is being opened or closed fails instead of waiting.
    std::mutex portLock;
};
