#pragma once
// Register bytes and the parameters' value texts, both ways.
//
// A value text is what the editors show and the database keeps: a decimal number ('-'
// before a negative one), a drop list's raw value, or for "hex" values two lower-case
// hexadecimal digits per byte.
//
// Writing a register never zeroes a parameter the user could not set: every field is
// laid at its own SUB_REGISTER over the register's last known bytes, and a register
// whose known bytes are missing is written only when the user can set all its fields.

#include "registertemplate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace RegisterCodec {

// Bytes the field takes from SUB_REGISTER: 1 for "uint8", "bit" and "bit_array", 2 for
// "int16" and "uint16", 4 for "uint32", the rest of the register for "hex"; 0 for an
// unknown value type.
int FieldWidth(const RegisterTemplate& t);
// Empty when the template names a register a request can address (offset 0 to 255,
// 1 to 255 bytes); otherwise why not.
QString RegisterProblem(const RegisterTemplate& t);
// Empty when the field lies inside its register (and a bit field inside its byte);
// otherwise why it does not.
QString FieldProblem(const RegisterTemplate& t);

// The register's bytes in a register-read reply: from index 4 of a local reply (13 …)
// or index 7 of a relayed one (2D … 13 …), at most nbBytes of them. Nothing for any
// other reply.
std::optional<QByteArray> ReplyData(const QByteArray& payload, int nbBytes);
// The field's value text from the register's bytes; nothing when the field does not
// lie inside them. An unknown value type reads as the empty text.
std::optional<QString> DecodeField(const RegisterTemplate& t, const QByteArray& data);
// The raw value a drop list selects for a value text. The GPIO fields (bit arrays at
// offsets 27 to 30) name one mode by several values and are mapped onto the one their
// list carries.
QString DropListKey(const RegisterTemplate& t, const QString& valueText);

struct Encoded {
    QByteArray image;
    // Empty when the image is good to write; otherwise the message for the user.
    QString problem;
};

// The bytes of one register.
//   fields: every template of that register, whoever may see it, in map order; the
//           register's length is the first one's NB_BYTES.
//   edits:  value texts of the fields the user can set here, by template ID (a drop
//           list gives its raw value). A field missing here, or read-only, keeps its
//           bytes.
//   known:  the register's bytes as last read from the radio or written and confirmed.
// Reserved and undescribed bytes keep the known bytes, or are 0x00 without them; a
// field the user cannot set needs the known bytes, so without them nothing is encoded.
// A typed value outside its type's range, or hex text that is no run of digit pairs
// fitting the field, is refused with a message naming the parameter. A drop list's raw
// value is taken as a 32-bit number and laid down unchecked: its low bytes, a bit set
// when it is above 0, a bit array OR-ed in at its position.
Encoded EncodeRegister(const QList<RegisterTemplate>& fields, const QHash<int, QString>& edits,
                       const std::optional<QByteArray>& known);

} // namespace RegisterCodec
