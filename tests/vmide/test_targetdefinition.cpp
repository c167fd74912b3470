// The target definition file and its defaults.

#include "vmide/targetdefinition.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestTargetDefinition : public QObject {
    Q_OBJECT
private slots:
    void missingFileKeepsTheValues()
    {
        QTemporaryDir dir;
        TargetDefinition t;
        QCOMPARE(t.Read(dir.filePath("refdes.nbrprj")), QString("Error: could not open libs file!"));
        QCOMPARE(t.pgmStart, 0);
        QCOMPARE(t.pgmSize, 13312);
        QCOMPARE(t.ramStart, 0);
        QCOMPARE(t.ramSize, 512);
        QCOMPARE(t.initIp, 0);
        QCOMPARE(t.initSp, 512);
        QVERIFY(t.keywords.isEmpty());
        // A path that exists but is a directory gives the same error as a missing file.
        QCOMPARE(t.Read(dir.path()), QString("Error: could not open libs file!"));
    }

    void read()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("refdes.nbrprj");
        // The count of 4 admits indexes 0 to 3. Index 1 is absent and index 3 is empty, so both
        // are left out; index 4 is beyond the count, "00" does not stand for 0, and the first
        // KEYWORD0 wins over the second.
        WriteFile(path, "TARGET_PGM_START = 256\r\n"
                        "TARGET_PGM_SIZE = 70000\r\n"   // kept as its low 16 bits: 4464
                        "TARGET_RAM_START = -1\r\n"
                        "TARGET_INIT_IP = 12abc\r\n"
                        "TARGET_INIT_SP = abc\r\n"
                        "TARGET_NUMKEYWORDS = 4\r\n"
                        "TARGET_KEYWORD2 = $radio_tx\r\n"
                        "TARGET_KEYWORD0 = $gpio\r\n"
                        "TARGET_KEYWORD00 = $not_a_number_key\r\n"
                        "TARGET_KEYWORD3 =\r\n"
                        "TARGET_KEYWORD4 = $beyond_the_count\r\n"
                        "TARGET_KEYWORD0 = $second_appearance\r\n");
        TargetDefinition t;
        t.ramSize = 1024;  // not in the file: keeps what it was
        t.keywords = QStringList{"old"};
        QCOMPARE(t.Read(path), QString());
        QCOMPARE(t.pgmStart, 256);
        QCOMPARE(t.pgmSize, 4464);
        // -1 wraps to the 16-bit value 0xFFFF.
        QCOMPARE(t.ramStart, 0xFFFF);
        QCOMPARE(t.ramSize, 1024);
        QCOMPARE(t.initIp, 12);
        // A key that is present but has no digits sets the value to 0, replacing the default of
        // 512. Only an absent key keeps the old value, as ramSize does.
        QCOMPARE(t.initSp, 0);
        // The list is ordered by index, not by place in the file, where KEYWORD2 comes first. The
        // earlier entry "old" is gone, so reading replaces the list and does not add to it.
        QCOMPARE(t.keywords, (QStringList{"$gpio", "$radio_tx"}));
    }

    void decimalReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "512" << 512;
        QTest::newRow("leading blanks and sign") << " \t+42" << 42;
        // The result is an unsigned 16-bit value, so -2 becomes 65536 - 2 = 0xFFFE.
        QTest::newRow("negative") << "-2" << 0xFFFE;
        QTest::newRow("stops at a non-digit") << "13312 bytes" << 13312;
        QTest::newRow("no digit") << "x1" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("65536 is 0") << "65536" << 0;
        // Values wrap modulo 65536 however many digits follow, so a long number neither stops at a
        // maximum nor fails.
        QTest::newRow("endless number keeps its low 16 bits") << "123456789012345678901234567890" << 0x0AD2;
    }
    void decimalReading()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ReadDecimal16(text), value);
    }
};

QTEST_GUILESS_MAIN(TestTargetDefinition)
#include "test_targetdefinition.moc"
