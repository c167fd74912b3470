/*
 * Drives the main window against a simulated radio network, so that tests can act as a user and
 * then look at what reached the radio and the database. Start builds the home directory, the
 * simulator, the scripted prompts and the window in that order, and Stop takes them down with the
 * window first. Some helpers go through real mouse and key events, while others set the state
 * directly to save time. Results are read from the simulator's log and memory, from the status
 * bar, or from the database through a separate connection.
 */
#include "configharness.h"

#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "appfixture.h"
#include "consolerig.h"
#include "radiotools/regconfig/registergrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// Counts the message boxes that are open at the same time. With boxMs set the wait keeps the event
// loop running, so another message can arrive before this one closes, and mostOpen then records 2
// or more.
void HarnessPrompts::message(Box box, const QString& text)
{
    ScriptedPrompts::message(box, text);
    mostOpen = std::max(mostOpen, ++open);
    if (boxMs > 0)
        QTest::qWait(boxMs);
    --open;
}

namespace {

// Local has no entry and gives a null pointer, as does Lost, so callers must deal with the local
// radio before they parse the result.
const char* MacOf(int radio)
{
    switch (radio) {
    case ConfigHarness::Gateway: return "10.20.30.40";
    case ConfigHarness::Node: return "10.1.2.3";
    default: return nullptr;
    }
}

// Uses a connection name of its own, so the window's connection is left alone. The block makes the
// handle go out of scope before the connection is removed. Calls must not be nested, because the
// inner one would take over the same name.
template <class Fn>
void OnDatabase(const QString& path, Fn fn)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("harness"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("harness"));
}

} // namespace

// Lost is in the list but not in the simulated network, since StartSim adds only the gateway and
// the node. It serves as the radio that does not answer.
QList<RadioRecord> ConfigHarness::DefaultRadios()
{
    return {
        {.id = Local, .name = "local", .mac = "0.0.0.1", .state = "NODE", .script = {}, .location = "LOCAL"},
        {.id = Gateway, .name = "gateway", .mac = "10.20.30.40", .state = "GATEWAY", .script = {}, .location = "REMOTE"},
        {.id = Node, .name = "node", .mac = "10.1.2.3", .state = "NODE", .script = {}, .location = "REMOTE"},
        {.id = Lost, .name = "lost", .mac = "10.9.9.9", .state = "NODE", .script = {}, .location = "REMOTE"},
    };
}

// With an empty radio list no database is prepared before the window starts. The link timeout is
// set before connecting.
void ConfigHarness::Start(int timeoutMs, const QList<RadioRecord>& radios, bool connect)
{
    AppFixture::CleanHome();
    if (!radios.isEmpty())
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), radios);
    // The serial settings dialog lists the simulated port.
    qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit());
    StartSim({});
    prompts = std::make_unique<HarnessPrompts>();
    window = std::make_unique<KorvanetGUI>();
    window->StartUp();
    window->resize(1144, 668);
    window->show();
    window->Context().linkTimeoutMs = timeoutMs;
    if (connect) {
        window->Context().linkMode = QStringLiteral("API");
        window->ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, timeoutMs, true);
        // The wait runs the event loop, which the exchange with the simulator needs to make
        // progress. A failure ends the program, as the later steps would have no link to work on.
        if (!QTest::qWaitFor([&] { return Status() == QLatin1String("Protocol is now in API mode."); }, 5000))
            qFatal("no API mode: %s", qPrintable(Status()));
    }
    window->ShowConfigTab();
    // Drops the traffic of the connection set-up, so that Received starts out empty for the test.
    sim->ClearLog();
}

// The link has the same path each time, so a replaced simulator is found where the old one was.
void ConfigHarness::StartSim(const radiosim::RadioProfile& local)
{
    radiosim::RadioSim::Options options;
    options.linkPath = simDir.filePath(QStringLiteral("radio")).toStdString();
    options.local = local;
    for (const char* mac : {MacOf(Gateway), MacOf(Node)})
        options.remotes.push_back({.mac = *radiosim::ParseMac(mac)});
    sim = std::make_unique<radiosim::RadioSim>(options);
    std::string error;
    if (!sim->Start(&error))
        qFatal("simulated radio: %s", error.c_str());
}

// Allowed only while disconnected. The given registers are placed over the factory memory of the
// new local radio, and the remote radios start afresh too.
void ConfigHarness::ReplaceLocalRadio(const std::map<int, radiosim::Bytes>& registers)
{
    QVERIFY(window->Serial().connectedState < 1);
    radiosim::RadioProfile local;
    for (const auto& [offset, bytes] : registers)
        local.factory[offset] = bytes;
    // The old simulator has to go before the new one starts, because both use the same link path.
    // Assigning directly would start the second while the first still held it.
    sim.reset();
    StartSim(local);
}

void ConfigHarness::Disconnect()
{
    auto* button = window->findChild<QPushButton*>(QStringLiteral("connectBtn"));
    QCOMPARE(button->text(), QString("DISCONNECT"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(button->text(), QString("CONNECT"));
}

void ConfigHarness::Connect()
{
    const QString why = ConsoleTest::ConnectThroughDialog(*window, QString::fromStdString(sim->LinkPath()), "API");
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTRY_COMPARE(Status(), QString("Protocol is now in API mode."));
}

// The window goes first, because it may still use the link and the prompts while it closes.
void ConfigHarness::Stop()
{
    window.reset();
    sim.reset();
    prompts.reset();
}

QString ConfigHarness::Status() const
{
    return window->Context().statusBar->text();
}

QString ConfigHarness::DatabasePath() const
{
    return window ? window->Context().databasePath : RadioDatabase::WorkingFile();
}

// Both answers, the file and the consent, are queued before the click, because the import asks for
// them while the click is being handled.
void ConfigHarness::ImportDatabase(const QString& path)
{
    prompts->answers << path << true;
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("importDatabaseButton")), Qt::LeftButton);
    QCOMPARE(window->Context().databasePath, path);
}

void ConfigHarness::Select(int radioId)
{
    const int row = ListRow(radioId);
    if (row < 0)
        qFatal("radio %d is not listed", radioId);
    window->Context().radioList->SetCursorRow(row);
}

int ConfigHarness::ListRow(int radioId) const
{
    return window->Context().radioList->FindKey(radioId);
}

// Unlike Select, this sends a real click. It goes to the viewport, which is the widget that
// receives mouse events in an item view, and the last line confirms that the cursor followed.
void ConfigHarness::ClickRadio(int radioId)
{
    RadioList* list = window->Context().radioList;
    const int row = ListRow(radioId);
    QVERIFY2(row >= 0, qPrintable(QString::number(radioId)));
    const QModelIndex name = list->model()->index(row, RadioList::NameColumn);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(name).center());
    QCOMPARE(list->CursorRow(), row);
}

// Skips the password dialog. The filter list has to be refilled because the categories on offer
// depend on the level.
void ConfigHarness::SetAdminLevel(int level)
{
    window->Context().adminLevel = level;
    Panel().FillFilterList();
}

void ConfigHarness::SetCategory(const QString& category)
{
    QComboBox* filter = Panel().filterRadioConfigDroplist;
    const int index = filter->findText(category);
    if (index < 0)
        qFatal("no category %s", qPrintable(category));
    filter->setCurrentIndex(index);
}

// The driver must exist before the menu is chosen, since the dialog is answered while that call is
// still running. Nothing remaining at the end proves that the dialog did open.
void ConfigHarness::EnterAdminPassword(const QString& password)
{
    DialogDriver dialogs({[&](QDialog& d) {
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("password")), password);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    }});
    AppFixture::ChooseMenu(window.get(), QStringLiteral("About/Admin mode"));
    QCOMPARE(dialogs.Remaining(), 0);
}

void ConfigHarness::ChooseCategory(const QString& category)
{
    ConsoleTest::Choose(Panel().filterRadioConfigDroplist, category);
}

int ConfigHarness::Row(const QString& label) const
{
    const RegisterGrid* grid = window->ConfigRadio().regArray;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, RegisterGrid::LabelColumn)->text() == label)
            return row;
    return -1;
}

void ConfigHarness::ClickCell(int row, int column)
{
    RegisterGrid* grid = Panel().regArray;
    QVERIFY(grid->item(row, column));
    // A cell outside the visible area has a rectangle outside the viewport, and the click would
    // miss it.
    grid->scrollToItem(grid->item(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, column)).center());
}

void ConfigHarness::ClickRead(int row)
{
    ClickCell(row, RegisterGrid::ReadColumn);
}

void ConfigHarness::ClickWrite(int row)
{
    ClickCell(row, RegisterGrid::WriteColumn);
}

// A list is searched by the raw value behind its items, not by the text shown. A line is typed key
// by key, so the final comparison also notices characters that the editor refused.
void ConfigHarness::SetEditor(int row, const QString& value)
{
    QWidget* editor = Panel().regArray->Editor(row);
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const int index = list->findData(value);
        QVERIFY2(index >= 0, qPrintable(value));
        list->setCurrentIndex(index);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, value);
        QCOMPARE(line->text(), value);
    } else {
        QFAIL("no editor");
    }
}

// Does by mouse what SetEditor does directly, so the signals of a real choice are sent as well.
void ConfigHarness::ChooseInList(int row, const QString& raw)
{
    RegisterGrid* grid = Panel().regArray;
    auto* list = qobject_cast<QComboBox*>(grid->Editor(row));
    QVERIFY(list);
    grid->scrollToItem(grid->item(row, RegisterGrid::LabelColumn));
    const int index = list->findData(raw);
    QVERIFY2(index >= 0, qPrintable(raw));
    QTest::mouseClick(list, Qt::LeftButton);
    QAbstractItemView* popup = list->view();
    QTRY_VERIFY(popup->isVisible());
    // The popup takes no release within a double-click time of its opening (that would
    // be the release of the opening click).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex item = popup->model()->index(index, list->modelColumn());
    popup->scrollTo(item);
    const QPoint at = popup->visualRect(item).center();
    // The pointer is moved first so that the popup makes this item the current one before the
    // button is released on it.
    QTest::mouseMove(popup->viewport(), at);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(list->currentData().toString(), raw);
}

QString ConfigHarness::EditorText(int row) const
{
    QWidget* editor = window->ConfigRadio().regArray->Editor(row);
    if (auto* list = qobject_cast<QComboBox*>(editor))
        return list->currentData().toString();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return QString();
}

// The first three bytes of each frame are cut off and the rest is given as lower-case hex, in the
// order of arrival.
QByteArrayList ConfigHarness::Received() const
{
    QByteArrayList out;
    for (const radiosim::Bytes& frame : sim->Frames(radiosim::LogEntry::Rx))
        out << QByteArray::fromStdString(frame).mid(3).toHex();
    return out;
}

bool ConfigHarness::WaitReceived(const QByteArray& payloadHex, int ms) const
{
    return QTest::qWaitFor([&] { return Received().contains(payloadHex); }, ms);
}

// Takes Local, Gateway or Node only, since the other radios have no address to look up. The bytes
// are copied out inside WithNetwork, and fewer than count come back if the memory ends earlier.
QByteArray ConfigHarness::Memory(int radio, int location, int offset, int count)
{
    return sim->WithNetwork([&](radiosim::RadioNetwork& net) {
        radiosim::SimRadio& r = radio == Local ? net.Local() : *net.Remote(*radiosim::ParseMac(MacOf(radio)));
        return QByteArray::fromStdString(r.Memory(location).substr(offset, count));
    });
}

// Changes the memory behind the window's back. No frame is sent for it, so Received does not show
// it.
void ConfigHarness::Poke(int radio, int location, int offset, const QByteArray& bytes)
{
    sim->WithNetwork([&](radiosim::RadioNetwork& net) {
        radiosim::SimRadio& r = radio == Local ? net.Local() : *net.Remote(*radiosim::ParseMac(MacOf(radio)));
        r.Poke(location, offset, bytes.toStdString());
    });
}

// One text per stored register field, sorted by template: value 5 of template 12 with status 1
// reads "12=5/1". Without a file name the window's current database is used.
QStringList ConfigHarness::Stored(int radioId, const QString& file) const
{
    QStringList out;
    OnDatabase(file.isEmpty() ? DatabasePath() : file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare("select TEMPLATE_ID, R_VALUE, STATUS_ID from TABLE_REGISTER where RADIO_ID = ? order by TEMPLATE_ID");
        q.addBindValue(radioId);
        q.exec();
        while (q.next())
            out << QStringLiteral("%1=%2/%3").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toInt());
    });
    return out;
}

void ConfigHarness::ExecSql(const QString& sql) const
{
    OnDatabase(DatabasePath(), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    });
}
