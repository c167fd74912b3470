// The register map without a window: who sees a parameter, how a register's bytes turn
// into value texts and back, and the map that ships in the template database, checked
// against itself and against the simulated radio's memory.
#include "radioproto/decimalscan.h"
#include "radioproto/registercodec.h"
#include "radioproto/registertemplate.h"
#include "support/bytes.h"
#include "tools/radiosim/simradio.h"

#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <algorithm>

using namespace RegisterCodec;
using W = RegisterTemplate::Widget;
using V = RegisterTemplate::Value;
using Edits = QHash<int, QString>;

namespace {

// A template as the database would give it; the columns not named take their defaults.
RegisterTemplate T(QVariantHash columns)
{
    // Unless a test says otherwise, the field is a one-byte number at byte 0 of the four-byte
    // register 12, editable at admin level 0 and listed under RF.
    const QVariantHash defaults = {{"ID", 1},           {"TITLE", "P"},    {"OFFSET_REGISTER", 12},
                                   {"NB_BYTES", 4},     {"SUB_REGISTER", 0}, {"POS_BIT", 0},
                                   {"NB_BITS", 0},      {"W_TYPE", "int"}, {"V_TYPE", "uint8"},
                                   {"READONLY", "0"},   {"ADMIN", 0},      {"USER_FILTER", "rf"}};
    // Only missing columns are filled in, so what the caller passed wins. The hash is taken by
    // value, which leaves the caller's own untouched.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!columns.contains(it.key()))
            columns.insert(it.key(), it.value());
    return RegisterTemplate::FromColumns(columns);
}

// Rows stay in the order the query returns them, because shippedMap checks that order too.
QList<RegisterTemplate> ShippedMap()
{
    // The inner block ends the life of the query and the connection object before removeDatabase,
    // which Qt requires to drop a connection without a warning that it is still in use.
    QList<RegisterTemplate> map;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("map"));
        db.setDatabaseName(QDir(qEnvironmentVariable("KORVANET_RUN")).filePath("SQL/restore.db"));
        // Opened read-only, SQLite does not create a missing file. A wrong directory therefore
        // ends in the fatal message and not in an empty map.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            qFatal("no template database");
        QSqlQuery q(QStringLiteral("select * from TABLE_TEMPLATE;"), db);
        while (q.next()) {
            QVariantHash columns;
            const QSqlRecord r = q.record();
            // FromColumns is given upper-case keys throughout these tests and a hash lookup minds
            // case, so the names are raised whatever their spelling in the table.
            for (int i = 0; i < r.count(); ++i)
                columns.insert(r.fieldName(i).toUpper(), r.value(i));
            map.append(RegisterTemplate::FromColumns(columns));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("map"));
    return map;
}

} // namespace

// The first slots try the template and codec functions on made-up fields, and shippedMap then
// applies the same functions to the real table. A codec rule that changes will usually need both a
// row here and a look at the shipped data.
class TestRegisterMap : public QObject {
    Q_OBJECT
private slots:
    // Numbers may arrive as text: " 1" reads as 1 and "4 bits" as 4, since leading blanks and
    // trailing text are skipped. Empty pieces of the item list are dropped, so "Off;;On;" gives
    // two items, and RawValue has nothing for index 2. The label joins offset, byte and bit
    // position, here 27.0.4.
    void columnsAreReadByName()
    {
        const RegisterTemplate t = RegisterTemplate::FromColumns(
            {{"ID", 7},           {"TITLE", "GPIO 1"},   {"OFFSET_REGISTER", 27},     {"NB_BYTES", " 1"},
             {"SUB_REGISTER", 0}, {"POS_BIT", "4"},      {"NB_BITS", "4 bits"},       {"W_TYPE", "dropbox"},
             {"V_TYPE", "bit_array"}, {"ENUM", "Off;;On;"}, {"RAW_ENUM", "0;1"},       {"READONLY", "0"},
             {"ADMIN", "x"}, {"DEFAULT_WIDGET", "1"}});
        QCOMPARE(t.label, QString("27.0.4"));
        QCOMPARE(t.nbBytes, 1);
        QCOMPARE(t.nbBits, 4);
        QCOMPARE(t.widget, W::DropBox);
        QCOMPARE(t.value, V::BitArray);
        QCOMPARE(t.items, (QStringList{"Off", "On"}));
        QCOMPARE(t.RawValue(1), std::optional<QString>("1"));
        QCOMPARE(t.RawValue(2), std::nullopt);
        QVERIFY(!t.readOnly);
        QCOMPARE(t.admin, 2);   // no number: level 2 only
        // Text other than "0" locks the field here, so an unexpected entry errs towards read-only.
        QVERIFY(T({{"READONLY", "no"}}).readOnly);
        QCOMPARE(T({{"W_TYPE", "slider"}}).widget, W::Other);
        // An offset that is no number becomes -1, which cannot be mistaken for register 0.
        QCOMPARE(T({{"OFFSET_REGISTER", "abc"}}).offset, -1);
        QCOMPARE(ScanDecimal(u" -12x"), std::optional<qint64>(-12));
        QCOMPARE(ScanDecimal(u"+"), std::nullopt);
    }

    // Two conditions must hold together: the admin level has to be high enough, and the filter has
    // to fit the chosen category. The fit runs one way, as "rf" is shown under RF Mesh but "rf
    // mesh" is not shown under RF.
    void visibility_data()
    {
        QTest::addColumn<int>("admin");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("visible");
        QTest::newRow("rf under RF") << 0 << "rf" << 0 << "RF" << true;
        QTest::newRow("rf under RF Mesh") << 0 << "rf" << 0 << "RF Mesh" << true;
        QTest::newRow("rf mesh not under RF") << 0 << "rf mesh" << 0 << "RF" << false;
        QTest::newRow("case ignored") << 0 << "GPIO" << 0 << "gpio" << true;
        QTest::newRow("empty filter under all") << 0 << "" << 0 << "All Settings" << true;
        // An empty text counts as contained in any other, so a plain substring test would list
        // this parameter under RF as well.
        QTest::newRow("empty filter elsewhere") << 0 << "" << 0 << "RF" << false;
        QTest::newRow("admin 1 at level 0") << 1 << "rf" << 0 << "RF" << false;
        QTest::newRow("admin 1 at level 1") << 1 << "rf" << 1 << "RF" << true;
        QTest::newRow("admin 1 at level 2") << 1 << "rf" << 2 << "All Settings" << true;
        QTest::newRow("admin 2 at level 1") << 2 << "rf" << 1 << "All Settings" << false;
        QTest::newRow("admin 2 at level 2") << 2 << "fcc" << 2 << "FCC" << true;
        // An admin value above 2 acts like 2. Compared directly, 5 would stay hidden even at level
        // 2, the highest these rows use.
        QTest::newRow("admin 5 at level 1") << 5 << "rf" << 1 << "RF" << false;
        QTest::newRow("admin 5 at level 2") << 5 << "rf" << 2 << "RF" << true;
    }
    void visibility()
    {
        QFETCH(int, admin);
        QFETCH(QString, filter);
        QFETCH(int, level);
        QFETCH(QString, category);
        QFETCH(bool, visible);
        QCOMPARE(T({{"ADMIN", admin}, {"USER_FILTER", filter}}).IsVisible(level, category), visible);
    }

    // The nine common categories come first and the admin ones are added behind them, which is why
    // mid(9) picks out exactly the two extra names at level 2.
    void categories()
    {
        QCOMPARE(RegisterCategories(0).size(), 9);
        QCOMPARE(RegisterCategories(0).first(), QString("All Settings"));
        QCOMPARE(RegisterCategories(1).last(), QString("RADIO low level setting"));
        QCOMPARE(RegisterCategories(2).mid(9), (QStringList{"RADIO low level setting", "FCC"}));
    }

    // Each payload is a whole read reply: the code 0x13, the location, the offset and the length,
    // followed by the register's bytes. A null text means that no value may come back, while an
    // empty one means a value that is empty.
    void decode_data()
    {
        QTest::addColumn<QVariantHash>("columns");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");   // null: the field does not fit
        const QByteArray head = B({0x13, 2, 12, 4});
        QTest::newRow("int16 -1") << QVariantHash{{"V_TYPE", "int16"}} << head + B({0xff, 0xff, 0, 0}) << "-1";
        QTest::newRow("uint16") << QVariantHash{{"V_TYPE", "uint16"}} << head + B({0xff, 0xff, 0, 0}) << "65535";
        // The low byte comes first, so 34 12 is 0x1234, or 4660.
        QTest::newRow("uint16 low first") << QVariantHash{{"V_TYPE", "uint16"}, {"SUB_REGISTER", 2}}
                                          << head + B({0, 0, 0x34, 0x12}) << "4660";
        QTest::newRow("uint32") << QVariantHash{{"V_TYPE", "uint32"}} << head + B({0xff, 0xff, 0xff, 0xff}) << "4294967295";
        QTest::newRow("uint8 at sub") << QVariantHash{{"SUB_REGISTER", 3}} << head + B({1, 2, 3, 200}) << "200";
        QTest::newRow("bit") << QVariantHash{{"V_TYPE", "bit"}, {"POS_BIT", 3}} << head + B({0x08, 0, 0, 0}) << "1";
        // 0xd5 is 1101 0101 in binary. Shifted right by four and cut to four bits it leaves 1101,
        // which is 13.
        QTest::newRow("bit array") << QVariantHash{{"V_TYPE", "bit_array"}, {"POS_BIT", 4}, {"NB_BITS", 4}}
                                   << head + B({0xd5, 0, 0, 0}) << "13";
        // The hex field runs from byte 1 to the end of the four-byte register. The trailing 99 98
        // lies beyond the register and must not show up in the text.
        QTest::newRow("hex takes its field only")
            << QVariantHash{{"W_TYPE", "text"}, {"V_TYPE", "hex"}, {"SUB_REGISTER", 1}}
            << head + B({0x0a, 0x1b, 0x2c, 0x3d, 0x99, 0x98}) << "1b2c3d";
        // The three bytes 2d 00 e1 in front of the 0x13 belong to the relaying, and they have to
        // be skipped before the head is read.
        QTest::newRow("relayed reply") << QVariantHash{{"V_TYPE", "uint16"}}
                                       << B({0x2d, 0, 0xe1, 0x13, 2, 12, 4, 0x34, 0x12, 0, 0}) << "4660";
        QTest::newRow("unknown type reads empty") << QVariantHash{{"V_TYPE", "float"}} << head + B({1, 2, 3, 4}) << "";
        // The field needs bytes 2 and 3, but only three data bytes arrived. It is refused as a
        // whole and not built from what is there.
        QTest::newRow("short payload") << QVariantHash{{"V_TYPE", "uint16"}, {"SUB_REGISTER", 2}}
                                       << head + B({1, 2, 3}) << QString();
        QTest::newRow("no data at all") << QVariantHash{} << head << QString();
        // Six bytes arrived, so a check against the payload alone would accept bytes 2 to 5. The
        // register has only four, and that is the limit that counts.
        QTest::newRow("field past its register") << QVariantHash{{"V_TYPE", "uint32"}, {"SUB_REGISTER", 2}}
                                                 << head + B({1, 2, 3, 4, 5, 6}) << QString();
        // Position 6 plus four bits ends at bit 10, and a bit array may not run over into the next
        // byte.
        QTest::newRow("bit array past its byte") << QVariantHash{{"V_TYPE", "bit_array"}, {"POS_BIT", 6}, {"NB_BITS", 4}}
                                                 << head + B({0xff, 0xff, 0, 0}) << QString();
    }
    void decode()
    {
        QFETCH(QVariantHash, columns);
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        const RegisterTemplate t = T(columns);
        const std::optional<QByteArray> data = ReplyData(payload, t.nbBytes);
        // Short replies still pass this step, even a bare head. Whether the bytes are enough is
        // decided per field in DecodeField.
        QVERIFY(data);
        const std::optional<QString> got = DecodeField(t, *data);
        QCOMPARE(got.has_value(), !text.isNull());
        if (got)
            QCOMPARE(*got, text);
    }

    // A write acknowledgement (0x14) and an empty payload give no data. A reply longer than asked
    // is cut to the register's length, so 7 8 9 for two bytes yields 7 8.
    void onlyReadRepliesAreDecoded()
    {
        QCOMPARE(ReplyData(B({0x14}), 4), std::nullopt);
        QCOMPARE(ReplyData(QByteArray(), 4), std::nullopt);
        QCOMPARE(ReplyData(B({0x13, 2, 12, 2, 7, 8, 9}), 2), std::optional<QByteArray>(B({7, 8})));
    }

    // DropListKey turns a value read from the radio into the raw value to look up in the drop
    // list. In the low half of a GPIO register 10 (1010) loses its top bit and becomes 2, and 14
    // (1110) becomes 6, while 8 and 12 stay as they are. The high half follows rules of its own: 5
    // becomes 1 and 11 becomes 3, but 7 and 13 stay.
    void gpioRemap_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("10 is mode 2") << 27 << 0 << "10" << "2";
        QTest::newRow("8 stays 8") << 27 << 0 << "8" << "8";
        QTest::newRow("bit 0 set") << 30 << 0 << "9" << "1";
        QTest::newRow("nothing of 0x0b") << 28 << 0 << "4" << "0";
        QTest::newRow("12 is 8 and 4") << 28 << 0 << "12" << "12";
        QTest::newRow("14 keeps 6") << 29 << 0 << "14" << "6";
        QTest::newRow("high: bit 0 clear") << 27 << 4 << "6" << "0";
        QTest::newRow("high: 1") << 27 << 4 << "5" << "1";
        QTest::newRow("high: 13") << 27 << 4 << "13" << "13";
        QTest::newRow("high: 7") << 27 << 4 << "7" << "7";
        QTest::newRow("high: 11 is 3") << 27 << 4 << "11" << "3";
        QTest::newRow("not a GPIO register") << 26 << 0 << "10" << "10";
    }
    void gpioRemap()
    {
        QFETCH(int, offset);
        QFETCH(int, pos);
        QFETCH(QString, value);
        QFETCH(QString, key);
        const RegisterTemplate t = T({{"OFFSET_REGISTER", offset}, {"NB_BYTES", 1}, {"W_TYPE", "dropbox"},
                                      {"V_TYPE", "bit_array"}, {"POS_BIT", pos}, {"NB_BITS", 4}});
        QCOMPARE(DropListKey(t, value), key);
        // The remap is for drop lists only. A plain number in the same register 27 keeps its 10.
        QCOMPARE(DropListKey(T({{"W_TYPE", "int"}, {"OFFSET_REGISTER", 27}}), "10"), QString("10"));
    }

    // Register 12 of four bytes: a signed number in bytes 0-1, a drop list in byte 2, and
    // in byte 3 two bits and a three-bit field. A field missing from the edits is one the
    // user cannot set (hidden, read-only, or a drop list item without raw value).
    void encode_data()
    {
        QTest::addColumn<QList<QVariantHash>>("fields");
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QByteArray>("known");   // empty: none
        QTest::addColumn<QByteArray>("image");   // empty: refused
        QTest::addColumn<QString>("problem");    // part of the refusal
        // What decides whether a field can be set is its presence in the edits, not its ADMIN
        // column: the first row sets Bias although it has level 2. Bits 1, 2 and 7 of byte 3 are
        // described by no field.
        const QList<QVariantHash> full = {
            {{"ID", 1}, {"V_TYPE", "int16"}},
            {{"ID", 2}, {"W_TYPE", "dropbox"}, {"V_TYPE", "uint8"}, {"SUB_REGISTER", 2}},
            {{"ID", 3}, {"W_TYPE", "dropbox"}, {"V_TYPE", "bit"}, {"SUB_REGISTER", 3}, {"POS_BIT", 0}},
            {{"ID", 4}, {"TITLE", "Bias"}, {"V_TYPE", "bit"}, {"SUB_REGISTER", 3}, {"POS_BIT", 3}, {"ADMIN", 2}},
            {{"ID", 5}, {"V_TYPE", "bit_array"}, {"SUB_REGISTER", 3}, {"POS_BIT", 4}, {"NB_BITS", 3}},
        };
        using E = Edits;
        const E all = {{1, "-2"}, {2, "7"}, {3, "1"}, {4, "1"}, {5, "5"}};
        // -2 as a 16-bit number is fe ff with the low byte first. Byte 3 is put together from
        // 0x01, 0x08 and 5 shifted left by four (0x50), which gives 0x59.
        QTest::newRow("every field") << full << all << QByteArray() << B({0xfe, 0xff, 7, 0x59}) << "";
        QTest::newRow("two bits of one byte") << full << E{{1, "0"}, {2, "0"}, {3, "1"}, {4, "1"}, {5, "0"}}
                                              << QByteArray() << B({0, 0, 0, 0x09}) << "";
        // Byte 3 starts as ff. Field 3 clears bit 0 and field 5 clears bits 4 to 6, which leaves
        // 0x8e. Bit 3 survives because Bias has no edit, and bits 1, 2 and 7 because no field
        // describes them.
        QTest::newRow("hidden and undescribed bits keep the known ones")
            << full << E{{1, "4660"}, {2, "1"}, {3, "0"}, {5, "0"}} << B({9, 9, 9, 0xff}) << B({0x34, 0x12, 1, 0x8e}) << "";
        // Bias has no edit and its present state is unknown. Writing the register would put a
        // made-up bit into it, so the whole register is refused.
        QTest::newRow("hidden field without known bytes")
            << full << E{{1, "1"}, {2, "1"}, {3, "0"}, {5, "0"}} << QByteArray() << QByteArray()
            << "Register 12 holds parameters that cannot be set here. Read it from the radio first";
        QTest::newRow("known bytes of another length count for none")
            << full << E{{1, "1"}, {2, "1"}, {3, "0"}, {5, "0"}} << B({1, 2}) << QByteArray() << "Read it";
        // 0xf7 with bit 0 and bits 4 to 6 cleared is 0x86, and 2 shifted left by four adds 0x20,
        // giving 0xa6. Without the clearing the old bits would remain in the field.
        QTest::newRow("bit array cleared then set") << full << E{{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "2"}}
                                                    << B({0, 0, 0, 0xf7}) << B({0, 0, 0, 0xa6}) << "";
        // A drop list's raw value is the map's, not the user's: laid down, never refused.
        QTest::newRow("list uint8 keeps the low byte") << full << E{{1, "0"}, {2, "258"}, {3, "0"}, {4, "0"}, {5, "0"}}
                                                       << QByteArray() << B({0, 0, 2, 0}) << "";
        // A list may set its bit with 2, whereas the same 2 typed into Bias is refused further
        // down.
        QTest::newRow("list bit set by any value above 0")
            << full << E{{1, "0"}, {2, "0"}, {3, "2"}, {4, "0"}, {5, "0"}} << QByteArray() << B({0, 0, 0, 1}) << "";
        // The same -1 is ff in the whole-byte list and a cleared bit in the other one. Fields 4
        // and 5 have no edit, so their known bits stay and byte 3 goes from ff to fe.
        QTest::newRow("list bit cleared by 0 or less")
            << full << E{{1, "0"}, {2, "-1"}, {3, "-1"}} << B({0, 0, 0, 0xff}) << B({0, 0, 0xff, 0xfe}) << "";
        QTest::newRow("int16 out of range") << full << E{{1, "32768"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}}
                                            << QByteArray() << QByteArray() << "from -32768 to 32767";
        QTest::newRow("bit takes 0 or 1") << full << E{{1, "0"}, {2, "0"}, {3, "0"}, {4, "2"}, {5, "0"}}
                                          << QByteArray() << QByteArray() << "Invalid value for Bias";
        // Three bits hold 0 to 7, so 8 is the first value that no longer fits.
        QTest::newRow("bit array fits its bits") << full << E{{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "8"}}
                                                 << QByteArray() << QByteArray() << "from 0 to 7";
        // A typed value has to be a number from end to end. ScanDecimal is more lenient and would
        // read 12 from this text.
        QTest::newRow("no number") << full << E{{1, "12a"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}} << QByteArray()
                                   << QByteArray() << "\"12a\" is not a whole number";
        // Field 2 has no edit, so byte 2 keeps its 0x42 while the fields around it are written.
        QTest::newRow("drop list without raw value keeps its byte")
            << full << E{{1, "0"}, {3, "0"}, {4, "0"}, {5, "0"}} << B({1, 1, 0x42, 1}) << B({0, 0, 0x42, 0}) << "";

        const QList<QVariantHash> words = {
            {{"ID", 1}, {"W_TYPE", "dropbox"}, {"V_TYPE", "uint16"}},
            {{"ID", 2}, {"W_TYPE", "reserved"}, {"SUB_REGISTER", 2}},
            {{"ID", 3}, {"W_TYPE", "int"}, {"V_TYPE", "uint8"}, {"SUB_REGISTER", 3}},
        };
        // A typed 256 is refused, although a list value above 255 was cut to its low byte above.
        QTest::newRow("typed uint8 out of range") << words << E{{1, "1"}, {3, "256"}} << QByteArray() << QByteArray()
                                                  << "Invalid value for P: \"256\" is not a whole number from 0 to 255.";
        // A reserved byte may be unknown: it is written as 0 and, unlike a hidden or read-only
        // field, does not force a read first.
        QTest::newRow("uint16 low byte first, reserved byte 0")
            << words << E{{1, "4660"}, {3, "5"}} << QByteArray() << B({0x34, 0x12, 0, 5}) << "";
        QTest::newRow("reserved byte keeps the known one")
            << words << E{{1, "1"}, {3, "5"}} << B({0, 0, 0x77, 0}) << B({1, 0, 0x77, 5}) << "";
        QList<QVariantHash> readOnly = words;
        readOnly[2].insert("READONLY", "1");
        // The edits do hold a 5 for the read-only field, and it has to be ignored in favour of the
        // known 0x33.
        QTest::newRow("read-only field keeps the known byte")
            << readOnly << E{{1, "1"}, {3, "5"}} << B({0, 0, 0, 0x33}) << B({1, 0, 0, 0x33}) << "";
        QTest::newRow("read-only field without known bytes")
            << readOnly << E{{1, "1"}, {3, "5"}} << QByteArray() << QByteArray() << "Read it";
        QTest::newRow("uint32") << QList<QVariantHash>{{{"ID", 1}, {"V_TYPE", "uint32"}}} << E{{1, "4294967295"}}
                                << QByteArray() << B({0xff, 0xff, 0xff, 0xff}) << "";
        const QList<QVariantHash> modes = {
            {{"ID", 1}, {"NB_BYTES", 1}, {"W_TYPE", "dropbox"}, {"V_TYPE", "bit_array"}, {"POS_BIT", 4}, {"NB_BITS", 2}},
        };
        // Clearing bits 4 and 5 of 0x3f leaves 0x0f. 29 is 0x1d, and shifted left by four it is
        // 0x1d0, of which the byte keeps 0xd0, so the result is 0xdf. The value is not cut to the
        // field's two bits, and bits 6 and 7 change as well.
        QTest::newRow("list bit array OR-ed at its position, bits past the byte lost")
            << modes << E{{1, "29"}} << B({0x3f}) << B({0xdf}) << "";
        QTest::newRow("list uint32 of a negative raw value")
            << QList<QVariantHash>{{{"ID", 1}, {"W_TYPE", "dropbox"}, {"V_TYPE", "uint32"}}} << E{{1, "-2"}}
            << QByteArray() << B({0xfe, 0xff, 0xff, 0xff}) << "";
        // A raw value that is no number counts as no edit, and the known byte goes back unchanged.
        QTest::newRow("list item whose raw value is no number keeps its bytes")
            << modes << E{{1, "x"}} << B({0x3f}) << B({0x3f}) << "";

        const QList<QVariantHash> key = {
            {{"ID", 1}, {"V_TYPE", "uint8"}},
            {{"ID", 2}, {"TITLE", "Key"}, {"W_TYPE", "text"}, {"V_TYPE", "hex"}, {"SUB_REGISTER", 1}},
        };
        QTest::newRow("hex pairs") << key << E{{1, "1"}, {2, "0a1b2c"}} << QByteArray() << B({1, 0x0a, 0x1b, 0x2c})
                                   << "";
        // The rest of a short hex text is filled with zeros and not with the known 9s, so the
        // field is replaced as a whole. Capital digits are accepted.
        QTest::newRow("short hex pads its field") << key << E{{1, "1"}, {2, "0A"}} << B({9, 9, 9, 9})
                                                  << B({1, 0x0a, 0, 0}) << "";
        // The limit of 3 in the message follows from the layout: the register has four bytes and
        // the field starts at byte 1.
        QTest::newRow("odd hex digit") << key << E{{1, "1"}, {2, "0a1b2"}} << QByteArray() << QByteArray()
                                       << "Invalid value for Key: \"0a1b2\" is not pairs of hexadecimal digits, 3 bytes at most.";
        QTest::newRow("hex longer than its field") << key << E{{1, "1"}, {2, "0a1b2c3d"}} << QByteArray()
                                                   << QByteArray() << "3 bytes at most";
        // Four characters would pass a check for pairs, so it is the x that has to be caught.
        QTest::newRow("hex no digits") << key << E{{1, "1"}, {2, "0x1b"}} << QByteArray() << QByteArray()
                                       << "not pairs of hexadecimal digits";
        // Byte 2 plus four bytes ends at 6, past the register's four. That is a fault of the
        // template and not of the value, hence the different message.
        QTest::newRow("field past the register")
            << QList<QVariantHash>{{{"ID", 1}, {"TITLE", "Wide"}, {"V_TYPE", "uint32"}, {"SUB_REGISTER", 2}}}
            << E{{1, "1"}} << QByteArray() << QByteArray() << "Parameter Wide does not fit register 12.";
    }
    void encode()
    {
        QFETCH(QList<QVariantHash>, fields);
        // The alias is needed here: the comma in QHash<int, QString> would split the macro's
        // arguments.
        QFETCH(Edits, edits);
        QFETCH(QByteArray, known);
        QFETCH(QByteArray, image);
        QFETCH(QString, problem);
        QList<RegisterTemplate> templates;
        for (const QVariantHash& f : fields)
            templates.append(T(f));
        const Encoded out = EncodeRegister(templates, edits, known.isEmpty() ? std::nullopt : std::optional(known));
        // A refusal must come with an empty image, so that a caller has no half-built bytes to
        // send.
        if (image.isEmpty()) {
            QVERIFY2(out.problem.contains(problem), qPrintable(out.problem));
            QVERIFY(out.image.isEmpty());
        } else {
            QCOMPARE(out.problem, QString());
            QCOMPARE(out.image.toHex(' '), image.toHex(' '));
        }
    }

    // The shipped map: every field inside its register and inside the simulated radio's
    // memory, no bit described twice, rows in byte order, drop lists whose raw values
    // fit their fields, defaults that can be written, and the factory memory of the
    // simulated radio read back as values the editors know.
    void shippedMap()
    {
        const QList<RegisterTemplate> map = ShippedMap();
        // An empty table would pass the loop below without a single check.
        QVERIFY(map.size() > 20);
        const QByteArray factory = QByteArray::fromStdString(radiosim::SimRadio().Memory(radiosim::kEeprom));
        QHash<int, int> lengths;        // per register
        QHash<int, QByteArray> used;    // bits taken, per register
        QSet<int> ids;
        QSet<W> widgets;
        QSet<V> values;
        QSet<int> admins;
        QHash<int, QSet<int>> adminsOf;
        int previousEnd = 0, previousKey = -1, previousId = 0;
        for (const RegisterTemplate& t : map) {
            const QByteArray what = t.name.toUtf8();
            // This has to come first, because the shifts and byte indexes further down rely on a
            // field that lies inside its register. A failed check leaves the slot at once.
            QVERIFY2(FieldProblem(t).isEmpty(), what);
            QVERIFY2(t.offset + t.nbBytes <= radiosim::kMemorySize, what);
            QVERIFY2(t.id > previousId, what);
            previousId = t.id;
            // Offset, byte and bit position are folded into one number that must rise from row to
            // row. Label 27.0.4 gives (27 * 256 + 0) * 8 + 4 = 55300. Negative positions count as
            // 0.
            const int key = (t.offset * 256 + qMax(t.subRegister, 0)) * 8 + qMax(t.posBit, 0);
            QVERIFY2(key > previousKey, what);
            previousKey = key;
            // The first row of a register fixes its length and starts its bit record. As the keys
            // rise, the rows of one register follow each other, so comparing with the end of the
            // previous register is enough to find an overlap.
            if (!lengths.contains(t.offset)) {
                QVERIFY2(t.offset >= previousEnd, what);   // registers do not overlap
                previousEnd = t.offset + t.nbBytes;
                lengths.insert(t.offset, t.nbBytes);
                used.insert(t.offset, QByteArray(t.nbBytes, '\0'));
            }
            QCOMPARE(t.nbBytes, lengths[t.offset]);
            widgets << t.widget;
            values << t.value;
            admins << t.admin;
            adminsOf[t.offset] << t.admin;

            const int width = FieldWidth(t);
            // A reference into the hash, valid only while nothing is inserted into it. The insert
            // above is done by now.
            QByteArray& bits = used[t.offset];
            // Whole-byte types claim 0xff in each of their bytes, while bits and bit arrays claim
            // only their own. Three bits at position 4 give 7 << 4 = 0x70, so several small fields
            // can share one byte.
            for (int b = 0; b < width; ++b) {
                quint8 mask = 0xff;
                if (t.value == V::Bit)
                    mask = quint8(1u << t.posBit);
                else if (t.value == V::BitArray)
                    mask = quint8(((1u << t.nbBits) - 1) << t.posBit);
                QVERIFY2(!(quint8(bits[t.subRegister + b]) & mask), what);
                bits[t.subRegister + b] = char(quint8(bits[t.subRegister + b]) | mask);
            }

            // What the editor starts with, and every drop-list item, can be written.
            const QList<RegisterTemplate> alone = {t};
            // Known bytes are passed along because a read-only field would otherwise be refused
            // with the request to read it first.
            const QByteArray zeros(t.nbBytes, '\0');
            if (t.widget == W::DropBox) {
                QCOMPARE(t.items.size(), t.rawValues.size());
                QVERIFY2(!t.items.isEmpty(), what);
                // For a drop list the default is an index into its items. For the other widgets it
                // is the value text itself, and it is encoded as such below.
                const std::optional<qint64> index = ScanDecimal(t.defaultWidget);
                QVERIFY2(index && *index >= 0 && *index < t.items.size(), what);
                for (const QString& raw : t.rawValues)
                    QVERIFY2(EncodeRegister(alone, {{t.id, raw}}, zeros).problem.isEmpty(), what + ' ' + raw.toUtf8());
            } else if (t.widget != W::Reserved) {
                QVERIFY2(EncodeRegister(alone, {{t.id, t.defaultWidget}}, zeros).problem.isEmpty(), what);
            }

            // The simulated radio's factory memory reads as a value the editor shows.
            const std::optional<QString> value = DecodeField(t, factory.mid(t.offset, t.nbBytes));
            QVERIFY2(value, what);
            // The factory value goes through DropListKey first, as the list holds the remapped
            // GPIO values and not each one a radio may return.
            if (t.widget == W::DropBox)
                QVERIFY2(t.rawValues.contains(DropListKey(t, *value)), what + ' ' + value->toUtf8());
            // Factory memory and editor default must agree, except for read-only fields, whose
            // content is the radio's own.
            if (t.widget != W::DropBox && t.widget != W::Reserved)
                QVERIFY2(*value == t.defaultWidget || t.readOnly, what + ' ' + value->toUtf8());
            QVERIFY(!ids.contains(t.id));
            ids << t.id;
        }
        // The sets are compared as a whole, so a misspelt widget type, which reads as Other, fails
        // here, and so does a kind that the map no longer uses.
        QCOMPARE(widgets, (QSet<W>{W::DropBox, W::Int, W::Text, W::Reserved}));
        QCOMPARE(values, (QSet<V>{V::Hex, V::Uint8, V::Int16, V::Uint16, V::Uint32, V::Bit, V::BitArray}));
        QCOMPARE(admins, (QSet<int>{0, 1, 2}));
        QVERIFY(std::any_of(map.begin(), map.end(), [](const RegisterTemplate& t) { return t.readOnly; }));
        // At least one register has to mix admin levels, since that is the case in which
        // EncodeRegister must keep bits the user cannot see.
        QVERIFY(std::any_of(adminsOf.begin(), adminsOf.end(), [](const QSet<int>& a) { return a.size() > 1; }));
        // The registers the program itself knows.
        QCOMPARE(lengths.value(2), 6);
        // value() gives 0 for an absent register, so these comparisons also prove that the
        // register is in the map.
        QCOMPARE(lengths.value(0x11), 1);
        for (int gpio = 27; gpio <= 30; ++gpio)
            QCOMPARE(lengths.value(gpio), 1);
        QVERIFY(!lengths.contains(0x81));
        // Every category lists something at admin level 2, and the two admin categories
        // nothing below their level.
        for (const QString& category : RegisterCategories(2)) {
            // Counts the rows of the current category that a user of the given level would see.
            const auto shown = [&](int level) {
                return std::count_if(map.begin(), map.end(),
                                     [&](const RegisterTemplate& t) { return t.IsVisible(level, category); });
            };
            QVERIFY2(shown(2) > 0, qPrintable(category));
            if (category == "FCC")
                QCOMPARE(shown(1), 0);
            if (category == "RADIO low level setting")
                QCOMPARE(shown(0), 0);
        }
    }
};

QTEST_APPLESS_MAIN(TestRegisterMap)
#include "test_registermap.moc"
