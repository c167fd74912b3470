// The assembler view's script functions through real script files run by the
// simulator: results or exact messages, what survives from one call to the next, the
// menu entries, and the language's worked example behind a user function.
#include "vmide/asmesclibrary.h"
#include "vmide/simulator.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs small scripts through one simulator and compares everything they print. initTestCase
// redirects the simulator's output into a string, installs the library under test and starts a
// four-byte program; it must come first, as the other tests rely on all three. A test then writes
// its script to a temporary file, calls a function in it by name and reads the collected text.
// Simulator, library state and program are shared by all tests, so one that changes a limit, the
// menu pointer or the loaded program puts it back.
class TestAsmEscLibrary : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TargetDefinition target;
    AsmCore core;
    // Slots and stopwatches are kept here rather than in a script, which lets a later call read
    // what an earlier one set.
    AsmScriptState state;
    Simulator sim;
    // The sinks only append, so it has to be cleared before each call whose output is checked.
    QString console;

    void UseScript(const QByteArray& text)
    {
        const QString path = dir.filePath("t.esc");
        WriteFile(path, text);
        sim.SetScriptPath(path);
    }

    // The console lines between the call's own lines.
    QString Run(const QByteArray& body)
    {
        UseScript("t() {\n" + body + "\n}\n");
        console.clear();
        sim.RunScriptFunction("t");
        const QString head = "(ESC script function call: t)\r\n", tail = "(end function)\r\n";
        // Returning the whole console makes a failed comparison show what was really printed.
        if (!console.startsWith(head) || !console.endsWith(tail))
            return "unexpected: " + console;
        // For Print(1) the console holds 48 characters: 48 - 31 - 16 leaves the single "1".
        return console.mid(head.size(), console.size() - head.size() - tail.size());
    }

private slots:
    void initTestCase()
    {
        // Clearing and progress are recorded as text marks instead of being carried out, so their
        // order among the printed text can be compared too.
        sim.SetSinks({[this](const QString& t) { console += t; }, [this] { console += "<cls>"; },
                      [this](std::int64_t a, std::int64_t t) { console += QString("<%1/%2>").arg(a).arg(t); }});
        sim.SetLibrary([this](esc::Globals& g) { AsmEscLibrary(g, state, sim); });
        // "x" comes first so that main does not start at 0: push8u 1 takes two bytes and pop one,
        // which puts main at 3.
        QVERIFY(core.Assemble("$symbol x\npush8u 1\npop\n$symbol main\nret\n").error.isEmpty());
        sim.Start(target, core, true);
    }

    void functions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString err = "(Warning: ESC script reported error: t.esc:2: ";
        // 0.1 prints with 17 significant digits. The inner Print(1) adds one "1" and the outer one
        // adds nothing; the two UTF-8 bytes arrive as one character.
        QTest::newRow("Print numbers") << QByteArray("Print(3); Print(0.1); Print(Print(1)); Print(\"|\\xc3\\xa9\");")
                                       << "30.100000000000000011|\u00e9";
        QTest::newRow("Print map") << QByteArray("m = {\"a\": 1}; Print(m);") << err + "invalid argument to 'Print')\r\n";
        QTest::newRow("Cls and progress") << QByteArray("Cls(); ProgressBar(3, 4);") << "<cls><3/4>";
        QTest::newRow("ProgressBar type") << QByteArray("ProgressBar(1, \"x\");")
                                          << err + "invalid argument 2 to 'ProgressBar': expected an integer)\r\n";
        // The width is a minimum: 255 is padded to four digits, while 4096 keeps its four although
        // two were asked for.
        QTest::newRow("hex") << QByteArray("Print(to_string_hex(255, 4)); Print(\" \"); Print(to_string_hex(4096, 2));")
                             << "00ff 1000";
        QTest::newRow("hex width") << QByteArray("Print(to_string_hex(1, 2000000000));")
                                   << err + "invalid argument 2 to 'to_string_hex': expected an integer (format width))\r\n";
        // Only the low byte counts: 321 - 256 = 65 gives "A" again, and -1 becomes 255.
        QTest::newRow("Chr") << QByteArray("Print(Chr(65)); Print(Chr(321)); Print(Asc(Chr(-1)));") << "AA255";
        QTest::newRow("Chr type") << QByteArray("Chr(\"a\");") << err + "invalid argument 1 to 'Chr': expected an integer)\r\n";
        QTest::newRow("CRC") << QByteArray("Print(CalculateRFModuleCRC16CCITT(\"123456789\")); Print(\" \");"
                                           "Print(CalculateCRC16Generic(\"123456789\", 0xFFFF, 0x1021, 0, 0));")
                             << "8585 10673";
        // The message names the function with a "SIC_" prefix that the script's own call does not
        // have.
        QTest::newRow("CRC type") << QByteArray("CalculateCRC16Generic(\"1\", 0, 0, 0, \"x\");")
                                  << err + "invalid argument 5 to 'SIC_CalculateCRC16Generic': expected an int (doFlip))\r\n";
        // 256 is the first slot number out of range; slotsOutliveTheCall uses 255, the last valid
        // one.
        QTest::newRow("slot range") << QByteArray("GetGlobal(256);")
                                    << err + "invalid argument to 'GetGlobal': first argument out of range)\r\n";
        QTest::newRow("slot negative") << QByteArray("SetGlobal(-1, 2);")
                                       << err + "invalid argument to 'SetGlobal': first argument out of range)\r\n";
        QTest::newRow("slot type") << QByteArray("GetGlobal(\"a\");") << err + "invalid argument type to 'GetGlobal')\r\n";
        QTest::newRow("timer range") << QByteArray("TimerGet(4);") << err + "invalid argument 1 in 'TimerGet': out of range)\r\n";
        QTest::newRow("timer type") << QByteArray("TimerRestart(\"a\");") << err + "invalid argument 1 in 'TimerRestart': expected an integer)\r\n";
        QTest::newRow("timer never started") << QByteArray("Print(TimerGet(3));") << "0";
        QTest::newRow("menu outside") << QByteArray("AddMenuItem(\"a\", \"b\");")
                                      << err + "call error to 'AddMenuItem': menu bar not accessible from here!)\r\n";
        QTest::newRow("standard ToUpper") << QByteArray("Print(ToUpper(\"ab\"));") << "AB";
        QTest::newRow("image") << QByteArray("Print(to_string(NBRGetBinStr()));") << "[152, 1, 157, 156]";
        // The expected text is the bare prefix, ending in ": ", so functions() checks only how the
        // output starts.
        QTest::newRow("wrong arity") << QByteArray("Print(1, 2);") << err;
    }

    void functions()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const QString got = Run(body);
        if (expected.endsWith(": "))
            QVERIFY2(got.startsWith(expected), qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    // Scripts that would crash or freeze end as warnings.
    void hostileScripts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning");
        // The body closes t itself and opens r, whose closing brace is the one the wrapper adds.
        QTest::newRow("deep recursion") << QByteArray("return r(0); }\nr(n) { return r(n + 1);") << "call depth limit exceeded";
        QTest::newRow("endless loop") << QByteArray("while (1) {}") << "operation limit exceeded";
        QTest::newRow("huge array") << QByteArray("a = [0] * 2000000;") << "value too large";
        // 1,100,000 spaces exceed the 1,048,576 bytes of 1 MiB.
        QTest::newRow("over 1 MiB") << QByteArray(1100000, ' ') << "script too large";
    }

    void hostileScripts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        sim.SetOperationLimit(2000000);
        UseScript("t() {\n" + body + "\n}\n");
        console.clear();
        sim.RunScriptFunction("t");
        // Restored before the check, because a failing QVERIFY2 leaves the function at once and
        // later tests would keep the low limit.
        sim.SetOperationLimit(esc::kDefaultOpLimit);
        QVERIFY2(console.contains(warning + ")\r\n"), qPrintable(console));
    }

    void stoppedLoop()
    {
        // Queued before Run, which blocks until the script ends; the timer can only fire because
        // events are handled while the script loops.
        QTimer::singleShot(200, &sim, [this] { sim.RequestStop(); });
        QVERIFY2(Run("while (1) {}").endsWith("stopped by user)\r\n"), qPrintable(console));
        // The stop must not carry over into the next call.
        QCOMPARE(Run("Print(1);"), "1");
    }

    void registersAsNumbers()
    {
        // Nothing has been stepped yet, so the instruction pointer is still at main's offset 3 and
        // both counters are 0.
        QCOMPARE(Run("Print(to_string([GetIP(), GetSP(), GetSFP(), GetOpcodeCounter(), GetIter(), NBRGetMainEntryPt()]));"),
                 "[3, 508, 508, 0, 0, 3]");
    }

    void slotsOutliveTheCall()
    {
        // A fractional slot number is truncated: 0.9 addresses slot 0, read back below.
        QCOMPARE(Run("SetGlobal(255, 7); SetGlobal(0.9, \"x\");"), "");
        QCOMPARE(Run("Print(GetGlobal(255)); Print(GetGlobal(0));"), "7x");
    }

    void stopwatchGrowsAfterStop()
    {
        QCOMPARE(Run("TimerRestart(1); TimerStop(1);"), "");
        QTest::qWait(30);
        // The reading goes on growing after TimerStop; 0.02 s leaves a margin below the 30 ms
        // waited.
        QCOMPARE(Run("Print(TimerGet(1) >= 0.02);"), "1");
    }

    void menuEntries()
    {
        QStringList entries;
        AsmScriptState::MenuBuilder menu{[&](const QString& l, const QString& f) { entries << l + "->" + f; },
                                         [&] { entries << "-"; }};
        // The literal is split after \x9f because the "e" would otherwise be read as another hex
        // digit of the escape.
        UseScript("menu() { AddMenuItem(\"Gr\xc3\xbc\xc3\x9f" "e\", \"item\"); AddMenuSeparator(); }\n"
                  "item() { Print(\"hello\"); }\n");
        console.clear();
        state.menu = &menu;
        sim.RunScriptFunction("menu");
        // The builder is local to this test, so the pointer must not outlive it; AddMenuItem also
        // has to be refused again outside a menu call.
        state.menu = nullptr;
        QVERIFY2(!console.contains("Warning"), qPrintable(console));
        QCOMPARE(entries, (QStringList{"Gr\u00fc\u00dfe->item", "-"}));
    }

    void workedExample()
    {
        QFile demo(QFINDTESTDATA("asmscripts/demo.esc"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        UseScript(demo.readAll());
        AsmCore program;
        // The 1 pushed last is the argument count for fn1, and the -1 below it is the argument,
        // shown as 0xFFFF.
        QVERIFY(program.Assemble("$symbol main\npush16s -1\npush8u 1\nfn1\nret\n").error.isEmpty());
        sim.Start(target, program, true);
        console.clear();
        // Three steps run both pushes and fn1; ret is not reached.
        for (int i = 0; i < 3; ++i)
            sim.Step();
        QCOMPARE(console, "($fn 1 call, 1 args: 0xFFFF)\r\n[100, 1, 2](function returned 0x0071)\r\n");
        // Puts the shared program back in place of the one local to this test.
        sim.Start(target, core, true);
    }
};

// No widgets are needed, but the timer and the waiting need the application object this main
// creates.
QTEST_GUILESS_MAIN(TestAsmEscLibrary)
#include "test_asmesclibrary.moc"
