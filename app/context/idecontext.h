#pragma once
// The record through which the main window and its panels share state. The main window
// owns it, fills its pointers and callbacks while it is built and hands its address to
// every panel. Only the main window's handlers (the console's link-mode choice among
// them), the serial settings dialog and the code panel's switch to API write it. GUI
// thread only.

#include "app/context/dbsession.h"

#include <QString>
#include <QStringList>

#include <functional>

class EventDrivenSerialIface;
class QLabel;
class RadioList;

struct IdeContext {
    EventDrivenSerialIface* serial = nullptr;
    QLabel* statusBar = nullptr;
    RadioList* radioList = nullptr;
    // The hint shown over the radio list.
    QLabel* banner = nullptr;
    // Shows a rich text in that hint for 6 s; a later hint, whoever shows it, restarts the 6 s.
    std::function<void(const QString& richText)> showBanner;
    std::function<void()> onNewRadio;
    std::function<void()> onSerialSettings;
    // Reply time-out of requests on the link; set by the serial settings dialog.
    int linkTimeoutMs = 10000;
    bool cts = true;
    // The radio last selected in the list.
    QString radioState;
    QString radioLocation;
    QString radioName;
    QString radioMac;
    int radioId = -1;
    DbSession session;
    QString databasePath;
    std::function<void()> onShowConfig;
    std::function<void()> onShowConsole;
    std::function<void()> onShowCode;
    std::function<void()> onShowDyn;
    // "API", "TRANSPARENT" or "MODBUS".
    QString linkMode;
    int adminLevel = 0;
    QStringList linkModes;
    // Enters a link mode chosen by the user and sets linkMode; false, with the reason in
    // the status bar, when it is refused: linkMode then stays the mode in force.
    std::function<bool(const QString&)> onLinkModeChosen;

    // True when the link speaks the mode: it is linkMode and the frame parser of that
    // mode is in force. Whatever set the mode or the parser, a sender that needs the mode
    // asks this.
    bool LinkIn(const QString& mode) const;
    // Takes back a status text whose state has ended, unless a later text replaced it.
    void WithdrawStatus(const QString& text) const;
};
