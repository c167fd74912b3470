/*
 * Moves the session, the radio list and the stored path from one database file to another, and
 * writes copies of the open one. Import and the template both end in OpenDatabase, which closes
 * the old file, opens the new one and accepts it only if RefreshRadioList can read the radio
 * table. The owner's callbacks frame this: onClosing while the old session is still open, onOpened
 * once the outcome is settled. Export leaves the session as it is: it fills a new file beside the
 * target and renames it into place.
 */
#include "radiodatabase.h"

#include "app/context/idecontext.h"
#include "app/context/radiolist.h"
#include "app/context/sqlrunner.h"
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlRecord>

#include <filesystem>

namespace {

const QStringList kDatabaseTypes = {QStringLiteral("Database (*.db)"), kAllFilesType};
// Shared by RefreshRadioList, which runs it, and OpenDatabase, which quotes it in the error
// report.
const QString kRadioListQuery = QStringLiteral("select * from TABLE_RADIO ");

void Problem(const QString& text)
{
    Prompts::current().message(Prompts::Box::Exclamation, text);
    AppLog::Write(QStringLiteral("MAIN - ") + text + QStringLiteral("\r\n"));
}

// A new empty file beside path, made as any newly written file is (read and write for
// everyone, less the umask): an export is meant to be shared, so it must not get the
// owner-only permissions of a temporary file. Empty, with the reason, when none can be made.
QString NewEmptyFileBeside(const QString& path, QString* failure)
{
    // The target's own folder, so that the final rename stays within one file system.
    const QString folder = QFileInfo(path).absolutePath();
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                        QFile::ReadOther | QFile::WriteOther;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The random number is written in base 36: 35 would give ".export-z.db" and 36
        // ".export-10.db".
        const QString name = folder + QStringLiteral("/.export-") +
                             QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".db");
        QFile file(name);
        // NewOnly refuses a name that exists, so no other file is emptied by this; a clash leads
        // to another random name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, everyone))
            return name;
        *failure = file.errorString();
        // exists() follows links and is false for a link whose target is gone. isSymLink() still
        // counts such a name as taken, so the loop goes on.
        if (!QFileInfo(name).exists() && !QFileInfo(name).isSymLink())
            return QString();   // not a name clash: the folder refuses
    }
    return QString();
}

// The copy beside the target: removed again unless it became the export.
struct ExportCopy {
    explicit ExportCopy(QString file) : name(std::move(file)) {}
    ~ExportCopy()
    {
        if (!kept && !name.isEmpty())
            QFile::remove(name);
    }
    // A second holder of the same name would remove the file while the first still needs it.
    ExportCopy(const ExportCopy&) = delete;
    ExportCopy& operator=(const ExportCopy&) = delete;
    QString name;
    bool kept = false;
};

// Compares the paths with links and ".." resolved, so "/a/b/../x.db" and "/a/x.db" are the same
// when that file exists. A missing file has an empty canonical path and equals nothing, so a new
// export target passes.
bool SameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

RadioDatabase::RadioDatabase(IdeContext& ctx) : context(ctx) {}

QString RadioDatabase::WorkingFile()
{
    return AppPath(QStringLiteral("database.db"));
}

QString RadioDatabase::TemplateFile()
{
    return AppPath(QStringLiteral("SQL/restore.db"));
}

bool RadioDatabase::ExecSql(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(context.session.Database());
    return RunSql(query, sql, values, {.commandPrefix = QStringLiteral("MAIN - ")});
}

bool RadioDatabase::OpenDatabase(const QString& path)
{
    // Has to come before Close(): onClosing is told only while a session is open, and can then
    // still write to it.
    Closing();
    context.session.Close();
    if (attachListActions)
        attachListActions(false);
    context.radioList->Reset();
    // Set before the open is tried and kept when it fails, so the path names the working database
    // only while the session is open.
    context.databasePath = path;
    if (!context.session.Open(path)) {
        AppLog::Write("MAIN - Can't create or open database file\r\n");
        Prompts::current().message(Prompts::Box::Exclamation, QStringLiteral("Can't create or open database file\n"));
        NoWorkingDatabase(QStringLiteral("No radio database is open."));
        if (onOpened)
            onOpened();
        return false;
    }
    // SQLite opens any file; only reading the radio table tells a radio database from a
    // text file, a damaged file or a database of something else. The file is closed
    // before the error box shows: nothing that runs while the box is up reaches it.
    QSqlError error;
    // Because a place for the error is given, RunSql does not report it, and the user sees one
    // report, after the close.
    if (!RefreshRadioList(&error)) {
        context.session.Close();
        context.radioList->Reset();
        ReportSqlError(error, kRadioListQuery, QString());
        AppLog::Write(QStringLiteral("MAIN - Not a radio database: ") + path + QStringLiteral("\r\n"));
        NoWorkingDatabase(QStringLiteral("No radio database is open: ") + path +
                          QStringLiteral(" is not a radio database."));
        if (onOpened)
            onOpened();
        return false;
    }
    AppLog::Write(QStringLiteral("MAIN - Database imported sucessfully. ") + path + QStringLiteral("\r\n"));
    if (attachListActions)
        attachListActions(true);
    if (enableExport)
        enableExport(true);
    if (onOpened)
        onOpened();
    return true;
}

// CreateFromTemplate calls this and closes the session before it calls OpenDatabase, whose own
// call then finds nothing open. So onClosing runs once for each database that is closed.
void RadioDatabase::Closing()
{
    if (onClosing && context.session.IsOpen())
        onClosing();
}

void RadioDatabase::NoWorkingDatabase(const QString& status)
{
    context.statusBar->setText(status);
    if (enableExport)
        enableExport(false);
}

// A failed read returns before Fill, so the list keeps the rows it had; OpenDatabase empties it
// itself.
bool RadioDatabase::RefreshRadioList(QSqlError* failure)
{
    // The rows are collected first, and the block ends the query before the list is filled.
    QList<RadioRecord> radios;
    {
        QSqlQuery query(context.session.Database());
        if (!RunSql(query, kRadioListQuery, {},
                    {.commandPrefix = QStringLiteral("CONFIG - "), .reportErrors = failure == nullptr})) {
            if (failure)
                *failure = query.lastError();
            return false;
        }
        while (query.next()) {
            const QSqlRecord r = query.record();
            radios.append({.id = r.value(QStringLiteral("ID")).toInt(),
                           .name = r.value(QStringLiteral("R_NAME")).toString(),
                           .mac = r.value(QStringLiteral("MAC")).toString(),
                           .state = r.value(QStringLiteral("STATE")).toString(),
                           .script = r.value(QStringLiteral("SCRIPT")).toString(),
                           .location = r.value(QStringLiteral("LOCATION")).toString()});
        }
    }
    context.radioList->Fill(radios);
    return true;
}

void RadioDatabase::ImportDatabase()
{
    const QString path = Prompts::current().fileName(Prompts::FileMode::Open, QStringLiteral("Open Nimbrel code file..."),
                                                      QDir::currentPath(), kDatabaseTypes);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(WorkingFile())) {
        if (!Prompts::current().okCancel(QStringLiteral("Do you wish to overwrite the current database?")))
            return;
        // The chosen file is used in place; "database.db" itself stays as it is.
        AppLog::Write(QStringLiteral("MAIN - Database is overwritten: ") + path + QStringLiteral("\r\n"));
    }
    // SQLite by default creates a file that is missing, so a mistyped name is dropped here.
    if (!QFileInfo::exists(path))
        return;
    if (!OpenDatabase(path))
        return;
    context.statusBar->setText(QStringLiteral("Database is opened. ") + path);
    AppLog::Write(QStringLiteral("MAIN - Database is opened: ") + path + QStringLiteral("\r\n"));
}

void RadioDatabase::ExportDatabase()
{
    // Tested before the file dialog, so that nobody picks a name for nothing. ExportDatabaseTo
    // tests again because it can be called directly, and it takes the empty path of a cancelled
    // dialog as no export.
    if (!context.session.IsOpen()) {
        Problem(QStringLiteral("There is no database to export."));
        return;
    }
    ExportDatabaseTo(Prompts::current().fileName(Prompts::FileMode::Save, QStringLiteral("Export database to"),
                                                 QDir::currentPath(), kDatabaseTypes));
}

void RadioDatabase::ExportDatabaseTo(const QString& path)
{
    if (path.isEmpty())
        return;
    if (!context.session.IsOpen()) {
        Problem(QStringLiteral("There is no database to export."));
        return;
    }
    // The rename below would otherwise replace the file under the open session.
    if (SameFile(path, context.databasePath)) {
        Problem(QStringLiteral("The database can't be exported onto itself: ") + path);
        return;
    }
    // SQLite writes a consistent copy into an empty file beside the target, which then
    // replaces the target as a whole.
    QString failure;
    ExportCopy copy(NewEmptyFileBeside(path, &failure));
    if (copy.name.isEmpty()) {
        Problem(QStringLiteral("Database export failed: ") + path + QStringLiteral(": ") + failure);
        return;
    }
    {
        QSqlQuery query(context.session.Database());
        if (!query.prepare(QStringLiteral("VACUUM INTO ?"))) {
            Problem(QStringLiteral("Database export failed: ") + SqlErrorText(query.lastError()));
            return;
        }
        // VACUUM INTO accepts an existing file only when it is empty, as the one made above is.
        query.addBindValue(copy.name);
        if (!query.exec()) {
            Problem(QStringLiteral("Database export failed: ") + SqlErrorText(query.lastError()));
            return;
        }
    }
    std::error_code error;
    // Takes the place of an existing target. With the error argument it reports a failure instead
    // of throwing, and ExportCopy then removes the copy.
    std::filesystem::rename(copy.name.toStdString(), path.toStdString(), error);
    if (error) {
        Problem(QStringLiteral("Database export failed: ") + path + QStringLiteral(": ") +
                QString::fromStdString(error.message()));
        return;
    }
    copy.kept = true;
    context.statusBar->setText(QStringLiteral("Database exported to ") + path);
}

bool RadioDatabase::CreateFromTemplate()
{
    const QString source = TemplateFile();
    QFile templ(source);
    if (!templ.open(QIODevice::ReadOnly)) {
        Problem(QStringLiteral("The database template is missing: ") + source);
        return false;
    }
    const QByteArray bytes = templ.readAll();
    // Worked out before the session is closed, because afterwards IsOpen() no longer tells which
    // file was in use.
    const QString target = context.session.IsOpen() ? context.databasePath : WorkingFile();
    const bool wasOpen = context.session.IsOpen();
    // The session must not stay open on the file that is being replaced.
    Closing();
    context.session.Close();
    // QSaveFile collects the bytes in a temporary file and replaces the target only in commit(),
    // so a failed or short write leaves the old database in place.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        Problem(QStringLiteral("Can't create the database from the template: ") + target + QStringLiteral(": ") +
                out.errorString());
        // Opened directly, not through OpenDatabase: the file is unchanged and the list was not
        // emptied, so it still shows this file's radios.
        if (wasOpen)
            context.session.Open(target);
        return false;
    }
    return OpenDatabase(target);
}
