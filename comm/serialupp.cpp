/*
 * Moves bytes between callers and a serial device through one worker thread, which alone reads and
 * writes the device while it runs. Write queues bytes and signals an eventfd; Run sends the queue,
 * then reads a byte and hands it to the sink, by default the receive ring that ReadByte and TakeRx
 * empty. Separate mutexes guard the send queue, the ring and the time-out, and no method holds two
 * at once. Connect prepares this state before it starts the thread, and Disconnect joins the
 * thread before it closes the device.
 */
#include "serialupp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

SerialUpp::SerialUpp() : device(std::make_unique<Serial>())
{
    // Non-blocking, so that Drain on an unsignalled descriptor returns at once instead of hanging
    // its caller.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ResizeRx(kRingSize);
    SetTimeout(-1.0);
}

SerialUpp::~SerialUpp()
{
    Disconnect();
    for (int fd : {wakeFd, stopFd})
        if (fd >= 0)
            ::close(fd);
}

void SerialUpp::Wake(int fd)
{
    const std::uint64_t one = 1;
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, &one, sizeof one);
    (void)written;   // an eventfd that is already signalled needs nothing more
}

void SerialUpp::Drain(int fd)
{
    std::uint64_t count = 0;
    if (fd < 0)
        return;
    const ssize_t taken = ::read(fd, &count, sizeof count);
    (void)taken;   // nothing to take is as good as taken
}

int SerialUpp::Connect(const QString& portName, int baud, int parity, int byteSize, bool cts,
                       std::function<void(char)> byteSink)
{
    if (!device)
        return 2;
    // A thread that ended by itself stays joinable until joined, and assigning a new one to worker
    // before that would terminate the program.
    if (worker.joinable()) {
        if (!lost.load())
            return 1;
        Disconnect();   // the device went away under the last connection
    }
    if (!device->Open(DevicePath(portName), kMinReadInterval, byteSize, baud, parity, cts))
        return 1;
    // Disconnect signals both descriptors, and the old thread may have ended without reading them;
    // a leftover on stopFd would abort the first write that has to wait.
    Drain(wakeFd);
    Drain(stopFd);
    onByte = byteSink ? std::move(byteSink) : [this](char byte) { StoreRx(byte); };
    ClearRx();
    timeoutFlag = 0;
    lost = false;
    stop = 0;
    {
        std::lock_guard guard(txLock);
        connected = true;
    }
    RestartTimeoutClock();
    worker = std::thread([this] { Run(); });
    return 0;
}

void SerialUpp::Disconnect()
{
    if (!device || !connected.load())
        return;
    // Set before the signals, so that a thread they wake sees it. The callbacks run on that thread
    // and must not call Disconnect, which would then join itself.
    stop = 1;
    Wake(wakeFd);
    Wake(stopFd);
    {
        // Under the lock, StoreRx has either seen stop or is already waiting, so it cannot miss
        // this notification.
        std::lock_guard guard(rxLock);
        rxRoom.notify_all();
    }
    if (worker.joinable())
        worker.join();
    {
        // Bytes queued for this port must not go out on the next one.
        std::lock_guard guard(txLock);
        connected = false;
        txQueue.clear();
        txPending = 0;
    }
    device->Close();
    {
        std::lock_guard guard(timeoutLock);
        timeoutClock.Stop();
    }
    stop = 0;
    std::lock_guard guard(rxLock);
    rxArrived.notify_all();
}

bool SerialUpp::Write(const QByteArray& bytes)
{
    {
        std::lock_guard guard(txLock);
        if (!connected.load() || lost.load())
            return false;
        if (!bytes.isEmpty()) {
            // A copy of its own: the caller's array is not shared with this port's thread.
            txQueue.emplace_back(bytes.constData(), bytes.size());
            txPending = 1;
        }
    }
    RestartTimeoutClock();
    // Signalled after queuing: Run drains the signal first and then looks at the queue again, so
    // no block is left behind.
    if (!bytes.isEmpty())
        Wake(wakeFd);
    return true;
}

void SerialUpp::Run()
{
    while (stop.load() == 0) {
        QByteArray block;
        {
            std::lock_guard guard(txLock);
            // Joins all waiting blocks into one write, so three queued blocks that time out
            // together add one to txDropped.
            while (!txQueue.empty()) {
                block.append(txQueue.front());
                txQueue.pop_front();
            }
        }
        if (!block.isEmpty()) {
            // A block that cannot be written in time is dropped, as a port does.
            const bool written = device->Write(block.constData(), static_cast<std::size_t>(block.size()), stopFd);
            std::lock_guard guard(txLock);
            if (!written)
                ++txDropped;
            // Write may have queued more while the device was busy; IsTx then stays true until
            // that is handled too.
            if (txQueue.empty())
                txPending = 0;
        }
        if (device->IsLost())
            break;
        char byte = 0;
        switch (device->Read(byte, wakeFd)) {
        case Serial::ReadResult::Byte:
            onByte(byte);
            RestartTimeoutClock();
            break;
        case Serial::ReadResult::Woken:
            Drain(wakeFd);
            break;
        case Serial::ReadResult::Nothing:
        case Serial::ReadResult::Lost:
            break;
        }
        if (device->IsLost())
            break;
        // Reached regularly even on a silent line, because Read waits a bounded time: 13 ms at
        // 9600 baud with 8 data bits and no parity (twice 1.04 ms rounded up to 3, plus 10).
        CheckTimeout();
    }
    if (device->IsLost()) {
        {
            std::lock_guard guard(txLock);
            // connected stays true, which lets Disconnect still join the thread and close the
            // device.
            lost = true;
            if (!txQueue.empty())
                ++txDropped;
            txPending = 0;
        }
        std::lock_guard guard(rxLock);
        rxArrived.notify_all();
    }
}

bool SerialUpp::IsRx()
{
    std::lock_guard guard(rxLock);
    return readIndex != writeIndex;
}

char SerialUpp::ReadByte()
{
    std::lock_guard guard(rxLock);
    if (readIndex == writeIndex)
        return 0;
    const char byte = ring[static_cast<std::size_t>(readIndex)];
    readIndex = (readIndex + 1) % static_cast<int>(ring.size());
    rxRoom.notify_all();
    return byte;
}

QByteArray SerialUpp::TakeRx()
{
    std::lock_guard guard(rxLock);
    QByteArray out;
    const int size = static_cast<int>(ring.size());
    while (readIndex != writeIndex) {
        out.append(ring[static_cast<std::size_t>(readIndex)]);
        readIndex = (readIndex + 1) % size;
    }
    rxRoom.notify_all();
    return out;
}

bool SerialUpp::WaitRx(int ms)
{
    std::unique_lock guard(rxLock);
    rxArrived.wait_for(guard, std::chrono::milliseconds(ms),
                       [this] { return readIndex != writeIndex || !IsConnected(); });
    return readIndex != writeIndex;
}

void SerialUpp::PushRx(char byte)
{
    {
        std::lock_guard guard(rxLock);
        const int next = (writeIndex + 1) % static_cast<int>(ring.size());
        if (next == readIndex)
            return;   // full: one cell always stays free
        const bool wasEmpty = readIndex == writeIndex;
        ring[static_cast<std::size_t>(writeIndex)] = byte;
        writeIndex = next;
        // A reader only ever waits on an empty ring: waking it for every byte of a fast
        // stream would keep both threads busy passing the lock instead of the bytes.
        if (!wasEmpty)
            return;
    }
    rxArrived.notify_one();
}

void SerialUpp::StoreRx(char byte)
{
    {
        // The lock is released before PushRx, which takes it itself. If the ring is still full
        // after the wait, PushRx drops the byte.
        std::unique_lock guard(rxLock);
        rxRoom.wait_for(guard, std::chrono::milliseconds(kFullRingWaitMs), [this] {
            return (writeIndex + 1) % static_cast<int>(ring.size()) != readIndex || stop.load() != 0;
        });
    }
    PushRx(byte);
}

void SerialUpp::ClearRx()
{
    std::lock_guard guard(rxLock);
    readIndex = writeIndex = 0;
    rxRoom.notify_all();
}

void SerialUpp::ResizeRx(int n)
{
    std::lock_guard guard(rxLock);
    // Equal indices mean empty, so one spare cell is needed to tell full from empty: 1024 gives
    // 1025 cells. What the ring held is discarded, and an n of 0 or less gives room for one byte.
    ring.assign(static_cast<std::size_t>(std::max(n, 1) + 1), 0);
    readIndex = writeIndex = 0;
}

void SerialUpp::SetTimeout(double seconds, std::function<void()> callback)
{
    std::lock_guard guard(timeoutLock);
    if (seconds > 0) {
        timeoutSeconds = seconds;
        timeoutClock.Start();
    } else {
        timeoutSeconds = -1.0;
        timeoutClock.Stop();
    }
    // The flag set by the default callback stays set until the next Connect clears it.
    onTimeout = callback ? std::move(callback) : [this] { timeoutFlag = 1; };
}

void SerialUpp::RestartTimeoutClock()
{
    std::lock_guard guard(timeoutLock);
    if (timeoutSeconds > 0)
        timeoutClock.Start();
}

void SerialUpp::CheckTimeout()
{
    std::function<void()> fire;
    {
        std::lock_guard guard(timeoutLock);
        if (timeoutSeconds <= 0 || timeoutClock.ElapsedSeconds() < timeoutSeconds)
            return;
        // Restarted on firing, so with a limit of 2 seconds a lasting silence fires at about 2, 4
        // and 6 seconds.
        timeoutClock.Start();
        fire = onTimeout;
    }
    // Runs a copy on the worker thread with timeoutLock released, so the callback may itself call
    // SetTimeout.
    fire();
}

QString SerialUpp::DevicePath(const QString& portName)
{
    // Paths from ListSerialPorts contain a slash and so pass through unchanged, while "ttyUSB0"
    // becomes "/dev/ttyUSB0".
    if (portName.contains(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

QString SerialUpp::SimulatedPortFolder()
{
    const QString configured = qEnvironmentVariable("KORVANET_RADIOSIM_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir::tempPath() + QStringLiteral("/korvanet-radiosim-") + QString::number(getuid());
}

namespace {

// A tty with a device behind it; UART slots that the kernel reserves without finding a
// UART there report the port type 0 and are left out.
bool IsSerialDevice(const QString& sysEntry)
{
    if (!QFileInfo::exists(sysEntry + QStringLiteral("/device")))
        return false;
    QFile type(sysEntry + QStringLiteral("/type"));
    if (type.open(QIODevice::ReadOnly))
        return type.readAll().trimmed() != "0";
    return true;
}

// Only what can be opened as a port: a character device, or a link that leads to one.
// Logs, folders and links whose device is gone stay out of the list.
void AddEntries(const QString& folder, QStringList& out)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode))
            out << path;
    }
}

} // namespace

QStringList SerialUpp::ListSerialPorts()
{
    QStringList out;
    const QDir sys(QStringLiteral("/sys/class/tty"));
    for (const QString& name : sys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString dev = QStringLiteral("/dev/") + name;
        if (IsSerialDevice(sys.filePath(name)) && QFileInfo::exists(dev))
            out << dev;
    }
    // One adapter can appear both as a device and as a by-id link; only equal path strings are
    // merged below, so both stay listed.
    AddEntries(QStringLiteral("/dev/serial/by-id"), out);
    AddEntries(SimulatedPortFolder(), out);
    out.sort();
    out.removeDuplicates();
    return out;
}
