#pragma once
// The register configuration window (panel 0 of the main window, tab "CONFIG"). It shows
// the parameters of the radio selected in the radio list, one grid row per parameter of
// the register map (TABLE_TEMPLATE) that the admin level and the category show, and
// talks to that radio, local or remote: single reads and writes, a read of all
// registers, transfers between its memories, factory and software reset. Values read
// are kept per radio in the database (TABLE_REGISTER) and shown again at selection.
//
// Requests travel as expectations on the link with the radio ID and the register offset
// (or transfer action) in arg1 and arg2. Selecting another radio withdraws this window's
// pending reads and ends a read-all; writes, transfers and a factory reset already sent
// complete and report.
//
// A radio is its ID and MAC in the working database. Another database, or an edit or
// delete of a radio, ends what the window knew of it: the window lets go of a radio that
// is no longer the list's, and the register bytes it kept for writing are forgotten. So
// does the port closing or opening: another radio may be on it then.
//
// Everything here runs on the GUI thread.

#include "radioproto/registertemplate.h"
#include "radioproto/remoteaddress.h"
#include "radiotools/regconfig/registerstore.h"
#include "ui_configradiolayout.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class GenericMessage;
struct IdeContext;

class ConfigRadioLayout : public QWidget, public Ui::ConfigRadioLayout {
    Q_OBJECT
public:
    explicit ConfigRadioLayout(QWidget* parent = nullptr);
    ~ConfigRadioLayout() override;

    // The main window's checks on the radio list: a local radio is listed; a local and a
    // gateway radio are listed. Each shows its own hint when it fails.
    std::function<bool()> WhenCheckLocal;
    std::function<bool()> WhenCheckGateway;

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Takes over the radio under the radio list's cursor and rebuilds the grid with its
    // stored values (the blank gateway slot keeps the previous radio).
    void RadioSelected();
    // Refills the category filter for the admin level in force, selects its first entry
    // and rebuilds the grid.
    void FillFilterList();
    // The working database is about to be closed: reads end, and what was read is stored
    // in it (or a box says why not) while it is still the one the values were read for.
    void DatabaseClosing();
    // Another working database is open (or none could be): its radio IDs name other
    // radios, so the window lets go of its radio and of all it read and knew, and fills
    // the grid from the new map.
    void DatabaseChanged();
    // The port was closed or opened: the radio on it may be another one now. The register
    // bytes kept for writing are forgotten, and a read-all ends (storing what it read).
    void PortChanged();
    // The radio with this ID was edited, deleted or given another role: its register
    // bytes are read anew before a write, and the window takes its radio again from the
    // list (letting go of it when it is gone). When the radio is now reached another way,
    // a read-all ends as at a radio switch and the grid shows the stored values again.
    void RadioChanged(int id);

    // The grid's rows from the map, then the radio's stored values on them.
    void FillGrid();
    void LoadStoredValues(int radio);

    // The requests (buttons and grid rows).
    void ReadRegister(int radio, int templateId);
    void WriteRegister(int radio, int offset);
    void ReadAll();
    // action: 0 RAM -> TMP, 1 TMP -> RAM, 2 TMP -> EEPROM, 3 factory setting.
    void TransferConfig(int action, int timeoutMs);
    // After a yes: the guard value into register 0x81, then the factory transfer; the
    // radio is reset 5 s after it answers.
    void ResetToFactory();
    // After an OK: a reset of the radio.
    void SoftwareReset();
    // Stores the values read since the last save; false (values kept) when that failed.
    bool SaveToDatabase();

    // A local radio (and a gateway) is listed; otherwise a hint shows over the radio list.
    bool IsLocalListed();
    bool IsGatewayListed();

    // The visible parameters in grid order: row i shows Templates()[i].
    const QList<RegisterTemplate>& Templates() const { return templates; }
    const QList<RegisterValue>& PendingValues() const { return pendingValues; }
    bool ReadAllRunning() const { return chain.running; }
    int TransferBlink() const { return transferBlink; }

    int radioId = 0;
    QString radioMac;
    QString radioName;
    QString radioLocation;
    QString radioState;

private:
    // What the status bar was told when the radio was selected; taken back with the radio.
    QString selectedStatus;
    // The radio a request goes to, as it was when the request was made.
    struct Target {
        int id = 0;
        QString mac;
        std::optional<RemoteAddress> remote;
        int database = 0;   // the databaseEpoch the request was made in
        bool IsRemote() const { return remote.has_value(); }
    };

    // A register's bytes as read from one radio, or written to it and confirmed.
    struct KnownRegister {
        QString mac;
        QByteArray bytes;
    };

    struct ReadAllChain {
        bool running = false;
        int run = 0;             // tells the replies of an ended chain apart
        int index = 0;           // grid row of the next step
        bool failed = false;     // some register did not answer in this run
        int failedInRow = 0;
        QSet<int> done;          // offsets read, or given up, in this run
        QList<int> rows;         // template IDs of the grid the chain walks
        QString pendingStep;     // expectation name of the step awaiting its reply
        Target target;
    };

    using Reply = std::function<void(const GenericMessage&)>;

    void RebuildGrid();
    void ShowRadio();
    void DropRadio();
    // Values read but not stored yet: with Auto Save on they wait for a save that takes
    // them; without it each new request starts them afresh (a transfer to EEPROM stores
    // those of the last read).
    void RestartPendingValues();
    void RowEdited(int row);
    // Shows a value read or stored in the row's editor, as no edit of the user's.
    void ShowEditorValue(int row, const QString& value);
    // The row's editor shows this value (a drop list: the item of this raw value).
    bool EditorShows(int row, const QString& value) const;
    // The selected radio as requests address it; nothing, with a status text, when no
    // radio is selected or a remote radio's MAC is no radio address.
    std::optional<Target> SelectedTarget();
    bool LinkUp() const;
    // The link is up; otherwise the status bar says it must be connected.
    bool RequireLink();
    static bool Pass(const std::function<bool()>& gate) { return !gate || gate(); }
    void ShowHint(const QString& richText);
    void Status(const QString& text);
    void Expect(const QByteArray& pattern, int timeoutMs, const QString& name, int arg1, int arg2, Reply onReply,
                Reply onTimeout);
    void Send(const Target& to, std::uint8_t command, const QByteArray& arguments);

    void RegisterToWidgets(const Target& from, int offset, const QByteArray& payload);
    // Shows the row's field decoded from its register's bytes, "UPDATED"; the value text,
    // or nothing (the row marked "ERROR") when the bytes do not hold the field.
    std::optional<QString> ShowField(int row, const QByteArray& bytes);
    // A rebuilt grid shows what is known of the radio's registers in every row it has.
    void ShowKnownRegisters();
    void Know(const Target& from, int offset, const QByteArray& bytes);
    void Forget(int radio);
    void MarkFailed(int offset);
    int RegisterLength(int offset) const;

    void ReadAllStep(int run);
    void ReadAllReply(int run, const GenericMessage& reply, bool answered);
    void FinishReadAll();
    void EndReadAll(const QString& text);
    // Withdraws this window's pending reads and its read-all; true when a read-all ended.
    bool CancelReads();
    void ForgetRead(const QString& name);

    void SendTransfer(const Target& to, int action, int timeoutMs);
    void SendReset(const Target& to);
    void WriteRegisterBytes(const Target& to, std::uint8_t offset, const QByteArray& bytes);
    void StartBlink();
    void BlinkStep();
    void StopBlink();

    void OpenWebAddress(const QString& key);

    IdeContext* context = nullptr;
    // Every template of the map in map order, and the visible ones in grid order.
    QList<RegisterTemplate> mapTemplates;
    QList<RegisterTemplate> templates;
    // Pending single reads: expectation name to how many are outstanding.
    QHash<QString, int> pendingReads;
    // A register's bytes per (radio, offset), as last read or written and confirmed.
    QHash<std::pair<int, int>, KnownRegister> knownRegisters;
    // Template IDs of the rows whose editor still shows the map's default: a value nobody
    // chose, read or stored, which a write does not send.
    QSet<int> defaultShown;
    // Counts the working databases opened; a reply to a request made in another one
    // changes nothing here.
    int databaseEpoch = 0;
    // A save runs (its error box may be up): further saves wait.
    bool saving = false;
    QList<RegisterValue> pendingValues;
    ReadAllChain chain;
    QTimer readAllTimer;
    int transferBlink = 0;
    QTimer blinkTimer;
};
