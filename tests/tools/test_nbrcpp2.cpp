// The shipped preprocessor on its own: what it keeps of a VM-language source (the words
// "unix" and "linux", "$" names, Latin-1 bytes in strings), the line markers the build
// maps errors with, and that a failing run leaves no output file, an old one included.
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int status = -1;
    QByteArray messages;  // standard output and error
};

Run Preprocess(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(NBRCPP2_PATH), arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAll()};
}


} // namespace

class TestNbrcpp2 : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void keepsWhatTheLanguageNeeds()
    {
        // A project folder with a blank and a non-ASCII letter in its name.
        QVERIFY(QDir(dir.path()).mkpath("my proj é"));
        const QString folder = dir.filePath("my proj é");
        WriteFile(folder + "/inc.nbi", "#define LIMIT 7\r\n");
        WriteFile(folder + "/main.nbc", "#include \"inc.nbi\"\r\n"
                                    "function main()\r\n{\r\n"
                                    "\tlocal $x, unix, linux;\r\n"
                                    "\tunix = LIMIT + linux + $uf3();\r\n"
                                    "\t$x = \"caf\xe9\";\r\n"
                                    "}\r\n");
        const QString out = dir.filePath("main.nbrprep");
        const Run run = Preprocess({"-w", "-nostdinc", "-o", out, folder + "/main.nbc"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.messages, QByteArray());
        const QByteArray text = ReadFile(out);
        QVERIFY2(text.contains("local $x, unix, linux;\n"), text.constData());
        QVERIFY2(text.contains("unix = 7 + linux + $uf3();\n"), text.constData());
        QVERIFY2(text.contains("$x = \"caf\xe9\";\n"), text.constData());
        QVERIFY(!text.contains('\r'));
        // Markers: the main source, the included file entered and left, with flags.
        const QByteArray main = QFile::encodeName(folder + "/main.nbc");
        QVERIFY(text.startsWith("# 0 \"" + main + "\"\n"));
        QVERIFY(text.contains("# 1 \"" + QFile::encodeName(folder + "/inc.nbi") + "\" 1\n"));
        QVERIFY(text.contains("# 2 \"" + main + "\" 2\n"));
    }

    void failureLeavesNoOutput_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing include") << QByteArray("#include \"missing.nbi\"\r\n") << QByteArray("missing.nbi");
        QTest::newRow("#error") << QByteArray("function main() {}\r\n#error stop here\r\n")
                                << QByteArray("#error stop here");
    }
    void failureLeavesNoOutput()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, message);
        const QString in = dir.filePath("bad.nbc");
        const QString out = dir.filePath("bad.nbrprep");
        WriteFile(in, source);
        WriteFile(out, "an output of an earlier run");
        const Run run = Preprocess({"-w", "-nostdinc", "-o", out, in});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.messages.contains(message), run.messages.constData());
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestNbrcpp2)
#include "test_nbrcpp2.moc"
