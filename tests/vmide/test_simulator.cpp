// The simulator without its window: transcripts of its console, its counters, registers
// and listing marks over small assembled programs, and the script hooks with real
// script files.
#include "vmide/simulator.h"
#include "support/testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What a start prints when no script supplies the hook. The warning does not stop the start; the
// program can still be stepped.
const QString kNoBatch = "(ESC script first-time initSimulationBatch() call)\r\n"
                         "(Warning: ESC script reported error: Could not find lambda initSimulationBatch "
                         "with number of arguments 0!)\r\n";
const QString kNoInit = "(ESC script first-time initSimulation() call)\r\n"
                        "(Warning: ESC script reported error: Could not find lambda initSimulation "
                        "with number of arguments 0!)\r\n";

// One simulator over one program, its console collected.
struct Bench {
    // The tests may change the target after construction, as runEnds() does with pgmSize, because
    // it is handed to the simulator only in Start().
    TargetDefinition target;
    AsmCore core;
    Simulator sim;
    QString console;
    int clears = 0;
    AsmResult assembly;

    explicit Bench(const QString& program, std::uint16_t ramSize = 512, std::uint16_t pgmStart = 0)
    {
        target.ramSize = ramSize;
        target.pgmStart = pgmStart;
        core.SetProgramStart(pgmStart);
        // The sinks capture this, so a Bench must stay where it was built and not be copied.
        // Clearing also counts, which lets a test tell a restart from plain output.
        sim.SetSinks({[this](const QString& t) { console += t; }, [this] { console.clear(), ++clears; }, {}});
        // The start address is given to the core before it assembles, and the target holds the
        // same value, so the image and the simulator agree on where the program lies.
        assembly = core.Assemble(program);
    }
    // An assembly error is passed on as false, so the simulator hears whether the core holds a
    // usable image.
    void Start() { sim.Start(target, core, assembly.error.isEmpty()); }
    // The console since the last call.
    QString Take() { return std::exchange(console, QString()); }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            sim.Step();
    }
    std::uint16_t Top() const
    {
        // Words lie high byte first and sp points at the high byte of the last one pushed: 0xFF at
        // sp and 0xF7 at sp + 1 give 0xFFF7. At least one word must be on the stack, since with an
        // empty one sp equals the RAM size and the read would leave the RAM.
        const std::uint8_t* d = sim.Memory().Data();
        return static_cast<std::uint16_t>(d[sim.Vm().sp] << 8 | d[sim.Vm().sp + 1]);
    }
};

} // namespace

class TestSimulator : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString Script(const QByteArray& text)
    {
        // The counter is shared by all calls, so two scripts never get the same file name. The
        // directory belongs to the test object and outlives each Bench that reads from it.
        static int n = 0;
        const QString path = dir.filePath(QString("s%1.esc").arg(++n));
        WriteFile(path, text);
        return path;
    }

private slots:
    void mainThatReturnsEndsAfterOneStep()
    {
        Bench b("$symbol main\nret\n");
        b.Start();
        QCOMPARE(b.Take(), "(Program started.)\r\n" + kNoBatch + kNoInit);
        QCOMPARE(b.clears, 1);
        QVERIFY(b.sim.Runnable() && b.sim.CanRun() && !b.sim.CanReset() && b.sim.ScriptsMenuShown());
        QCOMPARE(b.sim.Vm().ip, 0);
        // Entering main pushed two words, so sp starts at 512 - 4 = 508. The ret takes them off
        // again, which brings sp back to 512 below.
        QCOMPARE(b.sim.Vm().sp, 508);
        QCOMPARE(b.sim.IpRow(), 0);

        b.sim.Step();
        // Returning from main leaves ip at 0xFFFF, which is no listing row. The run has not ended
        // yet: the next step finds this value, counts the iteration and prints the stop line
        // without executing anything.
        QCOMPARE(b.sim.Vm().ip, 0xFFFF);
        QCOMPARE(b.sim.Vm().sp, 512);
        QCOMPARE(b.sim.Vm().sfp, 512);
        QCOMPARE(b.sim.OpcodeCounter(), 1);
        QCOMPARE(b.sim.IpRow(), -1);
        QVERIFY(b.sim.CanReset() && !b.sim.ScriptsMenuShown());
        QCOMPARE(b.Take(), QString());

        b.sim.Step();
        QCOMPARE(b.sim.Iterations(), 1);
        QCOMPARE(b.Take(), "(Program stopped.)\r\n");
        QVERIFY(!b.sim.CanRun());

        // Only the first start of a series runs the batch hook.
        b.Start();
        QCOMPARE(b.Take(), "(Program started.)\r\n" + kNoInit);
        // Clearing the iterations also restarts the program and begins a new series, so the batch
        // hook's lines are back.
        b.sim.ClearIterations();
        QCOMPARE(b.Take(), "(Program started.)\r\n" + kNoBatch + kNoInit);
    }

    void runEnds_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("programSize");
        QTest::addColumn<int>("programStart");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("console");
        // The 16-bit load at 511 also needs byte 512, one past the RAM. The first step counts the
        // failing instruction and the second one reports the error, hence 2 steps with a counter
        // of 1.
        QTest::addColumn<int>("counter");
        // A word read at the RAM's last byte.
        QTest::newRow("memory error") << "$symbol main\nld16s_a16 511\nret\n" << 13312 << 0 << 2
                                      << "Error: Simulation reported error code 1(Program stopped.)\r\n" << 1;
        // main jumps to 1, inside the push16s at 0.
        QTest::newRow("into an instruction") << "push16s 0x1234\n$symbol main\npush16s 1\njmp\n" << 13312 << 0 << 3
                                             << "Error: Simulation reported error code 4(Program stopped.)\r\n" << 2;
        // The image is one byte and the program size is 1, so an image must be smaller than the
        // size, not equal to it. Nothing is executed, but the step still ends a run.
        QTest::newRow("image of the program size") << "$symbol main\nret\n" << 1 << 0 << 1
                                                   << "Error: Simulation reported error code 3(Program stopped.)\r\n" << 0;
        // Three instructions run and the fourth step ends the program, so a start address other
        // than 0 changes neither the count nor the end.
        QTest::newRow("program start 0x0100") << "$symbol main\npush16s 2\npop\nret\n" << 13312 << 0x100 << 4
                                              << "(Program stopped.)\r\n" << 3;
    }

    void runEnds()
    {
        QFETCH(QString, program);
        QFETCH(int, programSize);
        QFETCH(int, programStart);
        QFETCH(int, steps);
        Bench b(program, 512, static_cast<std::uint16_t>(programStart));
        b.target.pgmSize = static_cast<std::uint16_t>(programSize);
        b.Start();
        const QString started = b.Take();
        QCOMPARE(started.startsWith("(Program started.)\r\n"), programSize > 1);
        if (programSize == 1)
            QVERIFY(started.startsWith("(Reported error code 3 on program start: Program is too big.)\r\n"));
        b.Steps(steps);
        QTEST(b.Take(), "console");
        // QTEST looks the column up by the type of its first argument, so the counter is cast to
        // the int that the column holds.
        QTEST(int(b.sim.OpcodeCounter()), "counter");
        QCOMPARE(b.sim.Iterations(), 1);
    }

    void autoRestartKeepsCounting()
    {
        Bench b("$symbol main\nld16s_a16 511\nret\n");
        b.sim.SetAutoRestart(true);
        b.Start();
        b.Take();
        // One run of this program takes two steps: the failing load, then the step that reports it
        // and, with auto-restart on, starts again.
        b.Steps(2);
        // The restart clears the console after the end's lines.
        QCOMPARE(b.Take(), "(Program started.)\r\n" + kNoInit);
        QCOMPARE(b.clears, 2);
        // Nothing here called StartStop(); the automatic restart itself set the timer going.
        QVERIFY(b.sim.TimerRunning());
        b.Steps(4);
        // Four more steps are two more runs, on top of the first. The counter is 0 because the
        // last step has just restarted the program.
        QCOMPARE(b.sim.Iterations(), 3);
        QCOMPARE(b.sim.OpcodeCounter(), 0);
        b.sim.Stop();
        QVERIFY(!b.sim.TimerRunning());
    }

    void timerSteps()
    {
        Bench b("$symbol main\npush16s 1\npop\npush16s 2\npop\nret\n");
        b.Start();
        b.Take();
        QSignalSpy refreshed(&b.sim, &Simulator::Refreshed);
        b.sim.StartStop();
        QVERIFY(b.sim.TimerRunning());
        // The timer ticks only while events are processed, which this macro does until the
        // condition holds or 5 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(!b.sim.TimerRunning(), 5000);
        QCOMPARE(b.sim.OpcodeCounter(), 5);
        QCOMPARE(b.sim.Iterations(), 1);
        QCOMPARE(b.Take(), "(Program stopped.)\r\n");
        // Each step follows ip.
        QVERIFY(refreshed.size() >= 6);
        QCOMPARE(refreshed.at(1).at(0).toBool(), true);
    }

    void dataMemoryAtRamSizes_data()
    {
        QTest::addColumn<int>("ramSize");
        QTest::newRow("16") << 16;
        QTest::newRow("512") << 512;
        QTest::newRow("65535") << 65535;
    }

    void dataMemoryAtRamSizes()
    {
        QFETCH(int, ramSize);
        QString program = "$symbol main\n";
        // Each pair takes 3 + 1 bytes, so with the ret the image is 41 bytes long and d[41] is the
        // first byte after it.
        for (int i = 0; i < 10; ++i)
            program += "push16s 0x1234\npop\n";
        Bench b(program + "ret\n", static_cast<std::uint16_t>(ramSize));
        b.Start();
        QCOMPARE(b.sim.RamRows(), ramSize);
        const std::uint8_t* d = b.sim.Memory().Data();
        // The image's bytes, as far as the RAM reaches, then zero; main's entry pushed
        // ip and sfp into the last four.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(d), 12), b.core.Image().left(12));
        if (ramSize > 41)
            QCOMPARE(d[41], 0);
        QCOMPARE(b.sim.Vm().sp, ramSize - 4);
        // Ten pairs and the ret are 21 instructions.
        b.Steps(21);
        QCOMPARE(b.sim.Vm().ip, 0xFFFF);
    }

    void userFunctionsWithoutScript()
    {
        Bench b("$symbol main\npush16s 1\npush16s -1\npush8u 2\nfn5\nret\n");
        b.Start();
        b.Take();
        // The fourth step is fn5. The word on top is the argument count, 2, and the arguments are
        // listed from the top down, so the -1 pushed last comes first. A call without a usable
        // script still leaves a result word, 0.
        b.Steps(4);
        QCOMPARE(b.Take(), "($fn 5 call, 2 args: 0xFFFF, 0x0001)\r\n(no ESC script defined)\r\n");
        QCOMPARE(b.Top(), 0);
        b.sim.SetScriptPath(dir.filePath("missing.esc"));
        b.Start();
        b.Take();
        b.Steps(4);
        QCOMPARE(b.Take(), "($fn 5 call, 2 args: 0xFFFF, 0x0001)\r\n(Error: could not open ESC script!)\r\n");
    }

    void userFunctionResults_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("console");
        QTest::addColumn<int>("result");
        // The first parameter is the topmost argument: a is -1 and b is 1, so -1 * 10 + 1 = -9,
        // which is 0xFFF7. With the two swapped the result would be 9.
        QTest::newRow("arguments signed") << QByteArray("function5(a, b) { return a * 10 + b; }")
                                          << "" << 0xFFF7;
        // 70000 - 65536 = 4464, which is 0x1170.
        QTest::newRow("low 16 bits") << QByteArray("function5(a, b) { return 70000; }") << "" << 0x1170;
        QTest::newRow("truncated") << QByteArray("function5(a, b) { return 2.7; }") << "" << 2;
        QTest::newRow("void") << QByteArray("function5(a, b) { return; }")
                              << "(Warning: ESC script return type is not an INT!)\r\n" << 0;
        QTest::newRow("error") << QByteArray("function5(a, b) { return nosuch(); }")
                               << "(Warning: ESC script reported error: " << 0;
        QTest::newRow("wrong arity") << QByteArray("function5(a) { return 1; }")
                                     << "(Warning: ESC script reported error: Could not find lambda function5 with "
                                        "number of arguments 2!)\r\n"
                                     << 0;
        QTest::newRow("load error") << QByteArray("function5(a, b) { return 1; ")
                                    << "(Warning: ESC script reported error at script load-time: " << 0;
    }

    void userFunctionResults()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, console);
        QFETCH(int, result);
        Bench b("$symbol main\npush16s 1\npush16s -1\npush8u 2\nfn5\nret\n");
        b.sim.SetScriptPath(Script(script));
        b.Start();
        b.Take();
        b.Steps(4);
        const QString text = b.Take();
        // The error rows give only the beginning of the message, so the text is checked from both
        // ends and its middle is left open.
        QVERIFY2(text.startsWith("($fn 5 call, 2 args: 0xFFFF, 0x0001)\r\n" + console), qPrintable(text));
        QVERIFY2(text.endsWith(QString::asprintf("(function returned 0x%04X)\r\n", result)),
                 qPrintable(text));
        QCOMPARE(b.Top(), result);
    }

    // A tick and an assembly arriving while a user function runs: the tick is skipped, the
    // restart waits until the call has returned.
    void noEntryIsReentered()
    {
        Bench b("$symbol main\npush16s 1\npush16s -1\npush8u 2\nfn5\nret\n");
        b.sim.SetScriptPath(Script("function5(a, b) { return 7; }"));
        b.Start();
        b.Steps(3);
        b.Take();
        // Stays -1 if the timer does not fire during the call, which fails the check below.
        int counterInside = -1;
        // A zero timer fires as soon as events are processed, and that happens while the script
        // function runs inside the step below.
        QTimer::singleShot(0, &b.sim, [&] {
            b.sim.Step();
            b.Start();
            counterInside = b.sim.OpcodeCounter();
        });
        b.sim.Step();
        // Three pushes were counted before the call. A nested step that ran would have raised the
        // counter, and an immediate restart would have set it to 0.
        QCOMPARE(counterInside, 3);
        QCOMPARE(b.sim.OpcodeCounter(), 0);
        QCOMPARE(b.sim.Vm().ip, 0);
        QCOMPARE(b.clears, 2);
        // The delayed restart cleared the call's own output. No run had ended between the two
        // starts, and the batch hook is called again.
        QCOMPARE(b.Take(), "(Program started.)\r\n" + kNoBatch + kNoInit);
    }

    void hooksRunInOrder()
    {
        Bench b("$symbol main\nret\n");
        b.sim.SetScriptPath(Script("initSimulationBatch() { :n = 1; }\n"
                                   "initSimulation() { }\n"
                                   "menu() { }\n"));
        b.Start();
        QCOMPARE(b.Take(), "(Program started.)\r\n"
                           "(ESC script first-time initSimulationBatch() call)\r\n"
                           "(ESC script first-time initSimulation() call)\r\n");
        b.sim.RunScriptFunction("menu");
        QCOMPARE(b.Take(), "(ESC script function call: menu)\r\n(end function)\r\n");
        // A missing function gives a warning, and the closing line is printed all the same.
        b.sim.RunScriptFunction("other");
        QCOMPARE(b.Take(), "(ESC script function call: other)\r\n(Warning: ESC script reported error: Could not "
                           "find lambda other with number of arguments 0!)\r\n(end function)\r\n");
    }
};

// No window system is needed, but a QCoreApplication is, because the timers in these tests depend
// on its event processing.
QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
