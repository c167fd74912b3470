#pragma once
// The working database as the main window keeps it: opening a file and loading the radio
// list from it, another file taken in place (import), a copy written out (export), the
// working file made anew from the template, and the main window's statement runner.

#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <functional>

struct IdeContext;

class RadioDatabase {
public:
    explicit RadioDatabase(IdeContext& context);

    // Attaches (true) or detaches the list's double-click, selection and context menu.
    std::function<void(bool)> attachListActions;
    // Enables (true) or disables the export button.
    std::function<void(bool)> enableExport;
    // Before the working database is closed to open another file (or to be replaced):
    // what belongs in it goes there now.
    std::function<void()> onClosing;
    // After OpenDatabase, whether the file opened or not: radio IDs now name the radios of
    // another database (or none).
    std::function<void()> onOpened;

    // Runs one statement, logged "MAIN - SQL CMD: ..."; errors are shown and logged.
    bool ExecSql(const QString& sql, const QVariantList& values = {});

    // False when the file cannot be opened or holds no readable radio table; the
    // session is then closed, the list empty and export off: no working database.
    bool OpenDatabase(const QString& path);
    // False, with the error shown and logged, when the radio table cannot be read; with
    // failure given, the error is left there for the caller to report.
    bool RefreshRadioList(QSqlError* failure = nullptr);
    void ImportDatabase();
    void ExportDatabase();
    void ExportDatabaseTo(const QString& path);
    // Replaces the working file (database.db when none is open) by a copy of the template
    // and opens it. False, with a message, when the template is missing or the copy
    // fails; the previous working file is then still the one open.
    bool CreateFromTemplate();

    static QString WorkingFile();    // "database.db" in the program folder
    static QString TemplateFile();   // "SQL/restore.db" in the program folder

private:
    // Tells onClosing, when a database is open.
    void Closing();
    // Status bar text, and export off, after a file failed to open as the working database.
    void NoWorkingDatabase(const QString& status);

    IdeContext& context;
};
