// escfuzz CORPUS_DIR SEED COUNT OUT_FILE: generates and mutates scripts from the corpus
// (the conformance tables) and runs every definition of each with small limits. Before
// each run the script is written to OUT_FILE, so a crash or a hang leaves its input.
// Script errors are expected; anything else ending the process is a finding.

#include "esc/esc.h"
#include "esc/print.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace {

std::vector<std::string> corpus(const std::string& dir)
{
    std::vector<std::string> scripts;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path());
        std::string line, cur;
        bool inScript = false;
        while (std::getline(in, line)) {
            if (line.rfind("=== ", 0) == 0) {
                if (!cur.empty())
                    scripts.push_back(cur);
                cur.clear();
                inScript = true;
            } else if (line.rfind("--- ", 0) == 0)
                inScript = false;
            else if (inScript)
                cur += line + "\n";
        }
        if (!cur.empty())
            scripts.push_back(cur);
    }
    return scripts;
}

const char* kPieces[] = {"(", ")", "[", "]", "{", "}", ",", ";", ":", "?", ".", "@", "#", "!", "~", "&", "|", "^",
                         "+", "-", "*", "/", "%", "<", ">", "=", "==", "<<", ">>", "++", "--", "+=", "...", "&&",
                         "x", "a", "self", "void", "0", "-1", "1e308", "0x7fffffffffffffff", "\"s\"", "'c'", "\\",
                         "/*", "*/", "//", "\n", " ", "[1:-1]", "[0,]", "[]", ".k", ":g", "@(x){return x;}",
                         "f(", "main()", "* 1000000", "for (i in", "while (1)", "switch (x) { case 1: }",
                         "x = [x, x];", "x << x;", "f(f);", "return;", "break;", "continue;", "Print(x);"};

std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& all)
{
    const int rounds = 1 + static_cast<int>(rng() % 8);
    for (int r = 0; r < rounds; ++r) {
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
        case 0: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
        case 1: if (!s.empty()) s.erase(at, 1 + rng() % 8); break;
        case 2: if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng() % 256); break;
        case 3: { const std::string& o = all[rng() % all.size()]; std::size_t b = rng() % (o.size() + 1);
                  s.insert(at, o.substr(b, rng() % 64)); break; }
        case 4: if (!s.empty()) { std::size_t b = rng() % s.size(); s.insert(at, s.substr(b, rng() % 32)); } break;
        default: s.insert(at, std::string(1 + rng() % 80, "([{-!"[rng() % 5])); break;
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: escfuzz CORPUS_DIR SEED COUNT OUT_FILE\n";
        return 2;
    }
    const auto all = corpus(argv[1]);
    std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[2])));
    const long count = std::stol(argv[3]);
    for (long n = 0; n < count; ++n) {
        const std::string script = mutate(all[rng() % all.size()], rng, all);
        {
            std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
            out << script;
        }
        esc::Globals g;
        esc::registerPrint(g, [](std::string_view) {});
        esc::registerStandardLibrary(g);
        try {
            esc::loadScript(g, script, "fuzz.esc");
        } catch (const esc::ScriptError&) {
            continue;
        }
        std::vector<std::pair<std::string, int>> entries;
        for (std::size_t i = 0; i < g.size(); ++i)
            if (g.value(i).isLambda() && !g.value(i).lambda().native)
                entries.emplace_back(g.name(i), g.value(i).lambda().paramCount());
        for (const auto& [name, params] : entries) {
            std::vector<esc::Value> args;
            for (int i = 0; i < params; ++i)
                args.emplace_back(static_cast<std::int64_t>(rng() % 5) - 1);
            try {
                esc::callByName(g, name, std::move(args), 200000);
            } catch (const esc::ScriptError&) {
            }
        }
    }
    return 0;
}
