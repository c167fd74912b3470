#pragma once
// Numbers as the radio tools read them from stored text (template columns, MAC parts):
// leading blanks and one sign are skipped, then the leading digits are read and
// whatever follows them is ignored.

#include <QStringView>

#include <optional>

// Nothing when no digit follows the blanks and the sign. A number too long for 64 bits
// wraps; callers that keep only a low byte are unaffected by that.
std::optional<qint64> ScanDecimal(QStringView text);
