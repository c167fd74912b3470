/*
 * Gives scripts their native functions for the simulator, stopwatches, value slots, menus, files
 * and checksums. AsmEscLibrary binds each signature to a handler, either written here or fetched
 * by name from the shared script functions. The handlers check their arguments through the small
 * helpers, which raise a script error naming the function, and then act on the simulator or the
 * script state. Both are captured by reference, so they must outlive every script call made
 * through these globals.
 */
#include "asmesclibrary.h"

#include "asmscriptserial.h"
#include "crc.h"
#include "simulator.h"

#include "comm/escbytes.h"
#include "comm/escscriptfunctions.h"
#include "esc/esc.h"

#include <QCoreApplication>

#include <cmath>

using esc::ScriptCall;
using esc::Value;

namespace {

// ArgText(1, "TimerGet", "out of range", "in") gives "invalid argument 1 in 'TimerGet': out of
// range". Argument numbers in messages start at 1, those of argRef at 0.
std::string ArgText(int n, std::string_view name, std::string_view ending, std::string_view to = "to")
{
    return "invalid argument " + std::to_string(n) + " " + std::string(to) + " '" + std::string(name) + "': " +
           std::string(ending);
}

// Output reaches the window while the script goes on.
void Shown()
{
    // Pending events are handled inside the native call, user input included, so other handlers of
    // the program can run before the script continues.
    QCoreApplication::processEvents();
}

std::int32_t Integer(ScriptCall& c, int i, const std::string& message)
{
    std::int32_t n = 0;
    if (!esc::isInteger32(c.argRef(i), &n))
        c.raise(message);
    return n;
}

ElapsedTimer& Stopwatch(ScriptCall& c, AsmScriptState& state, const char* name)
{
    const std::int32_t id = Integer(c, 0, ArgText(1, name, "expected an integer", "in"));
    if (id < 0 || id > 3)
        c.raise(ArgText(1, name, "out of range", "in"));
    // A reference, so that stopping or restarting acts on the stored stopwatch and not on a copy.
    // The identifiers 0 to 3 are shared by the three timer functions.
    return state.stopwatches[static_cast<std::size_t>(id)];
}

// A slot index: any number, truncated; beyond 32 bits it counts as 0.
esc::Value& Slot(ScriptCall& c, AsmScriptState& state, const std::string& name)
{
    // Without this test a value that is no number would leave the index at 0 and silently reach
    // slot 0.
    if (!c.argRef(0).isNumber())
        c.raise("invalid argument type to '" + name + "'");
    std::int32_t index = 0;
    esc::isInteger32(c.argRef(0), &index);
    if (index < 0 || index > 255)
        c.raise("invalid argument to '" + name + "': first argument out of range");
    // Returned by reference because SetGlobal assigns through it.
    return state.valueSlots[static_cast<std::size_t>(index)];
}

const AsmScriptState::MenuBuilder& Menu(ScriptCall& c, AsmScriptState& state, const std::string& name)
{
    // Must come before the dereference below; the menu is set only where scripts may build one.
    if (!state.menu)
        c.raise("call error to '" + name + "': menu bar not accessible from here!");
    return *state.menu;
}

QByteArray Bytes(ScriptCall& c, int i, const std::string& message)
{
    if (!c.argRef(i).isArray())
        c.raise(message);
    return EscArrayToBytes(c.argRef(i));
}

} // namespace

void AsmEscLibrary(esc::Globals& g, AsmScriptState& state, const Simulator& sim)
{
    using Handler = std::function<void(ScriptCall&)>;
    // Captures g by reference, which is enough because reg is used only while this function runs;
    // the handlers it registers live on and must not capture it.
    auto reg = [&g](const char* signature, Handler h) { esc::registerNative(g, signature, std::move(h)); };
    // The shared function of that name.
    auto shared = [&reg](std::initializer_list<const char*> signatures) {
        for (const char* s : signatures) {
            // Cuts the signature at the parenthesis to get the lookup name: "StringMid(x, y, z)"
            // is fetched as "StringMid".
            const std::string_view sig(s);
            reg(s, EscHandler(sig.substr(0, sig.find('('))));
        }
    };
    auto number = [&reg](const char* signature, std::function<std::uint16_t()> read) {
        // The reader is copied into the handler, since the parameter is gone when a script calls
        // it. It runs at each call and so gives the current value; widening from 16 unsigned bits
        // makes FFFF arrive as 65535, not -1.
        reg(signature, [read](ScriptCall& c) { c.setResult(static_cast<int>(read())); });
    };

    reg("Cls()", [&sim](ScriptCall&) { sim.Clear(), Shown(); });
    reg("Print(x)", [&sim](ScriptCall& c) {
        const Value& x = c.argRef(0);
        // A void value prints nothing and is no error, unlike a map or a lambda.
        if (x.isVoid())
            return;
        if (x.isMap() || x.isLambda())
            c.raise("invalid argument to 'Print'");
        // Arrays are how scripts hold strings, so their bytes are shown as UTF-8 text; other
        // values go through their text form.
        sim.Print(x.isArray() ? QString::fromUtf8(EscArrayToBytes(x)) : QString::fromStdString(esc::textForm(x)));
        Shown();
    });
    reg("ProgressBar(actual,total)", [&sim](ScriptCall& c) {
        const std::int32_t actual = Integer(c, 0, ArgText(1, "ProgressBar", "expected an integer"));
        const std::int32_t total = Integer(c, 1, ArgText(2, "ProgressBar", "expected an integer"));
        sim.Progress(actual, total);
        Shown();
    });
    reg("TimerStop(timerID)", [&state](ScriptCall& c) { Stopwatch(c, state, "TimerStop").Stop(); });
    reg("TimerRestart(timerID)", [&state](ScriptCall& c) {
        ElapsedTimer& t = Stopwatch(c, state, "TimerRestart");
        // A fresh timer drops whatever the old one had recorded, so the count begins at zero
        // whether or not it was stopped.
        t = ElapsedTimer{};
        t.Start();
    });
    reg("TimerGet(timerID)", [&state](ScriptCall& c) {
        const ElapsedTimer& t = Stopwatch(c, state, "TimerGet");
        // A stopwatch never restarted has no start to count from.
        c.setResult(t.startTime == 0 ? 0.0 : t.ElapsedSeconds());
    });
    reg("GetGlobal(x)", [&state](ScriptCall& c) { c.setResult(Slot(c, state, "GetGlobal")); });
    reg("SetGlobal(x, y)", [&state](ScriptCall& c) { Slot(c, state, "SetGlobal") = c.arg(1); });
    shared({"Exclamation(x)", "PromptOK(x)", "PromptYesNo(x)", "PromptYesNoCancel(x)"});
    number("GetOpcodeCounter()", [&sim] { return sim.OpcodeCounter(); });
    number("GetIter()", [&sim] { return sim.Iterations(); });
    number("GetIP()", [&sim] { return sim.Vm().ip; });
    number("GetSP()", [&sim] { return sim.Vm().sp; });
    number("GetSFP()", [&sim] { return sim.Vm().sfp; });
    shared({"InputString(x)", "InputInt(x)", "InputDouble(x)", "InputIntArray(x)"});
    reg("to_string_hex(x, y)", [](ScriptCall& c) {
        const std::int32_t x = Integer(c, 0, ArgText(1, "to_string_hex", "expected an integer"));
        const std::int32_t width = Integer(c, 1, ArgText(2, "to_string_hex", "expected an integer (format width)"));
        // Bounds the padding by the container size before the text is built, as the result becomes
        // a script array. The width is widened for a comparison in 64 bits.
        if (width > static_cast<std::int64_t>(esc::limits::kContainerSize))
            c.raise(ArgText(2, "to_string_hex", "expected an integer (format width)"));
        // The cast shows negative numbers in two's complement: -1 gives ffffffff. The width is a
        // minimum: 255 with width 4 gives 00ff, with width 1 or a negative one ff.
        c.setResult(BytesToEscArray(
            QByteArray::number(static_cast<std::uint32_t>(x), 16).rightJustified(std::max(width, 0), '0')));
    });
    reg("Chr(x)", [](ScriptCall& c) {
        const std::int32_t x = Integer(c, 0, ArgText(1, "Chr", "expected an integer"));
        // Keeps the low eight bits, so 321 gives the byte 65 and -1 gives 255; the result is an
        // array of one element.
        c.setResult(BytesToEscArray(QByteArray(1, static_cast<char>(x & 0xFF))));
    });
    shared({"AscStr(x)", "AscStrS(x)", "Asc(x)", "AscS(x)", "Asc16(x)", "Asc16S(x)", "Asc16BE(x)", "Asc16SBE(x)",
            "ConvInt16ToArray(x)", "ConvInt16ToArrayBE(x)", "ToUpper(x)", "ToLower(x)", "StringLeft(x, y)",
            "StringRight(x, y)", "StringMid(x, y, z)", "StringMidShort(x, y)", "InputDropList(x, y)"});
    reg("AddMenuItem(x, y)", [&state](ScriptCall& c) {
        const AsmScriptState::MenuBuilder& menu = Menu(c, state, "AddMenuItem");
        // Both arguments are checked before the builder is called, so a bad second one adds no
        // item.
        for (int i = 0; i < 2; ++i)
            if (!c.argRef(i).isArray())
                c.raise(ArgText(i + 1, "AddMenuItem", "expected a string (array)"));
        menu.item(QString::fromUtf8(EscArrayToBytes(c.argRef(0))), QString::fromUtf8(EscArrayToBytes(c.argRef(1))));
    });
    reg("AddMenuSeparator()", [&state](ScriptCall& c) { Menu(c, state, "AddMenuSeparator").separator(); });
    shared({"Refresh()"});
    AsmRegisterSerial(g, state);
    shared({"SaveFile(fp, data)"});
    // Gets the same folder pointer as LoadFileAsk below, so the two dialogs share one remembered
    // folder.
    reg("SaveFileAsk(extList, data)", EscFileAskHandler(true, &state.lastFolder));
    shared({"LoadFile(fp)"});
    reg("LoadFileAsk(extList)", EscFileAskHandler(false, &state.lastFolder));
    reg("NBRGetBinStr()", [&sim](ScriptCall& c) { c.setResult(BytesToEscArray(sim.Image())); });
    number("NBRGetMainEntryPt()", [&sim] { return sim.MainEntry(); });
    reg("CalculateCRC16Generic(bytesIn, initial16, polynomial16, finalXor16, doFlip)", [](ScriptCall& c) {
        const std::string name = "SIC_CalculateCRC16Generic";
        const QByteArray bytes = Bytes(c, 0, ArgText(1, name, "expected a string"));
        const char* what[] = {"initial16", "polynomial16", "finalXor16", "doFlip"};
        std::int32_t n[4];
        // The bytes are argument 0, hence i + 1 for the access and i + 2 for the message:
        // polynomial16 is argRef(2) and is reported as argument 3.
        for (int i = 0; i < 4; ++i)
            n[i] = Integer(c, i + 1, ArgText(i + 2, name, std::string("expected an int (") + what[i] + ")"));
        // The three 16-bit parameters are cut to their low bits, so a script may pass -1 for FFFF;
        // any doFlip other than 0 counts as true.
        c.setResult(static_cast<int>(Crc16Generic(bytes, static_cast<std::uint16_t>(n[0]), static_cast<std::uint16_t>(n[1]),
                                                  static_cast<std::uint16_t>(n[2]), n[3] != 0)));
    });
    reg("CalculateRFModuleCRC16CCITT(bytesIn)", [](ScriptCall& c) {
        c.setResult(static_cast<int>(
            Crc16RfModule(Bytes(c, 0, ArgText(1, "CalculateRFModuleCRC16CCITT", "expected a string")))));
    });
    esc::registerStandardLibrary(g);
}
