#pragma once
// The window of the network's dynamic parameters (panel 3 of the main window, tab "DYN"):
// the DYN block of the radio on the serial port, read ("GET"), written ("SET") and saved
// to EEPROM ("Write to EEPROM": the write, then the paced transfers), shown as a slot
// diagram with the times and power class it gives.
//
// Commands go only to a link asked to connect that is in the API mode: in another mode
// the frames would go out as user data. While a save runs, "SET" and "Write to EEPROM"
// wait for it to end; "GET" stays free. A save that the port's state stops (not
// connected, or closed before the save ended) says what it did not save.
//
// Everything here runs on the GUI thread.

#include "radiotools/dynparams/dynblock.h"
#include "radiotools/dynparams/dynsavechain.h"
#include "ui_dynparameters.h"

#include <QButtonGroup>
#include <QWidget>

#include <array>

class GenericMessage;
class QLabel;
struct IdeContext;

class DynParameters : public QWidget, public Ui::DynParameters {
    Q_OBJECT
public:
    explicit DynParameters(QWidget* parent = nullptr);
    ~DynParameters() override;

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Called when the DYN tab is shown, with the selected radio's ID or -1 (not used):
    // the diagram's texts and the white light.
    void ResetSlotDiagram(int radioId);
    // The lists' and the switch's change handlers, for values set while their signals
    // were blocked (the saved values restored at start).
    void RunChangeHandlers();

    void ReadDyn();
    void WriteDyn();
    void WriteToEeprom();
    // The program is closing: a save under way sends nothing more.
    void EndSave();
    // The port was closed: a save under way ends, sending nothing more (another radio may
    // be on the port when it opens again), and says what it did not save.
    void PortChanged();

    // The values the controls show.
    DynBlock Selected() const;
    bool SaveRunning() const { return writingForSave || chain.IsRunning(); }
    // The name of the picture the status light shows.
    const QString& Light() const { return light; }

private:
    void OnPhaseOutChanged();
    void OnPhaseInChanged();
    void OnReduxChanged();
    void UpdateEstimates();

    // The link is asked to connect and in the API mode; otherwise nothing may be sent
    // (a status text says why when the mode is wrong).
    bool MaySend();
    void SendWrite(bool thenSave);
    void WriteAnswered(const GenericMessage& reply, bool thenSave);
    void WriteFailed(bool thenSave);
    // A save that cannot write the block: says why (a sentence) and shows the red light.
    void SaveNotWritten(const QString& why);
    void ReadAnswered(const QByteArray& payload);
    void SetSaving(bool saving);

    void ShowLight(const QString& name);
    void Status(const QString& text);

    IdeContext* context = nullptr;
    std::array<QLabel*, 4> outSlots{};
    std::array<QLabel*, 4> inSlots{};
    QButtonGroup reduxSwitch;
    DynSaveChain chain;
    bool writingForSave = false;
    QString light;
};
