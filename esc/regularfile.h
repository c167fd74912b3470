#pragma once
// File access for script natives: regular files only (a FIFO or a device never blocks a
// script), and no path with a NUL byte.

#include <cstdio>
#include <optional>
#include <string>

namespace esc {

// flags as for open(2), O_TRUNC applied only once the file is known to be regular.
std::FILE* openRegularFile(const std::string& path, int flags, const char* mode);
// The whole file, or nothing when it is not a readable regular file or longer than maxBytes.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);
bool writeRegularFile(const std::string& path, const std::string& bytes, bool append);

} // namespace esc
