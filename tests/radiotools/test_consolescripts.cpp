// Console command scripts on the simulated radio: the script list, plain runs paced by
// the clock while the window stays responsive, runs paced by EOB packets, the first line
// at once, looping, replacing a run, the script file's forms, and a packet that never comes.
#include "appfixture.h"
#include "consolerig.h"
#include "support/logcapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

using ConsoleTest::SimBytes;

namespace {

const radiosim::Bytes kPacket = SimBytes("fb030026ff00");

// Line n of a test script: reduced data carrying n, which the radio does not answer.
QByteArray Line(int n)
{
    return "0xfb 0x02 0x00 0x07 0x" + QByteArray::number(n, 16).rightJustified(2, '0');
}
QByteArray Sent(int n)
{
    return "fb020007" + QByteArray::number(n, 16).rightJustified(2, '0');
}

} // namespace

class TestConsoleScripts : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleRig> rig;
    std::unique_ptr<LogCapture> log;

    void Start(int linkTimeoutMs = 5000)
    {
        rig = std::make_unique<ConsoleRig>();
        radiosim::RadioSim::Options options;
        options.eobPeriodMs = 50;
        rig->StartSim(options);
        log = std::make_unique<LogCapture>();
        QVERIFY(rig->Connect("API", linkTimeoutMs));
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        rig->Sim().ClearLog();
    }
    static void WriteScript(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(ConsoleLayout::ScriptFolder());
        WriteFile(QDir(ConsoleLayout::ScriptFolder()).filePath(name), text);
    }
    QComboBox* Scripts() { return rig->FindIn<QComboBox>("ScriptCommandLayout", "scriptCommandDroplist"); }
    void Option(const char* name, bool on)
    {
        auto* option = rig->FindIn<QCheckBox>("ScriptCommandLayout", name);
        if (option->isChecked() != on)
            ConsoleTest::Click(option);
    }
    void Launch(const QString& name, bool useEob = false, bool loop = false)
    {
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        ConsoleTest::Choose(Scripts(), name);
        Option("eobOption", useEob);
        Option("loopOption", loop);
        QTest::mouseClick(rig->FindIn<QPushButton>("ScriptCommandLayout", "launchScriptButton"), Qt::LeftButton);
    }
    // The script lines the radio received, in order.
    QByteArrayList Lines()
    {
        QByteArrayList out;
        for (const QByteArray& f : rig->Received())
            if (f.startsWith("fb020007"))
                out << f;
        return out;
    }
    // Sends one packet and waits until the console has seen it.
    void Packet(const radiosim::Bytes& packet = kPacket)
    {
        const std::size_t before = rig->Traffic().Entries().size();
        rig->Sim().Send(packet);
        QTRY_VERIFY(rig->Traffic().Entries().size() > before);
        // Time for a line it may have released to reach the radio, before checks that
        // none came; checks that one came wait for it themselves.
        QTest::qWait(20);
    }
    std::size_t Pending() { return rig->Context().serial->PendingExpectations(); }

private slots:
    void cleanup()
    {
        rig.reset();
        log.reset();
    }

    void scriptListHoldsTheFilesByName()
    {
        rig = std::make_unique<ConsoleRig>();
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        // No script yet: Launch says so.
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        QCOMPARE(Scripts()->count(), 0);
        QTest::mouseClick(rig->FindIn<QPushButton>("ScriptCommandLayout", "launchScriptButton"), Qt::LeftButton);
        QCOMPARE(rig->Status(), "No script to launch: the folder " + ConsoleLayout::ScriptFolder() +
                                    " holds no script file.");
        QDir().mkpath(ConsoleLayout::ScriptFolder() + "/folder");
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        QCOMPARE(Scripts()->count(), 0);

        // Every file but no folder, names with a leading dot too.
        WriteScript("b-reset", Line(1));
        WriteScript("a read", Line(2));
        WriteScript(".hidden", Line(3));
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        QCOMPARE(Scripts()->count(), 3);
        QCOMPARE(Scripts()->itemText(0), QString(".hidden"));
        QCOMPARE(Scripts()->itemText(1), QString("a read"));
        QCOMPARE(Scripts()->itemText(2), QString("b-reset"));
        QCOMPARE(Scripts()->currentIndex(), 0);
    }

    void plainLinesGoTwoSecondsApartWhileTheWindowKeepsWorking()
    {
        Start();
        QCOMPARE(rig->Console().Script().linePeriodMs, 2000);
        WriteScript("three", Line(1) + "\r\n" + Line(2) + "\r\n" + Line(3) + "\r\n");
        // When each line left, seen where the console sees it.
        QList<qint64> sentAt;
        QElapsedTimer clock;
        clock.start();
        const auto console = rig->Context().serial->WhenTx;
        rig->Context().serial->WhenTx = [&](const QByteArray& bytes) {
            if (bytes.startsWith("\xfb\x02\x00\x07"))
                sentAt << clock.elapsed();
            console(bytes);
        };
        // A probe timer measures how long the event loop is ever kept away.
        qint64 last = clock.elapsed(), longest = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        probe.start(10);
        Launch("three");
        QCOMPARE(rig->Status(), QString("READ OF CONFIG FILES ") + Line(1));
        QCOMPARE(sentAt.size(), 1);   // the first line at once
        QTest::qWait(1000);
        // Another tab shows and works meanwhile.
        QTest::mouseClick(rig->Window().findChild<QPushButton*>("configButton"), Qt::LeftButton);
        QVERIFY(rig->Window().ConfigRadio().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(sentAt.size(), 3, 15000);
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(1), Sent(2), Sent(3)}));
        QVERIFY2(sentAt[1] - sentAt[0] >= 2000 && sentAt[2] - sentAt[1] >= 2000,
                 qPrintable(QString("%1 %2 %3").arg(sentAt[0]).arg(sentAt[1]).arg(sentAt[2])));
        // Waiting 2 s per line in place would keep it away for 2 s; a loaded machine
        // may keep it away for a while too, but not for half of that.
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        QVERIFY(!rig->Console().Script().IsRunning());
        rig->Context().serial->WhenTx = console;
    }

    void eobPacketsPaceTheLines()
    {
        Start();
        WriteScript("paced", Line(1) + "\n" + Line(2) + "\n" + Line(3) + "\n");
        Launch("paced", true);
        QTest::qWait(150);
        QVERIFY(Lines().isEmpty());
        QCOMPARE(Pending(), std::size_t(1));
        // A variant packet tells of EOB reporting, but does not advance the script.
        Packet(SimBytes("fb030026ff05"));
        QVERIFY(Lines().isEmpty());
        QVERIFY(rig->Find<QCheckBox>("eobEnableOption")->isChecked());
        for (int n = 1; n <= 3; ++n) {
            Packet();
            QTRY_COMPARE(Lines().size(), n);   // one line per packet
            QCOMPARE(Pending(), std::size_t(n < 3 ? 1 : 0));
        }
        QCOMPARE(rig->Status(), QString("Script all transmited successfully."));
        Packet();
        QCOMPARE(Lines(), (QByteArrayList{Sent(1), Sent(2), Sent(3)}));
    }

    void requestedEobSendsTheFirstLineAtOnce()
    {
        Start();
        WriteScript("first", Line(1) + "\n" + Line(2) + "\n");
        ConsoleTest::Click(rig->Find<QCheckBox>("rsqtEobEnableOption"));
        Launch("first");
        QTRY_COMPARE(Lines(), QByteArrayList{Sent(1)});
        QTest::qWait(100);
        QCOMPARE(Lines().size(), 1);
        Packet();
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(1), Sent(2)}));
        QCOMPARE(rig->Status(), QString("Script all transmited successfully."));
    }

    void loopStartsAgainUntilItIsUnchecked()
    {
        Start();
        WriteScript("loop", Line(1) + "\n" + Line(2) + "\n");
        Launch("loop", true, true);
        for (int i = 0; i < 3; ++i)
            Packet();
        // After the last line the script starts again, its first line waiting for a packet.
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(1), Sent(2), Sent(1)}));
        QCOMPARE(Pending(), std::size_t(1));
        // Unchecked: the run ends after its last line.
        Option("loopOption", false);
        Packet();
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(1), Sent(2), Sent(1), Sent(2)}));
        QCOMPARE(Pending(), std::size_t(0));
        QCOMPARE(rig->Status(), QString("Script all transmited successfully."));
        Packet();
        QCOMPARE(Lines().size(), 4);
    }

    // A script is made of API frames: once the user takes the link to TRANSPARENT in
    // "Mode :", the run ends and no further line lands in the text traffic.
    void leavingTheApiModeStopsTheRun()
    {
        Start();
        rig->Console().Script().linePeriodMs = 1500;
        WriteScript("three", Line(1) + "\r\n" + Line(2) + "\r\n" + Line(3));
        Launch("three");
        QTRY_COMPARE(Lines(), QByteArrayList{Sent(1)});
        rig->ChooseMode("TRANSPARENT");
        QTRY_VERIFY(rig->Received().contains("fb010001"));
        QTest::qWait(3300);
        // Nothing written after the switch to text lines (looked for in what the program
        // wrote: a text line without its end does not show in the radio's log).
        const qsizetype entered = log->IndexOf("COMM TX - fb 01 00 01 \r\n");
        QVERIFY(entered >= 0);
        for (qsizetype i = entered + 1; i < log->lines.size(); ++i)
            QVERIFY2(!log->lines[i].startsWith("COMM TX - "), log->lines[i].constData());
        QVERIFY(!rig->Console().Script().IsRunning());
        QCOMPARE(rig->Status(), QString("Script stopped: the link is not in API mode."));
    }

    // A run paced by EOB packets, waiting for one, ends the moment the user takes the link
    // out of the API mode, saying so as the plain run does: no packet can come then. Back
    // in the API mode, a packet sends nothing.
    void leavingTheApiModeStopsAPacedRunAtOnce_data()
    {
        QTest::addColumn<bool>("firstAtOnce");   // "RQST EOB" rather than "Use EOB packet"
        QTest::addColumn<QString>("mode");
        QTest::newRow("every line on a packet, to TRANSPARENT") << false << "TRANSPARENT";
        QTest::newRow("first line at once, to MODBUS") << true << "MODBUS";
    }
    void leavingTheApiModeStopsAPacedRunAtOnce()
    {
        QFETCH(bool, firstAtOnce);
        QFETCH(QString, mode);
        Start();
        WriteScript("three", Line(1) + "\r\n" + Line(2) + "\r\n" + Line(3));
        if (firstAtOnce)
            ConsoleTest::Click(rig->Find<QCheckBox>("rsqtEobEnableOption"));
        Launch("three", !firstAtOnce);
        const QByteArrayList before = firstAtOnce ? QByteArrayList{Sent(1)} : QByteArrayList{};
        QTRY_COMPARE(Lines(), before);
        QCOMPARE(Pending(), std::size_t(1));
        rig->ChooseMode(mode);
        QCOMPARE(rig->Context().linkMode, mode);
        QCOMPARE(rig->Status(), QString("Script stopped: the link is not in API mode."));
        if (!firstAtOnce)
            AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-paced-script-stopped"));
        QVERIFY(!rig->Console().Script().IsRunning());
        QCOMPARE(Pending(), std::size_t(0));

        rig->ChooseMode("API");
        QTRY_COMPARE(rig->Status(), QString("Protocol is now in API mode."));
        Packet();
        Packet();
        QCOMPARE(Lines(), before);
    }

    void aNewLaunchReplacesTheRun()
    {
        Start();
        WriteScript("a", Line(0xa1) + "\n" + Line(0xa2) + "\n");
        WriteScript("b", Line(0xb1) + "\n" + Line(0xb2) + "\n");
        Launch("a", true);
        Launch("b", true);
        // The replaced run's wait is withdrawn: one packet drives one step, of the new run.
        QCOMPARE(Pending(), std::size_t(1));
        Packet();
        QTRY_COMPARE(Lines(), QByteArrayList{Sent(0xb1)});
        Packet();
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(0xb1), Sent(0xb2)}));
        QCOMPARE(Pending(), std::size_t(0));

        // A plain run replaced after its first line sends nothing more.
        rig->Sim().ClearLog();
        rig->Console().Script().linePeriodMs = 400;
        Launch("a");
        QTRY_COMPARE(Lines(), QByteArrayList{Sent(0xa1)});
        Launch("b", true);
        QTest::qWait(600);
        QCOMPARE(Lines(), QByteArrayList{Sent(0xa1)});
        Packet();
        QTRY_COMPARE(Lines(), (QByteArrayList{Sent(0xa1), Sent(0xb1)}));
    }

    void scriptFileForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("sent");
        QTest::addColumn<QString>("status");
        const QString started = QStringLiteral("READ OF CONFIG FILES ");
        QTest::newRow("LF") << Line(1) + "\n" + Line(2) << QByteArrayList{Sent(1), Sent(2)} << started + Line(1);
        QTest::newRow("CR LF") << Line(1) + "\r\n" + Line(2) + "\r\n" << QByteArrayList{Sent(1), Sent(2)}
                               << started + Line(1);
        QTest::newRow("blank lines") << "\r\n  \n" + Line(1) + "\n\t\r\n\n" + Line(2) + "\n\n"
                                     << QByteArrayList{Sent(1), Sent(2)} << started + Line(1);
        QTest::newRow("tabs and blanks between tokens") << QByteArray("0xfb\t0x02  0x00 0x07\t 0x05  \n")
                                                        << QByteArrayList{Sent(5)}
                                                        << started + "0xfb\t0x02  0x00 0x07\t 0x05  ";
        // A line without "0x" tokens is a step that sends nothing.
        QTest::newRow("no hex line") << "fb 02 00 07 09\n" + Line(2) << QByteArrayList{Sent(2)}
                                     << started + "fb 02 00 07 09";
        QTest::newRow("empty file") << QByteArray() << QByteArrayList() << "Script file s is empty: nothing sent.";
        QTest::newRow("only blank lines") << QByteArray("\r\n \r\n\n") << QByteArrayList()
                                          << "Script file s is empty: nothing sent.";
        QTest::newRow("missing file") << QByteArray("-") << QByteArrayList() << "Script file not found: s";
        QTest::newRow("unreadable file") << QByteArray("!") << QByteArrayList() << "Can't read script file s";
    }

    void scriptFileForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, sent);
        QFETCH(QString, status);
        if (text == "!" && geteuid() == 0)
            QSKIP("the super-user reads every file");
        Start();
        rig->Console().Script().linePeriodMs = 10;
        const QString path = QDir(ConsoleLayout::ScriptFolder()).filePath("s");
        WriteScript("s", text);
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        ConsoleTest::Choose(Scripts(), "s");
        if (text == "-")
            QFile::remove(path);
        if (text == "!")
            QFile(path).setPermissions({});
        QTest::mouseClick(rig->FindIn<QPushButton>("ScriptCommandLayout", "launchScriptButton"), Qt::LeftButton);
        QCOMPARE(rig->Status(), status);
        QTRY_VERIFY(!rig->Console().Script().IsRunning());
        QTest::qWait(50);   // time for a line that should not come
        QTRY_COMPARE(Lines(), sent);
    }

    void aPacketThatNeverComesEndsTheRun()
    {
        Start(300);
        WriteScript("lost", Line(1) + "\n" + Line(2) + "\n");
        Launch("lost", true);
        QTRY_COMPARE(log->Count("CON - after failed.\r\n"), 1);
        const qsizetype before = log->IndexOf("CON - Before failed.\r\n");
        QVERIFY(before >= 0);
        QCOMPARE(log->IndexOf("CON - after failed.\r\n"), before + 1);
        QVERIFY(!rig->Console().Script().IsRunning());
        Packet();
        QVERIFY(Lines().isEmpty());
    }

    void aLongPacedScriptGetsEveryPacketWhilePresenceIsWatched()
    {
        Start();
        EobWatch& watch = rig->Console().EobPresence();
        watch.SetCheckPeriod(10);
        watch.quietMs = 60;
        QByteArray text;
        for (int n = 1; n <= 10; ++n)
            text += Line(n) + "\r\n";
        WriteScript("ten", text);
        Launch("ten", true);
        rig->Sim().ForceEob(true);
        QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), 10, 3000);
        rig->Sim().ForceEob(false);
        QCOMPARE(rig->Status(), QString("Script all transmited successfully."));
        QCOMPARE(log->Count("CON - Before failed.\r\n"), 0);
        // Each line followed a packet of its own.
        int packets = 0, lines = 0;
        for (const radiosim::LogEntry& e : rig->Sim().Log()) {
            if (e.direction == radiosim::LogEntry::Tx && e.bytes == kPacket)
                ++packets;
            if (e.direction == radiosim::LogEntry::Rx && QByteArray::fromStdString(e.bytes).startsWith("\xfb\x02\x00\x07")) {
                ++lines;
                QVERIFY2(lines <= packets, "a line went out before its packet");
            }
        }
        QCOMPARE(lines, 10);
    }
};

QTEST_MAIN(TestConsoleScripts)
#include "test_consolescripts.moc"
