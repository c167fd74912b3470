/*
 * Turns assembler text into a program image and back. Assemble blanks the comments, splits each
 * line into words, looks the mnemonic up in the opcode table and appends opcode and operand bytes
 * to the image, noting symbols and listing rows on the way. Disassemble walks the same image with
 * the symbol list beside it, using the table's operand size to find each next instruction. Both
 * directions store two-byte operands high byte first, and symbol addresses are offsets in the
 * image, not listing addresses.
 */
#include "asmcore.h"

#include "asmtext.h"

#include <cstdlib>

using nimbrel::OperandKind;

namespace {

// The words of one line, split at blanks.
QList<QStringView> Words(QStringView line)
{
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsAsmBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !IsAsmBlank(line[i]))
            ++i;
        if (i > start)
            words.append(line.mid(start, i - start));
    }
    return words;
}

QString Hex(unsigned value, int digits, bool upper)
{
    QString text = QString::number(value, 16).rightJustified(digits, u'0');
    return upper ? text.toUpper() : text;
}

}  // namespace

QString BlankComments(const QString& text)
{
    enum { Code, Line, Block, Closing } state = Code;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        switch (state) {
        case Code:
            if (c == u'/' && i + 1 < out.size() && (out[i + 1] == u'/' || out[i + 1] == u'*')) {
                state = out[i + 1] == u'/' ? Line : Block;
                out[i] = out[i + 1] = u' ';
                ++i;
            }
            // Code is kept as it stands; the comment states break out of the switch instead and
            // reach the blanking below.
            continue;
        case Line:
            if (c == u'\n')
                state = Code;
            break;
        case Block:
            if (c == u'*')
                state = Closing;
            break;
        case Closing:
            if (c == u'/') {
                out[i] = u' ';
                state = Code;
                continue;
            }
            state = Block;
            break;
        }
        if (!IsAsmBlank(c))
            out[i] = u' ';
    }
    return out;
}

QString ListingRow::AddressText() const
{
    return Hex(address, 4, true);
}

QString ListingRow::BytesText() const
{
    QStringList pairs;
    // The cast to unsigned keeps a byte such as F0 from being sign-extended to FFFFFFF0.
    for (const char b : bytes)
        pairs.append(Hex(static_cast<std::uint8_t>(b), 2, true));
    return pairs.join(u' ');
}

AsmResult AsmCore::Assemble(const QString& text)
{
    Clear();
    AsmResult r;
    bool mainFound = false;
    std::uint16_t address = programStart;
    // The words are views into this string, so it must live as long as the loop.
    const QString blanked = BlankComments(text);
    const QList<QStringView> lines = QStringView(blanked).split(u'\n');

    for (qsizetype index = 0; index < lines.size(); ++index) {
        r.line = static_cast<int>(index);
        const QList<QStringView> words = Words(lines[index]);
        if (words.isEmpty())
            continue;
        if (words.size() > 2) {
            r.error = QStringLiteral("Number of words per line exceeds 2!");
            return r;
        }
        const QString mnemonic = words[0].toString();
        const int opcode = descriptors.Find(mnemonic);
        // The table is asked first; $symbol is only considered when no mnemonic matches.
        if (opcode < 0) {
            if (mnemonic != QLatin1String("$symbol")) {
                r.error = QStringLiteral("No matching opcode!");
                return r;
            }
            if (words.size() != 2) {
                r.error = QStringLiteral("Wrong number of arguments in $symbol line!");
                return r;
            }
            const QString name = words[1].toString();
            mainFound = mainFound || name == QLatin1String("main");
            // Names are not checked for duplicates. The address is the number of bytes emitted so
            // far, so a symbol names the instruction that follows it.
            symbols.append({name, r.bytes});
            continue;
        }
        const OpcodeDescriptor& d = descriptors[static_cast<std::uint8_t>(opcode)];
        if (words.size() != (d.size == 0 ? 1 : 2)) {
            r.error = QStringLiteral("Opcode number of arguments mismatch!");
            return r;
        }
        ListingRow row;
        row.address = address;
        // Rows count lines from 1, while the result's line counts from 0.
        row.line = static_cast<int>(index) + 1;
        row.bytes.append(static_cast<char>(opcode));
        if (d.size > 0) {
            std::int64_t value = 0;
            if (!ReadAsmDecimal(words[1], &value) && !ReadAsmHex(words[1], &value)) {
                r.error = QStringLiteral("Argument is not a number!");
                return r;
            }
            // Only the magnitude is limited, so one byte takes -255 to 255. The cast below keeps
            // the low bits: -1 is stored as FF and -255 as 01.
            if (std::abs(value) > (d.size == 1 ? 0xFF : 0xFFFF)) {
                r.error = QStringLiteral("Argument out of range!");
                return r;
            }
            const auto operand = static_cast<std::uint16_t>(value);
            // High byte first: 258 becomes 01 02.
            if (d.size == 2)
                row.bytes.append(static_cast<char>(operand >> 8));
            row.bytes.append(static_cast<char>(operand));
        }
        // The row joins the image only after its operand has passed, so a failing line leaves no
        // half instruction behind.
        image.append(row.bytes);
        r.bytes += static_cast<int>(row.bytes.size());
        address = static_cast<std::uint16_t>(address + row.bytes.size());
        listing.append(std::move(row));
    }
    // A missing main is found only after the last line; image, symbols and listing are complete by
    // then and stay.
    if (!mainFound)
        r.error = QStringLiteral("No $symbol main found!");
    return r;
}

DisasmResult AsmCore::Disassemble() const
{
    DisasmResult r;
    qsizetype k = 0;
    qsizetype p = 0;
    while (p < image.size()) {
        r.position = static_cast<int>(p);
        // Only the next symbol is compared. One that points into an operand never matches, holds
        // back all symbols after it and leads to the error at the end.
        if (k < symbols.size() && symbols[k].address == p) {
            r.text += QStringLiteral("$symbol ") + symbols[k].name + QStringLiteral("\r\n");
            ++k;
        }
        const OpcodeDescriptor& d = descriptors[static_cast<std::uint8_t>(image[p])];
        r.text += d.mnemonic;
        // A two-byte operand with one byte left gives 1 < 2 and stops here; the mnemonic is
        // already in the text, but the line is not counted.
        if (image.size() - p - 1 < d.size) {
            r.error = QStringLiteral("Truncated opcode argument list!");
            return r;
        }
        if (d.size > 0) {
            const auto b1 = static_cast<std::uint8_t>(image[p + 1]);
            const unsigned value = d.size == 1 ? b1 : (b1 << 8 | static_cast<std::uint8_t>(image[p + 2]));
            r.text += u' ';
            if (d.kind == OperandKind::Hex)
                r.text += QStringLiteral("0x") + Hex(value, 2 * d.size, false);
            else if (d.kind == OperandKind::Unsigned)
                r.text += QString::number(value);
            else
                r.text += QString::number(d.size == 1 ? static_cast<std::int8_t>(value) : static_cast<std::int16_t>(value));
        }
        // The carriage return counts as a blank for Assemble, so this text can be assembled again.
        r.text += QStringLiteral("\r\n");
        ++r.lines;
        p += 1 + d.size;
    }
    r.position = static_cast<int>(p);
    if (k < symbols.size())
        r.error = QStringLiteral("Unused symbols at end of ASM file!");
    return r;
}

void AsmCore::SetProgram(const QByteArray& newImage, const QList<AsmSymbol>& newSymbols)
{
    image = newImage;
    symbols = newSymbols;
    // The old rows describe another image, and no source lines are known for the new one.
    listing.clear();
}

void AsmCore::Clear()
{
    image.clear();
    symbols.clear();
    listing.clear();
}

// Returns an image offset without the program start, cut to 16 bits. A result of 0 can mean that
// main stands at the beginning or that there is none.
std::uint16_t AsmCore::GetMainEntry() const
{
    for (const AsmSymbol& s : symbols)
        if (s.name == QLatin1String("main"))
            return static_cast<std::uint16_t>(s.address);
    return 0;
}
