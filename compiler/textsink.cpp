#include "textsink.h"

#include <cstdarg>

TextSink& TextSink::printf(const char* format, ...)
{
    char piece[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n < 0)
        return *this;
    if (static_cast<std::size_t>(n) < sizeof piece) {
        buffer_.append(piece, static_cast<std::size_t>(n));
    } else {
        // Symbols have no length limit, so a line may need more room than the piece.
        std::string wide(static_cast<std::size_t>(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(wide.data(), wide.size(), format, args);
        va_end(args);
        wide.pop_back();
        buffer_.append(wide);
    }
    spill();
    return *this;
}
