// Project files as text: what comes back out is the bytes that went in, whatever their
// encoding and line ends, and a letter Latin-1 cannot hold is not lost.
#include "vmide/sourcetext.h"

#include <QTest>

class TestSourceText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        // The first line end decides crlf, and a text without one counts as CRLF. latin1 is set
        // only for the row whose bytes are not valid UTF-8; plain ASCII is not marked.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("latin1");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("ASCII CRLF") << QByteArray("a\r\nb\r\n") << false << true;
        QTest::newRow("UTF-8 LF") << QByteArray("x = \"\xc3\xa9\";\n") << false << false;
        // EncodeSource() receives just the text and the latin1 flag, so the mark has to survive
        // inside the text to come back out.
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbfx\r\n") << false << true;
        QTest::newRow("Latin-1") << QByteArray("x = \"caf\xe9\";\r\ny\n") << true << true;
        QTest::newRow("no line end") << QByteArray("x") << false << true;
        QTest::newRow("empty") << QByteArray() << false << true;
        QTest::newRow("mixed, first LF") << QByteArray("a\nb\r\n") << false << false;
        // This line feed has no byte before it that could be a CR.
        QTest::newRow("line feed first") << QByteArray("\nb\r\n") << false << false;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, latin1);
        QFETCH(bool, crlf);
        const SourceText s = DecodeSource(bytes);
        QCOMPARE(s.latin1, latin1);
        QCOMPARE(s.crlf, crlf);
        QCOMPARE(EncodeSource(s.text, s.latin1), bytes);
    }

    void latin1FileKeepsItsBytesAndLosesNoLetter()
    {
        const SourceText s = DecodeSource("caf\xe9\r\n");
        QCOMPARE(s.text, QString("café\r\n"));
        QCOMPARE(EncodeSource(s.text + "ü", true), QByteArray("caf\xe9\r\n\xfc"));
        // One letter outside Latin-1 turns the whole text into UTF-8, so the é that was the single
        // byte E9 now takes two, C3 A9.
        QCOMPARE(EncodeSource(s.text + "€", true), QByteArray("caf\xc3\xa9\r\n\xe2\x82\xac"));
    }
};

QTEST_GUILESS_MAIN(TestSourceText)
#include "test_sourcetext.moc"
