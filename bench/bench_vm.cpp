// The VM tools' speed: interpreter steps per second on a program compiled by nbrcomp2
// (target: 50 million or more with a plain host), and one assembly plus one disassembly
// of a program that fills the default program size (target: under 50 ms). Prints a
// table; run it from a Release build.
#include "vmide/asmcore.h"
#include "vmide/headerfile.h"
#include "vmide/simmemory.h"
#include "vmide/targetdefinition.h"
#include "vmide/vminterp.h"

#include "comm/runcommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Each run of main does 200 * 64 = 12800 inner passes. An addition is at most 255 and 10000 comes
// off once s passes it, so s never exceeds 10255 and stays within a signed 16-bit word. buf is not
// cleared by main, so a later run goes on from the values the last one left.
const char* kProgram = R"(
array16 buf[64];
global total;
function mix(a, b) { return (a * 31 + b) ^ (a >> 3); }
function main() {
  local i, j, s;
  s = 0;
  for (j = 0; j < 200; j++) {
    for (i = 0; i < 64; i++) {
      buf[i] = mix(buf[i], i + j);
      s += buf[i] & 0xFF;
      if (s > 10000) s -= 10000;
    }
  }
  total = s;
  $uf0(s);
}
)";

// Works through files in a temporary folder: the source is written there, the compiler runs with
// it as working directory, and the bench.hdr it leaves is parsed before the folder goes. A failure
// returns a default HeaderImport; the caller looks at ok before using the image.
HeaderImport CompileProgram()
{
    QTemporaryDir dir;
    QFile source(dir.filePath("bench.nbr"));
    if (!source.open(QIODevice::WriteOnly))
        return {};
    source.write(kProgram);
    // Closed before the compiler starts, so that buffered text has reached the disk when the other
    // process reads it.
    source.close();
    CommandOptions options;
    options.workingDirectory = dir.path();
    QByteArray output;
    if (RunCommand(QStringLiteral(NBRCOMP2_PATH), {"bench.nbr"}, options, &output) != 0) {
        std::fprintf(stderr, "nbrcomp2 failed: %s\n", output.constData());
        return {};
    }
    QFile header(dir.filePath("bench.hdr"));
    if (!header.open(QIODevice::ReadOnly))
        return {};
    return ImportHdr(QString::fromUtf8(header.readAll()));
}

// The plainest host: two arrays, no limits.
struct PlainHost {
    // 65536 bytes cover every 16-bit address, which is why Read and Write need no range check.
    std::vector<std::uint8_t> code = std::vector<std::uint8_t>(65536);
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(65536);

    static std::uint16_t Read(std::uint16_t a, int mode, void* c)
    {
        auto& h = *static_cast<PlainHost*>(c);
        const std::uint8_t* m = (mode & VmCodeByte) ? h.code.data() : h.data.data();
        // Words lie high byte first: 0x12 at 0x0010 and 0x34 at 0x0011 read as 0x1234. The cast
        // wraps the second address, so a word at 0xFFFF takes its low byte from 0 and not from
        // beyond the array.
        return (mode & VmDataWord) ? static_cast<std::uint16_t>(m[a] << 8 | m[std::uint16_t(a + 1)]) : m[a];
    }
    // Stores go to data whatever the mode says, so a running program cannot alter its code.
    static void Write(std::uint16_t a, std::uint16_t v, int mode, void* c)
    {
        auto& h = *static_cast<PlainHost*>(c);
        if (mode & VmDataWord) {
            h.data[a] = static_cast<std::uint8_t>(v >> 8);
            h.data[std::uint16_t(a + 1)] = static_cast<std::uint8_t>(v);
        } else {
            h.data[a] = static_cast<std::uint8_t>(v);
        }
    }
};

std::uint16_t NoUserCall(int, int, const std::uint16_t*, void*)
{
    return 0;
}

// Runs main to its end again and again for about a second; steps per second.
double StepsPerSecond(VmState vm, std::uint16_t entry, std::uint16_t stackTop, const SimMemory* sim)
{
    long long steps = 0;
    const auto start = Clock::now();
    do {
        // 0xFFFF marks the end of a run: it is put in ip before VmInterrupt enters main, and the
        // inner loop steps until ip holds it again. Without the reset of ip and the stack
        // registers, runs would not start alike.
        vm.ip = 0xFFFF;
        vm.sp = vm.sfp = stackTop;
        VmInterrupt(vm, entry);
        while (vm.ip != 0xFFFF) {
            VmStep(vm);
            ++steps;
        }
        // Error flags and clock are looked at once per run, not per step, to keep their cost out
        // of the measured loop.
        if (sim && sim->ErrorFlags()) {
            std::fprintf(stderr, "memory error %d\n", sim->ErrorFlags());
            return 0;
        }
    } while (Seconds(start) < 1.0);
    // The clock is read again because the last run ends past the second; its steps count, so its
    // time must too.
    return static_cast<double>(steps) / Seconds(start);
}

void BenchInterpreter()
{
    const HeaderImport program = CompileProgram();
    if (!program.ok) {
        std::fprintf(stderr, "no program: %s\n", qPrintable(program.error));
        return;
    }
    AsmCore core;
    core.SetProgram(program.image, program.symbols);
    const std::uint16_t entry = core.GetMainEntry();

    PlainHost plain;
    // The image goes into both arrays because Read picks code or data by the mode, and the
    // program's initial data must be found in either.
    std::copy(program.image.begin(), program.image.end(), plain.code.begin());
    std::copy(program.image.begin(), program.image.end(), plain.data.begin());
    VmState vm;
    vm.context = &plain;
    vm.memRead = PlainHost::Read;
    vm.memWrite = PlainHost::Write;
    vm.userCall = NoUserCall;
    const double plainRate = StepsPerSecond(vm, entry, 0x2000, nullptr);

    SimMemory sim;
    const TargetDefinition target;
    sim.SetLimits(target.pgmSize, 0x2000);
    std::copy(program.image.begin(), program.image.end(), sim.Code());
    std::copy(program.image.begin(), program.image.end(), sim.Data());
    // Only the host changes here. StepsPerSecond took its copy of vm, so the registers are as
    // before the first measurement, and the stack top is the same 0x2000.
    vm.context = &sim;
    vm.memRead = SimMemory::SimMemRead;
    vm.memWrite = SimMemory::SimMemWrite;
    const double simRate = StepsPerSecond(vm, entry, 0x2000, &sim);

    std::printf("interpreter, %lld-byte compiled program\n", static_cast<long long>(program.image.size()));
    std::printf("  plain host           %8.1f million steps/s  (target >= 50)  %s\n", plainRate / 1e6,
                plainRate >= 50e6 ? "ok" : "BELOW TARGET");
    std::printf("  simulated memory     %8.1f million steps/s\n", simRate / 1e6);
}

// Every opcode in turn with varying operands, a symbol now and then, up to the size.
QByteArray FullImage(int size, const OpcodeDescriptors& d, QList<AsmSymbol>* symbols)
{
    QByteArray image;
    symbols->append({"main", 0});
    for (int n = 0;; ++n) {
        const auto op = static_cast<std::uint8_t>(n % 256);
        // Stops at the first instruction that does not fit, so the image may end a little short:
        // with size 100 and 98 bytes filled, an opcode with two operand bytes would need 101.
        if (image.size() + 1 + d[op].size > size)
            break;
        // Taken before the opcode is appended, so the label (the first at n = 39) names the start
        // of an instruction and never an operand.
        if (n % 40 == 39)
            symbols->append({QString("label%1").arg(n), static_cast<int>(image.size())});
        image.append(static_cast<char>(op));
        // Only the low byte is kept: n = 40 gives 280, stored as 24, then 25.
        for (int i = 0; i < d[op].size; ++i)
            image.append(static_cast<char>(n * 7 + i));
    }
    return image;
}

// The first disassembly is the reference text. Every round assembles it and disassembles again,
// and must get the same text back, or the bench stops without a result.
void BenchAssembler()
{
    const TargetDefinition target;
    AsmCore core;
    QList<AsmSymbol> symbols;
    const QByteArray image = FullImage(target.pgmSize, core.Descriptors(), &symbols);
    core.SetProgram(image, symbols);
    const QString text = core.Disassemble().text;

    std::vector<double> times;
    for (int round = 0; round < 20; ++round) {
        const auto start = Clock::now();
        const AsmResult assembled = core.Assemble(text);
        const DisasmResult disassembled = core.Disassemble();
        // The time is taken before the texts are compared, so the check is not part of it.
        times.push_back(Seconds(start) * 1000);
        if (!assembled.error.isEmpty() || !disassembled.error.isEmpty() || disassembled.text != text) {
            std::fprintf(stderr, "round trip failed: %s %s\n", qPrintable(assembled.error),
                         qPrintable(disassembled.error));
            return;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("assemble + disassemble, %lld bytes, %lld lines\n", static_cast<long long>(image.size()),
                static_cast<long long>(text.count(QLatin1String("\r\n"))));
    // Of the 20 sorted times, index 10 is printed as the median; the verdict goes by the worst.
    std::printf("  median %.2f ms, worst %.2f ms  (target < 50)  %s\n", times[times.size() / 2], times.back(),
                times.back() < 50 ? "ok" : "ABOVE TARGET");
}

}  // namespace

// The exit code is 0 even when a bench gives up; failures show only on stderr.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchInterpreter();
    BenchAssembler();
    return 0;
}
