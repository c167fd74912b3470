#include "linkclaim.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace radiosim {

namespace {

// Far more than side-by-side runs ever need; only a folder gone wrong gets this far.
constexpr int kMaxNames = 1000;

// Something that must not be replaced stands at path: a link to a character device (a
// simulator started with an explicit link, or one that holds no claim), or anything that
// is no symbolic link at all.
bool Occupied(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISLNK(info.st_mode))
        return true;
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The lock file that fd locks is still the one at path: its last holder removes it on
// release, and a lock taken on a removed file holds nothing.
bool StillThere(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

bool LinkClaim::Claim(const std::string& folder, std::string* error)
{
    Release();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 0; n < kMaxNames; ++n) {
        const std::string name = "radio" + std::to_string(n);
        const std::string lock = folder + "/." + name + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (error)
                *error = "lock " + lock + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);   // another simulator's name
            continue;
        }
        if (!StillThere(fd, lock)) {
            ::close(fd);   // released just now: try the same name again
            --n;
            continue;
        }
        if (Occupied(folder + "/" + name)) {
            ::unlink(lock.c_str());
            ::close(fd);
            continue;
        }
        lockFd = fd;
        lockPath = lock;
        path = folder + "/" + name;
        return true;
    }
    if (error)
        *error = "no free link name in " + folder;
    return false;
}

void LinkClaim::Release()
{
    if (lockFd < 0)
        return;
    // Removed while still locked, so that whoever opened it meanwhile sees it gone.
    ::unlink(lockPath.c_str());
    ::close(lockFd);
    lockFd = -1;
    lockPath.clear();
    path.clear();
}

} // namespace radiosim
