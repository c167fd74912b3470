/*
 * Starts a program under unshare and gives code in that child the calls to mount folders. Run sets
 * an environment variable for the child, and Inside tests for it. Unavailable goes through Run
 * too, so its trial takes the same path as a test's own child.
 */
#include "mountnamespace.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace MountNamespace {

namespace {

constexpr char kInside[] = "KORVA_IN_MOUNT_NAMESPACE";

QString Unshare()
{
    return QStandardPaths::findExecutable(QStringLiteral("unshare"));
}

// Reads errno, so call it straight after the failed system call, before another call can change
// it.
QString Failed(const char* doing, const QString& path)
{
    return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(doing), path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString Unavailable()
{
    // Asked once: the answer does not change while the test runs.
    static const QString reason = [] {
        if (Unshare().isEmpty())
            return QStringLiteral("unshare is not installed");
        const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"));
        if (mount.isEmpty())
            return QStringLiteral("mount is not installed");
        // The real thing, once: a folder bind-mounted on itself.
        QTemporaryDir folder;
        // The mount program does the work because the mount has to be made inside the child's
        // namespace.
        const Outcome probe = Run(mount, {QStringLiteral("--bind"), folder.path(), folder.path()});
        if (probe.exitCode != 0)
            return QStringLiteral("unshare -rm cannot make a bind mount here: ") +
                   QString::fromLocal8Bit(probe.errors).trimmed();
        return QString();
    }();
    return reason;
}

Outcome Run(const QString& program, const QStringList& arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kInside), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // -r maps the user to root in a new user namespace, which mounting needs; -m gives the child
    // its own mount table.
    child.start(Unshare(), QStringList{QStringLiteral("-rm"), program} + arguments);
    Outcome outcome;
    // There is no time limit; false here means that the child did not start, and exitCode stays
    // -1.
    if (!child.waitForFinished(-1))
        return outcome;
    outcome.output = child.readAllStandardOutput();
    outcome.errors = child.readAllStandardError();
    // A child ended by a signal keeps -1, but its output is still returned.
    if (child.exitStatus() == QProcess::NormalExit)
        outcome.exitCode = child.exitCode();
    return outcome;
}

bool Inside()
{
    return qEnvironmentVariableIsSet(kInside);
}

QString Bind(const QString& source, const QString& target)
{
    // A bind mount ignores the file system type and data, hence the null arguments.
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        return Failed("bind-mount on", target);
    return {};
}

QString MountTmpfs(const QString& folder)
{
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, nullptr) != 0)
        return Failed("mount a tmpfs on", folder);
    return {};
}

} // namespace MountNamespace
