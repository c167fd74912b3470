// The supervisor and worker of a link, through their exact log lines.
#include "support/fakelink.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

QByteArray Line(const char* text)
{
    return QByteArray("Fake") + text + "\r\n";
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT
private slots:
    void idleLinkDoesNothing()
    {
        LogCapture log;
        FakeLink link;
        QTRY_VERIFY(log.Count(Line(" not activated. Do nothing.")) >= 3);
        for (const QByteArray& line : log.lines)
            QCOMPARE(line, Line(" not activated. Do nothing."));
        QCOMPARE(link.WorkerCount(), 0);
        QCOMPARE(link.connectedState, -1);
    }

    void activationStartsAWorkerWithAFreshSnapshot()
    {
        LogCapture log;
        FakeLink link;
        link.setting = 5;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        QCOMPARE(link.snapshotSeenByOpen.load(), 5);
        const auto dead = log.IndexOf(Line(" WARNING: thread dead."));
        QVERIFY(dead >= 0);
        QTRY_VERIFY(log.IndexOf(Line(" Worker thread opened.")) > dead);
        QCOMPARE(log.Count(Line(" not activated. Do nothing.")), 0);
        QCOMPARE(link.connectedState, -1);   // opening is not being connected

        link.Inject(QByteArray("\xfb\x01\x00\x10", 4));
        QTRY_COMPARE(link.connectedState, 1);
    }

    void settingsChangeRestartsWithTheNewSnapshot()
    {
        LogCapture log;
        FakeLink link;
        int invalidated = 0;
        link.WhenConfigInvalidated = [&] { ++invalidated; };
        link.activated = true;
        QTRY_COMPARE(link.opens.load(), 1);
        link.Inject(QByteArray("\xfb\x00\x00", 3));
        QTRY_COMPARE(link.connectedState, 1);
        log.Clear();

        link.setting = 9;
        QTRY_COMPARE(link.opens.load(), 2);
        QCOMPARE(invalidated, 1);
        QCOMPARE(link.snapshotSeenByOpen.load(), 9);
        QTRY_VERIFY(log.lines.size() >= 5);
        QCOMPARE(log.lines.mid(0, 5),
                 (QByteArrayList{Line("Detected changes in config. We close and restart process..."),
                                 Line(" Connection aborted"), Line(" Worker thread closed."),
                                 Line(" WARNING: thread dead."), Line(" Worker thread opened.")}));
        QCOMPARE(link.closes.load(), 1);
        QCOMPARE(link.connectedState, 0);
    }

    void deactivationClosesAndGoesIdle()
    {
        LogCapture log;
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        link.Inject(QByteArray("\xfb\x00\x00", 3));
        QTRY_COMPARE(link.connectedState, 1);
        log.Clear();

        link.activated = false;
        QTRY_VERIFY(log.Count(Line(" not activated. Do nothing.")) >= 1);
        QCOMPARE(log.lines.mid(0, 4), (QByteArrayList{Line("Not activated. We close process..."),
                                                       Line(" Connection aborted"), Line(" Worker thread closed."),
                                                       Line(" not activated. Do nothing.")}));
        QVERIFY(!link.IsOpen());
        QCOMPARE(link.connectedState, 0);
        QCOMPARE(link.WorkerCount(), 0);
    }

    void watchdogExpiryStopsAndRestarts()
    {
        LogCapture log;
        FakeLink link;
        link.watchdogKickDisabled = true;
        link.SetWatchdogTimeout(0.4);
        int expiries = 0;
        link.WhenWatchdogTimeout = [&] { ++expiries; };
        link.activated = true;
        QTRY_COMPARE(link.opens.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(expiries, 1, 2000);
        QTRY_COMPARE(link.opens.load(), 2);   // the next tick starts a new worker
        const auto wdt = log.IndexOf(Line(" WDT TIMEOUT"));
        QVERIFY(wdt >= 0);
        QCOMPARE(log.lines.value(wdt + 1), Line(" WDT timeout for thread"));
        QCOMPARE(log.Count(Line(" Connection aborted")), 0);
        QCOMPARE(link.closes.load(), 1);
        QCOMPARE(link.connectedState, 0);
    }

    void writesAndFramesKeepTheWatchdogFed()
    {
        // Kicks come every 100 ms for more than twice the time-out: only a stall of the
        // whole GUI thread longer than the time-out could let it expire.
        FakeLink link;
        link.watchdogKickDisabled = true;
        link.SetWatchdogTimeout(2.0);
        int expiries = 0;
        link.WhenWatchdogTimeout = [&] { ++expiries; };
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < 5000; ++i) {
            QTest::qWait(100);
            if (i % 2)
                link.WriteRaw("x");
            else
                link.Inject(QByteArray("\xfb\x00\x00", 3));
        }
        QCOMPARE(expiries, 0);
        QCOMPARE(link.opens.load(), 1);
    }

    void shutdown()
    {
        LogCapture log;
        {
            // Nothing to wait for, so no wait: the GUI's pending events do not run in it.
            FakeLink idle;
            bool ran = false;
            QTimer::singleShot(0, [&] { ran = true; });
            idle.Shutdown();
            QVERIFY(!ran);
            QTRY_VERIFY(ran);
        }
        FakeLink link;
        link.holdOpen = true;
        link.activated = true;
        QTRY_COMPARE(FakeLink::WorkerThreadsAlive(), 1);
        // The worker is held in the open until an event of the GUI thread lets it go:
        // Shutdown must keep those events running while it waits.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            link.holdOpen = false;
        });
        link.Shutdown();
        QVERIFY(ran);
        QCOMPARE(link.WorkerCount(), 0);
        QCOMPARE(FakeLink::WorkerThreadsAlive(), 0);
        QVERIFY(!link.IsOpen());
        QCOMPARE(link.opens.load(), 0);
        QTRY_COMPARE(log.Count(Line(" Worker thread closed.")), 1);
        log.Clear();
        QTest::qWait(450);
        QCOMPARE(log.lines, QByteArrayList{});   // the supervisor is gone
    }

    void stopWhileOpeningLeavesTheLinkClosed()
    {
        // The stop lands after the worker started but before it took the port: the
        // close finds nothing to close, so the open must not happen afterwards.
        FakeLink link;
        link.openDelayMs = 300;
        link.activated = true;
        QTRY_COMPARE(link.WorkerCount(), 1);
        link.activated = false;
        QTRY_COMPARE_WITH_TIMEOUT(link.WorkerCount(), 0, 2000);
        QTest::qWait(250);
        QVERIFY(!link.IsOpen());
        QCOMPARE(link.opens.load(), 0);

        FakeLink other;
        other.openDelayMs = 300;
        other.activated = true;
        QTRY_COMPARE(other.WorkerCount(), 1);
        other.Shutdown();
        QVERIFY(!other.IsOpen());
        QCOMPARE(other.opens.load(), 0);
    }

    void failedOpenRetriesEveryTick()
    {
        LogCapture log;
        FakeLink link;
        link.failOpen = true;
        link.activated = true;
        QTRY_VERIFY(log.Count(Line(" WARNING: thread dead.")) >= 2);
        // Each worker closes what it opened (a worker may be between the two when looked at).
        QTRY_COMPARE(log.Count(Line(" Worker thread opened.")), log.Count(Line(" Worker thread closed.")));
        QCOMPARE(link.closes.load(), 0);   // never open, so never closed
        link.failOpen = false;
        QTRY_VERIFY(link.IsOpen());
    }

    void lostLinkIsClosedAndReopened()
    {
        FakeLink link;
        link.activated = true;
        QTRY_VERIFY(link.IsOpen());
        link.Inject(QByteArray("\xfb\x00\x00", 3));
        QTRY_COMPARE(link.connectedState, 1);
        link.Unplug();
        QTRY_COMPARE(link.closes.load(), 1);   // its owner hears of the close
        QTRY_COMPARE(link.opens.load(), 2);
        QCOMPARE(link.connectedState, 0);
    }

    void destroyingARunningLinkWaitsForItsWorker()
    {
        // A link's worker calls the concrete link's operations, so the concrete link's
        // destructor stops it and waits for it; when the delete returns, the worker
        // thread has run to its end, even one still busy opening the link.
        auto* link = new FakeLink;
        link->openDelayMs = 300;
        link->activated = true;
        QTRY_COMPARE(FakeLink::WorkerThreadsAlive(), 1);
        delete link;
        QCOMPARE(FakeLink::WorkerThreadsAlive(), 0);

        link = new FakeLink;
        link->activated = true;
        QTRY_VERIFY(link->IsOpen());
        link->Inject(QByteArray("\xfb\x00\x00", 3));
        delete link;
        QCOMPARE(FakeLink::WorkerThreadsAlive(), 0);
        QTest::qWait(50);   // callbacks it posted are dropped, not run on a dead object
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "test_link.moc"
