// The DYN window on a link to the simulated radio: SET's frame and texts, GET's decoding
// (values outside the lists, other read replies), time-outs, the refusals, and the
// EEPROM save: its pacing, a GET and a radio selection while it waits, a silent
// transfer, a port not connected or closed under it, and quitting while it waits.
#include "appfixture.h"
#include "dynrig.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>

using namespace DynTest;
using ConsoleTest::SimBytes;

namespace {

const QByteArray kSetFrame = "fb07000a02030501010a";
const QByteArray kGetFrame = "fb040003010206";

// Hexadecimal without blanks, as the rig lists the frames.
QByteArray Hex(const char* spaced)
{
    return QByteArray(spaced).replace(' ', "");
}

// The time the simulated radio logged the first entry of this direction and these bytes
// (hexadecimal without blanks) from entry `from` on; -1 when there is none.
double TimeOf(const std::vector<radiosim::LogEntry>& log, radiosim::LogEntry::Direction d, const char* hex,
              std::size_t* at = nullptr)
{
    const QByteArray wanted = Hex(hex);
    for (std::size_t i = at ? *at : 0; i < log.size(); ++i) {
        if (log[i].direction == d && QByteArray::fromStdString(log[i].bytes).toHex() == wanted) {
            if (at)
                *at = i + 1;
            return log[i].ms;
        }
    }
    return -1;
}

bool Sent(ConsoleRig& rig, const char* hex)
{
    return rig.Received().contains(Hex(hex));
}

radiosim::ReplyFault Silence(int command)
{
    return {.command = command, .times = -1, .noReply = true};
}

} // namespace

class TestDynLink : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleRig> rig;
    std::unique_ptr<LogCapture> log;

    void Start(int timeoutMs = 400)
    {
        rig = Connected(timeoutMs);
        rig->Sim().ClearLog();
        log = std::make_unique<LogCapture>();
    }
    QString Status() { return rig->Status(); }
    bool Enabled(const char* button) { return Find<QAbstractButton>(*rig, button)->isEnabled(); }
    void PokeDyn(const char* hex)
    {
        rig->Sim().WithNetwork(
            [&](radiosim::RadioNetwork& n) { n.Local().Poke(1, radiosim::kDynOffset, SimBytes(hex)); });
    }
    QByteArray Memory(int location)
    {
        return rig->Sim().WithNetwork([&](radiosim::RadioNetwork& n) {
            return QByteArray::fromStdString(n.Local().Memory(location)).mid(radiosim::kDynOffset, radiosim::kDynSize);
        });
    }

private slots:
    void cleanup()
    {
        log.reset();
        rig.reset();
    }

    void setWritesTheBlock()
    {
        Start();
        ChooseBlock(*rig, 2, 3, 5, "Enabled", "10%");
        Click(*rig, "btnUpdateDyn");
        QTRY_COMPARE(Status(), QStringLiteral("DYN parameters updated successfully."));
        QCOMPARE(rig->Received(), QByteArrayList{kSetFrame});
        QCOMPARE(Memory(1), QByteArray::fromHex("02030501010a"));
        QVERIFY(log->Count("DYN - command to write DYN sent.\r\n") == 1);
        QVERIFY(log->Count("DYN - parameters updated successfully. 0x02 0x03 0x05 0x01 0x01 0x0a\r\n") == 1);
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("GreenLed"));
    }

    void getShowsTheBlock_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("shown");   // the controls' block afterwards
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("light");
        const QString got = QStringLiteral("DYN parameter reed successfully. <--");
        QTest::newRow("in the lists") << QByteArray("0302070901 28") << QByteArray("030207010128")
                                      << got + "0x13 0x01 0x02 0x06 0x03 0x02 0x07 0x09 0x01 0x28" << "GreenLed";
        QTest::newRow("outside") << QByteArray("0003 20 01 02 03") << QByteArray("010305010014")
                                 << "DYN parameter not in the list, not applied: phase out 0, hops 32, redux 2, "
                                    "divider 3. <--0x13 0x01 0x02 0x06 0x00 0x03 0x20 0x01 0x02 0x03"
                                 << "RedLed";
        QTest::newRow("negative") << QByteArray("ff0405 01 01 50") << QByteArray("010405010150")
                                  << "DYN parameter not in the list, not applied: phase out -1. "
                                     "<--0x13 0x01 0x02 0x06 0xff 0x04 0x05 0x01 0x01 0x50"
                                  << "RedLed";
    }
    void getShowsTheBlock()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, shown);
        QFETCH(QString, status);
        QFETCH(QString, light);
        Start();
        // The controls before: 1, 3, 5, disabled, 5%.
        ChooseBlock(*rig, 1, 3, 5, "Disabled", "5%");
        PokeDyn(Hex(block.constData()).constData());
        Click(*rig, "btnRefreshDyn");
        QTRY_COMPARE(Status(), status);
        QCOMPARE(rig->Received(), QByteArrayList{kGetFrame});
        QCOMPARE(Panel(*rig).Selected().Bytes().toHex(), Hex(shown.constData()));
        QCOMPARE(Panel(*rig).Light(), light);
        QCOMPARE(log->Count("DYN - command to read DYN sent.\r\n"), 1);
        // The diagram and estimates follow what was taken.
        const DynEstimates e = DynEstimates::Of(Panel(*rig).Selected());
        QCOMPARE(Find<QLabel>(*rig, "lblDynTime")->text(), DynEstimates::Milliseconds(e.periodMs));
        const QColor lastOut = Find<QLabel>(*rig, "lblBo4")->palette().color(QPalette::Window);
        QCOMPARE(lastOut, Panel(*rig).Selected().phaseOut == 4 ? QColor(255, 255, 255) : QColor(224, 224, 224));
        if (QTest::currentDataTag() == QLatin1String("in the lists"))
            AppFixture::Screenshot(&rig->Window(), QStringLiteral("dyn-after-get"));
    }

    void getTakesOnlyTheBlocksReply()
    {
        Start();
        rig->Sim().AddFault(Silence(0x03));
        Click(*rig, "btnRefreshDyn");
        QTRY_VERIFY(Sent(*rig, kGetFrame.constData()));
        // Read replies of another register, another memory, and a block cut short.
        for (const char* other : {"fb0a00 13 01 10 06 020202020202", "fb0a00 13 00 02 06 020202020202",
                                  "fb0700 13 01 02 06 020202"})
            rig->Sim().Send(SimBytes(Hex(other).constData()));
        QTest::qWait(150);
        QCOMPARE(Panel(*rig).Selected().Bytes().toHex(), QByteArray("01010501000a"));
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("WhiteLed"));
        rig->Sim().Send(SimBytes("fb0a00130102060402030101 05"));
        QTRY_COMPARE(Panel(*rig).Light(), QStringLiteral("GreenLed"));
        QCOMPARE(Panel(*rig).Selected().Bytes().toHex(), QByteArray("040203010105"));
    }

    void timeOuts()
    {
        Start();
        rig->Sim().AddFault(Silence(0x03));
        rig->Sim().AddFault(Silence(0x0A));
        ChooseBlock(*rig, 2, 2, 7, "Enabled", "50%");
        Click(*rig, "btnRefreshDyn");
        QTRY_COMPARE(Status(), QStringLiteral("Error while reading DYN paramter."));
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("RedLed"));
        QCOMPARE(Panel(*rig).Selected().Bytes().toHex(), QByteArray("020207010102"));
        ShowDyn(*rig);
        Click(*rig, "btnUpdateDyn");
        QTRY_COMPARE(Status(), QStringLiteral("Error while updating DYN paramters."));
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("RedLed"));
        QCOMPARE(log->Count("DYN - failed to update DYN paramters\r\n"), 1);
        QCOMPARE(rig->Window().Serial().PendingExpectations(), 0u);
    }

    void refusalsSendNothing()
    {
        // Not asked to connect: GET and SET are silently left (a save says so, below).
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim();
        ShowDyn(*rig);
        const QString before = Status();
        for (const char* button : {"btnRefreshDyn", "btnUpdateDyn"})
            Click(*rig, button);
        QCOMPARE(Status(), before);
        QCOMPARE(rig->Window().Serial().PendingExpectations(), 0u);
        QVERIFY(Enabled("btnUpdateDyn") && Enabled("btnSaveInEeprom"));

        // Connected, but in the TRANSPARENT mode the frames would go out as user data.
        QVERIFY(rig->Connect("API"));
        rig->ShowConsole();
        rig->ChooseMode(QStringLiteral("TRANSPARENT"));
        QTRY_COMPARE(rig->Sim().Mode(), radiosim::LinkMode::Transparent);
        ShowDyn(*rig);
        rig->Sim().ClearLog();
        for (const char* button : {"btnRefreshDyn", "btnUpdateDyn", "btnSaveInEeprom"}) {
            rig->Context().statusBar->clear();
            Click(*rig, button);
            QCOMPARE(Status(), QStringLiteral("DYN parameters can only be sent in API mode; the link is in "
                                              "TRANSPARENT mode."));
        }
        QTest::qWait(100);
        QCOMPARE(rig->Received(), QByteArrayList{});
        QCOMPARE(rig->Window().Serial().PendingExpectations(), 0u);
        QVERIFY(Enabled("btnUpdateDyn") && Enabled("btnSaveInEeprom"));
    }

    void eepromSaveIsPacedAndLeavesTheWindowFree()
    {
        Start();
        ChooseBlock(*rig, 2, 3, 5, "Enabled", "10%");
        Choose(*rig, "speedEepromSave", QStringLiteral("1s"));
        PokeDyn("040401 01 00 01");
        Click(*rig, "btnSaveInEeprom");
        QVERIFY(!Enabled("btnUpdateDyn") && !Enabled("btnSaveInEeprom") && Enabled("btnRefreshDyn"));
        QTRY_COMPARE(Status(), QStringLiteral("DYN parameters updated successfully."));

        // While it waits: a GET is answered, and another radio is selected.
        Click(*rig, "btnRefreshDyn");
        QTRY_VERIFY(Status().startsWith(QStringLiteral("DYN parameter reed successfully.")));
        QVERIFY(!Sent(*rig, "fb0200 0b00"));
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("dyn-save-waiting"));
        rig->Select(QStringLiteral("10.1.2.3"));
        ShowDyn(*rig);

        // Each status shows as its reply comes, before the next wait.
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Successful command RAM to TMP transfert"), 2500);
        QVERIFY(!Sent(*rig, "fb0200 0b02"));
        QVERIFY(!Enabled("btnUpdateDyn") && !Enabled("btnSaveInEeprom"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Successful command TMP to EEPROM transfert"), 2500);
        QVERIFY(Enabled("btnUpdateDyn") && Enabled("btnSaveInEeprom"));
        QCOMPARE(Memory(2), QByteArray::fromHex("02030501010a"));
        QCOMPARE(log->Count("DYN - Successful command RAM to TMP transfert\r\n"), 1);
        QCOMPARE(log->Count("DYN - Successful command TMP to EEPROM transfert\r\n"), 1);

        // Each transfer goes out at least the delay and 200 ms after the previous reply.
        const auto entries = rig->Sim().Log();
        std::size_t at = 0;
        using D = radiosim::LogEntry;
        QVERIFY(TimeOf(entries, D::Rx, kSetFrame.constData(), &at) >= 0);
        const double written = TimeOf(entries, D::Tx, "fb0100 1a", &at);
        const double toTmp = TimeOf(entries, D::Rx, "fb0200 0b00", &at);
        const double tmpDone = TimeOf(entries, D::Tx, "fb0100 1b", &at);
        const double toEeprom = TimeOf(entries, D::Rx, "fb0200 0b02", &at);
        QVERIFY(written >= 0 && tmpDone >= 0);
        QVERIFY2(toTmp - written >= 1200, qPrintable(QString::number(toTmp - written)));
        QVERIFY2(toEeprom - tmpDone >= 1200, qPrintable(QString::number(toEeprom - tmpDone)));
    }

    void silentTransferEndsTheSave()
    {
        Start();
        rig->Sim().AddFault(Silence(0x0B));
        Click(*rig, "btnSaveInEeprom");
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Cannot transfert RAM to TMP"), 6500);
        QCOMPARE(log->Count("DYN - Cannot transfert RAM to TMP\r\n"), 1);
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("RedLed"));
        QVERIFY(Enabled("btnUpdateDyn") && Enabled("btnSaveInEeprom"));
        QVERIFY(!Panel(*rig).SaveRunning());
        QCOMPARE(rig->Received(), (QByteArrayList{Hex("fb07000a 01010501000a"), Hex("fb0200 0b00")}));
    }

    // "Write to EEPROM" with the port not connected, or DISCONNECT while the save waits
    // for the write's reply or for its transfer: the window says that nothing was saved
    // (or, the transfer to EEPROM sent and not answered, that this is not known) and
    // shows the red light, not the green one of the GET before; the buttons are free
    // again, and the radio connected next receives nothing of the save, also past the
    // moment its transfer would have gone out.
    void aSaveWithoutALinkSaysNothingWasSaved_data()
    {
        QTest::addColumn<QString>("closed");   // when the port is closed
        QTest::addColumn<QString>("status");
        const QString closed = QStringLiteral("The serial port was closed: ");
        QTest::newRow("before the click")
            << "before" << "Error while updating DYN paramters. The serial port is not connected: nothing was saved to "
                           "EEPROM.";
        QTest::newRow("during the write")
            << "write" << "Error while updating DYN paramters. " + closed + "nothing was saved to EEPROM.";
        QTest::newRow("during the wait for the transfer")
            << "wait" << "Cannot transfert RAM to TMP. " + closed + "nothing was saved to EEPROM.";
        QTest::newRow("during the transfer to EEPROM")
            << "eeprom" << "Cannot transfert TMP to EEPROM. " + closed +
                               "whether the radio saved the DYN parameters in EEPROM is not known.";
    }
    void aSaveWithoutALinkSaysNothingWasSaved()
    {
        QFETCH(QString, closed);
        QFETCH(QString, status);
        Start(3000);   // an unanswered request waits that long, however slow the machine
        Choose(*rig, "speedEepromSave", closed == "eeprom" ? QStringLiteral("Rapid") : QStringLiteral("5s"));
        auto* connect = rig->Window().findChild<QPushButton*>(QStringLiteral("connectBtn"));
        const auto disconnect = [&] {
            QTest::mouseClick(connect, Qt::LeftButton);
            QTRY_COMPARE(connect->text(), QStringLiteral("CONNECT"));
        };
        Click(*rig, "btnRefreshDyn");
        QTRY_VERIFY(Status().startsWith(QStringLiteral("DYN parameter reed successfully.")));
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("GreenLed"));
        if (closed == "before")
            disconnect();
        if (closed == "write")
            rig->Sim().AddFault(Silence(0x0A));
        if (closed == "eeprom")
            rig->Sim().AddFault({.command = 0x0B, .times = -1, .noReply = true, .after = 1});
        QElapsedTimer sinceClick;
        sinceClick.start();
        Click(*rig, "btnSaveInEeprom");
        if (closed == "write") {
            QTRY_VERIFY(Sent(*rig, "fb07000a 01010501000a"));
            disconnect();
        } else if (closed == "wait") {
            QTRY_COMPARE(Status(), QStringLiteral("DYN parameters updated successfully."));
            disconnect();
        } else if (closed == "eeprom") {
            QTRY_VERIFY(Sent(*rig, "fb0200 0b02"));
            disconnect();
        }
        QCOMPARE(Status(), status);
        QCOMPARE(log->Count("DYN - " + status.toUtf8() + "\r\n"), 1);
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("RedLed"));
        QVERIFY(!Panel(*rig).SaveRunning());
        QVERIFY(Enabled("btnUpdateDyn") && Enabled("btnSaveInEeprom"));
        if (closed == "wait")
            AppFixture::Screenshot(&rig->Window(), QStringLiteral("dyn-save-disconnected"));

        rig->Sim().ClearFaults();
        rig->Sim().ClearLog();
        QString failure;
        QVERIFY2(rig->ConnectThroughDialog("API", &failure), qPrintable(failure));
        QTRY_COMPARE(Status(), QStringLiteral("Protocol is now in API mode."));
        if (closed == "write" || closed == "wait")
            QTest::qWait(std::max<qint64>(0, 5200 + 300 - sinceClick.elapsed()));
        for (const QByteArray& frame : rig->Received())
            QVERIFY2(!frame.startsWith("fb07000a") && !frame.startsWith("fb02000b"), frame.constData());
        QCOMPARE(rig->Window().Serial().PendingExpectations(), 0u);
        // Nothing of the save speaks later, its write's time-out neither.
        QCOMPARE(Status(), QStringLiteral("Protocol is now in API mode."));
        QCOMPARE(Panel(*rig).Light(), QStringLiteral("RedLed"));
    }

    void quittingWhileTheSaveWaits()
    {
        Start();
        Choose(*rig, "speedEepromSave", QStringLiteral("1s"));
        Click(*rig, "btnSaveInEeprom");
        QTRY_COMPARE(Status(), QStringLiteral("DYN parameters updated successfully."));
        QVERIFY(rig->Window().close());
        // Past the moment RAM to TMP would have gone out.
        QTest::qWait(1300);
        QCOMPARE(rig->Received(), QByteArrayList{Hex("fb07000a 01010501000a")});
        QCOMPARE(rig->Window().Serial().PendingExpectations(), 0u);
    }
};

QTEST_MAIN(TestDynLink)
#include "test_dynlink.moc"
