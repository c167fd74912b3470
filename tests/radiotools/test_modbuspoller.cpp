// The Modbus tester's work without its window: the request rows and their CRC, and the
// reply check over byte sequences with gaps between them, on a simulated clock: the
// counters, the traffic lines, the log and the next request that goes out.
#include "radiotools/console/modbuspoller.h"
#include "radiotools/console/modbusrequest.h"
#include "support/logcapture.h"
#include "tools/radiosim/crc16.h"

#include <QTest>

namespace {

// The poller with a timer on a clock that only moves when the test says.
struct Rig {
    // The callbacks set in the constructor capture this, so a Rig has to stay where it was built:
    // a copy would still write into the first one.
    ModbusPoller poller;
    qint64 now = 0;
    // The instant at which the one timer fires, on the same clock as now; -1 while it is not
    // armed.
    qint64 deadline = -1;
    QList<int> sentRows;       // the position of each request written
    QByteArrayList sent;
    QStringList traffic;       // "in:<hex>" for received bytes, the text of text lines
    bool printRx = true;

    Rig()
    {
        // Arming only notes the instant, and arming again replaces it, like restarting a
        // single-shot timer. Nothing fires until Wait moves the clock that far.
        poller.armTimer = [this](int ms) { deadline = now + ms; };
        poller.cancelTimer = [this] { deadline = -1; };
        poller.write = [this](const QByteArray& r) {
            sent << r;
            // The position is read inside the write, so the poller must already stand on the row
            // it sends; sent and sentRows therefore stay in step, entry for entry.
            sentRows << poller.Position();
        };
        poller.addEntry = [this](int kind, const QByteArray& data) {
            traffic << (kind == 1 ? QStringLiteral("in:") + QString::fromLatin1(data.toHex()) : QString::fromUtf8(data));
        };
        poller.printRxFrame = [this] { return printRx; };
    }
    // Takes a request without its CRC: slave, function, two bytes of start address and two of
    // quantity. The table gets the eight-byte row with the CRC appended, the same form that
    // ModbusRequest::Build gives it in requestRows.
    void Add(const char* sixBytes)
    {
        const QByteArray r = QByteArray::fromHex(sixBytes);
        poller.Requests().Add(r + ModbusCrc16(r));
    }
    void Wait(qint64 ms)
    {
        const qint64 until = now + ms;
        // OnTimer may arm the timer again, so the loop goes on until no deadline is left within
        // the wait. A deadline exactly at the end still fires: "+4000" reaches a time-out of 4000
        // ms.
        while (deadline >= 0 && deadline <= until) {
            // The clock stops at the deadline before the handler runs, so whatever it arms counts
            // from the moment of firing and not from the end of the wait.
            now = deadline;
            // Cleared before the call: cleared afterwards, it would wipe out the deadline that
            // OnTimer has just set.
            deadline = -1;
            poller.OnTimer();
        }
        now = until;
    }
    // Tokens: "+MS" waits, anything else is received bytes in hexadecimal.
    void Run(const QString& steps)
    {
        for (const QString& t : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (t.startsWith(QLatin1Char('+'))) {
                Wait(t.mid(1).toLongLong());
            } else {
                // Each token arrives as one chunk, with no time passing between neighbours:
                // "010302 +999 002a399b" is a reply in two parts, 999 ms apart.
                poller.OnBytes(QByteArray::fromHex(t.toLatin1()));
            }
        }
    }
    QString Counters() const
    {
        QStringList rows;
        // Requests() also serves to add rows and cannot be called on a const poller, hence the
        // cast; the table is only read here.
        const ModbusRequestTable& t = const_cast<ModbusPoller&>(poller).Requests();
        for (int r = 0; r < t.rowCount(); ++r)
            rows << QStringLiteral("%1/%2/%3")
                        .arg(t.Counter(r, ModbusRequestTable::PacketColumn))
                        .arg(t.Counter(r, ModbusRequestTable::ErrorColumn))
                        .arg(t.Counter(r, ModbusRequestTable::RetryColumn));
        return rows.join(QLatin1Char(' '));
    }
    QString SentRows() const
    {
        QStringList s;
        for (int r : sentRows)
            s << QString::number(r);
        return s.join(QLatin1Char(','));
    }
};

QString Hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex());
}

// A frame given as hexadecimal digits (blanks allowed), with its CRC.
QByteArray Framed(const QString& hex)
{
    const QByteArray body = QByteArray::fromHex(QString(hex).remove(QLatin1Char(' ')).toLatin1());
    return body + ModbusCrc16(body);
}

// A normal read reply of count data bytes.
QByteArray ReadReply(const char* slaveAndFunction, int count)
{
    // The count has to fit in the one byte that carries it, so 255 is the largest usable value;
    // the cast also keeps the addition to a single byte.
    QByteArray body = QByteArray::fromHex(slaveAndFunction) + char(count);
    for (int i = 0; i < count; ++i)
        body += char(i);
    return body + ModbusCrc16(body);
}

// A reply as the traffic view and the log show it when it is right.
QString In(const QByteArray& bytes)
{
    return QStringLiteral("in:") + Hex(bytes);
}
// The log separates the bytes with blanks and has one more blank before the line end, so "0103"
// would end in "01 03 \r\n".
QByteArray Good(const QByteArray& bytes)
{
    return "COMM RX MODBUS - " + bytes.toHex(' ') + " \r\n";
}

} // namespace

class TestModbusPoller : public QObject {
    Q_OBJECT

private slots:
    void requestRows_data()
    {
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("row");
        QTest::newRow("read holding registers") << 1 << 0x03 << 0 << 10 << "01030000000ac5cd";
        QTest::newRow("write multiple coils") << 2 << 0x0f << 0x13 << 10 << "020f0013000a243a";
        // Shows the byte order of both fields, abcd going out as ab cd. The CRC expected here
        // comes from ModbusCrc16 itself, so this row checks the layout; the rows above hold fixed
        // CRC bytes.
        QTest::newRow("high bytes first") << 255 << 0x10 << 0xabcd << 0xffff << "ff10abcdffff"
                                                                            + Hex(ModbusCrc16(QByteArray::fromHex("ff10abcdffff")));
    }
    void requestRows()
    {
        QFETCH(int, slave);
        QFETCH(int, function);
        QFETCH(int, start);
        QFETCH(int, quantity);
        QFETCH(QString, row);
        ModbusRequestTable table;
        table.Add(ModbusRequest::Build(slave, static_cast<std::uint8_t>(function), start, quantity));
        QCOMPARE(table.data(table.index(0, ModbusRequestTable::RequestColumn), Qt::DisplayRole).toString(), row);
        // Goes through the counter columns from Packet to Retry, which must stay next to each
        // other in the enum: a new row starts with all of them at 0.
        for (int c = ModbusRequestTable::PacketColumn; c <= ModbusRequestTable::RetryColumn; ++c)
            QCOMPARE(table.data(table.index(0, c), Qt::DisplayRole).toString(), QString("0"));
    }

    // The CRC against the published check value and, at every length a reply can have,
    // against the simulated slave's own routine.
    void crcOfAnyLength()
    {
        // The check value is 0x4B37; the function returns the low byte first, the order in which
        // Modbus sends it.
        QCOMPARE(Hex(ModbusCrc16("123456789")), QString("374b"));
        QCOMPARE(Hex(ModbusCrc16(QByteArray::fromHex("010302002a"))), QString("399b"));
        QCOMPARE(Hex(ModbusCrc16(QByteArray::fromHex("018302"))), QString("c0f1"));
        QByteArray data;
        for (int i = 0; i < 258; ++i)
            data += char(i * 7 + 3);
        // 258 is the longest reply without its CRC: slave, function and count, then 255 data
        // bytes. The empty input is compared as well.
        for (const int length : {0, 1, 200, 201, 258}) {
            const std::uint16_t other = radiosim::Crc16Modbus(data.left(length).toStdString());
            // The empty QByteArray in front makes this an append; two chars added alone would give
            // an integer sum.
            QCOMPARE(ModbusCrc16(data.left(length)), QByteArray() + char(other & 0xff) + char(other >> 8));
        }
    }

    // The rows pin down the poller's timing: 4000 ms without a byte is a time-out, 1000 ms of
    // silence after an unfinished or unfitting reply is a frame error, and a right reply sends the
    // next request at once. A failed request is sent once more before the cycle moves on.
    void repliesByteByByte_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("counters");   // Packet/Error/Retry of each row
        QTest::addColumn<QString>("sentRows");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QByteArrayList>("log");

        const QStringList two{"010300000001", "010100000010"};
        const QByteArray good = Framed("010302002a");
        const QByteArray frameError = "COMM RX MODBUS - frame error on request id:0\r\n";
        const QByteArray timeout0 = "COMM RX MODBUS - timeout request id:0\r\n";
        QTest::newRow("good") << two << "01 03 02 00 2a 39 9b" << "1/0/0 0/0/0" << "0,1" << QStringList{In(good)}
                              << QByteArrayList{"COMM RX MODBUS - 01 03 02 00 2a 39 9b \r\n"};
        // A frame of the right form with a wrong CRC counts as a packet and as an error. The
        // request goes out again at once, yet the retry counter stays at 0, unlike after a
        // time-out or a frame error.
        QTest::newRow("bad CRC") << two << "010302002a399c" << "1/1/0 0/0/0" << "0,0"
                                 << QStringList{"in:010302002a399c", "CRC error    calc: 39 9b   received: 39 9c "}
                                 << QByteArrayList{"COMM RX MODBUS - error CRC - 01 03 02 00 2a 39 9c \r\n"};
        // 83 is function 03 with its high bit set, the mark of an exception, and 02 is its code.
        // The received bytes appear twice in the traffic, once for the exception and once for the
        // failed request.
        QTest::newRow("exception") << two << "01 83 02 c0 f1" << "0/1/1 0/0/0" << "0,0"
                                   << QStringList{"in:018302c0f1", "Exception error no: 02", "in:018302c0f1",
                                                  "excetion error on request id:0"}
                                   << QByteArrayList{"COMM RX MODBUS - Exception error no: 02 - 01 83 02 c0 f1 \r\n",
                                                     "COMM RX MODBUS - excetion error on request id:0\r\n"};
        QTest::newRow("exception, bad CRC, just before a second")
            << two << "018302c0f2 +999" << "0/0/0 0/0/0" << "0" << QStringList{} << QByteArrayList{};
        // With a wrong CRC the bytes are not taken as an exception: they wait for the second of
        // silence and end as a frame error, with no exception number shown. The row before stops 1
        // ms short of that.
        QTest::newRow("exception, bad CRC") << two << "018302c0f2 +1000" << "0/1/1 0/0/0" << "0,0"
                                            << QStringList{"in:018302c0f2", "frame error on request id:0"}
                                            << QByteArrayList{frameError};
        QTest::newRow("another slave") << two << "020302002a0000 +1000" << "0/1/1 0/0/0" << "0,0"
                                       << QStringList{"in:020302002a0000", "frame error on request id:0"}
                                       << QByteArrayList{frameError};
        QTest::newRow("another function") << two << "01 04 +1000" << "0/1/1 0/0/0" << "0,0"
                                          << QStringList{"in:0104", "frame error on request id:0"}
                                          << QByteArrayList{frameError};
        const QByteArray otherException = Framed("028302");
        QTest::newRow("another slave's exception")
            << two << Hex(otherException) + " +1000" << "0/1/1 0/0/0" << "0,0"
            << QStringList{In(otherException), "frame error on request id:0"} << QByteArrayList{frameError};
        QTest::newRow("gap under a second") << two << "010302 +999 002a399b" << "1/0/0 0/0/0" << "0,1"
                                            << QStringList{In(good)} << QByteArrayList{Good(good)};
        // The frame error comes at 1000 ms and the request is sent again. The late half then
        // arrives as the start of a reply to the retry, and as no wait follows, it is not counted
        // yet.
        QTest::newRow("gap over a second") << two << "010302 +1001 002a399b" << "0/1/1 0/0/0" << "0,0"
                                           << QStringList{"in:010302", "frame error on request id:0"}
                                           << QByteArrayList{frameError};
        // The first wait ends 1 ms before the deadline and must leave it armed; the second one
        // reaches it exactly.
        QTest::newRow("one silence") << two << "+3999 +1" << "0/1/1 0/0/0" << "0,0"
                                     << QStringList{"timeout request id:0"} << QByteArrayList{timeout0};
        // The retry is used up by the second silence, so the error counter reaches 2, the retry
        // counter stays at 1 and row 1 is sent.
        QTest::newRow("two silences") << two << "+4000 +4000" << "0/2/1 0/0/0" << "0,0,1"
                                      << QStringList{"timeout request id:0", "timeout request id:0"}
                                      << QByteArrayList{timeout0, timeout0};
        // Each request has its own retry: one that needed it does not take it from the next.
        QTest::newRow("retried, then silent")
            << two << "+4000 " + Hex(good) + " +4000 +4000" << "1/1/1 0/2/1" << "0,0,1,1,0"
            << QStringList{"timeout request id:0", In(good), "timeout request id:1", "timeout request id:1"}
            << QByteArrayList{timeout0, Good(good), "COMM RX MODBUS - timeout request id:1\r\n",
                              "COMM RX MODBUS - timeout request id:1\r\n"};
        const QByteArray registers = ReadReply("0103", 250);
        // With a single row the cycle comes straight back to it, so "0,0" is the next round here
        // and not a retry, as the counters 1/0/0 show. 7d asks for 125 registers, which are 250
        // bytes.
        QTest::newRow("count 250") << QStringList{"01030000007d"} << Hex(registers) << "1/0/0" << "0,0"
                                   << QStringList{In(registers)} << QByteArrayList{Good(registers)};
        // The request asks for 07f8 = 2040 coils, eight to a byte, which gives the full 255 data
        // bytes.
        const QByteArray coils = ReadReply("0101", 255);
        QTest::newRow("count 255: a CRC over 258 bytes") << QStringList{"0101000007f8"} << Hex(coils) << "1/0/0" << "0,0"
                                                         << QStringList{In(coils)} << QByteArrayList{Good(coils)};
        const QByteArray tooMany = Framed("01030400010002");
        // One register was asked for, so 2 data bytes are due; this reply announces 4. Its CRC is
        // right, but it is still held until the silence and refused as a frame error.
        QTest::newRow("count that does not fit") << two << Hex(tooMany) + " +1000" << "0/1/1 0/0/0" << "0,0"
                                                 << QStringList{In(tooMany), "frame error on request id:0"}
                                                 << QByteArrayList{frameError};
        // A right reply to these writes repeats the slave, function, address and value or
        // quantity, so here it has the same bytes as the request with its CRC.
        for (const char* write : {"01050000ff00", "010600050a0b", "010f0013000a", "011000100002"}) {
            const QByteArray reply = Framed(QLatin1String(write));
            QTest::addRow("write %s", write) << QStringList{write, "010300000001"} << Hex(reply) << "1/0/0 0/0/0"
                                             << "0,1" << QStringList{In(reply)} << QByteArrayList{Good(reply)};
        }
        const QByteArray otherAddress = Framed("010f0014000a");
        // Start 0014 instead of 0013, with a right CRC: the reply has to match the address of the
        // request too.
        QTest::newRow("write reply for another address")
            << QStringList{"010f0013000a"} << Hex(otherAddress) + " +1000" << "0/1/1" << "0,0"
            << QStringList{In(otherAddress), "frame error on request id:0"} << QByteArrayList{frameError};
        // 90 is function 10 with the high bit set, so a write is refused in the same way as a
        // read.
        const QByteArray refused = Framed("019003");
        QTest::newRow("write refused") << QStringList{"01100010000a"} << Hex(refused) << "0/1/1" << "0,0"
                                       << QStringList{In(refused), "Exception error no: 03", In(refused),
                                                      "excetion error on request id:0"}
                                       << QByteArrayList{"COMM RX MODBUS - Exception error no: 03 - " + refused.toHex(' ') + " \r\n",
                                                         "COMM RX MODBUS - excetion error on request id:0\r\n"};
    }
    void repliesByteByByte()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, steps);
        QFETCH(QString, counters);
        QFETCH(QString, sentRows);
        QFETCH(QStringList, traffic);
        QFETCH(QByteArrayList, log);
        Rig rig;
        for (const QString& r : rows)
            rig.Add(r.toLatin1());
        // Capturing starts before polling does, and the whole list is compared below, so one log
        // line too many fails the row as well.
        LogCapture captured;
        QVERIFY(rig.poller.Start());
        rig.Run(steps);
        QCOMPARE(rig.Counters(), counters);
        QCOMPARE(rig.SentRows(), sentRows);
        QCOMPARE(rig.traffic, traffic);
        QCOMPARE(captured.lines, log);
    }

    // Rows deleted while a request is in flight: its counters never land on another row,
    // and the cycle goes on from where the request was.
    void rowsDeletedWhilePolling()
    {
        Rig rig;
        QString why;
        rig.poller.WhenStopped = [&why](const QString& text) { why = text; };
        // An empty list cannot be polled: Start returns false and writes nothing.
        QVERIFY(!rig.poller.Start());
        QVERIFY(rig.sent.isEmpty());

        for (const char* r : {"010300000001", "010300010001", "010300020001"})
            rig.Add(r);
        // Kept as bytes, because the row numbers shift with each removal below.
        const QByteArray third = rig.poller.Requests().Request(2);
        QVERIFY(rig.poller.Start());
        rig.Run(Hex(Framed("010302002a")));   // row 1 in flight
        rig.poller.RemoveRequest(1);
        // The reply to the deleted row still moves the cycle on, but is counted nowhere. The third
        // request has moved up to position 1 and must go out next, not be skipped.
        rig.Run(Hex(Framed("010302002a")));
        QCOMPARE(rig.Counters(), QString("1/0/0 0/0/0"));
        QCOMPARE(rig.sent.last(), third);
        QCOMPARE(rig.poller.Position(), 1);

        // A row before the one in flight: the request's counters follow it.
        rig.poller.RemoveRequest(0);
        QCOMPARE(rig.poller.Position(), 0);
        // The time-out must land on the row now at position 0, and the same request is sent again
        // as its retry.
        rig.Run("+4000");
        QCOMPARE(rig.Counters(), QString("0/1/1"));
        QCOMPARE(rig.sent.last(), third);

        // Every row: polling stops at the next step, with nothing more sent.
        rig.poller.RemoveRequest(0);
        const qsizetype sent = rig.sent.size();
        // Removing the last row does not stop the poller by itself; the timer still armed for the
        // request does, when it fires.
        rig.Run("+4000");
        QVERIFY(!rig.poller.Polling());
        QCOMPARE(why, QString("Polling stopped: the request list is empty."));
        QCOMPARE(rig.sent.size(), sent);
        QCOMPARE(rig.deadline, -1);
    }

    // The row in flight, then one before it: the row that followed the first is next.
    void twoRowsDeletedWhileWaiting()
    {
        Rig rig;
        for (const char* r : {"010300000001", "010300010001", "010300020001", "010300030001"})
            rig.Add(r);
        const QByteArray last = rig.poller.Requests().Request(3);
        QVERIFY(rig.poller.Start());
        rig.Run(Hex(Framed("010302002a")) + " " + Hex(Framed("010302002a")));   // row 2 in flight
        rig.poller.RemoveRequest(2);
        rig.poller.RemoveRequest(0);
        // Rows 1 and 3 are left, now at positions 0 and 1. The removal of row 0 has to shift the
        // place to go on from as well, otherwise the last request would be missed.
        rig.Run(Hex(Framed("010302002a")));
        QCOMPARE(rig.sent.last(), last);
        QCOMPARE(rig.poller.Position(), 1);
        QCOMPARE(rig.Counters(), QString("1/0/0 0/0/0"));   // the second row, polled once
    }

    void stopWhileWaiting()
    {
        Rig rig;
        rig.Add("010300000001");
        QVERIFY(rig.poller.Start());
        rig.Run("0103");
        rig.poller.Stop();
        QCOMPARE(rig.deadline, -1);
        // Called directly, as a tick already on its way when Stop ran would be: it must neither
        // count an error nor send anything.
        rig.poller.OnTimer();
        // The rest of the reply would complete the frame begun before Stop; the bytes must be
        // ignored, and the long wait finds no timer armed.
        rig.Run("02002a399b +10000");
        QCOMPARE(rig.Counters(), QString("0/0/0"));
        QVERIFY(rig.traffic.isEmpty());
        QCOMPARE(rig.sent.size(), 1);
    }
};

// No window is needed: the table is read through its model and the poller through its callbacks,
// so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestModbusPoller)
#include "test_modbuspoller.moc"
