/*
 * Drives the main window with synthetic mouse and key events, so that tests reach the code panel
 * by the same event path as a user. A test first lays out projects and tools in the program
 * folder, then calls Start, which creates the window. The helpers that click, type or read the
 * panel dereference that window, so they may only be called between Start and Stop. Where a helper
 * checks a step and finds it failed, it ends the process with qFatal, so that no test goes on from
 * a wrong state.
 */
#include "vmpanelfixture.h"

#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "appfixture.h"
#include "comm/appfolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

VmPanelFixture::VmPanelFixture()
{
    AppFixture::CleanHome();
    prompts = std::make_unique<ScriptedPrompts>();
}

VmPanelFixture::~VmPanelFixture()
{
    // The window goes while the scripted prompts still exist.
    Stop();
}

void VmPanelFixture::InstallToolchain()
{
    // KORVANET_RUN names the folder whose toolchain/ holds both tools. QFile::link does not
    // replace an existing name, so a second call in the same program folder ends the process.
    const QDir run(QString::fromLocal8Bit(qgetenv("KORVANET_RUN")));
    QDir(AppFolder()).mkpath(QStringLiteral("toolchain"));
    for (const char* tool : {"toolchain/nbrcpp2", "toolchain/nbrcomp2"})
        if (!QFile::link(run.filePath(QLatin1String(tool)), AppPath(QLatin1String(tool))))
            qFatal("cannot link %s", tool);
}

void VmPanelFixture::FakeTool(const QString& name, const QByteArray& script)
{
    QDir(AppFolder()).mkpath(QStringLiteral("toolchain"));
    const QString path = AppPath(QStringLiteral("toolchain/") + name);
    // The path may be a link made by InstallToolchain. Writing without removing it first would go
    // through the link and overwrite the real tool.
    QFile::remove(path);
    WriteFile(path, "#!/bin/sh\n" + script);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void VmPanelFixture::MakeProject(const QString& name, const QMap<QString, QByteArray>& files)
{
    QDir(AppFolder()).mkpath(QStringLiteral("projects/") + name);
    for (auto it = files.begin(); it != files.end(); ++it)
        WriteFile(ProjectFile(name, it.key()), it.value());
}

QString VmPanelFixture::ProjectFile(const QString& project, const QString& file)
{
    return AppPath(QStringLiteral("projects/") + project + '/' + file);
}

RadioRecord VmPanelFixture::Radio(int id, const QString& project, const char* location)
{
    return {.id = id,
            .name = QStringLiteral("radio%1").arg(id),
            .mac = QStringLiteral("0.0.0.%1").arg(id),
            .state = id == 1 ? QStringLiteral("GATEWAY") : QStringLiteral("NODE"),
            .script = project,
            .location = QLatin1String(location)};
}

void VmPanelFixture::Start(const QList<RadioRecord>& radios)
{
    // The database must be in place before StartUp runs. With an empty list none is written here.
    if (!radios.isEmpty())
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), radios);
    window = std::make_unique<KorvanetGUI>();
    window->StartUp();
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("the main window did not become active");
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("vmCodeEditorButton")), Qt::LeftButton);
}

void VmPanelFixture::Stop()
{
    window.reset();
}

void VmPanelFixture::SelectRow(int row)
{
    // Moves the cursor directly, with no mouse event; ClickRow is the way to test the click
    // itself.
    window->Context().radioList->SetCursorRow(row);
}

void VmPanelFixture::ClickTab(int index)
{
    QTabBar* tabs = Panel().Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

void VmPanelFixture::ClickRow(int row)
{
    RadioList* list = window->Context().radioList;
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, RadioList::NameColumn)).center());
}

void VmPanelFixture::PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qFatal("the main window is not active");
    QTest::keyClick(window.get(), Qt::Key(key), modifiers);
}

bool VmPanelFixture::Choose(const QString& path)
{
    return AppFixture::ChooseMenu(window.get(), path, true);
}

bool VmPanelFixture::IsEnabled(const QString& path)
{
    return AppFixture::ChooseMenu(window.get(), path, false);
}

void VmPanelFixture::ChooseInDropList(QComboBox* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 3000))
        qFatal("the drop list did not open");
    // The position found in the box serves below as the row in the popup's view.
    const int index = box->findText(text);
    if (index < 0)
        qFatal("no entry %s", qPrintable(text));
    // The popup takes no click within a double-click's time of opening.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
    // A click that missed would leave the old entry or an open popup, so both are checked.
    if (box->currentIndex() != index || view->isVisible())
        qFatal("could not choose %s", qPrintable(text));
}

void VmPanelFixture::Type(const QString& text)
{
    QWidget* area = Editor().TextArea();
    for (QChar c : text) {
        // Line ends go as the Return key. Other characters are sent as events with key code 0 that
        // carry the character as text, so no key has to be known for them.
        if (c == u'\n') {
            QTest::keyClick(area, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(area, &press);
    }
}

QStringList VmPanelFixture::TabTitles()
{
    QStringList titles;
    for (int i = 0; i < Panel().Tabs()->count(); ++i)
        titles << Panel().Tabs()->tabText(i);
    return titles;
}

QStringList VmPanelFixture::LogLines()
{
    // An empty log gives a list with one empty string, not an empty list.
    return Panel().debug->toPlainText().split('\n');
}

QString VmPanelFixture::Status()
{
    return window->Context().statusBar->text();
}
