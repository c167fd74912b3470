// Assembler and disassembler: the operand and error table, a round trip of every opcode,
// comments that keep line numbers, the listing, and the disassembler's failures.

#include "vmide/asmcore.h"

#include "opcodes.h"

#include <QTest>

using Symbols = QList<AsmSymbol>;

// Checks the assembler and disassembler against fixed tables and a generated image of all 256
// opcodes. Qt Test runs the private slots; where a slot has a partner ending in _data, that
// partner fills a table first and the slot runs once for each row, fetching the columns by name.
// Text goes in through Assemble, and the image, symbols and listing are read back from the same
// AsmCore; raw bytes go in through SetProgram and come back as text from Disassemble. AsmCore
// objects are local to a test function, so no state passes between rows or tests.
class TestAsmCore : public QObject {
    Q_OBJECT
private slots:
    void descriptorsFollowTheInstructionTable()
    {
        AsmCore core;
        const OpcodeDescriptors& d = core.Descriptors();
        // The opcode value indexes both tables, so their order must agree. The mnemonic is built
        // with an explicit length, and the operand kind is compared only for opcodes that have
        // operand bytes.
        for (int op = 0; op < 256; ++op) {
            const auto& info = nimbrel::opcodeInfo[op];
            QCOMPARE(d[op].mnemonic, QString::fromLatin1(info.mnemonic.data(), info.mnemonic.size()));
            QCOMPARE(d[op].size, info.operandBytes);
            if (info.operandBytes > 0)
                QCOMPARE(d[op].kind, info.kind);
        }
        // Several opcodes share the name RESERVED, so Find has to settle on one of them: 0x8F. An
        // unknown name gives -1, and a difference in case is enough to make a name unknown.
        QCOMPARE(d.Find("RESERVED"), 0x8F);
        QCOMPARE(d.Find("st16s_ap16"), 0xEC);
        QCOMPARE(d.Find("Ret"), -1);
        const QStringList keywords = d.Keywords();
        // The count is pinned, so a change to the set of keywords must be matched here. RESERVED
        // is left out of the keywords although Find knows it and the assembler accepts it.
        QCOMPARE(keywords.size(), 249);
        QVERIFY(!keywords.contains("RESERVED"));
        QVERIFY(keywords.contains("push16s"));
        QVERIFY(!keywords.contains("2Spush16s"));
    }

    // Each row: the text, then the bytes (those emitted before an error, too), the
    // error and the failing line index.
    void assemble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("line");
        // The $symbol line emits no bytes, so the expected hex is that of the tested line alone.
        // The 1 is only a filler: assemble() compares the line column for rows that expect an
        // error.
        const auto ok = [](const char* name, const char* line, const char* hex) {
            QTest::newRow(name) << QString("$symbol main\n") + line << QByteArray::fromHex(hex) << QString() << 1;
        };
        // The tested line stands between two ret instructions at index 2, counted from 0. Only the
        // first 9C may appear in the image, which proves that assembling stops at the first error
        // and keeps what was emitted before it.
        const auto bad = [](const char* name, const char* line, const char* error) {
            QTest::newRow(name) << QString("$symbol main\nret\n") + line + "\nret" << QByteArray::fromHex("9C")
                                << QString(error) << 2;
        };
        // A decimal operand may run from -255 to 255 in one byte and from -65535 to 65535 in two,
        // whether the mnemonic is signed or not. Negative values are stored modulo the operand
        // size: -255 becomes 256 - 255 = 01, and -65535 becomes 0001.
        ok("push8s 200 stores C8", "push8s 200", "99C8");
        ok("push8u -1 stores FF", "push8u -1", "98FF");
        ok("push8u 255", "push8u 255", "98FF");
        ok("push8u -255", "push8u -255", "9801");
        ok("push8u +7", "push8u +7", "9807");
        ok("push8u -0", "push8u -0", "9800");
        ok("push16s -65535 stores 0001", "push16s -65535", "9A0001");
        ok("push16s 65535", "push16s 65535", "9AFFFF");
        ok("push16s -32768", "push16s -32768", "9A8000");
        // Range is judged by value, not by digit count, so a long run of zeros is harmless. The
        // result 000C also shows that the high byte is stored first.
        ok("leading zeros", "push16s 00000000000000000000012", "9A000C");
        ok("hexadecimal on a signed operand", "rjmp16 0xFFFE", "A1FFFE");
        ok("upper-case prefix and digits", "ld8u_a8 0X1F", "C01F");
        ok("mixed-case digits", "ld16s_a16 0xaBcD", "E1ABCD");
        ok("hex with leading zeros", "ld8u_a8 0x000000ff", "C0FF");
        ok("RESERVED is 8F", "RESERVED", "8F");
        // Tab, space, vertical tab, form feed and carriage return all separate words. Accepting
        // the trailing \r lets text with CRLF line ends assemble.
        ok("every kind of blank", "\t push8u \v\f 5 \r", "9805");
        // These are the first values beyond each limit: 255 and 65535 in either direction, 0xFF
        // and 0xFFFF in hexadecimal.
        bad("256 on push8u", "push8u 256", "Argument out of range!");
        bad("-256 on push8u", "push8u -256", "Argument out of range!");
        bad("65536 on push16s", "push16s 65536", "Argument out of range!");
        bad("-65536 on push16s", "push16s -65536", "Argument out of range!");
        bad("0x100 on one byte", "ld8u_a8 0x100", "Argument out of range!");
        bad("0x10000 on two bytes", "ld8u_a16 0x10000", "Argument out of range!");
        // Numbers too big for 64 bits must still be reported as out of range; a parser that let
        // its accumulator wrap could take them for small valid values.
        bad("an endless number", "push16s 999999999999999999999999999999", "Argument out of range!");
        bad("an endless hex number", "push16s 0xFFFFFFFFFFFFFFFFFFFFFFFFFF", "Argument out of range!");
        // A number is at most one sign followed by decimal digits, or an unsigned 0x followed by
        // hex digits. At least one digit is required in both forms.
        bad("digits then letters", "push8u 1x", "Argument is not a number!");
        bad("sign alone", "push8u -", "Argument is not a number!");
        bad("prefix alone", "push8u 0x", "Argument is not a number!");
        bad("signed hex", "push8u -0x10", "Argument is not a number!");
        bad("bad hex digit", "push8u 0x1g", "Argument is not a number!");
        bad("two signs", "push8u +-1", "Argument is not a number!");
        bad("ret with an operand", "ret 5", "Opcode number of arguments mismatch!");
        bad("push16s without one", "push16s", "Opcode number of arguments mismatch!");
        // The limit of two words comes before the check of $symbol's own arguments: "$symbol main
        // x" gets the general message, while a bare "$symbol" gets the specific one.
        bad("three words", "push8u 1 2", "Number of words per line exceeds 2!");
        bad("symbol with a third word", "$symbol main x", "Number of words per line exceeds 2!");
        bad("symbol without a name", "$symbol", "Wrong number of arguments in $symbol line!");
        bad("unknown word", "foo", "No matching opcode!");
        bad("case matters", "Ret", "No matching opcode!");
        bad("case matters for $symbol", "$Symbol x", "No matching opcode!");
        bad("a prefixed table entry is no mnemonic", "2Spush16s 1", "No matching opcode!");
        // QChar::isSpace would count U+00A0 as a blank, so the assembler's own set of blanks must
        // be narrower. Here the character stays part of the word, which then matches no opcode.
        // The temporary UTF-8 buffer lives until the call ends, and the lambda has copied it into
        // a QString by then.
        bad("non-breaking space is no blank", QString("ret\u00A0").toUtf8().constData(), "No matching opcode!");
        // A missing main is noticed only after the whole text is read, so the bytes are already
        // emitted and the error names the last line. "$symbol mainx\nret\n" splits into three
        // lines, the last one empty, hence index 2.
        QTest::newRow("empty text") << QString() << QByteArray() << QString("No $symbol main found!") << 0;
        QTest::newRow("no main") << QString("$symbol mainx\nret\n") << QByteArray::fromHex("9C")
                                 << QString("No $symbol main found!") << 2;
        QTest::newRow("main behind //") << QString("// $symbol main\nret") << QByteArray::fromHex("9C")
                                        << QString("No $symbol main found!") << 1;
    }
    void assemble()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, line);
        AsmCore core;
        const AsmResult r = core.Assemble(text);
        QCOMPARE(r.error, error);
        // The line is compared only on failure.
        if (!error.isEmpty())
            QCOMPARE(r.line, line);
        QCOMPARE(core.Image().toHex(), bytes.toHex());
        QCOMPARE(r.bytes, bytes.size());
        // This relies on each successful row holding exactly one instruction and each failing row
        // at most one before the error. A row with more instructions would need its own expected
        // count.
        QCOMPARE(core.Listing().size(), error.isEmpty() ? 1 : bytes.isEmpty() ? 0 : 1);
    }

    void blankComments_data()
    {
        // Comment characters, markers included, turn into spaces one for one, while tabs, \r and
        // \n stay. The text therefore keeps its length, and positions after a comment do not
        // shift.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blanked");
        QTest::newRow("line comment keeps its line end") << "a // b\tc\r\nd" << "a     \t \r\nd";
        QTest::newRow("block keeps blanks and line ends") << "a/*\tb\r\nc*/d" << "a  \t \r\n   d";
        QTest::newRow("**/ does not close") << "/* **/ x */y" << "           y";
        QTest::newRow("/***/ does not close") << "/***/x*/y" << "        y";
        QTest::newRow("***/ closes") << "/* ***/y" << "       y";
        QTest::newRow("* / does not close, blank kept") << "/* * /x*/y" << "         y";
        // The star of the opening marker cannot serve as the closing one too.
        QTest::newRow("/*/ does not close") << "/*/x*/y" << "      y";
        QTest::newRow("lone slash and star stay") << "a/b*c" << "a/b*c";
        QTest::newRow("slash at the end") << "a/" << "a/";
        QTest::newRow("unclosed block blanks the rest") << "a/*b\nc" << "a   \n ";
        QTest::newRow("// inside a block") << "/*//*/x" << "      x";
        QTest::newRow("/* inside a line comment") << "//x/*\ny" << "     \ny";
    }
    void blankComments()
    {
        QFETCH(QString, text);
        QFETCH(QString, blanked);
        QCOMPARE(BlankComments(text), blanked);
    }

    // Comments never move line numbers; the listing counts addresses from the program
    // start while symbols count from 0.
    void commentsListingAndSymbols()
    {
        const QString text = "/* header comment\n"           // 1
                             "   $symbol hidden\n"           // 2
                             "*/ $symbol main\n"             // 3
                             "push16s 0x1234 // $symbol x\n" // 4
                             "/* */ret\n"                    // 5
                             "/* **/ push8u 1 */ push8u 2\n" // 6
                             "/***/ pop\n"                   // 7
                             "$symbol inside */ sfp\n"       // 8
                             "/* ***/ sp\r\n"                // 9
                             "// only a comment\n"           // 10
                             "\n"                            // 11
                             "$symbol end\n";                // 12
        AsmCore core;
        core.SetProgramStart(0x0100);
        const AsmResult r = core.Assemble(text);
        QCOMPARE(r.error, QString());
        QCOMPARE(core.Image().toHex(), QByteArray("9a12349c9802afae"));
        // The image has 3 + 1 + 2 + 1 + 1 = 8 bytes, so "end" gets address 8, just past the last
        // instruction. Symbols ignore the program start of 0x0100.
        QCOMPARE(core.Symbols(), (Symbols{{"main", 0}, {"end", 8}}));
        QStringList rows;
        for (const ListingRow& row : core.Listing())
            rows.append(row.AddressText() + "|" + row.BytesText() + "|" + QString::number(row.line));
        // Listing rows count lines from 1, unlike the line in AsmResult, which is an index from 0.
        QCOMPARE(rows, (QStringList{"0100|9A 12 34|4", "0103|9C|5", "0104|98 02|6", "0106|AF|8", "0107|AE|9"}));
        QCOMPARE(core.GetMainEntry(), 0);
    }

    void listingAddressesWrap()
    {
        AsmCore core;
        // Addresses are kept to 16 bits: the two-byte push8u at FFFE is followed by 0000, and the
        // three-byte push16s there by 0003.
        core.SetProgramStart(0xFFFE);
        QCOMPARE(core.Assemble("$symbol main\npush8u 1\npush16s 2\nret").error, QString());
        QStringList addresses;
        for (const ListingRow& row : core.Listing())
            addresses.append(row.AddressText());
        QCOMPARE(addresses, (QStringList{"FFFE", "0000", "0003"}));
        QCOMPARE(core.Symbols(), (Symbols{{"main", 0}}));
    }

    // Every opcode with the boundary values of its operand: disassemble, assemble again
    // and get the same bytes; the reserved opcodes all read "RESERVED" and come back as 8F.
    void everyOpcodeRoundTrip()
    {
        AsmCore core;
        QByteArray image;
        QByteArray expected;
        Symbols symbols{{"main", 0}};
        for (int op = 0; op < 256; ++op) {
            const int size = core.Descriptors()[op].size;
            // An opcode without an operand gets the single dummy value -1, so the inner loop still
            // runs once and emits just the opcode.
            const QList<int> values = size == 0 ? QList<int>{-1}
                                    : size == 1  ? QList<int>{0x00, 0x01, 0x7F, 0x80, 0xFF}
                                                 : QList<int>{0x0000, 0x00FF, 0x7FFF, 0x8000, 0xFFFF};
            for (const int v : values) {
                // Places a symbol before the first instruction of every sixteenth opcode. The test
                // v <= 0 picks the first pass, whose value is -1 or 0; opcode 0 is skipped because
                // "main" already stands there. The address is taken before the instruction is
                // appended.
                if (op > 0 && op % 16 == 0 && v <= 0)
                    symbols.append({QString("s%1").arg(op), static_cast<int>(image.size())});
                QByteArray instruction(1, static_cast<char>(op));
                if (size == 2)
                    instruction.append(static_cast<char>(v >> 8));
                if (size >= 1)
                    instruction.append(static_cast<char>(v));
                image += instruction;
                const bool reserved = core.Descriptors()[op].mnemonic == "RESERVED";
                expected += reserved ? QByteArray(1, '\x8F') : instruction;
            }
        }
        core.SetProgram(image, symbols);
        const DisasmResult text = core.Disassemble();
        QCOMPARE(text.error, QString());
        QCOMPARE(text.position, image.size());
        // The line ends around each sample anchor it to whole lines, so a longer number or
        // mnemonic cannot match by accident. Signed operands read back as negative numbers (0x80
        // is -128), unsigned ones as plain decimals, and address operands as lower-case hex padded
        // to the operand size.
        QVERIFY(text.text.contains("\r\n$symbol s240\r\npushz_1\r\n"));
        QVERIFY(text.text.contains("\r\npush8s -128\r\npush8s -1\r\n"));
        QVERIFY(text.text.contains("\r\npush8u 128\r\npush8u 255\r\n"));
        QVERIFY(text.text.contains("\r\npush16s 32767\r\npush16s -32768\r\npush16s -1\r\n"));
        QVERIFY(text.text.contains("\r\nld8u_a8 0x00\r\nld8u_a8 0x01\r\n"));
        QVERIFY(text.text.contains("\r\nst16s_ap16 0x00ff\r\n"));

        // Assemble replaces the program held by core, so from here on its image and symbols are
        // those rebuilt from the text.
        const AsmResult again = core.Assemble(text.text);
        QCOMPARE(again.error, QString());
        QCOMPARE(core.Image().toHex(), expected.toHex());
        QCOMPARE(core.Symbols().size(), symbols.size());
        // The disassembler's line count covers instructions only, not $symbol lines, which is why
        // it equals the number of listing rows.
        QCOMPARE(text.lines, core.Listing().size());
        // The reserved entries shrink nothing (all are one byte), so the symbols stay.
        QCOMPARE(core.Symbols(), symbols);
        // Every reserved opcode reads "RESERVED", so the new image reads as the old one.
        QCOMPARE(core.Disassemble().text, text.text);
    }

    void disassemblerFailures_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<Symbols>("symbols");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("lines");
        // On truncation the text ends with the bare mnemonic, the position is the start of the cut
        // instruction, and that instruction is not counted: 90 is complete, so position and line
        // count are both 1.
        QTest::newRow("image ends inside push16s")
            << QByteArray::fromHex("909A12") << Symbols{{"main", 0}} << "$symbol main\r\npushi_p0\r\npush16s"
            << "Truncated opcode argument list!" << 1 << 1;
        QTest::newRow("image ends before a one-byte operand")
            << QByteArray::fromHex("C0") << Symbols{} << "ld8u_a8" << "Truncated opcode argument list!" << 0 << 0;
        // At most one symbol is written before an instruction. "alias" is still waiting when the
        // address moves on to 1, so it is left over, though the text itself is complete.
        QTest::newRow("two symbols at one address")
            << QByteArray::fromHex("909C") << Symbols{{"main", 0}, {"alias", 0}} << "$symbol main\r\npushi_p0\r\nret\r\n"
            << "Unused symbols at end of ASM file!" << 2 << 2;
        // Symbols are taken strictly in list order. "mid" at 1 lies within the three bytes of
        // push16s and is never reached, and it also holds back "end", although an instruction does
        // start at 3.
        QTest::newRow("symbol inside an instruction")
            << QByteArray::fromHex("9A12349C") << Symbols{{"main", 0}, {"mid", 1}, {"end", 3}}
            << "$symbol main\r\npush16s 4660\r\nret\r\n" << "Unused symbols at end of ASM file!" << 4 << 2;
        QTest::newRow("symbol past the image")
            << QByteArray::fromHex("9C") << Symbols{{"main", 0}, {"after", 1}} << "$symbol main\r\nret\r\n"
            << "Unused symbols at end of ASM file!" << 1 << 1;
        // At address 0 the next symbol in the list is "b" at 1, so "main" is not considered. Once
        // "b" is written, address 0 has passed and "main" remains.
        QTest::newRow("symbols out of address order")
            << QByteArray::fromHex("9C9C") << Symbols{{"b", 1}, {"main", 0}} << "ret\r\n$symbol b\r\nret\r\n"
            << "Unused symbols at end of ASM file!" << 2 << 2;
        QTest::newRow("empty image, no symbols") << QByteArray() << Symbols{} << "" << "" << 0 << 0;
    }
    void disassemblerFailures()
    {
        QFETCH(QByteArray, image);
        QFETCH(Symbols, symbols);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(int, position);
        QFETCH(int, lines);
        AsmCore core;
        // SetProgram reports nothing about bad symbols or a cut image; the failures show only in
        // the result of Disassemble.
        core.SetProgram(image, symbols);
        const DisasmResult r = core.Disassemble();
        QCOMPARE(r.text, text);
        QCOMPARE(r.error, error);
        QCOMPARE(r.position, position);
        QCOMPARE(r.lines, lines);
    }

    void mainEntryIsTheFirstMain()
    {
        AsmCore core;
        // With no main the entry is 0, the same value as for a main at address 0, so the result
        // alone cannot tell the two apart.
        QCOMPARE(core.GetMainEntry(), 0);
        core.SetProgram(QByteArray(8, '\x9C'), {{"f", 1}, {"main", 3}, {"main", 5}});
        QCOMPARE(core.GetMainEntry(), 3);
        core.Clear();
        QCOMPARE(core.GetMainEntry(), 0);
        QVERIFY(core.Image().isEmpty());
    }
};

// Supplies a main() that needs no GUI. Since the Q_OBJECT class is defined in a .cpp file, its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestAsmCore)
#include "test_asmcore.moc"
