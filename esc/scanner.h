#pragma once
// Cuts script text into tokens. Errors are raised as located faults.

#include <cstdint>
#include <string>
#include <string_view>

namespace esc {

enum class Tok : std::uint8_t { End, Name, Keyword, Int, Double, String, Punct };

struct Token {
    Tok type = Tok::End;
    std::string text;          // names, keywords and punctuation; string bytes for strings
    std::int64_t ival = 0;
    double dval = 0;
    int line = 1;
    std::size_t begin = 0;     // byte offsets into the source
    std::size_t end = 0;

    bool is(std::string_view punctOrKeyword) const
    {
        return (type == Tok::Punct || type == Tok::Keyword) && text == punctOrKeyword;
    }
};

class Scanner {
public:
    Scanner(std::string_view source, std::string file, int firstLine = 1);

    Token next();
    const std::string& file() const { return file_; }
    std::string_view source() const { return src_; }
    [[noreturn]] void error(int line, std::string text) const;

private:
    void skipSpace();
    Token number();
    Token quoted(char quote);
    int escape(int line);

    std::string_view src_;
    std::string file_;
    std::size_t pos_ = 0;
    int line_;
};

bool isReserved(std::string_view word);

} // namespace esc
