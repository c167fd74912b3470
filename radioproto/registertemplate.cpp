/*
 * Turns one row of text columns into a typed RegisterTemplate and decides who sees it. FromColumns
 * does not fail on a bad entry: the helpers put a fallback in its place, and the checks in
 * RegisterCodec judge the numbers later. IsVisible works on the category names that
 * RegisterCategories offers, so the two must agree.
 */
#include "registertemplate.h"

#include "decimalscan.h"

#include <climits>

namespace {

int Number(const QVariantHash& columns, const char* name)
{
    const std::optional<qint64> n = ScanDecimal(columns.value(QLatin1String(name)).toString());
    // The range is tested before narrowing: 4294967296 would otherwise be cut to 0 and pass for a
    // real offset. A missing column reads as empty text and so gives -1 too.
    return n && *n >= INT_MIN && *n <= INT_MAX ? static_cast<int>(*n) : -1;
}

QString Text(const QVariantHash& columns, const char* name)
{
    return columns.value(QLatin1String(name)).toString();
}

RegisterTemplate::Widget WidgetOf(const QString& text)
{
    using W = RegisterTemplate::Widget;
    // Built on the first call and then shared. The lookup is case-sensitive, so "Int" would give
    // Other.
    static const QHash<QString, W> kinds = {
        {QStringLiteral("dropbox"), W::DropBox},
        {QStringLiteral("int"), W::Int},
        {QStringLiteral("text"), W::Text},
        {QStringLiteral("reserved"), W::Reserved},
    };
    return kinds.value(text, W::Other);
}

RegisterTemplate::Value ValueOf(const QString& text)
{
    using V = RegisterTemplate::Value;
    static const QHash<QString, V> kinds = {
        {QStringLiteral("hex"), V::Hex},       {QStringLiteral("uint8"), V::Uint8},
        {QStringLiteral("int16"), V::Int16},   {QStringLiteral("uint16"), V::Uint16},
        {QStringLiteral("uint32"), V::Uint32}, {QStringLiteral("bit"), V::Bit},
        {QStringLiteral("bit_array"), V::BitArray},
    };
    return kinds.value(text, V::Other);
}

} // namespace

RegisterTemplate RegisterTemplate::FromColumns(const QVariantHash& columns)
{
    RegisterTemplate t;
    t.id = Number(columns, "ID");
    t.name = Text(columns, "NAME");
    t.title = Text(columns, "TITLE");
    t.description = Text(columns, "DESCRIPTION");
    t.offset = Number(columns, "OFFSET_REGISTER");
    t.nbBytes = Number(columns, "NB_BYTES");
    t.subRegister = Number(columns, "SUB_REGISTER");
    t.posBit = Number(columns, "POS_BIT");
    t.nbBits = Number(columns, "NB_BITS");
    t.widget = WidgetOf(Text(columns, "W_TYPE"));
    t.value = ValueOf(Text(columns, "V_TYPE"));
    t.items = Text(columns, "ENUM").split(u';', Qt::SkipEmptyParts);
    t.rawValues = Text(columns, "RAW_ENUM").split(u';', Qt::SkipEmptyParts);
    t.defaultWidget = Text(columns, "DEFAULT_WIDGET");
    // Only the exact text "0" makes a parameter editable; a blank or missing column leaves it
    // read-only.
    t.readOnly = Text(columns, "READONLY") != QLatin1String("0");
    const std::optional<qint64> admin = ScanDecimal(Text(columns, "ADMIN"));
    // A blank or unexpected level falls back to the most restricted one.
    t.admin = admin && (*admin == 0 || *admin == 1) ? static_cast<int>(*admin) : 2;
    t.userFilter = Text(columns, "USER_FILTER");
    // Joined from the stored texts, not the parsed numbers, so a blank column shows as a gap, as
    // in "27..0".
    t.label = Text(columns, "OFFSET_REGISTER") + u'.' + Text(columns, "SUB_REGISTER") + u'.' + Text(columns, "POS_BIT");
    return t;
}

bool RegisterTemplate::IsVisible(int adminLevel, const QString& category) const
{
    const bool level = admin == 0 || (adminLevel == 1 && admin == 1) || adminLevel == 2;
    const QString selected = category.toLower();
    const QString filter = userFilter.toLower();
    // The filter needs only to be part of the category: "rf" shows under "RF" and "RF Mesh", "rf
    // mesh" only under the latter. An empty filter is tested apart because every string contains
    // the empty one.
    return level && (selected == QLatin1String("all settings") || (!filter.isEmpty() && selected.contains(filter)));
}

std::optional<QString> RegisterTemplate::RawValue(int item) const
{
    // Covers -1 for no item, and a raw list shorter than the list of items.
    if (item < 0 || item >= rawValues.size())
        return std::nullopt;
    return rawValues[item];
}

QStringList RegisterCategories(int adminLevel)
{
    // IsVisible compares with "all settings" in lower case, so renaming the first entry would
    // break that match.
    QStringList categories = {QStringLiteral("All Settings"), QStringLiteral("RF"),
                              QStringLiteral("RF Mesh"),      QStringLiteral("Encryption"),
                              QStringLiteral("GPIO"),         QStringLiteral("Peripherals"),
                              QStringLiteral("Calibration"),  QStringLiteral("Co-Processor"),
                              QStringLiteral("Virtual Machine")};
    if (adminLevel > 0)
        categories << QStringLiteral("RADIO low level setting");
    if (adminLevel > 1)
        categories << QStringLiteral("FCC");
    return categories;
}
