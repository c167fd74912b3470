// The serial settings dialog and serial.ini, and the link as the main window shows and
// drives it: the entry into the API, TRANSPARENT and MODBUS modes against the simulated
// radio with the frames on the wire, the link-state box, failed opens and the connect
// button.
#include "app/korvanetgui.h"
#include "app/serialportinfo.h"
#include "app/widgets/pathcombobox.h"
#include "appfixture.h"
#include "comm/appfolder.h"
#include "comm/scriptedprompts.h"
#include "support/logcapture.h"
#include "tools/radiosim/radiosim.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using AppFixture::ShownText;

namespace {

// Frames are compared as hex text so that a failed QCOMPARE prints something readable. toHex gives
// two lower-case digits per byte, so a frame of four bytes becomes a string like "fb010001", and
// expected strings must be in lower case too.
QByteArrayList Q(const std::vector<radiosim::Bytes>& frames)
{
    QByteArrayList out;
    for (const auto& f : frames)
        out << QByteArray::fromStdString(f).toHex();
    return out;
}

// Reads the colour from the palette, not from drawn pixels, so it sees a change as soon as the
// window sets it, before any repaint.
QColor Background(const QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

// Whether shown is the path, or the path's beginning and end around an ellipsis with at
// least the whole last part of the path at the end.
bool ShowsEndOf(const QString& shown, const QString& path)
{
    if (shown == path)
        return true;
    // U+2026 is the single ellipsis character. Three plain dots do not count as a cut and make the
    // check fail below.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut < 0)
        return false;
    const QString head = shown.left(cut);
    const QString tail = shown.mid(cut + 1);
    // For "/tmp/a/radio1" (13 characters, last slash at 6) the tail needs at least 13 - 6 - 1 = 6
    // characters, the whole of "radio1". Shown as "/tmp", ellipsis, "/radio1", head and tail make
    // 4 + 7 = 11, less than 13, so something really was left out. Without that last condition an
    // ellipsis put into a complete path would pass.
    return path.startsWith(head) && path.endsWith(tail) && tail.size() >= path.size() - path.lastIndexOf('/') - 1 &&
           head.size() + tail.size() < path.size();
}

// The font of the link-state box's "[=*2 ...]" text.
QFontMetrics BoxMetrics(const QLabel* box)
{
    // The family comes from the label; size and weight belong to the markup inside its text, which
    // font() does not report. They are repeated here by hand and must follow any change to that
    // markup, or the width check in BoxMismatch measures the wrong font.
    QFont font = box->font();
    font.setPixelSize(12);
    font.setBold(true);
    return QFontMetrics(font);
}

// The box has this colour while disconnected, while an API request still waits for its answer, and
// during MODBUS, which has no entry to confirm.
const QColor kIdle(224, 224, 224);
// Set once the API entry was answered, and on entering TRANSPARENT, where the tests expect it
// before the radio has sent anything.
const QColor kGreen(0, 255, 0);
// Set when the API request timed out. The link itself stays open in that state.
const QColor kYellow(255, 255, 0);

} // namespace

// Each test gets a new window from init() but starts its own simulated radio, because the radio's
// starting mode and its faults differ from test to test. Tests then connect either through the
// dialog or through Connect(), wait with WaitConnected(), and compare what the window shows with
// the frames the radio logged.
class TestLinkModes : public QObject {
    Q_OBJECT

    QTemporaryDir simDir;
    // Counts up over the whole run, so each radio started by StartSim() gets a path of its own
    // (radio1, radio2 and so on) and cannot collide with a link left from an earlier test.
    int sims = 0;
    // Empty until a test calls StartSim(). Link() and NoAnswerToApiEntry() dereference it, so they
    // may be used only after that.
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<KorvanetGUI> window;

    QString Link() const { return QString::fromStdString(sim->LinkPath()); }
    // Looked up by object name on each call; a renamed widget gives a null pointer here, not a
    // build error.
    QLabel* Box() { return window->findChild<QLabel*>("infoSerial"); }
    QPushButton* ConnectButton() { return window->findChild<QPushButton*>("connectBtn"); }
    QString Status() { return window->Context().statusBar->text(); }

    // Assigning sim destroys a radio started earlier. The mode is the one the radio is in before
    // the program talks to it, which lets a test see whether the program changed it.
    void StartSim(radiosim::LinkMode mode = radiosim::LinkMode::Api)
    {
        radiosim::RadioSim::Options options;
        options.linkPath = simDir.filePath(QStringLiteral("radio%1").arg(++sims)).toStdString();
        options.mode = mode;
        sim = std::make_unique<radiosim::RadioSim>(options);
        std::string error;
        // A QVERIFY here would leave just this helper and let the test run on without a radio, so
        // a failed start ends the whole program.
        if (!sim->Start(&error))
            qFatal("simulated radio: %s", error.c_str());
    }

    // Call it between StartSim() and Connect(), since the request goes out as soon as the link
    // opens. With times = 1 the first request goes unanswered and the second gets its reply, which
    // earlierUnansweredEntryDoesNotOverrideAnAnswer() depends on.
    void NoAnswerToApiEntry(int times = -1)
    {
        radiosim::ReplyFault fault;
        fault.command = 'D';
        fault.times = times;
        fault.noReply = true;
        sim->AddFault(fault);
    }

    // Connects the way the dialog's OK does, in the given mode.
    void Connect(const QString& port, int timeoutMs, const char* mode)
    {
        // The mode is not an argument of ApplySerialSettings(), so it must be in the context
        // before that call; set afterwards, it would come too late for the entry made on
        // connecting.
        window->Context().linkMode = QLatin1String(mode);
        window->ApplySerialSettings(port, 115200, timeoutMs, true);
    }
    // The button's text is the sign of an open link. qWaitFor keeps the event loop running and
    // returns as soon as the text changes, so the 10 s are an upper limit. It returns false on
    // time-out, hence the QVERIFY around each call.
    bool WaitConnected() { return QTest::qWaitFor([&] { return ConnectButton()->text() == "DISCONNECT"; }, 10000); }
    // What differs from a link-state box that shows the end of the port's path on its
    // first line, within the box, and the settings on its second, with the whole path as
    // its tool tip; empty when nothing does.
    QString BoxMismatch(const QString& port, const QString& settings)
    {
        // The mismatch is returned as text instead of checked here, so that QCOMPARE in the
        // calling test reports that test's line together with the reason. The settings must match
        // exactly, including their trailing space, as in "115200,1s ".
        const QStringList lines = ShownText(Box()).split('\n');
        if (lines.size() != 2 || lines[1] != settings)
            return "the box shows " + lines.join(" / ");
        if (!ShowsEndOf(lines[0], port))
            return "the box shows the port as " + lines[0];
        // The first line may be a correct cut of the path and still be drawn past the border, so
        // its width is measured against the inside of the box.
        if (BoxMetrics(Box()).horizontalAdvance(lines[0]) > Box()->contentsRect().width())
            return "the box is too narrow for " + lines[0];
        if (Box()->toolTip() != port)
            return "the box's tool tip is " + Box()->toolTip();
        return QString();
    }

private slots:
    // Must be set before a window or dialog asks for ports: the port list finds the simulated
    // radios through this folder.
    void initTestCase() { qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit()); }

    // The order matters. The home folder is reset before the window can read files from it, and
    // the scripted prompts are in place before the constructor or StartUp() could ask anything.
    void init()
    {
        AppFixture::CleanHome();
        prompts = std::make_unique<ScriptedPrompts>();
        window = std::make_unique<KorvanetGUI>();
        window->StartUp();
        window->show();
    }

    // Qt Test calls this after a failed test too, so no test has to tidy up itself. The window
    // goes first and closes its link while the radio still exists; the prompts go last, so they
    // can still answer during the window's destruction.
    void cleanup()
    {
        window.reset();
        sim.reset();
        prompts.reset();
    }

    // A null ini means that no file is written, and "%1" is replaced by the simulated radio's
    // path. simPort tells whether that path or the first port of the list is expected to be
    // chosen.
    void serialIniChoosesTheDialogsStart_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("simPort");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("no file") << QByteArray() << false << "115200" << "CTS Enabled" << "API";
        QTest::newRow("all keys") << QByteArray("COMPORT = %1\r\nBAUDRATE = 57600\r\nCTS = false\r\nPROTOCOL = MODBUS\r\n")
                                  << true << "57600" << "CTS Disabled" << "MODBUS";
        QTest::newRow("no baud rate") << QByteArray("PROTOCOL = TRANSPARENT\r\n") << false << "115200"
                                      << "CTS Enabled" << "TRANSPARENT";
        // 14400 is not among the dialog's rates, so the default 115200 stays chosen instead of a
        // rate being added.
        QTest::newRow("rate not listed") << QByteArray("BAUDRATE = 14400\n") << false << "115200" << "CTS Enabled"
                                         << "API";
        QTest::newRow("cts yes") << QByteArray("CTS = yes\n") << false << "115200" << "CTS Enabled" << "API";
        QTest::newRow("cts true") << QByteArray("CTS = true\n") << false << "115200" << "CTS Enabled" << "API";
        // Case counts: "FALSE" leaves CTS enabled, while "false" in the "all keys" row disables
        // it.
        QTest::newRow("cts FALSE") << QByteArray("CTS = FALSE\n") << false << "115200" << "CTS Enabled" << "API";
        QTest::newRow("unknown mode") << QByteArray("PROTOCOL = XBEE\n") << false << "115200" << "CTS Enabled"
                                      << "API";
        // A saved port that is no longer in the list falls back to the list's first entry.
        QTest::newRow("unknown port") << QByteArray("COMPORT = COM1\n") << false << "115200" << "CTS Enabled"
                                      << "API";
    }

    void serialIniChoosesTheDialogsStart()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, simPort);
        QFETCH(QString, baud);
        QFETCH(QString, flow);
        QFETCH(QString, protocol);
        // The radio has to exist before the dialog is built, since the dialog takes its port list
        // on construction.
        StartSim();
        // isNull() and not isEmpty(): the "no file" row is told apart by a null array, so an empty
        // file could still be tested as a row of its own.
        if (!ini.isNull())
            WriteFile(AppPath("serial.ini"), ini.replace("%1", Link().toUtf8()));
        SerialPortInfo dialog(window->Context());
        const QStringList ports = ThreadedIfaceSerial::GetPortList();
        QVERIFY(ports.contains(Link()));
        QCOMPARE(dialog.PortList()->count(), ports.size());
        QCOMPARE(dialog.Port(), simPort ? Link() : ports.first());
        QCOMPARE(dialog.BaudList()->currentText(), baud);
        // No row sets a time-out, and serial.ini as OK writes it has no key for one, so 10 sec is
        // expected throughout.
        QCOMPARE(dialog.TimeoutList()->currentText(), QString("10 sec"));
        QCOMPARE(dialog.FlowControlList()->currentText(), flow);
        QCOMPARE(dialog.ProtocolList()->currentText(), protocol);
        QCOMPARE(dialog.BaudList()->count(), 9);
        QCOMPARE(dialog.TimeoutList()->itemText(6), QString("60 sec"));
        if (QTest::currentDataTag() == QLatin1String("all keys")) {
            dialog.show();
            AppFixture::Screenshot(&dialog, QStringLiteral("dialog-serial-settings"));
        }
    }

    void okWritesSerialIniAndConnects()
    {
        StartSim(radiosim::LinkMode::Modbus);
        LogCapture log;
        int result = 0;
        bool refreshed = false;
        // The steps are handed over before the click, because the click returns after the dialog
        // has closed; the checks below therefore need no waiting.
        DialogDriver dialogs({[&](QDialog& d) {
            auto& dialog = static_cast<SerialPortInfo&>(d);
            connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
            // The last entry is chosen first so that Refresh has a selection to move back to index
            // 0. With a single port the last entry is also the first, and then the check mainly
            // shows that the dialog stays open.
            dialog.PortList()->setCurrentIndex(dialog.PortList()->count() - 1);
            QTest::mouseClick(dialog.RefreshButton(), Qt::LeftButton);
            refreshed = dialog.PortList()->currentIndex() == 0 && dialog.isVisible();
            // On a list that cannot be edited, setCurrentText() selects a matching entry and
            // changes nothing if there is none. A misspelt value would therefore show up in the
            // comparison of serial.ini below.
            dialog.PortList()->setCurrentText(Link());
            dialog.BaudList()->setCurrentText("57600");
            dialog.TimeoutList()->setCurrentText("5 sec");
            dialog.ProtocolList()->setCurrentText("MODBUS");
            dialog.FlowControlList()->setCurrentText("CTS Enabled");
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        }});
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        QVERIFY(refreshed);
        // OK closes the dialog with its own result, not with QDialog::Accepted, which is 1.
        QCOMPARE(result, 9999);
        // The whole file is compared, so key order, spaces and "\r\n" line ends are all fixed by
        // this test. The chosen 5 sec is not stored.
        QCOMPARE(ReadFile(AppPath("serial.ini")),
                 "COMPORT = " + Link().toUtf8() + "\r\nBAUDRATE = 57600\r\nCTS = true\r\nPROTOCOL = MODBUS\r\n");
        IdeContext& c = window->Context();
        QCOMPARE(c.linkTimeoutMs, 5000);
        QCOMPARE(c.linkMode, QString("MODBUS"));
        QCOMPARE(c.cts, true);
        QVERIFY(window->Serial().activated);
        QCOMPARE(window->Serial().GetPort(), Link());
        QCOMPARE(window->Serial().GetBaudRate(), 57600);

        // MODBUS: nothing is written on connect and the box keeps its colour.
        QVERIFY(WaitConnected());
        QCOMPARE(BoxMismatch(Link(), "57600,5s "), QString());
        QCOMPARE(Status(), "Serial port connected at " + Link() + "  Baudrate:57600  Timeout:5s.");
        QCOMPARE(Background(Box()), kIdle);
        QCOMPARE(log.Count("MAIN - Serial port connected at " + Link().toUtf8() + "  Baudrate:57600  Timeout:5s.\r\n"),
                 1);

        // The same settings come back the next time.
        SerialPortInfo again(c);
        QCOMPARE(again.Port(), Link());
        QCOMPARE(again.ProtocolList()->currentText(), QString("MODBUS"));

        // While connected, the button disconnects and opens nothing.
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        // The flag drops at once within the click, while the button's text follows later through
        // the event loop; that is why just the next line has to wait.
        QVERIFY(!window->Serial().activated);
        QTRY_COMPARE(ConnectButton()->text(), QString("CONNECT"));
        QCOMPARE(Status(), QString("Serial port disconnected"));
        QCOMPARE(ShownText(Box()), QString("DISCONNECTED "));
        QCOMPARE(Box()->toolTip(), QString());
        QCOMPARE(dialogs.unexpected, 0);
        // Still one dialog after two clicks: the click that disconnected opened none.
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(log.Count("MAIN - Serial port disconnected.\r\n"), 1);
    }

    // Pressing the cancel button must neither write the settings file nor start opening a port.
    void cancelChangesNothing()
    {
        DialogDriver dialogs({DialogDriver::Click("cancel")});
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        QVERIFY(!QFile::exists(AppPath("serial.ini")));
        QVERIFY(!window->Serial().activated);
    }

    void apiEntryOnTheWire()
    {
        StartSim();
        LogCapture log;
        Connect(Link(), 1000, "API");
        QVERIFY(WaitConnected());
        // The button already says DISCONNECT when the port is open, but the colour waits for the
        // radio's answer, so it needs a wait of its own.
        QTRY_COMPARE(Background(Box()), kGreen);
        // Rx is seen from the radio, so these are the bytes the program sent. In the frames of
        // these tests the second byte counts the bytes after the third: 08 here, with eight bytes
        // following. Comparing the whole list also proves that the request went out once.
        QCOMPARE(Q(sim->Frames(radiosim::LogEntry::Rx)), QByteArrayList{"fb0800444e544346470d0a"});
        QCOMPARE(Status(), QString("Protocol is now in API mode."));
        QCOMPARE(BoxMismatch(Link(), "115200,1s "), QString());
        QVERIFY(log.IndexOf("MAIN - Request to enter in command mode sent.\r\n") >= 0);
        // The order is checked by position in the log. The request's position is at least 0, so a
        // missing answer line, if reported as -1, fails here as well.
        QVERIFY(log.IndexOf("MAIN - Serial port in command mode.\r\n") >
                log.IndexOf("MAIN - Request to enter in command mode sent.\r\n"));
        AppFixture::Screenshot(window.get(), QStringLiteral("main-connected-api"));
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QTRY_COMPARE(ConnectButton()->text(), QString("CONNECT"));
        QCOMPARE(Background(Box()), kIdle);
    }

    void apiEntryWithoutAnswer()
    {
        StartSim();
        NoAnswerToApiEntry();
        LogCapture log;
        // A time-out well past the pause below, so that a slow machine cannot end it first.
        Connect(Link(), 3000, "API");
        QVERIFY(WaitConnected());
        // After 500 ms of the 3000 ms the request is still open, and the box must not have turned
        // yellow early.
        QTest::qWait(500);
        QCOMPARE(Background(Box()), kIdle);
        // The limit is five times the link's time-out, so a slow machine delays the test but does
        // not fail it.
        QTRY_COMPARE_WITH_TIMEOUT(Background(Box()), kYellow, 15000);
        QCOMPARE(Status(), QString("Failed to enter in API mode."));
        QCOMPARE(log.Count("MAIN - Failed to enter in command mode.\r\n"), 1);
        QVERIFY(window->Serial().activated);   // the link stays open
        AppFixture::Screenshot(window.get(), QStringLiteral("main-api-failed"));
    }

    void lateTimeoutAfterDisconnect()
    {
        StartSim();
        NoAnswerToApiEntry();
        LogCapture log;
        // Disconnected well before the time-out, however slow the machine.
        Connect(Link(), 3000, "API");
        QVERIFY(WaitConnected());
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QTRY_COMPARE(ConnectButton()->text(), QString("CONNECT"));
        // The time-out of 3000 ms began before the disconnect, so 3300 ms after it a timer left
        // running would have fired and painted the box or changed the status.
        QTest::qWait(3300);
        QCOMPARE(Background(Box()), kIdle);
        QCOMPARE(Status(), QString("Serial port disconnected"));
        QCOMPARE(log.Count("MAIN - Failed to enter in command mode.\r\n"), 0);
    }

    void earlierUnansweredEntryDoesNotOverrideAnAnswer()
    {
        StartSim();
        NoAnswerToApiEntry(1);
        Connect(Link(), 1000, "API");
        QVERIFY(WaitConnected());
        // A frame from the radio makes the link count as connected; the console then asks
        // for the API mode again, and this time the radio answers.
        sim->Send(radiosim::Bytes("\xfb\x03\x00\x26\xff\x00", 6));
        // connectedState becomes 1 when a frame arrives, not when the port opens. Choosing a mode
        // before that is refused, as transparentEntryAndTheConsolesChoice() shows.
        QTRY_COMPARE(window->Serial().connectedState, 1);
        window->Context().onLinkModeChosen("API");
        QTRY_COMPARE(Background(Box()), kGreen);
        // The first request, never answered, would run out 1000 ms after it was sent. Waiting 1300
        // ms after the green box lets that time-out pass, and it must not turn the box yellow
        // again.
        QTest::qWait(1300);   // both time-outs have passed
        QCOMPARE(Background(Box()), kGreen);
        QCOMPARE(Status(), QString("Protocol is now in API mode."));
        QCOMPARE(Q(sim->Frames(radiosim::LogEntry::Rx)),
                 (QByteArrayList{"fb0800444e544346470d0a", "fb0800444e544346470d0a"}));
    }

    void transparentEntryAndTheConsolesChoice()
    {
        StartSim();
        QByteArrayList received;
        // Collects each received unit as the link hands it on, which makes the splitting into
        // frames visible, not just the bytes.
        window->Serial().WhenRxFrame = [&](const QByteArray& f) { received << f; };
        Connect(Link(), 1000, "TRANSPARENT");
        QVERIFY(WaitConnected());
        QTRY_VERIFY(sim->Mode() == radiosim::LinkMode::Transparent);
        // A single frame with one byte of payload switches the radio; the box turns green without
        // waiting for a reply.
        QCOMPARE(Q(sim->Frames(radiosim::LogEntry::Rx)), QByteArrayList{"fb010001"});
        QCOMPARE(Background(Box()), kGreen);
        // Nothing came from the radio yet: the console's choice is refused.
        window->Context().onLinkModeChosen("API");
        QCOMPARE(Status(), QString("Serial port must be connected first."));
        // The refusal must also keep the wire silent, so the radio still has just the entry frame.
        QCOMPARE(sim->Frames(radiosim::LogEntry::Rx).size(), 1u);
        // Text lines are cut at "\r\n".
        sim->Send("hello\r\nworld\r\n");
        // Both lines were sent in one go and arrive as two entries, each keeping its "\r\n".
        QTRY_COMPARE(received, (QByteArrayList{"hello\r\n", "world\r\n"}));
        window->Context().onLinkModeChosen("MODBUS");   // raw bytes, and nothing on the wire
        // Accepted this time, because text from the radio has arrived since the refusal above.
        window->Context().onLinkModeChosen("API");
        QTRY_VERIFY(sim->Mode() == radiosim::LinkMode::Api);
        QTRY_COMPARE(Status(), QString("Protocol is now in API mode."));
        // The TRANSPARENT entry and the API request make two; the change to MODBUS between them
        // added none.
        QCOMPARE(sim->Frames(radiosim::LogEntry::Rx).size(), 2u);
    }

    void modbusTakesEveryByteAsAFrame()
    {
        StartSim(radiosim::LinkMode::Modbus);
        QByteArrayList received;
        window->Serial().WhenRxFrame = [&](const QByteArray& f) { received << f; };
        Connect(Link(), 1000, "MODBUS");
        QVERIFY(WaitConnected());
        // Nothing signals that no frame was sent, so the test gives an unwanted one 300 ms to show
        // up.
        QTest::qWait(300);
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
        // A Modbus RTU request to slave 1, function 3, starting at register 0 for one register,
        // with its CRC in the last two bytes. WriteRaw() is given the complete message.
        window->Serial().WriteRaw(QByteArray::fromHex("010300000001840a"));
        // 1 + 1 + 1 + 2 + 2 = 7 bytes. In this mode the link does not look for frame borders, so
        // each byte arrives as an entry of its own.
        QTRY_COMPARE(received.size(), 7);   // slave, function, count, one register, CRC
        for (const QByteArray& f : received)
            QCOMPARE(f.size(), 1);
        // Joined again, the reply names slave 1, function 3, two data bytes and the register value
        // 0. The CRC is left out of the comparison.
        QCOMPARE(received.join().left(5), QByteArray::fromHex("0103020000"));
        QCOMPARE(Background(Box()), kIdle);
    }

    void tenFailedOpensStopTheLink()
    {
        LogCapture log;
        const QString missing = AppPath("no-such-port");
        Connect(missing, 10000, "API");
        // The limit of 5 s lies below the link's time-out of 10 s, so passing shows that the link
        // was stopped by the number of failed opens and not by the time-out.
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QString("Serial port disconnected - unable to connect at specified port"),
                                  5000);
        QVERIFY(!window->Serial().activated);
        QCOMPARE(ConnectButton()->text(), QString("CONNECT"));
        // The counter is back at 0 once the link has stopped, so a later attempt gets its full ten
        // tries.
        QCOMPARE(window->Serial().openAttempts.load(), 0);
        // Time for an eleventh open to appear in the log, if the retries had not really ended.
        QTest::qWait(500);
        QCOMPARE(log.Count("EventDrivenSerialIface serial connect yields return code: 1\r\n"), 10);
        QCOMPARE(log.Count("MAIN - Serial port disconnected.\r\n"), 1);
        // The next attempt counts from the start.
        Connect(missing, 10000, "API");
        QTRY_COMPARE(Status(), QString("WhenSerialConnectionError"));
        // Not from ten, which would have stopped the link at once (on a slow machine more
        // retries may already have followed the first error shown).
        const int attempts = window->Serial().openAttempts.load();
        QVERIFY2(attempts >= 1 && attempts < 10, qPrintable(QString::number(attempts)));
        QVERIFY(window->Serial().activated);

        // The button while retrying stops the retries and opens no dialog.
        DialogDriver dialogs;
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QVERIFY(!window->Serial().activated);
        // An open already under way at the click may still log its error, so the count is taken
        // after a pause. It then has to stay the same for another 400 ms.
        QTest::qWait(500);
        const int errors = log.Count("EventDrivenSerialIface serial connect yields return code: 1\r\n");
        QTest::qWait(400);
        QCOMPARE(log.Count("EventDrivenSerialIface serial connect yields return code: 1\r\n"), errors);
        QCOMPARE(dialogs.shown, 0);
    }

    // Two simulated radios side by side in a folder with a long name. The port list,
    // opened with the mouse, shows the end of each path, so that radio0 and radio1 tell
    // apart; the link-state box shows the end of the port's path, the whole path in its
    // tool tip.
    void longPortPathsShowTheirEnds()
    {
        const QString folder =
            simDir.filePath(QStringLiteral("simulated radios of the pump station test bench, second floor"));
        QVERIFY(QDir().mkpath(folder));
        // Restores the environment variable when the test leaves, even through a failing QVERIFY;
        // otherwise the tests after this one would look for their radios in the wrong folder.
        struct SimFolder {
            // A member initialiser runs before the constructor's body, so the old value is saved
            // before qputenv() replaces it.
            QByteArray was = qgetenv("KORVANET_RADIOSIM_DIR");
            explicit SimFolder(const QString& path) { qputenv("KORVANET_RADIOSIM_DIR", path.toLocal8Bit()); }
            ~SimFolder() { qputenv("KORVANET_RADIOSIM_DIR", was); }
        } inFolder(folder);
        // Declared after inFolder, so both radios are gone before the variable is restored.
        std::vector<std::unique_ptr<radiosim::RadioSim>> radios;
        QStringList paths;
        for (const char* name : {"radio0", "radio1"}) {
            radiosim::RadioSim::Options options;
            options.linkPath = (folder + '/' + QLatin1String(name)).toStdString();
            radios.push_back(std::make_unique<radiosim::RadioSim>(options));
            QVERIFY(radios.back()->Start());
            paths << QString::fromStdString(options.linkPath);
        }

        // Checked within the dialog; a failure there closes it and is reported after.
        QStringList problems;
        QString shownClosed;
        DialogDriver dialogs({[&](QDialog& d) {
            auto& dialog = static_cast<SerialPortInfo&>(d);
            PathComboBox* ports = dialog.PortList();
            QTest::mouseClick(ports, Qt::LeftButton);
            QAbstractItemView* view = ports->view();
            if (!QTest::qWaitFor([view] { return view->isVisible(); }, 3000)) {
                problems << "the port list did not open";
                return dialog.reject();
            }
            // The open list lies on the screen, wide enough for each path whole.
            if (!view->screen()->availableGeometry().contains(view->window()->geometry()))
                problems << "the open list leaves the screen";
            for (const QString& path : paths) {
                const QRect entry = view->visualRect(view->model()->index(ports->findText(path), 0));
                // A left edge at 0 means that the list is not scrolled sideways; the path must
                // also be narrower than the view.
                if (entry.left() != 0 || view->fontMetrics().horizontalAdvance(path) >= view->viewport()->width())
                    problems << "the open list cuts " + path;
            }
            AppFixture::Screenshot(view->window(), QStringLiteral("serial-port-list-long-paths"));
            const QRect radio1 = view->visualRect(view->model()->index(ports->findText(paths[1]), 0));
            // The pointer is first put in a corner of the list and then on the entry, so that the
            // list sees a real move onto radio1 before the click.
            QTest::mouseMove(view->viewport(), view->viewport()->rect().adjusted(1, 1, -1, -1).topLeft());
            QTest::mouseMove(view->viewport(), radio1.center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, radio1.center());
            // Both must hold: the list has closed, and the dialog reports the second path. Picking
            // radio0 by mistake would close the list as well.
            if (!QTest::qWaitFor([view] { return !view->isVisible(); }, 3000) || dialog.Port() != paths[1]) {
                problems << "radio1 was not taken from the open list";
                return dialog.reject();
            }
            // Copied while the dialog lives; the dialog is gone when the test compares the text.
            shownClosed = ports->ShownText();
            QStyleOptionComboBox option;
            option.initFrom(ports);
            // The style's edit field leaves out the frame and the arrow, so it is the room the
            // text really has, less than the widget's width.
            const QRect field =
                ports->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, ports);
            if (ports->fontMetrics().horizontalAdvance(shownClosed) > field.width())
                problems << "the closed list is too narrow for " + shownClosed;
            AppFixture::Screenshot(&dialog, QStringLiteral("serial-dialog-long-path"));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        }});
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(dialogs.unexpected, 0);
        // Checked before anything about the link, since a problem in the dialog means that nothing
        // was connected and the later checks would only hide the cause.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        // Closed, the list shows the chosen path's end, within its field.
        QVERIFY2(ShowsEndOf(shownClosed, paths[1]), qPrintable(shownClosed));
        QVERIFY(WaitConnected());
        QCOMPARE(window->Serial().GetPort(), paths[1]);
        QCOMPARE(BoxMismatch(paths[1], "115200,10s "), QString());
        AppFixture::Screenshot(window.get(), QStringLiteral("main-long-port-path"));
        // Hovered, the box tells the whole path.
        window->activateWindow();
        // Qt shows tool tips in the active window, and the dialog had taken the focus from this
        // one.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::mouseMove(Box());
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), paths[1], 10000);
        QVERIFY(QToolTip::isVisible());
        // The tip is a top-level window of Qt's private class QTipLabel, so it is found by class
        // name instead of by a cast.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                AppFixture::Screenshot(top, QStringLiteral("link-box-tip-long-path"));
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QTRY_COMPARE(ConnectButton()->text(), QString("CONNECT"));
    }

    void timeoutShownInWholeSeconds()
    {
        StartSim();
        // 2500 ms are shown as 2 s: the fraction is dropped, not rounded to 3. MODBUS is used
        // because an API entry would soon replace the status text compared below.
        Connect(Link(), 2500, "MODBUS");
        QVERIFY(WaitConnected());
        QCOMPARE(BoxMismatch(Link(), "115200,2s "), QString());
        QCOMPARE(Status(), "Serial port connected at " + Link() + "  Baudrate:115200  Timeout:2s.");
    }
};

// Makes the main() that builds the QApplication and runs the slots. The .moc file must be included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestLinkModes)
#include "test_linkmodes.moc"
