/*
 * Fills a TargetDefinition from the key and value pairs of its file. ReadDecimal16 parses the
 * numbers, the keyword count included, so that count is at most 65535. Read takes the six number
 * fields first, then collects the keywords by number and replaces the list.
 */
#include "targetdefinition.h"

#include "asmtext.h"

#include "comm/keyvaluefile.h"

#include <QFileInfo>
#include <QMap>

std::uint16_t ReadDecimal16(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsAsmBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Only the low 16 bits are kept, so they can be kept from the start: no overflow.
    std::uint16_t value = 0;
    // For "65537" the value goes 6, 65, 655, 6553 and then wraps to 1.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = static_cast<std::uint16_t>(value * 10 + (text[i].unicode() - u'0'));
    // "-1" gives 65535.
    return negative ? static_cast<std::uint16_t>(0 - value) : value;
}

QString TargetDefinition::Read(const QString& path)
{
    KeyValueFile file;
    if (!QFileInfo(path).isFile() || !file.Read(path))
        return QStringLiteral("Error: could not open libs file!");

    const auto number = [&file](const char* key, std::uint16_t& field) {
        // The current value goes in as the default text and is parsed back, which keeps it for a
        // missing key; a value such as "abc" gives 0.
        field = ReadDecimal16(file.Value(QLatin1String(key), QString::number(field)));
    };
    number("TARGET_PGM_START", pgmStart);
    number("TARGET_PGM_SIZE", pgmSize);
    number("TARGET_RAM_START", ramStart);
    number("TARGET_RAM_SIZE", ramSize);
    number("TARGET_INIT_IP", initIp);
    number("TARGET_INIT_SP", initSp);

    // The keys TARGET_KEYWORD0 .. TARGET_KEYWORD<count - 1>, in number order, each at
    // its first appearance; one pass over the file, however large the count.
    const int count = ReadDecimal16(file.Value(QStringLiteral("TARGET_NUMKEYWORDS"), QStringLiteral("0")));
    const QString prefix = QStringLiteral("TARGET_KEYWORD");
    QMap<int, QString> byNumber;
    for (const auto& [key, value] : file.Pairs()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const int i = key.mid(prefix.size()).toInt(&ok);
        // Comparing with the rebuilt key rejects spellings toInt accepts, such as "01" or "+1".
        // With a count of 2 only the numbers 0 and 1 pass.
        if (ok && i >= 0 && i < count && key == prefix + QString::number(i) && !byNumber.contains(i))
            byNumber.insert(i, value);
    }
    keywords.clear();
    // QMap iterates in ascending key order, so the file's order does not matter; empty keywords
    // are dropped.
    for (const QString& keyword : std::as_const(byNumber))
        if (!keyword.isEmpty())
            keywords.append(keyword);
    return QString();
}
