#include "threadedifaceserial.h"

namespace {

// How long one ReadChunk waits for bytes before it lets the worker look at its flags.
constexpr int kReadWaitMs = 20;

} // namespace

ThreadedIfaceSerial::ThreadedIfaceSerial(QObject* parent) : ThreadedIfaceExt(parent)
{
    name = QStringLiteral("ThreadedIfaceSerial");
}

ThreadedIfaceSerial::~ThreadedIfaceSerial()
{
    Shutdown();
}

QString ThreadedIfaceSerial::GetPort() const
{
    QString value = QStringLiteral("COM1");
    if (WhenGetPort)
        WhenGetPort(&value);
    return value;
}

int ThreadedIfaceSerial::GetBaudRate() const
{
    int value = 115200;
    if (WhenGetBaudRate)
        WhenGetBaudRate(&value);
    return value;
}

int ThreadedIfaceSerial::GetParity() const
{
    int value = 0;
    if (WhenGetParity)
        WhenGetParity(&value);
    return value;
}

bool ThreadedIfaceSerial::GetCts() const
{
    bool value = true;
    if (WhenGetCts)
        WhenGetCts(&value);
    return value;
}

int ThreadedIfaceSerial::GetExtra() const
{
    int value = 200;
    if (WhenGetExtra)
        WhenGetExtra(&value);
    return value;
}

QStringList ThreadedIfaceSerial::GetPortList()
{
    return SerialUpp::ListSerialPorts();
}

void ThreadedIfaceSerial::LoadConfig()
{
    port = GetPort();
    baudRate = GetBaudRate();
    parity = GetParity();
    cts = GetCts();
    extra = GetExtra();
}

bool ThreadedIfaceSerial::ConfigChanged()
{
    return GetPort() != port || GetBaudRate() != baudRate || GetParity() != parity || GetCts() != cts ||
           GetExtra() != extra;
}

void ThreadedIfaceSerial::PostCallback(std::function<void()> ThreadedIfaceSerial::*callback)
{
    Post([this, callback] {
        if (this->*callback)
            (this->*callback)();
    });
}

bool ThreadedIfaceSerial::OpenLink()
{
    std::lock_guard guard(portLock);
    // A stop that came before the lock has already run its close; opening now would
    // leave the port open with no one to close it.
    if (StopRequested())
        return false;
    const int result = serial.Connect(port, baudRate, parity, 8, cts);
    openAttempts.fetch_add(1);
    Log(QStringLiteral(" serial connect yields return code: ") + QString::number(result));
    PostCallback(result != 0 ? &ThreadedIfaceSerial::WhenSerialConnectionError
                             : &ThreadedIfaceSerial::WhenSerialConnected);
    return result == 0;
}

void ThreadedIfaceSerial::CloseLink()
{
    {
        std::lock_guard guard(portLock);
        serial.Disconnect();
    }
    PostCallback(&ThreadedIfaceSerial::WhenSerialDisconnected);
}

QByteArray ThreadedIfaceSerial::ReadChunk()
{
    // Returns as soon as bytes arrive (the frame cutter keeps a partial frame), and empty
    // after a short silence or once the port has closed.
    serial.WaitRx(kReadWaitMs);
    return serial.TakeRx();
}

bool ThreadedIfaceSerial::IsLinkOpen()
{
    return serial.IsConnected();
}

bool ThreadedIfaceSerial::WriteRawBytes(const QByteArray& bytes)
{
    std::unique_lock guard(portLock, std::try_to_lock);
    if (!guard.owns_lock() || !serial.Write(bytes))
        return false;
    KickWatchdog();
    return true;
}
