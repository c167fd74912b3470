#pragma once
// Buffered writing of the output files: the tree dump of a large program runs to tens of
// megabytes, so lines are collected and handed to the file in large pieces.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class TextSink {
public:
    explicit TextSink(std::FILE* file) : file_(file) { buffer_.reserve(kChunk + 1024); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    ~TextSink() { flush(); }

    TextSink& operator<<(std::string_view text)
    {
        buffer_.append(text);
        spill();
        return *this;
    }
    TextSink& put(char c)
    {
        buffer_.push_back(c);
        spill();
        return *this;
    }
    TextSink& blanks(std::size_t count)
    {
        buffer_.append(count, ' ');
        spill();
        return *this;
    }
    // value in hexadecimal with at least `digits` digits, like %0*x or %0*X.
    TextSink& hex(std::uint64_t value, int digits, bool upper = false)
    {
        const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char text[16];
        int n = 0;
        do {
            text[n++] = alphabet[value & 0xF];
            value >>= 4;
        } while (value != 0 && n < 16);
        while (n < digits && n < 16)
            text[n++] = '0';
        while (n > 0)
            buffer_.push_back(text[--n]);
        spill();
        return *this;
    }
    TextSink& dec(long value)
    {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%ld", value);
        return *this << std::string_view(text, static_cast<std::size_t>(n));
    }
    // A node's identity in the tree dump, as %p prints it.
    TextSink& pointer(const void* p)
    {
        if (!p)
            return *this << "(nil)";
        *this << "0x";
        return hex(reinterpret_cast<std::uintptr_t>(p), 1);
    }
    TextSink& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void flush()
    {
        if (!buffer_.empty())
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    void spill()
    {
        if (buffer_.size() >= kChunk)
            flush();
    }
    std::FILE* file_;
    std::string buffer_;
};
