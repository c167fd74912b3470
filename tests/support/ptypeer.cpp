/*
 * Drives the master side of a pseudo-terminal with plain write, read and poll calls, looping over
 * partial transfers while it stays open.
 */
#include "ptypeer.h"

#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

PtyPeer::PtyPeer(const QString& linkPath) : link(linkPath)
{
    Replug();
}

bool PtyPeer::Replug()
{
    std::string error;
    const bool ok = pty.Open(link.toStdString(), &error);
    if (!ok)
        qWarning("pseudo-terminal: %s", error.c_str());
    return ok;
}

void PtyPeer::Send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (pty.IsOpen() && sent < bytes.size()) {
        const ssize_t n = ::write(pty.Master(), bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else {
            // Nothing was taken: wait up to 10 ms for room, then try the same remainder again.
            pollfd p{pty.Master(), POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
}

QByteArray PtyPeer::Receive(qsizetype n, int ms)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (pty.IsOpen() && out.size() < n) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{pty.Master(), POLLIN, 0};
        // On a timeout or an interrupted poll, the loop works out the time left again.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        // Reads whatever is waiting, so the result can exceed n: with n = 4 and 10 bytes ready, it
        // can return all 10.
        const ssize_t got = ::read(pty.Master(), buffer, sizeof buffer);
        if (got > 0)
            out.append(buffer, got);
    }
    return out;
}
