/*
 * Runs an assembled image in the VM, one step per timer tick, and calls functions of an ESC script
 * at the start of a run, on the VM's user calls and on request. Start stores its arguments and
 * StartNow builds the run from them; StartStop then switches the timer that drives Step. GUI
 * events can come in while a script runs, so this work goes through Guarded, whose busy flag drops
 * ticks and puts off a new Start until the work is done. Refresh finds the listing row of the
 * instruction pointer and emits Refreshed.
 */
#include "simulator.h"

#include "esc/regularfile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// One instruction runs per tick, so at most about 20 a second.
constexpr int kTickMs = 50;

QString Warning(const QString& message)
{
    return QStringLiteral("(Warning: ESC script reported error: ") + message + QStringLiteral(")\r\n");
}

} // namespace

Simulator::Simulator(QObject* parent)
    : QObject(parent)
{
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &Simulator::Step);
    // FFFF means that no program is running; Step treats it as the end.
    vm.ip = 0xFFFF;
}

void Simulator::Print(const QString& text) const
{
    if (sinks.print)
        sinks.print(text);
}

void Simulator::Clear() const
{
    if (sinks.clear)
        sinks.clear();
}

void Simulator::Progress(std::int64_t actual, std::int64_t total) const
{
    if (sinks.progress)
        sinks.progress(actual, total);
}

QString Simulator::WordText(std::uint16_t value)
{
    // toUpper applies to the digits alone, so 26 gives "0x001A" with a small x.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

int Simulator::RamRows() const
{
    return memory.RamSize() == 0 ? static_cast<int>(SimMemory::kSpace) : memory.RamSize();
}

void Simulator::Start(const TargetDefinition& target, const AsmCore& core, bool assembled, bool clearIterations)
{
    if (clearIterations)
        iterations = 0;
    // Kept even when busy, so that Guarded can start the latest request afterwards. core is held
    // as a pointer and must stay alive until Stop or another Start replaces it.
    startTarget = target;
    startCore = &core;
    startAssembled = assembled;
    if (busy) {
        startPending = true;
        return;
    }
    StartNow();
}

void Simulator::StartNow()
{
    if (!startCore)
        return;
    const AsmCore& core = *startCore;
    const QByteArray& image = core.Image();
    runnable = !image.isEmpty() && startAssembled;
    timer.stop();
    canRun = true;
    scriptsMenuShown = true;
    canReset = false;
    Clear();

    memory.SetLimits(startTarget.pgmSize, startTarget.ramSize);
    memory.SetErrorFlags(0);
    vm = VmState{};
    vm.ip = 0xFFFF;
    vm.sp = vm.sfp = startTarget.ramSize;
    // The context is the Simulator, which OnVmUserCall needs; the two memory callbacks pass its
    // memory on to SimMemory.
    vm.context = this;
    vm.memRead = [](std::uint16_t address, int mode, void* context) {
        return SimMemory::SimMemRead(address, mode, &static_cast<Simulator*>(context)->memory);
    };
    vm.memWrite = [](std::uint16_t address, std::uint16_t value, int mode, void* context) {
        SimMemory::SimMemWrite(address, value, mode, &static_cast<Simulator*>(context)->memory);
    };
    vm.userCall = &Simulator::OnVmUserCall;
    opcodeCounter = 0;
    mainEntry = core.GetMainEntry();

    // The listing's addresses count from the program start, the image from 0.
    instructionMap.clear();
    const qsizetype programLimit = startTarget.pgmSize == 0 ? SimMemory::kSpace : startTarget.pgmSize;
    if (image.size() < programLimit) {
        std::copy(image.begin(), image.end(), memory.Code());
        instructionMap.assign(static_cast<std::size_t>(image.size()), -1);
        const QList<ListingRow>& rows = core.Listing();
        for (int row = 0; row < rows.size(); ++row) {
            // The 16-bit difference wraps for addresses below pgmStart: 0010 with start 0100 gives
            // FF10, which the size test drops unless the image is larger than that. Of rows with
            // equal offsets the last one stays.
            const std::uint16_t offset = rows[row].address - startTarget.pgmStart;
            if (offset < instructionMap.size())
                instructionMap[offset] = row;
        }
    } else {
        // The map stays empty here, so Refresh finds no row, and the flags make the first Step end
        // the run.
        memory.SetErrorFlags(3);
        Print(QStringLiteral("(Reported error code 3 on program start: Program is too big.)\r\n"));
    }
    const int rows = RamRows();
    // RAM starts with a copy of the image, cut to the RAM size, and zeros after it.
    for (int address = 0; address < rows; ++address)
        memory.Data()[address] = address < image.size() ? static_cast<std::uint8_t>(image[address]) : 0;
    VmInterrupt(vm, mainEntry);
    if (memory.ErrorFlags() == 0)
        Print(QStringLiteral("(Program started.)\r\n"));
    Refresh(false);

    Guarded([this] {
        esc::Globals globals;
        if (!BuildGlobals(globals))
            return;
        // The count is still 0 at a first start; an automatic restart has raised it beforehand and
        // so skips the batch hook.
        if (iterations == 0)
            RunHook(globals, "(ESC script first-time initSimulationBatch() call)\r\n", "initSimulationBatch");
        RunHook(globals, "(ESC script first-time initSimulation() call)\r\n", "initSimulation");
    });
}

void Simulator::RunHook(esc::Globals& globals, const char* line, const char* name)
{
    Print(QString::fromLatin1(line));
    QString error;
    CallScriptFunction(globals, QString::fromLatin1(name), {}, error);
    if (!error.isNull())
        Print(Warning(error));
}

void Simulator::Step()
{
    // Ticks can arrive through processEvents while a script runs; they are dropped.
    if (busy || !startCore)
        return;
    Guarded([this] {
        canReset = true;
        scriptsMenuShown = false;
        // The end is noticed one tick after the instruction that caused it, and that later tick
        // counts the iteration.
        if (vm.ip != 0xFFFF && memory.ErrorFlags() == 0) {
            VmStep(vm);
            ++opcodeCounter;
        } else {
            ++iterations;
            if (memory.ErrorFlags() != 0)
                Print(QStringLiteral("Error: Simulation reported error code %1").arg(memory.ErrorFlags()));
            if (!autoRestart) {
                Print(QStringLiteral("(Program stopped.)\r\n"));
                canRun = false;
                timer.stop();
            } else {
                Print(QStringLiteral("(Program end: new iteration will begin shortly)\r\n"));
                // busy is set here, so StartNow runs its hooks at once. It has also stopped the
                // timer, which StartStop switches on again.
                StartNow();
                StartStop();
            }
        }
        Refresh(true);
    });
}

void Simulator::StartStop()
{
    if (timer.isActive())
        timer.stop();
    else
        timer.start();
    emit Refreshed(false);
}

void Simulator::ClearIterations()
{
    iterations = 0;
    if (startCore)
        Start(startTarget, *startCore, startAssembled);
}

void Simulator::Stop()
{
    timer.stop();
    // With this and startCore cleared, Guarded finds no pending start and later ticks return at
    // the top of Step.
    startPending = false;
    startCore = nullptr;
    runnable = false;
    canRun = false;
}

void Simulator::Refresh(bool follow)
{
    ipRow = -1;
    if (vm.ip < instructionMap.size()) {
        ipRow = instructionMap[vm.ip];
        // The pointer is inside the image but not at the start of a row, so the next Step ends the
        // run.
        if (ipRow < 0)
            memory.SetErrorFlags(4);
    }
    emit Refreshed(follow);
}

void Simulator::Guarded(const std::function<void()>& f)
{
    // A nested call, such as UserCall within Step, runs directly and leaves the flags to the
    // outermost call, which also carries out a pending start.
    if (busy) {
        f();
        return;
    }
    busy = true;
    stopRequested = false;
    f();
    busy = false;
    if (startPending) {
        startPending = false;
        StartNow();
    }
}

// Reads the script file anew on each call, so an edit takes effect at the next one. Returns false
// after printing a load error. Without a path the script text is empty but is still loaded, and
// scriptLoaded stays false.
bool Simulator::BuildGlobals(esc::Globals& globals)
{
    if (registerLibrary)
        registerLibrary(globals);
    else
        esc::registerStandardLibrary(globals);
    std::string text;
    if (!scriptPath.isEmpty()) {
        // One byte over the interpreter's limit, so an oversized script fails to load.
        if (auto read = esc::readRegularFile(scriptPath.toStdString(), esc::limits::kScriptBytes + 1))
            text = std::move(*read);
        else if (QFileInfo(scriptPath).size() > static_cast<qint64>(esc::limits::kScriptBytes))
            text.assign(esc::limits::kScriptBytes + 1, ' ');
    }
    scriptLoaded = !text.empty();
    try {
        esc::loadScript(globals, text, QFileInfo(scriptPath).fileName().toStdString());
    } catch (const esc::ScriptError& e) {
        Print(QStringLiteral("(Warning: ESC script reported error at script load-time: ") +
              QString::fromStdString(e.message()) + QStringLiteral(")\r\n"));
        return false;
    }
    return true;
}

esc::Value Simulator::CallScriptFunction(esc::Globals& globals, const QString& name, std::vector<esc::Value> args,
                                         QString& error)
{
    // Without a script nothing can run long, and a build's load must not run other GUI work.
    if (scriptLoaded) {
        QCoreApplication::processEvents();
        sincePoll.Start();
        esc::setHostPoll([this] { return Poll(); });
    }
    // Removes the poll on every way out, exceptions included, since it holds this.
    struct PollEnd {
        ~PollEnd() { esc::setHostPoll({}); }
    } pollEnd;
    try {
        return esc::callByName(globals, name.toStdString(), std::move(args), opLimit);
    } catch (const esc::ScriptError& e) {
        // error stays null on success, which is what the callers test.
        error = QString::fromStdString(e.message());
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("out of memory");
    }
    return {};
}

std::uint16_t Simulator::OnVmUserCall(int number, int count, const std::uint16_t* arguments, void* context)
{
    return static_cast<Simulator*>(context)->UserCall(number, count, arguments);
}

std::uint16_t Simulator::UserCall(int number, int count, const std::uint16_t* arguments)
{
    QString trace = QStringLiteral("($fn %1 call, %2 args: ").arg(number).arg(count);
    for (int i = 0; i < count; ++i)
        trace += (i ? QStringLiteral(", ") : QString()) + WordText(arguments[i]);
    Print(trace + QStringLiteral(")\r\n"));
    if (scriptPath.isEmpty()) {
        Print(QStringLiteral("(no ESC script defined)\r\n"));
        return 0;
    }
    if (!QFileInfo::exists(scriptPath)) {
        Print(QStringLiteral("(Error: could not open ESC script!)\r\n"));
        return 0;
    }
    std::uint16_t result = 0;
    Guarded([&] {
        esc::Globals globals;
        if (!BuildGlobals(globals))
            return;
        std::vector<esc::Value> args;
        // Words reach the script as signed numbers, FFFF as -1. A result of -1 is cast back to
        // FFFF, and a failed call returns 0.
        for (int i = 0; i < count; ++i)
            args.emplace_back(static_cast<std::int16_t>(arguments[i]));
        QString error;
        const esc::Value value = CallScriptFunction(globals, QStringLiteral("function%1").arg(number), std::move(args), error);
        std::int32_t integer = 0;
        if (!error.isNull())
            Print(Warning(error));
        else if (esc::isInteger32(value, &integer))
            result = static_cast<std::uint16_t>(integer);
        else
            Print(QStringLiteral("(Warning: ESC script return type is not an INT!)\r\n"));
    });
    Print(QStringLiteral("(function returned ") + WordText(result) + QStringLiteral(")\r\n"));
    return result;
}

bool Simulator::Poll()
{
    if (sincePoll.ElapsedSeconds() >= 0.05) {
        QCoreApplication::processEvents();
        sincePoll.Start();
    }
    return !stopRequested;
}

void Simulator::RunScriptFunction(const QString& name)
{
    // A request made while other work is going on is dropped, not kept for later as a Start is.
    if (busy)
        return;
    Guarded([&] {
        esc::Globals globals;
        if (!BuildGlobals(globals))
            return;
        Print(QStringLiteral("(ESC script function call: ") + name + QStringLiteral(")\r\n"));
        QString error;
        CallScriptFunction(globals, name, {}, error);
        if (!error.isNull())
            Print(Warning(error));
        Print(QStringLiteral("(end function)\r\n"));
    });
}
