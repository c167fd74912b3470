// nbrcpp2: the preprocessor of the VM build. It runs the system's C preprocessor "cpp"
// with "-undef" before its own arguments, so that "unix" and "linux" stay words of the
// program instead of becoming 1. What cpp writes and its exit status pass through
// unchanged. When cpp fails, the output file named by "-o" is removed: the build takes
// the existence of that file for success.
//
//     nbrcpp2 -w -nostdinc -o OUTPUT SOURCE
//
// No shell is involved: cpp receives the arguments as they are. Nor does cpp get the
// variables that add include folders or write dependency files: only the project's
// files may come into a build, whatever the user's shell has set.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The output path as cpp reads it: the argument after "-o", or the rest of "-oPATH".
std::string OutputPath(int argc, char** argv)
{
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            path = argv[++i];
        else if (arg.size() > 2 && arg.compare(0, 2, "-o") == 0)
            path = arg.substr(2);
    }
    return path;
}

// What cpp would read from the environment to look for files elsewhere or to write
// dependency lists.
bool IsPreprocessorVariable(const char* entry)
{
    static const char* const names[] = {"CPATH",          "C_INCLUDE_PATH",      "CPLUS_INCLUDE_PATH",
                                        "OBJC_INCLUDE_PATH", "OBJCPLUS_INCLUDE_PATH", "DEPENDENCIES_OUTPUT",
                                        "SUNPRO_DEPENDENCIES"};
    for (const char* name : names) {
        const std::size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = "cpp";
    std::string undef = "-undef";
    std::vector<char*> args{program.data(), undef.data()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!IsPreprocessorVariable(*entry))
            environment.push_back(*entry);
    environment.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "cpp", nullptr, nullptr, args.data(), environment.data());
    if (spawned != 0) {
        std::fprintf(stderr, "nbrcpp2: cannot run cpp: %s\n", std::strerror(spawned));
        return 127;
    }
    int code = 127;
    for (int status = 0;;) {
        if (waitpid(child, &status, 0) == child) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (errno != EINTR) {
            std::fprintf(stderr, "nbrcpp2: lost cpp: %s\n", std::strerror(errno));
            break;
        }
    }
    if (code != 0) {
        const std::string output = OutputPath(argc, argv);
        if (!output.empty() && output != "-")
            unlink(output.c_str());
    }
    return code;
}
