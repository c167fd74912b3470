/*
 * Checks a reader and writer of "KEY = value" lines, both in memory and on disk. Parsing is
 * compared as an ordered list of pairs, so order and repeated keys count as part of the result.
 * The later tests cover lookup and changes by key, then a write that is read back, and last the
 * failure results of Read and Write.
 */
#include "comm/keyvaluefile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Pairs = QList<KeyValueFile::Pair>;

class TestKeyValueFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Pairs>("pairs");
        QTest::newRow("as written, CR LF") << QByteArray("COMPORT = COM3\r\nBAUDRATE = 57600\r\n")
                                           << Pairs{{"COMPORT", "COM3"}, {"BAUDRATE", "57600"}};
        // The last line counts even without a line end, and tabs are trimmed like spaces.
        QTest::newRow("blanks around key, = and value, no final line end")
            << QByteArray("  \tCTS\t=   true  ") << Pairs{{"CTS", "true"}};
        QTest::newRow("no blanks") << QByteArray("A=1\nB=2") << Pairs{{"A", "1"}, {"B", "2"}};
        // The first = splits the line; later ones belong to the value, as do inner blanks.
        // Backslashes are not escapes in the file: the doubled ones here are C++ spelling.
        QTest::newRow("value keeps inner blanks, = and backslashes")
            << QByteArray("PREPROCESSOR_RELATIVE_FP = toolchain\\MinGW\\bin\\nbr cpp2.exe = x\n")
            << Pairs{{"PREPROCESSOR_RELATIVE_FP", "toolchain\\MinGW\\bin\\nbr cpp2.exe = x"}};
        // A key with nothing after its = is kept as a pair with an empty value, so Contains can
        // tell it from a missing key.
        QTest::newRow("empty value is present") << QByteArray("PROTOCOL =\r\n") << Pairs{{"PROTOCOL", ""}};
        // Among the lines dropped are a key starting with a digit, one with a hyphen, a line with
        // no = and one with no key. K_1 shows that underscores and later digits are allowed.
        QTest::newRow("lines that are not pairs are passed over")
            << QByteArray("\r\n# comment = 1\n; x = 2\n9KEY = 3\nNAME value\nKEY-X = 4\n= 5\nK_1 = ok\n")
            << Pairs{{"K_1", "ok"}};
        QTest::newRow("repeated key kept twice, in order") << QByteArray("A = 1\nB = 2\nA = 3\n")
                                                           << Pairs{{"A", "1"}, {"B", "2"}, {"A", "3"}};
        QTest::newRow("lone carriage returns are blanks") << QByteArray("A = 1\r\r\n") << Pairs{{"A", "1"}};
        QTest::newRow("UTF-8 value") << QByteArray("CURRENTDIR = Proj\xc3\xa9kt\n")
                                     << Pairs{{"CURRENTDIR", QString::fromUtf8("Proj\xc3\xa9kt")}};
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(Pairs, pairs);
        KeyValueFile file;
        file.Parse(text);
        QCOMPARE(file.Pairs(), pairs);
    }

    void lookupTakesTheFirstAppearance()
    {
        KeyValueFile file;
        file.Parse("A = 1\nB =\nA = 3\n");
        QCOMPARE(file.Value("A"), QString("1"));
        QVERIFY(file.Contains("B"));
        // The default stands in for a missing key, not for an empty value: B is present, so
        // "default" is not used.
        QCOMPARE(file.Value("B", "default"), QString(""));
        // Keys are case-sensitive.
        QVERIFY(!file.Contains("a"));
        QCOMPARE(file.Value("C", "115200"), QString("115200"));
        // Set overwrites the first A in place and leaves the second at 3; an unknown key such as D
        // goes to the end.
        file.Set("A", "9");
        file.Set("D", "4");
        QCOMPARE(file.Pairs(), (Pairs{{"A", "9"}, {"B", ""}, {"A", "3"}, {"D", "4"}}));
    }

    void writeReplacesTheFileInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("serial.ini");
        {
            // The inner scope closes this handle before Write opens the same path.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD = content that must go\r\nMORE = lines\r\n");
        }
        KeyValueFile out;
        out.Set("COMPORT", "COM4");
        out.Set("BAUDRATE", "57600");
        out.Set("CTS", "true");
        out.Set("PROTOCOL", "MODBUS");
        QVERIFY(out.Write(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Compared as raw bytes, so the blanks around =, the CR LF ends and the order of the Set
        // calls are all fixed.
        QCOMPARE(written.readAll(), QByteArray("COMPORT = COM4\r\nBAUDRATE = 57600\r\nCTS = true\r\nPROTOCOL = MODBUS\r\n"));

        KeyValueFile in;
        QVERIFY(in.Read(path));
        QCOMPARE(in.Pairs(), out.Pairs());
    }

    void missingOrUnwritableFile()
    {
        QTemporaryDir dir;
        KeyValueFile file;
        // Gives the object a pair to lose: a failed Read must leave it empty, not holding the
        // earlier content.
        file.Parse("A = 1");
        QVERIFY(!file.Read(dir.filePath("missing.ini")));
        QVERIFY(file.Pairs().isEmpty());
        file.Set("A", "1");
        // Write does not create missing folders; it reports failure through its result.
        QVERIFY(!file.Write(dir.filePath("no/such/folder/x.ini")));
    }
};

QTEST_GUILESS_MAIN(TestKeyValueFile)
#include "test_keyvaluefile.moc"
