/*
 * Creates a pseudo-terminal pair, sets both ends raw and publishes the slave device through a
 * symbolic link; Close undoes all of it. Open begins with Close, and a step that fails after the
 * master is open closes it again, so the object holds a whole pair or none. devicePath and
 * linkPath record what was made, and Close compares them with the link on disk before it removes
 * it.
 */
#include "pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace radiosim {

namespace {

bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

std::string PseudoTerminal::DefaultFolder()
{
    if (const char* dir = std::getenv("KORVANET_RADIOSIM_DIR"); dir && *dir)
        return dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // "/tmp//" becomes "/tmp"; a lone "/" is kept so that the base never becomes empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/korvanet-radiosim-" + std::to_string(getuid());
}

bool PseudoTerminal::Open(const std::string& link, std::string* error)
{
    Close();
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return Fail(error, "posix_openpt");
    // The slave side cannot be opened until the master has been granted and unlocked.
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        Close();
        return Fail(error, "unlockpt");
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        Close();
        return Fail(error, "ptsname");
    }
    devicePath = name;
    // Reads and writes on the master then return at once instead of blocking when there is no data
    // or no room.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        Close();
        return Fail(error, "open " + devicePath);
    }
    // Raw before anyone else opens it: no echo, no CR/LF translation, and no XON/XOFF,
    // which would swallow 0x11 and 0x13 (a reply code).
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);

    if (!link.empty()) {
        // Replace atomically, so that the program never finds the link missing or half made.
        std::error_code ec;
        const std::filesystem::path path(link);
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ec);
        // The process id keeps two processes off each other's temporary name. A leftover of that
        // name is removed first, because symlink fails on an existing path.
        const std::string temp = link + ".new" + std::to_string(getpid());
        ::unlink(temp.c_str());
        if (::symlink(devicePath.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
            // The message is built before the clean-up, whose calls can overwrite errno.
            const bool result = Fail(error, "link " + link);
            ::unlink(temp.c_str());
            Close();
            return result;
        }
        linkPath = link;
    }
    return true;
}

void PseudoTerminal::Close()
{
    // Done while devicePath is still set and the pair still open, so the device name cannot yet
    // belong to another terminal.
    if (!linkPath.empty()) {
        // Only our own link: another radio may have taken the path meanwhile.
        char target[256];
        const ssize_t n = ::readlink(linkPath.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == devicePath)
            ::unlink(linkPath.c_str());
        linkPath.clear();
    }
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    // Makes a second Close harmless, which the destructor and Open rely on.
    slave = master = -1;
    devicePath.clear();
}

} // namespace radiosim
