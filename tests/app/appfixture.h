#pragma once
// Shared by the desktop program's tests: a clean program folder with the shipped files,
// databases with chosen radios, answers to the modal dialogs the program opens, and
// screenshots.

#include "app/context/radiorecord.h"
#include "support/testfiles.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QLabel;
class QModelIndex;
class QWidget;

namespace AppFixture {

// Empties the program folder and puts the shipped files into it: the template database,
// settings.ini and the libs/ files (the toolchain stays in the run folder).
void CleanHome();
// A database file made from the template holding these radios (IDs as given when >= 0).
void MakeDatabase(const QString& path, const QList<RadioRecord>& radios);
// The rows of TABLE_RADIO in a database file, ordered by ID, as "ID NAME MAC STATE
// SCRIPT LOCATION".
QStringList Radios(const QString& path);
// The text a label shows, without its markup.
QString ShownText(const QLabel* label);
// Saves the widget's picture as screenshots/NAME.png in the program folder.
void Screenshot(QWidget* widget, const QString& name);

} // namespace AppFixture

// Answers the dialogs that the code under test runs modally: each time a dialog is
// shown, the next step runs on it (from within its event loop). A dialog shown when no
// step is left is rejected and counted.
class DialogDriver : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(QDialog&)>;
    explicit DialogDriver(QList<Step> steps = {});
    ~DialogDriver() override;

    void Add(Step step) { steps.append(std::move(step)); }
    qsizetype Remaining() const { return steps.size(); }
    int unexpected = 0;
    int shown = 0;

    // Common steps.
    static Step Accept();
    static Step Reject();
    static Step Click(const char* buttonName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<Step> steps;
};

namespace AppFixture {

// What a radio dialog showed when it came up.
struct Seen {
    QString name, mac, state, location, script;
    QStringList states, locations, scripts;
};

// Fills the radio dialog and presses OK. Empty texts leave a field as it is; the name and
// the MAC are typed key by key, so that the fields' limits and character filter act.
DialogDriver::Step FillRadio(const QString& name, const QString& mac, const QString& state = {},
                             const QString& location = {}, const QString& script = {}, Seen* seen = nullptr);

// A double click on the item as a user makes it: press and release, then the second
// press (a double click) and its release.
void DoubleClick(QAbstractItemView* view, const QModelIndex& index);

// A menu of the window's menu bar opened with the mouse and the entry of this path
// ("Radio/Set as local radio..") clicked, when click; false, with nothing clicked, when the
// entry is greyed. The menus are closed again.
bool ChooseMenu(QWidget* window, const QString& path, bool click = true);

} // namespace AppFixture
