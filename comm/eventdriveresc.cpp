/*
 * Turns script calls into operations on the driver's link interfaces. Bind registers the natives,
 * with several signatures sharing one handler; the message and expectation handlers tell their
 * arguments apart by kind, not by position. A script first builds a descriptor map with SIC_Send,
 * and ExpectWith converts such maps through MessageFromEsc and hands the messages to an interface.
 * On delivery the message's reply leads to RunMessageLambda, which runs the lambda stored in the
 * map. The two handler lists run parallel to the base class's interface list, so all three must
 * grow and be cleared together.
 */
#include "eventdriveresc.h"

#include "escbytes.h"

#include <optional>
#include <string>

namespace {

using esc::Value;

QString TextOf(const Value& v)
{
    return QString::fromUtf8(EscArrayToBytes(v));
}

// Keeps the low 32 bits and reads them as signed: 4294967295 gives -1 and 4294967301 gives 5. The
// way through unsigned types keeps the masking independent of the sign.
std::int32_t Low32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xffffffffu));
}

// An integer argument: a number within the signed 32-bit range, its fraction truncated
// toward zero, so that PostDelayed(1.5 * 1000, ...) waits 1500 ms.
std::optional<std::int32_t> IntegerArg(const Value& v)
{
    std::int32_t x;
    if (esc::isInteger32(v, &x))
        return x;
    return std::nullopt;
}

// The integers of a message: integer arguments, and any 64-bit integer, which gives its
// low 32 bits. A number beyond the 32-bit range in another form is the message's context.
std::optional<std::int32_t> MessageInteger(const Value& v)
{
    // This test must come before IntegerArg, which has no result for a 64-bit integer outside the
    // 32-bit range.
    if (v.isInt())
        return Low32(v.intValue());
    return IntegerArg(v);
}

std::string IndexText(const Value& v)
{
    return v.isNumber() ? esc::numberText(v) : esc::textForm(v);
}

// The arguments of one call sorted by kind, in order: what the handlers look at.
struct Classified {
    std::vector<Value> strings;
    std::vector<std::int32_t> integers;
    std::vector<Value> maps;
    // A number that is no integer argument: skipping it would give the integers after
    // it the roles of the ones before (a delay taken for the interface index).
    bool strayNumber = false;
};

// Each list keeps the order of the call, but the order between kinds is lost, so a regex may stand
// before or after the maps. Values that fit no branch, such as lambdas, are dropped silently.
Classified Classify(const esc::ScriptCall& call)
{
    Classified c;
    for (int i = 0; i < call.count(); ++i) {
        const Value& v = call.argRef(i);
        // The integer test must precede isNumber, or each integer would count as stray. 1500.5 is
        // stored as 1500, while 1e10 does not fit and only sets strayNumber.
        if (v.isArray())
            c.strings.push_back(v);
        else if (const auto n = IntegerArg(v))
            c.integers.push_back(*n);
        else if (v.isNumber())
            c.strayNumber = true;
        else if (v.isMap())
            c.maps.push_back(v);
    }
    return c;
}

} // namespace

// Here the call still reaches this class's override; made from the base destructor it would run
// only the base version.
EventDriverEsc::~EventDriverEsc()
{
    ClearInterfaces();
}

void EventDriverEsc::AddInterface(ThreadedIfaceExt* iface)
{
    EventDriver::AddInterface(iface);
    // The void placeholder keeps the index valid for this interface; RunLambda ignores it because
    // it is not a lambda.
    messageHandlers.emplace_back();
    timeoutHandlers.emplace_back();
}

void EventDriverEsc::ClearInterfaces()
{
    EventDriver::ClearInterfaces();
    messageHandlers.clear();
    timeoutHandlers.clear();
}

void EventDriverEsc::Bind()
{
    esc::Globals* g = GetGlobals();
    if (!g)
        return;
    auto reg = [&](const char* signature, void (EventDriverEsc::*handler)(esc::ScriptCall&)) {
        // The registered function keeps the raw this pointer, so scripts must not call it once the
        // driver is gone. The member pointer is copied, because reg's own references end with
        // Bind.
        esc::registerNative(*g, signature, [this, handler](esc::ScriptCall& call) { (this->*handler)(call); });
    };
    for (const char* s : {"MXXE(what, arg1, arg2, fn)", "MXX(what, fn)", "MessageExt(what, arg1, arg2, fn)",
                          "Message(what, fn)"})
        reg(s, &EventDriverEsc::SIC_Send);
    reg("WriteFrameExt(idx,msg)", &EventDriverEsc::SIC_WriteFrame);
    reg("WriteFrame(msg)", &EventDriverEsc::SIC_WriteFrame);
    reg("WriteRawExt(idx,msg)", &EventDriverEsc::SIC_WriteRaw);
    reg("WriteRaw(msg)", &EventDriverEsc::SIC_WriteRaw);
    for (const char* s : {"ExpectExt(idx, regex, timeout, msgRx, msgTimeout)", "Expect(regex, timeout, msgRx, msgTimeout)",
                          "Post(msgTimeout)", "PostExt(msgTimeout)", "PostDelayed(timeout, msgTimeout)",
                          "PostDelayedExt(idx,timeout, msgTimeout)", "ExpectSimpleExt(idx,regex, timeout, msgRx)",
                          "ExpectSimple(regex, timeout, msgRx)"})
        reg(s, &EventDriverEsc::SIC_Expect);
    reg("ExpectNoTimeoutExt(idx, regex, msgRx)", &EventDriverEsc::SIC_ExpectNoTimeout);
    reg("ExpectNoTimeout(regex, msgRx)", &EventDriverEsc::SIC_ExpectNoTimeout);
    const std::pair<const char*, void (EventDriverEsc::*)(esc::ScriptCall&)> parsers[] = {
        {"SetFrameParserDNT()", &EventDriverEsc::SIC_SetFrameParserDNT},
        {"SetFrameParserXBEE()", &EventDriverEsc::SIC_SetFrameParserXBEE},
        {"SetFrameParserNewline()", &EventDriverEsc::SIC_SetFrameParserASCIINewline},
        {"SetFrameParserCarry()", &EventDriverEsc::SIC_SetFrameParserASCIICarry},
        {"SetFrameParserMicrosoft()", &EventDriverEsc::SIC_SetFrameParserASCIIWindows},
        {"SetFrameParserExtDNT(idx)", &EventDriverEsc::SIC_SetFrameParserDNT},
        {"SetFrameParserExtXBEE(idx)", &EventDriverEsc::SIC_SetFrameParserXBEE},
        {"SetFrameParserExtNewline(idx)", &EventDriverEsc::SIC_SetFrameParserASCIINewline},
        {"SetFrameParserExtCarry(idx)", &EventDriverEsc::SIC_SetFrameParserASCIICarry},
        {"SetFrameParserExtWindows(idx)", &EventDriverEsc::SIC_SetFrameParserASCIIWindows},
    };
    for (const auto& [signature, handler] : parsers)
        reg(signature, handler);
}

// Assigns roles by kind and order of appearance, then returns a descriptor map. MXXE("go", 1, 2,
// fn) gives what "go", arg1 1, arg2 2 and lambda fn; a missing integer stays 0.
void EventDriverEsc::SIC_Send(esc::ScriptCall& call)
{
    Value what, buffer, context, lambda;
    std::int32_t args[2] = {0, 0};
    int integers = 0;
    bool haveContext = false;
    // The first value without another role becomes the context; later ones are ignored, so a
    // context already found is not overwritten.
    auto takeContext = [&](const Value& v) {
        if (haveContext)
            return;
        context = v;
        haveContext = true;
    };
    for (int i = 0; i < call.count(); ++i) {
        const Value& v = call.argRef(i);
        if (v.isVoid())
            call.raise("SIC_Send: void argument not supported (argument " + std::to_string(i));
        if (v.isArray()) {
            // Strings fill what, context and buffer in that order. If a map or a surplus integer
            // has already taken the context, the second string becomes the buffer instead.
            if (what.isVoid())
                what = v;
            else if (!haveContext)
                takeContext(v);
            else if (buffer.isVoid())
                buffer = v;
        } else if (const auto n = MessageInteger(v)) {
            // A third integer becomes the context with its full value, not the 32-bit form used
            // for arg1 and arg2: "go", 5, 6, 7 gives context 7.
            if (integers < 2)
                args[integers++] = *n;
            else
                takeContext(v);
        } else if (v.isLambda()) {
            if (lambda.isVoid())
                lambda = v;
            else
                takeContext(v);
        } else {
            // Maps, and numbers that are not integers.
            takeContext(v);
        }
    }
    Value map = Value::map();
    map.set("buffer", buffer.isVoid() ? Value::string("") : buffer);
    map.set("what", what.isVoid() ? Value::string("") : what);
    map.set("arg1", Value(static_cast<std::int64_t>(args[0])));
    map.set("arg2", Value(static_cast<std::int64_t>(args[1])));
    // The context and lambda keys exist only when a value was given; MessageFromEsc relies on the
    // presence of the lambda key.
    if (haveContext)
        map.set("context", context);
    if (!lambda.isVoid())
        map.set("lambda", lambda);
    call.setResult(map);
}

GenericMessage EventDriverEsc::MessageFromEsc(const Value& map)
{
    GenericMessage m;
    if (!map.isMap())
        return m;
    bool hasWhat = false;
    bool hasLambda = false;
    map.forEach([&](const Value& key, const Value& v) {
        // Script strings are arrays, so a key of another kind cannot be one of the names looked
        // for.
        if (!key.isArray())
            return;
        const QString name = TextOf(key);
        if (name == QLatin1String("what") && v.isArray()) {
            m.what = TextOf(v);
            hasWhat = true;
        } else if (name == QLatin1String("arg1") && v.isNumber()) {
            m.arg1 = Low32(v.isInt() ? v.intValue() : static_cast<std::int64_t>(v.number()));
        } else if (name == QLatin1String("arg2") && v.isNumber()) {
            m.arg2 = Low32(v.isInt() ? v.intValue() : static_cast<std::int64_t>(v.number()));
        } else if (name == QLatin1String("buffer") && v.isArray()) {
            m.buffer = EscArrayToBytes(v);
        } else if (name == QLatin1String("lambda")) {
            // Presence alone counts here; RunLambda later ignores a value that is not a lambda.
            hasLambda = true;
        }
    });
    // Without a text under "what" the message keeps the fields read so far but carries no map and
    // no reply, so its lambda will not run.
    if (!hasWhat)
        return m;
    m.SetContainer(new EscMessageContainer(map));
    if (hasLambda) {
        m.SetContext(this);
        // The reply calls back into this driver, which must still exist when the message is
        // delivered.
        m.SetReply([this](const GenericMessage& delivered) { RunMessageLambda(delivered); });
    }
    return m;
}

void EventDriverEsc::RunMessageLambda(const GenericMessage& message)
{
    // The cast gives null both for a message without a container and for one with another kind of
    // container.
    auto* holder = dynamic_cast<EscMessageContainer*>(message.container.get());
    if (!GetGlobals() || !holder || !holder->map.isMap())
        return;
    const Value bytes = BytesToEscArray(message.buffer);
    // The lambda must see the bytes that were delivered, not those the descriptor was built with,
    // so the map's buffer is replaced when the two differ.
    if (!esc::equals(holder->map.get("buffer"), bytes))
        holder->map.set("buffer", bytes);
    RunLambda(holder->map.get("lambda"), holder->map);
}

void EventDriverEsc::RunLambda(const Value& lambda, const Value& argument)
{
    esc::Globals* g = GetGlobals();
    // A void or other non-lambda value is a normal case, meaning that nothing is to be run.
    if (!g || !lambda.isLambda())
        return;
    try {
        esc::execute(*g, lambda, {argument}, esc::kDefaultOpLimit);
    } catch (const esc::ScriptError& e) {
        // A script's failure must not escape into the link's delivery of the message.
        if (WhenError)
            WhenError(QStringLiteral("ERROR: ") + QString::fromStdString(e.message()));
    }
}

void EventDriverEsc::OnInterfaceMessage(const GenericMessage& message, int index)
{
    // The index selects a script handler, so it is checked against the handler list and not
    // against the interface list.
    if (index < 0 || index >= static_cast<int>(messageHandlers.size()))
        return;
    auto* holder = dynamic_cast<EscMessageContainer*>(message.container.get());
    // A message that did not come from a script map still runs the handler, with a void argument.
    RunLambda(messageHandlers[static_cast<std::size_t>(index)], holder ? holder->map : Value());
}

void EventDriverEsc::OnInterfaceTimeout(const GenericMessage& message, int index)
{
    if (index < 0 || index >= static_cast<int>(timeoutHandlers.size()))
        return;
    auto* holder = dynamic_cast<EscMessageContainer*>(message.container.get());
    RunLambda(timeoutHandlers[static_cast<std::size_t>(index)], holder ? holder->map : Value());
}

void EventDriverEsc::WriteWith(esc::ScriptCall& call, const char* who, bool frame)
{
    const std::string prefix = who;
    if (call.count() != 1 && call.count() != 2)
        call.raise(prefix + ": Invalid number of arguments: " + std::to_string(call.count()) + " provided.");
    // With one argument the text goes to interface 0; with two, the first is the index. The text
    // is the last argument in both forms.
    const Value index = call.count() == 2 ? call.arg(0) : Value(0);
    const Value& text = call.argRef(call.count() - 1);
    const auto n = IntegerArg(index);
    ThreadedIfaceExt* iface = n ? GetInterface(*n) : nullptr;
    // The lines below use iface without another test, so they depend on raise leaving the
    // function.
    if (!iface || !text.isArray())
        call.raise(prefix + ": Invalid interface index: " + IndexText(index) + " provided.");
    const QByteArray bytes = EscArrayToBytes(text);
    if (frame)
        iface->WriteFrame(bytes);
    else
        iface->WriteRaw(bytes);
}

void EventDriverEsc::SIC_WriteFrame(esc::ScriptCall& call)
{
    WriteWith(call, "SIC_WriteFrame", true);
}

void EventDriverEsc::SIC_WriteRaw(esc::ScriptCall& call)
{
    WriteWith(call, "SIC_WriteRaw", false);
}

void EventDriverEsc::ExpectWith(esc::ScriptCall& call, const char* who, bool withTimeout)
{
    const std::string prefix = who;
    const Classified c = Classify(call);
    const bool haveRegex = !c.strings.empty();
    // The pattern (?!) can never match, so an expectation without a regex can only end through its
    // timeout.
    const QByteArray regex = haveRegex ? EscArrayToBytes(c.strings.front()) : QByteArray("(?!)");
    std::int64_t index = 0;
    std::int64_t timeout = 0;
    if (withTimeout) {
        // A single integer is the delay, for interface 0; with two, the index comes first.
        // PostDelayed(500, m) waits 500 on interface 0, and PostDelayedExt(1, 500, m) waits 500 on
        // interface 1.
        if (c.integers.size() == 1) {
            timeout = c.integers[0];
        } else if (c.integers.size() >= 2) {
            index = c.integers[0];
            timeout = c.integers[1];
        }
    } else if (!c.integers.empty()) {
        index = c.integers[0];
    }
    if (c.maps.empty() || c.strayNumber)
        call.raise(prefix + ": Invalid arguments detected.");
    if (index < 0 || index >= InterfaceCount())
        call.raise(prefix + ": Interface index out of bounds detected: " + std::to_string(index));
    // After the range check, null can only mean that a null pointer was added as an interface.
    ThreadedIfaceExt* iface = GetInterface(index);
    if (!iface)
        call.raise(prefix + ": Null interface detected: " + std::to_string(index));

    GenericMessage onMatch;
    GenericMessage onTimeout;
    // Only the first map is used here, and onTimeout stays a default message.
    if (!withTimeout) {
        onMatch = MessageFromEsc(c.maps[0]);
        timeout = -1;
    } else if (haveRegex || c.maps.size() >= 2) {
        // With a regex and a single map, that map is the match message and the timeout message
        // stays at its default.
        onMatch = MessageFromEsc(c.maps[0]);
        if (c.maps.size() >= 2)
            onTimeout = MessageFromEsc(c.maps[1]);
    } else {
        // Post and PostDelayed: a message that is simply delivered once its time has come.
        onTimeout = MessageFromEsc(c.maps[0]);
    }
    // Any negative delay from a script is passed on as -1, the value the variant without a timeout
    // uses: -20 becomes -1.
    iface->Expect(regex, timeout < 0 ? -1 : static_cast<int>(timeout), onMatch, onTimeout);
}

// Post and PostDelayed arrive here too; ExpectWith recognises them by the missing string and the
// single map.
void EventDriverEsc::SIC_Expect(esc::ScriptCall& call)
{
    ExpectWith(call, "SIC_Expect", true);
}

void EventDriverEsc::SIC_ExpectNoTimeout(esc::ScriptCall& call)
{
    ExpectWith(call, "SIC_ExpectNoTimeout", false);
}

void EventDriverEsc::SetParser(esc::ScriptCall& call, const char* who, GenericFrameParserCallbacks (*maker)())
{
    const std::string prefix = who;
    if (call.count() > 1)
        call.raise(prefix + ": invalid argument count (expected 0)");
    // A single argument that is not a number means interface 0; a number must name one.
    const Value index = call.count() == 1 && call.argRef(0).isNumber() ? call.arg(0) : Value(0);
    const auto n = IntegerArg(index);
    ThreadedIfaceExt* iface = n ? GetInterface(*n) : nullptr;
    // A number that fits is reported in its truncated form, so 7.9 appears as 7; one beyond the
    // 32-bit range goes through IndexText.
    if (!iface)
        call.raise(prefix + ": invalid interface idx: " + (n ? std::to_string(*n) : IndexText(index)));
    // The maker runs only once the interface is known, and anew for each call.
    iface->SetFrameParser(maker());
}

void EventDriverEsc::SIC_SetFrameParserDNT(esc::ScriptCall& call)
{
    SetParser(call, "SIC_SetFrameParserDNT", FrameParserDNT);
}

void EventDriverEsc::SIC_SetFrameParserXBEE(esc::ScriptCall& call)
{
    SetParser(call, "SIC_SetFrameParserXBEE", FrameParserXBEE);
}

void EventDriverEsc::SIC_SetFrameParserASCIINewline(esc::ScriptCall& call)
{
    SetParser(call, "SIC_SetFrameParserASCIINewline", FrameParserASCIINewline);
}

void EventDriverEsc::SIC_SetFrameParserASCIICarry(esc::ScriptCall& call)
{
    SetParser(call, "SIC_SetFrameParserASCIICarry", FrameParserASCIICarry);
}

// Serves both SetFrameParserMicrosoft and SetFrameParserExtWindows, whose script names differ
// although the parser is the same.
void EventDriverEsc::SIC_SetFrameParserASCIIWindows(esc::ScriptCall& call)
{
    SetParser(call, "SIC_SetFrameParserASCIIWindows", FrameParserASCIIWindows);
}
