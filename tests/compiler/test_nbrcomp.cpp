// nbrcomp2 run as the development environment runs it: in the source's folder, with the
// file name as its only argument. The expectations live in the case files beside this
// test; the hostile inputs below are generated because they are large.

#include "compilecase.h"

#include "comm/runcommand.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

const QStringList kOutputs = {"ast", "dbg", "sym", "bin", "hdr", "ihx"};

struct RunResult {
    int status = -1;
    QByteArray output;  // standard output and error together
};

RunResult runCompiler(const QString& dir, const QStringList& args)
{
    RunResult r;
    CommandOptions options;
    options.workingDirectory = dir;
    options.timeoutSeconds = 60;
    r.status = RunCommand(QStringLiteral(NBRCOMP2_PATH), args, options, &r.output);
    return r;
}


QStringList existingOutputs(const QString& dir, const QString& stem)
{
    QStringList present;
    for (const QString& ext : kOutputs)
        if (QFileInfo(dir + "/" + stem + "." + ext).isFile())
            present += ext;
    return present;
}

// Shows the first differing byte of two texts, which QCOMPARE on large texts does not.
QString firstDifference(const QByteArray& got, const QByteArray& want)
{
    qsizetype i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    if (i == got.size() && i == want.size())
        return {};
    return QStringLiteral("differs at byte %1 (of %2, expected %3): got \"%4\", expected \"%5\"")
        .arg(i)
        .arg(got.size())
        .arg(want.size())
        .arg(QString::fromLatin1(got.mid(i, 60).toPercentEncoding(" :#,.()=@_\n")),
             QString::fromLatin1(want.mid(i, 60).toPercentEncoding(" :#,.()=@_\n")));
}

}  // namespace

Q_DECLARE_METATYPE(CompileCase)

class TestNbrComp : public QObject {
    Q_OBJECT
private slots:
    void cases_data()
    {
        QTest::addColumn<CompileCase>("compileCase");
        const QDir dir(QStringLiteral(CASES_DIR));
        const QStringList files = dir.entryList({"*.case"}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            QString error;
            const QList<CompileCase> cases = ReadCaseFile(dir.filePath(file), &error);
            QVERIFY2(error.isEmpty(), qPrintable(file + ": " + error));
            for (const CompileCase& c : cases)
                QTest::newRow(qPrintable(QFileInfo(file).baseName() + "/" + c.name)) << c;
        }
    }

    void cases()
    {
        QFETCH(CompileCase, compileCase);
        const CompileCase& c = compileCase;
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString dir = work.path();
        if (c.hasSource)
            WriteFile(dir + "/" + c.fileName, c.source);
        for (const QString& sub : c.mkdirs)
            QVERIFY(QDir(dir).mkpath(sub));

        const RunResult r = runCompiler(dir, c.args.value_or(QStringList{c.fileName}));
        QByteArray expectedOutput = c.output;
        expectedOutput.replace("%PROG%", NBRCOMP2_PATH);
        QCOMPARE(r.output, expectedOutput);
        QCOMPARE(r.status, c.status);

        const QString stem = c.fileName.chopped(4);
        const QStringList expectedFiles = c.files.value_or(c.status == 0 ? kOutputs : QStringList{});
        QCOMPARE(existingOutputs(dir, stem), expectedFiles);

        for (const auto& [ext, text] : c.exactFiles) {
            const QString diff = firstDifference(ReadFile(dir + "/" + stem + "." + ext), text);
            QVERIFY2(diff.isEmpty(), qPrintable("." + ext + " " + diff));
        }
        if (c.bin) {
            const QString diff = firstDifference(ReadFile(dir + "/" + stem + ".bin"), *c.bin);
            QVERIFY2(diff.isEmpty(), qPrintable(".bin " + diff));
        }
        if (c.hasAst) {
            const QString diff = MatchAstPattern(c.astPattern, ReadFile(dir + "/" + stem + ".ast"));
            QVERIFY2(diff.isEmpty(), qPrintable(".ast " + diff));
        }
    }

    // Inputs built to break limits: none may crash the compiler; each ends with its
    // message or compiles.
    void hostileInputs_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("files");
        const QStringList none;

        const QByteArray deepParens = "function main() { local x; x = " + QByteArray(12000, '(') + "1"
                                    + QByteArray(12000, ')') + "; }\n";
        QTest::newRow("parser stack beyond its limit")
            << deepParens << 1 << QByteArray("Parser error in line 1: memory exhausted\n") << none;

        QByteArray deepUnary = "function main() { local x, y; x = ";
        for (int i = 0; i < 4000; ++i)
            deepUnary += "-(";
        deepUnary += "y" + QByteArray(4000, ')') + "; }\n";
        QTest::newRow("4000 nested operators") << deepUnary << 0 << QByteArray() << kOutputs;

        const QByteArray longName(100000, 'n');
        QTest::newRow("names of 100,000 characters")
            << "$section 0x0100 0x01ff " + longName + "\nfunction " + longName + "() { }\n$trampoline 0x0180 " + longName
                   + "\n"
            << 0 << QByteArray() << kOutputs;

        QTest::newRow("string literal beyond 16 KiB")
            << "array8u s[] = \"" + QByteArray(20000, 'a') + "\";\nfunction main() { local p; p = \""
                   + QByteArray(20000, 'b') + "\"; }\n"
            << 0 << QByteArray() << kOutputs;

        QTest::newRow("string literal beyond 64 KiB")
            << "function main() { local p; p = \"" + QByteArray(70000, 'b') + "\"; }\n" << 1
            << QByteArray("Error in line 1: String literal is longer than 65534 characters!\n") << none;

        QByteArray everyByte = "function main() {\n";
        for (int b = 0; b < 256; ++b)
            everyByte += static_cast<char>(b);
        QTest::newRow("every byte value") << everyByte << 1 << QByteArray("Parser error in line 2: syntax error\n")
                                          << none;

        QByteArray manyGlobals;
        QByteArray uses = "function main() { local s;\n";
        for (int i = 0; i < 3000; ++i) {
            manyGlobals += "global g" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
            uses += "s += g" + QByteArray::number(i) + ";\n";
        }
        QTest::newRow("3000 globals, each used") << manyGlobals + uses + "}\n" << 0 << QByteArray() << kOutputs;

        // Code beyond 64 KiB wraps onto the program's own beginning: the run ends there
        // with the program's size, the listing and the symbols written for the user.
        const QStringList laidOut = {"ast", "dbg", "sym", "bin"};
        // pushlv_0, push16s 1000, add, poplv_0: 6 bytes a statement; pushz_1 and ret.
        QByteArray functions;
        for (int f = 0; f < 10; ++f) {
            functions += "function f" + QByteArray::number(f) + "() { local x;\n";
            for (int i = 0; i < 2000; ++i)
                functions += "x = x + 1000;\n";
            functions += "}\n";
        }
        QTest::newRow("20,000 lines in 2,000-statement functions")
            << functions << 1
            << QByteArray("Program does not fit in the 64 KiB image: its code and data take 120020 bytes!\n")
            << laidOut;

        // pushz_2, pushlv_0, then pushlv_0 and add for every further term, poplv_1, ret.
        QByteArray expression = "function main() { local x, y; y = x";
        for (int i = 1; i < 100000; ++i)
            expression += " + x";
        QTest::newRow("100,000-term expression")
            << expression + "; }\n" << 1
            << QByteArray("Program does not fit in the 64 KiB image: its code and data take 200002 bytes!\n")
            << laidOut;
    }

    void hostileInputs()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, files);
        QTemporaryDir work;
        WriteFile(work.path() + "/h.nbr", source);
        const RunResult r = runCompiler(work.path(), {"h.nbr"});
        QCOMPARE(r.output, output);
        QCOMPARE(r.status, status);
        QCOMPARE(existingOutputs(work.path(), "h"), files);
    }

    // The tree of a long function body is a chain as long as its statements; the compiler
    // must walk it without using the call stack for each link.
    void longFunctionBodyOnSmallStack()
    {
        QByteArray source = "function main() { local x;\n";
        for (int i = 0; i < 4000; ++i)
            source += "x = x;\n";
        source += "}\n";
        QTemporaryDir work;
        WriteFile(work.path() + "/long.nbr", source);

        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] {
            const rlimit small{128 * 1024, 128 * 1024};
            setrlimit(RLIMIT_STACK, &small);
        });
        process.start(QStringLiteral(NBRCOMP2_PATH), {"long.nbr"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.readAll(), QByteArray());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // pushz_1, 4000 times pushlv_0 poplv_0, ret
        const QByteArray image = ReadFile(work.path() + "/long.bin");
        QCOMPARE(image.size(), 1 + 2 * 4000 + 1);
        QCOMPARE(image.left(3), QByteArray("\xF0\x00\x40", 3));
        QCOMPARE(image.right(1), QByteArray("\x9C"));

        // Every line of the tree dump in its form, indented by its depth up to 64 blanks,
        // so the dump grows with the program, not with its square.
        const QList<QByteArray> lines = ReadFile(work.path() + "/long.ast").split('\n');
        const QRegularExpression form("^( *)(ROOT|LEFT|RIGHT) 0x[0-9a-f]+ @ [0-9a-f]{4} [0-9a-f]{4}:.*$");
        qsizetype deepest = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QRegularExpressionMatch m = form.match(QString::fromLatin1(lines[i]));
            QVERIFY2(m.hasMatch(), lines[i].constData());
            deepest = std::max(deepest, m.capturedLength(1));
        }
        QCOMPARE(deepest, 64);
        QVERIFY(lines.last().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNbrComp)
#include "test_nbrcomp.moc"
