/*
 * Changes TABLE_RADIO by SQL for the radio under the list's cursor, or for a new one, and then
 * reloads the list from the table. Adding and editing run one RadioInfo dialog in a loop, so a
 * refused MAC or statement brings it back with its entries kept. Giving a radio a role that others
 * may hold clears it from all rows first, inside a transaction. The callbacks are optional; those
 * about the list and the changed radio run after the reload, those about the project before it.
 */
#include "radiocommands.h"

#include "app/context/idecontext.h"
#include "app/context/macaddress.h"
#include "app/context/projectfolders.h"
#include "app/radiodatabase.h"
#include "app/radioinfo.h"
#include "app/context/radiolist.h"
#include "app/context/sqlrunner.h"
#include "comm/prompts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSqlRecord>

#include <optional>

namespace {

// The exact texts stored in the STATE and LOCATION columns. The SQL in the methods below spells
// them out again, so a changed text must change there too.
const QString kGateway = QStringLiteral("GATEWAY");
const QString kNode = QStringLiteral("NODE");
const QString kLocal = QStringLiteral("LOCAL");
const QString kRemote = QStringLiteral("REMOTE");
const QString kDuplicateMac = QStringLiteral("MAC address is already in the list!");

// SQLite refused the row because another one has its MAC.
bool IsDuplicate(const QSqlError& error)
{
    // 2067 is SQLite's extended code for a unique constraint, 19 + 8 * 256. The primary code 19
    // stands for any constraint, a NOT NULL column too, so there the message text has to name
    // UNIQUE.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("2067") ||
           (code == QLatin1String("19") && error.databaseText().contains(QLatin1String("UNIQUE")));
}

void Exclaim(const QString& text)
{
    Prompts::current().message(Prompts::Box::Exclamation, text);
}

// Runs the dialog until it is cancelled (nothing) or OK'd with a MAC that passes the
// rules (that MAC, without leading zeros); a MAC that breaks one says which.
std::optional<QString> AcceptedMac(RadioInfo& dialog)
{
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The MAC is checked only after OK, and an empty message means that it passed.
        const QString rule = MacRuleMessage(dialog.Mac()->text());
        if (rule.isEmpty())
            return CanonicalMac(dialog.Mac()->text());
        Exclaim(rule);
    }
}

// Statements whose outcome decides the command, not logged (the probes of NewRadio).
bool Quiet(QSqlQuery& query, const QString& sql)
{
    return RunSql(query, sql, {}, {.logStatement = false, .reportErrors = false});
}

} // namespace

// The context and the database are kept as references and must outlive this object.
RadioCommands::RadioCommands(IdeContext& ctx, RadioDatabase& db, QWidget* parent)
    : context(ctx), database(db), dialogParent(parent)
{
}

bool RadioCommands::RowCommandsEnabled() const
{
    const int row = context.radioList->CursorRow();
    return row >= 0 && context.radioList->Key(row) >= 0;
}

// Looks the MAC up in the list, so the list must have been reloaded since the row was stored.
void RadioCommands::SelectStored(const QString& mac)
{
    RadioList* list = context.radioList;
    const int row = list->FindMac(mac);
    if (row > 0) {
        // The list's own signals are held back during the move, so that the selection is reported
        // once, by the call below.
        const QSignalBlocker blocker(list);
        list->SetCursorRow(row);
    }
    if (onRadioSelected)
        onRadioSelected();
}

// Works in three stages: get an open database, find out which roles are still free, then run the
// dialog until the row is inserted or the user cancels.
void RadioCommands::NewRadio()
{
    bool fresh = false;
    if (!context.session.IsOpen()) {
        // Adding the first radio without a working database (none at start, or a file
        // that turned out not to be a radio database): "database.db" is opened when it
        // is there and made from the template otherwise. A "database.db" that is not a
        // radio database is left as it is; opening it says why nothing can be added.
        const QString working = RadioDatabase::WorkingFile();
        if (QFileInfo::exists(working)) {
            if (!database.OpenDatabase(working))
                return;
        } else if (!database.CreateFromTemplate()) {
            return;
        } else {
            fresh = true;
        }
        context.statusBar->setText(QStringLiteral("Database is opened. ") + working);
    }
    bool empty;
    {
        // The block ends the query before CreateFromTemplate closes the session and replaces the
        // file.
        QSqlQuery probe(context.session.Database());
        if (!Quiet(probe, QStringLiteral("select * from TABLE_RADIO ORDER BY ID ASC LIMIT 1;")))
            return;
        empty = !probe.next();
    }
    // An open database without radios is replaced by the template. One that was made from the
    // template a moment ago is used as it is.
    if (empty && !fresh && !database.CreateFromTemplate())
        return;
    bool hasGateway, hasLocal;
    {
        QSqlQuery query(context.session.Database());
        if (!Quiet(query, QStringLiteral("select * from TABLE_RADIO where STATE='GATEWAY';")))
            return;
        hasGateway = query.next();
        if (!Quiet(query, QStringLiteral("select * from TABLE_RADIO where LOCATION='LOCAL';")))
            return;
        hasLocal = query.next();
    }

    RadioInfo dialog(dialogParent);
    // A role that is taken is not offered, so the insert need not take one from another radio:
    // with a gateway in the table the choice is NODE alone, without one it is GATEWAY,
    // preselected, or NODE.
    const QStringList states = hasGateway ? QStringList{kNode} : QStringList{kGateway, kNode};
    const QStringList locations = hasLocal ? QStringList{kRemote} : QStringList{kLocal, kRemote};
    RadioInfo::SetEntries(dialog.State(), states, states.first());
    RadioInfo::SetEntries(dialog.Location(), locations, locations.first());
    const QStringList projects = ProjectFolders();
    // Without project folders value(0) is an empty text and nothing is selected.
    RadioInfo::SetEntries(dialog.Script(), projects, projects.value(0));

    QString mac;
    for (;;) {
        const std::optional<QString> accepted = AcceptedMac(dialog);
        if (!accepted)
            return;
        mac = *accepted;
        QSqlQuery insert(context.session.Database());
        const QString sql =
            QStringLiteral("insert into TABLE_RADIO (R_NAME, MAC, STATE, SCRIPT, LOCATION) values (?, ?, ?, ?, ?);");
        const QVariantList values = {dialog.Name()->text(), mac, dialog.State()->currentText(),
                                     dialog.Script()->currentText(), dialog.Location()->currentText()};
        // RunSql does not report errors here because a duplicate MAC gets its own message; the
        // other errors are reported below.
        if (RunSql(insert, sql, values, {.logStatement = false, .reportErrors = false}))
            break;
        if (IsDuplicate(insert.lastError()))
            Exclaim(kDuplicateMac);
        else
            ReportSqlError(insert.lastError(), SqlForLog(sql, values), QStringLiteral("MAIN - "));
    }
    database.RefreshRadioList();
    if (attachListActions)
        attachListActions(true);
    SelectStored(mac);
}

// The record is read anew from the table, not taken from the list. The ID is fixed at the start
// and addresses the row throughout, so the MAC itself can be edited.
void RadioCommands::EditRadio()
{
    RadioList* list = context.radioList;
    const int row = list->CursorRow();
    if (row < 0 || list->rowCount() == 0)
        return;
    QStringList projects = ProjectFolders();
    const int id = list->Key(row);
    if (id < 0)
        return;

    RadioRecord radio;
    {
        QSqlQuery load(context.session.Database());
        if (!RunSql(load, QStringLiteral("select * from TABLE_RADIO where TABLE_RADIO.ID = ?;"), {id},
                    {.commandPrefix = QStringLiteral("RADIO - "), .errorPrefix = QStringLiteral("RADIO - ")}))
            return;
        if (!load.next())
            return;
        const QSqlRecord r = load.record();
        radio = {.id = id,
                 .name = r.value(QStringLiteral("R_NAME")).toString(),
                 .mac = r.value(QStringLiteral("MAC")).toString(),
                 .state = r.value(QStringLiteral("STATE")).toString(),
                 .script = r.value(QStringLiteral("SCRIPT")).toString(),
                 .location = r.value(QStringLiteral("LOCATION")).toString()};
    }

    RadioInfo dialog(dialogParent);
    dialog.Name()->setText(radio.name);
    dialog.Mac()->setText(radio.mac);
    // Both roles are offered, unlike in NewRadio, because StoreEdit takes a role away from its
    // present holder.
    RadioInfo::SetEntries(dialog.State(), {kGateway, kNode}, radio.state);
    RadioInfo::SetEntries(dialog.Location(), {kLocal, kRemote}, radio.location);
    // A stored project without its folder stays selectable, so that an edit does not
    // change it unasked; a stored name that is no plain folder name is not offered.
    if (IsPlainFolderName(radio.script) && !projects.contains(radio.script))
        projects.append(radio.script);
    // A stored name that is not among the entries leaves the list without a selection.
    RadioInfo::SetEntries(dialog.Script(), projects, radio.script);

    QString mac;
    for (;;) {
        const std::optional<QString> accepted = AcceptedMac(dialog);
        if (!accepted)
            return;
        mac = *accepted;
        const RadioRecord edited = {.id = id,
                                    .name = dialog.Name()->text(),
                                    .mac = mac,
                                    .state = dialog.State()->currentText(),
                                    .script = dialog.Script()->currentText(),
                                    .location = dialog.Location()->currentText()};
        // The panel's label, the stored project and the open project must not disagree:
        // an edit whose project the panel cannot open now is not stored, and a refused
        // one opens nothing.
        if (confirmProject && !confirmProject(edited.script))
            return;
        QSqlError error;
        QString failed;
        if (StoreEdit(edited, error, failed)) {
            if (openProject)
                openProject(edited.script);
            break;
        }
        if (IsDuplicate(error))
            Exclaim(kDuplicateMac);
        else
            ReportSqlError(error, failed, QStringLiteral("RadioInfo - "));
    }
    database.RefreshRadioList();
    if (onRadioChanged)
        onRadioChanged(id);
    SelectStored(mac);
    if (attachListActions)
        attachListActions(true);
}

// Making radio 7 the gateway first sets every row to NODE and then writes row 7 with GATEWAY; the
// other order would wipe out the new role. If another row holds the new MAC, the last statement
// fails and the rollback gives the old gateway its role back. An edit to NODE leaves the STATE of
// the other rows alone.
bool RadioCommands::StoreEdit(const RadioRecord& radio, QSqlError& error, QString& failed)
{
    // A copied QSqlDatabase stands for the same connection, so the queries made from db run inside
    // this transaction.
    QSqlDatabase db = context.session.Database();
    if (!db.transaction()) {
        error = db.lastError();
        failed = QStringLiteral("BEGIN TRANSACTION;");
        return false;
    }
    const auto run = [&](const QString& sql, const QVariantList& values, const SqlReport& report) {
        QSqlQuery query(db);
        if (RunSql(query, sql, values, report))
            return true;
        error = query.lastError();
        failed = SqlForLog(sql, values);
        return false;
    };
    const SqlReport quiet{.logStatement = false, .reportErrors = false};
    // The chain stops at the first failure, so error and failed belong to the statement that
    // caused it.
    bool ok = (radio.state != kGateway || run(QStringLiteral("update TABLE_RADIO set STATE='NODE';"), {}, quiet)) &&
              (radio.location != kLocal || run(QStringLiteral("update TABLE_RADIO set LOCATION='REMOTE';"), {}, quiet)) &&
              run(QStringLiteral("update TABLE_RADIO set R_NAME=?, MAC=?, STATE=?, SCRIPT=?, LOCATION=? where ID=?;"),
                  {radio.name, radio.mac, radio.state, radio.script, radio.location, radio.id},
                  {.commandPrefix = QStringLiteral("RadioInfo - "), .reportErrors = false});
    if (ok && !db.commit()) {
        error = db.lastError();
        failed = QStringLiteral("COMMIT;");
        ok = false;
    }
    // This covers a failed COMMIT too, which can leave the transaction open. The error was read
    // before, because a rollback may replace db.lastError().
    if (!ok)
        db.rollback();
    return ok;
}

void RadioCommands::DeleteRadio()
{
    RadioList* list = context.radioList;
    const int row = list->CursorRow();
    if (row < 0 || list->Key(row) < 0)
        return;
    const int id = list->Key(row);
    if (!Prompts::current().yesNo(QStringLiteral("Delete the radio entry from the list?")))
        return;
    // Only a gateway row brings the second question; No to either one leaves the table alone.
    if (list->Tag(row, RadioList::RoleColumn).toLower() == QLatin1String("gateway") &&
        !Prompts::current().yesNo(QStringLiteral(
            "This is the gateway. You need a gateway to send remote command. Do you still wish to remove it?")))
        return;
    database.ExecSql(QStringLiteral("delete from TABLE_RADIO where ID=?;"), {id});
    database.RefreshRadioList();
    if (onRadioChanged)
        onRadioChanged(id);
}

// Nothing is changed when BEGIN fails. After it, the chain stops at the first failure, a failed
// COMMIT included, and ROLLBACK follows. The first statement takes no values, the second takes the
// ID. The reload runs in either case, so that the list follows the table.
void RadioCommands::Transaction(const QString& first, const QString& second, int id)
{
    if (database.ExecSql(QStringLiteral("BEGIN TRANSACTION;"))) {
        if (!(database.ExecSql(first) && database.ExecSql(second, {id}) &&
              database.ExecSql(QStringLiteral("COMMIT;"))))
            database.ExecSql(QStringLiteral("ROLLBACK;"));
    }
    database.RefreshRadioList();
    if (onRadioChanged)
        onRadioChanged(id);
}

void RadioCommands::SetGatewayRadio()
{
    // With an ID that no row has, the first statement would clear the gateway role everywhere, the
    // second would match nothing, and the commit would keep that.
    if (!RowCommandsEnabled())
        return;
    Transaction(QStringLiteral("update TABLE_RADIO set STATE='NODE';"),
                QStringLiteral("update TABLE_RADIO set STATE='GATEWAY' where ID=?;"),
                context.radioList->Key(context.radioList->CursorRow()));
}

void RadioCommands::SetLocalRadio()
{
    // The same guard as in SetGatewayRadio, here for the LOCAL role.
    if (!RowCommandsEnabled())
        return;
    Transaction(QStringLiteral("update TABLE_RADIO set LOCATION='REMOTE';"),
                QStringLiteral("update TABLE_RADIO set LOCATION='LOCAL' where ID=?;"),
                context.radioList->Key(context.radioList->CursorRow()));
}
