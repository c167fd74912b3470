#pragma once
// Buffered writing of the output files: the tree dump of a large program runs to tens of
// megabytes, so lines are collected and handed to the file in large pieces.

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
