// The console on a link to the simulated radio: SEND's bytes on the wire and the reply in
// the traffic view and the log, failed and empty sends, the link modes chosen from the
// console, the EOB option's request and its revert, the watch on EOB packets, the
// "MODBUS" mode's traffic, and busy views.
#include "appfixture.h"
#include "comm/hextext.h"
#include "consolerig.h"
#include "support/logcapture.h"

#include "app/context/radiolist.h"
#include "comm/appfolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QTest>

using ConsoleTest::SimBytes;

namespace {

radiosim::RadioSim::Options TwoRadioNetwork()
{
    radiosim::RadioSim::Options options;
    radiosim::RadioProfile remote;
    remote.mac = {10, 1, 2, 3};
    options.remotes.push_back(remote);
    options.eobPeriodMs = 100;
    return options;
}

} // namespace

class TestConsoleLink : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleRig> rig;
    std::unique_ptr<LogCapture> log;

    void Start(radiosim::RadioSim::Options options = TwoRadioNetwork(), int timeoutMs = 1000)
    {
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim(std::move(options));
        log = std::make_unique<LogCapture>();
        QVERIFY(rig->Connect("API", timeoutMs));
        rig->ShowConsole();
        rig->Select("0.0.0.1");
    }
    void TypeFrame(const QString& text)
    {
        ConsoleTest::TypeOver(rig->Find<QLineEdit>("conResultingFrameEditString"), text);
    }
    QCheckBox* EobOption() { return rig->Find<QCheckBox>("eobEnableOption"); }
    QStringList ShownLines()
    {
        rig->Traffic().Flush();
        return rig->Traffic().ShownText().split('\n');
    }

private slots:
    void cleanup()
    {
        rig.reset();
        log.reset();
    }

    void sendWritesWhatTheFieldSaysAndTheReplyShows()
    {
        Start();
        rig->Sim().WithNetwork([](radiosim::RadioNetwork& n) { n.Local().Poke(radiosim::kRam, 0x11, SimBytes("2a")); });
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        ConsoleTest::Choose(rig->FindIn<QComboBox>("DeviceLayout", "conRegisterTypeDropList"), 1);
        ConsoleTest::TypeOver(rig->FindIn<QLineEdit>("DeviceLayout", "conRegisterInfoLineEdit"), "0x11 0x01");
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(rig->Received(), (QByteArrayList{"fb0800444e544346470d0a", "fb04000301110" "1"}));
        // The reply is seen in the view with its frame header; nothing waits for it.
        QTRY_VERIFY(ShownLines().contains("in  :0xfb 0x05 0x00 0x13 0x01 0x11 0x01 0x2a"));
        QCOMPARE(ShownLines().mid(ShownLines().size() - 2),
                 (QStringList{"out :0xfb 0x04 0x00 0x03 0x01 0x11 0x01", "in  :0xfb 0x05 0x00 0x13 0x01 0x11 0x01 0x2a"}));
        QCOMPARE(rig->Context().serial->PendingExpectations(), std::size_t(0));
        const qsizetype tx = log->IndexOf("COMM TX - fb 04 00 03 01 11 01 \r\n");
        QVERIFY(tx >= 0);
        QCOMPARE(log->IndexOf("CONSOLE - serial write.\r\n"), tx + 1);
        QVERIFY(log->IndexOf("COMM RX - fb 05 00 13 01 11 01 2a \r\n", tx) > tx);

        // An edited frame goes out as typed: any case, tokens without "0x" skipped, no
        // framing added, whatever the frame means. A remote read is relayed.
        TypeFrame("0xFB 0x09 zz 0x00 0x0c 0x00 0x03 0x03 0x02 0x01 0x02 0x10 0x01");
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(rig->Received().last(), QByteArray("fb09000c000303020102100" "1"));
        QTRY_VERIFY(ShownLines().last().startsWith("in  :0xfb 0x08 0x00 0x2d 0x00 0xe1 0x13 0x02 0x10 0x01"));

        // "ADD CR LF" and the mode do not matter to SEND: in TRANSPARENT the typed
        // frame goes out unchanged too.
        rig->ChooseMode("TRANSPARENT");
        QTRY_COMPARE(rig->Received().last(), QByteArray("fb010001"));
        TypeFrame("0x41 0x42 0x0d 0x0a");
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(rig->Received().last(), QByteArray("41420d0a"));
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-send"));
    }

    // As a new user does it: the CONSOLE tab, a remote radio clicked in the list, the read
    // command and the RAM chosen in their lists, SEND, and the relayed reply in the view.
    void newUserReadsARemoteRegister()
    {
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim(TwoRadioNetwork());
        QVERIFY(rig->Connect("API"));
        rig->Sim().WithNetwork([](radiosim::RadioNetwork& n) {
            n.Remote({10, 1, 2, 3})->Poke(radiosim::kRam, 0x11, SimBytes("2a"));
        });
        rig->ShowConsole();
        RadioList* radios = rig->Context().radioList;
        const QRect row = radios->visualItemRect(radios->item(radios->FindMac("10.1.2.3"), 0));
        QTest::mouseClick(radios->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(rig->Find<QLabel>("conRadioMacStaticText")->text(), QString("10.1.2.3"));
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        auto* locations = rig->FindIn<QComboBox>("DeviceLayout", "conRegisterTypeDropList");
        QImage open;
        const QString failure = ConsoleTest::ClickEntry(locations, 1, [&] {
            QTest::qWait(50);
            open = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!open.isNull());
        QDir().mkpath(AppPath("../../screenshots"));
        open.save(AppPath("../../screenshots/console-location-list-open.png"));
        ConsoleTest::TypeOver(rig->FindIn<QLineEdit>("DeviceLayout", "conRegisterInfoLineEdit"), "0x11 0x01");
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(rig->Received().last(), QByteArray("fb09000c0003030201011101"));
        QTRY_VERIFY(ShownLines().last() == "in  :0xfb 0x08 0x00 0x2d 0x00 0xe1 0x13 0x01 0x11 0x01 0x2a");
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-remote-read-reply"));
    }

    void failedAndEmptySendsSayWhatHappened()
    {
        rig = std::make_unique<ConsoleRig>();
        log = std::make_unique<LogCapture>();
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        rig->ChooseFrameType(ConsoleLayout::ResetCommand);
        // No link: the write fails, and says so.
        rig->Click("conSendFrameBtn");
        QCOMPARE(rig->Status(), QString("Serial write failed: the port did not take the frame."));
        QCOMPARE(log->Count("CONSOLE - serial write failed.\r\n"), 1);
        QCOMPARE(log->Count("CONSOLE - serial write.\r\n"), 0);
        QCOMPARE(rig->Traffic().Entries().size(), std::size_t(0));
        // A text without a single "0x" token sends nothing.
        TypeFrame("fb 02 00 02 00");
        rig->Click("conSendFrameBtn");
        QCOMPARE(rig->Status(), QString("Nothing sent: the frame holds no 0x byte."));
        QCOMPARE(log->Count("CONSOLE - serial write failed.\r\n"), 1);
        // A script has no frame: SEND says where scripts are sent, and tries no write.
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        QCOMPARE(rig->Frame(), QString());
        rig->Click("conSendFrameBtn");
        QCOMPARE(rig->Status(), QString("Nothing sent: a script is sent with Launch Script."));
        QCOMPARE(log->Count("CONSOLE - serial write failed.\r\n"), 1);
        // A frame typed into the field is the user's own, and goes (here: fails) as typed.
        TypeFrame("0xfb 0x02 0x00 0x02 0x00");
        rig->Click("conSendFrameBtn");
        QCOMPARE(log->Count("CONSOLE - serial write failed.\r\n"), 2);
    }

    void modeListEntersTheModes()
    {
        Start();
        auto* modes = rig->Find<QComboBox>("modeTypeDropList");
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        QStringList names;
        for (int i = 0; i < modes->count(); ++i)
            names << modes->itemText(i);
        QCOMPARE(names, (QStringList{"API", "TRANSPARENT", "MODBUS"}));
        QCOMPARE(modes->currentText(), QString("API"));
        rig->ChooseMode("TRANSPARENT");
        QTRY_COMPARE(rig->Received().last(), QByteArray("fb010001"));
        QTRY_VERIFY(rig->Sim().Mode() == radiosim::LinkMode::Transparent);
        QCOMPARE(types->count(), 1);
        // A radio selection keeps the mode's list.
        rig->Select("10.1.2.3");
        QCOMPARE(types->count(), 1);
        QCOMPARE(modes->currentText(), QString("TRANSPARENT"));
        rig->ChooseMode("API");
        QTRY_COMPARE(rig->Received().last(), QByteArray("fb0800444e544346470d0a"));
        QTRY_VERIFY(rig->Sim().Mode() == radiosim::LinkMode::Api);
        for (const char* mac : {"0.0.0.1", "10.1.2.3", "0.0.0.1"}) {
            rig->Select(mac);
            QCOMPARE(types->count(), 11);
        }
    }

    // The mode set through the serial settings dialog while the console shows another:
    // the mode list, the builders and the API-only EOB option follow at once.
    void modeSetInTheSerialDialogShowsInTheConsole_data()
    {
        QTest::addColumn<QString>("before");   // chosen in the console's list while disconnected
        QTest::addColumn<QString>("mode");     // chosen in the dialog
        QTest::addColumn<int>("frameTypes");
        QTest::newRow("MODBUS") << "" << "MODBUS" << 11;
        QTest::newRow("TRANSPARENT") << "" << "TRANSPARENT" << 1;
        QTest::newRow("API after TRANSPARENT refused") << "TRANSPARENT" << "API" << 11;
        QTest::newRow("API after MODBUS refused") << "MODBUS" << "API" << 11;
    }

    void modeSetInTheSerialDialogShowsInTheConsole()
    {
        QFETCH(QString, before);
        QFETCH(QString, mode);
        QFETCH(int, frameTypes);
        rig = std::make_unique<ConsoleRig>();
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        if (mode == QLatin1String("MODBUS"))
            options.mode = radiosim::LinkMode::Modbus;
        rig->StartSim(options);
        log = std::make_unique<LogCapture>();
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        auto* modes = rig->Find<QComboBox>("modeTypeDropList");
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        QCOMPARE(modes->currentText(), QString("API"));
        QVERIFY(EobOption()->isVisible());
        if (!before.isEmpty()) {
            rig->ChooseMode(before);
            QCOMPARE(rig->Status(), QString("Serial port must be connected first."));
        }
        QString failure;
        QVERIFY2(rig->ConnectThroughDialog(mode, &failure), qPrintable(failure));
        QCOMPARE(rig->Context().linkMode, mode);
        QCOMPARE(modes->currentText(), mode);
        QCOMPARE(types->count(), frameTypes);
        QCOMPARE(EobOption()->isVisible(), mode == QLatin1String("API"));
        QCOMPARE(rig->Find<QWidget>("eobEnableLabel")->isVisible(), mode == QLatin1String("API"));
        if (mode == QLatin1String("API")) {
            QTRY_COMPARE(rig->Status(), QString("Protocol is now in API mode."));
            QCOMPARE(types->itemText(ConsoleLayout::ReadCommand), QString("ReadCommand"));
            return;
        }
        if (mode == QLatin1String("TRANSPARENT")) {
            QCOMPARE(types->currentText(), QString("Normal"));
            QVERIFY(rig->FindIn<QWidget>("TransparentLayout", "conDataToTransmitDocEdit")->isVisible());
            QTRY_COMPARE(rig->Received().value(0), QByteArray("fb010001"));
        }
        AppFixture::Screenshot(&rig->Window(), "console-mode-from-dialog-" + mode.toLower());
        // A click where the option was reaches no option, and nothing goes out.
        QTest::qWait(100);
        rig->Sim().ClearLog();
        QWidget& window = rig->Window();
        const QPoint where = EobOption()->mapTo(&window, QPoint(6, EobOption()->height() / 2));
        QWidget* under = window.childAt(where);
        QVERIFY(under != EobOption());
        QTest::mouseClick(under ? under : &window, Qt::LeftButton, {}, under ? under->mapFrom(&window, where) : where);
        QTest::qWait(300);
        QVERIFY(!EobOption()->isChecked());
        QCOMPARE(rig->Received(), QByteArrayList());
        QCOMPARE(log->Count("CONSOLE - EOB request to enable.\r\n"), 0);
    }

    void eobOptionSwitchesTheRadiosReporting()
    {
        Start();
        QVERIFY(EobOption()->isVisible());
        QVERIFY(!EobOption()->isChecked());
        rig->Sim().ClearLog();
        ConsoleTest::Click(EobOption());
        // Register 0x11 written with 1, moved to EEPROM, then a reset: always local frames.
        QTRY_COMPARE(rig->Received(), (QByteArrayList{"fb0500040011010" "1", "fb02000b02", "fb02000200"}));
        QCOMPARE(rig->Status(), QString("EOB enabled success to transfert in ROM."));
        QByteArrayList expected = {"CONSOLE - EOB request to enable.\r\n", "CONSOLE - EOB enabled success.\r\n",
                                   "CONSOLE - EOB enabled success to transfert in ROM.\r\n",
                                   "CONSOLE - Reset to be effective.\r\n"};
        QByteArrayList seen;
        for (const QByteArray& line : log->lines)
            if (expected.contains(line))
                seen << line;
        QCOMPARE(seen, expected);
        // The radio reports now: its packets keep the option checked.
        QTRY_VERIFY(rig->Sim().WithNetwork([](radiosim::RadioNetwork& n) { return n.Local().EobReporting(); }));
        QTRY_VERIFY(ShownLines().last() == "in  :0xfb 0x03 0x00 0x26 0xff 0x00");
        QVERIFY(EobOption()->isChecked());

        // Unchecked: the same with 0 and the texts of the other direction.
        rig->Sim().ClearLog();
        log->Clear();
        ConsoleTest::Click(EobOption());
        QVERIFY(!EobOption()->isChecked());
        QTRY_COMPARE(rig->Received(), (QByteArrayList{"fb0500040011010" "0", "fb02000b02", "fb02000200"}));
        QCOMPARE(rig->Status(), QString("EOB disabled success to transfert in ROM."));
        QCOMPARE(log->Count("CONSOLE - EOB request to disable.\r\n"), 1);
        QCOMPARE(log->Count("CONSOLE - EOB disabled success.\r\n"), 1);
        QTRY_VERIFY(!rig->Sim().WithNetwork([](radiosim::RadioNetwork& n) { return n.Local().EobReporting(); }));
    }

    void eobOptionRevertsWhenTheRadioDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<int>("silent");   // the command whose reply is missing
        QTest::addColumn<QString>("status");
        QTest::newRow("enable, no write reply") << true << 0x04 << "EOB enabled failed.";
        QTest::newRow("enable, no transfer reply") << true << 0x0b << "EOB enabled failed to transfert in ROM.";
        QTest::newRow("disable, no write reply") << false << 0x04 << "EOB disabled failed.";
        QTest::newRow("disable, no transfer reply") << false << 0x0b << "EOB disabled failed to transfert in ROM.";
    }

    void eobOptionRevertsWhenTheRadioDoesNotAnswer()
    {
        QFETCH(bool, enable);
        QFETCH(int, silent);
        QFETCH(QString, status);
        // The radio does what it is asked, only the reply is missing: its packets would
        // come after the reset, but not within this test.
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        options.eobPeriodMs = 60000;
        Start(options, 300);
        if (!enable) {
            rig->Sim().Send(SimBytes("fb030026ff00"));
            QTRY_VERIFY(EobOption()->isChecked());
        }
        radiosim::ReplyFault fault;
        fault.command = silent;
        fault.noReply = true;
        rig->Sim().AddFault(fault);
        ConsoleTest::Click(EobOption());
        QCOMPARE(EobOption()->isChecked(), enable);
        QTRY_COMPARE(rig->Status(), status);
        QTest::qWait(400);   // both replies are due by now
        QCOMPARE(rig->Status(), status);
        // Back as before the click, and no reset was sent without its transfer.
        QCOMPARE(EobOption()->isChecked(), !enable);
        const QByteArray reason = status.toUtf8();
        QCOMPARE(log->Count("CONSOLE - " + reason + "\r\n"), 1);
        QCOMPARE(rig->Received().contains("fb02000200"), silent != 0x0b);
    }

    void eobPacketsAreWatchedNotTaken()
    {
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        options.eobPeriodMs = 200;
        Start(options);
        EobWatch& watch = rig->Console().EobPresence();
        watch.quietMs = 600;
        watch.SetCheckPeriod(50);
        // A variant packet checks the option, without its action (nothing is sent).
        rig->Sim().ClearLog();
        rig->Sim().Send(SimBytes("fb030026ff05"));
        QTRY_VERIFY(EobOption()->isChecked());
        QVERIFY(rig->Received().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!EobOption()->isChecked(), 1500);

        // Packets every 200 ms, four check periods apart, keep it checked throughout;
        // a waiting expectation still gets every packet.
        int delivered = 0;
        std::function<void()> wait = [&] {
            GenericMessage got("probe");
            got.SetContext(this).SetReply([&](const GenericMessage&) {
                ++delivered;
                wait();
            });
            rig->Context().serial->Expect("^\\x26\\xFF", 5000, got, GenericMessage("probe"));
        };
        wait();
        rig->Sim().ForceEob(true);
        QTRY_VERIFY(EobOption()->isChecked());
        QElapsedTimer clock;
        clock.start();
        bool dropped = false;
        while (clock.elapsed() < 1500) {
            QTest::qWait(25);
            dropped = dropped || !EobOption()->isChecked();
        }
        QVERIFY(!dropped);
        const auto packets = [&] {
            int n = 0;
            for (const auto& f : rig->Sim().Frames(radiosim::LogEntry::Tx))
                n += f == SimBytes("fb030026ff00") ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(delivered, packets());
        QVERIFY(delivered >= 6);
        rig->Sim().ForceEob(false);
        rig->Context().serial->CancelExpectations(this);
        QTRY_VERIFY_WITH_TIMEOUT(!EobOption()->isChecked(), 1500);
    }

    void modbusTrafficStaysOutOfTheView()
    {
        radiosim::RadioSim::Options options;
        options.mode = radiosim::LinkMode::Modbus;
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim(options);
        log = std::make_unique<LogCapture>();
        QVERIFY(rig->Connect("MODBUS"));
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        TypeFrame("0x01 0x03 0x00 0x00 0x00 0x01 0x84 0x0a");
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(rig->Sim().Frames(radiosim::LogEntry::Tx).size(), std::size_t(1));
        QTest::qWait(100);
        QCOMPARE(rig->Traffic().Entries().size(), std::size_t(0));
        QCOMPARE(log->Count("COMM TX - 01 03 00 00 00 01 84 0a \r\n"), 1);
        for (const QByteArray& line : log->lines)
            QVERIFY2(!line.startsWith("COMM RX - "), line.constData());
    }

    void busyViewInEachMode()
    {
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        options.eobPeriodMs = 5;
        Start(options);
        rig->Click("conAnchorOption");
        rig->Sim().ForceEob(true);
        QTRY_VERIFY(rig->Traffic().Entries().size() > 200);
        rig->Sim().ForceEob(false);
        rig->Sim().Send(SimBytes("fb0e0048656c6c6f2c0d0a776f726c6421"));
        rig->Sim().Send(SimBytes("fb050013011101ff"));
        QTRY_VERIFY(ShownLines().last().startsWith("in  :0xfb 0x05"));
        for (const char* mode : {"hexOption", "asciiOption", "decOption"}) {
            rig->Click(mode);
            QCOMPARE(rig->Traffic().ShownText(), rig->Traffic().DisplayText());
            QTest::qWait(50);
            AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-busy-") + QLatin1String(mode).chopped(6));
        }
        QCOMPARE(ShownLines().last(), QString("in  :251 5 0 19 1 17 1 255"));
    }
};

QTEST_MAIN(TestConsoleLink)
#include "test_consolelink.moc"
