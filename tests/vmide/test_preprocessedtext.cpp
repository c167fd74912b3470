// The preprocessor's output as the compiler's input, and compiler errors mapped back to
// the user's files: the edge cases of the mapping and line markers as Debian's cpp
// writes them (the "<built-in>" lines, flags after the name, escaped quotes, a pragma).
#include "vmide/preprocessedtext.h"

#include <QTest>

namespace {

// Line numbers on the left are those of the preprocessed text, 0-based.
const QByteArray kCppOutput = "# 0 \"/p/main.nbc\"\n"                 // 0
                              "# 0 \"<built-in>\"\n"                  // 1
                              "# 0 \"<command-line>\"\n"              // 2
                              "# 1 \"/p/main.nbc\"\n"                 // 3
                              "# 1 \"/p/my \\\"inc\\\"\\\\.nbi\" 1\n" // 4
                              "function helper()\n"                   // 5
                              "{\n"                                   // 6
                              "}\n"                                   // 7
                              "# 3 \"/p/main.nbc\" 2\n"               // 8
                              "\n"                                    // 9
                              "function main()\n"                     // 10
                              "{\n"                                   // 11
                              " x = 1;\n"                             // 12
                              "#pragma vm fast\n"                     // 13
                              " y = 2;\n"                             // 14
                              "# \"/p/other.nbc\"\n"                  // 15
                              " z = 3;\n"                             // 16
                              "}";                                    // 17

// The files the editor could mark and their line counts.
int Lines(const QString& file)
{
    if (file == QLatin1String("/p/main.nbc"))
        return 9;
    if (file == QLatin1String("/p/my \"inc\"\\.nbi"))
        return 2;
    return -1;
}

} // namespace

// Qt Test runs the private slots as tests and calls mapping() once for each row that
// mapping_data() adds, so a new mapping case needs a row and no new slot.
class TestPreprocessedText : public QObject {
    Q_OBJECT
private slots:
    void conversion()
    {
        const PreprocessedText t = ConvertPreprocessed("# 1 \"a.nbc\"\r\nx = \"\xe9\";\r\n\r\n#pragma p\n"
                                                      " # not a marker\na\r\r\nlast");
        // A marker line is emptied but keeps its line end, so indexes into this text still match
        // the preprocessor's output. LF and CRLF both come out as CRLF, one CR before the LF
        // belongs to the line end and a second one stays as text. A # after a blank is ordinary
        // text, and an unfinished last line gets no line end.
        QCOMPARE(t.text, QByteArray("\r\nx = \"\xe9\";\r\n\r\n\r\n # not a marker\r\na\r\r\nlast"));
        QCOMPARE(t.lineCount, 7);
        QCOMPARE(t.markers.size(), 2);
        QCOMPARE(t.markers[0].line, 0);
        QCOMPARE(t.markers[0].text, QString("# 1 \"a.nbc\""));
        QCOMPARE(t.markers[1].line, 3);
        QCOMPARE(t.markers[1].text, QString("#pragma p"));

        const PreprocessedText lf = ConvertPreprocessed("x\n");
        QCOMPARE(lf.text, QByteArray("x\r\n"));
        // A final line end opens one more, empty line, so "x\n" counts as 2 lines and empty input
        // as 1.
        QCOMPARE(lf.lineCount, 2);
        QCOMPARE(ConvertPreprocessed({}).lineCount, 1);
    }

    void mapping_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("preprocessedLine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sourceLine");

        const QString main = "/p/main.nbc";
        const QString inc = "/p/my \"inc\"\\.nbi";
        QTest::newRow("parser error below the include")
            << QByteArray("Parser error in line 13: syntax error\n")
            << "Parser error in file \"/p/main.nbc\", line 6: syntax error\n" << 12 << main << 6;
        QTest::newRow("unknown function keeps its ending")
            << QByteArray("Unkown function `f' in line 12!\n")
            << "Unkown function `f' in file \"/p/main.nbc\", line 5!\n" << 11 << main << 5;
        QTest::newRow("in the included file, escapes undone")
            << QByteArray("Error in line 7: Re-declaration of identifier `helper'\n")
            << "Error in file \"" + inc + "\", line 2: Re-declaration of identifier `helper'\n" << 6 << inc << 2;
        QTest::newRow("the first message only; the rest follows it")
            << QByteArray("A in line 11: one\nB in line 3: two\n")
            << "A in file \"/p/main.nbc\", line 4: one\nB in line 3: two\n" << 10 << main << 4;
        // The message does speak of a line but gives no number. That yields a generic log and line
        // -1, not an empty optional.
        QTest::newRow("no digits") << QByteArray("Parser error in line x\n")
                                   << "Error: UNKNOWN COMPILER ERROR (could not parse error line number).\r\n" << -1
                                   << QString() << 0;
        QTest::newRow("line 0") << QByteArray("E in line 0: x\n")
                                << "Error: UNKNOWN COMPILER ERROR (could not locate line in preprocessed file).\r\n"
                                << -1 << QString() << 0;
        QTest::newRow("past the last line")
            << QByteArray("E in line 19: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not locate line in preprocessed file).\r\n" << -1 << QString()
            << 0;
        QTest::newRow("a number too large for any file")
            << QByteArray("E in line 99999999999999999999: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not locate line in preprocessed file).\r\n" << -1 << QString()
            << 0;
        QTest::newRow("nearest marker is a pragma")
            << QByteArray("E in line 15: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not find error location in source files).\r\n" << 14
            << QString() << 0;
        QTest::newRow("marker without a number: line 0 above the first")
            << QByteArray("E in line 17: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not highlight error in source files).\r\n" << 16 << QString()
            << 0;
        QTest::newRow("a file the editor cannot mark: logged, not marked")
            << QByteArray("E in line 18: x\n") << "E in file \"/p/other.nbc\", line 1: x\n" << 17 << QString() << 0;
        // Index 7 maps to 1 + (7 - 5) = 3, one more than the include's 2 lines.
        QTest::newRow("past the end of the source file")
            << QByteArray("E in line 8: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not highlight error in source files).\r\n" << 7 << QString() << 0;
        QTest::newRow("on the preprocessor's own lines")
            << QByteArray("E in line 3: x\n")
            << "Error: UNKNOWN COMPILER ERROR (could not highlight error in source files).\r\n" << 2 << QString() << 0;
    }
    void mapping()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, log);
        QFETCH(int, preprocessedLine);
        QFETCH(QString, file);
        QFETCH(int, sourceLine);
        const std::optional<CompilerErrorMapping> m = MapCompilerError(output, ConvertPreprocessed(kCppOutput), Lines);
        // An empty result ends the test here, before the dereferences below.
        QVERIFY(m);
        QCOMPARE(m->log, log);
        QCOMPARE(m->preprocessedLine, preprocessedLine);
        QCOMPARE(m->file, file);
        QCOMPARE(m->sourceLine, sourceLine);
    }

    void mappingNeedsALineAndAMarker()
    {
        const PreprocessedText plain = ConvertPreprocessed("x\ny\n");
        // A message that names no line leaves nothing to map, so the optional is empty. With a
        // line but no marker, as in the next call, there is a result that carries an error text.
        QVERIFY(!MapCompilerError("Error: double write at 0x0010\n", plain, Lines));
        const std::optional<CompilerErrorMapping> m = MapCompilerError("E in line 2: x\n", plain, Lines);
        QVERIFY(m);
        QCOMPARE(m->log, QString("Error: UNKNOWN COMPILER ERROR (could not find preprocessed file line marker associated "
                                 "with error).\r\n"));
        QCOMPARE(m->preprocessedLine, 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below it.
QTEST_GUILESS_MAIN(TestPreprocessedText)
#include "test_preprocessedtext.moc"
