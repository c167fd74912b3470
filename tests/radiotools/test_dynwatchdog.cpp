// A long EEPROM save keeps the link alive: with a 2 s watchdog and the "5s" delay, the
// waits leave the GUI thread free, so the link's tick keeps feeding the watchdog and the
// link is never closed or restarted while the save runs.
#include "dynrig.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace DynTest;

class TestDynWatchdog : public QObject {
    Q_OBJECT

private slots:
    void longSaveKeepsTheLink()
    {
        auto rig = Connected();
        LogCapture log;
        rig->Window().Serial().SetWatchdogTimeout(2.0);
        Choose(*rig, "speedEepromSave", QStringLiteral("5s"));
        // The longest the GUI thread went without running its timers: a wait that
        // blocked it would show as a gap of 5 s (the write at its end would still feed
        // the watchdog, so the link alone does not tell).
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        Click(*rig, "btnSaveInEeprom");
        sinceTick.start();
        probe.start(50);
        QTRY_COMPARE_WITH_TIMEOUT(rig->Status(), QStringLiteral("Successful command TMP to EEPROM transfert"), 12000);
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        for (const QByteArray& line : log.lines)
            QVERIFY2(!line.contains("WDT") && !line.contains("Worker thread"), line.constData());
        QCOMPARE(rig->Window().Serial().connectedState, 1);
        // One API entry: the link was never opened again.
        const QByteArrayList frames = rig->Received();
        QCOMPARE(frames.count(QByteArray("fb0800") + QByteArray("DNTCFG\r\n").toHex()), 1);
        QVERIFY(frames.endsWith(QByteArray("fb02000b02")));
    }
};

QTEST_MAIN(TestDynWatchdog)
#include "test_dynwatchdog.moc"
