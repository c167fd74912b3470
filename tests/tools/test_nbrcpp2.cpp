// The shipped preprocessor on its own: what it keeps of a VM-language source (the words
// "unix" and "linux", "$" names, Latin-1 bytes in strings), the line markers the build
// maps errors with, and that a failing run leaves no output file, an old one included.
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int status = -1;
    QByteArray messages;  // standard output and error
};

Run Preprocess(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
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

    // The user's environment brings nothing into a build: a folder named by one of the
    // preprocessor's variables is not searched, and no dependency list is written.
    void environmentBringsNothingIn_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QByteArray>("include");
        for (const char* variable : {"CPATH", "C_INCLUDE_PATH"}) {
            QTest::addRow("%s, quoted", variable) << variable << QByteArray("\"outside.nbi\"");
            QTest::addRow("%s, angled", variable) << variable << QByteArray("<outside.nbi>");
        }
    }
    void environmentBringsNothingIn()
    {
        QFETCH(QString, variable);
        QFETCH(QByteArray, include);
        QVERIFY(QDir(dir.path()).mkpath("elsewhere"));
        QVERIFY(QDir(dir.path()).mkpath("project"));
        WriteFile(dir.filePath("elsewhere/outside.nbi"), "#define FROM_OUTSIDE 1\r\n");
        const QString in = dir.filePath("project/main.nbc");
        const QString out = dir.filePath("project/main.nbrprep");
        const QString deps = dir.filePath("project/main.d");
        WriteFile(in, "#include " + include + "\r\nfunction main() {}\r\n");
        QFile::remove(out);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variable, dir.filePath("elsewhere"));
        environment.insert("DEPENDENCIES_OUTPUT", deps);
        environment.insert("SUNPRO_DEPENDENCIES", deps);
        const Run run = Preprocess({"-w", "-nostdinc", "-o", out, in}, environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.messages.contains("outside.nbi"), run.messages.constData());
        QVERIFY(!QFile::exists(out));
        QVERIFY(!QFile::exists(deps));
    }
};

QTEST_GUILESS_MAIN(TestNbrcpp2)
#include "test_nbrcpp2.moc"
