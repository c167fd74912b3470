// Across the tool chain: VM-language programs compiled by nbrcomp2, their header
// imported, run in the interpreter over the simulated memory from main until main
// returns (ip FFFF), and the values they report through user functions compared with
// the same computations done here in C++ with 16-bit types. The compiled images also
// go through disassembly and assembly, and through header export and import.

#include "vmide/asmcore.h"
#include "vmide/headerfile.h"
#include "vmide/simmemory.h"
#include "vmide/vminterp.h"

#include "comm/runcommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

namespace {

using i16 = std::int16_t;

// The C++ side computes in int after promotion, so each expected value is cut back to 16 bits
// here. For example 32767 + 1 is 32768 in int and comes back as -32768, the wrap the VM must show.
i16 W(long v)
{
    return static_cast<i16>(v);
}

// Builds the same text as RecordingHost::UserCall, so that expected and recorded calls compare as
// plain strings. Report(3, {1, -2, 3}) gives "fn3(1,-2,3)" and an empty list gives "fn8()". The
// two formats have to be changed together.
QString Report(int number, std::initializer_list<long> args)
{
    QStringList words;
    for (const long a : args)
        words.append(QString::number(W(a)));
    return QString("fn%1(%2)").arg(number).arg(words.join(u','));
}

// One entry per value, because the programs report each value with its own one-argument call of
// $uf0.
QStringList Reports0(std::initializer_list<long> values)
{
    QStringList out;
    for (const long v : values)
        out.append(Report(0, {v}));
    return out;
}

// The simulated memory with a user function that records every call and answers
// number * 100 + count.
struct RecordingHost : SimMemory {
    QStringList reports;

    // The arguments arrive as unsigned words and are printed signed, so 0x8000 is recorded as
    // -32768, just as Report prints it.
    static std::uint16_t UserCall(int number, int count, const std::uint16_t* args, void* context)
    {
        // The void pointer is first cast back to SimMemory*, the type Run stored in it, and only
        // then down to the derived type. Casting straight to RecordingHost* would be wrong if the
        // base did not start at the same address.
        auto* host = static_cast<RecordingHost*>(static_cast<SimMemory*>(context));
        QStringList words;
        for (int i = 0; i < count; ++i)
            words.append(QString::number(static_cast<i16>(args[i])));
        host->reports.append(QString("fn%1(%2)").arg(number).arg(words.join(u',')));
        // The result depends on both number and count, so a program that passes it on shows that
        // both arrived: $uf3 with three arguments gives 303.
        return static_cast<std::uint16_t>(number * 100 + count);
    }
};

// Both members stay empty when the compiler cannot be run to a good end; run() takes an empty
// header as the sign of that.
struct Compiled {
    QByteArray bin;
    QString header;
};

// Works in a temporary directory of its own, which is deleted on return, so both output files are
// read into memory before that.
Compiled Compile(const QByteArray& source)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("t.nbr"));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(source);
    // Closing flushes the source to disk; the compiler is another process and would otherwise find
    // a short or empty file.
    f.close();
    CommandOptions options;
    options.workingDirectory = dir.path();
    options.timeoutSeconds = 60;
    QByteArray output;
    // On a non-zero result the compiler's own output goes to the test log, since the caller sees
    // nothing but empty members.
    if (RunCommand(QStringLiteral(NBRCOMP2_PATH), {"t.nbr"}, options, &output) != 0) {
        qWarning() << output;
        return {};
    }
    Compiled c;
    QFile bin(dir.filePath("t.bin"));
    QFile hdr(dir.filePath("t.hdr"));
    if (bin.open(QIODevice::ReadOnly))
        c.bin = bin.readAll();
    if (hdr.open(QIODevice::ReadOnly))
        c.header = QString::fromUtf8(hdr.readAll());
    return c;
}

constexpr std::uint16_t kProgramSize = 13312;
constexpr std::uint16_t kRamSize = 0x1000;

// As the simulator starts a program: image in code memory, data memory filled from the
// image, sp and sfp at the RAM size, main entered from outside with ip FFFF.
QStringList Run(const HeaderImport& program, std::uint16_t mainEntry)
{
    RecordingHost host;
    host.SetLimits(kProgramSize, kRamSize);
    std::copy(program.image.begin(), program.image.end(), host.Code());
    // Data memory is smaller than code memory, so the copy is capped: of an image longer than 4096
    // bytes just the first 4096 go in.
    std::copy_n(program.image.begin(), std::min<qsizetype>(program.image.size(), kRamSize), host.Data());
    VmState vm;
    vm.ip = 0xFFFF;
    vm.sp = vm.sfp = kRamSize;
    // Stored as SimMemory* because UserCall casts the pointer back to that type.
    vm.context = static_cast<SimMemory*>(&host);
    vm.memRead = SimMemory::SimMemRead;
    vm.memWrite = SimMemory::SimMemWrite;
    vm.userCall = RecordingHost::UserCall;
    VmInterrupt(vm, mainEntry);
    // Stops at main's return, at the first memory error, or after 5,000,000 steps, so that a
    // program that loops forever fails the test and does not hang it.
    for (long steps = 0; vm.ip != 0xFFFF && host.ErrorFlags() == 0 && steps < 5'000'000; ++steps)
        VmStep(vm);
    // A bad end is added as one more report. The list then no longer matches the expected one, and
    // the failure message shows the reason after the values reported so far. After a normal return
    // sp and sfp must both be back at the RAM size they started from.
    if (host.ErrorFlags() != 0)
        host.reports.append(QString("error %1 at ip %2").arg(host.ErrorFlags()).arg(vm.ip, 4, 16, QChar('0')));
    else if (vm.ip != 0xFFFF)
        host.reports.append("did not end");
    else if (vm.sp != kRamSize || vm.sfp != kRamSize)
        host.reports.append("unbalanced stack");
    return host.reports;
}

}  // namespace

class TestVmPrograms : public QObject {
    Q_OBJECT
private slots:
    // Each block works out the expected reports in C++ and adds them beside the VM source that
    // must produce them. The order of the values in r has to follow the order of the $uf calls in
    // the source.
    void run_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("codeOnly");  // every symbol at an instruction start

        {
            // Arithmetic at the 16-bit edges.
            i16 a = 32767, b = 1, z = 0;
            QStringList r = Reports0({a + b});
            a = -32768;
            // -32768 - 1 is -32769 in int and wraps to 32767.
            r += Reports0({a - b});
            b = -1;
            // The quotient 32768 does not fit and wraps to -32768; the remainder is 0 and the
            // product wraps like the quotient. In int none of these overflows, so the C++ side is
            // well defined.
            r += Reports0({a / b, a % b, a * b});
            a = -7, b = 2;
            // Division truncates toward zero and the remainder takes the dividend's sign: -3, -1,
            // 1 and 49.
            r += Reports0({a / b, a % b, 7 % -2, -7 * -7});
            a = 300;
            // 90000 - 65536 = 24464.
            r += Reports0({a * a});
            a = W(0x8000);
            r += Reports0({a >> 4, a >> 15, a >> 15 /* 16 and more: the sign */});
            a = 1;
            // The expected values are -32768, 0, 6 and -16. A count of 16 shifts everything out,
            // while 33 acts as 1, so the count is taken modulo 32 and not modulo 16.
            r += Reports0({a << 15, 0 /* 1 << 16 */, 3 << (33 % 32), static_cast<i16>(0xFFFF << 4)});
            a = -32768, b = 32767;
            // Comparisons give 1 or 0. Negating -32768 gives 32768, which wraps to -32768 again,
            // while ~a is 32767.
            r += Reports0({a < b, a > b, 1 /* a <= a */, b >= a, a == b, a != b, ~a, -a, !a, !z});
            // The logical operators yield 1 or 0 and not an operand: 0 || 3 is 1. The bitwise ones
            // give 2, 7 and 5.
            r += Reports0({5 && 0, 0 || 3, 6 & 3, 6 | 3, 6 ^ 3, a ? 11 : 22, z ? 11 : 22});
            // Division by zero gives 0 and its remainder gives the dividend, here 32767. The final
            // 99 shows that the program carries on afterwards.
            r += Reports0({0 /* b / 0 */, b /* b % 0 */, 99});
            QTest::newRow("arithmetic") << QByteArray(R"(
function main() {
  local a, b, z, s;
  a = 32767; b = 1;
  $uf0(a + b);
  a = -32768;
  $uf0(a - b);
  b = -1;
  $uf0(a / b); $uf0(a % b); $uf0(a * b);
  a = -7; b = 2;
  $uf0(a / b); $uf0(a % b); $uf0(7 % -2); $uf0(-7 * -7);
  a = 300;
  $uf0(a * a);
  a = 0x8000;
  $uf0(a >> 4); $uf0(a >> 15); $uf0(a >> 16);
  a = 1; s = 15;
  $uf0(a << s); s = 16; $uf0(a << s); s = 33; $uf0(3 << s); $uf0(-1 << 4);
  a = -32768; b = 32767;
  $uf0(a < b); $uf0(a > b); $uf0(a <= a); $uf0(b >= a); $uf0(a == b); $uf0(a != b);
  $uf0(~a); $uf0(-a); $uf0(!a); $uf0(!z);
  $uf0(5 && 0); $uf0(0 || 3); $uf0(6 & 3); $uf0(6 | 3); $uf0(6 ^ 3);
  $uf0(a ? 11 : 22); $uf0(z ? 11 : 22);
  $uf0(b / z); $uf0(b % z);
  $uf0(99);
}
)") << r << true;
        }
        {
            // Loops.
            i16 s = 0;
            for (i16 i = 1; i <= 100; i++)
                s = W(s + i);
            QStringList r = Reports0({s});
            // The 30th Fibonacci number is 832040, which is 45608 modulo 65536 and so -19928.
            // Wrapping at each step gives the same result as wrapping once at the end.
            i16 f0 = 0, f1 = 1;
            for (int i = 0; i < 30; i++) {
                const i16 t = W(f0 + f1);
                f0 = f1;
                f1 = t;
            }
            r += Reports0({f0});
            s = 0;
            for (i16 i = 1; i <= 50; i++)
                if (i % 3 == 0)
                    s = W(s + i);
            // The multiples of 3 up to 50 add up to 408. The 3 is where the do loop stops: it
            // tests i > 3 after the decrement.
            r += Reports0({s, 3});
            s = 0;
            // The sum is 73963000 before wrapping, 38392 modulo 65536, reported as -27144.
            for (i16 i = 0; i < 2000; i++)
                s = W(s + W(37 * i));
            r += Reports0({s});
            QTest::newRow("loops") << QByteArray(R"(
function main() {
  local i, s, f0, f1, t;
  s = 0;
  for (i = 1; i <= 100; i++) s += i;
  $uf0(s);
  f0 = 0; f1 = 1;
  for (i = 0; i < 30; i++) { t = f0 + f1; f0 = f1; f1 = t; }
  $uf0(f0);
  i = 0; s = 0;
  while (1) { i++; if (i > 50) break; if (i % 3) continue; s += i; }
  $uf0(s);
  i = 10;
  do { i--; } while (i > 3);
  $uf0(i);
  s = 0; i = 0;
  while (i < 2000) { s = s + 37 * i; i++; }
  $uf0(s);
}
)") << r << true;
        }
        {
            // Arrays and initialised globals.
            i16 squares[20];
            i16 s = 0;
            for (int i = 0; i < 20; i++)
                squares[i] = W(i * i * 100);
            // Only the last square wraps, 36100 to -29436. The sum 247000 comes to -15144 in 16
            // bits.
            for (const i16 v : squares)
                s = W(s + v);
            // 'H' + 'i' + '!' has no fourth term because text[3] is the terminating zero of the
            // string. The 44 is 300 stored in a signed byte (300 - 256), and the -2 is 254 written
            // and read back through a signed byte pointer.
            QStringList r = Reports0({s, squares[19], -1, 127, -128, 5, 200 + 255, 'H' + 'i' + '!', 1234, 2234, -3,
                                      44, 7, -2});
            // Globals and arrays have symbols that name data, so this row is left out of the
            // disassembly round trip.
            QTest::newRow("arrays and globals") << QByteArray(R"(
global counter = 1234;
global8s small = -3;
array16 squares[20];
array8s bytes[4] = {-1, 127, -128, 5};
array8u ubytes[] = {200, 255, 0};
array8s text[] = "Hi!";
function main() {
  local i, s;
  for (i = 0; i < 20; i++) squares[i] = i * i * 100;
  s = 0;
  for (i = 0; i < 20; i++) s += squares[i];
  $uf0(s);
  $uf0(squares[19]);
  for (i = 0; i < 4; i++) $uf0(bytes[i]);
  $uf0(ubytes[0] + ubytes[1]);
  $uf0(text[0] + text[1] + text[2] + text[3]);
  $uf0(counter); counter += 1000; $uf0(counter);
  $uf0(small);
  bytes[0] = 300;
  $uf0(bytes[0]);
  $ptr16[&squares, 2] = 7; $uf0(squares[2]);
  $ptr8s[&ubytes] = 254; $uf0($ptr8s[&ubytes]);
}
)") << r << false;
        }
        {
            // Calls: arguments, locals, recursion, a dropped result, a call through a pointer.
            const auto fact = [](auto&& self, i16 n) -> i16 { return n <= 1 ? 1 : W(n * self(self, W(n - 1))); };
            // A lambda cannot name itself, so it is handed to itself as the first argument.
            const auto fib = [](auto&& self, i16 n) -> i16 { return n < 2 ? n : W(self(self, W(n - 1)) + self(self, W(n - 2))); };
            const auto gcd = [](auto&& self, i16 a, i16 b) -> i16 { return b == 0 ? a : self(self, b, W(a % b)); };
            const i16 a = 1, b = 2, c = 3, d = 4, e = 5;
            // fact(8) is 40320 and wraps to -25216; the weighted sum is 1 - 4 + 9 - 16 + 25 = 15,
            // and its different factors would expose swapped arguments. The 42 is x raised by one
            // through its address, gcd comes to 21 by way of 147, and the last 120 is fact called
            // through a pointer.
            QStringList r = Reports0({fact(fact, 7), fact(fact, 8), fib(fib, 15),
                                      W(a - 2 * b + 3 * c - 4 * d + 5 * e), 42, gcd(gcd, 1071, 462), fact(fact, 5)});
            QTest::newRow("calls and recursion") << QByteArray(R"(
function fact(n);
function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }
function fib(n);
function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
function weigh(a, b, c, d, e) { local t; t = a - 2 * b + 3 * c - 4 * d + 5 * e; a = 0; return t; }
function bump(p) { $ptr16[p] = $ptr16[p] + 1; }
function gcd(a, b);
function gcd(a, b) { if (b == 0) return a; return gcd(b, a % b); }
function main() {
  local x, y;
  $uf0(fact(7));
  $uf0(fact(8));
  $uf0(fib(15));
  $uf0(weigh(1, 2, 3, 4, 5));
  x = 41; bump(&x); $uf0(x);
  fact(3);
  $uf0(gcd(1071, 462));
  y = $ptrf[&fact](5); $uf0(y);
}
)") << r << true;
        }
        {
            // User functions: numbers, argument order and counts, results.
            const QStringList r{Report(3, {1, -2, 3}), Report(0, {303}), Report(8, {}), Report(0, {800}),
                                Report(1, {800, 801, -32768}), Report(5, {32767})};
            // The results 303 and 800 come from UserCall's number * 100 + count, so they check the
            // value handed back as well as the call.
            QTest::newRow("user functions") << QByteArray(R"(
function main() {
  local r;
  r = $uf3(1, -2, 3);
  $uf0(r);
  r = $uf8();
  $uf0(r);
  $uf1(r, r + 1, 0x8000);
  $uf5(0x7FFF);
}
)") << r << true;
        }
    }
    void run()
    {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, reports);
        QFETCH(bool, codeOnly);

        const Compiled compiled = Compile(source);
        QVERIFY(!compiled.header.isEmpty());
        const HeaderImport program = ImportHdr(compiled.header);
        QCOMPARE(program.error, QString());
        QCOMPARE(program.warning, QString());
        // The header and the binary are written by the compiler as separate files, and both must
        // hold the same bytes.
        QCOMPARE(program.image, compiled.bin);

        AsmCore core;
        // The program has to be set before the entry point is asked for and before the disassembly
        // further down.
        core.SetProgram(program.image, program.symbols);
        QCOMPARE(Run(program, core.GetMainEntry()), reports);

        // Header export and import give the same image and symbols.
        const HeaderImport again = ImportHdr(ExportHdr(program.image, program.symbols));
        QVERIFY(again.ok);
        QCOMPARE(again.image, program.image);
        QCOMPARE(again.symbols, program.symbols);

        // Disassembled and assembled again, a code-only program gives the same bytes.
        if (codeOnly) {
            // The comparisons that follow read image and symbols from core after Assemble has run
            // on it. They go through toHex so that a difference can be read in the failure
            // message.
            const DisasmResult text = core.Disassemble();
            QCOMPARE(text.error, QString());
            const AsmResult back = core.Assemble(text.text);
            QCOMPARE(back.error, QString());
            QCOMPARE(core.Image().toHex(), program.image.toHex());
            QCOMPARE(core.Symbols(), program.symbols);
        }
    }
};

QTEST_GUILESS_MAIN(TestVmPrograms)
#include "test_vmprograms.moc"
