#pragma once
// The console as its tests meet it: the main window on a fresh program folder with a few
// radios, the CONSOLE tab shown, and, when a test asks, a simulated radio on the link.
// Controls are found by their names and driven with key and mouse events.

#include "app/korvanetgui.h"
#include "app/context/radiorecord.h"
#include "radiotools/console/consolelayout.h"
#include "radiotools/console/trafficview.h"
#include "tools/radiosim/radiosim.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;

namespace ConsoleTest {

RadioRecord Radio(int id, const QString& mac, const char* state, const char* location);
// The local gateway 0.0.0.1 (ID 1) and the remote node 10.1.2.3 (ID 2).
QList<RadioRecord> TwoRadios();
// Bytes for the simulator, written as hexadecimal digits.
radiosim::Bytes SimBytes(const char* hex);
// Frames as lower-case hexadecimal text without blanks, as the simulator logged them.
QByteArrayList Hex(const std::vector<radiosim::Bytes>& frames);
// Chooses a list entry as a user does: a click on the list, a click on the entry in its
// popup; the list's action runs. Empty when the click reached the entry, else what went
// wrong; the action may still have refused the entry.
QString ClickInPopup(QComboBox* list, int index, const std::function<void()>& whileOpen = {});
// The same, and the list shows the entry afterwards.
QString ClickEntry(QComboBox* list, int index, const std::function<void()>& whileOpen = {});
// The same; a failure ends the test program.
void Choose(QComboBox* list, int index);
void Click(QAbstractButton* button);
// Selects the whole text of a field and types over it, key by key.
void TypeOver(QWidget* field, const QString& text);
void Choose(QComboBox* list, const QString& text);
// CONNECT as a user does it: the connect button, then in the serial settings dialog the
// port and the link mode chosen and OK. Empty once the link is open, else what went wrong.
QString ConnectThroughDialog(QWidget& window, const QString& port, const QString& mode);

} // namespace ConsoleTest

class ConsoleRig {
public:
    explicit ConsoleRig(const QList<RadioRecord>& radios = ConsoleTest::TwoRadios(), bool clean = true);
    ~ConsoleRig();

    KorvanetGUI& Window() { return *window; }
    ConsoleLayout& Console() { return window->Console(); }
    IdeContext& Context() { return window->Context(); }
    TrafficView& Traffic() { return window->Console().Traffic(); }

    template <class W>
    W* Find(const char* name) const
    {
        W* w = window->Console().findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // A control of one of the frame-builder panels.
    template <class W>
    W* FindIn(const char* panel, const char* name) const
    {
        QWidget* p = Find<QWidget>(panel);
        W* w = p->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s in %s", name, panel);
        return w;
    }

    void ShowConsole();
    // Puts the radio list's cursor on the radio with this MAC.
    void Select(const QString& mac);
    // Clicks the radio's row in the list, as a user does.
    void ClickRadio(const QString& mac);
    // Opens the Modbus tester from the "Tool" menu with the mouse.
    ModbusPollingTestDialog& OpenModbusTester();
    void ChooseFrameType(int position);
    // Clicks the mode in "Mode :"; whether it was taken is for the test to check.
    void ChooseMode(const QString& mode);
    QString Frame() const;
    QString Status();
    void Click(const char* name);

    // A simulated radio on the link, connected in the API mode and answered.
    radiosim::RadioSim& StartSim(radiosim::RadioSim::Options options = {});
    radiosim::RadioSim& Sim() { return *sim; }
    // Connects in the mode (as the serial dialog's OK does) and waits for the link.
    bool Connect(const char* mode = "API", int timeoutMs = 1000);
    // Connects through the serial settings dialog, its lists chosen with the mouse.
    bool ConnectThroughDialog(const QString& mode, QString* failure = nullptr);
    // Frames the radio received, or sent, in order.
    QByteArrayList Received() const { return ConsoleTest::Hex(sim->Frames(radiosim::LogEntry::Rx)); }

private:
    QTemporaryDir simDir;
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<KorvanetGUI> window;
};
