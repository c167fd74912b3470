#pragma once
// The register configuration window (panel 0 of the main window). So far only what the
// main window calls: the radio it works on, its group filter, and the two gates through
// which it asks the main window whether a local radio and a gateway are listed.

#include <QWidget>

#include <functional>

class QComboBox;
struct IdeContext;

class ConfigRadioLayout : public QWidget {
    Q_OBJECT
public:
    explicit ConfigRadioLayout(QWidget* parent = nullptr);

    std::function<bool()> WhenCheckLocal;
    std::function<bool()> WhenCheckGateway;

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Takes over the radio under the radio list's cursor (the blank gateway slot keeps
    // the previous radio).
    void RadioSelected();
    // Refills the group filter for the admin level in force and selects its first entry.
    void FillFilterList();

    int radioId = 0;
    QString radioMac;
    QString radioName;
    QString radioLocation;
    QString radioState;

private:
    IdeContext* context = nullptr;
    QComboBox* filterRadioConfigDroplist;
};
