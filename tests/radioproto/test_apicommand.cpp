// Request payloads, remote addresses and reply patterns, local and remote.
#include "comm/expectationtable.h"
#include "radioproto/apicommand.h"
#include "support/bytes.h"

#include <QTest>

using namespace ApiCommand;

// The checks work on byte strings alone, with no port or radio. Slots ending in _data fill a
// table, and Qt Test runs the slot of the same name once per row.
class TestApiCommand : public QObject {
    Q_OBJECT
private slots:
    void remoteAddress_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("last three, last first") << "10.20.30.40" << B({0x28, 0x1e, 0x14}) << true;
        // 300 is 0x12c, and only the low byte 0x2c goes out, so a part that is too large is not
        // refused.
        QTest::newRow("part above 255 keeps its low byte") << "1.2.3.300" << B({0x2c, 0x03, 0x02}) << true;
        // Splitting at the dots gives five pieces, one of them empty. Without it four are left,
        // which makes the address valid.
        QTest::newRow("empty pieces dropped") << "1..2.3.4" << B({4, 3, 2}) << true;
        QTest::newRow("letters read as 0") << "a.b.c.d" << B({0, 0, 0}) << true;
        QTest::newRow("three parts") << "1.2.3" << QByteArray() << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << QByteArray() << false;
        QTest::newRow("empty") << "" << QByteArray() << false;
    }
    void remoteAddress()
    {
        QFETCH(QString, mac);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const auto address = RemoteAddress::FromMac(mac);
        QCOMPARE(address.has_value(), valid);
        // An empty optional must not be dereferenced, so the bytes are compared only for rows that
        // expect an address.
        if (valid)
            QCOMPARE(address->Bytes(), bytes);
    }

    // A local payload is the command byte followed by the arguments. A remote one starts with 0c
    // 00, then the command, the three address bytes and the same arguments, so a local 02 00
    // becomes 0c 00 02 28 1e 14 00.
    void payloads_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("local reset") << int(Reset) << B({0}) << QString() << B({0x02, 0x00});
        QTest::newRow("remote reset") << int(Reset) << B({0}) << "10.20.30.40"
                                      << B({0x0c, 0x00, 0x02, 0x28, 0x1e, 0x14, 0x00});
        QTest::newRow("remote read") << int(RegisterRead) << B({2, 0x10, 4}) << "10.20.30.40"
                                     << B({0x0c, 0x00, 0x03, 0x28, 0x1e, 0x14, 0x02, 0x10, 0x04});
        QTest::newRow("local write") << int(RegisterWrite) << B({0x00, 0x20, 0x03, 7, 8, 9}) << QString()
                                     << B({0x04, 0x00, 0x20, 0x03, 7, 8, 9});
        QTest::newRow("remote write") << int(RegisterWrite) << B({0x00, 0x20, 0x03, 7, 8, 9}) << "1.2.3.4"
                                      << B({0x0c, 0x00, 0x04, 4, 3, 2, 0x00, 0x20, 0x03, 7, 8, 9});
    }
    void payloads()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, mac);
        QFETCH(QByteArray, payload);
        // An empty mac column stands for the local radio. A malformed address would also give no
        // remote here, so rows for remote commands need four parts.
        const auto remote = mac.isEmpty() ? std::nullopt : RemoteAddress::FromMac(mac);
        QCOMPARE(Payload(static_cast<std::uint8_t>(command), arguments, remote), payload);
    }

    void replyCodes()
    {
        QCOMPARE(ReplyCode(RegisterRead), 0x13);
        QCOMPARE(ReplyCode(DynamicParameters), 0x1a);
        QCOMPARE(ReplyCode(MemoryTransfer), 0x1b);
        QCOMPARE(ReplyCode(VmUpload), 0x1d);
        QCOMPARE(ReplyCode(VmExecuteWithMac), 0x1e);
    }

    // A row with a text checks how the pattern is spelled, and its matches column is ignored. A
    // row without one runs the pattern on the payload.
    void patterns_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("matches");
        const QByteArray read4 = RegisterReadPattern(Eeprom, 0x10, 4, false);
        QTest::newRow("read text") << read4 << QByteArray(R"(^\x13\x02\x10\x04[\x00-\xFF]{4,4})") << QByteArray() << false;
        // The data holds 00, ff and a line feed (0a) on purpose, since the pattern has to accept
        // each byte value as data.
        QTest::newRow("read reply") << read4 << QByteArray() << B({0x13, 2, 0x10, 4, 0, 0xff, 0x0a, 0x13}) << true;
        // The pattern is anchored at the start only. Four data bytes are required, and a fifth
        // does no harm.
        QTest::newRow("longer reply still matches") << read4 << QByteArray() << B({0x13, 2, 0x10, 4, 1, 2, 3, 4, 5}) << true;
        QTest::newRow("short reply") << read4 << QByteArray() << B({0x13, 2, 0x10, 4, 1, 2, 3}) << false;
        QTest::newRow("other offset") << read4 << QByteArray() << B({0x13, 2, 0x11, 4, 1, 2, 3, 4}) << false;
        QTest::newRow("local write text") << ReplyPattern(0x14, false) << QByteArray(R"(^\x14)") << QByteArray() << false;
        QTest::newRow("remote write text") << ReplyPattern(0x14, true) << QByteArray(R"(^\x2d\x00\xe1\x14)") << QByteArray() << false;
        QTest::newRow("remote write reply") << ReplyPattern(0x14, true) << QByteArray() << B({0x2d, 0, 0xe1, 0x14}) << true;
        QTest::newRow("local ack is not a remote one") << ReplyPattern(0x14, true) << QByteArray() << B({0x14}) << false;
        // The bytes 7 and 9 stand where the remote write pattern demands 00 e1, so read-all
        // accepts other values in these two places.
        QTest::newRow("read-all remote skips two bytes")
            << ReadAllPattern(0x10, 2, true) << QByteArray() << B({0x2d, 7, 9, 0x13, 2, 0x10, 2, 0, 0}) << true;
        QTest::newRow("read-all local text") << ReadAllPattern(0x10, 2, false)
                                             << QByteArray(R"(^\x13\x02\x10\x02[\x00-\xFF]{2,2})") << QByteArray() << false;
        QTest::newRow("eob") << QByteArray(kEobPattern) << QByteArray() << B({0x26, 0xff, 0x00, 5}) << true;
    }
    void patterns()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, payload);
        QFETCH(bool, matches);
        if (!text.isEmpty())
            QCOMPARE(pattern, text);
        else
            QCOMPARE(RegExpMatch(payload, pattern), matches);
    }
};

QTEST_APPLESS_MAIN(TestApiCommand)
#include "test_apicommand.moc"
