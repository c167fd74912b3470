#pragma once
// Every message box, input dialog and file selector of the program, and the opening of
// documents and web addresses, go through Prompts, so tests can install a scripted
// answerer instead of the Qt dialogs. Texts are shown as plain text.

#include <QString>
#include <QStringList>

// The file type of a file selector that lists every file. Its mask is "*": on this
// platform "*.*" hides the names without a dot.
inline const QString kAllFilesType = QStringLiteral("All files (*)");

class Prompts {
public:
    enum class Box { Information, Exclamation, Error };
    enum class Field { Text, Integer, Number, NumberArray };
    enum class FileMode { Open, Save };

    virtual ~Prompts() = default;

    // The Qt dialogs, unless a test has installed another answerer.
    static Prompts& current();
    // Installs prompts (not owned) for every later call; nullptr restores the Qt dialogs.
    static void install(Prompts* prompts);

    virtual void message(Box box, const QString& text) = 0;
    virtual bool okCancel(const QString& text) = 0;
    virtual bool yesNo(const QString& text) = 0;
    // 1 yes, 0 no, -1 cancel.
    virtual int yesNoCancel(const QString& text) = 0;
    // The text of the input field when the dialog ends, by OK or by closing it.
    virtual QString input(Field field, const QString& title, const QString& prompt) = 0;
    // The position of the chosen entry, or -1 when none was chosen.
    virtual int choose(const QString& title, const QString& prompt, const QStringList& entries) = 0;
    // The chosen path, or empty when cancelled. Filters as "Name (mask)".
    virtual QString fileName(FileMode mode, const QString& title, const QString& folder, const QStringList& filters) = 0;
    // Opens a local file with the system's viewer for its type; false when that failed.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a web address in the system's browser; false when that failed. Callers check
    // that the address is one to open (the register window opens http and https only).
    virtual bool openWebAddress(const QString& url) = 0;
};
