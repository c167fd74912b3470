// Bounded-time fuzzing of the VM tools' core, in process: the assembler, the
// disassembler, the header import, the define-line parser, the settings-file reader, the
// interpreter over the simulated memory, and the assembler view's loads and edits run in
// its simulator under odd targets get random and mutated input. Besides
// crashes (which the sanitizer build reports), each round checks what must always hold:
// an assembled program disassembles and assembles back to the same bytes, an imported
// header exports and imports back to the same program, and so on. A failing input is
// written to the findings folder and the run ends with status 1.
//
// Usage: fuzz_vmcore [--seconds N] [--seed N] [--findings DIR]

#include "vmide/asmcore.h"
#include "vmide/asmidemodel.h"
#include "vmide/headerfile.h"
#include "vmide/simulator.h"
#include "vmide/simmemory.h"
#include "vmide/targetdefinition.h"
#include "vmide/vminterp.h"

#include "comm/keyvaluefile.h"
#include "comm/scriptedprompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Each helper draws from this one generator, so an extra draw anywhere shifts all later input and
// an old seed no longer leads to the same round.
std::mt19937_64 rng;

// A number from 0 to n - 1. n must be above 0, since the remainder by 0 is undefined, so callers
// add 1 or test for empty text first.
int Pick(int n)
{
    return static_cast<int>(rng() % static_cast<unsigned>(n));
}

QString findingsDir = QStringLiteral("fuzz-findings");

// Ends the whole run at the first broken rule, so code after a call may rely on the rule that was
// checked.
[[noreturn]] void Finding(const char* what, const QString& input)
{
    QDir().mkpath(findingsDir);
    // The suffix comes from rng too: a repeated seed that reaches the same finding names the same
    // file and overwrites it.
    const QString path = QDir(findingsDir).filePath(QString("%1-%2.txt").arg(what).arg(rng() % 1000000));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(input.toUtf8());
    f.close();  // exit() below skips the destructor that would write the buffer
    std::fprintf(stderr, "finding: %s, input kept in %s\n", what, qPrintable(path));
    std::exit(1);
}

// Values at the edges of signed and unsigned 8 and 16 bits, one too large for 64 bits, and
// malformed ones such as a prefix without digits.
const char* const kNumbers[] = {"0", "1", "-1", "+7", "127", "128", "-128", "200", "255", "256", "-255", "-256",
                                "32767", "-32768", "65535", "-65535", "65536", "0x", "0x0", "0xff", "0X1F",
                                "0x100", "0xFFFF", "0x10000", "99999999999999999999", "00012", "1x", "-", "0x1g"};
// Comment marks stand here as loose halves, so a mutation can open a comment that nothing closes.
// The escaped bytes are UTF-8, hence fromUtf8 in RandomToken.
const char* const kPieces[] = {"$symbol", "main", " ", "\t", "\n", "\r\n", "\r", "//", "/*", "*/", "**/", "*", "/",
                               ",", "#define", "NIMBREL_SYM_", "NIMBREL_SYM__end", "NIMBREL_SECT_SRAM_DATA",
                               "NIMBREL_SECT_SRAM_BEGIN", "\xc3\xa9", "\xe2\x80\x83", "\x00", "\v"};

QString RandomToken(const OpcodeDescriptors& d)
{
    switch (Pick(4)) {
    case 0: return d[static_cast<std::uint8_t>(Pick(256))].mnemonic;
    case 1: return kNumbers[Pick(std::size(kNumbers))];
    case 2: return QString::fromUtf8(kPieces[Pick(std::size(kPieces))]);
    // Two times in three an ASCII character, control characters included, otherwise one below
    // 0x3000. That stays under the surrogates, so the UTF-8 copy Finding writes loses nothing.
    default: return QString(QChar(Pick(3) ? Pick(128) : Pick(0x3000)));
    }
}

// Applies one to six edits, each to the result of the one before, so the text may become empty
// halfway and grow again.
QString Mutate(QString text, const OpcodeDescriptors& d)
{
    const int edits = 1 + Pick(6);
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = text.isEmpty() ? 0 : Pick(static_cast<int>(text.size()));
        // The run stays inside the text: with 10 characters and at = 7, len is 1 to 3. In an empty
        // text both are 0, so removing and doubling do nothing while inserting and replacing still
        // add a token.
        const qsizetype len = text.isEmpty() ? 0 : 1 + Pick(static_cast<int>(std::min<qsizetype>(40, text.size() - at)));
        switch (Pick(5)) {
        case 0: text.insert(at, RandomToken(d)); break;
        case 1: text.remove(at, len); break;
        case 2: text.insert(at, text.mid(at, len)); break;
        case 3:
            if (!text.isEmpty())
                text[at] = QChar(Pick(128));
            break;
        default: text.replace(at, len, kNumbers[Pick(std::size(kNumbers))]); break;
        }
    }
    return text;
}

QByteArray RandomImage(int maxSize)
{
    QByteArray image(Pick(maxSize + 1), '\0');
    for (char& c : image)
        c = static_cast<char>(rng());
    return image;
}

// A valid program text: a random image disassembled with a few symbols.
QString ProgramText(AsmCore& core)
{
    QByteArray image;
    // The limit is drawn anew at each test, so the loop can stop at any size from 40 bytes and
    // surely stops from 239 on; short programs are the more likely.
    while (image.size() < 40 + Pick(200)) {
        const auto op = static_cast<std::uint8_t>(Pick(256));
        image.append(static_cast<char>(op));
        // Appends the operand bytes too, so the image ends on a whole instruction, unlike the one
        // CheckDisassembler makes.
        for (int i = 0; i < core.Descriptors()[op].size; ++i)
            image.append(static_cast<char>(rng()));
    }
    core.SetProgram(image, {{"main", 0}});
    return core.Disassemble().text;
}

// An assembled program whose symbols all lie at distinct instruction starts, in order,
// must come back from its disassembly with the same bytes (reserved opcodes as 8F).
void CheckAssembler(AsmCore& core, const QString& text)
{
    core.SetProgramStart(static_cast<std::uint16_t>(rng()));
    const AsmResult r = core.Assemble(text);
    // This count and the listing below are checked before the error is looked at: a failed
    // assembly too must report and list exactly the bytes it left in the image.
    if (r.bytes != core.Image().size())
        Finding("assembler-count", text);
    qsizetype listed = 0;
    QList<int> starts;
    for (const ListingRow& row : core.Listing()) {
        // The offset of a row is the sum of the sizes before it: rows of 1, 3 and 2 bytes start at
        // 0, 1 and 4.
        starts.append(static_cast<int>(listed));
        listed += row.bytes.size();
    }
    if (listed != core.Image().size())
        Finding("assembler-listing", text);
    if (!r.error.isEmpty())
        return;
    int previous = -1;
    for (const AsmSymbol& s : core.Symbols()) {
        // Ends the check without a finding when a symbol shares its predecessor's address or
        // points into an instruction. With starts 0, 1 and 4, a symbol at 2 does so.
        if (s.address == previous || !starts.contains(s.address))
            return;
        previous = s.address;
    }
    // Copied now, as are the symbols below, because assembling the disassembly replaces what the
    // core holds.
    QByteArray expected = core.Image();
    // The text carries only the mnemonic RESERVED, not which opcode it stood for. Only instruction
    // starts are changed, since an operand byte of the same value must come back as it was.
    for (const int start : starts)
        if (core.Descriptors()[static_cast<std::uint8_t>(expected[start])].mnemonic == QLatin1String("RESERVED"))
            expected[start] = '\x8F';
    const QList<AsmSymbol> symbols = core.Symbols();
    const DisasmResult back = core.Disassemble();
    // The order matters: Assemble runs in the second operand, so the image and symbols compared
    // after it are those of the second assembly.
    if (!back.error.isEmpty() || core.Assemble(back.text).error != QString() || core.Image() != expected
        || core.Symbols() != symbols)
        Finding("assembler-round-trip", text);
}

void CheckDisassembler(AsmCore& core)
{
    QList<AsmSymbol> symbols;
    const QByteArray image = RandomImage(300);
    // Up to three symbols in no order, at addresses from 0 to size + 1: for 10 bytes, 10 and 11
    // lie outside the image. The + 2 also keeps Pick's argument above 0 for an empty image.
    for (int i = Pick(4); i > 0; --i)
        symbols.append({QString("s%1").arg(i), Pick(static_cast<int>(image.size()) + 2)});
    core.SetProgram(image, symbols);
    const DisasmResult r = core.Disassemble();
    // The position may never pass the end, and may stop short of it only together with an error.
    if (r.position > image.size() || (r.error.isEmpty() && r.position != image.size()))
        Finding("disassembler-position", QString::fromLatin1(image.toHex()));
}

void CheckHeader(AsmCore& core, const QString& text)
{
    const HeaderImport r = ImportHdr(text);
    if (!r.ok) {
        // A failed import must hand over nothing but its message, so a caller cannot pick up half
        // a program.
        if (!r.image.isEmpty() || !r.symbols.isEmpty() || !r.error.startsWith(QLatin1String("Error: ")))
            Finding("import-failure-state", text);
        return;
    }
    if (r.image.size() > 0xFFFF)
        Finding("import-size", text);
    for (qsizetype i = 0; i < r.symbols.size(); ++i)
        if (r.symbols[i].address >= r.image.size() || (i > 0 && r.symbols[i].address < r.symbols[i - 1].address))
            Finding("import-symbols", text);
    // Runs for an empty image as well, but there only to see that it does not crash; the
    // comparison below leaves that case out.
    const HeaderImport again = ImportHdr(ExportHdr(r.image, r.symbols));
    if (!r.image.isEmpty() && (!again.ok || again.image != r.image || again.symbols != r.symbols))
        Finding("import-export-round-trip", text);
    core.SetProgram(r.image, r.symbols);
    core.Disassemble();
}

// Adds up the arguments modulo 65536. Reading all of them lets the sanitizer build notice a count
// or pointer that leads outside their storage.
std::uint16_t RandomUserCall(int, int count, const std::uint16_t* args, void*)
{
    std::uint16_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = static_cast<std::uint16_t>(sum + args[i]);
    return sum;
}

// Reports no finding of its own: it looks for crashes and bad memory accesses while code runs
// under odd limits and registers.
void CheckInterpreter(SimMemory& m, AsmCore& core, const QString& programText)
{
    static const std::uint16_t sizes[] = {0, 1, 2, 512, 0x3400, 0xFFFE, 0xFFFF};
    const auto size = [] { return Pick(3) ? sizes[Pick(std::size(sizes))] : static_cast<std::uint16_t>(rng()); };
    m.SetLimits(size(), size());
    // The memory object serves all rounds, and flags left from an earlier one would cut the step
    // loop below short.
    m.SetErrorFlags(0);
    QByteArray code = RandomImage(512);
    if (Pick(2) && core.Assemble(programText).error.isEmpty())
        code = core.Image();
    // One time in four the code starts at 0xFFF8 to 0xFFFF, so that it runs over the end of the
    // address space.
    const std::uint16_t at = Pick(4) ? 0 : static_cast<std::uint16_t>(0xFFFF - Pick(8));
    for (qsizetype i = 0; i < code.size(); ++i)
        m.Code()[static_cast<std::uint16_t>(at + i)] = static_cast<std::uint8_t>(code[i]);
    for (int i = 0; i < 64; ++i)
        m.Data()[static_cast<std::uint16_t>(rng())] = static_cast<std::uint8_t>(rng());
    VmState vm;
    vm.context = &m;
    vm.memRead = SimMemory::SimMemRead;
    vm.memWrite = SimMemory::SimMemWrite;
    vm.userCall = RandomUserCall;
    vm.ip = at;
    vm.sp = Pick(2) ? m.RamSize() : static_cast<std::uint16_t>(rng());
    vm.sfp = Pick(2) ? vm.sp : static_cast<std::uint16_t>(rng());
    if (Pick(2))
        VmInterrupt(vm, at);
    // Without an error all 3000 steps run. Once a flag is set, each further step has a chance of 7
    // in 8, so the interpreter is also tried for a few steps after an error.
    for (int step = 0; step < 3000 && (Pick(8) || m.ErrorFlags() == 0); ++step)
        VmStep(vm);
}

// The view's load of a header (or an edit of its text) and a run of the result: the
// listing row of ip always exists, the data memory below the stack starts with the image.
void CheckViewRun(AsmIdeModel& model, Simulator& sim, const QString& header, const QString& edit)
{
    static const std::uint16_t sizes[] = {0, 1, 2, 16, 512, 0x3400, 0xFFFE, 0xFFFF};
    const auto size = [] { return Pick(3) ? sizes[Pick(std::size(sizes))] : static_cast<std::uint16_t>(rng()); };
    TargetDefinition target;
    target.pgmStart = Pick(2) ? 0 : size();
    target.pgmSize = size();
    target.ramSize = size();
    model.SetTarget(target);
    // Built only when a finding needs it. The target is written along with both texts, because the
    // failure may depend on its sizes.
    const auto input = [&] {
        return QStringLiteral("start %1, size %2, ram %3\n").arg(target.pgmStart).arg(target.pgmSize).arg(target.ramSize) +
               header + QStringLiteral("\n---\n") + edit;
    };
    // One folder for the whole run. Being static, it is also removed when Finding calls exit,
    // which skips the destructors of locals.
    static const QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("view-load.hdr"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header.toUtf8()) < 0)
        return;
    // Writes out the buffer before LoadHeader opens the file by its path.
    file.close();
    model.Reset();
    model.LoadHeader(path);
    if (Pick(2))
        model.SetText(edit);
    const QByteArray image = model.Core().Image();
    sim.SetAutoRestart(Pick(2));
    sim.Start(target, model.Core(), model.LastAssembly().error.isEmpty(), Pick(2));
    for (int step = Pick(300); step > 0; --step) {
        // -1 is accepted as having no row; other values must index the current listing.
        if (sim.IpRow() < -1 || sim.IpRow() >= model.Core().Listing().size())
            Finding("view-ip-row", input());
        sim.Step();
    }
    // Started afresh because the steps above may have overwritten the data memory that is compared
    // next.
    sim.Start(target, model.Core(), false);
    // The start's call frame (two words) lies on top of the RAM.
    const int compared = std::min(static_cast<int>(image.size()), sim.RamRows() - 4);
    // With 16 rows of RAM at most 12 bytes are compared. With 2 rows compared is -2, which the
    // cast would turn into a huge length, hence the test above 0.
    if (compared > 0 && std::memcmp(sim.Memory().Data(), image.constData(), static_cast<std::size_t>(compared)) != 0)
        Finding("view-data-fill", input());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScriptedPrompts prompts;  // the load's warnings
    AsmIdeModel model;
    Simulator sim;
    double seconds = 10;
    unsigned long long seed = std::random_device{}();
    // Options come in pairs: an unknown one is skipped with its value, and a last one without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--findings"))
            findingsDir = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Printed before the first round, so that a run that crashes can be repeated with --seed.
    std::printf("seed %llu, %.0f s\n", seed, seconds);
    rng.seed(seed);

    // The core and the memory live through all rounds, so a failure can depend on earlier ones;
    // the seed then repeats it where the kept input alone may not.
    AsmCore core;
    SimMemory memory;
    const QString seedHeader = ExportHdr(QByteArray::fromHex("F0929B9C00FF0102"), {{"main", 0}, {"f", 3}});
    long long rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    // The time is checked only between rounds, so the last round runs to its end even when the
    // time is up.
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        ++rounds;
        const QString program = ProgramText(core);
        prompts.asked.clear();
        switch (Pick(8)) {
        case 0: CheckAssembler(core, program); break;
        case 1: CheckAssembler(core, Mutate(program, core.Descriptors())); break;
        // Up to 59 loose tokens, not derived from a valid program, with a line break after about
        // one in three.
        case 2: {
            QString text;
            for (int i = Pick(60); i > 0; --i)
                text += RandomToken(core.Descriptors()) + (Pick(3) ? " " : "\n");
            CheckAssembler(core, text);
            break;
        }
        case 3: CheckDisassembler(core); break;
        case 4: {
            core.Assemble(program);
            const QString header = ExportHdr(core.Image(), core.Symbols());
            // One header in four goes in unchanged, which must take the successful path; the
            // others are mutated from this round's header or the fixed one.
            CheckHeader(core, Pick(4) ? Mutate(Pick(2) ? header : seedHeader, core.Descriptors()) : header);
            ParseDefineLine(Mutate("#define KEY macro", core.Descriptors()));
            break;
        }
        case 5: {
            KeyValueFile file;
            const QString text = Mutate("TARGET_PGM_SIZE = 13312\r\nTARGET_NUMKEYWORDS = 2\r\nTARGET_KEYWORD1 = x\r\n",
                                        core.Descriptors());
            // Neither the parsed pairs nor the numbers are checked; this case only looks for
            // crashes.
            file.Parse(text.toUtf8());
            for (const auto& [key, value] : file.Pairs())
                ReadDecimal16(value);
            break;
        }
        case 6: CheckInterpreter(memory, core, Mutate(program, core.Descriptors())); break;
        default: {
            core.Assemble(program);
            const QString header = ExportHdr(core.Image(), core.Symbols());
            CheckViewRun(model, sim, Pick(3) ? Mutate(header, core.Descriptors()) : header,
                         Mutate(program, core.Descriptors()));
            break;
        }
        }
    }
    std::printf("%lld rounds, no finding\n", rounds);
    return 0;
}
