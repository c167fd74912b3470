/*
 * Converts between the text of "#define" lines and a memory image with its symbols. ImportHdr cuts
 * each non-blank line with ParseDefineLine into key and macro pairs, takes out the section and end
 * keys and reads what is left as symbols. The data must be read before the end address, which
 * checks and pads it, and both before the symbols, whose addresses are tested against the padded
 * size. ExportHdr writes the same kind of lines from an image and its symbols.
 */
#include "headerfile.h"

#include "asmtext.h"

#include <algorithm>
#include <optional>

namespace {

const QString kData = QStringLiteral("NIMBREL_SECT_SRAM_DATA");
// Begins with the text of kSymbol, so ImportHdr has to take this pair out before its symbol loop,
// which would otherwise read it as a symbol named "_end".
const QString kEnd = QStringLiteral("NIMBREL_SYM__end");
const QString kBegin = QStringLiteral("NIMBREL_SECT_SRAM_BEGIN");
const QString kSectionEnd = QStringLiteral("NIMBREL_SECT_SRAM_END");
const QString kSymbol = QStringLiteral("NIMBREL_SYM_");

// Keeps the two ways a number can fail apart, so that ImportHdr can report each with its own
// message.
enum class Number { Ok, Malformed, OutOfRange };

// A decimal byte, 0 to 255.
Number ReadByte(QStringView s, int* value)
{
    std::int64_t v = 0;
    if (!ReadAsmDecimal(s, &v))
        return Number::Malformed;
    // The test runs on the 64-bit value: 256 is refused here, while as a char it would become 0 in
    // the image.
    if (v < 0 || v > 255)
        return Number::OutOfRange;
    *value = static_cast<int>(v);
    return Number::Ok;
}

// A hexadecimal word, at most FFFF.
Number ReadHexWord(QStringView s, int* value)
{
    std::int64_t v = 0;
    if (!ReadAsmHex(s, &v))
        return Number::Malformed;
    if (v > 0xFFFF)
        return Number::OutOfRange;
    *value = static_cast<int>(v);
    return Number::Ok;
}

// Lower case and filled with zeros on the left: 26 gives "001a".
QString Hex4(int value)
{
    return QString::number(value, 16).rightJustified(4, u'0');
}

}  // namespace

DefineLine ParseDefineLine(const QString& line)
{
    DefineLine r;
    QString text = line;
    // Each blank is replaced one for one, so the searches below need to look for a space and
    // nothing else.
    for (QChar& c : text)
        if (IsAsmBlank(c))
            c = u' ';

    const qsizetype at = text.indexOf(QLatin1String("#define"));
    if (at < 0) {
        r.error = QStringLiteral("Could not find #define keyword");
        return r;
    }
    for (qsizetype i = 0; i < at; ++i) {
        if (text[i] != u' ') {
            r.error = QStringLiteral("Invalid chars before #define line!");
            return r;
        }
    }
    // 7 is the length of "#define". For "#define KEY a b" rest is " KEY a b", keyStart becomes 1
    // and keyEnd 4, so the key is "KEY" and the macro "a b".
    const QStringView rest = QStringView(text).mid(at + 7);
    if (rest.isEmpty()) {
        r.error = QStringLiteral("Nothing follows #define keyword!");
        return r;
    }
    if (rest[0] != u' ') {
        r.error = QStringLiteral("No space following #define keyword!");
        return r;
    }
    qsizetype keyStart = 0;
    while (keyStart < rest.size() && rest[keyStart] == u' ')
        ++keyStart;
    if (keyStart == rest.size()) {
        r.error = QStringLiteral("No key following #define keyword");
        return r;
    }
    const qsizetype keyEnd = rest.indexOf(u' ', keyStart);
    if (keyEnd < 0) {
        r.error = QStringLiteral("No macro following key following #define keyword!");
        return r;
    }
    const QStringView macro = TrimAsmBlanks(rest.mid(keyEnd));
    if (macro.isEmpty()) {
        r.error = QStringLiteral("Macro is empty!");
        return r;
    }
    // Stored last, so a line that fails leaves key and macro empty.
    r.key = rest.mid(keyStart, keyEnd - keyStart).toString();
    r.macro = macro.toString();
    return r;
}

HeaderImport ImportHdr(const QString& text)
{
    HeaderImport r;
    // Starts again from an empty result, so a failure drops the bytes, symbols and warning
    // gathered so far.
    const auto fail = [&r](const QString& message) {
        r = HeaderImport();
        r.error = message;
        return r;
    };

    QList<DefineLine> pairs;
    for (const QStringView piece : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = TrimAsmBlanks(piece);
        if (line.isEmpty())
            continue;
        DefineLine define = ParseDefineLine(line.toString());
        if (!define.error.isEmpty())
            return fail(QStringLiteral("Error: ") + define.error);
        pairs.append(std::move(define));
    }
    // Takes the first pair of a key out of the list.
    const auto take = [&pairs](const QString& key) -> std::optional<QString> {
        // A repeated key loses its first pair and keeps the rest in the list. A second DATA line
        // therefore reaches the symbol loop and fails there as unexpected.
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            if (pairs[i].key == key) {
                QString macro = pairs[i].macro;
                pairs.removeAt(i);
                return macro;
            }
        }
        return std::nullopt;
    };

    const std::optional<QString> data = take(kData);
    if (!data)
        return fail(QStringLiteral("Error: could not find keyword NIMBREL_SECT_SRAM_DATA!"));
    int index = 0;
    // Empty pieces are skipped and not counted: "1,,300" reports the 300 as byte 1.
    for (const QStringView piece : QStringView(*data).split(u',', Qt::SkipEmptyParts)) {
        int value = 0;
        const QString where = QStringLiteral("Error: at byte ") + QString::number(index) + QStringLiteral(" in byte list: ");
        switch (ReadByte(TrimAsmBlanks(piece), &value)) {
        case Number::Malformed: return fail(where + QStringLiteral("not a decimal number!"));
        case Number::OutOfRange: return fail(where + QStringLiteral("number not within (0-255) range!"));
        case Number::Ok: break;
        }
        r.image.append(static_cast<char>(value));
        ++index;
    }

    const std::optional<QString> end = take(kEnd);
    if (!end)
        return fail(QStringLiteral("Error: could not find keyword NIMBREL_SYM__end!"));
    int endAddress = 0;
    switch (ReadHexWord(*end, &endAddress)) {
    case Number::Malformed: return fail(QStringLiteral("Error: keyword NIMBREL_SYM__end macro is not a HEX number!"));
    case Number::OutOfRange:
        return fail(QStringLiteral("Error: keyword NIMBREL_SYM__end macro is not a number within range (0x0000-0xFFFF)!"));
    case Number::Ok: break;
    }
    // The end address is also the size the image should have, as it starts at 0. Three bytes with
    // end 5 get two zeros and a warning; with end 2 the import fails.
    if (r.image.size() > endAddress)
        return fail(QStringLiteral("Error: number of data bytes read is greater than NIMB_REL_SYM__end!"));
    if (r.image.size() < endAddress) {
        const qsizetype padding = endAddress - r.image.size();
        r.image.append(padding, '\0');
        r.warning = QStringLiteral("Warning: number of data bytes read was smaller than NIMB_REL_SYM__end. ")
                  + QString::number(padding)
                  + QStringLiteral(" padding bytes have been appended. Please check for stray uninitialized globals at "
                                   "end of source file...");
    }
    // Both keys may be absent and their values are ignored; they are taken out so that the loop
    // below does not refuse them.
    take(kBegin);
    take(kSectionEnd);

    for (const DefineLine& pair : std::as_const(pairs)) {
        if (!pair.key.startsWith(kSymbol))
            return fail(QStringLiteral("Error: found unexpected #define line!"));
        const QString name = pair.key.mid(kSymbol.size());
        if (name.isEmpty())
            return fail(QStringLiteral("Error: empty symbol name found on a #define NIMBREL_SYM_ item!"));
        int address = 0;
        const QString keyword = QStringLiteral("Error: keyword ") + pair.key;
        switch (ReadHexWord(pair.macro, &address)) {
        case Number::Malformed: return fail(keyword + QStringLiteral(" macro is not a HEX number!"));
        case Number::OutOfRange:
            return fail(keyword + QStringLiteral(" macro is not a number within range (0x0000-0xFFFF)!"));
        case Number::Ok: break;
        }
        // Compared with the size after padding, so a symbol may lie in the appended zeros. With an
        // empty image no symbol passes.
        if (address >= r.image.size())
            return fail(keyword + QStringLiteral(" macro is not an address smaller than number of bytes read!"));
        r.symbols.append({name, address});
    }
    std::stable_sort(r.symbols.begin(), r.symbols.end(),
                     [](const AsmSymbol& a, const AsmSymbol& b) { return a.address < b.address; });
    r.ok = true;
    return r;
}

QString ExportHdr(const QByteArray& image, const QList<AsmSymbol>& symbols)
{
    QString text = QStringLiteral("#define NIMBREL_SYM__end 0x") + Hex4(static_cast<int>(image.size())) + u'\n';
    for (const AsmSymbol& s : symbols)
        text += QStringLiteral("#define NIMBREL_SYM_") + s.name + QStringLiteral(" 0x") + Hex4(s.address) + u'\n';
    text += QStringLiteral("#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n#define NIMBREL_SECT_SRAM_END 0xffff\n");
    text += QStringLiteral("#define NIMBREL_SECT_SRAM_DATA ");
    QStringList bytes;
    bytes.reserve(image.size());
    // The cast matters where char is signed: byte FF has to be written as 255, since -1 would be
    // refused by ReadByte.
    for (const char b : image)
        bytes.append(QString::number(static_cast<std::uint8_t>(b)));
    text += bytes.join(u',');
    if (!image.isEmpty())
        text += u'\n';
    return text;
}
