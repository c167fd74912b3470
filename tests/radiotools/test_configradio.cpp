// The register window against the simulated radio network: the grid as the map and the
// admin level make it, single reads of each memory and writes, local and remote, with
// the frames on the wire, the texts, lamps and log lines; bytes a write must keep; typed
// values; every parameter written, moved to EEPROM and read back after a reset; each
// time-out; the factory and software resets; the checks and their hints; web links.
#include "app/context/radiolist.h"
#include "appfixture.h"
#include "comm/appfolder.h"
#include "configharness.h"
#include "radiotools/regconfig/registergrid.h"
#include "support/logcapture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QToolButton>

#include <algorithm>

using AppFixture::ShownText;

namespace {

QString Lamp(ConfigHarness& h, int row)
{
    return h.Panel().regArray->Lamp(row);
}

QString State(ConfigHarness& h, int row)
{
    return h.Panel().regArray->Status(row);
}

// The simulated radio's time of the first log entry whose bytes begin as given.
double SimTime(ConfigHarness& h, radiosim::LogEntry::Direction direction, const QByteArray& hexStart)
{
    for (const radiosim::LogEntry& e : h.Sim().Log())
        if (e.direction == direction && QByteArray::fromStdString(e.bytes).toHex().startsWith(hexStart))
            return e.ms;
    return -1;
}

// A wheel turn as the window system delivers it, over the widget's middle.
void Wheel(QWidget* widget, int delta)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
}

qsizetype Containing(const QByteArrayList& lines, const QByteArray& part)
{
    return std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.contains(part); });
}

} // namespace

class TestConfigRadio : public QObject {
    Q_OBJECT

    ConfigHarness h;

    // The transmit power set to this raw value and written: refused, since register 12
    // was not read from the radio addressed, and nothing is sent.
    void WriteAsksForARead(const QString& raw)
    {
        h.ClearReceived();
        h.Prompts().asked.clear();
        h.ChooseInList(h.Row("12.2.0"), raw);
        h.ClickWrite(h.Row("12.2.0"));
        QCOMPARE(h.Prompts().asked,
                 QStringList{"message 1: Register 12 holds parameters that cannot be set here. Read it from the radio "
                             "first, so that their values are kept."});
        QTest::qWait(200);
        QVERIFY(h.Received().isEmpty());
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

private slots:
    void cleanup() { h.Stop(); }

    void gridFollowsTheMapAndTheAdminLevel()
    {
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.Select(ConfigHarness::Local);
        ConfigRadioLayout& panel = h.Panel();
        RegisterGrid* grid = panel.regArray;
        QCOMPARE(panel.windowTitle(), QString("registers"));
        QCOMPARE(panel.cfgRadioNameStaticText->text(), QString("local"));
        QCOMPARE(panel.cfgAddressStateStaticText->text(), QString("0.0.0.1"));
        QCOMPARE(panel.cfgLocationStateStaticText->text(), QString("LOCAL"));
        QCOMPARE(h.Status(), QString("Radio local selected."));
        QCOMPARE(panel.memoryReadLocationDroplist->currentText(), QString("EEPROM"));
        QCOMPARE(panel.memoryLocationDroplist->currentText(), QString("TMP -> EEPROM"));
        QVERIFY(panel.autoSaveOption->isChecked() && panel.autoSaveOption->isHidden());
        QVERIFY(panel.progressBar->isHidden());

        QStringList headers;
        for (int c = 0; c < grid->columnCount(); ++c)
            headers << grid->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Register", "Parameter", "", "Value", "", "", "", "Status"}));
        QCOMPARE(grid->rowCount(), 29);
        QCOMPARE(grid->item(0, 0)->text(), QString("0.0.0"));
        QCOMPARE(grid->item(0, 1)->text(), QString("Firmware version"));
        QVERIFY(!grid->Editor(0)->isEnabled());
        for (int row = 0; row < grid->rowCount(); ++row)
            if (row != h.Row("52.1.0")) {
                QCOMPARE(State(h, row), QString("UNKNOWN"));
                QCOMPARE(Lamp(h, row), QString("WhiteLed"));
            }
        // The reserved byte: label, title and status only.
        const int reserved = h.Row("52.1.0");
        QCOMPARE(State(h, reserved), QString("UNKNOWN"));
        QVERIFY(!grid->Editor(reserved));
        for (auto c : {RegisterGrid::WriteColumn, RegisterGrid::ReadColumn, RegisterGrid::LampColumn})
            QVERIFY(!grid->HasButton(reserved, c));
        // A drop list shows its default item and carries the raw values.
        auto* baud = qobject_cast<QComboBox*>(grid->Editor(h.Row("48.0.0")));
        QVERIFY(baud);
        QCOMPARE(baud->count(), 5);
        QCOMPARE(baud->currentText(), QString("115200"));
        QCOMPARE(baud->toolTip(), QString("Speed of the serial port."));
        QCOMPARE(h.EditorText(h.Row("2.5.0")), QString("10"));
        QCOMPARE(qobject_cast<QComboBox*>(grid->Editor(h.Row("2.5.0")))->currentText(), QString("10 %"));
        QCOMPARE(grid->Picture(1, RegisterGrid::WriteColumn), QString("Write"));
        QCOMPARE(grid->item(1, RegisterGrid::WriteColumn)->toolTip(), QString("Write in temporary memory"));
        QCOMPARE(grid->Picture(1, RegisterGrid::ReadColumn), QString("Refresh"));
        QCOMPARE(grid->item(1, RegisterGrid::ReadColumn)->toolTip(), QString("Read parameter from EEPROM"));

        // An edit by the user marks the row; the admin levels and categories choose rows.
        h.SetEditor(h.Row("48.0.0"), "9600");
        QCOMPARE(State(h, h.Row("48.0.0")), QString("MODIFIED"));
        QCOMPARE(Lamp(h, h.Row("48.0.0")), QString("YellowLed"));
        QCOMPARE(h.Row("12.3.0"), -1);
        h.SetAdminLevel(2);
        QCOMPARE(grid->rowCount(), 36);
        QCOMPARE(panel.filterRadioConfigDroplist->count(), 11);
        QVERIFY(h.Row("12.3.0") > h.Row("12.2.0"));
        const struct {
            const char* category;
            int rows;
        } categories[] = {{"RF", 2}, {"RF Mesh", 10}, {"Encryption", 2}, {"GPIO", 8}, {"Peripherals", 5},
                          {"Calibration", 2}, {"Co-Processor", 1}, {"Virtual Machine", 3},
                          {"RADIO low level setting", 2}, {"FCC", 2}};
        for (const auto& c : categories) {
            h.SetCategory(c.category);
            QVERIFY2(grid->rowCount() == c.rows, c.category);
        }
        // The key is typed over: its length stays.
        h.SetCategory("Encryption");
        auto* key = qobject_cast<QLineEdit*>(grid->Editor(h.Row("32.0.0")));
        QVERIFY(key && key->isEnabled());
        key->setFocus();
        key->setCursorPosition(0);
        QTest::keyClicks(key, "ab");
        QCOMPARE(key->text(), QString("ab") + QString(30, '0'));
        h.SetAdminLevel(0);
        QCOMPARE(grid->rowCount(), 29);
        AppFixture::Screenshot(&h.Window(), "config-admin0-grid");
    }

    void hoverAndWebLinks()
    {
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.Select(ConfigHarness::Local);
        RegisterGrid* grid = h.Panel().regArray;
        const auto info = [&](int row) { return grid->Picture(row, RegisterGrid::InfoColumn); };
        QCOMPARE(info(3), QString());
        QList<QTableWidgetItem*> before;
        for (int row = 0; row < grid->rowCount(); ++row)
            before << grid->item(row, RegisterGrid::InfoColumn);
        const auto moveTo = [&](int row, int column) {
            QTest::mouseMove(grid->viewport(), grid->visualRect(grid->model()->index(row, column)).center());
        };
        moveTo(3, RegisterGrid::LabelColumn);
        QTRY_COMPARE(grid->HoverRow(), 3);
        QCOMPARE(info(3), QString("info"));
        QCOMPARE(grid->item(3, RegisterGrid::InfoColumn)->toolTip(), QString("Hyperlink"));
        moveTo(5, RegisterGrid::ValueColumn);   // over the editor
        QTRY_COMPARE(grid->HoverRow(), 5);
        QCOMPARE(info(3), QString());
        QCOMPARE(info(5), QString("info"));
        for (int row = 0; row < grid->rowCount(); ++row)
            QCOMPARE(grid->item(row, RegisterGrid::InfoColumn), before[row]);   // nothing made anew
        h.ClickCell(3, RegisterGrid::InfoColumn);   // no picture there: nothing
        QVERIFY(h.Prompts().asked.isEmpty());
        moveTo(5, RegisterGrid::InfoColumn);
        h.ClickCell(5, RegisterGrid::InfoColumn);
        QCOMPARE(h.Prompts().asked.last(), QString("web https://www.korvanet.example/doc/registers.html"));
        emit grid->cellDoubleClicked(2, 1);
        QCOMPARE(h.Prompts().asked.last(), QString("web https://www.korvanet.example/"));

        // Only http and https addresses are opened.
        for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://example.org/"}) {
            WriteFile(AppPath("settings.ini"), QByteArray("MAKER_WEB_SITE = ") + address + "\r\n");
            const qsizetype asked = h.Prompts().asked.size();
            emit grid->cellDoubleClicked(2, 1);
            QCOMPARE(h.Prompts().asked.size(), asked);
            QCOMPARE(h.Status(), QString("MAKER_WEB_SITE in settings.ini is no http or https address; nothing was opened."));
        }
    }

    // Real wheel events over a drop list of the grid scroll the grid; the list changes
    // only once the user has taken it up.
    void theWheelScrollsTheGrid()
    {
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.ClickRadio(ConfigHarness::Local);
        RegisterGrid* grid = h.Panel().regArray;
        QScrollBar* bar = grid->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        const int row = h.Row("2.0.0");   // "Slots out"
        auto* list = qobject_cast<QComboBox*>(grid->Editor(row));
        QVERIFY(list);
        QStringList values;
        for (int r = 0; r < grid->rowCount(); ++r)
            values << h.EditorText(r) + ' ' + State(h, r);
        Wheel(list, -120);
        QTRY_VERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        Wheel(list, 120);
        QTRY_VERIFY(bar->value() < scrolled);
        for (int r = 0; r < grid->rowCount(); ++r)
            QCOMPARE(h.EditorText(r) + ' ' + State(h, r), values[r]);

        // Opened and closed again, the list has the focus: now the wheel is its own.
        bar->setValue(0);
        QTest::mouseClick(list, Qt::LeftButton);
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Escape);
        QTRY_VERIFY(!list->view()->isVisible());
        QVERIFY(list->hasFocus());
        Wheel(list, -120);
        QCOMPARE(h.EditorText(row), QString("2"));
        QCOMPARE(State(h, row), QString("MODIFIED"));
        QCOMPARE(bar->value(), 0);
    }

    // Real double clicks: on the write picture one write, on the read picture one read,
    // on a plain cell the maker's site; a picture pressed is not painted as selected.
    void doubleClicksOnTheGrid()
    {
        h.Start();
        h.ClickRadio(ConfigHarness::Local);
        RegisterGrid* grid = h.Panel().regArray;
        LogCapture log;
        const int row = h.Row("52.0.0");
        const auto cell = [&](int column) { return grid->model()->index(row, column); };
        // Every field of the register chosen: no read is needed before the write.
        h.ChooseInList(h.Row("52.0.0"), "2");
        h.ChooseInList(h.Row("52.0.2"), "1");
        h.ChooseInList(h.Row("52.2.0"), "1");
        AppFixture::DoubleClick(grid, cell(RegisterGrid::WriteColumn));
        QTRY_COMPARE(log.Count("CONFIG - Write to radio 1 register:52 succeded. \r\n"), 1);
        QVERIFY(!grid->selectionModel()->isSelected(cell(RegisterGrid::WriteColumn)));
        AppFixture::DoubleClick(grid, cell(RegisterGrid::ReadColumn));
        QTRY_COMPARE(log.Count("CONFIG - Read to radio 1 register:52 succeded. \r\n"), 1);
        QVERIFY(!grid->selectionModel()->isSelected(cell(RegisterGrid::ReadColumn)));
        QCOMPARE(h.Received(), (QByteArrayList{"04003403060001", "03023403"}));
        QVERIFY(h.Prompts().asked.isEmpty());
        AppFixture::DoubleClick(grid, cell(RegisterGrid::TitleColumn));
        QCOMPARE(h.Prompts().asked, QStringList{"web https://www.korvanet.example/"});
        QVERIFY(grid->selectionModel()->isSelected(cell(RegisterGrid::TitleColumn)));
        QTest::qWait(300);
        QCOMPARE(h.Received().size(), 2);
        AppFixture::Screenshot(&h.Window(), "config-pictures-pressed");
    }

    // At its minimum size the register window shows every control whole and apart, and
    // rows of its grid: alone, and in the main window made as small as it goes.
    void everythingShowsAtTheMinimumSize()
    {
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.ClickRadio(ConfigHarness::Local);
        const auto check = [](ConfigRadioLayout& panel) {
            QWidget* top = panel.window();
            const auto rect = [&](QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); };
            QWidget* const controls[] = {panel.filterRadioConfigDroplist, panel.memoryReadLocationDroplist,
                                         panel.btnResetFactory,           panel.cfgReadAllBtn,
                                         panel.softwareResetBtn,          panel.transfertBtn,
                                         panel.memoryLocationDroplist,    panel.cfgRadioNameStaticText,
                                         panel.regArray};
            for (QWidget* a : controls) {
                QVERIFY2(rect(&panel).contains(rect(a)), qPrintable(a->objectName()));
                QVERIFY2(a->width() >= a->sizeHint().width() || a == panel.regArray, qPrintable(a->objectName()));
                for (QWidget* b : controls)
                    QVERIFY2(a == b || !rect(a).intersects(rect(b)),
                             qPrintable(a->objectName() + ' ' + b->objectName()));
            }
            const int row = panel.regArray->verticalHeader()->defaultSectionSize();
            QVERIFY2(panel.regArray->viewport()->height() >= 5 * row, qPrintable(QString::number(panel.regArray->height())));
        };
        ConfigRadioLayout alone;
        alone.show();
        alone.resize(1, 1);
        QTRY_COMPARE(alone.size(), alone.minimumSizeHint());
        alone.regArray->SetRows(h.Panel().Templates());
        check(alone);

        KorvanetGUI& window = h.Window();
        window.resize(1, 1);
        QTRY_COMPARE(window.size(), window.minimumSizeHint());
        check(h.Panel());
        AppFixture::Screenshot(&h.Panel(), "config-minimum-size");
        AppFixture::Screenshot(&alone, "config-alone-minimum-size");
    }

    void readsEachMemoryLocalAndRemote_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("location");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("local TMP") << int(ConfigHarness::Local) << 0 << QByteArray("03003004") << "9600"
                                   << "REG:48 -->0x13 0x00 0x30 0x04 0x80 0x25 0x00 0x00";
        QTest::newRow("local RAM") << int(ConfigHarness::Local) << 1 << QByteArray("03013004") << "19200"
                                   << "REG:48 -->0x13 0x01 0x30 0x04 0x00 0x4b 0x00 0x00";
        QTest::newRow("local EEPROM") << int(ConfigHarness::Local) << 2 << QByteArray("03023004") << "57600"
                                      << "REG:48 -->0x13 0x02 0x30 0x04 0x00 0xe1 0x00 0x00";
        QTest::newRow("remote RAM") << int(ConfigHarness::Gateway) << 1 << QByteArray("0c0003281e14013004") << "19200"
                                    << "REG:48 -->0x2d 0x00 0xe1 0x13 0x01 0x30 0x04 0x00 0x4b 0x00 0x00";
        QTest::newRow("remote EEPROM") << int(ConfigHarness::Node) << 2 << QByteArray("0c0003030201023004")
                                       << "57600" << "REG:48 -->0x2d 0x00 0xe1 0x13 0x02 0x30 0x04 0x00 0xe1 0x00 0x00";
    }
    void readsEachMemoryLocalAndRemote()
    {
        QFETCH(int, radio);
        QFETCH(int, location);
        QFETCH(QByteArray, request);
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        h.Start();
        for (const auto& [memory, bytes] : {std::pair{0, "80250000"}, {1, "004b0000"}, {2, "00e10000"}})
            h.Poke(radio, memory, 48, QByteArray::fromHex(bytes));
        h.Select(radio);
        h.Panel().memoryReadLocationDroplist->setCurrentIndex(location);
        LogCapture log;
        const int row = h.Row("48.0.0");
        h.ClickRead(row);
        QTRY_COMPARE(h.Status(), shown);
        QCOMPARE(h.Received(), QByteArrayList{request});
        QCOMPARE(h.EditorText(row), raw);
        QCOMPARE(State(h, row), QString("UPDATED"));
        QCOMPARE(Lamp(h, row), QString("GreenLed"));
        const QByteArray where = radio == ConfigHarness::Local ? "local" : "remote";
        QCOMPARE(log.Count("CONFIG - " + where + " read command sent.\r\n"), 1);
        QCOMPARE(log.Count(QString("CONFIG - Read to radio %1 register:48 succeded. \r\n").arg(radio).toUtf8()), 1);
        // Saved at once, "Auto Save Database" being on.
        QCOMPARE(h.Stored(radio), QStringList{"24=" + raw + "/3"});
        QCOMPARE(log.Count("CONFIG - List of element are sync into database.\r\n"), 1);
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

    void writesAndTransfersLocalAndRemote_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QByteArray>("prefix");   // of requests
        QTest::addColumn<QString>("ack");         // the write's reply as shown
        QTest::newRow("local") << int(ConfigHarness::Local) << QByteArray("") << "0x14";
        QTest::newRow("remote") << int(ConfigHarness::Gateway) << QByteArray("0c00") << "0x2d 0x00 0xe1 0x14";
    }
    void writesAndTransfersLocalAndRemote()
    {
        QFETCH(int, radio);
        QFETCH(QByteArray, prefix);
        QFETCH(QString, ack);
        const QByteArray address = prefix.isEmpty() ? QByteArray() : QByteArray("281e14");
        const auto request = [&](const QByteArray& command, const QByteArray& arguments) {
            return prefix + command + address + arguments;
        };
        h.Start();
        h.Select(radio);
        LogCapture log;
        // Register 52: parity in bits 0-1 and stop bits in bit 2 of byte 0, a reserved
        // byte, flow control in byte 2. Everything can be set, so no read is needed.
        h.SetEditor(h.Row("52.0.0"), "2");
        h.SetEditor(h.Row("52.0.2"), "1");
        h.SetEditor(h.Row("52.2.0"), "1");
        h.ClickWrite(h.Row("52.2.0"));
        QTRY_COMPARE(h.Status(), QString::asprintf("REG:radio_set_reg%05d052 <-- ", radio) + ack);
        QCOMPARE(h.Received(), QByteArrayList{request("04", "003403060001")});
        QCOMPARE(h.Memory(radio, 0, 52, 3).toHex(), QByteArray("060001"));
        QCOMPARE(h.Memory(radio, 2, 52, 3).toHex(), QByteArray("000000"));
        QCOMPARE(State(h, h.Row("52.2.0")), QString("MODIFIED"));   // a write leaves the status
        QCOMPARE(log.Count(QString("CONFIG - Write to radio %1 register:52 succeded. \r\n").arg(radio).toUtf8()), 1);
        // The transfer button blinks until a transfer.
        QCOMPARE(h.Panel().TransferBlink(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(h.Panel().TransferBlink(), 2, 1500);

        const struct {
            int action;
            const char* text;
            const char* tmp;
            const char* eeprom;
        } transfers[] = {
            {2, "Transfer config successfull: TMP -> ERPROM", "060001", "060001"},
            {0, "Transfer config successfull: RAM -> TMP", "000000", "060001"},
            {1, "Transfer config successfull: TMP -> RAM", "000000", "060001"},
        };
        for (const auto& t : transfers) {
            h.ClearReceived();
            h.Panel().memoryLocationDroplist->setCurrentIndex(t.action);
            QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
            QTRY_COMPARE(h.Status(), QString(t.text));
            QCOMPARE(h.Received(), QByteArrayList{request("0b", "0" + QByteArray::number(t.action))});
            QCOMPARE(h.Memory(radio, 0, 52, 3).toHex(), QByteArray(t.tmp));
            QCOMPARE(h.Memory(radio, 2, 52, 3).toHex(), QByteArray(t.eeprom));
            QCOMPARE(h.Panel().TransferBlink(), 0);
        }
        QCOMPARE(log.Count("CONFIG - Transfert config command.\r\n"), 3);
        QCOMPARE(log.Count("CONFIG - Transfer config successfull: TMP -> ERPROM\r\n"), 1);
    }

    // A write lays each field at its place over the register's last known bytes: fields
    // hidden by the admin level or the category keep theirs, and with none known the
    // write waits for a read.
    void writesKeepWhatTheUserCannotSet()
    {
        h.Start();
        h.Poke(ConfigHarness::Local, 2, 12, QByteArray::fromHex("01000277"));
        h.Select(ConfigHarness::Local);
        const QString needsRead =
            "message 1: Register 12 holds parameters that cannot be set here. Read it from the radio first, so that "
            "their values are kept.";
        h.SetEditor(h.Row("12.2.0"), "3");
        h.ClickWrite(h.Row("12.2.0"));
        QCOMPARE(h.Prompts().asked, QStringList{needsRead});
        QVERIFY(h.Received().isEmpty());

        h.ClickRead(h.Row("12.0.0"));
        QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
        QCOMPARE(h.EditorText(h.Row("12.0.0")), QString("1"));
        h.SetEditor(h.Row("12.2.0"), "3");
        h.ClickWrite(h.Row("12.2.0"));
        QVERIFY(h.WaitReceived("04000c0401000377"));   // the admin-2 byte 0x77 kept
        QTRY_VERIFY(h.Status().startsWith("REG:radio_set_reg00001012"));

        // At level 2 under "RF" the bias is hidden by the category; the bytes last
        // written and confirmed stand for it, and the rebuilt grid shows them (transmit
        // power 3, where the value stored at the read is 2).
        h.SetAdminLevel(2);
        h.SetCategory("RF");
        QCOMPARE(h.Row("12.3.0"), -1);
        QCOMPARE(h.EditorText(h.Row("12.2.0")), QString("3"));
        h.SetEditor(h.Row("12.0.0"), "-2");
        h.ClickWrite(h.Row("12.0.0"));
        QVERIFY(h.WaitReceived("04000c04feff0377"));
        QTRY_COMPARE(h.Memory(ConfigHarness::Local, 0, 12, 4).toHex(), QByteArray("feff0377"));
        // Shown, the bias is written like the rest.
        h.SetCategory("All Settings");
        h.SetEditor(h.Row("12.3.0"), "5");
        h.SetEditor(h.Row("12.0.0"), "-2");
        h.ClickWrite(h.Row("12.3.0"));
        QVERIFY(h.WaitReceived("04000c04feff0305"));

        // What is known of one radio counts for no other; a read-only field needs it too.
        h.SetAdminLevel(0);
        h.Select(ConfigHarness::Gateway);
        h.ClearReceived();
        h.Prompts().asked.clear();
        h.ClickWrite(h.Row("12.0.0"));
        h.ClickWrite(h.Row("0.0.0"));
        QCOMPARE(h.Prompts().asked.size(), 2);
        QCOMPARE(h.Prompts().asked[0], needsRead);
        QVERIFY(h.Prompts().asked[1].startsWith("message 1: Register 0 holds parameters that cannot be set here."));
        QVERIFY(h.Received().isEmpty());
    }

    // The bytes a write keeps are those read from one radio, its ID and MAC, in one
    // database. Radio 2 (A, 10.20.30.40, whose power-amplifier bias is 0x77) is read,
    // then its MAC is edited to B's address, another database whose radio 2 is B is
    // imported, or A is deleted and listed again under the same ID: a write must ask for
    // a read and send nothing; after a read it carries the bias of the radio addressed.
    void knownBytesBelongToOneRadio_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("written");   // after the new read
        QTest::newRow("MAC edited") << "edit" << QByteArray("0c0004030201000c0401000355");
        QTest::newRow("database imported") << "import" << QByteArray("0c0004030201000c0401000355");
        QTest::newRow("deleted and listed again") << "delete" << QByteArray("0c0004281e14000c0401000377");
    }
    void knownBytesBelongToOneRadio()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, written);
        const QList<RadioRecord> radios = ConfigHarness::DefaultRadios().mid(0, 2);   // local, A
        h.Start(400, radios);
        h.Poke(ConfigHarness::Gateway, 2, 12, QByteArray::fromHex("01000277"));
        h.Poke(ConfigHarness::Node, 2, 12, QByteArray::fromHex("01000255"));
        h.ClickRadio(ConfigHarness::Gateway);
        h.ClickRead(h.Row("12.0.0"));
        QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
        RadioList* list = h.Window().Context().radioList;
        if (change == "edit") {
            DialogDriver dialogs({AppFixture::FillRadio({}, "10.1.2.3")});
            AppFixture::DoubleClick(list, list->model()->index(h.ListRow(2), RadioList::NameColumn));
            QCOMPARE(dialogs.Remaining(), 0);
        } else if (change == "import") {
            const QString other = AppPath("other radios.db");
            QList<RadioRecord> b = radios;
            b[1].mac = "10.1.2.3";
            AppFixture::MakeDatabase(other, b);
            h.ImportDatabase(other);
        } else {
            h.Prompts().answers << true << true;   // delete it, although it is the gateway
            QTest::mouseClick(h.Window().findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
            QCOMPARE(h.ListRow(2), -1);
            // As in a database whose radio table gives an ID out again.
            h.ExecSql("update sqlite_sequence set seq = 1 where name = 'TABLE_RADIO'");
            DialogDriver dialogs({AppFixture::FillRadio("A again", "10.20.30.40", "GATEWAY")});
            QTest::mouseClick(h.Window().findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
            QCOMPARE(dialogs.Remaining(), 0);
        }
        h.ClickRadio(2);
        WriteAsksForARead("3");

        // Read again, the register is written with the bytes of the radio addressed.
        h.ClickRead(h.Row("12.0.0"));
        QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
        h.ChooseInList(h.Row("12.2.0"), "3");
        h.ClickWrite(h.Row("12.2.0"));
        QVERIFY(h.WaitReceived(written));
        QTRY_VERIFY(h.Status().startsWith("REG:radio_set_reg00002012"));
    }

    // One LOCAL row, radios configured one after another on the port: after DISCONNECT,
    // another radio on the port and CONNECT, the bytes read from the first are forgotten.
    // A write asks for a read and sends nothing; after the read it carries the power-
    // amplifier bias (0x33) of the radio now on the port, not the first one's (0x55).
    void aReconnectForgetsTheBytesRead()
    {
        h.Start();
        h.Poke(ConfigHarness::Local, 2, 12, QByteArray::fromHex("00000155"));
        h.ClickRadio(ConfigHarness::Local);
        h.ClickRead(h.Row("12.2.0"));
        QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
        h.ChooseInList(h.Row("12.2.0"), "3");
        h.ClickWrite(h.Row("12.2.0"));
        QVERIFY(h.WaitReceived("04000c0400000355"));
        QTRY_VERIFY(h.Status().startsWith("REG:radio_set_reg00001012"));

        h.Disconnect();
        h.ReplaceLocalRadio({{12, QByteArray::fromHex("00000133").toStdString()}});
        h.Connect();
        WriteAsksForARead("2");

        h.ClickRead(h.Row("12.2.0"));
        QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
        QCOMPARE(h.EditorText(h.Row("12.2.0")), QString("1"));
        h.ChooseInList(h.Row("12.2.0"), "2");
        h.ClickWrite(h.Row("12.2.0"));
        QVERIFY(h.WaitReceived("04000c0400000233"));
        QTRY_COMPARE(h.Memory(ConfigHarness::Local, 0, 12, 4).toHex(), QByteArray("00000233"));
    }

    // Register 12 of the local radio holds 00 00 01 77: frequency offset 0, transmit power
    // 1 and the power-amplifier bias 0x77, a row of admin level 2. Read, then the grid
    // rebuilt so that the bias row comes in: the row shows the bias read, and a write of
    // the transmit power keeps it. Never read on this link, the bias row shows its
    // default, and the write asks for a read. After a read the writes carry the bias the
    // radio has then.
    void aRebuiltGridKeepsTheBytesRead_data()
    {
        QTest::addColumn<QString>("rebuild");
        QTest::addColumn<bool>("kept");   // the bias read is shown and written
        QTest::newRow("admin level raised") << "admin" << true;
        QTest::newRow("category widened") << "category" << true;
        QTest::newRow("another radio and back") << "radio" << true;
        QTest::newRow("port reopened") << "reconnect" << false;
        QTest::newRow("never read") << "none" << false;
    }
    void aRebuiltGridKeepsTheBytesRead()
    {
        QFETCH(QString, rebuild);
        QFETCH(bool, kept);
        const QString level2 = "plovendu7086";
        h.Start();
        h.Poke(ConfigHarness::Local, 2, 12, QByteArray::fromHex("00000177"));
        h.ClickRadio(ConfigHarness::Local);
        if (rebuild == "category") {
            h.EnterAdminPassword(level2);
            h.ChooseCategory("RF");
            QCOMPARE(h.Row("12.3.0"), -1);
        }
        if (rebuild != "none") {
            h.ClickRead(h.Row("12.2.0"));
            QTRY_COMPARE(State(h, h.Row("12.2.0")), QString("UPDATED"));
            QCOMPARE(h.EditorText(h.Row("12.2.0")), QString("1"));
        }
        if (rebuild == "admin" || rebuild == "none") {
            h.EnterAdminPassword(level2);
        } else if (rebuild == "category") {
            h.ChooseCategory("All Settings");
        } else if (rebuild == "radio") {
            h.ClickRadio(ConfigHarness::Gateway);
            h.EnterAdminPassword(level2);
            h.ClickRadio(ConfigHarness::Local);
        } else if (rebuild == "reconnect") {
            h.Disconnect();
            h.Connect();
            h.EnterAdminPassword(level2);
        }
        QCOMPARE(h.Window().Context().adminLevel, 2);
        const int bias = h.Row("12.3.0");
        QVERIFY(bias >= 0);
        QCOMPARE(h.EditorText(bias), QString(kept ? "119" : "0"));
        QCOMPARE(State(h, bias), QString(kept ? "UPDATED" : "UNKNOWN"));
        QCOMPARE(Lamp(h, bias), QString(kept ? "GreenLed" : "WhiteLed"));
        if (rebuild == "admin")
            AppFixture::Screenshot(&h.Window(), "config-bias-kept");
        if (kept) {
            h.ClearReceived();
            h.ChooseInList(h.Row("12.2.0"), "2");
            h.ClickWrite(h.Row("12.2.0"));
            QVERIFY(h.WaitReceived("04000c0400000277"));
            QTRY_VERIFY(h.Status().startsWith("REG:radio_set_reg00001012"));
            QCOMPARE(h.Received(), QByteArrayList{"04000c0400000277"});
            QCOMPARE(h.Memory(ConfigHarness::Local, 0, 12, 4).toHex(), QByteArray("00000277"));
        } else {
            WriteAsksForARead("2");
        }

        // The radio's bias is 0x55 now: read, it is shown and written.
        h.Poke(ConfigHarness::Local, 2, 12, QByteArray::fromHex("00000155"));
        h.ClickRead(bias);
        QTRY_COMPARE(h.EditorText(bias), QString("85"));
        QCOMPARE(State(h, bias), QString("UPDATED"));
        h.ClearReceived();
        h.ChooseInList(h.Row("12.2.0"), "3");
        h.ClickWrite(h.Row("12.2.0"));
        QVERIFY(h.WaitReceived("04000c0400000355"));
        QCOMPARE(h.Received(), QByteArrayList{"04000c0400000355"});
    }

    // The shown radio deleted: its stored values leave the grid with its name, and the
    // radio the list then highlights shows once it is clicked.
    void aDeletedRadioLeavesTheGrid()
    {
        h.Start();
        h.Poke(ConfigHarness::Node, 2, 48, QByteArray::fromHex("80250000"));
        h.ClickRadio(ConfigHarness::Node);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Node), QStringList{"24=9600/3"});
        h.ClickRadio(ConfigHarness::Gateway);
        h.ClickRadio(ConfigHarness::Node);
        QCOMPARE(State(h, h.Row("48.0.0")), QString("RECORDED"));

        h.Prompts().answers << true;
        QTest::mouseClick(h.Window().findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
        QCOMPARE(h.ListRow(ConfigHarness::Node), -1);
        ConfigRadioLayout& panel = h.Panel();
        QCOMPARE(panel.cfgRadioNameStaticText->text(), QString("(Select a radio)"));
        QCOMPARE(h.EditorText(h.Row("48.0.0")), QString("115200"));   // the map's default
        for (int row = 0; row < panel.regArray->rowCount(); ++row)
            QVERIFY(panel.regArray->Status(row) == "UNKNOWN" || panel.regArray->Status(row).isEmpty());
        AppFixture::Screenshot(&h.Window(), "config-shown-radio-deleted");

        // The list highlights the radio that took the row: a click on it shows it.
        RadioList* list = h.Window().Context().radioList;
        const int highlighted = list->CursorRow();
        QVERIFY(highlighted > 0);
        h.ClickRadio(list->Key(highlighted));
        QCOMPARE(panel.cfgRadioNameStaticText->text(), list->Name(highlighted));
        QCOMPARE(panel.radioId, list->Key(highlighted));
    }

    // Another database whose radio 3 is another radio, opened while radio 3 is shown and
    // read: the window lets go of it; nothing goes to the old radio's MAC, and what is
    // stored belongs to the radio that answered. The same after the shown radio is deleted.
    void anotherDatabaseOrADeleteTakesTheShownRadio()
    {
        h.Start();
        h.ClickRadio(ConfigHarness::Node);
        ConfigRadioLayout& panel = h.Panel();
        QTest::mouseClick(panel.cfgReadAllBtn, Qt::LeftButton);
        QTRY_COMPARE(State(h, h.Row("0.0.0")), QString("UPDATED"));
        QList<RadioRecord> radios = ConfigHarness::DefaultRadios().mid(0, 3);
        radios[2].name = "Pump station";
        radios[2].mac = "10.7.7.7";   // never contacted: no such radio answers
        const QString other = AppPath("other radios.db");
        AppFixture::MakeDatabase(other, radios);
        h.ImportDatabase(other);
        QCOMPARE(h.Window().Context().radioList->CursorRow(), -1);
        QCOMPARE(panel.cfgRadioNameStaticText->text(), QString("(Select a radio)"));
        QCOMPARE(panel.cfgAddressStateStaticText->text(), QString());
        QCOMPARE(panel.cfgLocationStateStaticText->text(), QString());
        QVERIFY(!panel.ReadAllRunning());
        QCOMPARE(panel.regArray->rowCount(), 29);   // the grid of the new map

        h.ClearReceived();
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
        QTest::mouseClick(panel.cfgReadAllBtn, Qt::LeftButton);
        QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
        QTest::qWait(600);   // whatever of the old read-all was on its way has come
        QVERIFY(h.Received().isEmpty());
        for (int radio : {1, 2, 3})
            QVERIFY(h.Stored(radio).isEmpty());

        // Pump station, clicked, is asked at its own address; silent, it stores nothing.
        h.ClickRadio(ConfigHarness::Node);
        QCOMPARE(panel.cfgRadioNameStaticText->text(), QString("Pump station"));
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Status(), QString("READ FAILED"));
        QCOMPARE(h.Received(), QByteArrayList{"0c0003070707023004"});
        QVERIFY(h.Stored(ConfigHarness::Node).isEmpty());
        h.Poke(ConfigHarness::Gateway, 2, 48, QByteArray::fromHex("80250000"));
        h.ClickRadio(ConfigHarness::Gateway);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Gateway), QStringList{"24=9600/3"});

        // The shown radio deleted: the window lets go of it.
        h.ClickRadio(ConfigHarness::Node);
        h.Prompts().answers << true;
        QTest::mouseClick(h.Window().findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
        QCOMPARE(h.ListRow(ConfigHarness::Node), -1);
        QCOMPARE(panel.cfgRadioNameStaticText->text(), QString("(Select a radio)"));
        h.ClearReceived();
        h.ClickRead(h.Row("48.0.0"));
        QTest::mouseClick(panel.cfgReadAllBtn, Qt::LeftButton);
        QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
        QVERIFY(h.Received().isEmpty());
    }

    // The shown radio deleted through the Radio menu and its question box: the status
    // bar no longer says it is selected, and a read finds no radio. Answered No, the
    // radio stays selected and is read.
    void deletingTheShownRadioTakesBackItsStatus_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void deletingTheShownRadioTakesBackItsStatus()
    {
        QFETCH(bool, yes);
        h.Start();
        h.ClickRadio(ConfigHarness::Node);
        QCOMPARE(h.Status(), QString("Radio node selected."));
        // The program's own message box, not the scripted answers.
        struct QtBoxes {
            ConfigHarness& h;
            explicit QtBoxes(ConfigHarness& harness) : h(harness) { Prompts::install(nullptr); }
            ~QtBoxes() { Prompts::install(&h.Prompts()); }
        } boxes(h);
        QString asked;
        DialogDriver dialogs({[&](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            if (!box)
                return d.reject();
            asked = box->text();
            QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        }});
        QVERIFY(AppFixture::ChooseMenu(&h.Window(), "Radio/Delete radio.."));
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(asked, QString("Delete the radio entry from the list?"));
        QCOMPARE(h.ListRow(ConfigHarness::Node) >= 0, !yes);
        QCOMPARE(h.Status(), yes ? QString() : QString("Radio node selected."));
        AppFixture::Screenshot(&h.Window(), yes ? "config-shown-radio-deleted-status" : "config-delete-answered-no");

        h.ClearReceived();
        h.ClickRead(h.Row("48.0.0"));
        if (yes) {
            QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
            QTest::qWait(200);
            QVERIFY(h.Received().isEmpty());
        } else {
            QVERIFY(h.WaitReceived("0c0003030201023004"));
        }
    }

    void typedValuesAreChecked_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("uint8 too big") << "2.2.0" << "256"
                                       << "Invalid value for Number of hops: \"256\" is not a whole number from 0 to 255.";
        QTest::newRow("negative uint8") << "2.3.0" << "-1" << "Invalid value for Random access slots: \"-1\" is not a whole number from 0 to 255.";
        QTest::newRow("int16 too small") << "12.0.0" << "-32769"
                                         << "Invalid value for Frequency offset (Hz): \"-32769\" is not a whole number from -32768 to 32767.";
        QTest::newRow("no number") << "8.0.0" << "12 34" << "Invalid value for Network ID: \"12 34\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("uint32 too big") << "8.0.0" << "4294967296" << "Invalid value for Network ID: \"4294967296\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("odd hex digit") << "32.0.0" << "0a1b2"
                                       << "Invalid value for Encryption key: \"0a1b2\" is not pairs of hexadecimal digits, 16 bytes at most.";
        QTest::newRow("hex too long") << "80.1.0" << "2d2d" << "Invalid value for Sync word: \"2d2d\" is not pairs of hexadecimal digits, 1 bytes at most.";
        QTest::newRow("not hex") << "80.1.0" << "zz" << "Invalid value for Sync word: \"zz\" is not pairs of hexadecimal digits, 1 bytes at most.";
        QTest::newRow("empty number") << "73.0.0" << "" << "Invalid value for VM cycle time (ms): \"\" is not a whole number from 0 to 65535.";
    }
    void typedValuesAreChecked()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        h.Start();
        h.Select(ConfigHarness::Local);
        h.SetAdminLevel(2);
        const int row = h.Row(label);
        h.SetEditor(row, typed);
        h.ClickWrite(row);
        QCOMPARE(h.Prompts().asked, QStringList{"message 1: " + message});
        QVERIFY(h.Received().isEmpty());
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

    // Every parameter that can be set gets a new value, each register is written, moved
    // to EEPROM, the radio is reset, and reading back shows every value again.
    void everyParameterWrittenMovedToEepromAndReadBack()
    {
        h.Start();
        h.Select(ConfigHarness::Local);
        h.SetAdminLevel(2);
        const QList<RegisterTemplate>& map = h.Panel().Templates();
        QCOMPARE(map.size(), 36);
        h.ClickRead(h.Row("0.0.0"));   // the read-only firmware version is kept
        QTRY_COMPARE(State(h, 0), QString("UPDATED"));
        QMap<int, QString> wanted;   // row -> value
        QList<int> registers;        // one row of each register
        for (int row = 0; row < map.size(); ++row) {
            const RegisterTemplate& t = map[row];
            if (registers.isEmpty() || map[registers.last()].offset != t.offset)
                registers << row;
            if (t.readOnly || t.widget == RegisterTemplate::Widget::Reserved)
                continue;
            QString value;
            if (t.widget == RegisterTemplate::Widget::DropBox)
                value = t.rawValues.last() != t.RawValue(t.defaultWidget.toInt()) ? t.rawValues.last()
                                                                                   : t.rawValues.first();
            else if (t.value == RegisterTemplate::Value::Hex)
                value = QString("a5c3").repeated(8).left(2 * (t.nbBytes - t.subRegister));
            else if (t.value == RegisterTemplate::Value::Int16)
                value = "-1234";
            else if (t.value == RegisterTemplate::Value::Uint16)
                value = "4660";
            else if (t.value == RegisterTemplate::Value::Uint32)
                value = "305419896";
            else
                value = QString::number(200 + row);
            QVERIFY2(value != t.defaultWidget, qPrintable(t.label));
            h.SetEditor(row, value);
            wanted.insert(row, value);
        }
        LogCapture log;
        for (int row : registers)
            h.ClickWrite(row);
        QTRY_COMPARE(Containing(log.lines, "succeded"), registers.size());
        QCOMPARE(h.Memory(ConfigHarness::Local, 0, 48, 4).toHex(), QByteArray("80250000"));
        QCOMPARE(h.Memory(ConfigHarness::Local, 0, 12, 3).toHex(), QByteArray("2efb03"));

        QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("Transfer config successfull: TMP -> ERPROM"));
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QVERIFY(h.WaitReceived("0200"));
        QCOMPARE(h.Prompts().asked.last(), QString("okCancel: Are you sure you want to reset selected module?"));
        QTRY_COMPARE(h.Memory(ConfigHarness::Local, 1, 0, 90), h.Memory(ConfigHarness::Local, 2, 0, 90));

        // The port reopened, what the window knew of the radio is forgotten: the rebuilt
        // grid shows the defaults again, and reading brings every value back.
        h.Disconnect();
        h.Connect();
        h.SetCategory("GPIO");
        h.SetCategory("All Settings");
        QCOMPARE(h.EditorText(h.Row("48.0.0")), QString("115200"));
        h.Panel().memoryReadLocationDroplist->setCurrentIndex(1);   // RAM, after the reset
        for (int row : registers)
            h.ClickRead(row);
        QTRY_COMPARE(Containing(log.lines, "CONFIG - Read to radio 1"), registers.size());
        for (auto it = wanted.begin(); it != wanted.end(); ++it)
            QVERIFY2(h.EditorText(it.key()) == it.value(), qPrintable(map[it.key()].label + " " + h.EditorText(it.key())));
        QCOMPARE(h.EditorText(0), QString("260"));
    }

    void eachTimeOut()
    {
        h.Start(300);
        h.Select(ConfigHarness::Local);
        LogCapture log;
        radiosim::ReplyFault silent;
        silent.noReply = true;
        silent.times = -1;

        silent.command = 0x03;
        h.Sim().AddFault(silent);
        const int row = h.Row("52.0.0");
        h.ClickRead(row);
        QTRY_COMPARE(h.Status(), QString("READ FAILED"));
        for (const char* label : {"52.0.0", "52.0.2", "52.2.0"}) {
            QCOMPARE(State(h, h.Row(label)), QString("ERROR"));
            QCOMPARE(Lamp(h, h.Row(label)), QString("RedLed"));
        }
        QCOMPARE(State(h, h.Row("48.0.0")), QString("UNKNOWN"));
        QCOMPARE(log.Count("CONFIG - Read to radio 1 register:52 failed. \r\n"), 1);

        h.Sim().ClearFaults();
        silent.command = 0x04;
        h.Sim().AddFault(silent);
        for (const char* label : {"52.0.0", "52.0.2", "52.2.0"})
            h.ChooseInList(h.Row(label), "1");
        h.ClickWrite(row);
        QTRY_COMPARE(h.Status(), QString("Write to radio 1 register:52 failed."));
        QCOMPARE(log.Count("CONFIG - Write to radio 1 register:52 failed. \r\n"), 1);
        QCOMPARE(h.Panel().TransferBlink(), 0);

        // The guard write that goes unanswered: the radio took it all the same, so the
        // factory transfer is answered first.
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("RESET TO FACTORY"));
        QTRY_COMPARE(h.Status(), QString("WRITE FAILED"));

        h.Sim().ClearFaults();
        silent.command = 0x0b;
        h.Sim().AddFault(silent);
        h.ClickWrite(row);
        QTRY_COMPARE(h.Panel().TransferBlink(), 1);
        QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("Operation transfert configuration failed"));
        QCOMPARE(h.Panel().TransferBlink(), 0);
        QCOMPARE(log.Count("CONFIG - Operation transfert configuration failed\r\n"), 1);
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

    // The guard, the factory transfer, and 5 s after its reply the reset, to the radio
    // that was reset even when another is selected meanwhile; the window goes on
    // working in those 5 s.
    void factoryResetOfARemoteRadio()
    {
        h.Start();
        h.Poke(ConfigHarness::Gateway, 2, 48, QByteArray::fromHex("80250000"));
        h.Poke(ConfigHarness::Gateway, 0, 48, QByteArray::fromHex("80250000"));
        h.Select(ConfigHarness::Gateway);
        LogCapture log;
        h.Prompts().answers << false;
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);
        QCOMPARE(h.Prompts().asked, QStringList{"yesNo: Are you sure you want to reset all parameters of the radio to factory setting?"});
        QCOMPARE(log.Count("CONFIG - Reset to factory.\r\n"), 1);
        QVERIFY(h.Received().isEmpty());

        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("RESET TO FACTORY"));
        QCOMPARE(h.Received(), (QByteArrayList{"0c0004281e140081044b4f5256", "0c000b281e1403"}));
        QCOMPARE(h.Memory(ConfigHarness::Gateway, 2, 48, 4).toHex(), QByteArray("00c20100"));
        const double answered = SimTime(h, radiosim::LogEntry::Tx, "fb04002d00e11b");
        QVERIFY(answered > 0);

        h.Select(ConfigHarness::Local);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_VERIFY(h.Status().startsWith("REG:48 -->0x13"));
        QVERIFY(SimTime(h, radiosim::LogEntry::Rx, "fb0400030230") - answered < 2000);
        QVERIFY(!h.Received().contains("0c0002281e1400"));

        QVERIFY(h.WaitReceived("0c0002281e1400", 7000));
        const double reset = SimTime(h, radiosim::LogEntry::Rx, "fb07000c0002281e1400");
        QVERIFY2(reset - answered >= 5000, qPrintable(QString::number(reset - answered)));
        QCOMPARE(h.Received().count("0c0002281e1400"), 1);
        QVERIFY(!h.Received().contains("0200"));
    }

    void factoryResetNeedsItsGuardSetting()
    {
        h.Start();
        WriteFile(AppPath("settings.ini"), "FACTORY_RESET_GUARD = 4B 4F 52\r\n");
        h.Select(ConfigHarness::Local);
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);
        QCOMPARE(h.Prompts().asked.last(), QString("message 1: No factory reset: FACTORY_RESET_GUARD in settings.ini must hold the radio's four guard bytes in hexadecimal."));
        QVERIFY(h.Received().isEmpty());
    }

    void checksBeforeSending()
    {
        // Not connected: nothing that needs the link goes out.
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.Select(ConfigHarness::Local);
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(h.Status(), QString("Serial port must be connected first."));
        h.Window().Context().statusBar->clear();
        h.ClickWrite(h.Row("48.0.0"));
        QCOMPARE(h.Status(), QString("Serial port must be connected first."));
        QTest::mouseClick(h.Panel().cfgReadAllBtn, Qt::LeftButton);
        QCOMPARE(h.Status(), QString("Serial port must be connected first."));
        QVERIFY(h.Panel().progressBar->isHidden());
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
        h.Stop();

        // No radio selected yet; a MAC not in four parts.
        QList<RadioRecord> radios = ConfigHarness::DefaultRadios();
        radios[3].mac = "10.9.9";
        h.Start(400, radios);
        QVERIFY(h.Panel().regArray->rowCount() > 0);
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
        h.Prompts().answers << true << true;
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QCOMPARE(h.Status(), QString("No radio selected: select one in the radio list."));
        h.Select(ConfigHarness::Lost);
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(h.Status(), QString("Radio lost: invalid MAC address 10.9.9, nothing was sent. There must be 4 "
                                      "number in MAC Address. Ex: 0.0.10.20"));
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);
        QVERIFY(h.Received().isEmpty());
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));

        // A software reset asks first, then goes to the selected radio.
        h.Select(ConfigHarness::Local);
        h.Prompts().answers << false << true;
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QVERIFY(h.Received().isEmpty());
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QVERIFY(h.WaitReceived("0200"));
        h.Select(ConfigHarness::Node);
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QVERIFY(h.WaitReceived("0c0002030201" "00"));

        // A parameter of a map from elsewhere that names no register: not read, and
        // passed over by a read of all registers.
        h.ExecSql("insert into TABLE_TEMPLATE (ID, TITLE, OFFSET_REGISTER, NB_BYTES, SUB_REGISTER, POS_BIT, W_TYPE, "
                  "V_TYPE, READONLY, ADMIN, USER_FILTER) values (99, 'Far', 300, 1, 0, 0, 'int', 'uint8', '0', 0, "
                  "'peripherals')");
        h.Select(ConfigHarness::Local);
        h.SetCategory("Peripherals");
        h.ClearReceived();
        h.ClickRead(h.Row("300.0.0"));
        QCOMPARE(h.Status(), QString("Parameter Far cannot be read: register offset 300 is not 0 to 255."));
        QTest::mouseClick(h.Panel().cfgReadAllBtn, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("All registers have been reed."));
        QCOMPARE(h.Received(), (QByteArrayList{"03023004", "03023403"}));
    }

    void hintsWhenTheListLacksARadio()
    {
        // Remote radios only: no local radio to reach them through.
        QList<RadioRecord> radios = ConfigHarness::DefaultRadios();
        radios.removeFirst();
        h.Start(400, radios);
        h.Select(ConfigHarness::Gateway);
        QLabel* banner = h.Window().Context().banner;
        QTimer& timer = h.Window().BannerTimer();
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().btnResetFactory, Qt::LeftButton);   // the guard write checks
        QVERIFY(banner->isVisible());
        QCOMPARE(ShownText(banner), QString("Please identify a radio as local \nDouble click or Radio Menu bar "));
        QVERIFY(timer.isActive());
        QTest::qWait(800);
        const int left = timer.remainingTime();
        QVERIFY(left < 5400);
        // A second failed check restarts the shell's one timer: the hint gets its 6 s.
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(ShownText(banner), QString("Please identify a radio as local \n\nDouble click or Radio Menu bar "));
        QVERIFY2(timer.remainingTime() > left + 400, qPrintable(QString::number(timer.remainingTime())));
        QVERIFY(h.Received().isEmpty());
        h.Stop();

        // A local radio but no gateway: remote writes go, remote reads, transfers and
        // resets wait for a gateway.
        radios = ConfigHarness::DefaultRadios();
        radios[1].state = "NODE";
        h.Start(400, radios);
        h.Select(ConfigHarness::Gateway);
        h.ClickRead(h.Row("48.0.0"));
        QCOMPARE(ShownText(h.Window().Context().banner),
                 QString("Please identify a radio as a Gateway \n\nDouble click or Radio Menu bar "));
        QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
        h.Prompts().answers << true;
        QTest::mouseClick(h.Panel().softwareResetBtn, Qt::LeftButton);
        QCOMPARE(ShownText(h.Window().Context().banner),
                 QString("Please identify a radio as a Gateway \nDouble click or Radio Menu bar "));
        QVERIFY(h.Received().isEmpty());
        h.ChooseInList(h.Row("48.0.0"), "9600");
        h.ClickWrite(h.Row("48.0.0"));
        QVERIFY(h.WaitReceived("0c0004281e1400300480250000"));
    }
};

QTEST_MAIN(TestConfigRadio)
#include "test_configradio.moc"
