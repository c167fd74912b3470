#pragma once
// A child process in a user and mount namespace of its own (`unshare -rm`): there a test
// mounts folders without privileges, as root or as an ordinary user, and the mounts end
// with the child, so the machine's own mounts are never touched.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MountNamespace {

// Why no child can make a bind mount in one here (unshare or mount missing, user
// namespaces refused); empty when one can. A test skips with this reason.
QString Unavailable();

struct Outcome {
    int exitCode = -1;  // -1 when the child did not end normally
    QByteArray output;
    QByteArray errors;
};
// Runs the program in one and waits for it to end. The child sees Inside() true.
Outcome Run(const QString& program, const QStringList& arguments);

// True in a child that Run started.
bool Inside();

// In such a child: source mounted on target (a bind mount), or a new tmpfs on folder.
// Empty on success, else why not.
QString Bind(const QString& source, const QString& target);
QString MountTmpfs(const QString& folder);

} // namespace MountNamespace
