#pragma once
// A request's round trip over a pseudo-terminal with bare system calls: the yardstick
// that the benchmarks compare the program's own round trips with.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Writes the frame and reads replySize bytes back, count times, on the port at path; the
// time of each exchange in microseconds. Fewer when an exchange fails.
inline std::vector<double> BareRoundTrips(const QString& path, const QByteArray& frame, qsizetype replySize, int count)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (::write(fd, frame.constData(), static_cast<size_t>(frame.size())) != frame.size())
            break;
        qsizetype got = 0;
        char buffer[64];
        while (got < replySize) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got += n;
        }
        if (got < replySize)
            break;
        out.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    return out;
}
