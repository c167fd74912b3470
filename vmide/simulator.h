#pragma once
// The assembler view's simulator without its window: runs the view's program in the VM
// with the target's program and RAM sizes, counts steps and runs, maps the instruction
// pointer to the listing, and hands the start of a run, the user functions fn0 .. fn15
// and the "Scripts" menu to a script. Console output, clearing and progress go to sinks
// that the window binds; the window reads the state back after each change.
//
// No entry is ever re-entered: a step asked for while a step or a script call runs is
// skipped, and a start asked for meanwhile (an assembly during a script call) runs once
// that call has returned.

#include "asmcore.h"
#include "simmemory.h"
#include "targetdefinition.h"
#include "vminterp.h"

#include "comm/elapsedtimer.h"
#include "esc/esc.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class Simulator : public QObject {
    Q_OBJECT

public:
    explicit Simulator(QObject* parent = nullptr);

    struct Sinks {
        std::function<void(const QString&)> print;
        std::function<void()> clear;
        std::function<void(std::int64_t actual, std::int64_t total)> progress;
    };
    void SetSinks(Sinks s) { sinks = std::move(s); }
    void Print(const QString& text) const;
    void Clear() const;
    void Progress(std::int64_t actual, std::int64_t total) const;

    // Registers the script library into fresh globals; it ends with the standard library.
    // Without one, only the standard library is there.
    void SetLibrary(std::function<void(esc::Globals&)> library) { registerLibrary = std::move(library); }
    void SetScriptPath(const QString& path) { scriptPath = path; }
    const QString& ScriptPath() const { return scriptPath; }
    void SetOperationLimit(std::int64_t limit) { opLimit = limit; }

    // Restarts the program of core (the last assembly succeeded or not); after an
    // assembly the iteration count starts again from 0.
    void Start(const TargetDefinition& target, const AsmCore& core, bool assembled, bool clearIterations = false);
    // One instruction, or the end of the run.
    void Step();
    // The start/stop button: the 50 ms timer on or off.
    void StartStop();
    void ClearIterations();
    void SetAutoRestart(bool on) { autoRestart = on; }
    bool AutoRestart() const { return autoRestart; }
    // Runs a script function without arguments (the "menu" hook and the menu's items).
    void RunScriptFunction(const QString& name);
    // Forgets the program: no run, the timer stopped, any script call ended.
    void Stop();
    // Ends the running script call with the script error "stopped by user".
    void RequestStop() { stopRequested = true; }
    // While a script runs or waits: shows pending GUI work about every 50 ms; false
    // once a stop was requested.
    bool Poll();

    // What the window shows.
    const VmState& Vm() const { return vm; }
    const SimMemory& Memory() const { return memory; }
    std::uint16_t OpcodeCounter() const { return opcodeCounter; }
    std::uint16_t Iterations() const { return iterations; }
    std::uint16_t MainEntry() const { return mainEntry; }
    // Data rows: the RAM size, 65536 for a size of 0.
    int RamRows() const;
    // The listing row of ip, -1 when ip is outside the program.
    int IpRow() const { return ipRow; }
    bool Runnable() const { return runnable; }
    bool CanRun() const { return canRun; }
    bool CanReset() const { return canReset; }
    bool ScriptsMenuShown() const { return scriptsMenuShown; }
    bool TimerRunning() const { return timer.isActive(); }
    bool InScriptCall() const { return busy; }
    // The view's program image (empty before the first start).
    QByteArray Image() const { return startCore ? startCore->Image() : QByteArray(); }

    // A register or argument as the console and the window show it: "0x" and 4
    // upper-case hexadecimal digits.
    static QString WordText(std::uint16_t value);

signals:
    // The state changed; follow: the listing should move its cursor to ip's row.
    void Refreshed(bool follow);

private:
    void Refresh(bool follow);
    // Fresh globals with the library and the script; false after a load error (printed).
    bool BuildGlobals(esc::Globals& globals);
    // Runs name with args; a script error is returned in error.
    esc::Value CallScriptFunction(esc::Globals& globals, const QString& name, std::vector<esc::Value> args,
                                  QString& error);
    void RunHook(esc::Globals& globals, const char* line, const char* name);
    static std::uint16_t OnVmUserCall(int number, int count, const std::uint16_t* arguments, void* context);
    std::uint16_t UserCall(int number, int count, const std::uint16_t* arguments);
    void StartNow();
    // Runs f as one call into a script; a start asked for meanwhile runs afterwards.
    void Guarded(const std::function<void()>& f);

    Sinks sinks;
    std::function<void(esc::Globals&)> registerLibrary;
    QString scriptPath;
    std::int64_t opLimit = esc::kDefaultOpLimit;

    SimMemory memory;
    VmState vm;
    std::uint16_t opcodeCounter = 0;
    std::uint16_t iterations = 0;
    std::uint16_t mainEntry = 0;
    std::vector<int> instructionMap;
    int ipRow = -1;
    bool runnable = false;
    bool canRun = false;
    bool canReset = false;
    bool scriptsMenuShown = false;
    bool autoRestart = false;
    QTimer timer;

    bool busy = false;
    bool scriptLoaded = false;
    bool stopRequested = false;
    ElapsedTimer sincePoll;
    // A start asked for during a script call, run when it returns.
    bool startPending = false;
    // What the last start was asked to run.
    TargetDefinition startTarget;
    const AsmCore* startCore = nullptr;
    bool startAssembled = false;
};
