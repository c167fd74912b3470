#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Empties the folder; sub-folders too when `deep`, each through a descriptor opened
// without following links, so a link never leads the removal elsewhere.
bool EmptyFolder(int folder, bool deep)
{
    bool ok = true;
    for (const std::string& name : Names(folder)) {
        const mode_t type = TypeAt(folder, name.c_str());
        if (type != S_IFDIR) {
            if (type != 0 && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
                ok = false;
            continue;
        }
        if (!deep)
            continue;
        const Fd sub = OpenFolderAt(folder, name.c_str());
        if (!sub || !EmptyFolder(sub.get(), true) || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
            ok = false;
    }
    return ok;
}

} // namespace

bool RemoveInAppFolder(const QString& path, Removal what)
{
    const QString root = QDir::cleanPath(AppFolder());
    const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (!target.startsWith(root + u'/'))
        return false;
    const QStringList steps = target.mid(root.size() + 1).split(u'/');
    // The program folder itself may be reached through links; nothing below it is.
    Fd parent(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; parent && i + 1 < steps.size(); ++i) {
        Fd next = OpenFolderAt(parent.get(), QFile::encodeName(steps[i]).constData());
        if (!next)
            return errno == ENOENT;
        parent = std::move(next);
    }
    if (!parent)
        return false;
    const QByteArray last = QFile::encodeName(steps.last());
    const mode_t type = TypeAt(parent.get(), last.constData());
    if (type == 0)
        return errno == ENOENT;
    if (type != S_IFDIR) {
        // A file, or a link removed as a link where a file is meant; a link where a
        // folder may be meant is refused: it may lead anywhere.
        if (what == Removal::FilesInside || (type == S_IFLNK && what == Removal::Tree))
            return false;
        return ::unlinkat(parent.get(), last.constData(), 0) == 0 || errno == ENOENT;
    }
    if (what == Removal::File)
        return false;
    const Fd self = OpenFolderAt(parent.get(), last.constData());
    if (!self)
        return false;
    if (what == Removal::FilesInside) {
        EmptyFolder(self.get(), false);
        return true;
    }
    return EmptyFolder(self.get(), true) && ::unlinkat(parent.get(), last.constData(), AT_REMOVEDIR) == 0;
}
