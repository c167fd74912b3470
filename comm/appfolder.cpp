#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

QString AppFolder()
{
    const QByteArray home = qgetenv("KORVANET_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString AppPath(const QString& relative)
{
    return QDir(AppFolder()).filePath(relative);
}

namespace {

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// O_NOFOLLOW makes the open fail on a link instead of going where it points.
Fd OpenFolderAt(int parent, const char* name)
{
    return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::vector<std::string> Names(int folder)
{
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The entry's type as it is, a link as a link; 0 when there is none (errno tells why).
mode_t TypeAt(int parent, const char* name)
{
    struct stat st {};
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The mount an open folder lies on. The device alone misses a bind mount of a folder
// from the same file system; the mount's id, where the system tells it, does not.
struct Mount {
    dev_t device = 0;
    std::uint64_t id = 0;
    bool hasId = false;
    bool operator==(const Mount& other) const
    {
        return device == other.device && (!hasId || !other.hasId || id == other.id);
    }
};

std::optional<Mount> MountOf(int folder)
{
    struct statx sx {};
    if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0)
        return Mount{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_mnt_id, (sx.stx_mask & STATX_MNT_ID) != 0};
    struct stat st {};
    if (::fstat(folder, &st) == 0)
        return Mount{st.st_dev};
    return std::nullopt;
}

QString SystemError(const QString& doing, const QString& path, int error)
{
    return doing + path + QStringLiteral(": ") + qt_error_string(error) + u'.';
}

QString LinkRefused(const QString& path)
{
    return path + QStringLiteral(" is a link; nothing is deleted through a link.");
}

QString MountRefused(const QString& path)
{
    return path + QStringLiteral(" is a mount point; nothing is deleted beyond it.");
}

// Empties a folder, each sub-folder through a descriptor opened without following
// links, so a link never leads the removal elsewhere, and only on the mount of the
// folder where the removal began: a folder mounted inside is left whole, as
// `rm --one-file-system` leaves it. The first failure is kept for the caller.
class Emptier {
public:
    explicit Emptier(const Mount& where) : top(where) {}

    // Sub-folders too when `deep`; false when anything stays that should have gone.
    bool Empty(int folder, const QString& path, bool deep)
    {
        bool ok = true;
        for (const std::string& name : Names(folder)) {
            const QString entry = path + u'/' + QFile::decodeName(name.c_str());
            const mode_t type = TypeAt(folder, name.c_str());
            if (type != S_IFDIR) {
                if (type != 0 && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
                    ok = Fail(SystemError(QStringLiteral("Could not delete "), entry, errno));
                continue;
            }
            if (deep && !RemoveFolder(folder, name.c_str(), entry))
                ok = false;
        }
        return ok;
    }

    QString firstFailure;

private:
    bool RemoveFolder(int parent, const char* name, const QString& path)
    {
        const Fd sub = OpenFolderAt(parent, name);
        if (!sub)
            return Fail(SystemError(QStringLiteral("Could not open "), path, errno));
        // Checked on the open folder itself: nothing is deleted before it is known to
        // lie on the same mount.
        const std::optional<Mount> mount = MountOf(sub.get());
        if (!mount)
            return Fail(SystemError(QStringLiteral("Could not examine "), path, errno));
        if (!(*mount == top))
            return Fail(MountRefused(path));
        if (!Empty(sub.get(), path, true))
            return false;
        if (::unlinkat(parent, name, AT_REMOVEDIR) != 0)
            return Fail(SystemError(QStringLiteral("Could not delete "), path, errno));
        return true;
    }

    bool Fail(const QString& reason)
    {
        if (firstFailure.isEmpty())
            firstFailure = reason;
        return false;
    }

    Mount top;
};

// Where the walk down from the program folder could not open the folder `path`.
bool StepFailed(int parent, const char* name, const QString& path, QString* why)
{
    const int error = errno;
    if (error == ENOENT)
        return true;   // what is below a missing folder is gone already
    const mode_t type = TypeAt(parent, name);
    if (type == S_IFLNK)
        *why = LinkRefused(path);
    else if (type != 0 && type != S_IFDIR)
        *why = path + QStringLiteral(" is not a folder.");
    else
        *why = SystemError(QStringLiteral("Could not open "), path, error);
    return false;
}

} // namespace

bool RemoveInAppFolder(const QString& path, Removal what, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    // The system call reads a name only up to a NUL, so "..\0x" would pass the check
    // below as a plain name and then be taken as "..".
    if (path.contains(QChar(u'\0'))) {
        *why = QStringLiteral("The path holds a NUL character.");
        return false;
    }
    const QString root = QDir::cleanPath(AppFolder());
    const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (target == root) {
        *why = target + QStringLiteral(" is the program folder itself.");
        return false;
    }
    if (!target.startsWith(root + u'/')) {
        *why = target + QStringLiteral(" is not inside the program folder ") + root + u'.';
        return false;
    }
    const QStringList steps = target.mid(root.size() + 1).split(u'/');
    // The program folder itself may be reached through links; nothing below it is.
    Fd parent(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        *why = SystemError(QStringLiteral("Could not open "), root, errno);
        return false;
    }
    QString reached = root;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        reached += u'/' + steps[i];
        const QByteArray step = QFile::encodeName(steps[i]);
        Fd next = OpenFolderAt(parent.get(), step.constData());
        if (!next)
            return StepFailed(parent.get(), step.constData(), reached, why);
        parent = std::move(next);
    }
    const QByteArray last = QFile::encodeName(steps.last());
    const mode_t type = TypeAt(parent.get(), last.constData());
    if (type == 0) {
        if (errno == ENOENT)
            return true;
        *why = SystemError(QStringLiteral("Could not reach "), target, errno);
        return false;
    }
    if (type != S_IFDIR) {
        // A file, or a link removed as a link where a file is meant; a link where a
        // folder may be meant is refused: it may lead anywhere.
        if (type == S_IFLNK && what != Removal::File) {
            *why = LinkRefused(target);
            return false;
        }
        if (what == Removal::FilesInside) {
            *why = target + QStringLiteral(" is not a folder.");
            return false;
        }
        if (::unlinkat(parent.get(), last.constData(), 0) == 0 || errno == ENOENT)
            return true;
        *why = SystemError(QStringLiteral("Could not delete "), target, errno);
        return false;
    }
    if (what == Removal::File) {
        *why = target + QStringLiteral(" is a folder, not a file.");
        return false;
    }
    const Fd self = OpenFolderAt(parent.get(), last.constData());
    const std::optional<Mount> mount = self ? MountOf(self.get()) : std::nullopt;
    if (!mount) {
        *why = SystemError(QStringLiteral("Could not open "), target, errno);
        return false;
    }
    Emptier emptier(*mount);
    if (what == Removal::FilesInside) {
        emptier.Empty(self.get(), target, false);
        return true;
    }
    // A mount point cannot be removed: emptying it first would only delete what the
    // mounted folder holds and then fail.
    const std::optional<Mount> above = MountOf(parent.get());
    if (!above || !(*above == *mount)) {
        *why = MountRefused(target);
        return false;
    }
    if (!emptier.Empty(self.get(), target, true)) {
        *why = emptier.firstFailure;
        return false;
    }
    if (::unlinkat(parent.get(), last.constData(), AT_REMOVEDIR) == 0)
        return true;
    *why = SystemError(QStringLiteral("Could not delete "), target, errno);
    return false;
}
