// KorvanetGUI.ini: the first start's file byte for byte, a file written by the Windows
// program, the keys that are always rewritten, and the font size as read and as shown.
#include "vmide/vmsettings.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Given to Read as the project folder to fall back on when the file has no CURRENTDIR.
const QString kProjects = QStringLiteral("/opt/korvanet/projects/");

} // namespace

class TestVmSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The same file name is used each time, so a call replaces what the previous one wrote. The
    // directory lives as long as the test object.
    QString Ini(const QByteArray& bytes)
    {
        const QString path = dir.filePath("KorvanetGUI.ini");
        WriteFile(path, bytes);
        return path;
    }

private slots:
    void firstStart()
    {
        VmSettings s;
        // Read reports false for a file that is not there but still leaves usable defaults, and
        // the Write that follows puts those out.
        QVERIFY(!s.Read(dir.filePath("none.ini"), kProjects));
        QVERIFY(s.Write(dir.filePath("first.ini"), QRect(0, 0, 696, 692)));
        QFile f(dir.filePath("first.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The order of the keys, the blanks around the equals sign and the CRLF line ends are all
        // part of the comparison. The rectangle's width and height come before its x and y.
        QCOMPARE(f.readAll(), QByteArray("CURRENTDIR = /opt/korvanet/projects/\r\n"
                                         "WINDOW_WIDTH = 696\r\n"
                                         "WINDOW_HEIGHT = 692\r\n"
                                         "WINDOW_X = 0\r\n"
                                         "WINDOW_Y = 0\r\n"
                                         "PREPROCESSOR_RELATIVE_FP = toolchain/nbrcpp2\r\n"
                                         "COMPILER_RELATIVE_FP = toolchain/nbrcomp2\r\n"
                                         "TEMP_FOLDER_RELATIVE_FP = temp/\r\n"
                                         "VM_DIR = VM/\r\n"
                                         "BUILD_DIR = build/\r\n"
                                         "FONT_SIZE = 12\r\n"));
    }

    void windowsFileReadsAsOurs()
    {
        VmSettings s;
        // The values differ from the defaults, so that what is taken over (project, font size) can
        // be told from what is replaced.
        QVERIFY(s.Read(Ini("CURRENTDIR = meter\r\n"
                           "WINDOW_WIDTH = 1000\r\n"
                           "WINDOW_HEIGHT = 800\r\n"
                           "WINDOW_X = 10\r\n"
                           "WINDOW_Y = 20\r\n"
                           "PREPROCESSOR_RELATIVE_FP = toolchain\\MinGW\\bin\\nbrcpp2.exe\r\n"
                           "COMPILER_RELATIVE_FP = toolchain\\nbrcomp2.exe\r\n"
                           "TEMP_FOLDER_RELATIVE_FP = temp\\\r\n"
                           "VM_DIR = D:\\vm\\\r\n"
                           "BUILD_DIR = out\\\r\n"
                           "FONT_SIZE = 14\r\n"),
                       kProjects));
        QCOMPARE(s.currentProject, QString("meter"));
        // The MinGW\bin part of the Windows path goes as well as the .exe.
        QCOMPARE(s.preprocessorRelPath, QString("toolchain/nbrcpp2"));
        QCOMPARE(s.compilerRelPath, QString("toolchain/nbrcomp2"));
        QCOMPARE(s.tempDir, QString("temp/"));
        QCOMPARE(s.fontSize, 14);
        // The window values are not read back; the folder keys are always ours.
        QCOMPARE(s.Text(QRect(3, 4, 500, 600)), QByteArray("CURRENTDIR = meter\r\n"
                                                          "WINDOW_WIDTH = 500\r\n"
                                                          "WINDOW_HEIGHT = 600\r\n"
                                                          "WINDOW_X = 3\r\n"
                                                          "WINDOW_Y = 4\r\n"
                                                          "PREPROCESSOR_RELATIVE_FP = toolchain/nbrcpp2\r\n"
                                                          "COMPILER_RELATIVE_FP = toolchain/nbrcomp2\r\n"
                                                          "TEMP_FOLDER_RELATIVE_FP = temp/\r\n"
                                                          "VM_DIR = VM/\r\n"
                                                          "BUILD_DIR = build/\r\n"
                                                          "FONT_SIZE = 14\r\n"));
    }

    // Backslashes become slashes and an .exe ending is dropped, whatever its case: "my
    // tools\cpp.EXE" turns into "my tools/cpp". The folder my tools shows that blanks and unknown
    // folders are kept.
    void toolPaths_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("path");
        QTest::newRow("ours") << "toolchain/nbrcpp2" << "toolchain/nbrcpp2";
        QTest::newRow("Windows preprocessor") << "toolchain\\MinGW\\bin\\nbrcpp2.exe" << "toolchain/nbrcpp2";
        QTest::newRow("Windows compiler") << "toolchain\\nbrcomp2.exe" << "toolchain/nbrcomp2";
        QTest::newRow("another Windows tool") << "my tools\\cpp.EXE" << "my tools/cpp";
        // Only an ending counts; .exe in the middle of a name stays.
        QTest::newRow("exe inside the name") << "tools/a.exe.sh" << "tools/a.exe.sh";
    }
    void toolPaths()
    {
        QFETCH(QString, setting);
        QFETCH(QString, path);
        QCOMPARE(NativeToolPath(setting), path);
    }

    // The value read is kept raw, and the limits 6 and 72 are applied by ShownFontSize alone. So
    // -3 stays -3 in fontSize while 6 is shown, and 400 is shown as 72.
    void fontSize_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("shown");
        QTest::newRow("missing") << QByteArray() << 12 << 12;
        QTest::newRow("plain") << QByteArray("FONT_SIZE = 16\r\n") << 16 << 16;
        // The number ends at the first character that is no digit, so 9pt reads as 9; with no
        // digits at all the value is 0, not the default 12. These rows also end in a bare line
        // feed.
        QTest::newRow("trailing text") << QByteArray("FONT_SIZE = 9pt\n") << 9 << 9;
        QTest::newRow("no number") << QByteArray("FONT_SIZE = big\n") << 0 << 6;
        QTest::newRow("negative") << QByteArray("FONT_SIZE = -3\n") << -3 << 6;
        QTest::newRow("huge") << QByteArray("FONT_SIZE = 400\n") << 400 << 72;
    }
    void fontSize()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, read);
        QFETCH(int, shown);
        VmSettings s;
        // The file exists even in the "missing" row, where it is merely empty; that must give the
        // default 12.
        s.Read(Ini(line), kProjects);
        QCOMPARE(s.fontSize, read);
        QCOMPARE(s.ShownFontSize(), shown);
        // None of these files has a CURRENTDIR line, so the project must be the fallback passed to
        // Read.
        QCOMPARE(s.currentProject, kProjects);
    }
};

QTEST_GUILESS_MAIN(TestVmSettings)
#include "test_vmsettings.moc"
