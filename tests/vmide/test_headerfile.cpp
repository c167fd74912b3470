// The header file as the assembler view reads and writes it.

#include "vmide/headerfile.h"

#include <QTest>

using Symbols = QList<AsmSymbol>;

namespace {

// A header as the compiler writes it, with the data given as its byte list.
QString Header(const QString& end, const QString& data, const QString& symbolLines = QString())
{
    // The extra symbol lines go between the end address and the section lines, the order that
    // ExportHdr also uses. The text closes with a line end, so a row can append further lines with
    // a plain "+".
    return "#define NIMBREL_SYM__end " + end + "\n" + symbolLines
         + "#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n#define NIMBREL_SECT_SRAM_END 0xffff\n"
           "#define NIMBREL_SECT_SRAM_DATA "
         + data + "\n";
}

}  // namespace

// Takes the header format from the single line up to the round trip: ParseDefineLine splits one
// line, ImportHdr turns a whole text into image and symbols or one error, and ExportHdr writes
// them back. The functions get all they need as arguments, so the tests share no state; the last
// one adds AsmCore to show that a program survives being written and read.
class TestHeaderFile : public QObject {
    Q_OBJECT
private slots:
    void parseDefineLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("macro");
        QTest::newRow("plain") << "#define KEY macro" << "" << "KEY" << "macro";
        // Tab, vertical tab and carriage return count as blanks. They are dropped around key and
        // macro, while those inside the macro stay.
        QTest::newRow("blanks of every kind") << " \t#define\tKEY\v 1, 2 ,3 \r" << "" << "KEY" << "1, 2 ,3";
        QTest::newRow("macro with inner blanks") << "#define K a  b" << "" << "K" << "a  b";
        QTest::newRow("no keyword") << "define K 1" << "Could not find #define keyword" << "" << "";
        QTest::newRow("keyword in capitals") << "#DEFINE K 1" << "Could not find #define keyword" << "" << "";
        QTest::newRow("characters before it") << "x #define K 1" << "Invalid chars before #define line!" << ""
                                              << "";
        // The text ends right behind the keyword. Followed by blanks alone it is a missing key
        // instead, and followed by a letter a missing space, as the next two rows show.
        QTest::newRow("nothing after it") << "  #define" << "Nothing follows #define keyword!" << "" << "";
        QTest::newRow("no space after it") << "#defineK 1" << "No space following #define keyword!" << "" << "";
        QTest::newRow("no key") << "#define \t " << "No key following #define keyword" << "" << "";
        QTest::newRow("no macro") << "#define KEY" << "No macro following key following #define keyword!" << ""
                                  << "";
        // Blanks behind the key make the macro empty, whereas a line that ends with the key, as in
        // the row above, has no macro at all.
        QTest::newRow("empty macro") << "#define KEY  \t" << "Macro is empty!" << "" << "";
    }
    void parseDefineLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(QString, key);
        QFETCH(QString, macro);
        const DefineLine r = ParseDefineLine(line);
        QCOMPARE(r.error, error);
        // After an error key and macro must be empty, also where the key had been read, as in
        // "#define KEY".
        QCOMPARE(r.key, key);
        QCOMPARE(r.macro, macro);
    }

    void importFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // %1 is the index of the byte, counted from 0, and %2 the reason.
        const QString byteError = "Error: at byte %1 in byte list: %2";
        const QString range = "number not within (0-255) range!";
        const QString notNumber = "not a decimal number!";
        // Both required keywords are missing here, and the data line is the one reported.
        QTest::newRow("empty text") << QString() << "Error: could not find keyword NIMBREL_SECT_SRAM_DATA!";
        QTest::newRow("a line that is no #define")
            << Header("0x0001", "1") + "int x;\n" << "Error: Could not find #define keyword";
        QTest::newRow("no data line") << "#define NIMBREL_SYM__end 0x0000\n"
                                      << "Error: could not find keyword NIMBREL_SECT_SRAM_DATA!";
        QTest::newRow("no end") << "#define NIMBREL_SECT_SRAM_DATA 1\n"
                                << "Error: could not find keyword NIMBREL_SYM__end!";
        QTest::newRow("byte 256") << Header("0x0003", "1,2,256") << byteError.arg(2).arg(range);
        // A sign is part of a decimal number, so -5 is out of range and not a malformed number.
        QTest::newRow("byte -5") << Header("0x0003", "-5,1,2") << byteError.arg(0).arg(range);
        // Too large for any integer type, and still reported as out of range.
        QTest::newRow("endless byte") << Header("0x0001", "99999999999999999999999") << byteError.arg(0).arg(range);
        QTest::newRow("letter") << Header("0x0003", "1,x,2") << byteError.arg(1).arg(notNumber);
        QTest::newRow("hex byte") << Header("0x0001", "0x10") << byteError.arg(0).arg(notNumber);
        // The index counts bytes, not commas: in ",1,,,x" the 1 is byte 0 and the x is byte 1.
        QTest::newRow("empty elements are not counted") << Header("0x0003", ",1,,,x") << byteError.arg(1).arg(notNumber);
        // An element of blanks is not empty, so it takes index 1 and fails as a number, where
        // "1,,2" would pass over the gap.
        QTest::newRow("a blank element is") << Header("0x0003", "1, ,2") << byteError.arg(1).arg(notNumber);
        QTest::newRow("sign alone") << Header("0x0003", "1,+") << byteError.arg(1).arg(notNumber);
        QTest::newRow("end without prefix") << Header("000c", "1")
                                            << "Error: keyword NIMBREL_SYM__end macro is not a HEX number!";
        QTest::newRow("end prefix alone") << Header("0x", "1")
                                          << "Error: keyword NIMBREL_SYM__end macro is not a HEX number!";
        // The digits are fine but the value 65536 is one past the largest address, hence the range
        // error and not the one about hex.
        QTest::newRow("end over FFFF")
            << Header("0x10000", "1")
            << "Error: keyword NIMBREL_SYM__end macro is not a number within range (0x0000-0xFFFF)!";
        // Three bytes against an end of 2 is an error; too few bytes are filled up with a warning
        // instead.
        QTest::newRow("more data than the end") << Header("0x0002", "1,2,3")
                                                << "Error: number of data bytes read is greater than NIMB_REL_SYM__end!";
        QTest::newRow("a second section")
            << Header("0x0002", "1,2") + "#define NIMBREL_SECT_S_BEGIN 0x0020\n#define NIMBREL_SECT_S_END 0x0021\n"
            << "Error: found unexpected #define line!";
        QTest::newRow("a second data line")
            << Header("0x0002", "1,2") + "#define NIMBREL_SECT_SRAM_DATA 3\n" << "Error: found unexpected #define line!";
        // Keys are compared with their case, so this line is no symbol but an unknown key.
        QTest::newRow("key in other case") << Header("0x0001", "1") + "#define nimbrel_sym_x 0x0000\n"
                                           << "Error: found unexpected #define line!";
        QTest::newRow("empty symbol name") << Header("0x0002", "1,2", "#define NIMBREL_SYM_ 0x0000\n")
                                           << "Error: empty symbol name found on a #define NIMBREL_SYM_ item!";
        // Without 0x the macro is refused, although 12 consists of valid hex digits.
        QTest::newRow("symbol not hex") << Header("0x0002", "1,2", "#define NIMBREL_SYM_f 12\n")
                                        << "Error: keyword NIMBREL_SYM_f macro is not a HEX number!";
        QTest::newRow("symbol over FFFF")
            << Header("0x0002", "1,2", "#define NIMBREL_SYM_f 0x000010000\n")
            << "Error: keyword NIMBREL_SYM_f macro is not a number within range (0x0000-0xFFFF)!";
        // Sixteen bytes have the addresses 0x0000 to 0x000f, so 0x0010 is the first that lies
        // outside.
        QTest::newRow("symbol at the image length")
            << Header("0x0010", QStringList(16, "0").join(','), "#define NIMBREL_SYM_f 0x0010\n")
            << "Error: keyword NIMBREL_SYM_f macro is not an address smaller than number of bytes read!";
        // Header has already written the end address, so this second line is read as a symbol
        // called "_end". Its address 1 is not below the image length 1.
        QTest::newRow("a second end is a symbol at the end")
            << Header("0x0001", "1", "#define NIMBREL_SYM__end 0x0001\n")
            << "Error: keyword NIMBREL_SYM__end macro is not an address smaller than number of bytes read!";
        // The image can never pass 0xFFFF bytes: the end address caps it.
        QTest::newRow("oversized image") << Header("0xffff", QStringList(70000, "7").join(','))
                                         << "Error: number of data bytes read is greater than NIMB_REL_SYM__end!";
    }
    void importFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const HeaderImport r = ImportHdr(text);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // Nothing of a refused header may get through, even where the data bytes were good and a
        // symbol caused the error.
        QVERIFY(r.image.isEmpty());
        QVERIFY(r.symbols.isEmpty());
    }

    void importAccepts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<Symbols>("symbols");
        QTest::addColumn<QString>("warning");
        // The file names add before main; the result is ordered by address, with main at 0 ahead
        // of add at 3.
        QTest::newRow("as the compiler writes it, symbols by address")
            << Header("0x0004", "240,146,155,156",
                      "#define NIMBREL_SYM_add 0x0003\n#define NIMBREL_SYM_main 0x0000\n")
            << QByteArray::fromHex("F0929B9C") << Symbols{{"main", 0}, {"add", 3}} << "";
        // Sorting must be stable: b and a share address 1 and keep the order of their lines, not
        // that of their names.
        QTest::newRow("equal addresses keep file order")
            << Header("0x0002", "1,2", "#define NIMBREL_SYM_b 0x0001\n#define NIMBREL_SYM_z 0x0000\n"
                                       "#define NIMBREL_SYM_a 0x0001\n")
            << QByteArray::fromHex("0102") << Symbols{{"z", 0}, {"b", 1}, {"a", 1}} << "";
        // Ten bytes against an end of 0x000c, which is 12: two zero bytes are added, and the
        // import succeeds with a warning.
        QTest::newRow("padding up to the end")
            << Header("0x000c", "1,2,3,4,5,6,7,8,9,10") << QByteArray::fromHex("0102030405060708090A0000")
            << Symbols{}
            << "Warning: number of data bytes read was smaller than NIMB_REL_SYM__end. 2 padding bytes have been "
               "appended. Please check for stray uninitialized globals at end of source file...";
        // The prefix may be 0X. The list yields four bytes: +7, -0, 255 and 0; the gap after the
        // first and the trailing comma add none.
        QTest::newRow("signs, blanks, empty elements")
            << Header("0X0004", " +7 ,, -0,255, 0 ,") << QByteArray::fromHex("0700FF00") << Symbols{} << "";
        // The data line comes before the end address and the two section bounds are absent, so the
        // import can rely neither on the order of lines nor on the bounds being there.
        QTest::newRow("tab after #define, CR LF, blank lines, sections in any order")
            << QString("\r\n#define\tNIMBREL_SECT_SRAM_DATA 1,2\r\n\r\n  \t\r\n#define NIMBREL_SYM_main\t0x0001\r\n"
                       "#define NIMBREL_SYM__end 0x0002\r\n")
            << QByteArray::fromHex("0102") << Symbols{{"main", 1}} << "";
        // 0xB0 is 176 bytes, and 0xaF is 175, the last address inside the image.
        QTest::newRow("hex digits of both cases")
            << Header("0x00B0", QStringList(0xB0, "0").join(','), "#define NIMBREL_SYM_x 0x00aF\n")
            << QByteArray(0xB0, 0) << Symbols{{"x", 0xAF}} << "";
        // The end address stops at 0xffff, which leaves room for 65535 bytes with the last one at
        // 0xFFFE.
        QTest::newRow("the largest image")
            << Header("0xffff", QStringList(65535, "1").join(','), "#define NIMBREL_SYM_last 0xFFFE\n")
            << QByteArray(65535, 1) << Symbols{{"last", 0xFFFE}} << "";
    }
    void importAccepts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, image);
        QFETCH(Symbols, symbols);
        QFETCH(QString, warning);
        const HeaderImport r = ImportHdr(text);
        // Compared ahead of ok, so that a failing row shows the message and not just a false.
        QCOMPARE(r.error, QString());
        QVERIFY(r.ok);
        // Compared as hex text, which keeps a mismatch readable for binary data.
        QCOMPARE(r.image.toHex(), image.toHex());
        QCOMPARE(r.symbols, symbols);
        QCOMPARE(r.warning, warning);
    }

    void exportText()
    {
        // Three bytes give the end address 0x0003, and 9C 00 FF become 156,0,255 in decimal. The
        // symbols keep the order in which they are passed, and the section bounds do not follow
        // the image size.
        QCOMPARE(ExportHdr(QByteArray::fromHex("9C00FF"), {{"main", 0}, {"data", 0x1}}),
                 QString("#define NIMBREL_SYM__end 0x0003\n"
                         "#define NIMBREL_SYM_main 0x0000\n"
                         "#define NIMBREL_SYM_data 0x0001\n"
                         "#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n"
                         "#define NIMBREL_SECT_SRAM_END 0xffff\n"
                         "#define NIMBREL_SECT_SRAM_DATA 156,0,255\n"));
        // An empty image leaves the data line without its end (and without any byte).
        QCOMPARE(ExportHdr({}, {}), QString("#define NIMBREL_SYM__end 0x0000\n"
                                            "#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n"
                                            "#define NIMBREL_SECT_SRAM_END 0xffff\n"
                                            "#define NIMBREL_SECT_SRAM_DATA "));
    }

    void exportThenImport()
    {
        AsmCore core;
        // The symbol "end" stands behind the last instruction, so its address equals the length of
        // the image.
        QCOMPARE(core.Assemble("$symbol main\npush16s -2\nrcall8 4\nretw\n$symbol f\nsfp\nretw\n$symbol end").error,
                 QString());
        const HeaderImport back = ImportHdr(ExportHdr(core.Image(), core.Symbols()));
        // "end" lies after the last instruction: it survives the export, not the import.
        QCOMPARE(back.error, "Error: keyword NIMBREL_SYM_end macro is not an address smaller than number of bytes read!");

        // Keeps main and f and drops "end", whose address the import has just refused.
        const Symbols inside = core.Symbols().mid(0, 2);
        // The reference text is made with the reduced symbols, because a listing that still had
        // "end" could not match the one after the import.
        const QString disassembly = [&] {
            AsmCore c;
            c.SetProgram(core.Image(), inside);
            return c.Disassemble().text;
        }();
        const HeaderImport again = ImportHdr(ExportHdr(core.Image(), inside));
        QVERIFY(again.ok);
        QCOMPARE(again.image, core.Image());
        QCOMPARE(again.symbols, inside);
        // A fresh core, so that the listing below can come from nothing but the imported image and
        // symbols.
        AsmCore other;
        other.SetProgram(again.image, again.symbols);
        QCOMPARE(other.Disassemble().text, disassembly);
    }
};

QTEST_GUILESS_MAIN(TestHeaderFile)
#include "test_headerfile.moc"
