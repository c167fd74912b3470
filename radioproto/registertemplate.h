#pragma once
// One parameter of the register configuration window, as a row of TABLE_TEMPLATE
// describes it: where its value lies in the radio's register space, which editor shows
// it, and who sees it (admin level and category).

#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <optional>

struct RegisterTemplate {
    // W_TYPE: the editor.
    enum class Widget { DropBox, Int, Text, Reserved, Other };
    // V_TYPE: how the value lies in the register's bytes.
    enum class Value { Hex, Uint8, Int16, Uint16, Uint32, Bit, BitArray, Other };

    int id = 0;
    QString name;
    QString title;
    QString description;
    // Numbers of the row; -1 where the column holds no number.
    int offset = -1;
    int nbBytes = -1;
    int subRegister = -1;
    int posBit = -1;
    int nbBits = -1;
    Widget widget = Widget::Other;
    Value value = Value::Other;
    QStringList items;       // ENUM
    QStringList rawValues;   // RAW_ENUM, the items' raw values in the same order
    QString defaultWidget;   // drop list: index of the first item shown; others: the text
    bool readOnly = true;
    int admin = -1;          // 0 everyone, 1 levels 1 and 2, anything else level 2 only
    QString userFilter;
    // "OFFSET_REGISTER.SUB_REGISTER.POS_BIT" as the texts are stored.
    QString label;

    // From the row's columns, keyed by their names in upper case. Numbers are read from
    // the columns' text (ScanDecimal); the lists are split at ';' without empty pieces.
    static RegisterTemplate FromColumns(const QVariantHash& columns);

    // Shown at this admin level (0 to 2) under this category of the filter list.
    bool IsVisible(int adminLevel, const QString& category) const;
    // The raw value of a drop-list item, when the item has one.
    std::optional<QString> RawValue(int item) const;
};

// The filter list's categories at an admin level: the nine of everyone, then "RADIO low
// level setting" from level 1 and "FCC" at level 2.
QStringList RegisterCategories(int adminLevel);
