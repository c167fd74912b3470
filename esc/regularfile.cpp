/*
 * Opens, reads and writes files through one gate, openRegularFile, which checks the opened
 * descriptor before handing back a stream that the caller must close. The read and write helpers
 * close that stream on every path and report failure by an empty optional or false.
 */
#include "esc/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace esc {

std::FILE* openRegularFile(const std::string& path, int flags, const char* mode)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    // O_NONBLOCK keeps the open from waiting on a FIFO; O_TRUNC is held back until the type is
    // known.
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    std::FILE* f = openRegularFile(path, O_RDONLY, "rb");
    if (!f)
        return std::nullopt;
    std::string data;
    char buf[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.append(buf, n);
        // Checked after each chunk, so an oversized file is dropped early; exactly maxBytes is
        // accepted.
        if (data.size() > maxBytes) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok)
        return std::nullopt;
    return data;
}

bool writeRegularFile(const std::string& path, const std::string& bytes, bool append)
{
    std::FILE* f = openRegularFile(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), append ? "ab" : "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so it runs even after a short write, and it can report a failed flush.
    return std::fclose(f) == 0 && ok;
}

} // namespace esc
