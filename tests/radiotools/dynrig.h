#pragma once
// The DYN window as its tests meet it: the console's rig (the main window on a fresh
// program folder with the local radio 0.0.0.1 and the remote 10.1.2.3, and a simulated
// radio when asked), with the DYN tab shown.

#include "consolerig.h"
#include "radiotools/dynparams/dynparameters.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace DynTest {

inline DynParameters& Panel(ConsoleRig& rig)
{
    return rig.Window().DynParams();
}

template <class W>
W* Find(ConsoleRig& rig, const char* name)
{
    W* w = Panel(rig).findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

inline void ShowDyn(ConsoleRig& rig)
{
    QTest::mouseClick(rig.Window().findChild<QPushButton*>(QStringLiteral("dynParametersButton")), Qt::LeftButton);
}

inline void Choose(ConsoleRig& rig, const char* list, const QString& entry)
{
    ConsoleTest::Choose(Find<QComboBox>(rig, list), entry);
}

inline void Click(ConsoleRig& rig, const char* name)
{
    QTest::mouseClick(Find<QAbstractButton>(rig, name), Qt::LeftButton);
}

// Chooses phase out, phase in, hops, redux ("Disabled" or "Enabled") and the duty cycle
// as a user does.
inline void ChooseBlock(ConsoleRig& rig, int out, int in, int hops, const char* redux, const char* duty)
{
    Choose(rig, "phaseOutDropList", QString::number(out));
    Choose(rig, "phaseInDropList", QString::number(in));
    Choose(rig, "numHopDropList", QString::number(hops));
    Click(rig, QLatin1String(redux) == QLatin1String("Enabled") ? "reduxEnabledOption" : "reduxDisabledOption");
    Choose(rig, "dutyCycleDivDropList", QLatin1String(duty));
}

// A rig connected in the API mode to a simulated radio with this reply time-out, the DYN
// tab shown and the local radio selected.
inline std::unique_ptr<ConsoleRig> Connected(int timeoutMs = 400)
{
    auto rig = std::make_unique<ConsoleRig>();
    rig->StartSim();
    if (!rig->Connect("API", timeoutMs))
        qFatal("the simulated radio did not come up");
    rig->Select(QStringLiteral("0.0.0.1"));
    ShowDyn(*rig);
    return rig;
}

} // namespace DynTest
