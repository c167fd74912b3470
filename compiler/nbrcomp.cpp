// nbrcomp2: compiles one preprocessed VM-language source into a VM image and five
// companion files beside it. Diagnostics go to standard error; nothing to standard output.

#include "insn.h"
#include "lexer.h"
#include "nbrcomp.h"
#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int yyparse();

// Leaving through std::exit flushes and closes streams that are still open, so a partly written
// output file stays on disk.
void nbr_fail(int status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(status);
}

void nbr_internal_error(const char* what)
{
    nbr_fail(3, "Internal error: %s\n", what);
}

namespace {

// The name needs at least one character before the suffix: "a.nbr" passes, ".nbr" does not. The
// length test comes first so that name + length - 4 never points before the string.
bool accepted_source_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    return name[0] != '-' && length > 4 && std::strcmp(name + length - 4, ".nbr") == 0;
}

// Reads the whole source. Line ends are taken as a text-mode read takes them: a carriage
// return before a line feed is dropped.
std::string read_source(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        nbr_fail(2, "Cannot read `%s': %s\n", path, std::strerror(errno));
    std::string raw;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        raw.append(chunk, n);
    if (std::ferror(file)) {
        // fclose may change errno, so the read error is saved first.
        const int error = errno;
        std::fclose(file);
        nbr_fail(2, "Cannot read `%s': %s\n", path, std::strerror(error));
    }
    std::fclose(file);

    std::string text;
    text.reserve(raw.size());
    // Only a carriage return directly before a line feed goes: CR CR LF becomes CR LF, and a lone
    // one at the end stays.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text.push_back(raw[i]);
    return text;
}

std::FILE* create_output(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        nbr_fail(1, "Cannot write `%s': %s\n", path.c_str(), std::strerror(errno));
    return file;
}

// Buffered bytes may reach the disk only in fclose, so its result counts as much as the earlier
// error flag. The file is closed in both cases.
void close_output(std::FILE* file, const std::string& path)
{
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (std::fclose(file) != 0 || failed)
        nbr_fail(1, "Cannot write `%s': %s\n", path.c_str(), std::strerror(failed ? error : errno));
}

template <class Writer>
void write_output(const std::string& path, Writer writer)
{
    std::FILE* file = create_output(path);
    writer(file);
    close_output(file, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !accepted_source_name(argv[1])) {
        std::fprintf(stderr, "Usage: %s [filename].nbr\n", argc > 0 ? argv[0] : "nbrcomp2");
        return 1;
    }
    const std::string source = argv[1];
    // Cuts the 4 characters of ".nbr"; "dir/prog.nbr" gives "dir/prog", so the outputs land beside
    // the source.
    const std::string stem = source.substr(0, source.size() - 4);

    lexer_set_input(read_source(source.c_str()));
    // A nonzero result ends the run here, before the first output file is created.
    if (yyparse() != 0)
        nbr_internal_error("the parser stopped without a message");

    write_output(stem + ".ast", [](std::FILE* f) { insn_dump(f, codegen_insn); });
    write_output(stem + ".dbg", write_debug);
    write_output(stem + ".sym", write_symbols);
    write_output(stem + ".bin", write_binfile);
    const std::string header = stem + ".hdr";
    std::FILE* file = create_output(header);
    // write_header returns an address, or a negative number when there is nothing to report, which
    // is why write_output is not used here. The header is closed before the check, so it remains
    // on disk after a failure while the .ihx file is not written.
    const long uncovered = write_header(file);
    close_output(file, header);
    if (uncovered >= 0)
        nbr_fail(1, "Data at 0x%04lx is not covered by any section!\n", uncovered);
    write_output(stem + ".ihx", write_intelhex);
    return 0;
}
