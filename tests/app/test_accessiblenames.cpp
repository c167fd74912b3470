// What a screen reader finds: the accessibility tree of the shown main window, of each
// panel as a user meets it and of each dialog, walked from the top as an assistive client
// walks it, holds no input or button without a name; the main window is a frame; and the
// register grid's editors are reached through their cells, named by their parameter, and
// a parameter is written to the radio through the tree alone.
#include "app/korvanetgui.h"
#include "app/context/radiolist.h"
#include "appfixture.h"
#include "configharness.h"
#include "consolerig.h"
#include "radiotools/regconfig/registergrid.h"

#include <QAccessible>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The radio the openers click in the list or look up by its MAC with FindMac.
const char* const kLocal = "0.0.0.1";

// Sorts by role first, so a disabled or read-only field of these roles still needs a name. Other
// roles count only when their state says they can be edited.
bool IsInput(QAccessibleInterface* i)
{
    switch (i->role()) {
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::Dial:
        return true;
    default:
        return i->state().editable;   // an editable cell
    }
}

// The menu and drop variants are listed too, because a push button that has a menu reports
// ButtonMenu and would otherwise escape the check.
bool IsButton(QAccessibleInterface* i)
{
    switch (i->role()) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
        return true;
    default:
        return false;
    }
}

// What a reader says the control is called: its name and the labels it is labelled by.
// Qt on X11 answers a drop list's shown entry as its name and tells its label through the
// label relation only; a drop list without a label is named on the widget, which the other
// platforms speak. The title of a box around several controls names none of them.
QString SpokenName(QAccessibleInterface* i)
{
    QStringList names;
    for (const auto& [label, relation] : i->relations(QAccessible::Label))
        if (label->role() != QAccessible::Grouping)
            names << label->text(QAccessible::Name);
    if (i->role() != QAccessible::ComboBox)
        names << i->text(QAccessible::Name);
    else if (auto* w = qobject_cast<QWidget*>(i->object()))
        names << w->accessibleName();
    // Empty parts are dropped before joining, and a name made of blanks alone is trimmed to
    // nothing, so the caller's isEmpty() catches both.
    names.removeAll(QString());
    return names.join(' ').trimmed();
}

// Builds one step of the path printed for an unnamed control. An interface without an object still
// gets its role, and a table cell its row and column, which is what tells it from its neighbours.
QString Describe(QAccessibleInterface* i)
{
    QString what = QStringLiteral("role 0x%1").arg(int(i->role()), 0, 16);
    if (QObject* o = i->object())
        what += QStringLiteral(" %1 '%2'").arg(QLatin1String(o->metaObject()->className()), o->objectName());
    if (QAccessibleTableCellInterface* cell = i->tableCellInterface())
        what += QStringLiteral(" cell %1,%2").arg(cell->rowIndex()).arg(cell->columnIndex());
    return what;
}

// The result of one walk. The role stays NoRole when the window has no interface, and that matches
// neither role the test accepts.
struct Walked {
    QAccessible::Role top = QAccessible::NoRole;
    QStringList unnamed;
    QStringList met;   // object names of the named inputs and buttons
};

// Down the tree from the window, as a client walks it. Hidden widgets are not met (their
// panel is walked when it shows); cells scrolled out of the view are.
void Walk(QAccessibleInterface* i, const QString& path, Walked& walked, int depth = 0)
{
    // The depth limit ends the recursion should a tree lead back into itself; the window itself is
    // depth 0.
    if (!i || !i->isValid() || depth > 40)
        return;
    // Returning here leaves out the whole subtree of a hidden widget. Interfaces without a widget,
    // such as table cells, pass on to the checks below.
    if (auto* w = qobject_cast<QWidget*>(i->object()); w && !w->isVisible())
        return;
    const QString here = path + QStringLiteral(" / ") + Describe(i);
    // A named control without an object of its own lands in neither list, since there is no object
    // name to record.
    if (IsInput(i) || IsButton(i)) {
        if (SpokenName(i).isEmpty())
            walked.unnamed << here;
        else if (i->object())
            walked.met << i->object()->objectName();
    }
    // Controls are descended into as well, not only containers: an editor inside a grid cell is a
    // child of that cell and is met only this way.
    const int children = i->childCount();
    for (int k = 0; k < children; ++k)
        Walk(i->child(k), here, walked, depth + 1);
}

Walked WalkWindow(QWidget* window)
{
    Walked walked;
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
    if (!top)
        return walked;
    walked.top = top->role();
    Walk(top, top->text(QAccessible::Name), walked);
    // The row's tag becomes the file name: "CONFIG, a radio's grid filled" is lowered, split at
    // everything that is not a word character and saved as
    // "accessible-config-a-radio-s-grid-filled".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).toLower();
    AppFixture::Screenshot(window, QStringLiteral("accessible-") + tag.split(QRegularExpression("\\W+"), Qt::SkipEmptyParts).join('-'));
    return walked;
}

void ClickTab(KorvanetGUI& window, const char* button)
{
    QTest::mouseClick(window.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// A dialog the program runs modally, walked while it is up and then cancelled.
Walked WalkDialog(const std::function<void()>& open)
{
    Walked walked;
    // The step writes into walked by reference while open() is still blocked in the dialog's event
    // loop. It has to reject the dialog at the end, or open() would not return.
    DialogDriver dialogs({[&](QDialog& d) {
        walked = WalkWindow(&d);
        d.reject();
    }});
    open();
    // The count must be exactly one: none means that open() led nowhere, more than one that a
    // further dialog came up and was rejected by the driver. Either is entered as an unnamed
    // control, so that the caller's check fails on it.
    if (dialogs.shown != 1)
        walked.unnamed << QStringLiteral("the dialog did not show");
    return walked;
}

// A project made through the CODE panel's "New Project" dialog, and opened.
void NewProject(ConsoleRig& rig)
{
    // The CODE panel is brought up first, because the button clicked below belongs to it and mouse
    // clicks are meant for visible widgets.
    ClickTab(rig.Window(), "vmCodeEditorButton");
    // Set up before the click, which returns only after the dialog has closed. The name is typed
    // into the field and OK pressed, so the project comes about as it does for a user.
    DialogDriver dialogs({[](QDialog& d) {
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("newProjectName")), QStringLiteral("probe"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    }});
    QTest::mouseClick(rig.Window().CodeEditor().findChild<QToolButton*>(QStringLiteral("addProjectButton")),
                      Qt::LeftButton);
    // Callers go on to use the open project, so this returns only once the editor names it as the
    // current one.
    if (!QTest::qWaitFor([&] { return rig.Window().CodeEditor().currentProject == QLatin1String("probe"); }))
        qFatal("the new project did not open");
}

using Opener = std::function<Walked(ConsoleRig&)>;

} // namespace

// Lets the test table store an std::function in a column and QFETCH take it out again. It stands
// outside the unnamed namespace because the macro specialises a template of Qt's at global scope.
Q_DECLARE_METATYPE(Opener)

class TestAccessibleNames : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an opener, which brings a window into the wanted state and walks it, with
    // controls that the walk has to meet. Nothing is opened here: the openers run later, each with
    // the rig that its own test run creates.
    void everyInputAndButtonHasAName_data()
    {
        using C = ConsoleLayout;
        QTest::addColumn<Opener>("open");
        // Without this list a panel that never came up would pass, since a walk that meets nothing
        // finds nothing unnamed.
        QTest::addColumn<QStringList>("meets");   // controls the walk must name

        // Makes the opener for one entry of the frame type list. The position is captured by value
        // because the opener is called after this data function has returned. The rows that use it
        // differ in the fields the console shows for their frame type.
        const auto frameType = [](int position) {
            return Opener([position](ConsoleRig& rig) {
                rig.ShowConsole();
                rig.ClickRadio(kLocal);
                rig.ChooseFrameType(position);
                return WalkWindow(&rig.Window());
            });
        };

        QTest::newRow("main window") << Opener([](ConsoleRig& rig) { return WalkWindow(&rig.Window()); })
                                     << QStringList{"addRadioButton", "deleteRadioButton", "importDatabaseButton",
                                                    "connectBtn", "configButton"};
        QTest::newRow("CONFIG, a radio's grid filled")
            << Opener([](ConsoleRig& rig) {
                   rig.ClickRadio(kLocal);
                   ClickTab(rig.Window(), "configButton");
                   // The grid fills some time after the radio is clicked. Walked too early, it
                   // would have no cells or editors, and their missing names would go unnoticed.
                   if (!QTest::qWaitFor([&] { return rig.Window().ConfigRadio().findChild<RegisterGrid*>()->rowCount() > 0; }))
                       qFatal("the grid stayed empty");
                   return WalkWindow(&rig.Window());
               })
            << QStringList{"filterRadioConfigDroplist", "memoryReadLocationDroplist", "memoryLocationDroplist",
                           "transfertBtn", "cfgReadAllBtn"};
        QTest::newRow("CONSOLE") << Opener([](ConsoleRig& rig) {
            rig.ShowConsole();
            rig.ClickRadio(kLocal);
            return WalkWindow(&rig.Window());
        }) << QStringList{"modeTypeDropList", "conFrameTypeDropList", "conResultingFrameEditString",
                          "conSendFrameBtn", "rsqtEobEnableOption", "conClearDataReceivedBtn"};
        QTest::newRow("DYN") << Opener([](ConsoleRig& rig) {
            ClickTab(rig.Window(), "dynParametersButton");
            return WalkWindow(&rig.Window());
        }) << QStringList{"phaseOutDropList", "phaseInDropList", "numHopDropList", "dutyCycleDivDropList",
                          "speedEepromSave", "btnSaveInEeprom"};
        QTest::newRow("CODE, a project open") << Opener([](ConsoleRig& rig) {
            NewProject(rig);
            return WalkWindow(&rig.Window());
        }) << QStringList{"btnCompile", "btnUpload", "addProjectButton", "eraseVmButton", "clearDebugButton"};

        QTest::newRow("Radio Information, new radio") << Opener([](ConsoleRig& rig) {
            return WalkDialog([&] {
                QTest::mouseClick(rig.Window().findChild<QToolButton*>(QStringLiteral("addRadioButton")),
                                  Qt::LeftButton);
            });
        }) << QStringList{"name", "mac", "state", "script", "location", "ok"};
        QTest::newRow("Radio Information, edited radio") << Opener([](ConsoleRig& rig) {
            return WalkDialog([&] {
                RadioList* list = rig.Context().radioList;
                // The row is looked up by MAC, so the test does not depend on where the list
                // places the radio.
                AppFixture::DoubleClick(list, list->model()->index(list->FindMac(kLocal), 1));
            });
        }) << QStringList{"name", "mac", "state", "script", "location", "cancel"};
        QTest::newRow("Serial port Information") << Opener([](ConsoleRig& rig) {
            return WalkDialog([&] { ClickTab(rig.Window(), "connectBtn"); });
        }) << QStringList{"localSerialPortDropList", "localBaudrateDropList", "localTimeoutDropList",
                          "protocolAtBeginingDropList", "flowControlDropList", "findBtn"};
        QTest::newRow("Admin mode") << Opener([](ConsoleRig& rig) {
            return WalkDialog([&] { AppFixture::ChooseMenu(&rig.Window(), QStringLiteral("About/Admin mode")); });
        }) << QStringList{"password", "ok", "cancel"};
        QTest::newRow("New Project") << Opener([](ConsoleRig& rig) {
            ClickTab(rig.Window(), "vmCodeEditorButton");
            return WalkDialog([&] {
                QTest::mouseClick(rig.Window().CodeEditor().findChild<QToolButton*>(QStringLiteral("addProjectButton")),
                                  Qt::LeftButton);
            });
        }) << QStringList{"newProjectName", "ok"};
        QTest::newRow("New tab") << Opener([](ConsoleRig& rig) {
            NewProject(rig);
            return WalkDialog([&] {
                QTest::mouseClick(rig.Window().CodeEditor().findChild<QToolButton*>(QStringLiteral("addFileButton")),
                                  Qt::LeftButton);
            });
        }) << QStringList{"newFileName", "ok"};
        QTest::newRow("Find and replace") << Opener([](ConsoleRig& rig) {
            NewProject(rig);
            // This dialog is walked directly and not through WalkDialog: the menu call returns
            // while it is still open, and DialogDriver answers modal dialogs only. The wait makes
            // sure that it is on screen, as the walk skips hidden widgets.
            AppFixture::ChooseMenu(&rig.Window(), QStringLiteral("Edit/Replace.."));
            auto* find = rig.Window().CodeEditor().findChild<QDialog*>(QStringLiteral("findReplaceDialog"));
            if (!find || !QTest::qWaitForWindowExposed(find))
                qFatal("the find dialog did not show");
            return WalkWindow(find);
        }) << QStringList{"findText", "replaceText", "caseOption", "findNextButton"};
        QTest::newRow("Modbus Tester, a request listed") << Opener([](ConsoleRig& rig) {
            rig.ShowConsole();
            ModbusPollingTestDialog& tester = rig.OpenModbusTester();
            // A request is added before the walk so that the tester is checked with an entry in
            // its list and not only empty.
            QTest::mouseClick(tester.findChild<QPushButton*>(QStringLiteral("addRequestButton")), Qt::LeftButton);
            return WalkWindow(&tester);
        }) << QStringList{"slaveAddressEditIntSpin", "functionDropList", "startAddressEditIntSpin",
                          "nbCoilEditIntSpin", "timeoutEditIntSpin", "pollingButton", "printTxFrameOption"};

        QTest::newRow("console, TX long data") << frameType(C::TxLongData)
                                               << QStringList{"conBroadcastPhaseIDDropList", "conDataToTransmitDocEdit"};
        QTest::newRow("console, TX redux data") << frameType(C::TxReduxData)
                                                << QStringList{"conDataToTransmitDocEdit"};
        QTest::newRow("console, VM execute") << frameType(C::VmExecute)
                                             << QStringList{"conCommandToTransmitDocEdit", "includeMacOption"};
        QTest::newRow("console, read command") << frameType(C::ReadCommand)
                                               << QStringList{"conRegisterTypeDropList", "conRegisterInfoLineEdit"};
        QTest::newRow("console, write command")
            << frameType(C::WriteCommand)
            << QStringList{"conRegisterTypeDropList", "conRegisterInfoLineEdit", "conRegisterContentLineEdit"};
        QTest::newRow("console, transfer command") << frameType(C::TransfertCommand)
                                                   << QStringList{"conTransfertDropList"};
        QTest::newRow("console, DYN config command")
            << frameType(C::DynConfig)
            << QStringList{"conPhaseOutDropList", "conPhaseInDropList", "conNumSeqDropList", "conNumSeqReduxEditInt",
                           "conReduxDropList", "conDutyCycleDivDropList"};
        QTest::newRow("console, script") << frameType(C::ScriptConsole)
                                         << QStringList{"scriptCommandDroplist", "loopOption", "launchScriptButton"};
        QTest::newRow("console, TRANSPARENT mode") << Opener([](ConsoleRig& rig) {
            // Among these rows this one alone starts the simulator and opens a link before it
            // chooses the mode. A link that fails ends the run at once, so that it is not mistaken
            // for a missing name.
            rig.StartSim();
            if (!rig.Connect("API"))
                qFatal("the link did not open");
            rig.ShowConsole();
            rig.ChooseMode(QStringLiteral("TRANSPARENT"));
            return WalkWindow(&rig.Window());
        }) << QStringList{"conDataToTransmitDocEdit", "autoAddCrLfOption"};
    }

    void everyInputAndButtonHasAName()
    {
        QFETCH(Opener, open);
        QFETCH(QStringList, meets);
        // A new rig for each row keeps the selected radio, open project or link of one row from
        // reaching the next.
        ConsoleRig rig;
        const Walked walked = open(rig);
        // All unnamed controls are printed before the check below ends the test, so one run lists
        // them all. Only the last three steps of each path are shown: from "A / B / C / D" remains
        // "B / C / D".
        for (const QString& where : walked.unnamed)
            qWarning("unnamed: %s", qPrintable(where.section(QStringLiteral(" / "), -3)));
        QVERIFY2(walked.unnamed.isEmpty(), qPrintable(QString::number(walked.unnamed.size()) + " unnamed"));
        for (const QString& name : meets)
            QVERIFY2(walked.met.contains(name), qPrintable(name + QStringLiteral(" was not met, or not named")));
        // The program's window is a frame; a dialog a dialog.
        const bool mainWindow = walked.met.contains(QStringLiteral("connectBtn"));
        QCOMPARE(walked.top, mainWindow ? QAccessible::Window : QAccessible::Dialog);
    }

    // The grid's editors are reached through their cells and named by their parameter; a
    // reader takes an editor up, types a value and presses the row's write button through
    // the tree alone, and the radio receives the value.
    void registerGridIsReachedAndWrittenThroughTheTree()
    {
        ConfigHarness h;
        h.Start();
        h.Select(ConfigHarness::Local);
        RegisterGrid* grid = h.Panel().findChild<RegisterGrid*>();
        // The rows arrive after the selection, so the test polls for them; the loop below would
        // otherwise run over an empty grid.
        QTRY_VERIFY(grid->rowCount() > 0);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), grid->rowCount());

        int editors = 0;
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Rows without an editor are passed over. The count of the others is checked after the
            // loop, so that a grid giving no editors at all cannot pass.
            QWidget* editor = grid->Editor(row);
            if (!editor)
                continue;
            ++editors;
            QAccessibleInterface* cell = table->tableInterface()->cellAt(row, RegisterGrid::ValueColumn);
            QVERIFY(cell);
            const QString title = grid->item(row, RegisterGrid::TitleColumn)->text();
            // The cell's name must be the parameter's title, not its value: a reader that lands
            // here has to hear which parameter it is about to edit.
            QCOMPARE(cell->text(QAccessible::Name), title);
            QCOMPARE(cell->childCount(), 1);
            QAccessibleInterface* inside = cell->child(0);
            // Compared by object, so the child has to stand for the very widget the grid placed in
            // the cell, not for a copy of its text.
            QVERIFY2(inside && inside->object() == editor, qPrintable(title));
            QCOMPARE(cell->indexOfChild(inside), 0);
            // Goes from cell to index and back. The comparison is by pointer, so it holds only if
            // the table hands out the same interface each time it is asked for a cell.
            QCOMPARE(table->child(table->indexOfChild(cell)), cell);
            // Drop lists are left out here because their name may be the entry shown, as
            // SpokenName explains.
            if (inside->role() == QAccessible::EditableText)
                QCOMPARE(inside->text(QAccessible::Name), title);
        }
        QVERIFY(editors > 10);

        // Flow control (register 52, byte 2) shares its register with other parameters, so
        // it is read first through the row's read button; then its drop list is opened
        // through its press action and the next entry taken with the keys, and the row's
        // write button is pressed through the cell's press action.
        const int row = h.Row("52.2.0");
        QVERIFY(row >= 0);
        QAccessibleInterface* read = table->tableInterface()->cellAt(row, RegisterGrid::ReadColumn);
        QCOMPARE(read->role(), QAccessible::Button);
        QCOMPARE(read->text(QAccessible::Name), QString("Read parameter from EEPROM"));
        QVERIFY(read->actionInterface());
        // doAction gives no result, so success is read from its effects: the row's status changes
        // and the radio has received exactly one frame.
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(grid->Status(row), QString("UPDATED"));
        QTRY_COMPARE(h.Received().size(), 1);
        QVERIFY2(h.Received().first().startsWith("03"), h.Received().first().constData());
        // Without this the read's frame would already satisfy the count of one after the write,
        // and the write check would look at the wrong frame.
        h.ClearReceived();
        auto* list = qobject_cast<QComboBox*>(grid->Editor(row));
        // At least two entries are needed, since the test must be able to move to a different one.
        QVERIFY(list && list->isEnabled() && list->count() > 1);
        QAccessibleInterface* value = table->tableInterface()->cellAt(row, RegisterGrid::ValueColumn)->child(0);
        QVERIFY(value->actionInterface());
        QVERIFY(value->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        const int before = list->currentIndex();
        value->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The keys below go to the popup's view, so it has to be visible before they are sent.
        QTRY_VERIFY(list->view()->isVisible());
        // Moves down unless the last entry is current: of four entries, index 0 goes to 1, while
        // index 3 has no successor and goes up to 2. Either way the value differs from the one
        // just read.
        QTest::keyClick(list->view(), before + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY(!list->view()->isVisible());
        QVERIFY(list->currentIndex() != before);
        // Choosing an entry only marks the row; the radio gets the value when the write button is
        // pressed below.
        QCOMPARE(grid->Status(row), QString("MODIFIED"));

        QAccessibleInterface* write = table->tableInterface()->cellAt(row, RegisterGrid::WriteColumn);
        QCOMPARE(write->role(), QAccessible::Button);
        QCOMPARE(write->text(QAccessible::Name), QString("Write in temporary memory"));
        QVERIFY(write->actionInterface());
        // Pressing must be the only action offered, so a client that runs the first action it
        // finds also presses the button.
        QCOMPARE(write->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        write->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(h.Received().size(), 1);
        QVERIFY2(h.Received().first().startsWith("04003403"), h.Received().first().constData());
        // Compares the radio's own memory with the editor, polling until the write has arrived.
        // Three bytes are fetched from register 52 and the one at index 2 is the parameter's. The
        // cast to uchar matters where char is signed: a byte of 200 would otherwise compare as
        // -56.
        QTRY_COMPARE(int(uchar(h.Memory(ConfigHarness::Local, 0, 52, 3).at(2))), h.EditorText(row).toInt());
        AppFixture::Screenshot(&h.Window(), QStringLiteral("accessible-grid-written"));
        h.Stop();
    }

    // The grid tells a screen reader which cell the user moves to by its index among the
    // table's children; the reader asks the table for that child and reads it.
    void gridTellsTheCellTheUserMovesTo()
    {
        // Focus events depend on accessibility being active, which may come about only some time
        // after the start, hence the wait. Without it the test would fail for want of a listener
        // and not because of the grid.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")
            || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            QSKIP("no assistive technology is active on this platform");
        ConfigHarness h;
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.Select(ConfigHarness::Local);
        RegisterGrid* grid = h.Panel().findChild<RegisterGrid*>();
        QTRY_VERIFY(grid->rowCount() > 0);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        // Static because the update handler is a plain function pointer, so the lambda passed for
        // it cannot capture locals.
        static int focused = -1;
        static QObject* watched = nullptr;
        watched = grid;
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            // Other widgets report focus as well, so events count only when they come from the
            // grid. The child number is the index the grid announced.
            if (event->type() == QAccessible::Focus && event->object() == watched)
                focused = event->child();
        });
        // Takes the handler out even when a failed check returns early. Declared after the
        // harness, it runs before the harness and its grid are destroyed.
        const auto uninstall = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });
        // Two different rows are clicked, so an index that stays the same wherever the user goes
        // cannot pass.
        for (const char* label : {"48.0.0", "2.2.0"}) {
            const int row = h.Row(label);
            // Reset before each click; otherwise the index from the first row would end the wait
            // for the second at once.
            focused = -1;
            h.ClickCell(row, RegisterGrid::TitleColumn);
            QTRY_VERIFY(focused >= 0);
            // The index counts the header line and the row headers too. In a grid of four columns,
            // row 2, column 1 would be (2 + 1) * 5 + (1 + 1) = 17, so a grid that counted cells
            // alone would lead the reader to a wrong child.
            QAccessibleInterface* told = table->child(focused);
            QVERIFY(told && told->tableCellInterface());
            QCOMPARE(told->tableCellInterface()->rowIndex(), row);
            QCOMPARE(told->tableCellInterface()->columnIndex(), int(RegisterGrid::TitleColumn));
            QCOMPARE(told->text(QAccessible::Name), grid->item(row, RegisterGrid::TitleColumn)->text());
        }
        h.Stop();
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "test_accessiblenames.moc"
