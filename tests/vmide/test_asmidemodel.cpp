// The assembler view's state as the build and the upload use it: a header loads into
// image, symbols and text, and gives the main entry; failures are shown and leave no
// program behind.
#include "vmide/asmidemodel.h"

#include "comm/scriptedprompts.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

// Loads small header files into the assembler model and checks what a load leaves there. Header
// writes the given text into the test's temporary folder and returns the path for LoadProgram to
// read. Both tests keep a ScriptedPrompts alive around the load, and its asked list records the
// messages shown, in order, so that a good load can be told from a refused one.
class TestAsmIdeModel : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString Header(const QByteArray& text)
    {
        const QString path = dir.filePath("p.hdr");
        WriteFile(path, text);
        return path;
    }

private slots:
    void loadGivesTheMainEntry()
    {
        ScriptedPrompts prompts;
        AsmIdeModel model;
        QVERIFY(model.LoadProgram(Header("#define NIMBREL_SYM__end 0x0004\n"
                                         "#define NIMBREL_SYM_helper 0x0000\n"
                                         "#define NIMBREL_SYM_main 0x0002\n"
                                         "#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n"
                                         "#define NIMBREL_SECT_SRAM_END 0xffff\n"
                                         "#define NIMBREL_SECT_SRAM_DATA 144,156,240,156\n")));
        QCOMPARE(model.GetMainEntry(), 2);
        // The decimal bytes 144,156,240,156 of the data line are 90 9c f0 9c in hex: four bytes,
        // matching the end address 0x0004.
        QCOMPARE(model.Core().Image(), QByteArray("\x90\x9c\xf0\x9c"));
        QVERIFY(model.Text().contains("$symbol main\r\n"));
        QVERIFY(model.IsModified());
        QVERIFY(model.LastAssembly().error.isEmpty());
        QVERIFY(prompts.asked.isEmpty());
    }

    void failuresAreShown()
    {
        ScriptedPrompts prompts;
        AsmIdeModel model;
        QVERIFY(!model.LoadProgram(dir.filePath("missing.hdr")));
        // Two data bytes against an end address of 1 are refused. The missing file above gives the
        // same message as a text without a data line.
        QVERIFY(!model.LoadProgram(Header("#define NIMBREL_SYM__end 0x0001\n#define NIMBREL_SECT_SRAM_DATA 1,2\n")));
        QCOMPARE(model.GetMainEntry(), 0);
        QVERIFY(model.Core().Image().isEmpty());
        QCOMPARE(prompts.asked,
                 (QStringList{"message 1: Error: could not find keyword NIMBREL_SECT_SRAM_DATA!",
                              "message 1: Error: number of data bytes read is greater than NIMB_REL_SYM__end!"}));
    }
};

QTEST_GUILESS_MAIN(TestAsmIdeModel)
#include "test_asmidemodel.moc"
