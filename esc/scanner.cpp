/*
 * Turns script text into one token per call of next(), moving a single read position and line
 * count forward through the source. next() skips blanks and comments, then picks the kind of token
 * from its first character; the number and quote helpers advance the same position themselves. At
 * the end of the text it returns an End token, and does so again on further calls. Malformed input
 * leaves through error(), which throws. The source is held as a view, so its text must outlive the
 * scanner.
 */
#include "esc/scanner.h"

#include "esc/value.h"

#include <array>
#include <cstdlib>

namespace esc {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Gives -1 for a character that is not a hex digit, so callers test and convert with one function.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::array<std::string_view, 14> kWords = {"void", "self", "if", "else", "while", "do", "for", "in",
                                                     "break", "continue", "return", "switch", "case", "default"};

// Longest first, so that "..." wins over ".".
constexpr std::array<std::string_view, 17> kLongPunct = {"...", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>",
                                                         "++", "--", "+=", "-=", "*=", "/=", "%="};
// Tried only after the long list has failed, so "<" is a token of its own only when "<=" and "<<"
// did not match.
constexpr std::string_view kShortPunct = "()[]{},;:?.@#!~&|^+-*/%<>=";

} // namespace

bool isReserved(std::string_view word)
{
    for (std::string_view w : kWords)
        if (w == word)
            return true;
    return false;
}

Scanner::Scanner(std::string_view source, std::string file, int firstLine)
    : src_(source), file_(std::move(file)), line_(firstLine)
{
}

// The line is a parameter because a comment or string is reported where it starts, which may not
// be where line_ stands now.
void Scanner::error(int line, std::string text) const
{
    throw ScriptFault{std::move(text), true, file_, line};
}

void Scanner::skipSpace()
{
    while (pos_ < src_.size()) {
        const char c = src_[pos_];
        if (isSpace(c)) {
            if (c == '\n')
                ++line_;
            ++pos_;
        } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
            // The newline itself is left for the next round of the loop, which counts it.
            while (pos_ < src_.size() && src_[pos_] != '\n')
                ++pos_;
        } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
            const int start = line_;
            pos_ += 2;
            for (;;) {
                if (pos_ + 1 >= src_.size())
                    error(start, "unterminated comment");
                if (src_[pos_] == '*' && src_[pos_ + 1] == '/') {
                    pos_ += 2;
                    break;
                }
                if (src_[pos_] == '\n')
                    ++line_;
                ++pos_;
            }
        } else
            return;
    }
}

Token Scanner::next()
{
    skipSpace();
    Token t;
    t.line = line_;
    t.begin = pos_;
    if (pos_ >= src_.size()) {
        t.end = pos_;
        return t;
    }
    const char c = src_[pos_];
    if (isLetter(c)) {
        std::size_t e = pos_;
        while (e < src_.size() && (isLetter(src_[e]) || isDigit(src_[e])))
            ++e;
        t.text = std::string(src_.substr(pos_, e - pos_));
        // The whole word is read before the lookup, so "format" is a name although it begins with
        // "for".
        t.type = isReserved(t.text) ? Tok::Keyword : Tok::Name;
        pos_ = e;
    } else if (isDigit(c)) {
        t = number();
        // number() does not set the line, and its token replaces the one prepared above.
        t.line = line_;
    } else if (c == '"' || c == '\'') {
        t = quoted(c);
    } else {
        for (std::string_view p : kLongPunct) {
            // An empty entry would match at every position and yield a token that never advances,
            // so it is passed over.
            if (!p.empty() && src_.substr(pos_, p.size()) == p) {
                t.type = Tok::Punct;
                t.text = std::string(p);
                break;
            }
        }
        if (t.type != Tok::Punct && kShortPunct.find(c) != std::string_view::npos) {
            t.type = Tok::Punct;
            t.text = std::string(1, c);
        }
        if (t.type != Tok::Punct)
            error(line_, std::string("unexpected '") + c + "'");
        pos_ += t.text.size();
    }
    t.end = pos_;
    return t;
}

// Reads an unsigned literal; a sign is a separate punctuation token. The prefix selects hex or
// binary, a dot or exponent makes a double, and a leading zero on a plain integer means octal.
Token Scanner::number()
{
    Token t;
    const std::size_t start = pos_;
    t.begin = start;
    auto bad = [&](const char* text) { error(line_, text); };
    // A letter or digit directly after the literal is an error, so "12ab" and "0b12" fail instead
    // of splitting into two tokens.
    auto finish = [&] {
        if (pos_ < src_.size() && (isLetter(src_[pos_]) || isDigit(src_[pos_])))
            bad("invalid number");
    };
    if (src_[pos_] == '0' && pos_ + 1 < src_.size() && (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X' ||
                                                        src_[pos_ + 1] == 'b' || src_[pos_ + 1] == 'B')) {
        const bool hex = src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X';
        const int bits = hex ? 4 : 1;
        pos_ += 2;
        std::uint64_t v = 0;
        int digits = 0;
        for (; pos_ < src_.size(); ++pos_) {
            const int d = hex ? hexValue(src_[pos_]) : (src_[pos_] == '0' || src_[pos_] == '1' ? src_[pos_] - '0' : -1);
            if (d < 0)
                break;
            // The bits about to be shifted out must be zero. Leading zeros therefore cost nothing,
            // while a 17th significant hex digit fails.
            if (v >> (64 - bits))
                bad("number too large");
            v = (v << bits) | static_cast<unsigned>(d);
            ++digits;
        }
        if (!digits)
            bad("invalid number");
        finish();
        t.type = Tok::Int;
        // The 64 bits are kept as they are, so 0xFFFFFFFFFFFFFFFF becomes -1.
        t.ival = static_cast<std::int64_t>(v);
        return t;
    }
    while (pos_ < src_.size() && isDigit(src_[pos_]))
        ++pos_;
    bool isFloat = false;
    // A dot followed by another dot is not part of the number, so "1..." scans as 1 and then
    // "...".
    if (pos_ < src_.size() && src_[pos_] == '.' && !(pos_ + 1 < src_.size() && src_[pos_ + 1] == '.')) {
        isFloat = true;
        ++pos_;
        while (pos_ < src_.size() && isDigit(src_[pos_]))
            ++pos_;
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        isFloat = true;
        ++pos_;
        if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-'))
            ++pos_;
        if (!(pos_ < src_.size() && isDigit(src_[pos_])))
            bad("invalid number");
        while (pos_ < src_.size() && isDigit(src_[pos_]))
            ++pos_;
    }
    finish();
    const std::string text(src_.substr(start, pos_ - start));
    if (isFloat) {
        t.type = Tok::Double;
        t.dval = std::strtod(text.c_str(), nullptr);
        return t;
    }
    // "017" gives 1 * 8 + 7 = 15 and "08" is an error. A lone "0" takes the decimal path, and
    // "017.5" has already returned as a double.
    if (text.size() > 1 && text[0] == '0') {
        std::uint64_t v = 0;
        for (char d : text) {
            if (d > '7')
                bad("invalid number");
            // Multiplying by 8 shifts out three bits, so the top three must still be clear.
            if (v >> 61)
                bad("number too large");
            v = v * 8 + static_cast<unsigned>(d - '0');
        }
        t.type = Tok::Int;
        t.ival = static_cast<std::int64_t>(v);
        return t;
    }
    std::uint64_t v = 0;
    bool big = false;
    for (char d : text) {
        const unsigned digit = static_cast<unsigned>(d - '0');
        // Tests before multiplying that v * 10 + digit stays within INT64_MAX: 9223372036854775807
        // passes, while a final 8 sets big and the literal becomes a double.
        if (v > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10) {
            big = true;
            break;
        }
        v = v * 10 + digit;
    }
    if (big) {
        t.type = Tok::Double;
        t.dval = std::strtod(text.c_str(), nullptr);
    } else {
        t.type = Tok::Int;
        t.ival = static_cast<std::int64_t>(v);
    }
    return t;
}

// Decodes one escape to a byte value from 0 to 255 and leaves the position after it.
int Scanner::escape(int line)
{
    // pos_ is just past the backslash.
    if (pos_ >= src_.size())
        error(line, "invalid escape sequence");
    const char c = src_[pos_++];
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'a': return '\a';
    case 'b': return '\b';
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case '?': return '?';
    case 'x': {
        int v = 0, n = 0;
        // Takes at most two hex digits, so "\x414" is the byte 0x41 followed by the character 4.
        while (n < 2 && pos_ < src_.size() && hexValue(src_[pos_]) >= 0) {
            v = v * 16 + hexValue(src_[pos_++]);
            ++n;
        }
        if (!n)
            error(line, "invalid escape sequence");
        return v;
    }
    default:
        if (c >= '0' && c <= '7') {
            int v = c - '0', n = 1;
            while (n < 3 && pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '7') {
                v = v * 8 + (src_[pos_++] - '0');
                ++n;
            }
            // Three octal digits can exceed a byte: "\377" is 255 and passes, "\400" is 256 and
            // fails.
            if (v > 255)
                error(line, "invalid escape sequence");
            return v;
        }
        error(line, "invalid escape sequence");
    }
}

Token Scanner::quoted(char quote)
{
    Token t;
    t.begin = pos_;
    t.line = line_;
    ++pos_;
    std::string bytes;
    for (;;) {
        // A raw newline ends the literal with an error, so quoted text stays on one line and line_
        // needs no update here.
        if (pos_ >= src_.size() || src_[pos_] == '\n')
            error(t.line, quote == '"' ? "unterminated string" : "invalid character literal");
        const char c = src_[pos_];
        if (c == quote) {
            ++pos_;
            break;
        }
        if (c == '\\') {
            ++pos_;
            bytes += static_cast<char>(escape(t.line));
        } else {
            bytes += c;
            ++pos_;
        }
    }
    if (quote == '\'') {
        // Counted after escapes are decoded, so '\n' is one byte, while '' and 'ab' are errors.
        if (bytes.size() != 1)
            error(t.line, "invalid character literal");
        t.type = Tok::Int;
        // Going through unsigned char keeps the value in 0 to 255, so '\xFF' is 255 and not -1.
        t.ival = static_cast<unsigned char>(bytes[0]);
    } else {
        t.type = Tok::String;
        t.text = std::move(bytes);
    }
    return t;
}

} // namespace esc
