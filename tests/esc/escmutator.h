/*
 * Turns table files into a list of scripts and derives damaged variants from it. The list is built
 * once by reading a directory, then passed to each mutation, which splices in pieces of other
 * scripts from it. The caller owns the random generator and its state advances with each draw, so
 * a variant depends on all draws before it.
 */
#pragma once
// Script inputs for the interpreter's fuzzers: the scripts of the conformance tables as
// a corpus, and random edits of them that keep enough shape to get past the parser now
// and then.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace escmutator {

inline std::vector<std::string> corpus(const std::string& dir)
{
    std::vector<std::string> scripts;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path());
        std::string line, cur;
        bool inScript = false;
        while (std::getline(in, line)) {
            if (line.rfind("=== ", 0) == 0) {
                // A new header closes the script before it; empty ones are dropped.
                if (!cur.empty())
                    scripts.push_back(cur);
                cur.clear();
                inScript = true;
            } else if (line.rfind("--- ", 0) == 0)
                inScript = false;
            else if (inScript)
                cur += line + "\n";
        }
        // No header follows the last script of a file, so it is stored here.
        if (!cur.empty())
            scripts.push_back(cur);
    }
    return scripts;
}

inline const char* const kPieces[] = {"(", ")", "[", "]", "{", "}", ",", ";", ":", "?", ".", "@", "#", "!", "~", "&", "|", "^",
                         "+", "-", "*", "/", "%", "<", ">", "=", "==", "<<", ">>", "++", "--", "+=", "...", "&&",
                         "x", "a", "self", "void", "0", "-1", "1e308", "0x7fffffffffffffff", "\"s\"", "'c'", "\\",
                         "/*", "*/", "//", "\n", " ", "[1:-1]", "[0,]", "[]", ".k", ":g", "@(x){return x;}",
                         "f(", "main()", "* 1000000", "for (i in", "while (1)", "switch (x) { case 1: }",
                         "x = [x, x];", "x << x;", "f(f);", "return;", "break;", "continue;", "Print(x);"};

// Applies one to eight edits to its own copy of s. The list must not be empty, since case 3 takes
// an index modulo its size.
inline std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& all)
{
    const int rounds = 1 + static_cast<int>(rng() % 8);
    for (int r = 0; r < rounds; ++r) {
        // May equal the size, which appends on insert and erases nothing; only the overwrite in
        // case 2 has to exclude it.
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
        case 0: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
        case 1: if (!s.empty()) s.erase(at, 1 + rng() % 8); break;
        case 2: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng() % 256); break;
        case 3: { const std::string& o = all[rng() % all.size()]; std::size_t b = rng() % (o.size() + 1);
                  s.insert(at, o.substr(b, rng() % 64)); break; }
        case 4: if (!s.empty()) { std::size_t b = rng() % s.size(); s.insert(at, s.substr(b, rng() % 32)); } break;
        // A run of up to 80 equal openers or prefix operators drives the parser into deep nesting.
        default: s.insert(at, std::string(1 + rng() % 80, "([{-!"[rng() % 5])); break;
        }
    }
    return s;
}

} // namespace escmutator
