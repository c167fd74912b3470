/*
 * Implements the native functions that scripts call for bytes, strings, files, dialogs and lambda
 * binding. Small factories build the handlers, and one table pairs each handler with its script
 * signature. The registration functions pick table entries by name and put them into a set of
 * globals, while EscHandler hands out a single handler. A handler checks its arguments first,
 * turns script arrays into bytes, does its work and sets the result as a script value. Dialogs go
 * through the current Prompts object, and the two file dialogs each remember a folder between
 * calls.
 */
#include "comm/escscriptfunctions.h"

#include "comm/escbytes.h"
#include "comm/prompts.h"
#include "esc/bind.h"
#include "esc/regularfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <map>

using esc::ScriptCall;
using esc::Value;

namespace {

// Numbers count from one: 1, "Asc" and "expected a string" give "invalid argument 1 to 'Asc':
// expected a string".
std::string argText(int n, std::string_view name, std::string_view ending)
{
    return "invalid argument " + std::to_string(n) + " to '" + std::string(name) + "': " + std::string(ending);
}

QString textOf(const Value& v)
{
    return QString::fromUtf8(EscArrayToBytes(v));
}

// Unlike textOf, this does no decoding: the script's bytes become the path as they are.
std::string pathOf(const Value& v)
{
    return EscArrayToBytes(v).toStdString();
}

// ---- byte-code conversions ----

QByteArray bytesArg(ScriptCall& c, std::string_view name, std::size_t atLeast)
{
    if (!c.argRef(0).isArray())
        c.raise(argText(1, name, "expected a string"));
    const QByteArray b = EscArrayToBytes(c.argRef(0));
    // With atLeast 0 this cannot fail, so AscStr turns an empty string into an empty array. The
    // messages cover minimums of 1 and 2; another minimum needs its own wording.
    if (static_cast<std::size_t>(b.size()) < atLeast)
        c.raise(argText(1, name, atLeast == 1 ? "expected string with length >= 1" : "string must have at least 2 chars"));
    return b;
}

esc::NativeHandler ascString(std::string name, bool isSigned)
{
    // The name is captured by value because the handler stays in the table long after this call
    // has returned.
    return [name, isSigned](ScriptCall& c) {
        const QByteArray b = bytesArg(c, name, 0);
        std::vector<Value> out;
        // Whether plain char is signed depends on the platform, so each byte goes through an
        // explicit type: 0xFF gives 255, or -1 when signed.
        for (char ch : b)
            out.emplace_back(isSigned ? static_cast<int>(static_cast<signed char>(ch)) : static_cast<int>(static_cast<unsigned char>(ch)));
        c.setResult(Value::array(std::move(out)));
    };
}

esc::NativeHandler ascByte(std::string name, bool isSigned)
{
    return [name, isSigned](ScriptCall& c) {
        // Bytes after the first are ignored.
        const char ch = bytesArg(c, name, 1)[0];
        c.setResult(isSigned ? static_cast<int>(static_cast<signed char>(ch)) : static_cast<int>(static_cast<unsigned char>(ch)));
    };
}

esc::NativeHandler asc16(std::string name, bool isSigned, bool bigEndian)
{
    return [name, isSigned, bigEndian](ScriptCall& c) {
        const QByteArray b = bytesArg(c, name, 2);
        const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
        // Bytes 0x12 0x34 give 0x1234 (4660) in big-endian order and 0x3412 (13330) otherwise. The
        // signed forms then read the same 16 bits as two's complement, so 0xFFFE becomes -2.
        const auto v = static_cast<std::uint16_t>(bigEndian ? b0 * 256 + b1 : b1 * 256 + b0);
        c.setResult(isSigned ? static_cast<int>(static_cast<std::int16_t>(v)) : static_cast<int>(v));
    };
}

esc::NativeHandler int16ToArray(std::string name, bool bigEndian)
{
    return [name, bigEndian](ScriptCall& c) {
        std::int32_t x;
        if (!esc::isInteger32(c.argRef(0), &x))
            c.raise(argText(1, name, "expected an integer"));
        // Only the low 16 bits are kept, with no range check: -2 gives 0xFE and 0xFF, and 65536
        // gives two zeros. x has a value only if the check above succeeded, so this relies on
        // raise leaving the handler.
        const Value lo(static_cast<int>(x & 0xFF)), hi(static_cast<int>((x >> 8) & 0xFF));
        c.setResult(bigEndian ? Value::array({hi, lo}) : Value::array({lo, hi}));
    };
}

// ---- case and slicing ----

esc::NativeHandler caseOf(std::string name, bool upper)
{
    return [name, upper](ScriptCall& c) {
        if (!c.argRef(0).isArray())
            c.raise("invalid argument to '" + name + "': expected a string");
        // Scripts carry bytes, not UTF-8 text: only the ASCII letters change, and every
        // other byte (0x80-0xFF among them) stays as it is.
        QByteArray bytes = EscArrayToBytes(c.argRef(0));
        for (char& ch : bytes) {
            if (upper && ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
            else if (!upper && ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        }
        c.setResult(BytesToEscArray(bytes));
    };
}

// Arguments: a string, then integers; each failure with its own message.
QByteArray sliceArgs(ScriptCall& c, std::string_view name, std::int32_t* nums, int count, const char* intWord)
{
    if (!c.argRef(0).isArray())
        c.raise(argText(1, name, "expected a string"));
    // nums must have room for count values. nums[i] is script argument i + 2, since the string
    // comes first: a bad length in StringMid is reported as argument 3.
    for (int i = 0; i < count; ++i)
        if (!esc::isInteger32(c.argRef(i + 1), &nums[i]))
            c.raise(argText(i + 2, name, intWord));
    return EscArrayToBytes(c.argRef(0));
}

// Cuts out a part that may reach past either end. For "abcdef", position 4 with count 9 gives
// "ef", and position -2 with count 3 gives "abc": a negative position becomes 0 without shortening
// the count.
QByteArray clampedMid(const QByteArray& b, qint64 pos, qint64 count)
{
    pos = std::max<qint64>(pos, 0);
    // A negative count has to stop here, because mid would take it to mean everything up to the
    // end.
    if (count < 0 || pos >= b.size())
        return {};
    return b.mid(pos, std::min<qint64>(count, b.size() - pos));
}

// ---- files ----

QString& saveFolder()
{
    // Static because the SaveFileAsk handler in the table keeps this address and stores the last
    // chosen folder through it. Loading has a folder of its own, so the two dialogs do not disturb
    // each other.
    static QString folder;
    return folder;
}

QString& loadFolder()
{
    static QString folder;
    return folder;
}

std::optional<QByteArray> loadFile(const std::string& path)
{
    // A failed read stays distinct from an empty file here, but LoadFile and LoadFileAsk give the
    // script an empty array for both.
    const auto data = esc::readRegularFile(path, esc::limits::kContainerSize);
    if (!data)
        return std::nullopt;
    return QByteArray(data->data(), static_cast<qsizetype>(data->size()));
}

esc::NativeHandler writeFile(std::string name, bool append)
{
    return [name, append](ScriptCall& c) {
        // Both arguments are checked before the file is touched. A write that reports failure
        // gives the script 0.
        for (int i = 0; i < 2; ++i)
            if (!c.argRef(i).isArray())
                c.raise(argText(i + 1, name, "expected a string"));
        c.setResult(esc::writeRegularFile(pathOf(c.argRef(0)), EscArrayToBytes(c.argRef(1)).toStdString(), append) ? 1 : 0);
    };
}

// ---- dialogs ----

esc::NativeHandler messageBox(std::string name, int kind)
{
    return [name, kind](ScriptCall& c) {
        if (!c.argRef(0).isArray())
            c.raise("invalid argument to '" + name + "': expected a string (array)");
        const QString text = textOf(c.argRef(0));
        Prompts& p = Prompts::current();
        // Kinds 0 and 1 set no result. Kind 2 gives 1 for yes and 0 otherwise, and the last passes
        // on the value of yesNoCancel unchanged.
        switch (kind) {
        case 0: p.message(Prompts::Box::Exclamation, text); break;
        case 1: p.message(Prompts::Box::Information, text); break;
        case 2: c.setResult(p.yesNo(text) ? 1 : 0); break;
        default: c.setResult(p.yesNoCancel(text)); break;
        }
    };
}

QString promptArg(ScriptCall& c, const std::string& name)
{
    if (!c.argRef(0).isArray())
        c.raise("invalid argument to '" + name + "': expected a string (array)");
    return textOf(c.argRef(0));
}

// Reads numbers separated by spaces, decimal or hexadecimal, into one array element per piece: "10
// 0x1F zz 5" gives 10, 31, 0, 5.
Value intArray(const QString& text)
{
    std::vector<Value> out;
    for (const QString& piece : text.split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        qlonglong v = 0;
        if (IsDecimalLiteral(piece))
            v = piece.toLongLong(&ok, 10);
        else if (IsHexLiteral(piece))
            v = piece.mid(2).toLongLong(&ok, 16);
        else
            ok = true;   // neither form: a 0 keeps the positions of later pieces
        // A number outside the int range becomes kEscNullInt. That includes 0xFFFFFFFF, which is
        // read as 4294967295 and not as -1.
        out.emplace_back(ok && v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : kEscNullInt);
    }
    return Value::array(std::move(out));
}

esc::NativeHandler inputDialog(std::string name, Prompts::Field field, QString title)
{
    return [name, field, title](ScriptCall& c) {
        // promptArg runs before input is called, so a bad argument raises without a dialog being
        // shown.
        const QString text = Prompts::current().input(field, title, promptArg(c, name));
        bool ok = false;
        switch (field) {
        case Prompts::Field::Text: c.setResult(BytesToEscArray(text.toUtf8())); break;
        case Prompts::Field::Integer: {
            // Decimal only, unlike the array field: " 42 " gives 42, while "0x10" and an empty
            // text give kEscNullInt.
            const int v = text.trimmed().toInt(&ok);
            c.setResult(ok ? v : kEscNullInt);
            break;
        }
        case Prompts::Field::Number: {
            const double v = text.trimmed().toDouble(&ok);
            c.setResult(ok ? v : kEscNullNumber);
            break;
        }
        case Prompts::Field::NumberArray: c.setResult(intArray(text)); break;
        }
    };
}

void inputDropList(ScriptCall& c)
{
    const std::string name = "InputDropList";
    if (!c.argRef(0).isArray())
        c.raise(argText(1, name, "expected a string"));
    const Value& list = c.argRef(1);
    if (!list.isArray())
        c.raise(argText(2, name, "expected an array"));
    QStringList entries;
    // Each list element yields exactly one entry, so the index chosen in the dialog is also an
    // index into the list.
    for (const Value& e : list.items())
        entries << (e.isNumber() ? QString::fromStdString(esc::numberText(e))
                    : e.isArray() ? textOf(e)
                                  : QString::fromStdString(esc::textForm(e)));
    const int chosen = Prompts::current().choose("Input drop list...", textOf(c.argRef(0)), entries);
    int result = -1;
    if (chosen >= 0 && chosen < static_cast<int>(list.size())) {
        // Gives the first element equal to the chosen one, not the chosen position: in a list of
        // 5, 7, 5, choosing the last gives 0. The result stays -1 when the choice lies outside the
        // list.
        for (int i = 0; i <= chosen && result < 0; ++i)
            if (esc::equals(list.items()[i], list.items()[chosen]))
                result = i;
    }
    c.setResult(result);
}

// ---- binding ----

void bindToLambda(ScriptCall& c)
{
    const std::string name = "BindArgsToLambda";
    // The lambda comes last, after the k values to bind.
    const int k = c.count() - 1;
    const Value& lmb = c.argRef(k);
    if (!lmb.isLambda())
        c.raise(argText(1, name, "expected a lambda"));
    if (lmb.lambda().paramCount() < k)
        c.raise("too many capture arguments supplied to '" + name + "'");
    std::vector<Value> values;
    for (int i = 0; i < k; ++i) {
        // The values go to the lambda's last k parameters, in order: with five parameters and two
        // values, these are parameters 3 and 4, counted from 0. The count check above keeps the
        // index from going below zero.
        const auto& param = lmb.lambda().params[static_cast<std::size_t>(lmb.lambda().paramCount() - k + i)];
        if (param.name.empty() || esc::textForm(c.argRef(i), true).empty())
            c.raise("empty capture arg or empty var name supplied or within '" + name + "'");
        values.push_back(c.argRef(i));
    }
    c.setResult(esc::bindLastParameters(lmb, values));
}

// The text before the parenthesis in signature is the name that lookups use. The factories take
// the name again for their messages, so both must be changed together.
struct Entry {
    const char* signature;
    esc::NativeHandler handler;
};

const std::vector<Entry>& table()
{
    // Built once, on the first call. A new function needs an entry here and its name in one of the
    // registration lists below, or no EscRegister function will add it to the globals.
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> t = {
            {"AscStr(x)", ascString("AscStr", false)},
            {"AscStrS(x)", ascString("AscStrS", true)},
            {"Asc(x)", ascByte("Asc", false)},
            {"AscS(x)", ascByte("AscS", true)},
            {"Asc16(x)", asc16("Asc16", false, false)},
            {"Asc16S(x)", asc16("Asc16S", true, false)},
            {"Asc16BE(x)", asc16("Asc16BE", false, true)},
            {"Asc16SBE(x)", asc16("Asc16SBE", true, true)},
            {"ConvInt16ToArray(x)", int16ToArray("ConvInt16ToArray", false)},
            {"ConvInt16ToArrayBE(x)", int16ToArray("ConvInt16ToArrayBE", true)},
            {"ToUpper(x)", caseOf("ToUpper", true)},
            {"ToLower(x)", caseOf("ToLower", false)},
            {"StringLeft(x, y)", [](ScriptCall& c) {
                 std::int32_t n[1];
                 const QByteArray b = sliceArgs(c, "StringLeft", n, 1, "expected an int");
                 c.setResult(BytesToEscArray(clampedMid(b, 0, n[0])));
             }},
            {"StringRight(x, y)", [](ScriptCall& c) {
                 std::int32_t n[1];
                 const QByteArray b = sliceArgs(c, "StringRight", n, 1, "expected an int");
                 // A length beyond the end gives the whole string, so only negative lengths need a
                 // case of their own.
                 c.setResult(BytesToEscArray(n[0] < 0 ? QByteArray() : b.right(n[0])));
             }},
            {"StringMid(x, y, z)", [](ScriptCall& c) {
                 std::int32_t n[2];
                 const QByteArray b = sliceArgs(c, "StringMid", n, 2, "expected an int");
                 c.setResult(BytesToEscArray(clampedMid(b, n[0], n[1])));
             }},
            {"StringMidShort(x, y)", [](ScriptCall& c) {
                 std::int32_t n[1];
                 const QByteArray b = sliceArgs(c, "StringMidShort", n, 1, "expected an int");
                 // The full size is never less than what remains, so this takes everything from
                 // the position on: "abcdef" with 2 gives "cdef".
                 c.setResult(BytesToEscArray(clampedMid(b, n[0], b.size())));
             }},
            {"AppendFile(fp, data)", writeFile("AppendFile", true)},
            {"SaveFile(fp, data)", writeFile("SaveFile", false)},
            {"LoadFile(fp)", [](ScriptCall& c) {
                 if (!c.argRef(0).isArray())
                     c.raise(argText(1, "LoadFile", "expected a string"));
                 c.setResult(BytesToEscArray(loadFile(pathOf(c.argRef(0))).value_or(QByteArray())));
             }},
            {"SaveFileAsk(extList, data)", EscFileAskHandler(true, &saveFolder())},
            {"LoadFileAsk(extList)", EscFileAskHandler(false, &loadFolder())},
            {"Exclamation(x)", messageBox("Exclamation", 0)},
            {"PromptOK(x)", messageBox("PromptOK", 1)},
            {"PromptYesNo(x)", messageBox("PromptYesNo", 2)},
            {"PromptYesNoCancel(x)", messageBox("PromptYesNoCancel", 3)},
            {"InputString(x)", inputDialog("InputString", Prompts::Field::Text, "Input string...")},
            {"InputInt(x)", inputDialog("InputInt", Prompts::Field::Integer, "Input integer...")},
            {"InputDouble(x)", inputDialog("InputDouble", Prompts::Field::Number, "Input floating-point number...")},
            {"InputIntArray(x)", inputDialog("InputIntArray", Prompts::Field::NumberArray, "Input int array (hex format/dec format)")},
            {"InputDropList(x, y)", inputDropList},
            {"Refresh()", [](ScriptCall&) { QCoreApplication::processEvents(); }},
        };
        // The handler works out the number of values from the call itself, so one serves all five
        // signatures.
        const esc::NativeHandler bind = bindToLambda;
        for (const char* sig : {"Bind1ToLambda(arg0, lmb)", "Bind2ToLambda(arg0, arg1, lmb)", "Bind3ToLambda(arg0, arg1, arg2, lmb)",
                                "Bind4ToLambda(arg0, arg1, arg2, arg3, lmb)", "Bind5ToLambda(arg0, arg1, arg2, arg3, arg4, lmb)"})
            t.push_back({sig, bind});
        return t;
    }();
    return entries;
}

// "Asc(x)" gives "Asc"; a text without a parenthesis is returned whole. The view points into the
// signature, which must outlive it.
std::string_view nameOf(const char* signature)
{
    const std::string_view s(signature);
    return s.substr(0, s.find('('));
}

void registerNames(esc::Globals& g, std::initializer_list<std::string_view> names)
{
    // Names must match in full, so "Asc" does not pick up "AscStr". A name without a table entry
    // is passed over silently.
    for (std::string_view n : names)
        for (const Entry& e : table())
            if (nameOf(e.signature) == n)
                esc::registerNative(g, e.signature, e.handler);
}

} // namespace

// The handler keeps lastFolder without owning it, so the string must outlive every copy of the
// handler.
esc::NativeHandler EscFileAskHandler(bool save, QString* lastFolder)
{
    const std::string name = save ? "SaveFileAsk" : "LoadFileAsk";
    return [name, save, lastFolder](ScriptCall& c) {
        for (int i = 0; i < c.count(); ++i)
            if (!c.argRef(i).isArray())
                c.raise(argText(i + 1, name, "expected a string"));
        const QString ext = textOf(c.argRef(0));
        // An extension text of "*.txt" makes the first file type "*.txt (*.txt)", followed by the
        // one for all files.
        const QString path = Prompts::current().fileName(
            save ? Prompts::FileMode::Save : Prompts::FileMode::Open,
            save ? "Save file selection window..." : "Load file selection window...", *lastFolder,
            {ext + " (" + ext + ")", kAllFilesType});
        // With no path chosen, the remembered folder stays as it was and the script gets 0 or an
        // empty array, the same as after a failed write or read.
        if (path.isEmpty()) {
            c.setResult(save ? Value(0) : Value::array());
            return;
        }
        *lastFolder = QFileInfo(path).absolutePath();
        // The folder has been stored by now, so even a failed write or read changes the folder
        // passed to the next dialog.
        const std::string file = path.toStdString();
        if (save)
            c.setResult(esc::writeRegularFile(file, EscArrayToBytes(c.argRef(1)).toStdString(), false) ? 1 : 0);
        else
            c.setResult(BytesToEscArray(loadFile(file).value_or(QByteArray())));
    };
}

// Returns an empty handler for an unknown name, so test the result before calling it.
esc::NativeHandler EscHandler(std::string_view name)
{
    for (const Entry& e : table())
        if (nameOf(e.signature) == name)
            return e.handler;
    return {};
}

void EscRegisterConversions(esc::Globals& g)
{
    registerNames(g, {"AscStr", "AscStrS", "Asc", "AscS", "Asc16", "Asc16S", "Asc16BE", "Asc16SBE", "ConvInt16ToArray",
                      "ConvInt16ToArrayBE"});
}

void EscRegisterStrings(esc::Globals& g)
{
    registerNames(g, {"ToUpper", "ToLower", "StringLeft", "StringRight", "StringMid", "StringMidShort"});
}

void EscRegisterTextLib(esc::Globals& g)
{
    EscRegisterConversions(g);
    EscRegisterStrings(g);
}

void EscRegisterFiles(esc::Globals& g)
{
    registerNames(g, {"AppendFile", "SaveFile", "LoadFile", "SaveFileAsk", "LoadFileAsk"});
}

void EscRegisterDialogs(esc::Globals& g)
{
    // Refresh runs pending Qt events, so other event handlers may run before the script goes on.
    registerNames(g, {"Exclamation", "PromptOK", "PromptYesNo", "PromptYesNoCancel", "InputString", "InputInt",
                      "InputDouble", "InputIntArray", "InputDropList", "Refresh"});
}

void EscRegisterBind(esc::Globals& g)
{
    registerNames(g, {"Bind1ToLambda", "Bind2ToLambda", "Bind3ToLambda", "Bind4ToLambda", "Bind5ToLambda"});
}
