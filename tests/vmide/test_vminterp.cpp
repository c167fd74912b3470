// The interpreter against a fixture host: two plain 64 KiB memories without limits and a
// user function that records its calls. The instruction table below runs one step per
// row; the simulated memory's limits and error flags follow.

#include "vmide/simmemory.h"
#include "vmide/vminterp.h"

#include <QTest>

#include <vector>

namespace {

// One memory access as the VM requested it. A word access is one entry that holds the address of
// its high byte. Bit 0 of mode selects a word instead of a byte, bit 1 selects code instead of
// data, so mode 3 is a word read from code.
struct Access {
    std::uint16_t address;
    int mode;
    bool write;
    bool operator==(const Access&) const = default;
};

struct UserCallRecord {
    int number;
    std::vector<std::uint16_t> arguments;
};

// Plain memories: every address is served, a word's second byte wraps like the VM's own
// arithmetic. Every access is recorded.
struct PlainHost {
    // Both memories have exactly 65536 bytes, so a 16-bit address can't index past the end. This
    // holds only while a computed address such as a + 1 is cast back to 16 bits before it is used.
    std::vector<std::uint8_t> code = std::vector<std::uint8_t>(65536);
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(65536);
    std::vector<Access> accesses;
    std::vector<UserCallRecord> calls;
    VmState vm;

    // The callbacks capture nothing and find their host through vm.context, which holds this
    // object's address. A copied or moved PlainHost would still have its VM work on the memories
    // of the first object, so use a host where it was built.
    PlainHost()
    {
        vm.context = this;
        vm.memRead = [](std::uint16_t a, int mode, void* c) -> std::uint16_t {
            auto& h = *static_cast<PlainHost*>(c);
            h.accesses.push_back({a, mode, false});
            const auto& m = (mode & VmCodeByte) ? h.code : h.data;
            // Words are big-endian: the high byte lies at a, the low byte at a + 1, and for a =
            // FFFF the low byte comes from 0. The write callback and the helpers below must keep
            // the same order.
            return (mode & VmDataWord) ? static_cast<std::uint16_t>(m[a] << 8 | m[std::uint16_t(a + 1)]) : m[a];
        };
        vm.memWrite = [](std::uint16_t a, std::uint16_t v, int mode, void* c) {
            auto& h = *static_cast<PlainHost*>(c);
            h.accesses.push_back({a, mode, true});
            auto& m = (mode & VmCodeByte) ? h.code : h.data;
            if (mode & VmDataWord) {
                m[a] = static_cast<std::uint8_t>(v >> 8);
                m[std::uint16_t(a + 1)] = static_cast<std::uint8_t>(v);
            } else {
                m[a] = static_cast<std::uint8_t>(v);
            }
        };
        // The arguments are copied into the record so that a test can look at them after the step
        // has ended. The fixed result 0xBEEF is easy to recognise when it turns up on the stack.
        vm.userCall = [](int number, int count, const std::uint16_t* args, void* c) -> std::uint16_t {
            static_cast<PlainHost*>(c)->calls.push_back({number, std::vector<std::uint16_t>(args, args + count)});
            return 0xBEEF;
        };
    }

    // Writes straight into the vector, so nothing is logged. The address wraps: three bytes 9A 12
    // 34 placed at FFFF land at FFFF, 0000 and 0001, which the rows for the top of code memory
    // need.
    void PlaceCode(std::uint16_t at, const QByteArray& bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            code[std::uint16_t(at + i)] = static_cast<std::uint8_t>(bytes[i]);
    }
    std::uint16_t Word(std::uint16_t a) const { return static_cast<std::uint16_t>(data[a] << 8 | data[std::uint16_t(a + 1)]); }
    // Bypasses the write callback, so preparing data leaves no entry in accesses.
    void SetWord(std::uint16_t a, std::uint16_t v)
    {
        data[a] = static_cast<std::uint8_t>(v >> 8);
        data[std::uint16_t(a + 1)] = static_cast<std::uint8_t>(v);
    }
    // The stack, top first, given as words above the stack base.
    void SetStack(std::uint16_t base, const QList<int>& topFirst)
    {
        // The stack grows downwards and sp addresses its top word. Three words on base 6000 give
        // sp = 5FFA, with element 0 at 5FFA and the last one at 5FFE.
        vm.sp = static_cast<std::uint16_t>(base - 2 * topFirst.size());
        for (qsizetype i = 0; i < topFirst.size(); ++i)
            SetWord(static_cast<std::uint16_t>(vm.sp + 2 * i), static_cast<std::uint16_t>(topFirst[i]));
    }
    QList<int> Stack(std::uint16_t base) const
    {
        QList<int> words;
        // Walks up from sp to the base. The limit of 64 words ends the walk when sp is odd or
        // already above the base and would not meet it soon; the overlong list then fails the
        // comparison instead of hanging the test.
        for (std::uint16_t a = vm.sp; a != base && words.size() < 64; a += 2)
            words.append(Word(a));
        return words;
    }
};

// "addr=word addr=word", hexadecimal.
QList<QPair<int, int>> Words(const QString& text)
{
    // An empty text gives an empty list, because empty parts are skipped. Each item must contain
    // an equals sign, as parts[1] is read without a check.
    QList<QPair<int, int>> words;
    for (const QString& item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'=');
        words.append({parts[0].toInt(nullptr, 16), parts[1].toInt(nullptr, 16)});
    }
    return words;
}

// Masks each value to 16 bits so that rows can be written with negative numbers and still compare
// equal to the unsigned words Stack returns: -7 becomes FFF9.
QList<int> W(std::initializer_list<int> words)
{
    QList<int> out;
    for (const int w : words)
        out.append(w & 0xFFFF);
    return out;
}

constexpr std::uint16_t kBase = 0x6000;  // stack base of the table rows
// Lies well above the stack so that the two don't overlap: the 64 slots reach from 6FC0 to 7042
// around this value, while the rows push downwards from 6000.
constexpr std::uint16_t kFrame = 0x7000; // sfp of the table rows

}  // namespace

// Qt Test runs each private slot as a test and calls a slot with a matching _data function once
// per row of its table. The tests build their own hosts or memories, so none depends on what
// another left behind.
class TestVmInterp : public QObject {
    Q_OBJECT
private slots:
    // One step: code at ip, the stack (top first) above kBase and data words before and
    // after; the expected stack is everything between the new sp and kBase.
    void step_data()
    {
        QTest::addColumn<int>("ip");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QList<int>>("stack");
        QTest::addColumn<QString>("dataBefore");
        QTest::addColumn<QList<int>>("stackAfter");
        QTest::addColumn<int>("ipAfter");
        QTest::addColumn<QString>("dataAfter");

        // The argument order differs from the column order: the expected stack and ip come before
        // the data texts because most rows need neither data nor another ip. The code sits at 0100
        // unless a row gives its own address.
        const auto row = [](const char* name, const char* code, QList<int> stack, QList<int> after, int ipAfter,
                            const char* dataBefore = "", const char* dataAfter = "", int ip = 0x0100) {
            QTest::newRow(name) << ip << QByteArray::fromHex(code) << stack << QString(dataBefore) << after << ipAfter
                                << QString(dataAfter);
        };
        // Two-operand operations: b on top, a beneath.
        row("add wraps", "80", W({1, 0xFFFF}), W({0}), 0x101);
        row("sub takes a - b", "81", W({2, 7}), W({5}), 0x101);
        row("mul keeps the low 16 bits", "82", W({0xFFFF, 0xFFFF}), W({1}), 0x101);
        // 300 * 300 is 90000, or 15F90 in hexadecimal, and the low 16 bits are 5F90.
        row("mul 300 * 300", "82", W({300, 300}), W({0x5F90}), 0x101);
        // -7 / 2 is -3.5 and gives -3; rounding down would give -4. The remainder in the next row
        // fits this quotient: -7 - (-3 * 2) = -1.
        row("div truncates toward zero", "83", W({2, -7}), W({-3}), 0x101);
        row("mod has the sign of a", "84", W({2, -7}), W({-1}), 0x101);
        // The true quotient 32768 doesn't fit a signed word and wraps to 8000, which is -32768
        // again. The remainder of the same pair is 0.
        row("div -32768 by -1", "83", W({-1, -32768}), W({0x8000}), 0x101);
        row("mod -32768 by -1", "84", W({-1, -32768}), W({0}), 0x101);
        row("div by 0 gives 0", "83", W({0, 1234}), W({0}), 0x101);
        row("mod by 0 gives the dividend", "84", W({0, -1234}), W({-1234}), 0x101);
        row("shl of a negative value", "85", W({4, 0xFFFF}), W({0xFFF0}), 0x101);
        row("shl by 15", "85", W({15, 3}), W({0x8000}), 0x101);
        // The count keeps its low five bits, not four: 16 stays 16 and moves every bit out of the
        // word, while 33 becomes 1 and -1 becomes 31 in the rows below.
        row("shl by 16 gives 0", "85", W({16, 1}), W({0}), 0x101);
        row("shl count 33 shifts by 1", "85", W({33, 3}), W({6}), 0x101);
        row("shl count -1 is 31", "85", W({-1, 1}), W({0}), 0x101);
        // The sign bit is copied into the freed places: 8000 shifted by 4 is F800, where a logical
        // shift would give 0800.
        row("shr is arithmetic", "86", W({4, 0x8000}), W({0xF800}), 0x101);
        row("shr by 14", "86", W({14, 0x4000}), W({1}), 0x101);
        row("shr by 15 of a negative value", "86", W({15, 0x8001}), W({0xFFFF}), 0x101);
        row("shr by 15 of a positive value", "86", W({15, 0x7FFF}), W({0}), 0x101);
        row("shr count 33 shifts by 1", "86", W({33, -8}), W({-4}), 0x101);
        row("andb", "87", W({0x0FF0, 0x3C3C}), W({0x0C30}), 0x101);
        row("orb", "88", W({0x0FF0, 0x3C3C}), W({0x3FFC}), 0x101);
        row("xorb", "89", W({0x0FF0, 0x3C3C}), W({0x33CC}), 0x101);
        // Tells the logical operation from the bitwise one: 2 and 0100 share no bit, so a bitwise
        // and would give 0, but both are non-zero and the result is 1.
        row("andl both set", "8A", W({2, 0x100}), W({1}), 0x101);
        row("andl one clear", "8A", W({0, 5}), W({0}), 0x101);
        row("orl", "8B", W({0, 0x8000}), W({1}), 0x101);
        row("orl both clear", "8B", W({0, 0}), W({0}), 0x101);
        row("notb", "8C", W({0x00FF}), W({0xFF00}), 0x101);
        row("inv of -32768", "8D", W({-32768}), W({0x8000}), 0x101);
        row("inv", "8D", W({5}), W({-5}), 0x101);
        row("notl of 0", "8E", W({0}), W({1}), 0x101);
        row("notl of 0x8000", "8E", W({0x8000}), W({0}), 0x101);
        // Compares a = -1 with b = 1. As unsigned words FFFF would be the larger one and the
        // result would be 0.
        row("cl is signed", "A8", W({1, -1}), W({1}), 0x101);
        row("cl equal", "A8", W({3, 3}), W({0}), 0x101);
        row("cle equal", "A9", W({3, 3}), W({1}), 0x101);
        row("ce", "AA", W({0xFFFF, -1}), W({1}), 0x101);
        row("cne", "AB", W({1, 2}), W({1}), 0x101);
        row("cge is signed", "AC", W({-32768, 32767}), W({1}), 0x101);
        row("cg is signed", "AD", W({1, -1}), W({0}), 0x101);
        // Pushes.
        row("pushi_p3", "93", {}, W({3}), 0x101);
        row("pushi_n4", "94", {}, W({-4}), 0x101);
        row("pushi_n1", "97", {}, W({-1}), 0x101);
        // The same operand byte 80 is widened in two ways: to 0080 here and to FF80 in the next
        // row.
        row("push8u 80", "9880", {}, W({0x80}), 0x102);
        row("push8s 80", "9980", {}, W({-128}), 0x102);
        row("push16s", "9A1234", {}, W({0x1234}), 0x103);
        // The pushed value is 5FFE, the address of the 9 that was on top. sp itself is 5FFC after
        // the step.
        row("sp pushes sp before the push", "AE", W({9}), W({kBase - 2, 9}), 0x101);
        row("sfp", "AF", {}, W({kFrame}), 0x101);
        row("pushz_3", "F2", W({9}), W({0, 0, 0, 9}), 0x101);
        row("pushz_8", "F7", {}, W({0, 0, 0, 0, 0, 0, 0, 0}), 0x101);
        row("pop", "9D", W({1, 2}), W({2}), 0x101);
        // Removes the two words beneath the top and puts the top back: 7 1 2 9 becomes 7 9.
        row("popm_2 keeps the top", "F9", W({7, 1, 2, 9}), W({7, 9}), 0x101);
        row("popm_8", "FF", W({7, 1, 2, 3, 4, 5, 6, 7, 8, 9}), W({7, 9}), 0x101);
        // Stack shuffles (top first).
        row("bury_0 duplicates", "C5", W({1, 2}), W({1, 1, 2}), 0x101);
        // A copy of the top goes beneath the first n + 1 words while the top stays in place. With
        // n = 1 the copy lands under 1 2, and with n = 5 under six words.
        row("bury_1", "CD", W({1, 2, 3}), W({1, 2, 1, 3}), 0x101);
        row("bury_5", "ED", W({1, 2, 3, 4, 5, 6, 7}), W({1, 2, 3, 4, 5, 6, 1, 7}), 0x101);
        // The word n + 1 places below the top moves to the top and those above it sink by one.
        // With n = 5 that is the seventh word.
        row("dig_0 swaps", "C6", W({1, 2, 3}), W({2, 1, 3}), 0x101);
        row("dig_1", "CE", W({1, 2, 3, 4}), W({3, 1, 2, 4}), 0x101);
        row("dig_5", "EE", W({1, 2, 3, 4, 5, 6, 7, 8}), W({7, 1, 2, 3, 4, 5, 6, 8}), 0x101);
        // Jumps; offsets count from the instruction's own address.
        row("jmp", "9F", W({0x4321, 5}), W({5}), 0x4321);
        row("rjmp8 0 jumps to itself", "A000", {}, {}, 0x100);
        // An 8-bit offset is signed: FE is -2, and 0100 - 2 is 00FE.
        row("rjmp8 back", "A0FE", {}, {}, 0xFE);
        row("rjmp16 forward", "A11000", {}, {}, 0x1100);
        // The offset equals the instruction's length, so the taken and the untaken jump both end
        // at 0103; an offset counted from the next instruction would end at 0106. Either way the
        // condition is popped.
        row("rjif16 3 taken lands after it", "A50003", W({1}), {}, 0x103);
        row("rjif16 3 not taken lands after it", "A50003", W({0}), {}, 0x103);
        row("rjif8 taken on any non-zero", "A410", W({0x8000}), {}, 0x110);
        row("rjif8 not taken", "A410", W({0}), {}, 0x102);
        row("rjnif8 taken on 0", "A6F0", W({0}), {}, 0xF0);
        row("rjnif16 not taken", "A7F000", W({1}), {}, 0x103);
        row("rjmp8 wraps below 0", "A0FE", {}, {}, 0xFFFE, "", "", 0x0000);
        row("rjmp16 wraps above FFFF", "A10010", {}, {}, 0x000F, "", "", 0xFFFF);
        // Slots: locals below sfp, arguments above.
        row("pushlv_0 reads the first local", "00", {}, W({0x1111}), 0x101, "6FFE=1111");
        // Fields 0 to 31 lie at sfp - 2 - 2n, so 31 is at 7000 - 64 = 6FC0. Fields 32 to 63 lie
        // above, at sfp + 4 + 2 * (63 - n): 63 at 7004 and 32 at 7042. The two words at sfp and
        // sfp + 2 belong to no field; a call keeps the return address and the caller's frame
        // there.
        row("pushlv_31", "1F", {}, W({0x3131}), 0x101, "6FC0=3131");
        row("pushlv_63 reads the first argument", "3F", {}, W({0x6363}), 0x101, "7004=6363");
        row("pushlv_32 reads sfp + 66", "20", {}, W({0x3232}), 0x101, "7042=3232");
        row("poplv_0", "40", W({0xABCD, 1}), W({1}), 0x101, "", "6FFE=ABCD");
        row("poplv_63", "7F", W({0xABCD}), {}, 0x101, "", "7004=ABCD");
        // Memory group: an address form, then the access.
        row("ld8u_a8 zero-extends", "C010", {}, W({0x00F0}), 0x102, "0010=F0AA");
        row("ld8s_a16 sign-extends", "D11234", {}, W({0xFFF0}), 0x103, "1234=F0AA");
        row("ld8s_a8 positive", "D010", {}, W({0x70}), 0x102, "0010=70AA");
        row("ld16s_ap", "E2", W({0x2000}), W({0xCAFE}), 0x101, "2000=CAFE");
        // A byte access adds the index as it is: 10 + 3 = 13, the low byte of the word at 0012.
        // The word access in the next row doubles it: 10 + 2 * 3 = 16.
        row("ld8u_ap8 byte index", "C310", W({3}), W({0x44}), 0x102, "0012=0044");
        row("ld16s_ap8 word index", "E310", W({3}), W({0x4455}), 0x102, "0016=4455");
        row("ld8u_ap16", "C41000", W({0x10}), W({0x99}), 0x103, "1010=9900");
        // Only the byte at 0020 changes. The AA kept at 0021 shows that the store is one byte
        // wide.
        row("st8u_a8 stores the low byte", "C820", W({0x1234}), {}, 0x102, "0020=AAAA", "0020=34AA");
        // The address is on top and the value beneath it. Of 0177 only 77 is stored.
        row("st8s_ap", "DA", W({0x0030, 0x0177}), {}, 0x101, "0030=0000", "0030=7700");
        row("st16s_ap16 0100 index 3 stores at 0106", "EC0100", W({3, 0x7777}), {}, 0x103, "", "0106=7777");
        // FFFF + 2 * 1 exceeds 16 bits and wraps to 0001.
        row("st16s_ap16 index wraps", "ECFFFF", W({1, 0x1357}), {}, 0x103, "", "0001=1357");
        row("st16s_a16", "E9BEEF", W({0x2468}), {}, 0x103, "", "BEEF=2468");
        row("st8u_ap8", "CB40", W({2, 0x55}), {}, 0x102, "", "0042=5500");
        row("st16s_a8", "E840", W({0x55AA}), {}, 0x102, "", "0040=55AA");
        // User functions: count, then the arguments, element 0 lying just below the count.
        row("fn0 without arguments", "B0", W({0, 9}), W({0xBEEF, 9}), 0x101);
        // The count word 0102 means two arguments. The count, 11 and 22 are popped and the result
        // is pushed, so 33 stays beneath it.
        row("fn3 uses the low byte of the count", "B3", W({0x0102, 0x11, 0x22, 0x33}), W({0xBEEF, 0x33}), 0x101);
        // Reserved: 8F changes nothing; mode 7 makes its group's access at 0 in place.
        row("8F keeps ip", "8F", W({1}), W({1}), 0x100);
        row("C7 pushes the byte at 0", "C7", {}, W({0x00AB}), 0x100, "0000=ABCD");
        row("D7 sign-extends the byte at 0", "D7", {}, W({0xFFAB}), 0x100, "0000=ABCD");
        row("E7 pushes the word at 0", "E7", {}, W({0xABCD}), 0x100, "0000=ABCD");
        row("CF stores a byte at 0", "CF", W({0x1234}), {}, 0x100, "0000=0000", "0000=3400");
        row("EF stores a word at 0", "EF", W({0x1234}), {}, 0x100, "", "0000=1234");
        // An instruction at the top of code memory takes its operand from address 0.
        row("push16s at FFFF", "9A1234", {}, W({0x1234}), 0x0002, "", "", 0xFFFF);
        row("push8u at FFFF", "987F", {}, W({0x7F}), 0x0001, "", "", 0xFFFF);
    }
    void step()
    {
        QFETCH(int, ip);
        QFETCH(QByteArray, code);
        QFETCH(QList<int>, stack);
        QFETCH(QString, dataBefore);
        QFETCH(QList<int>, stackAfter);
        QFETCH(int, ipAfter);
        QFETCH(QString, dataAfter);

        PlainHost h;
        h.PlaceCode(static_cast<std::uint16_t>(ip), code);
        for (const auto& [a, w] : Words(dataBefore))
            h.SetWord(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(w));
        h.vm.ip = static_cast<std::uint16_t>(ip);
        h.vm.sfp = kFrame;
        // Sets sp as well as the words, so the stack of the row is in place before the step.
        h.SetStack(kBase, stack);
        VmStep(h.vm);
        QCOMPARE(h.vm.ip, ipAfter);
        // Checks sp together with the contents, since a wrong sp changes the number of words read
        // up to the base.
        QCOMPARE(h.Stack(kBase), stackAfter);
        QCOMPARE(h.vm.sfp, kFrame);
        // Only the words a row names are compared; an empty text checks nothing in data memory.
        for (const auto& [a, w] : Words(dataAfter))
            QCOMPARE(h.Word(static_cast<std::uint16_t>(a)), w);
    }

    void userCallArguments()
    {
        PlainHost h;
        h.PlaceCode(0, QByteArray::fromHex("B3B7"));
        h.vm.sfp = kFrame;
        // Only 11 and 22 belong to the first call. ip is not set in this test: it relies on a new
        // VmState starting at 0, where the code lies.
        h.SetStack(kBase, W({0x0102, 0x11, 0x22, 0x33, 0x0300, 0xFFFF}));
        VmStep(h.vm);
        QCOMPARE(h.calls.size(), 1u);
        QCOMPARE(h.calls[0].number, 3);
        QCOMPARE(h.calls[0].arguments, (std::vector<std::uint16_t>{0x11, 0x22}));
        // A count of 0x300 has a low byte of 0: nothing popped beyond it.
        h.SetStack(kBase, W({0x0300, 0xFFFF}));
        VmStep(h.vm);
        QCOMPARE(h.calls[1].number, 7);
        QVERIFY(h.calls[1].arguments.empty());
        QCOMPARE(h.Stack(kBase), W({0xBEEF, 0xFFFF}));

        // 255 arguments, the most a count can give.
        PlainHost big;
        big.vm.sfp = kFrame;
        // The count comes first and is followed by the values 0 to 254, 256 words in all, which
        // puts sp at 5E00. The last argument must therefore be 254.
        QList<int> words{255};
        for (int i = 0; i < 255; ++i)
            words.append(i);
        big.SetStack(kBase, words);
        big.PlaceCode(0, QByteArray::fromHex("BF"));
        VmStep(big.vm);
        QCOMPARE(big.calls[0].number, 15);
        QCOMPARE(big.calls[0].arguments.size(), 255u);
        QCOMPARE(big.calls[0].arguments.back(), 254);
    }

    // Which memory and width each kind of access uses.
    void accessModes_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QList<int>>("stack");
        QTest::addColumn<QString>("accesses");  // "address:mode:r|w"
        QTest::newRow("push16s") << QByteArray::fromHex("9A0102") << QList<int>{}
                                 << "0100:2:r 0101:3:r 5FFE:1:w";
        QTest::newRow("push8s") << QByteArray::fromHex("99FF") << QList<int>{} << "0100:2:r 0101:2:r 5FFE:1:w";
        QTest::newRow("ld8u_a16") << QByteArray::fromHex("C10200") << QList<int>{}
                                  << "0100:2:r 0101:3:r 0200:0:r 5FFE:1:w";
        // Shows the order of a store: opcode, operand byte, index from 5FFC, value from 5FFE, then
        // the write to 10 + 2 * 1 = 12.
        QTest::newRow("st16s_ap8") << QByteArray::fromHex("EB10") << W({1, 5})
                                   << "0100:2:r 0101:2:r 5FFC:1:r 5FFE:1:r 0012:1:w";
        QTest::newRow("pushlv_63") << QByteArray::fromHex("3F") << QList<int>{} << "0100:2:r 7004:1:r 5FFE:1:w";
        QTest::newRow("pop reads nothing") << QByteArray::fromHex("9D") << W({1}) << "0100:2:r";
        // The target is popped and the byte behind the call is read before anything is pushed,
        // because that byte decides whether the saved frame is marked. The frame goes to 5FFE
        // first, the return address to 5FFC after it.
        QTest::newRow("call looks at the next opcode") << QByteArray::fromHex("9E") << W({0x0300})
                                                       << "0100:2:r 5FFE:1:r 0101:2:r 5FFE:1:w 5FFC:1:w";
    }
    void accessModes()
    {
        QFETCH(QByteArray, code);
        QFETCH(QList<int>, stack);
        QFETCH(QString, accesses);
        PlainHost h;
        h.PlaceCode(0x100, code);
        h.vm.ip = 0x100;
        h.vm.sfp = kFrame;
        h.SetStack(kBase, stack);
        h.accesses.clear();
        VmStep(h.vm);
        QStringList got;
        for (const Access& a : h.accesses)
            got.append(QString::asprintf("%04X:%d:%c", a.address, a.mode, a.write ? 'w' : 'r'));
        // Comparing the joined text checks the order and the number of accesses as well as each
        // address and mode.
        QCOMPARE(got.join(u' '), accesses);
    }

    // Calls push the caller's frame and the return address; returns undo them. A call
    // whose result is dropped (a pop right behind it) marks the frame and skips the pop.
    void callAndReturn()
    {
        PlainHost h;
        // 0100: rcall8 +6 -> 0106; 0102: pop; 0103: rcall8 +3 -> 0106; 0105: 8F
        // 0106: push8u 42; retw
        h.PlaceCode(0x100, QByteArray::fromHex("A2069DA2038F982A9B"));
        h.vm.ip = 0x100;
        h.vm.sfp = kFrame;
        h.SetStack(kBase, W({0x1234}));

        VmStep(h.vm);  // rcall8 with the result dropped
        QCOMPARE(h.vm.ip, 0x106);
        QCOMPARE(h.vm.sfp, kBase - 6);
        // The return address is 0103, already past the pop at 0102, and bit 0 of the saved frame
        // tells the return to push no result. sfp now addresses the return address at 5FFA, which
        // is 6000 - 6.
        QCOMPARE(h.Stack(kBase), W({0x103, kFrame | 1, 0x1234}));
        VmStep(h.vm);
        VmStep(h.vm);  // retw
        QCOMPARE(h.vm.ip, 0x103);
        QCOMPARE(h.vm.sfp, kFrame);
        QCOMPARE(h.Stack(kBase), W({0x1234}));  // no result pushed

        VmStep(h.vm);  // rcall8, result wanted
        // The byte behind this call is 8F, not a pop, so the frame is saved unmarked and the
        // return pushes the 42.
        QCOMPARE(h.Stack(kBase), W({0x105, kFrame, 0x1234}));
        VmStep(h.vm);
        VmStep(h.vm);
        QCOMPARE(h.vm.ip, 0x105);
        QCOMPARE(h.vm.sfp, kFrame);
        QCOMPARE(h.Stack(kBase), W({42, 0x1234}));

        // ret gives 0, and the return sets sp from sfp whatever the callee left.
        PlainHost r;
        r.PlaceCode(0x200, QByteArray::fromHex("9E00"));         // call, then 00
        r.PlaceCode(0x300, QByteArray::fromHex("9393939C"));     // push junk, ret
        r.vm.ip = 0x200;
        r.vm.sfp = kFrame;
        r.SetStack(kBase, W({0x300, 7}));
        // The five steps are the call, three pushes and ret. The three pushed words vanish because
        // sp is taken from sfp; above the 7 only the result 0 remains.
        for (int i = 0; i < 5; ++i)
            VmStep(r.vm);
        QCOMPARE(r.vm.ip, 0x201);
        QCOMPARE(r.Stack(kBase), W({0, 7}));
    }

    void interruptEntryAndReturnRestoreEverything()
    {
        PlainHost h;
        h.PlaceCode(0x400, QByteArray::fromHex("F19A11119C"));  // pushz_2, push16s, ret
        h.vm.ip = 0x1234;
        h.vm.sfp = 0x5000;
        h.vm.sp = 0x4000;
        VmInterrupt(h.vm, 0x400);
        QCOMPARE(h.vm.ip, 0x400);
        QCOMPARE(h.vm.sp, 0x3FFC);
        QCOMPARE(h.vm.sfp, 0x3FFC);
        // The frame is saved with bit 0 set, 5000 as 5001, so the ret at the end pushes no result.
        // One would leave an extra word on the stack of the interrupted code.
        QCOMPARE(h.Word(0x3FFE), 0x5001);
        QCOMPARE(h.Word(0x3FFC), 0x1234);
        for (int i = 0; i < 3; ++i)
            VmStep(h.vm);
        QCOMPARE(h.vm.ip, 0x1234);
        QCOMPARE(h.vm.sp, 0x4000);
        QCOMPARE(h.vm.sfp, 0x5000);
    }

    void localSlots()
    {
        PlainHost h;
        h.vm.sfp = 0x0002;
        VmSetLocal(h.vm, 0, 0x1111);   // sfp - 2 = 0000
        // Slot 1 lies at 2 - 4, which wraps to FFFE. Slots from 0 up are at sfp - 2 - 2n, negative
        // ones at sfp + 2 - 2n, so -32 is at 2 + 66 = 0044.
        VmSetLocal(h.vm, 1, 0x2222);   // wraps to FFFE
        VmSetLocal(h.vm, -1, 0x3333);  // sfp + 4
        VmSetLocal(h.vm, -32, 0x4444); // sfp + 66
        QCOMPARE(h.Word(0x0000), 0x1111);
        QCOMPARE(h.Word(0xFFFE), 0x2222);
        QCOMPARE(h.Word(0x0006), 0x3333);
        QCOMPARE(h.Word(0x0044), 0x4444);
        QCOMPARE(VmGetLocal(h.vm, 63), 0x3333);  // field 63 is slot -1
        QCOMPARE(VmGetLocal(h.vm, 31), h.Word(static_cast<std::uint16_t>(0x0002 - 2 - 62)));
    }

    // The simulated memory's limit test: both bytes of a word below the size.
    void simMemoryLimits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("byte at size - 1") << 512 << 511 << 0 << true;
        QTest::newRow("word at size - 1") << 512 << 511 << 1 << false;
        QTest::newRow("word at size - 2") << 512 << 510 << 1 << true;
        QTest::newRow("byte at size") << 512 << 512 << 0 << false;
        QTest::newRow("code byte at size - 1") << 0x3400 << 0x33FF << 2 << true;
        QTest::newRow("code word at size - 1") << 0x3400 << 0x33FF << 3 << false;
        QTest::newRow("code byte at size") << 0x3400 << 0x3400 << 2 << false;
        QTest::newRow("size 1 word at 0") << 1 << 0 << 1 << false;
        QTest::newRow("size 1 byte at 0") << 1 << 0 << 0 << true;
        QTest::newRow("size 0 is 64 KiB: byte at FFFF") << 0 << 0xFFFF << 0 << true;
        QTest::newRow("size 0 is 64 KiB: word at FFFE") << 0 << 0xFFFE << 1 << true;
        // The second byte would lie at 10000, outside the 64 KiB, so the word is refused. It
        // doesn't wrap to 0 as it does in PlainHost.
        QTest::newRow("size 0 is 64 KiB: word at FFFF") << 0 << 0xFFFF << 1 << false;
        QTest::newRow("size 0 is 64 KiB: code word at FFFF") << 0 << 0xFFFF << 3 << false;
        QTest::newRow("size 0 is 64 KiB: code byte at 0") << 0 << 0 << 2 << true;
        QTest::newRow("size FFFF: word at FFFD") << 0xFFFF << 0xFFFD << 1 << true;
        QTest::newRow("size FFFF: byte at FFFF") << 0xFFFF << 0xFFFF << 0 << false;
    }
    void simMemoryLimits()
    {
        QFETCH(int, size);
        QFETCH(int, address);
        QFETCH(int, mode);
        QFETCH(bool, allowed);
        SimMemory m;
        m.SetLimits(static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(size));
        // Fills the bytes directly, past the limits, with different values for code and data. A
        // refused read that returned memory, or a read of the other memory, would then not match
        // the expected value.
        m.Code()[address] = 0x12;
        m.Code()[(address + 1) & 0xFFFF] = 0x34;
        m.Data()[address] = 0x56;
        m.Data()[(address + 1) & 0xFFFF] = 0x78;
        const bool word = mode & 1;
        const bool code = mode & 2;
        const int expected = !allowed ? 0 : code ? (word ? 0x1234 : 0x12) : (word ? 0x5678 : 0x56);
        const int flag = !allowed ? (code ? SimCodeAccess : SimDataOutOfRange) : 0;
        QCOMPARE(SimMemory::SimMemRead(static_cast<std::uint16_t>(address), mode, &m), expected);
        QCOMPARE(m.ErrorFlags(), flag);
        if (code)
            return;
        // Flags stay set until they are cleared, so the result of the read must go before the
        // write is judged.
        m.SetErrorFlags(0);
        SimMemory::SimMemWrite(static_cast<std::uint16_t>(address), 0xAABB, mode, &m);
        QCOMPARE(m.ErrorFlags(), flag);
        const int stored = word ? (m.Data()[address] << 8 | m.Data()[(address + 1) & 0xFFFF]) : m.Data()[address];
        // A refused write must leave the bytes set above, while an allowed byte write stores just
        // the low byte BB of AABB.
        QCOMPARE(stored, !allowed ? (word ? 0x5678 : 0x56) : (word ? 0xAABB : 0xBB));
    }

    void simMemoryRefusesCodeWrites()
    {
        SimMemory m;
        m.SetLimits(0x3400, 512);
        for (const int mode : {VmCodeByte, VmCodeWord}) {
            m.SetErrorFlags(0);
            // Address 0010 is within both limits, so the error comes from writing to code memory
            // and not from the range.
            SimMemory::SimMemWrite(0x0010, 0xFFFF, mode, &m);
            QCOMPARE(m.ErrorFlags(), SimCodeAccess);
            QCOMPARE(m.Code()[0x10], 0);
            QCOMPARE(m.Code()[0x11], 0);
        }
        // Flags accumulate: a data error after a code error gives 3.
        SimMemory::SimMemRead(600, VmDataByte, &m);
        QCOMPARE(m.ErrorFlags(), 3);
    }

    // Separate memories per object: two simulations do not share anything.
    void simMemoriesAreIndependent()
    {
        SimMemory a;
        SimMemory b;
        a.SetLimits(16, 16);
        b.SetLimits(0, 0);
        SimMemory::SimMemWrite(0x20, 0x1234, VmDataWord, &a);
        SimMemory::SimMemWrite(0x20, 0x1234, VmDataWord, &b);
        QCOMPARE(a.ErrorFlags(), SimDataOutOfRange);
        QCOMPARE(b.ErrorFlags(), 0);
        QCOMPARE(a.Data()[0x20], 0);
        QCOMPARE(b.Data()[0x20], 0x12);
    }

    // The interpreter over the simulated memory at its edges.
    void simulatedEdges()
    {
        // The returned state keeps the address of m, so the memory must outlive it. ip, sp and sfp
        // keep their initial values, and the first block relies on ip and sp being 0.
        const auto vmOn = [](SimMemory& m) {
            VmState vm;
            vm.context = &m;
            vm.memRead = SimMemory::SimMemRead;
            vm.memWrite = SimMemory::SimMemWrite;
            return vm;
        };
        {   // A push at sp 0 wraps to FFFE and fails the RAM limit.
            SimMemory m;
            m.SetLimits(0x3400, 512);
            m.Code()[0] = 0x91;
            VmState vm = vmOn(m);
            VmStep(vm);
            // sp moves even though the write was refused; the failure shows only in the error
            // flags.
            QCOMPARE(vm.sp, 0xFFFE);
            QCOMPARE(m.ErrorFlags(), SimDataOutOfRange);
        }
        {   // call at the last code address: the opcode behind it reads as 0 with error 2,
            // and the call is made as if that byte were not a pop.
            SimMemory m;
            m.SetLimits(0x10, 512);
            m.Code()[0x0F] = 0x9E;
            m.Code()[0x10] = 0x9D;  // beyond the limit: never seen
            VmState vm = vmOn(m);
            vm.ip = 0x0F;
            // 200 is the end of the RAM, so the first push fills its last word at 1FE. The call
            // pops the target from there and stores the frame at 1FE and the return address at
            // 1FC, both within the limit.
            vm.sp = vm.sfp = 0x200;
            VmPush(vm, 0x0003);
            VmStep(vm);
            QCOMPARE(m.ErrorFlags(), SimCodeAccess);
            QCOMPARE(vm.ip, 0x0003);
            QCOMPARE(SimMemory::SimMemRead(vm.sp, VmDataWord, &m), 0x10);       // return address
            QCOMPARE(SimMemory::SimMemRead(vm.sp + 2, VmDataWord, &m), 0x200);  // frame, unmarked
        }
        {   // An image ending in 8F keeps ip on it for every later step.
            SimMemory m;
            m.SetLimits(0x3400, 512);
            m.Code()[0] = 0x8F;
            VmState vm = vmOn(m);
            vm.sp = 0x200;
            for (int i = 0; i < 3; ++i)
                VmStep(vm);
            QCOMPARE(vm.ip, 0);
            QCOMPARE(vm.sp, 0x200);
            QCOMPARE(m.ErrorFlags(), 0);
        }
        {   // With a program size of 0 (all 64 KiB) an instruction at FFFF fetches its
            // operand from 0; a failing read gives 0 and the step completes.
            SimMemory m;
            m.SetLimits(0, 0x100);
            m.Code()[0xFFFF] = 0x9A;
            m.Code()[0] = 0x12;
            m.Code()[1] = 0x34;
            VmState vm = vmOn(m);
            vm.ip = 0xFFFF;
            vm.sp = 0x100;
            // Keeps the slot that the second step reads, sfp - 2 = 7E, inside the 100 bytes of
            // RAM. Otherwise a data error would join the expected code error.
            vm.sfp = 0x80;
            VmStep(vm);
            QCOMPARE(vm.ip, 0x0002);
            QCOMPARE(SimMemory::SimMemRead(0xFE, VmDataWord, &m), 0x1234);
            QCOMPARE(m.ErrorFlags(), 0);
            // The 9A is still stored at FFFF, but the read is now refused and gives 0, so the
            // second step runs a different opcode than the first.
            m.SetLimits(0xFFFF, 0x100);  // now FFFF itself is out of range
            vm.ip = 0xFFFF;
            VmStep(vm);
            QCOMPARE(m.ErrorFlags(), SimCodeAccess);
            QCOMPARE(vm.ip, 0x0000);  // read as 0: pushlv_0, one byte
        }
        {   // A word load at the RAM size - 1 fails; a byte load there does not.
            SimMemory m;
            m.SetLimits(0x3400, 512);
            m.Data()[511] = 0x7F;
            m.Code()[0] = 0xE1;  // ld16s_a16 01FF
            m.Code()[1] = 0x01;
            m.Code()[2] = 0xFF;
            m.Code()[3] = 0xC1;  // ld8u_a16 01FF
            m.Code()[4] = 0x01;
            m.Code()[5] = 0xFF;
            VmState vm = vmOn(m);
            vm.sp = 0x100;
            VmStep(vm);
            QCOMPARE(m.ErrorFlags(), SimDataOutOfRange);
            // The refused load still pushes a word, the 0 it was given, so the stack depth is the
            // same as after a good load.
            QCOMPARE(SimMemory::SimMemRead(vm.sp, VmDataWord, &m), 0);
            m.SetErrorFlags(0);
            VmStep(vm);
            QCOMPARE(m.ErrorFlags(), 0);
            QCOMPARE(SimMemory::SimMemRead(vm.sp, VmDataWord, &m), 0x7F);
        }
    }
};

// Runs without a GUI application object, as these tests need no window system. The moc file is
// included behind it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestVmInterp)
#include "test_vminterp.moc"
