/*
 * Pins down the exact text and bytes that the hex conversion functions give. Each slot with a
 * matching _data slot runs once per row, and its QFETCH calls take the row's columns by name. The
 * encode rows also go back through both decoders, so one table covers both directions; the other
 * two tables hold irregular input that encoding never yields.
 */
#include "comm/hextext.h"

#include <QTest>

class TestHexText : public QObject {
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("spaced");
        QTest::addColumn<QByteArray>("prefixed");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The explicit length keeps the zero byte, which would otherwise end the literal. The
        // spaced form ends in a blank, the prefixed form does not.
        QTest::newRow("link entry") << QByteArray("\xfb\x01\x00\x01", 4) << QByteArray("fb010001")
                                    << QByteArray("fb 01 00 01 ") << QByteArray("0xfb 0x01 0x00 0x01");
        QTest::newRow("one byte") << QByteArray("\x0a", 1) << QByteArray("0a") << QByteArray("0a ")
                                  << QByteArray("0x0a");
    }
    void encode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, spaced);
        QFETCH(QByteArray, prefixed);
        QCOMPARE(HexEncode(bytes), plain);
        QCOMPARE(HexEncodeSpaced(bytes, true), spaced);
        QCOMPARE(HexEncodeSpaced(bytes, false), plain);
        QCOMPARE(HexEncode0x(bytes), prefixed);
        QCOMPARE(HexDecode0x(prefixed), bytes);
        // Upper-casing changes the prefix too, so the decoder has to take "0XFB" as well as
        // "0xfb".
        QCOMPARE(HexDecode0x(prefixed.toUpper()), bytes);
        QCOMPARE(HexDecodePairs(plain), bytes);
    }

    void decode0x_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("skips pieces without prefix") << QByteArray("0x01 zz 12 0x02") << QByteArray("\x01\x02", 2);
        // A prefix with no digits still counts as a number and yields a byte, unlike the pieces
        // without a prefix above.
        QTest::newRow("bare prefix is zero") << QByteArray("0x") << QByteArray("\x00", 1);
        QTest::newRow("keeps the low byte") << QByteArray("0x1ff") << QByteArray("\xff", 1);
        QTest::newRow("several blanks") << QByteArray("  0x01    0x02  ") << QByteArray("\x01\x02", 2);
        QTest::newRow("stops at a non-digit") << QByteArray("0x1g") << QByteArray("\x01", 1);
        // The sign is read as part of the number: -1 has the low byte 0xff.
        QTest::newRow("sign") << QByteArray("0x-1") << QByteArray("\xff", 1);
        // Nineteen hex digits exceed 64 bits, yet the last two, 23, must still come out.
        QTest::newRow("long number wraps to its low byte") << QByteArray("0x123456789abcdef0123") << QByteArray("\x23", 1);
    }
    void decode0x()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexDecode0x(text), bytes);
    }

    void decodePairs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("odd tail ignored") << QByteArray("0a1") << QByteArray("\x0a", 1);
        // A pair that is not hex gives a zero byte instead of being dropped, so the output keeps
        // one byte per whole pair.
        QTest::newRow("not hex") << QByteArray("zz") << QByteArray("\x00", 1);
        QTest::newRow("upper case") << QByteArray("FBff") << QByteArray("\xfb\xff", 2);
        // The blank ends the number after one digit, giving 0x0a and not 0xa0.
        QTest::newRow("half a pair") << QByteArray("a ") << QByteArray("\x0a", 1);
    }
    void decodePairs()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexDecodePairs(text), bytes);
    }
};

QTEST_APPLESS_MAIN(TestHexText)
#include "test_hextext.moc"
