/*
 * Prepares files and databases for the tests and plays the user's part in the program's windows.
 * Fixture databases are copies of the template in the program folder, so CleanHome has to run
 * before MakeDatabase. DialogDriver watches the whole application for modal dialogs and hands each
 * one the next queued step; it must exist before the call that opens the dialog, since that call
 * returns only when the dialog is closed. Broken preconditions mostly end the run through qFatal
 * instead of returning an error.
 */
#include "appfixture.h"

#include "app/radioinfo.h"
#include "comm/appfolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace AppFixture {

void CleanHome()
{
    // Without it the program folder is the test's own folder, which holds the builds.
    if (qEnvironmentVariableIsEmpty("KORVANET_HOME"))
        qFatal("KORVANET_HOME is not set: run the test through ctest");
    QDir home(AppFolder());
    home.removeRecursively();
    // The subfolders come first, because QFile::copy creates none and the copies below would fail.
    home.mkpath(QStringLiteral("SQL"));
    home.mkpath(QStringLiteral("libs"));
    const QDir run(QString::fromLocal8Bit(qgetenv("KORVANET_RUN")));
    for (const char* file : {"SQL/restore.db", "settings.ini", "libs/refdes.nbrprj", "libs/refdes.nbi",
                             "libs/refdes_trx.nbi", "libs/template.nbc"})
        if (!QFile::copy(run.filePath(QLatin1String(file)), home.filePath(QLatin1String(file))))
            qFatal("cannot copy %s from the run folder", file);
}

void MakeDatabase(const QString& path, const QList<RadioRecord>& radios)
{
    // QFile::copy refuses to overwrite, so a file left by an earlier call has to go first.
    QFile::remove(path);
    if (!QFile::copy(AppPath(QStringLiteral("SQL/restore.db")), path))
        qFatal("cannot copy the template");
    // The copy takes over the template's permissions; if that is read-only, the inserts below
    // would fail.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        // The inner block ends the connection object and its queries before removeDatabase, which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        for (const RadioRecord& r : radios) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into TABLE_RADIO (ID, R_NAME, MAC, STATE, SCRIPT, LOCATION) "
                                     "values (?, ?, ?, ?, ?, ?)"));
            // A negative ID is bound as NULL, so the fixture chooses no number for that radio.
            q.addBindValue(r.id >= 0 ? QVariant(r.id) : QVariant());
            for (const QString& v : {r.name, r.mac, r.state, r.script, r.location})
                q.addBindValue(v);
            if (!q.exec())
                qFatal("fixture insert: %s", qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

QStringList Radios(const QString& path)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        // Opened read-only, so looking at a database neither changes it nor creates a missing
        // file. A file that does not open gives an empty list, just as an empty table does.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select ID, R_NAME, MAC, STATE, SCRIPT, LOCATION from TABLE_RADIO order by ID"),
                        db);
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 6; ++i)
                    cells << q.value(i).toString();
                rows << cells.join(' ');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

QString ShownText(const QLabel* label)
{
    // Plain text returns early because the HTML parser would swallow anything in it that looks
    // like a tag.
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

void Screenshot(QWidget* widget, const QString& name)
{
    const QString folder = AppPath(QStringLiteral("../../screenshots"));
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

namespace {

QStringList Entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace

DialogDriver::Step FillRadio(const QString& name, const QString& mac, const QString& state, const QString& location,
                             const QString& script, Seen* seen)
{
    // The step runs after this function has returned, so the texts are captured by value. Only the
    // pointer of seen is copied: its target must live until the dialog has been answered.
    return [=](QDialog& d) {
        auto& dialog = static_cast<RadioInfo&>(d);
        // Taken before the first change, so it holds what the dialog itself had filled in.
        if (seen)
            *seen = {dialog.Name()->text(),      dialog.Mac()->text(),          dialog.State()->currentText(),
                     dialog.Location()->currentText(), dialog.Script()->currentText(), Entries(dialog.State()),
                     Entries(dialog.Location()),  Entries(dialog.Script())};
        // Name and MAC are skipped only when null: an empty, non-null text clears the field. The
        // three lists below skip null and empty alike.
        if (!name.isNull()) {
            dialog.Name()->clear();
            QTest::keyClicks(dialog.Name(), name);
        }
        if (!mac.isNull()) {
            dialog.Mac()->clear();
            QTest::keyClicks(dialog.Mac(), mac);
        }
        if (!state.isEmpty())
            dialog.State()->setCurrentText(state);
        if (!location.isEmpty())
            dialog.Location()->setCurrentText(location);
        if (!script.isEmpty())
            dialog.Script()->setCurrentText(script);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    };
}

void DoubleClick(QAbstractItemView* view, const QModelIndex& index)
{
    // Scrolled into view first, since a click at the centre of a row outside the viewport would
    // miss it.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace AppFixture

DialogDriver::DialogDriver(QList<Step> list) : steps(std::move(list))
{
    qApp->installEventFilter(this);
}

DialogDriver::~DialogDriver()
{
    qApp->removeEventFilter(this);
}

bool DialogDriver::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
        return false;
    ++shown;
    QPointer<QDialog> target(dialog);
    // Deferred because the Show event arrives before exec() has entered its event loop, where a
    // step can close the dialog. The timer dies with the driver, and the guarded pointer covers a
    // dialog deleted in the meantime.
    QTimer::singleShot(0, this, [this, target] {
        if (!target)
            return;
        if (steps.isEmpty()) {
            ++unexpected;
            target->reject();
            return;
        }
        // Taken off the list before it runs: a step may itself open a dialog, which must then get
        // the following step and not this one again.
        steps.takeFirst()(*target);
    });
    return false;
}

DialogDriver::Step DialogDriver::Accept()
{
    return [](QDialog& d) { d.accept(); };
}

DialogDriver::Step DialogDriver::Reject()
{
    return [](QDialog& d) { d.reject(); };
}

DialogDriver::Step DialogDriver::Click(const char* buttonName)
{
    // Only the pointer is captured, so the name must outlive the step, as a string literal does.
    return [buttonName](QDialog& d) {
        auto* button = d.findChild<QPushButton*>(QLatin1String(buttonName));
        if (!button)
            qFatal("no button %s", buttonName);
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

bool AppFixture::ChooseMenu(QWidget* window, const QString& path, bool click)
{
    const QStringList names = path.split('/');
    const auto entry = [&](const QList<QAction*>& actions, const QString& text) {
        for (QAction* a : actions)
            if (a->text() == text)
                return a;
        qFatal("no menu entry %s", qPrintable(path));
    };
    auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menu"));
    QAction* top = entry(bar->actions(), names.first());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QList<QMenu*> open{top->menu()};
    bool enabled = true;
    // Each round handles one level below the menu bar: for "Edit/Replace.." the bar entry "Edit"
    // is already open and the single round looks up "Replace..". A path of one name skips the loop
    // and returns true.
    for (qsizetype i = 1; i < names.size(); ++i) {
        QMenu* menu = open.last();
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000))
            qFatal("menu of %s not shown", qPrintable(path));
        QAction* a = entry(menu->actions(), names[i]);
        enabled = a->isEnabled();
        if (!enabled || (!click && i == names.size() - 1))
            break;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        if (a->menu())
            open << a->menu();
    }
    // Closed from the innermost outwards. Clicking a final entry usually hides the menus already,
    // hence the check.
    for (qsizetype i = open.size() - 1; i >= 0; --i)
        if (open[i]->isVisible())
            QTest::keyClick(open[i], Qt::Key_Escape);
    return enabled;
}
