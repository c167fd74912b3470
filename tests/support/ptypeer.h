#pragma once
// The far end of a pseudo-terminal, published at a link path like a simulated radio's
// port but with no radio behind it: a test writes and reads the raw bytes itself.

#include "tools/radiosim/pseudoterminal.h"

#include <QByteArray>
#include <QString>

class PtyPeer {
public:
    explicit PtyPeer(const QString& linkPath);

    QString Link() const { return link; }
    bool IsPlugged() const { return pty.IsOpen(); }
    // Closing the far end is an unplugged adapter for the program; Replug makes a new
    // pseudo-terminal behind the same link.
    void Unplug() { pty.Close(); }
    bool Replug();

    void Send(const QByteArray& bytes);
    // Reads until n bytes came in all or ms passed, and returns what came.
    QByteArray Receive(qsizetype n, int ms);
    // Everything that arrives within ms.
    QByteArray ReceiveAll(int ms) { return Receive(1 << 30, ms); }

private:
    QString link;
    radiosim::PseudoTerminal pty;
};
