#pragma once
// The five commands that keep the radio table: add, edit, delete, make the gateway,
// make the local radio. They keep its rules: a MAC is four numbers 0 to 255 and unique,
// at most one radio is "GATEWAY" and at most one "LOCAL"; a change that breaks one is
// refused as a whole.

#include "app/context/radiorecord.h"

#include <QSqlError>
#include <QString>

#include <functional>

class QWidget;
class RadioDatabase;
struct IdeContext;

class RadioCommands {
public:
    RadioCommands(IdeContext& context, RadioDatabase& database, QWidget* dialogParent);

    std::function<void()> onRadioSelected;
    // Before an edit is stored with this project: false (the user kept unsaved edits of
    // the open project) stores nothing. After it was stored: the project opens.
    std::function<bool(const QString&)> confirmProject;
    std::function<void(const QString&)> openProject;
    std::function<void(bool)> attachListActions;
    // After the radio with this ID was edited, deleted or given a role, once the list
    // shows the change.
    std::function<void(int id)> onRadioChanged;

    void NewRadio();
    void EditRadio();
    void DeleteRadio();
    void SetGatewayRadio();
    void SetLocalRadio();
    // A radio is under the list's cursor (not the blank gateway slot).
    bool RowCommandsEnabled() const;

private:
    // Runs the statements as one transaction through the main window's runner; any
    // failure rolls all of them back.
    void Transaction(const QString& first, const QString& second, int id);
    void SelectStored(const QString& mac);
    // Stores an edited radio, taking the gateway or the local role from the others, as
    // one transaction; on failure nothing is changed and the error and statement are given.
    bool StoreEdit(const RadioRecord& radio, QSqlError& error, QString& failed);

    IdeContext& context;
    RadioDatabase& database;
    QWidget* dialogParent;
};
