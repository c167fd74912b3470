#pragma once
// A serial connection with a thread of its own: the thread writes what is queued and
// reads the port into a 1024-byte receive ring, from which other threads take the bytes.
//
// The thread ends by itself when the device goes away (an adapter pulled, the other end
// of a pseudo-terminal closed): the connection then reports itself no longer connected,
// and Disconnect releases the device. A write never waits longer than the port's write
// time-out, and Disconnect interrupts it, so a peer that stops reading cannot hold up a
// disconnect.

#include "elapsedtimer.h"
#include "serial.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SerialUpp {
public:
    SerialUpp();
    ~SerialUpp();
    SerialUpp(const SerialUpp&) = delete;
    SerialUpp& operator=(const SerialUpp&) = delete;

    // 0: the port is open and the thread runs; 1: the port could not be opened, or the
    // thread already runs; 2: there is no device object. Without onByte, received bytes
    // go into the receive ring.
    int Connect(const QString& portName, int baud, int parity, int byteSize, bool cts,
                std::function<void(char)> onByte = {});
    // Ends the thread, drops what is still queued for sending and closes the port. Bytes
    // already in the receive ring stay there until the next Connect.
    void Disconnect();
    // Queues bytes for the thread. False, and nothing queued, when not connected.
    bool Write(const QByteArray& bytes);
    bool IsTx() const { return txPending.load() != 0; }
    // How many queued blocks went unwritten since the port was made: a write time-out,
    // or the device gone with bytes still queued. A caller that waits for its write
    // compares the count before and after.
    unsigned DroppedBlocks() const { return txDropped.load(); }

    bool IsRx();
    char ReadByte();   // 0 when the ring is empty
    QByteArray TakeRx();   // everything the ring holds
    // Waits until the ring holds bytes, the connection ends or ms pass; true when bytes wait.
    bool WaitRx(int ms);
    void PushRx(char byte);   // a full ring drops the byte
    void ClearRx();
    void ResizeRx(int n);

    // seconds > 0: run onTimeout (by default: set the time-out flag) whenever that long
    // passes without a received byte or a write; otherwise the time-out is off.
    void SetTimeout(double seconds, std::function<void()> onTimeout = {});
    bool TimeoutFlag() const { return timeoutFlag.load() != 0; }

    // The port is open and its thread alive.
    bool IsConnected() const { return connected.load() && !lost.load(); }

    // The serial devices of this machine and the links of simulated radios, as device
    // paths, sorted.
    static QStringList ListSerialPorts();
    // A bare name ("ttyUSB0") means a device in /dev; a name with a slash is a path.
    static QString DevicePath(const QString& portName);
    // Where simulated radios publish their links: $KORVANET_RADIOSIM_DIR, or
    // "korvanet-radiosim-<uid>" in the temporary folder.
    static QString SimulatedPortFolder();

    static constexpr int kRingSize = 1024;
    // How long the port's thread holds its reading while the ring is full.
    static constexpr int kFullRingWaitMs = 200;
    static constexpr int kMinReadInterval = 10;

private:
    void Run();
    // The port's own sink: while the ring is full it waits for room (the device keeps
    // what arrives meanwhile), so a reader that falls behind for a moment loses nothing.
    void StoreRx(char byte);
    void Wake(int fd);
    void Drain(int fd);
    void RestartTimeoutClock();
    void CheckTimeout();

    std::unique_ptr<Serial> device;
    std::function<void(char)> onByte;
    std::thread worker;
    std::atomic<int> stop{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> lost{false};
    // Wakes the thread for new data or for the end; the second one only for the end,
    // so that new data does not cut short a write under way.
    int wakeFd = -1;
    int stopFd = -1;

    mutable std::mutex txLock;
    std::deque<QByteArray> txQueue;
    std::atomic<int> txPending{0};
    std::atomic<unsigned> txDropped{0};

    std::mutex rxLock;
    std::condition_variable rxArrived;
    std::condition_variable rxRoom;
    std::vector<char> ring;
    int readIndex = 0;
    int writeIndex = 0;

    std::mutex timeoutLock;
    double timeoutSeconds = -1.0;
    ElapsedTimer timeoutClock;
    std::function<void()> onTimeout;
    std::atomic<int> timeoutFlag{0};
};
