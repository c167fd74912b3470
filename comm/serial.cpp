#include "serial.h"

#include "serialbaud.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

SerialTimeouts ComputeTimeouts(int baud, int byteSize, int parity, int minReadInterval)
{
    // One character: start bit, data bits, parity bit when used, stop bit.
    const double t = ((parity != 0 ? 1 : 0) + byteSize + 2) * (1000.0 / (baud > 0 ? baud : 1));
    SerialTimeouts out;
    out.readInterval = std::max(static_cast<int>(std::ceil(3 * t)), minReadInterval);
    out.readTotalMultiplier = static_cast<int>(std::ceil(2 * t));
    out.readTotalConstant = 10;
    out.writeTotalMultiplier = static_cast<int>(std::ceil(2 * t));
    out.writeTotalConstant = 10;
    return out;
}

namespace {

speed_t StandardSpeed(int baud)
{
    static const struct {
        int baud;
        speed_t code;
    } table[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
                 {150, B150},         {200, B200},         {300, B300},         {600, B600},
                 {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
                 {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
                 {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
                 {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
                 {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
                 {3500000, B3500000}, {4000000, B4000000}};
    for (const auto& e : table)
        if (e.baud == baud)
            return e.code;
    return B0;
}

tcflag_t SizeFlag(int byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// An error after which the device will never work again: the adapter was pulled or the
// other end of a pseudo-terminal closed.
bool IsGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Serial::~Serial()
{
    Close();
}

bool Serial::Open(const QString& path, int minReadInterval, int byteSize, int baud, int parity, bool cts)
{
    Close();
    const QByteArray native = path.toLocal8Bit();
    fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Exclusive: the advisory lock keeps out every other program that plays by it (and
    // root, whom TIOCEXCL does not stop); TIOCEXCL keeps out those that do not.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    ioctl(fd, TIOCEXCL);
    lost = false;
    readPos = readEnd = 0;
    timeouts = ComputeTimeouts(baud, byteSize, parity, minReadInterval);
    Configure(byteSize, baud, parity, cts);
    // What waited in the device before the open belongs to nobody.
    tcflush(fd, TCIOFLUSH);
    return true;
}

bool Serial::Configure(int byteSize, int baud, int parity, bool cts)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | SizeFlag(byteSize);
    switch (parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (cts)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(baud);
    if (speed != B0)
        cfsetspeed(&tio, speed);
    // A rejected setting leaves the device with settings of its own; the port still opens.
    const bool applied = tcsetattr(fd, TCSANOW, &tio) == 0;
    if (speed == B0)
        SetArbitraryBaud(fd, baud);
    // DTR and RTS stay low unless flow control drives RTS. A pseudo-terminal has no
    // modem lines and refuses this, which is harmless.
    int lines = TIOCM_DTR | (cts ? 0 : TIOCM_RTS);
    ioctl(fd, TIOCMBIC, &lines);
    return applied;
}

Serial::ReadResult Serial::Read(char& byte, int wakeFd)
{
    if (fd < 0 || lost)
        return ReadResult::Lost;
    if (readPos < readEnd) {
        byte = readBuffer[readPos++];
        return ReadResult::Byte;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r = poll(fds, wakeFd >= 0 ? 2 : 1, timeouts.readTotalMultiplier + timeouts.readTotalConstant);
    if (r <= 0)
        return ReadResult::Nothing;
    if (wakeFd >= 0 && (fds[1].revents & POLLIN))
        return ReadResult::Woken;
    if (fds[0].revents & POLLNVAL) {
        lost = true;
        return ReadResult::Lost;
    }
    // A hang-up may still leave bytes to read; the read tells which it is.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        return ReadResult::Nothing;
    const ssize_t n = ::read(fd, readBuffer, sizeof readBuffer);
    if (n > 0) {
        readPos = 1;
        readEnd = static_cast<int>(n);
        byte = readBuffer[0];
        return ReadResult::Byte;
    }
    if (n == 0 || IsGone(errno) || (fds[0].revents & (POLLHUP | POLLERR))) {
        lost = true;
        return ReadResult::Lost;
    }
    return ReadResult::Nothing;
}

bool Serial::Write(const char* data, std::size_t length, int abortFd)
{
    if (fd < 0 || lost)
        return false;
    const std::int64_t deadline =
        NowMs() + static_cast<std::int64_t>(timeouts.writeTotalMultiplier) * static_cast<std::int64_t>(length) +
        timeouts.writeTotalConstant;
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::write(fd, data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            if (IsGone(errno))
                lost = true;
            return false;
        }
        const std::int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {abortFd, POLLIN, 0}};
        if (poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
        if (abortFd >= 0 && (fds[1].revents & POLLIN))
            return false;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lost = true;
            return false;
        }
    }
    return true;
}

void Serial::Close()
{
    if (fd < 0)
        return;
    // The exclusive mode belongs to the device, not to this descriptor: leave it set and
    // no one could open the device again while another descriptor keeps it alive.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    fd = -1;
    readPos = readEnd = 0;
}
