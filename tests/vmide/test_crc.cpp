// The image CRC: the routine against published check values, and the ".crc" file.

#include "vmide/crc.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {


}  // namespace

// Checks two CRC routines on bytes in memory, then WriteCrcFile on files in a temporary folder.
// The values for "abc" with and without its padding byte appear in both parts, so a change in the
// routine and one in the padding can be told apart.
class TestCrc : public QObject {
    Q_OBJECT
private slots:
    void radioCrc_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("crc");
        QTest::newRow("check string") << QByteArray("123456789") << 0x2189;
        QTest::newRow("abc") << QByteArray("abc") << 0x58e9;
        // The size 4 takes in the literal's closing zero: the bytes 61 62 63 00, as padding to an
        // even length makes them.
        QTest::newRow("abc padded") << QByteArray("abc", 4) << 0x7a97;
        // No bytes give 0, the same value that the file test expects for an empty image.
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray(1, '\x01') << 0x1189;
    }
    void radioCrc()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, crc);
        QCOMPARE(Crc16RfModule(data), crc);
    }

    // The generic routine with the parameters of other published CRC-16 variants: each
    // combination of reflect, initial value and final XOR against its check value.
    void genericParameters_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("polynomial");
        QTest::addColumn<int>("finalXor");
        QTest::addColumn<bool>("reflect");
        QTest::addColumn<int>("check");
        QTest::newRow("XMODEM") << 0x0000 << 0x1021 << 0x0000 << false << 0x31C3;
        QTest::newRow("CCITT-FALSE") << 0xFFFF << 0x1021 << 0x0000 << false << 0x29B1;
        // Differs from the row above by the final XOR alone: 0x29B1 with all bits inverted is
        // 0xD64E.
        QTest::newRow("GENIBUS") << 0xFFFF << 0x1021 << 0xFFFF << false << 0xD64E;
        // The polynomial is passed in its normal bit order also when reflect is set, here as
        // 0x1021 and for MODBUS as 0x8005.
        QTest::newRow("X-25") << 0xFFFF << 0x1021 << 0xFFFF << true << 0x906E;
        QTest::newRow("MODBUS") << 0xFFFF << 0x8005 << 0x0000 << true << 0x4B37;
        QTest::newRow("BUYPASS") << 0x0000 << 0x8005 << 0x0000 << false << 0xFEE8;
    }
    void genericParameters()
    {
        QFETCH(int, initial);
        QFETCH(int, polynomial);
        QFETCH(int, finalXor);
        QFETCH(bool, reflect);
        QFETCH(int, check);
        // The columns are int to keep the rows plain; no value exceeds 0xFFFF, so the casts lose
        // nothing.
        QCOMPARE(Crc16Generic("123456789", static_cast<std::uint16_t>(initial), static_cast<std::uint16_t>(polynomial),
                              static_cast<std::uint16_t>(finalXor), reflect),
                 check);
    }

    void crcFile_data()
    {
        QTest::addColumn<QByteArray>("bin");
        QTest::addColumn<int>("rawCrc");
        QTest::addColumn<int>("rawLength");
        QTest::addColumn<int>("evenCrc");
        QTest::addColumn<int>("evenLength");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty image") << QByteArray() << 0 << 0 << 0 << 0 << QByteArray("0000");
        // Three bytes become four by adding a zero, and the file holds the CRC of the padded
        // image, not of the raw one.
        QTest::newRow("odd length is padded") << QByteArray("abc") << 0x58e9 << 3 << 0x7a97 << 4 << QByteArray("7a97");
        // The CRC is written as four lower-case hex digits with leading zeros and no line end, so
        // 0x8c gives "008c".
        QTest::newRow("even length is kept") << QByteArray::fromHex("0848") << 0x8c << 2 << 0x8c << 2
                                             << QByteArray("008c");
    }
    void crcFile()
    {
        QFETCH(QByteArray, bin);
        QFETCH(int, rawCrc);
        QFETCH(int, rawLength);
        QFETCH(int, evenCrc);
        QFETCH(int, evenLength);
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        // The second dot in the name shows that just the last suffix is exchanged: blink.v2.bin
        // leads to blink.v2.crc.
        WriteFile(dir.filePath("blink.v2.bin"), bin);
        ImageCrc crc;
        QVERIFY(WriteCrcFile(dir.filePath("blink.v2.bin"), &crc));
        QCOMPARE(crc.rawCrc, rawCrc);
        QCOMPARE(crc.rawLength, rawLength);
        QCOMPARE(crc.evenCrc, evenCrc);
        QCOMPARE(crc.evenLength, evenLength);
        // The image handed back is the padded one; the check below makes sure that the original
        // bytes come first in it.
        QCOMPARE(crc.image.size(), evenLength);
        QVERIFY(crc.image.startsWith(bin));
        QCOMPARE(ReadFile(dir.filePath("blink.v2.crc")), file);
    }

    void crcFileFailures()
    {
        QTemporaryDir dir;
        ImageCrc crc;
        // A marker value: a failed read must leave the caller's result as it was.
        crc.rawLength = 77;
        QVERIFY(!WriteCrcFile(dir.filePath("missing.bin"), &crc));
        QCOMPARE(crc.rawLength, 77);
        QVERIFY(!QFile::exists(dir.filePath("missing.crc")));
        // A folder where the .crc file should go: nothing can be written there.
        WriteFile(dir.filePath("p.bin"), "abc");
        QVERIFY(QDir(dir.path()).mkdir("p.crc"));
        QVERIFY(!WriteCrcFile(dir.filePath("p.bin"), &crc));
    }
};

QTEST_GUILESS_MAIN(TestCrc)
#include "test_crc.moc"
