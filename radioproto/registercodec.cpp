/*
 * Translates between a register's raw bytes and the value texts of its fields. Reading takes the
 * bytes out of a reply with ReplyData and turns each field into text with DecodeField. Writing
 * goes through EncodeRegister, which starts one image from the known bytes or zeros and has Put
 * lay every accepted edit into it. FieldProblem runs before the bytes are touched in both
 * directions, so the small byte helpers and the bit shifts do no checks of their own.
 */
#include "registercodec.h"

#include "decimalscan.h"

#include <QRegularExpression>

namespace RegisterCodec {

namespace {

using Value = RegisterTemplate::Value;
using Widget = RegisterTemplate::Widget;

bool IsNumber(Value v)
{
    return v == Value::Uint8 || v == Value::Int16 || v == Value::Uint16 || v == Value::Uint32 || v == Value::Bit ||
           v == Value::BitArray;
}

// The editor can give the field a value: drop lists and number fields hold numbers, text
// fields hold hex.
bool Encodable(const RegisterTemplate& t)
{
    // Widget and value type must fit together. A text editor on a uint8, for example, is not
    // encodable, and EncodeRegister then keeps that field's bytes.
    switch (t.widget) {
    case Widget::DropBox:
    case Widget::Int:
        return IsNumber(t.value);
    case Widget::Text:
        return t.value == Value::Hex;
    default:
        return false;
    }
}

struct Range {
    qint64 min;
    qint64 max;
};

// Both ends are inclusive: a bit array of 3 bits gives 0 to 7. Other types get a maximum below the
// minimum, so no number passes.
Range RangeOf(const RegisterTemplate& t)
{
    switch (t.value) {
    case Value::Uint8: return {0, 0xff};
    case Value::Int16: return {-0x8000, 0x7fff};
    case Value::Uint16: return {0, 0xffff};
    case Value::Uint32: return {0, 0xffffffffLL};
    case Value::Bit: return {0, 1};
    case Value::BitArray: return {0, (qint64(1) << t.nbBits) - 1};
    default: return {0, -1};
    }
}

// The cast matters where char is signed: 0xFF must widen to 255, not to -1.
quint8 Byte(const QByteArray& data, int i)
{
    return static_cast<quint8>(data[i]);
}

// Values lie low byte first. The loop starts at the highest address, so the bytes 34 12 give
// 0x1234.
quint32 Little(const QByteArray& data, int from, int count)
{
    quint32 v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = v << 8 | Byte(data, from + i);
    return v;
}

// The inverse of Little: 0x1234 over two bytes is laid down as 34 12. Bits above the given count
// of bytes are dropped.
void PutLittle(QByteArray& image, int from, int count, quint32 v)
{
    for (int i = 0; i < count; ++i, v >>= 8)
        image[from + i] = static_cast<char>(v & 0xff);
}

// Lays the field's value into the image; the message for the user when the value is bad.
QString Put(const RegisterTemplate& t, const QString& text, QByteArray& image)
{
    // The position is used unchecked, so the caller must have passed the field through
    // FieldProblem and compared it with the image length first.
    const int at = t.subRegister;
    const QString typed = text.trimmed();
    if (t.value == Value::Hex) {
        const int width = FieldWidth(t);
        static const QRegularExpression pairs(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
        if (!pairs.match(typed).hasMatch() || typed.size() / 2 > width)
            return QStringLiteral("Invalid value for %1: \"%2\" is not pairs of hexadecimal digits, %3 bytes at most.")
                .arg(t.title, text)
                .arg(width);
        // Short text fills the field from its start and zeros follow: "0a" in a three-byte field
        // gives 0A 00 00. The width test above keeps the padding length from going negative.
        QByteArray field = QByteArray::fromHex(typed.toLatin1());
        field.append(QByteArray(width - field.size(), '\0'));
        image.replace(at, width, field);
        return QString();
    }
    // A drop list's raw value comes from the map, not from the user: it is laid down as
    // the radio takes it, the low bytes of a 32-bit number, a bit set by any value above
    // 0. Only a typed value is held to its type's range.
    const bool fromList = t.widget == Widget::DropBox;
    qint64 n = 0;
    if (fromList) {
        // Narrowing to 32 bits can change the sign: 4294967295 becomes -1. Its low bytes are still
        // FF FF FF FF, but as a bit it counts as not above 0.
        n = static_cast<qint32>(ScanDecimal(typed).value_or(0));
        if (t.value == Value::Bit)
            n = n > 0 ? 1 : 0;
    } else {
        const Range range = RangeOf(t);
        bool ok = false;
        // Unlike ScanDecimal, toLongLong fails on trailing characters, so "12x" is refused instead
        // of being read as 12.
        n = typed.toLongLong(&ok, 10);
        if (!ok || n < range.min || n > range.max)
            return QStringLiteral("Invalid value for %1: \"%2\" is not a whole number from %3 to %4.")
                .arg(t.title, text)
                .arg(range.min)
                .arg(range.max);
    }
    // The conversion is modulo 2^32, which gives two's complement: an int16 of -2 becomes
    // 0xFFFFFFFE and is stored as FE FF.
    const auto v = static_cast<quint32>(n);
    switch (t.value) {
    case Value::Uint8: image[at] = static_cast<char>(v); break;
    case Value::Int16:
    case Value::Uint16: PutLittle(image, at, 2, v); break;
    case Value::Uint32: PutLittle(image, at, 4, v); break;
    case Value::Bit:
    case Value::BitArray: {
        const int width = t.value == Value::Bit ? 1 : t.nbBits;
        // With posBit 4 and nbBits 3 the mask is 7 << 4 = 0x70. Only these bits are cleared below,
        // so fields already laid into the same byte are not zeroed.
        const quint8 mask = static_cast<quint8>(((1u << width) - 1) << t.posBit);
        // A list's value is OR-ed in at its position whole; bits beyond the byte are lost.
        const quint8 bits = static_cast<quint8>((v << t.posBit) & (fromList ? 0xffu : mask));
        image[at] = static_cast<char>((Byte(image, at) & ~mask) | bits);
        break;
    }
    default: break;
    }
    return QString();
}

} // namespace

int FieldWidth(const RegisterTemplate& t)
{
    switch (t.value) {
    case Value::Uint8:
    case Value::Bit:
    case Value::BitArray: return 1;
    case Value::Int16:
    case Value::Uint16: return 2;
    case Value::Uint32: return 4;
    // A register of 6 bytes with sub-register 2 leaves 4. A start at or past the end gives 0,
    // which FieldProblem turns into a message.
    case Value::Hex: return qMax(0, t.nbBytes - t.subRegister);
    default: return 0;
    }
}

QString RegisterProblem(const RegisterTemplate& t)
{
    // The -1 that stands for a column without a number fails here and in the length test below.
    if (t.offset < 0 || t.offset > 0xff)
        return QStringLiteral("register offset %1 is not 0 to 255").arg(t.offset);
    if (t.nbBytes < 1 || t.nbBytes > 0xff)
        return QStringLiteral("register length %1 is not 1 to 255").arg(t.nbBytes);
    return QString();
}

QString FieldProblem(const RegisterTemplate& t)
{
    // An unknown value type passes once its register can be addressed, since it has no width to
    // check. DecodeField relies on this to give it an empty text.
    if (const QString problem = RegisterProblem(t); !problem.isEmpty() || t.value == Value::Other)
        return problem;
    const int width = FieldWidth(t);
    // In a register of 4 bytes a uint16 may start at 2 but not at 3, because 3 + 2 exceeds 4.
    if (t.subRegister < 0 || width < 1 || t.subRegister + width > t.nbBytes)
        return QStringLiteral("bytes %1 to %2 lie outside the register's %3")
            .arg(t.subRegister)
            .arg(t.subRegister + width - 1)
            .arg(t.nbBytes);
    if (t.value == Value::Bit && (t.posBit < 0 || t.posBit > 7))
        return QStringLiteral("bit %1 lies outside its byte").arg(t.posBit);
    // posBit 5 with nbBits 3 just fits, using bits 5 to 7. The limit also bounds the shifts in
    // RangeOf, Put and DecodeField.
    if (t.value == Value::BitArray && (t.posBit < 0 || t.nbBits < 1 || t.posBit + t.nbBits > 8))
        return QStringLiteral("bits %1 to %2 lie outside their byte").arg(t.posBit).arg(t.posBit + t.nbBits - 1);
    return QString();
}

std::optional<QByteArray> ReplyData(const QByteArray& payload, int nbBytes)
{
    if (payload.isEmpty() || nbBytes < 0)
        return std::nullopt;
    const quint8 code = Byte(payload, 0);
    if (code != 0x13 && code != 0x2d)
        return std::nullopt;
    // A local reply has four bytes before the data: code, location, offset and count. A relayed
    // one has its three-byte prefix before those, hence 7. mid returns fewer bytes when the
    // payload ends early, so callers must not count on nbBytes.
    return payload.mid(code == 0x13 ? 4 : 7, nbBytes);
}

std::optional<QString> DecodeField(const RegisterTemplate& t, const QByteArray& data)
{
    if (!FieldProblem(t).isEmpty())
        return std::nullopt;
    if (t.value == Value::Other)
        return QString();
    const int at = t.subRegister;
    const int width = FieldWidth(t);
    // FieldProblem only compares the field with the template's length, while the data may be
    // shorter than that.
    if (at + width > data.size())
        return std::nullopt;
    switch (t.value) {
    case Value::Uint8: return QString::number(Byte(data, at));
    // The cast to 16 bits brings the sign back: FE FF reads as 0xFFFE and becomes -2.
    case Value::Int16: return QString::number(static_cast<qint16>(Little(data, at, 2)));
    case Value::Uint16: return QString::number(Little(data, at, 2));
    case Value::Uint32: return QString::number(Little(data, at, 4));
    // The shift binds before the &: byte 0x28 with posBit 3 gives 5, and 5 & 1 is 1.
    case Value::Bit: return QString::number(Byte(data, at) >> t.posBit & 1);
    case Value::BitArray:
        // Read as a signed byte: bits above bit 7 would copy bit 7 (a field inside its
        // byte never reaches them).
        return QString::number(static_cast<qint8>(Byte(data, at)) >> t.posBit & ((1 << t.nbBits) - 1));
    case Value::Hex: return QString::fromLatin1(data.mid(at, width).toHex());
    default: return QString();
    }
}

QString DropListKey(const RegisterTemplate& t, const QString& valueText)
{
    if (t.widget != Widget::DropBox || t.value != Value::BitArray || t.offset < 27 || t.offset > 30)
        return valueText;
    const std::optional<qint64> scanned = ScanDecimal(valueText);
    if (!scanned)
        return valueText;
    const qint64 v = *scanned & 0xff;
    // Here any odd value means 1. Among the even ones 4 folds to 0, 8 and 12 stay as they are, and
    // 10 loses bit 3 and becomes 2.
    if (t.posBit % 8 == 0) {
        if (v & 0x01)
            return QStringLiteral("1");
        if ((v & 0x0b) == 0)
            return QStringLiteral("0");
        if ((v & 0x0b) == 0x08)
            return QString::number(v & 0x0f);
        if ((v & 0x03) == 0x02)
            return QString::number(v & 0x07);
        return valueText;
    }
    // At the other positions any even value means 0. Among the odd ones 5 folds to 1, 9 and 13
    // stay as they are, and 11 loses bit 3 and becomes 3.
    if (!(v & 0x01))
        return QStringLiteral("0");
    if ((v & 0x0b) == 0x01)
        return QStringLiteral("1");
    if ((v & 0x0b) == 0x09)
        return QString::number(v & 0x0f);
    if ((v & 0x03) == 0x03)
        return QString::number(v & 0x07);
    return valueText;
}

Encoded EncodeRegister(const QList<RegisterTemplate>& fields, const QHash<int, QString>& edits,
                       const std::optional<QByteArray>& known)
{
    if (fields.isEmpty())
        return {{}, QStringLiteral("No parameter describes this register.")};
    const RegisterTemplate& first = fields.first();
    if (const QString problem = RegisterProblem(first); !problem.isEmpty())
        return {{}, QStringLiteral("Register %1 cannot be written: %2.").arg(first.offset).arg(problem)};
    const int length = first.nbBytes;
    // Known bytes of another length count as missing, because the image must have exactly the
    // register's length.
    const bool haveKnown = known && known->size() == length;
    Encoded out{haveKnown ? *known : QByteArray(length, '\0'), QString()};
    bool kept = false;   // some field keeps its bytes
    for (const RegisterTemplate& f : fields) {
        // Skipped before kept can be set, so a reserved field alone does not make the known bytes
        // necessary.
        if (f.widget == Widget::Reserved)
            continue;
        const auto edit = edits.constFind(f.id);
        // A list item whose raw value is no number gives the field no value.
        if (edit == edits.constEnd() || f.readOnly || !Encodable(f) ||
            (f.widget == Widget::DropBox && !ScanDecimal(*edit))) {
            kept = true;
            continue;
        }
        const QString problem = FieldProblem(f);
        // FieldProblem trusts the field's own nbBytes, but the image has the first template's
        // length. A field that claims a longer register must be stopped here, before Put writes
        // past the end.
        if (!problem.isEmpty() || f.subRegister + FieldWidth(f) > length)
            return {{}, QStringLiteral("Parameter %1 does not fit register %2.").arg(f.title).arg(first.offset)};
        // Put changes the image in place. On a message the partly filled image is dropped and an
        // empty one is returned.
        out.problem = Put(f, *edit, out.image);
        if (!out.problem.isEmpty())
            return {{}, out.problem};
    }
    // Without known bytes the image holds zeros where a kept field has its real value, and writing
    // it would wipe that value. The test waits for the end of the loop, so a bad edit is reported
    // first.
    if (kept && !haveKnown)
        return {{},
                QStringLiteral("Register %1 holds parameters that cannot be set here. Read it from the radio first, "
                               "so that their values are kept.")
                    .arg(first.offset)};
    return out;
}

} // namespace RegisterCodec
