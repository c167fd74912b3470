/*
 * Drives the main window with mouse and key events for the console tests and joins it to a
 * simulated radio. The list helpers build on each other: one clicks an entry in the popup, the
 * next also compares the index shown, and Choose turns a failure text into qFatal. The rig's
 * constructor prepares the program folder and shows the window. StartSim has to run before either
 * way of connecting, since both read the simulator's link path, and both take the text DISCONNECT
 * on the connect button as the sign of an open link.
 */
#include "consolerig.h"

#include "appfixture.h"
#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "app/serialportinfo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace ConsoleTest {

RadioRecord Radio(int id, const QString& mac, const char* state, const char* location)
{
    return {.id = id, .name = QStringLiteral("r%1").arg(id), .mac = mac, .state = state, .script = {}, .location = location};
}

QList<RadioRecord> TwoRadios()
{
    return {Radio(1, "0.0.0.1", "GATEWAY", "LOCAL"), Radio(2, "10.1.2.3", "NODE", "REMOTE")};
}

radiosim::Bytes SimBytes(const char* hex)
{
    // fromHex skips characters that are not hexadecimal digits, so blanks between bytes do no
    // harm. The string keeps its length, zero bytes included: "0300" gives the two bytes 03 and
    // 00.
    return QByteArray::fromHex(hex).toStdString();
}

QByteArrayList Hex(const std::vector<radiosim::Bytes>& frames)
{
    QByteArrayList out;
    for (const auto& f : frames)
        out << QByteArray::fromStdString(f).toHex();
    return out;
}

QString ClickInPopup(QComboBox* list, int index, const std::function<void()>& whileOpen)
{
    const QString name = list->objectName();
    // Callers pass the result of findText straight in, so a text the list lacks arrives as -1 and
    // is reported here before anything is clicked.
    if (index < 0 || index >= list->count())
        return QStringLiteral("no entry %1 in %2").arg(index).arg(name);
    if (!list->isVisible() || !list->isEnabled())
        return QStringLiteral("%1 cannot be clicked").arg(name);
    // A click on the list opens its popup.
    QTest::mouseClick(list, Qt::LeftButton);
    QAbstractItemView* view = list->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000))
        return QStringLiteral("the popup of %1 shows no entries").arg(name);
    // Scrolled to the entry, as the wheel does in a long list; then pointed at and clicked.
    const QModelIndex entry = view->model()->index(index, list->modelColumn(), list->rootModelIndex());
    view->scrollTo(entry);
    // The middle of what shows of the entry: its row may be wider than the popup.
    const QRect shown = view->visualRect(entry) & view->viewport()->rect();
    // An entry outside the viewport gives an empty intersection of height 0. Asking for 4 pixels
    // also turns down a sliver at the edge, where the click could land on a neighbour.
    if (shown.height() < 4)
        return QStringLiteral("entry %1 of %2 is not in its popup").arg(index).arg(name);
    const QPoint at = shown.center();
    // The callback runs with the popup open and the entry scrolled into view, but before the
    // pointer moves. The click point is already fixed, so a callback that scrolls or resizes the
    // popup would make the click miss.
    if (whileOpen)
        whileOpen();
    // The pointer travels over the popup first: right after the click that opened it, a
    // release where that click was is taken as the end of the opening click.
    const QRect inside = view->viewport()->rect().adjusted(1, 1, -1, -1);
    // Two opposite corners make the travel long whatever the popup's size. With a viewport of 100
    // by 60 the pointer goes to (1,1), then (98,58), then to the entry.
    QTest::mouseMove(view->viewport(), inside.topLeft());
    QTest::mouseMove(view->viewport(), inside.bottomRight());
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 2000))
        return QStringLiteral("the popup of %1 stayed open").arg(name);
    return QString();
}

QString ClickEntry(QComboBox* list, int index, const std::function<void()>& whileOpen)
{
    const QString failure = ClickInPopup(list, index, whileOpen);
    if (!failure.isEmpty())
        return failure;
    const QString name = list->objectName();
    // The click may have reached the entry and the list's action still have set another index, so
    // the index is read only after the popup has closed.
    if (list->currentIndex() != index)
        return QStringLiteral("%1 shows entry %2, not the clicked %3").arg(name).arg(list->currentIndex()).arg(index);
    return QString();
}

void Choose(QComboBox* list, int index)
{
    const QString failure = ClickEntry(list, index);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
}

void Click(QAbstractButton* button)
{
    // Near the left edge: a check box only takes clicks on its box and its text.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void TypeOver(QWidget* field, const QString& text)
{
    field->setFocus();
    // With everything selected, the first key typed replaces the old text. An empty text sends no
    // key and leaves the field's content in place.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void Choose(QComboBox* list, const QString& text)
{
    Choose(list, list->findText(text));
}

QString ConnectThroughDialog(QWidget& window, const QString& port, const QString& mode)
{
    QString why;
    // The handler is set up before the click that brings up the dialog, and hands its result back
    // through why. If a choice fails it rejects the dialog, so that no box stays open, and the
    // wait for DISCONNECT below is skipped.
    DialogDriver dialogs({[&](QDialog& d) {
        auto& dialog = static_cast<SerialPortInfo&>(d);
        why = ClickEntry(dialog.PortList(), dialog.PortList()->findText(port));
        if (why.isEmpty())
            why = ClickEntry(dialog.ProtocolList(), dialog.ProtocolList()->findText(mode));
        if (why.isEmpty())
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        else
            dialog.reject();
    }});
    auto* button = window.findChild<QPushButton*>(QStringLiteral("connectBtn"));
    QTest::mouseClick(button, Qt::LeftButton);
    if (why.isEmpty() && !QTest::qWaitFor([&] { return button->text() == QLatin1String("DISCONNECT"); }, 3000))
        why = QStringLiteral("the link did not open");
    return why;
}

} // namespace ConsoleTest

ConsoleRig::ConsoleRig(const QList<RadioRecord>& radios, bool clean)
{
    // With clean false the folder and its database stay as they are and the radios argument is not
    // used, which lets a second rig start on what an earlier one left. A clean start with an empty
    // list makes no database here.
    if (clean) {
        AppFixture::CleanHome();
        if (!radios.isEmpty())
            AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), radios);
    }
    // Set before the window is created and started, so that the program finds the variable from
    // its first moment. StartSim puts its default link in this same folder.
    qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit());
    window = std::make_unique<KorvanetGUI>();
    window->StartUp();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the main window did not show");
}

ConsoleRig::~ConsoleRig()
{
    // The window goes first, so the simulator is still there while the program shuts its side of
    // the link.
    window.reset();
    sim.reset();
}

void ConsoleRig::ShowConsole()
{
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("terminalButton")), Qt::LeftButton);
}

void ConsoleRig::Select(const QString& mac)
{
    RadioList* list = window->Context().radioList;
    const int row = list->FindMac(mac);
    if (row < 0)
        qFatal("no radio %s", qPrintable(mac));
    list->SetCursorRow(row);
}

void ConsoleRig::ClickRadio(const QString& mac)
{
    RadioList* list = window->Context().radioList;
    const int row = list->FindMac(mac);
    if (row < 0)
        qFatal("no radio %s", qPrintable(mac));
    // A row scrolled out of view has its rectangle outside the viewport, and the click would miss
    // it.
    list->scrollToItem(list->item(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
    if (list->CursorRow() != row)
        qFatal("the click did not select radio %s", qPrintable(mac));
}

ModbusPollingTestDialog& ConsoleRig::OpenModbusTester()
{
    const auto find = [](const QList<QAction*>& actions, const char* text) {
        for (QAction* a : actions)
            if (a->text() == QLatin1String(text))
                return a;
        qFatal("no menu entry %s", text);
    };
    auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menu"));
    QAction* tool = find(bar->actions(), "Tool");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tool).center());
    QMenu* menu = tool->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000))
        qFatal("the Tool menu did not open");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(find(menu->actions(), "Modbus Tester")).center());
    ModbusPollingTestDialog& tester = window->Console().ModbusTester();
    if (!QTest::qWaitForWindowExposed(&tester))
        qFatal("the Modbus tester did not show");
    return tester;
}

void ConsoleRig::ChooseFrameType(int position)
{
    ConsoleTest::Choose(Find<QComboBox>("conFrameTypeDropList"), position);
}

void ConsoleRig::ChooseMode(const QString& mode)
{
    // A refused choice puts the list back on the mode in force: the test looks which.
    auto* modes = Find<QComboBox>("modeTypeDropList");
    const QString failure = ConsoleTest::ClickInPopup(modes, modes->findText(mode));
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
}

QString ConsoleRig::Frame() const
{
    return Find<QLineEdit>("conResultingFrameEditString")->text();
}

QString ConsoleRig::Status()
{
    return window->Context().statusBar->text();
}

void ConsoleRig::Click(const char* name)
{
    ConsoleTest::Click(Find<QAbstractButton>(name));
}

radiosim::RadioSim& ConsoleRig::StartSim(radiosim::RadioSim::Options options)
{
    // A path given by the test is kept; otherwise the link is named "radio" in the rig's temporary
    // folder.
    if (options.linkPath.empty())
        options.linkPath = simDir.filePath(QStringLiteral("radio")).toStdString();
    // The assignment destroys an earlier simulator before the new one starts, so both can use the
    // same link path. References from an earlier StartSim or Sim call are invalid from here on.
    sim = std::make_unique<radiosim::RadioSim>(std::move(options));
    std::string error;
    if (!sim->Start(&error))
        qFatal("simulated radio: %s", error.c_str());
    return *sim;
}

bool ConsoleRig::ConnectThroughDialog(const QString& mode, QString* failure)
{
    const QString why = ConsoleTest::ConnectThroughDialog(*window, QString::fromStdString(sim->LinkPath()), mode);
    if (failure)
        *failure = why;
    return why.isEmpty();
}

bool ConsoleRig::Connect(const char* mode, int timeoutMs)
{
    // ApplySerialSettings is not passed the mode, so it has to be in the context beforehand.
    window->Context().linkMode = QLatin1String(mode);
    window->ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, timeoutMs, true);
    auto* button = window->findChild<QPushButton*>(QStringLiteral("connectBtn"));
    if (!QTest::qWaitFor([&] { return button->text() == QLatin1String("DISCONNECT"); }, 3000))
        return false;
    // In API mode an open link is not enough: the status bar must also report the mode, with a
    // further 3 s allowed. A failing call can thus take about 6 s in its two waits.
    if (QLatin1String(mode) == QLatin1String("API"))
        return QTest::qWaitFor([&] { return Status() == QLatin1String("Protocol is now in API mode."); }, 3000);
    return true;
}
