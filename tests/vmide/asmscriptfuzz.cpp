// asmscriptfuzz CORPUS_DIR SEED COUNT OUT_FILE: scripts run where the assembler view runs
// them. Each script is either a mutated one from the corpus (the interpreter's
// conformance tables) or a call of one of the view's library functions with arguments of
// every kind, and runs through the simulator: the start hooks, the user functions of a
// small program, the "Scripts" menu and every definition without parameters, with the
// dialogs answered at random. Before each run the script is written to OUT_FILE, which is
// also the script path, so a crash or a hang leaves its input. Script errors are
// expected; anything else ending the process is a finding.

#include "vmide/asmcore.h"
#include "vmide/asmesclibrary.h"
#include "vmide/asmscriptstate.h"
#include "vmide/simulator.h"

#include "comm/scriptedprompts.h"
#include "escmutator.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>

namespace {

// Arguments of every kind: edge numbers, strings, arrays, a map, a lambda, void, and
// paths that are no regular file.
const char* const kArguments[] = {
    "0", "1", "-1", "3", "4", "255", "256", "-32768", "65535", "65536", "2147483647", "2147483648", "-2147483649",
    "9223372036854775807", "1e308", "1e308 * 10", "-1e308 * 10", "(1e308 * 10) - (1e308 * 10)", "0.5", "2.7", "-2.7",
    "void", "\"\"", "\"abc\"", "\"\\xff\\x00\\x80\"", "\"Gr\xc3\xbc\xc3\x9f" "e\"", "\"f.txt\"", "\"/dev/zero\"",
    "\"/\"", "\"no/such/dir/f\"", "\"*.txt|*.*\"", "[]", "[255, 0, 300, -1]", "[[1], [2]]", "[0.5, \"x\"]",
    "{\"k\": 1}", "{}", "@(x) { return x; }", "\"1,2,,3\"", "\"0x10\"", "[1] * 70000"};
// What a dialog answers, when it is asked something.
const char* const kAnswers[] = {"", "0", "12", "-5", "0x10", "1e999", "1,2,,3", "abc", "-2147483649", "2.5", "\xff"};

std::string LibraryCall(const std::vector<std::pair<std::string, int>>& natives, std::mt19937& rng)
{
    const auto& [name, params] = natives[rng() % natives.size()];
    int count = params;
    if (rng() % 8 == 0)
        count += rng() % 2 ? 1 : -1;  // a wrong arity now and then
    std::string call = name + "(";
    for (int i = 0; i < count; ++i) {
        call += i ? ", " : "";
        // A port name that is no device: the fuzzer never opens a real port.
        call += name == "SerialOpen" && i == 0 ? "\"no-such-port\"" : kArguments[rng() % std::size(kArguments)];
    }
    call += ")";
    return "test() { x = " + call + "; Print(x); return x; }\n"
           "function0(a, b) { return " + call + "; }\n"
           "menu() { AddMenuItem(\"t\", \"test\"); AddMenuSeparator(); }\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: asmscriptfuzz CORPUS_DIR SEED COUNT OUT_FILE\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto all = escmutator::corpus(argv[1]);
    std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[2])));
    const long count = std::stol(argv[3]);
    const QString scriptPath = QString::fromLocal8Bit(argv[4]);

    ScriptedPrompts prompts;
    AsmScriptState state;
    Simulator sim;
    sim.SetLibrary([&](esc::Globals& g) { AsmEscLibrary(g, state, sim); });
    sim.SetScriptPath(scriptPath);
    sim.SetOperationLimit(200000);
    state.poll = [&] { return sim.Poll(); };
    sim.SetSinks({[](const QString&) {}, {}, {}});
    AsmScriptState::MenuBuilder menu{[](const QString&, const QString&) {}, [] {}};

    std::vector<std::pair<std::string, int>> natives;
    {
        esc::Globals g;
        AsmEscLibrary(g, state, sim);
        for (std::size_t i = 0; i < g.size(); ++i)
            if (g.value(i).isLambda())
                natives.emplace_back(g.name(i), g.value(i).lambda().paramCount());
    }
    // Calls fn0 and fn3 with a few arguments, then ends.
    AsmCore program;
    program.Assemble("$symbol main\npush16s -1\npush8u 7\npush8u 2\nfn0\npop\npush8u 0\nfn3\nret\n");
    TargetDefinition target;
    target.ramSize = 512;

    for (long n = 0; n < count; ++n) {
        const std::string script = rng() % 2 ? LibraryCall(natives, rng)
                                             : escmutator::mutate(all[rng() % all.size()], rng, all);
        {
            std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
            out << script;
        }
        prompts.asked.clear();
        prompts.answers.clear();
        for (int i = 0; i < 4; ++i)
            prompts.answers << QString::fromUtf8(kAnswers[rng() % std::size(kAnswers)]);
        sim.Start(target, program, true, rng() % 2);
        for (int i = 0; i < 12; ++i)
            sim.Step();
        state.menu = &menu;
        sim.RunScriptFunction("menu");
        state.menu = nullptr;

        esc::Globals g;
        try {
            esc::loadScript(g, script, "fuzz.esc");
        } catch (const esc::ScriptError&) {
            continue;
        }
        for (std::size_t i = 0; i < g.size(); ++i)
            if (g.value(i).isLambda() && !g.value(i).lambda().native && g.value(i).lambda().paramCount() == 0)
                sim.RunScriptFunction(QString::fromStdString(g.name(i)));
    }
    return 0;
}
