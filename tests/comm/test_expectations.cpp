// Matching replies to pending requests, and their time-outs.
#include "comm/expectationtable.h"
#include "comm/systemclock.h"
#include "support/bytes.h"
#include "support/fakelink.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {

// Records which message reached a reply callback, and with what.
struct Replies {
    // Both lists grow together, so the same index in names and messages means the same delivery.
    QStringList names;
    QList<GenericMessage> messages;
    // The callback holds a pointer to this object, which must stay in place for as long as an
    // entry may still deliver to it.
    GenericMessage Make(const QString& name)
    {
        return GenericMessage(name).SetReply([this](const GenericMessage& m) {
            names.append(m.what);
            messages.append(m);
        });
    }
};

} // namespace

// Most tests register entries on a FakeLink and feed it payloads in two ways: MatchFrame delivers
// at once, while Inject takes framed bytes and is followed by a wait. Time-outs come only from the
// event loop, so a test that does not wait sees none.
class TestExpectations : public QObject {
    Q_OBJECT
private slots:
    void byteRegex_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("found");
        QTest::newRow("anchored 10") << QByteArray(R"(^\x10)") << B({0x10}) << true;
        QTest::newRow("anchored 10 00 41") << QByteArray(R"(^\x10)") << B({0x10, 0x00, 0x41}) << true;
        QTest::newRow("anchored, not first") << QByteArray(R"(^\x10)") << B({0x00, 0x10}) << false;
        QTest::newRow("unanchored, not first") << QByteArray(R"(\x10)") << B({0x00, 0x10}) << true;
        // Zero and 0xff work as ordinary bytes both in the pattern and in the payload.
        QTest::newRow("zero and ff in both") << QByteArray(R"(\x00\xFF\x13)") << B({0x01, 0x00, 0xff, 0x13}) << true;
        QTest::newRow("zero before the match") << QByteArray("AB") << B({0x00, 0x41, 0x42}) << true;
        // The bracket with {2} takes any two bytes, here 0xfe and 0x80, so bytes above 0x7f must
        // count as one character each.
        QTest::newRow("high byte range") << QByteArray(R"(^\x2D\x00\xE1[\x00-\xFF]{2}\x13)")
                                         << B({0x2d, 0x00, 0xe1, 0xfe, 0x80, 0x13}) << true;
        // A dot does not match the line feed 0x0a, so a binary pattern that means any byte needs
        // the full bracket range.
        QTest::newRow("dot is not a line end") << QByteArray("^.$") << B({0x0a}) << false;
        QTest::newRow("dollar before a final line end") << QByteArray("K$") << QByteArray("OK\n") << true;
        QTest::newRow("case sensitive") << QByteArray("ok") << QByteArray("OK") << false;
        // The pattern is three bytes long, but only the A before the zero counts; otherwise AB
        // would not match.
        QTest::newRow("pattern ends at a zero byte") << QByteArray("A\0Z", 3) << QByteArray("AB") << true;
        // A pattern that does not compile gives false for any payload, even for its own text.
        QTest::newRow("bad pattern finds nothing") << QByteArray("([") << QByteArray("([") << false;
    }
    void byteRegex()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, payload);
        QFETCH(bool, found);
        QCOMPARE(RegExpMatch(payload, pattern), found);
        Expectation e;
        e.regex = pattern;
        // Latin-1 maps each byte to the character of the same number, so the payload passes
        // through QString without loss and both paths must agree.
        QCOMPARE(e.Matches(QString::fromLatin1(payload)), found);
    }

    void matchOrderAndOneDelivery()
    {
        FakeLink link;
        Replies r;
        QStringList log;
        link.WhenLog = [&](const QString& s) { log.append(s); };
        // Registered in the order late, early, forever, but matched by deadline: the entry with
        // none comes first, then 1000 ms, then 5000 ms.
        link.Expect(R"(^\x13)", 5000, r.Make("late"), r.Make("late tmo"));
        link.Expect(R"(^\x13)", 1000, r.Make("early"), r.Make("early tmo"));
        link.Expect(R"(^\x13)", -1, r.Make("forever"), r.Make("forever tmo"));
        QCOMPARE(link.PendingExpectations(), 3u);
        QVERIFY(log.first().startsWith("EXPECT \trx.What:late\ttm.What:late tmo\trgx:^\\x13\ttmtAbs:"));

        // Each payload uses up one entry, even though all three patterns match it.
        link.MatchFrame(B({0x13, 1}));
        link.MatchFrame(B({0x13, 2}));
        link.MatchFrame(B({0x13, 3}));
        link.MatchFrame(B({0x13, 4}));   // nothing left for it
        QCOMPARE(r.names, (QStringList{"forever", "early", "late"}));
        QCOMPARE(r.messages[0].buffer, B({0x13, 1}));
        QCOMPARE(r.messages[2].buffer, B({0x13, 3}));
        QCOMPARE(link.PendingExpectations(), 0u);
        // The fourth payload found no entry, so the last line still belongs to the third delivery.
        QVERIFY(log.last().startsWith("RECEIVE\trx.What:late\t"));
    }

    void sameDeadlineKeepsRegistrationOrder()
    {
        FakeLink link;
        Replies r;
        // Force one deadline for all: register within one millisecond, or retry.
        for (int attempt = 0; attempt < 100; ++attempt) {
            r.names.clear();
            // Removes the entries of a failed attempt, which would otherwise be matched along with
            // the new ones.
            link.ClearExpectations();
            const auto start = GetSystemMs();
            for (const char* n : {"a", "b", "c"})
                link.Expect("x", 500, r.Make(n), r.Make(QString(n) + " tmo"));
            // An unchanged clock means that all three deadlines were computed from the same
            // millisecond.
            if (GetSystemMs() == start)
                break;
        }
        link.MatchFrame("x");
        link.MatchFrame("x");
        // With equal deadlines the first registered is served first; two payloads leave c pending.
        QCOMPARE(r.names, (QStringList{"a", "b"}));
    }

    void replyGetsACopyWithTheRequestersFields()
    {
        FakeLink link;
        QObject owner;
        GenericMessage got;
        GenericMessage ask("read");
        ask.arg1 = 7;
        ask.arg2 = -9;
        ask.SetContext(&owner).SetReply([&](const GenericMessage& m) { got = m; });
        GenericMessage seen;
        // The link's own hook sees the same message as the requester's callback, payload included.
        link.WhenMessage = [&](const GenericMessage& m) { seen = m; };
        link.Expect("\\x13", 1000, ask, GenericMessage("read"));
        link.MatchFrame(B({0x13, 0x00, 0x42}));
        QCOMPARE(got.what, QString("read"));
        QCOMPARE(got.arg1, 7);
        QCOMPARE(got.arg2, -9);
        // The reply keeps the name, arguments and context of the request; only the buffer is
        // filled from the payload, zero byte included.
        QCOMPARE(got.Context(), &owner);
        QCOMPARE(got.buffer, B({0x13, 0x00, 0x42}));
        QCOMPARE(seen.buffer, got.buffer);
    }

    void replyToADestroyedContextIsNotCalled()
    {
        FakeLink link;
        int calls = 0;
        auto* owner = new QObject;
        GenericMessage m("gone");
        m.SetContext(owner).SetReply([&](const GenericMessage&) { ++calls; });
        // One entry ends by time-out and the other by a match, so both ways of delivery meet the
        // deleted owner.
        link.Expect("x", 0, m, m);
        link.Expect("y", 1000, m, m);
        delete owner;
        link.MatchFrame("y");
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        // The callbacks are skipped, but the entries are still used up and do not stay in the
        // table.
        QCOMPARE(link.PendingExpectations(), 0u);
    }

    void timeOuts()
    {
        FakeLink link;
        Replies r;
        QList<qint64> deliveredAt;
        link.WhenTimeout = [&](const GenericMessage&) { deliveredAt.append(GetSystemMs()); };
        // 0 means due at the next tick, while -1 means no deadline at all.
        link.Expect("never", 0, r.Make("m0"), r.Make("t0"));
        link.Expect("never", -1, r.Make("m-1"), r.Make("t-1"));
        QTRY_COMPARE(r.names, QStringList{"t0"});
        QCOMPARE(link.PendingExpectations(), 1u);   // the one without a deadline stays

        // Three entries due together: three deliveries, in table order, each in an
        // event of its own (so each reply sees the others still pending).
        r.names.clear();
        QList<std::size_t> pendingSeen;
        for (const char* n : {"a", "b", "c"}) {
            GenericMessage t(QString(n) + " tmo");
            t.SetReply([&, n](const GenericMessage& m) {
                r.names.append(m.what);
                pendingSeen.append(link.PendingExpectations());
            });
            link.Expect("never", 30, r.Make(n), t);
        }
        QTRY_COMPARE(r.names.size(), 3);
        QCOMPARE(r.names, (QStringList{"a tmo", "b tmo", "c tmo"}));
        // Each entry leaves the table before its callback runs. The first callback therefore sees
        // b, c and the older entry without a deadline, 3 in all, then 2, then 1.
        QCOMPARE(pendingSeen, (QList<std::size_t>{3, 2, 1}));
    }

    void matchAfterDeadlineStillCountsUntilTheTimeOutIsDelivered()
    {
        FakeLink link;
        Replies r;
        link.Expect("x", 0, r.Make("match"), r.Make("timeout"));
        // The deadline has already passed, but only the tick removes an entry, so the match still
        // wins. The wait below shows that no time-out follows it.
        link.MatchFrame("x");   // no tick has run yet
        QTest::qWait(50);
        QCOMPARE(r.names, QStringList{"match"});
    }

    void clearDeliversNothing()
    {
        FakeLink link;
        Replies r;
        QStringList log;
        link.WhenLog = [&](const QString& s) { log.append(s); };
        link.Expect("x", 0, r.Make("m"), r.Make("t"));
        link.Expect("x", -1, r.Make("m"), r.Make("t"));
        // Covers an entry that is already due and one that has no deadline; neither its reply nor
        // its time-out may arrive.
        link.ClearExpectations();
        link.MatchFrame("x");
        QTest::qWait(50);
        QCOMPARE(r.names, QStringList{});
        // Clearing is the last thing logged, so the later payload found nothing to match.
        QCOMPARE(log.last(), QString("CLEARAL"));
    }

    void cancelWithdrawsOneRequestersEntriesOnly()
    {
        FakeLink link;
        Replies r;
        QObject window, other;
        // The context object identifies the requester, and cancelling goes by it.
        auto from = [&](QObject* owner, const char* name) { return r.Make(name).SetContext(owner); };
        link.Expect("a", 20, from(&window, "read"), from(&window, "read"));
        link.Expect("b", 20, from(&window, "write"), from(&window, "write"));
        link.Expect("c", 20, from(&other, "read"), from(&other, "read"));
        // With a list of names only those entries of the window go, here one. Without a list all
        // its remaining ones go, here "write". The entry "read" of the other owner is untouched by
        // both.
        QCOMPARE(link.CancelExpectations(&window, {"read"}), 1u);
        QCOMPARE(link.CancelExpectations(&window), 1u);
        QTRY_COMPARE(r.names, QStringList{"read"});   // the other window's time-out only
        QCOMPARE(link.PendingExpectations(), 0u);
    }

    void badPatternEndsAsTimeOut()
    {
        FakeLink link;
        Replies r;
        // The entry is accepted although its pattern does not compile; the requester hears of it
        // only as a time-out.
        link.Expect("([", 20, r.Make("m"), r.Make("t"));
        link.MatchFrame("([");
        QTRY_COMPARE(r.names, QStringList{"t"});
    }

    void nestedEventLoopInAReplyDeliversOnce()
    {
        // A reply that shows a modal box runs a nested loop: more payloads and the
        // deadline pass meanwhile, and the entry must still be delivered exactly once.
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        int matches = 0, timeouts = 0, others = 0;
        GenericMessage onMatch("m");
        onMatch.SetReply([&](const GenericMessage&) {
            ++matches;
            link.Inject(B({0xfb, 1, 0, 0x13}));
            // Registering from inside a callback changes the table in the middle of a delivery,
            // which must be allowed.
            link.Expect("\\x14", -1, GenericMessage("o").SetReply([&](const GenericMessage&) { ++others; }),
                        GenericMessage("o"));
            QEventLoop nested;
            // 150 ms is well past the 50 ms deadline, so both the injected payload and the
            // time-out get their chance while the callback is still running.
            QTimer::singleShot(150, &nested, &QEventLoop::quit);
            nested.exec();
            // A direct match after the nested loop must find nothing either. This holds only if
            // the entry was taken out before its callback was called.
            link.MatchFrame(B({0x13}));
        });
        GenericMessage onTimeout("t");
        onTimeout.SetReply([&](const GenericMessage&) { ++timeouts; });
        link.Expect("\\x13", 50, onMatch, onTimeout);
        link.Inject(B({0xfb, 1, 0, 0x13}));
        QTRY_COMPARE(matches, 1);
        // Serves the entry that was added inside the callback, which shows that it survived the
        // nested loop.
        link.Inject(B({0xfb, 1, 0, 0x14}));
        QTRY_COMPARE(others, 1);
        QTest::qWait(100);
        QCOMPARE(matches, 1);
        QCOMPARE(timeouts, 0);
        QCOMPARE(link.PendingExpectations(), 0u);
    }

    void tickKeepsTheWatchdogFed()
    {
        FakeLink link;
        // Longer than the one-second tick, so a single kick per second is enough, but short enough
        // to expire within the wait below if the kicks stop.
        link.SetWatchdogTimeout(1.3);
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        int expiries = 0;
        link.WhenWatchdogTimeout = [&] { ++expiries; };
        QTest::qWait(2600);   // no frame, no write: only the tick's kick, once a second
        QCOMPARE(expiries, 0);
        QVERIFY(link.IsOpen());
    }
};

// No widgets are used, so an application object without a GUI is enough for the timers and event
// loops.
QTEST_GUILESS_MAIN(TestExpectations)
#include "test_expectations.moc"
