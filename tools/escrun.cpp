// escrun SCRIPT FUNCTION [INTEGER...]: runs one function of a script file with the
// standard library and Print, then writes "=> " and the result's text form.
// Exit status: 0 done, 1 load or run error (message on standard error), 2 usage.

#include "esc/esc.h"
#include "esc/print.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: escrun SCRIPT FUNCTION [INTEGER...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::vector<esc::Value> args;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(argv[i], &end, 10);
        if (errno || end == argv[i] || *end)
            return usage();
        args.emplace_back(static_cast<std::int64_t>(v));
    }
    const std::string file = argv[1];
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << file << ": cannot read the script\n";
        return 1;
    }

    bool lineOpen = false;
    esc::Globals globals;
    esc::registerPrint(globals, [&](std::string_view bytes) {
        if (bytes.empty())
            return;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        lineOpen = bytes.back() != '\n';
    });
    esc::registerStandardLibrary(globals);
    try {
        esc::loadScript(globals, text.str(), file);
        const esc::Value result = esc::callByName(globals, argv[2], std::move(args));
        if (lineOpen)
            std::fputc('\n', stdout);
        std::printf("=> %s\n", esc::textForm(result).c_str());
    } catch (const esc::ScriptError& e) {
        std::fflush(stdout);
        std::cerr << e.message() << '\n';
        return 1;
    }
    return 0;
}
