// Frame cutting, wrapping and unwrapping, for every parser set, with the input split
// at every possible place.
#include "comm/frameparser.h"
#include "support/bytes.h"
#include "support/fakelink.h"

#include <QTest>

namespace {

// Feeds the chunks in order into the caller's assembler and returns the frames, still wrapped. The
// assembler belongs to the caller because it keeps unfinished bytes between calls: a test can read
// them with Pending() afterwards, or call again with the same assembler to continue the stream.
QByteArrayList Cut(GenericFrameParserCallbacks set, const QList<QByteArray>& chunks, FrameAssembler& assembler)
{
    QByteArrayList frames;
    // Adapts the set's check to the form Feed expects: completion comes back as the return value
    // instead of through a reference. The single byte is ignored, since the check judges the whole
    // buffer. The flag starts out false on every call, so a frame counts as complete only when the
    // check says so.
    const auto check = [&set](unsigned char, QByteArray& buffer, bool& discard) {
        bool complete = false;
        set.check(set.config, buffer, discard, complete);
        return complete;
    };
    for (const QByteArray& chunk : chunks)
        assembler.Feed(chunk, check, [&frames](const QByteArray& f) { frames.append(f); });
    return frames;
}

// Works on its own copy of the list, so the caller can still compare the wrapped frames. A frame
// that unwrap refuses stays in the list as an empty array, which keeps payloads and frames at
// matching positions.
QByteArrayList Unwrapped(GenericFrameParserCallbacks set, QByteArrayList frames)
{
    for (QByteArray& f : frames)
        set.unwrap(set.config, f);
    return frames;
}

} // namespace

// Lets test data columns hold a parser set, as addColumn and QFETCH pass values through Qt's
// metatype system. The macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(GenericFrameParserCallbacks)

class TestFraming : public QObject {
    Q_OBJECT

    // Opens the link with this parser set; its payloads are collected in received.
    static void OpenCollecting(FakeLink& link, const GenericFrameParserCallbacks& set, QByteArrayList& received)
    {
        link.SetFrameParser(set);
        link.activated = true;
        // Runs the event loop until the link is open. If this times out, the macro returns from
        // this helper only; the calling test carries on.
        QTRY_VERIFY(link.IsOpen());
        link.WhenRxPayload = [&received](const QByteArray& p) { received.append(p); };
    }

private slots:
    void cutting_data()
    {
        QTest::addColumn<GenericFrameParserCallbacks>("set");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("frames");
        QTest::addColumn<QByteArrayList>("payloads");
        QTest::addColumn<QByteArray>("left");

        // The leading 0x00 is dropped. The frame is the start byte 0xfb, the length 2 with its low
        // byte first, then two payload bytes.
        QTest::newRow("dnt after noise") << FrameParserDNT() << B({0x00, 0xfb, 0x02, 0x00, 0x41, 0x42})
                                         << QByteArrayList{B({0xfb, 2, 0, 0x41, 0x42})} << QByteArrayList{"AB"}
                                         << QByteArray();
        // The final 0x00 belongs to the second payload: its length of 2 covers 0x13 and 0x00.
        QTest::newRow("dnt two frames in one chunk")
            << FrameParserDNT() << B({0xfb, 1, 0, 0x10, 0xfb, 2, 0, 0x13, 0x00})
            << QByteArrayList{B({0xfb, 1, 0, 0x10}), B({0xfb, 2, 0, 0x13, 0})}
            << QByteArrayList{B({0x10}), B({0x13, 0})} << QByteArray();
        // A length of zero still makes a frame, so one empty payload is expected, not an empty
        // list.
        QTest::newRow("dnt empty payload") << FrameParserDNT() << B({0xfb, 0, 0}) << QByteArrayList{B({0xfb, 0, 0})}
                                           << QByteArrayList{QByteArray()} << QByteArray();
        // The length promises 3 payload bytes and only 2 are there, so no frame comes out and all
        // five bytes, header included, stay pending.
        QTest::newRow("dnt partial frame waits") << FrameParserDNT() << B({0xfb, 3, 0, 1, 2}) << QByteArrayList{}
                                                 << QByteArrayList{} << B({0xfb, 3, 0, 1, 2});
        // Only the length of 7 ends the frame. CR, LF, zero and 0xff inside it are plain payload.
        QTest::newRow("dnt binary payload")
            << FrameParserDNT() << B({0xfb, 7, 0, 0x00, 0x0d, 0x0a, 0x11, 0x13, 0x7f, 0xff})
            << QByteArrayList{B({0xfb, 7, 0, 0x00, 0x0d, 0x0a, 0x11, 0x13, 0x7f, 0xff})}
            << QByteArrayList{B({0x00, 0x0d, 0x0a, 0x11, 0x13, 0x7f, 0xff})} << QByteArray();
        // 300 is 0x012c, sent as 0x2c, 0x01. A cutter that read only the low byte would end the
        // frame after 44 payload bytes.
        QTest::newRow("dnt 300-byte payload")
            << FrameParserDNT() << (B({0xfb, 0x2c, 0x01}) + QByteArray(300, 'x'))
            << QByteArrayList{B({0xfb, 0x2c, 0x01}) + QByteArray(300, 'x')} << QByteArrayList{QByteArray(300, 'x')}
            << QByteArray();
        // Only CR directly followed by LF ends a line, so the lone CR after O and the lone LF
        // after K remain in the payload.
        QTest::newRow("crlf lines keep lone CR and LF")
            << FrameParserASCIIWindows() << QByteArray("O\rK\n\r\nAT\r\n")
            << QByteArrayList{"O\rK\n\r\n", "AT\r\n"} << QByteArrayList{"O\rK\n", "AT"} << QByteArray();
        QTest::newRow("ok line") << FrameParserASCIIWindows() << QByteArray("OK\r\n") << QByteArrayList{"OK\r\n"}
                                 << QByteArrayList{"OK"} << QByteArray();
        QTest::newRow("cr lines") << FrameParserASCIICarry() << QByteArray("a\rb\r") << QByteArrayList{"a\r", "b\r"}
                                  << QByteArrayList{"a", "b"} << QByteArray();
        QTest::newRow("newline lines") << FrameParserASCIINewline() << QByteArray("a\nb") << QByteArrayList{"a\n"}
                                       << QByteArrayList{"a"} << QByteArray("b");
        QTest::newRow("raw bytes are frames") << FrameParserRaw() << B({1, 2, 3}) << QByteArrayList{B({1}), B({2}), B({3})}
                                              << QByteArrayList{B({1}), B({2}), B({3})} << QByteArray();
        // Even with a length of zero the frame is unfinished after three bytes, because the
        // checksum byte is still to come.
        QTest::newRow("xbee not yet complete") << FrameParserXBEE() << B({0x7e, 0, 0}) << QByteArrayList{}
                                               << QByteArrayList{} << B({0x7e, 0, 0});
        // Here the length has its high byte first, unlike DNT. The last byte is 0xff minus the sum
        // of the payload: 0xff - (1 + 2) = 0xfc.
        QTest::newRow("xbee frame") << FrameParserXBEE() << B({0x55, 0x7e, 0, 2, 1, 2, 0xfc})
                                    << QByteArrayList{B({0x7e, 0, 2, 1, 2, 0xfc})} << QByteArrayList{B({1, 2})}
                                    << QByteArray();
        // Cutting goes by the length alone, so the frame still comes out; the wrong checksum shows
        // only in unwrapping, which empties it.
        QTest::newRow("xbee bad checksum gives empty payload")
            << FrameParserXBEE() << B({0x7e, 0, 2, 1, 2, 0xfd}) << QByteArrayList{B({0x7e, 0, 2, 1, 2, 0xfd})}
            << QByteArrayList{QByteArray()} << QByteArray();
    }

    void cutting()
    {
        QFETCH(GenericFrameParserCallbacks, set);
        QFETCH(QByteArray, input);
        QFETCH(QByteArrayList, frames);
        QFETCH(QByteArrayList, payloads);
        QFETCH(QByteArray, left);

        // Whole, byte by byte, and split in two at every position: one stream, one result.
        QList<QList<QByteArray>> splits;
        splits.append({input});
        QList<QByteArray> single;
        for (char c : input)
            single.append(QByteArray(1, c));
        splits.append(single);
        // Starts at 1 and stops before the end so that both parts hold at least one byte: a 5-byte
        // input gives 4 such pairs.
        for (qsizetype at = 1; at < input.size(); ++at)
            splits.append({input.left(at), input.mid(at)});

        for (const auto& chunks : splits) {
            // A new assembler for each split, since bytes left pending by one would otherwise run
            // into the next.
            FrameAssembler assembler;
            const QByteArrayList got = Cut(set, chunks, assembler);
            QCOMPARE(got, frames);
            QCOMPARE(Unwrapped(set, got), payloads);
            QCOMPARE(assembler.Pending(), left);
        }
    }

    void frameAfterStaleBytes()
    {
        // Bytes that cannot begin a frame (a torn line, noise) must not swallow the DNT
        // frame that follows them.
        FrameAssembler assembler;
        QCOMPARE(Cut(FrameParserDNT(), {QByteArray("ab")}, assembler), QByteArrayList{});
        // Uses the same assembler as the call before, so whatever it kept of "ab" stands in front
        // of this frame.
        QCOMPARE(Cut(FrameParserDNT(), {B({0xfb, 1, 0, 0x10})}, assembler), QByteArrayList{B({0xfb, 1, 0, 0x10})});
    }

    void wrapping_data()
    {
        QTest::addColumn<GenericFrameParserCallbacks>("set");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // The length is 8 because CR and LF count as payload here; they do not end a DNT frame.
        QTest::newRow("dnt link entry") << FrameParserDNT() << QByteArray("DNTCFG\r\n")
                                        << (B({0xfb, 8, 0}) + "DNTCFG\r\n");
        QTest::newRow("dnt empty") << FrameParserDNT() << QByteArray() << B({0xfb, 0, 0});
        QTest::newRow("dnt length low byte first") << FrameParserDNT() << QByteArray(300, 'x')
                                                   << (B({0xfb, 0x2c, 0x01}) + QByteArray(300, 'x'));
        // 65535 is 0xffff, the most the two length bytes can express. One byte more is refused, as
        // writesThroughTheLink shows.
        QTest::newRow("dnt largest") << FrameParserDNT() << QByteArray(65535, 'x')
                                     << (B({0xfb, 0xff, 0xff}) + QByteArray(65535, 'x'));
        QTest::newRow("crlf") << FrameParserASCIIWindows() << QByteArray("AT") << QByteArray("AT\r\n");
        QTest::newRow("raw") << FrameParserRaw() << B({1, 0}) << B({1, 0});
        QTest::newRow("xbee") << FrameParserXBEE() << B({1, 2}) << B({0x7e, 0, 2, 1, 2, 0xfc});
    }

    void wrapping()
    {
        QFETCH(GenericFrameParserCallbacks, set);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        // Both wrap and unwrap change their argument in place, so the original payload is kept for
        // the comparison after the round trip.
        QByteArray data = payload;
        QVERIFY(set.wrap(set.config, data));
        QCOMPARE(data, frame);
        set.unwrap(set.config, data);
        QCOMPARE(data, payload);
    }

    void unwrapRefusesBrokenFrames_data()
    {
        QTest::addColumn<GenericFrameParserCallbacks>("set");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("dnt short") << FrameParserDNT() << B({0xfb, 2});
        // Length and payload agree here; only the start byte is wrong.
        QTest::newRow("dnt wrong start") << FrameParserDNT() << B({0xfa, 1, 0, 1});
        QTest::newRow("dnt too few bytes") << FrameParserDNT() << B({0xfb, 2, 0, 1});
        QTest::newRow("xbee short") << FrameParserXBEE() << B({0x7e, 0});
        // Both payload bytes are present, but the checksum byte after them is not.
        QTest::newRow("xbee without checksum") << FrameParserXBEE() << B({0x7e, 0, 2, 1, 2});
        QTest::newRow("xbee checksum changed") << FrameParserXBEE() << B({0x7e, 0, 2, 1, 2, 0xfb});
    }

    void unwrapRefusesBrokenFrames()
    {
        QFETCH(GenericFrameParserCallbacks, set);
        QFETCH(QByteArray, frame);
        set.unwrap(set.config, frame);
        // A refused frame becomes empty, and so does a valid DNT frame with no payload. An empty
        // result alone therefore does not tell the two apart.
        QCOMPARE(frame, QByteArray());
    }

    void writesThroughTheLink()
    {
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        QByteArrayList tx, errors;
        link.WhenTx = [&](const QByteArray& b) { tx.append(b); };
        link.WhenTxError = [&](const QByteArray& b) { errors.append(b); };

        // No parser set has been chosen on this link, so the bytes expected below also pin down
        // DNT as its initial framing.
        link.WriteFrame("DNTCFG\r\n");
        QCOMPARE(link.TakeWritten(), B({0xfb, 8, 0}) + "DNTCFG\r\n");
        QCOMPARE(tx, QByteArrayList{B({0xfb, 8, 0}) + "DNTCFG\r\n"});

        // A payload the 16-bit length cannot carry is refused, not sent with a wrapped length.
        const QByteArray huge(65536, 'x');
        link.WriteFrame(huge);
        QCOMPARE(link.TakeWritten(), QByteArray());
        // The error callback gets the payload as it was handed in, as no frame was built from it.
        QCOMPARE(errors, QByteArrayList{huge});

        // Framing for display writes nothing.
        QByteArray shown("AT");
        link.SetFrameParser(FrameParserASCIIWindows());
        // Wraps its argument in place with the set just chosen, so a switch changes outgoing
        // framing as well as the cutting of received bytes.
        QVERIFY(link.WrapFrame(shown));
        QCOMPARE(shown, QByteArray("AT\r\n"));
        QCOMPARE(link.TakeWritten(), QByteArray());

        link.WriteFrame("AT");
        QCOMPARE(link.TakeWritten(), QByteArray("AT\r\n"));

        QVERIFY(link.WriteRaw(B({9})));
        link.refuseWrites = true;
        QVERIFY(!link.WriteRaw(B({1, 2})));
        QCOMPARE(errors.last(), B({1, 2}));
        link.Shutdown();
        QVERIFY(!link.WriteRaw(B({3})));   // the port is closed now
        QCOMPARE(errors.last(), B({3}));
    }

    void receivedFramesReachTheGuiThreadInOrder()
    {
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        QByteArrayList frames, payloads;
        link.WhenRxFrame = [&](const QByteArray& f) { frames.append(f); };
        link.WhenRxPayload = [&](const QByteArray& p) { payloads.append(p); };
        // The second frame is torn after its start byte; the next chunk supplies its length of
        // zero and so completes it.
        link.Inject(B({0xfb, 1, 0, 0x10, 0xfb}));
        link.Inject(B({0, 0}));
        QTRY_COMPARE(frames.size(), 2);
        // The inner parentheses are needed: the preprocessor would take the comma between the
        // braces for one between macro arguments.
        QCOMPARE(payloads, (QByteArrayList{B({0x10}), QByteArray()}));
        QTRY_COMPARE(link.connectedState, 1);

        // A parser switch takes effect for the next bytes; the modbus mode gets every
        // byte as a frame of its own.
        link.SetFrameParser(FrameParserRaw());
        link.Inject(B({0x01, 0x03, 0x02}));
        QTRY_COMPARE(frames.size(), 5);
        // Skips the two DNT frames from before the switch, leaving one frame for each raw byte.
        QCOMPARE(frames.mid(2), (QByteArrayList{B({1}), B({3}), B({2})}));
    }

    // What the link collected before a switch of the parser set is no frame of the new
    // set: the first byte that comes after the switch starts a frame afresh.
    void parserSwitchStartsTheFrameAfresh_data()
    {
        QTest::addColumn<GenericFrameParserCallbacks>("before");
        QTest::addColumn<QByteArray>("sent");   // with a frame to be cut before the switch
        QTest::addColumn<GenericFrameParserCallbacks>("after");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QByteArrayList>("payloads");   // all that comes out, in order

        // The unfinished line looks like a DNT header with length 2. Had it stayed in the buffer,
        // the new set would have met it ahead of the real frame.
        QTest::newRow("line beginning with FB, then the API entry's reply")
            << FrameParserASCIIWindows() << (QByteArray("hello\r\n") + B({0xfb, 2, 0}) + "ABC") << FrameParserDNT()
            << B({0xfb, 1, 0, 0x10}) << QByteArrayList{"hello", B({0x10})};
        // A kept 0xfb would join the next bytes into a frame with payload 0x13, 0x14. Started
        // afresh, those four bytes are noise before the real frame.
        QTest::newRow("line ending in FB, then a DNT frame")
            << FrameParserASCIIWindows() << (QByteArray("ok\r\nxy") + B({0xfb})) << FrameParserDNT()
            << B({2, 0, 0x13, 0x14, 0xfb, 1, 0, 0x10}) << QByteArrayList{"ok", B({0x10})};
        // Kept bytes would end up at the front of the line's payload, before "OK".
        QTest::newRow("torn DNT frame, then a line")
            << FrameParserDNT() << B({0xfb, 1, 0, 0x10, 0xfb, 5, 0, 1}) << FrameParserASCIIWindows()
            << QByteArray("OK\r\n") << QByteArrayList{B({0x10}), "OK"};
        QTest::newRow("torn DNT frame, then raw bytes")
            << FrameParserDNT() << B({0xfb, 1, 0, 0x10, 0xfb, 5, 0}) << FrameParserRaw() << B({1, 3})
            << QByteArrayList{B({0x10}), B({1}), B({3})};
        // Setting the same parser again also drops the torn frame. Otherwise its length of 5 would
        // be filled by 1, 2, 0xfb, 1, 0, and the new frame would be lost.
        QTest::newRow("torn DNT frame, then DNT set again")
            << FrameParserDNT() << B({0xfb, 1, 0, 0x10, 0xfb, 5, 0, 1, 2}) << FrameParserDNT()
            << B({0xfb, 1, 0, 0x10}) << QByteArrayList{B({0x10}), B({0x10})};
    }

    void parserSwitchStartsTheFrameAfresh()
    {
        QFETCH(GenericFrameParserCallbacks, before);
        QFETCH(QByteArray, sent);
        QFETCH(GenericFrameParserCallbacks, after);
        QFETCH(QByteArray, next);
        QFETCH(QByteArrayList, payloads);
        FakeLink link;
        QByteArrayList received;
        OpenCollecting(link, before, received);
        // The whole frame at the front comes out of the same chunk as the torn one behind
        // it: once it is here, the torn one lies in the buffer.
        link.Inject(sent);
        // Waiting here keeps the order certain: without it the switch could come before the link
        // had cut the first bytes with the old set.
        QTRY_COMPARE(received, payloads.mid(0, 1));
        link.SetFrameParser(after);
        link.Inject(next);
        // Waits for the count only, so that a wrong payload shows up in the full comparison below
        // instead of as a timeout.
        QTRY_VERIFY(received.size() >= payloads.size());
        QCOMPARE(received, payloads);
    }

    void partialFrameAfterAPause_data()
    {
        QTest::addColumn<GenericFrameParserCallbacks>("set");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArrayList>("payloads");

        // A corrupt length waits for bytes that never come; the pause drops it.
        QTest::newRow("dnt corrupt length") << FrameParserDNT() << B({0xfb, 0xff, 0xff, 0x01})
                                            << B({0xfb, 1, 0, 0x10}) << QByteArrayList{B({0x10})};
        // The length 0xffff asks for 65535 payload bytes, so without the drop the good frame that
        // follows would be swallowed as payload.
        QTest::newRow("xbee corrupt length") << FrameParserXBEE() << B({0x7e, 0xff, 0xff, 0x01})
                                             << B({0x7e, 0, 2, 1, 2, 0xfc}) << QByteArrayList{B({1, 2})};
        // A line relayed in pieces keeps its start, however long the pause.
        QTest::newRow("line relayed in pieces") << FrameParserASCIIWindows() << QByteArray("TEMP=2")
                                                << QByteArray("1.5C\r\n") << QByteArrayList{"TEMP=21.5C"};
        // The CR may be the first half of a line end, so it has to be held over the pause. The B
        // after it shows that it was data.
        QTest::newRow("line with a lone CR before the pause") << FrameParserASCIIWindows() << QByteArray("A\r")
                                                              << QByteArray("B\r\n") << QByteArrayList{"A\rB"};
        QTest::newRow("newline line") << FrameParserASCIINewline() << QByteArray("OK ")
                                      << QByteArray("42\n") << QByteArrayList{"OK 42"};
    }

    void partialFrameAfterAPause()
    {
        QFETCH(GenericFrameParserCallbacks, set);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArrayList, payloads);
        FakeLink link;
        QByteArrayList received;
        OpenCollecting(link, set, received);
        link.Inject(before);
        // The pause counts from when the worker took the first piece, whatever the load.
        QTRY_VERIFY(link.AllRead());
        // Taken from the link's own constant, so the test follows a change of it; the extra 300 ms
        // leave room for the drop to happen.
        QTest::qWait(static_cast<int>(ThreadedIface::kPartialFrameSilenceMs) + 300);
        // The pause must not hand out the partial frame as a payload, whether its bytes are
        // dropped or kept.
        QCOMPARE(received, QByteArrayList{});
        link.Inject(after);
        QTRY_COMPARE(received, payloads);
    }
};

// A core application without a GUI is enough, and it provides the event loop that the QTRY macros
// and qWait run.
QTEST_GUILESS_MAIN(TestFraming)
#include "test_framing.moc"
