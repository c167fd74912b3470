#pragma once
// The register window as a user meets it: the main window on a database of four radios,
// connected in API mode to a simulated network (the local radio 0.0.0.1 and the remote
// 10.20.30.40 and 10.1.2.3; the fourth radio, 10.9.9.9, never answers), with the CONFIG
// tab shown. Dialogs are answered by a ScriptedPrompts.

#include "app/korvanetgui.h"
#include "app/context/radiorecord.h"
#include "comm/scriptedprompts.h"
#include "radiotools/regconfig/configradiolayout.h"
#include "tools/radiosim/radiosim.h"

#include <QByteArrayList>
#include <QTemporaryDir>

#include <memory>

class QWidget;

// ScriptedPrompts whose message boxes stay up for a while, as a user reads them: the
// program's event loop runs meanwhile. Counts the boxes up at once.
class HarnessPrompts : public ScriptedPrompts {
public:
    int boxMs = 0;
    int mostOpen = 0;
    void message(Box box, const QString& text) override;

private:
    int open = 0;
};

class ConfigHarness {
public:
    enum Radio { Local = 1, Gateway = 2, Node = 3, Lost = 4 };

    static QList<RadioRecord> DefaultRadios();

    // Builds the program folder and database, starts the network and the window, and
    // (when connect) connects with this reply time-out and waits for the API mode.
    void Start(int timeoutMs = 400, const QList<RadioRecord>& radios = DefaultRadios(), bool connect = true);
    void Stop();

    KorvanetGUI& Window() { return *window; }
    ConfigRadioLayout& Panel() { return window->ConfigRadio(); }
    radiosim::RadioSim& Sim() { return *sim; }
    HarnessPrompts& Prompts() { return *prompts; }
    QString Status() const;
    // The working database: "database.db", or the file imported.
    QString DatabasePath() const;
    // Imports the file through the list's import button, confirming the question.
    void ImportDatabase(const QString& path);
    // DISCONNECT with the connect button; CONNECT through the serial settings dialog (the
    // simulated port, API), waiting for the API mode.
    void Disconnect();
    void Connect();
    // Another radio on the port, the program's port closed: the network starts again with
    // a local radio whose memories hold these bytes at these offsets.
    void ReplaceLocalRadio(const std::map<int, radiosim::Bytes>& registers);

    void Select(int radioId);
    // A mouse click on the radio's row in the radio list.
    void ClickRadio(int radioId);
    // The radio's row in the radio list.
    int ListRow(int radioId) const;
    void SetAdminLevel(int level);
    void SetCategory(const QString& category);
    // As a user does it: About > Admin mode with the mouse, the password typed, OK.
    void EnterAdminPassword(const QString& password);
    // The category clicked in the filter's popup.
    void ChooseCategory(const QString& category);

    // Grid rows.
    int Row(const QString& label) const;
    void ClickCell(int row, int column);
    void ClickRead(int row);
    void ClickWrite(int row);
    void SetEditor(int row, const QString& value);   // a drop list takes the raw value
    // Opens the row's drop list with a click and clicks the item of this raw value.
    void ChooseInList(int row, const QString& raw);
    QString EditorText(int row) const;               // a drop list gives its raw value

    // What the simulated network received since the last ClearReceived, one payload a
    // line in hexadecimal ("0300300403").
    QByteArrayList Received() const;
    bool WaitReceived(const QByteArray& payloadHex, int ms = 2000) const;
    void ClearReceived() { sim->ClearLog(); }
    // A simulated radio's memory.
    QByteArray Memory(int radio, int location, int offset, int count);
    void Poke(int radio, int location, int offset, const QByteArray& bytes);

    // The stored values of a radio: "TEMPLATE_ID=R_VALUE/STATUS_ID", by template ID; in
    // the working database, or in that file.
    QStringList Stored(int radioId, const QString& file = {}) const;
    void ExecSql(const QString& sql) const;

private:
    void StartSim(const radiosim::RadioProfile& local);

    QTemporaryDir simDir;
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<HarnessPrompts> prompts;
    std::unique_ptr<KorvanetGUI> window;
};
