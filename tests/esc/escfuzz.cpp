// escfuzz CORPUS_DIR SEED COUNT OUT_FILE: generates and mutates scripts from the corpus
// (the conformance tables) and runs every definition of each with small limits. Before
// each run the script is written to OUT_FILE, so a crash or a hang leaves its input.
// Script errors are expected; anything else ending the process is a finding.

#include "esc/esc.h"
#include "esc/print.h"
#include "escmutator.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: escfuzz CORPUS_DIR SEED COUNT OUT_FILE\n";
        return 2;
    }
    const auto all = escmutator::corpus(argv[1]);
    std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[2])));
    const long count = std::stol(argv[3]);
    for (long n = 0; n < count; ++n) {
        const std::string script = escmutator::mutate(all[rng() % all.size()], rng, all);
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
