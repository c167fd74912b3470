// The console on a link to the simulated radio: SEND's bytes on the wire and the reply in
// the traffic view and the log, failed and empty sends, the link modes chosen from the
// console and refused, the frame type kept across radios, status texts taken back when
// their state ends, the EOB option's request and its revert, the watch on EOB packets,
// the "MODBUS" mode's traffic, the caret that Auto-scroll takes along, and busy views.
#include "appfixture.h"
#include "comm/hextext.h"
#include "consolerig.h"
#include "support/logcapture.h"

#include "app/context/radiolist.h"
#include "app/widgets/layoutswitcherctrl.h"
#include "comm/appfolder.h"
#include "comm/frameparser.h"
#include "radiotools/console/modbusrequesttable.h"
#include "radiotools/console/trafficlines.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>

using ConsoleTest::Radio;
using ConsoleTest::SimBytes;

namespace {

const QString kConnectFirst = QStringLiteral("Serial port must be connected first.");
const QString kApiEntered = QStringLiteral("Protocol is now in API mode.");

QStringList Entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// The status texts that stop holding, by the way their state ends.
enum StaleText {
    ApiThenTransparent,
    ApiThenModbus,
    ApiPendingThenTransparent,
    NoFrameThenGateway,
    RefusedThenSend,
    RefusedThenAFrame
};

// A radio that answers nothing to the API entry's DNTCFG.
void SilentToApiEntry(radiosim::RadioSim& sim, int times = -1)
{
    radiosim::ReplyFault fault;
    fault.command = 'D';
    fault.times = times;
    fault.noReply = true;
    sim.AddFault(fault);
}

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

    // A line from the radio torn off at the moment the user switches to the API mode, its
    // first byte 0xFB: the API entry's reply is still heard, and nothing of the torn line
    // comes through as a frame.
    void modeSwitchWithATornLineInFlight()
    {
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim(TwoRadioNetwork());
        rig->ShowConsole();
        rig->ClickRadio("0.0.0.1");
        QByteArrayList frames;
        rig->Context().serial->WhenRxFrame = [&](const QByteArray& f) { frames << f; };
        QString failure;
        QVERIFY2(rig->ConnectThroughDialog("TRANSPARENT", &failure), qPrintable(failure));
        QTRY_VERIFY(rig->Sim().Mode() == radiosim::LinkMode::Transparent);
        // One write: once its whole line is here, the torn one behind it has come too.
        rig->Sim().Send(SimBytes("68656c6c6f0d0a" "fb0200414243"));
        QTRY_COMPARE(frames, QByteArrayList{"hello\r\n"});
        rig->ChooseMode("API");
        QTRY_COMPARE(rig->Status(), kApiEntered);
        QCOMPARE(rig->Context().linkMode, QString("API"));
        QCOMPARE(frames, (QByteArrayList{"hello\r\n", QByteArray::fromHex("fb010010")}));
        auto* box = rig->Window().findChild<QLabel*>("infoSerial");
        QCOMPARE(box->palette().color(QPalette::Window), QColor(0, 255, 0));
        // The next command is a DNT frame, and its reply is cut as one.
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        rig->Sim().ClearLog();
        rig->Click("conSendFrameBtn");
        QTRY_COMPARE(frames.size(), 3);
        QCOMPARE(rig->Received(), QByteArrayList{"fb0400030000" "00"});
        const QByteArray reply = frames.last();
        QCOMPARE(reply.size(), 3 + static_cast<unsigned char>(reply[1]));
        QCOMPARE(reply.mid(3, 1).toHex(), QByteArray("13"));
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

    // Connected through the serial dialog to a radio that has sent nothing since (a
    // TRANSPARENT or MODBUS entry gets no answer, the API entry is kept unanswered): every
    // mode chosen in "Mode :" is refused, and nothing follows it. The list, the record's
    // mode, the builders and the API-only "EOB :" stay on the mode in force, only that
    // mode's frames reach the radio, and "Start Polling" polls only on a MODBUS line.
    void refusedModeChoiceChangesNothing_data()
    {
        QTest::addColumn<QString>("connected");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QByteArrayList>("wire");   // all that reaches the radio before polling
        QTest::newRow("TRANSPARENT, then MODBUS and API")
            << "TRANSPARENT" << QStringList{"MODBUS", "API"} << QByteArrayList{"fb010001"};
        QTest::newRow("MODBUS, then API") << "MODBUS" << QStringList{"API"} << QByteArrayList{};
        QTest::newRow("API unanswered, then MODBUS and TRANSPARENT")
            << "API" << QStringList{"MODBUS", "TRANSPARENT"} << QByteArrayList{"fb0800444e544346470d0a"};
    }

    void refusedModeChoiceChangesNothing()
    {
        QFETCH(QString, connected);
        QFETCH(QStringList, choices);
        QFETCH(QByteArrayList, wire);
        const bool api = connected == QLatin1String("API");
        rig = std::make_unique<ConsoleRig>();
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        if (connected == QLatin1String("MODBUS"))
            options.mode = radiosim::LinkMode::Modbus;
        rig->StartSim(options);
        SilentToApiEntry(rig->Sim());
        log = std::make_unique<LogCapture>();
        rig->ShowConsole();
        // The local gateway: in API mode "EOB :" is offered for it.
        rig->ClickRadio("0.0.0.1");
        QString failure;
        QVERIFY2(rig->ConnectThroughDialog(connected, &failure), qPrintable(failure));
        QTRY_COMPARE(rig->Received(), wire);
        auto* modes = rig->Find<QComboBox>("modeTypeDropList");
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        auto* switcher = rig->Find<LayoutSwitcherCtrl>("conFrameTypeSwitcher");
        const QStringList listed = Entries(types);
        const QString chosenType = types->currentText();
        QWidget* const builder = switcher->Child(switcher->current);
        const QString frame = rig->Frame();
        for (const QString& choice : choices) {
            rig->ChooseMode(choice);
            QCOMPARE(rig->Status(), kConnectFirst);
            QCOMPARE(modes->currentText(), connected);
            QCOMPARE(rig->Context().linkMode, connected);
            QCOMPARE(Entries(types), listed);
            QCOMPARE(types->currentText(), chosenType);
            QCOMPARE(switcher->Child(switcher->current), builder);
            QCOMPARE(rig->Frame(), frame);
            QCOMPARE(EobOption()->isVisible(), api);
            QCOMPARE(rig->Find<QWidget>("eobEnableLabel")->isVisible(), api);
        }
        AppFixture::Screenshot(&rig->Window(), "console-mode-refused-" + connected.toLower());
        QTest::qWait(200);
        QCOMPARE(rig->Received(), wire);

        ModbusPollingTestDialog& tester = rig->OpenModbusTester();
        ConsoleTest::Click(tester.AddButton());
        ConsoleTest::Click(tester.PollingButton());
        if (connected == QLatin1String("MODBUS")) {
            // The raw parser is in force: the request goes out and the slave's reply counts.
            QTRY_VERIFY(rig->Console().Modbus().Requests().Counter(0, ModbusRequestTable::PacketColumn) >= 1);
            ConsoleTest::Click(tester.PollingButton());
            QCOMPARE(rig->Received().value(0), QByteArray("01030000000ac5cd"));
            return;
        }
        QCOMPARE(tester.PollingButton()->text(), QString("Start Polling"));
        QCOMPARE(rig->Status(), QString("Polling not started: the link is not in MODBUS mode."));
        QTest::qWait(200);
        QCOMPARE(rig->Received(), wire);
    }

    // Senders that need a mode ask for the parser in force too, whatever set it (here the
    // link's own script functions stand for such a path): neither "EOB :" nor "Start
    // Polling" writes into a line cut another way.
    void apiAndModbusSendersNeedTheirParser_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::newRow("EOB on a line cut as text")
            << "API" << "EOB reporting is switched in the API mode only: nothing sent.";
        QTest::newRow("polling on a line cut as DNT frames")
            << "MODBUS" << "Polling not started: the link is not in MODBUS mode.";
    }

    void apiAndModbusSendersNeedTheirParser()
    {
        QFETCH(QString, mode);
        QFETCH(QString, status);
        rig = std::make_unique<ConsoleRig>();
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        if (mode == QLatin1String("MODBUS"))
            options.mode = radiosim::LinkMode::Modbus;
        rig->StartSim(options);
        QVERIFY(rig->Connect(mode.toLatin1().constData()));
        rig->ShowConsole();
        rig->ClickRadio("0.0.0.1");
        rig->Sim().ClearLog();
        const bool api = mode == QLatin1String("API");
        rig->Context().serial->SetFrameParser(api ? FrameParserASCIIWindows() : FrameParserDNT());
        if (api) {
            ConsoleTest::Click(EobOption());
            QVERIFY(!EobOption()->isChecked());
        } else {
            ModbusPollingTestDialog& tester = rig->OpenModbusTester();
            ConsoleTest::Click(tester.AddButton());
            ConsoleTest::Click(tester.PollingButton());
            QCOMPARE(tester.PollingButton()->text(), QString("Start Polling"));
        }
        QCOMPARE(rig->Status(), status);
        QTest::qWait(200);
        QCOMPARE(rig->Received(), QByteArrayList());
    }

    // "Script Command" chosen for the local gateway stays chosen when a remote radio is
    // clicked, though the remote radio's list first loses the DYN entry before it: no
    // other builder comes up with a frame ready for SEND.
    void chosenFrameTypeStaysAcrossRadios()
    {
        Start();
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        auto* switcher = rig->Find<LayoutSwitcherCtrl>("conFrameTypeSwitcher");
        rig->ClickRadio("0.0.0.1");
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        rig->Sim().ClearLog();
        for (const char* mac : {"10.1.2.3", "0.0.0.1", "10.1.2.3"}) {
            rig->ClickRadio(mac);
            QCOMPARE(rig->Find<QLabel>("conRadioMacStaticText")->text(), QString(mac));
            QCOMPARE(types->count(), 11);
            QCOMPARE(types->currentText(), QString("Script Command"));
            QCOMPARE(switcher->Child(switcher->current)->objectName(), QString("ScriptCommandLayout"));
            QCOMPARE(rig->Frame(), QString());
        }
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-script-kept-for-remote"));
        rig->Click("conSendFrameBtn");
        QCOMPARE(rig->Status(), QString("Nothing sent: a script is sent with Launch Script."));
        QTest::qWait(200);
        QCOMPARE(rig->Received(), QByteArrayList());
    }

    // Status texts that describe a state are taken back when the state ends; nothing is
    // said of the new states, so the status bar is emptied.

    void staleStatusTextsAreTakenBack_data()
    {
        QTest::addColumn<int>("stale");
        QTest::addColumn<QString>("text");
        QTest::newRow("API mode, then TRANSPARENT entered") << int(ApiThenTransparent) << kApiEntered;
        QTest::newRow("API mode, then MODBUS entered") << int(ApiThenModbus) << kApiEntered;
        QTest::newRow("API asked again, TRANSPARENT entered before the answer")
            << int(ApiPendingThenTransparent) << kApiEntered;
        QTest::newRow("no frame for a three-part MAC, then the gateway")
            << int(NoFrameThenGateway)
            << "No frame built: the MAC 10.2.3 of radio r3 is not four numbers, so it has no address to send to.";
        QTest::newRow("refused mode choice, then a SEND") << int(RefusedThenSend) << kConnectFirst;
        QTest::newRow("refused mode choice, then the radio's first line") << int(RefusedThenAFrame) << kConnectFirst;
    }

    void staleStatusTextsAreTakenBack()
    {
        QFETCH(int, stale);
        QFETCH(QString, text);
        rig = std::make_unique<ConsoleRig>(QList<RadioRecord>{Radio(1, "0.0.0.1", "GATEWAY", "LOCAL"),
                                                              Radio(2, "10.1.2.3", "NODE", "REMOTE"),
                                                              Radio(3, "10.2.3", "NODE", "REMOTE")});
        rig->StartSim(TwoRadioNetwork());
        rig->ShowConsole();
        rig->ClickRadio("0.0.0.1");
        QString failure;
        auto* box = rig->Window().findChild<QLabel*>("infoSerial");
        switch (stale) {
        case ApiThenTransparent:
        case ApiThenModbus: {
            QVERIFY2(rig->ConnectThroughDialog("API", &failure), qPrintable(failure));
            QTRY_COMPARE(rig->Status(), text);
            const QString mode = stale == ApiThenModbus ? "MODBUS" : "TRANSPARENT";
            rig->ChooseMode(mode);
            QCOMPARE(rig->Context().linkMode, mode);
            break;
        }
        case ApiPendingThenTransparent:
            // A short reply time-out, so that the unanswered entry runs out within the test.
            QVERIFY(rig->Connect("API", 300));
            SilentToApiEntry(rig->Sim(), 1);
            rig->ChooseMode("API");
            rig->ChooseMode("TRANSPARENT");
            QCOMPARE(rig->Status(), QString());
            // Neither the time-out nor a late word of the API entry speaks for the mode.
            QTest::qWait(600);
            QCOMPARE(box->palette().color(QPalette::Window), QColor(0, 255, 0));
            break;
        case NoFrameThenGateway:
            QVERIFY2(rig->ConnectThroughDialog("API", &failure), qPrintable(failure));
            QTRY_COMPARE(rig->Status(), kApiEntered);
            rig->ClickRadio("10.2.3");
            rig->ChooseFrameType(ConsoleLayout::ReadCommand);
            QCOMPARE(rig->Status(), text);
            QCOMPARE(rig->Frame(), QString());
            rig->ClickRadio("0.0.0.1");
            QCOMPARE(rig->Frame(), QString("0xfb 0x04 0x00 0x03 0x00 0x00 0x00"));
            break;
        case RefusedThenSend:
            QVERIFY2(rig->ConnectThroughDialog("TRANSPARENT", &failure), qPrintable(failure));
            rig->ChooseMode("API");
            QCOMPARE(rig->Status(), text);
            rig->Click("conSendFrameBtn");
            QTRY_COMPARE(rig->Received(), (QByteArrayList{"fb010001", "0d0a"}));
            break;
        case RefusedThenAFrame:
            QVERIFY2(rig->ConnectThroughDialog("TRANSPARENT", &failure), qPrintable(failure));
            rig->ChooseMode("API");
            QCOMPARE(rig->Status(), text);
            // The link receives: what the refusal asked for is there now.
            rig->Sim().Send("hello\r\n");
            QTRY_COMPARE(rig->Context().serial->connectedState, 1);
            QTRY_COMPARE(rig->Status(), QString());
            // The refused choice left the line in TRANSPARENT: a SEND goes out as a line.
            rig->Click("conSendFrameBtn");
            QTRY_COMPARE(rig->Received(), (QByteArrayList{"fb010001", "0d0a"}));
            // And the mode chosen again is entered.
            rig->ChooseMode("API");
            QTRY_COMPARE(rig->Status(), kApiEntered);
            QCOMPARE(rig->Received().last(), QByteArray("fb0800444e544346470d0a"));
            AppFixture::Screenshot(&rig->Window(), "console-refusal-taken-back");
            return;
        }
        QCOMPARE(rig->Status(), QString());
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

    // With Auto-scroll on, every entry that comes takes the caret to the new end, where
    // the user and a screen reader find the newest frame; a click elsewhere lasts until
    // the next entry. Off, the caret and the view stay where the user put them.
    void autoScrollTakesTheCaretToTheNewEnd()
    {
        radiosim::RadioSim::Options options = TwoRadioNetwork();
        options.eobPeriodMs = 5;
        Start(options);
        TrafficLines* lines = rig->Traffic().Lines();
        QWidget* page = lines->viewport();
        QScrollBar* bar = lines->verticalScrollBar();
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(lines)->textInterface();
        QVERIFY(!rig->Find<QCheckBox>("conAnchorOption")->isChecked());
        rig->Click("conAnchorOption");
        QVERIFY(rig->Find<QCheckBox>("conAnchorOption")->isChecked());
        rig->Sim().ForceEob(true);
        QTRY_VERIFY(rig->Traffic().Entries().size() > 100);
        rig->Sim().ForceEob(false);
        rig->Sim().Send(SimBytes("fb050013011101ff"));
        QTRY_VERIFY(ShownLines().last().startsWith("in  :0xfb 0x05"));
        QVERIFY(bar->maximum() > 20);
        QCOMPARE(text->cursorPosition(), text->characterCount());

        // The user clicks on the top row shown: the caret goes there.
        const auto clickTopRow = [&] {
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(40, TrafficLines::margin + lines->fontMetrics().height() / 2));
            return lines->CursorOffset();
        };
        const int clicked = clickTopRow();
        QVERIFY(clicked < text->characterCount() - 200);
        // A frame sent and its reply: the caret follows them to the end, in view.
        TypeFrame("0xfb 0x04 0x00 0x03 0x01 0x11 0x01");
        rig->Click("conSendFrameBtn");
        QTRY_VERIFY(ShownLines().last().startsWith("in  :0xfb 0x05 0x00 0x13 0x01 0x11 0x01"));
        QTRY_COMPARE(text->cursorPosition(), text->characterCount());
        QCOMPARE(lines->AnchorOffset(), lines->CursorOffset());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!text->characterRect(text->cursorPosition()).isEmpty());
        QVERIFY(rig->Traffic().DisplayText().endsWith(lines->ShownRows().last().text));
        lines->setFocus();
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-autoscroll-caret"));

        // Off: a click puts the caret, and the next frames leave it and the view there.
        rig->Click("conAnchorOption");
        QVERIFY(!rig->Find<QCheckBox>("conAnchorOption")->isChecked());
        bar->setValue(bar->maximum() / 2);
        const int top = bar->value();
        const int kept = clickTopRow();
        const qsizetype before = rig->Traffic().Entries().size();
        rig->Click("conSendFrameBtn");
        QTRY_VERIFY(rig->Traffic().Entries().size() >= std::size_t(before + 2));
        QTRY_VERIFY(!rig->Traffic().PaintPending());
        QCOMPARE(rig->Traffic().ShownText(), rig->Traffic().DisplayText());
        QCOMPARE(lines->CursorOffset(), kept);
        QCOMPARE(bar->value(), top);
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
