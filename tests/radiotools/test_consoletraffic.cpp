// The console's traffic view on its own: the formatting of each kind of entry in each
// display mode, the address filter, batched painting that always ends in the text of a
// complete formatting, and scrolling.
#include "radiotools/console/trafficlines.h"
#include "radiotools/console/trafficview.h"
#include "support/bytes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestConsoleTraffic : public QObject {
    Q_OBJECT

private slots:
    void formatsEachKindInEachMode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");
        const QByteArray reset = B({0xfb, 0x02, 0x00, 0x02, 0x00});
        QTest::newRow("out hex") << 0 << reset << 0 << "out :0xfb 0x02 0x00 0x02 0x00";
        QTest::newRow("out dec") << 0 << reset << 2 << "out :251 2 0 2 0";
        QTest::newRow("out ascii") << 0 << reset << 1 << QString::fromUtf8("out :\u00fb . . . .");
        QTest::newRow("in ascii, CR LF") << 1 << B({0x41, 0x0d, 0x0a}) << 1 << "in  :A . .";
        QTest::newRow("in hex, CR LF") << 1 << B({0x0d, 0x0a}) << 0 << "in  :0x0d 0x0a";
        QTest::newRow("in dec, CR LF") << 1 << B({0x0d, 0x0a}) << 2 << "in  :13 10";
        // The byte range edges: zero, the last ASCII character, DEL, the C1 controls
        // (no glyph: shown as a full stop) and the top of Latin-1.
        const QByteArray edges = B({0x00, 0x7e, 0x7f, 0x80, 0x9f, 0xa0, 0xff});
        QTest::newRow("edges hex") << 1 << edges << 0 << "in  :0x00 0x7e 0x7f 0x80 0x9f 0xa0 0xff";
        QTest::newRow("edges dec") << 1 << edges << 2 << "in  :0 126 127 128 159 160 255";
        QTest::newRow("edges ascii") << 1 << edges << 1 << QString::fromUtf8(". ~ . . . \u00a0 \u00ff").prepend("in  :");
        QTest::newRow("nothing sent") << 0 << QByteArray() << 0 << "out :";
        QTest::newRow("unknown mode") << 0 << reset << 7 << "out :";
        // A line of text is shown as it stands in every mode.
        QTest::newRow("text hex") << 3 << QByteArray("CONSOLE \xc3\xa9") << 0 << QString::fromUtf8("CONSOLE \u00e9");
        QTest::newRow("text dec") << 3 << QByteArray("0x41") << 2 << "0x41";
    }

    void formatsEachKindInEachMode()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        QFETCH(QString, shown);
        QCOMPARE(TrafficView::FormatEntry({kind, bytes}, mode), shown);

        // The view shows the same, and the ASCII mode's no-break space survives in it.
        TrafficView view;
        view.SetDisplayMode(mode);
        view.Append(kind, bytes);
        view.Flush();
        QCOMPARE(view.ShownText(), shown);
    }

    void filtersByTheAddressBytes_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        const QByteArray address = B({0x03, 0x02, 0x01});
        QTest::newRow("remote read") << address << B({0xfb, 9, 0, 0x0c, 0, 0x03, 0x03, 0x02, 0x01, 0x01, 0x11, 0x01})
                                     << true;
        QTest::newRow("at the end") << address << B({0x07, 0x03, 0x02, 0x01}) << true;
        QTest::newRow("not in a row") << address << B({0x03, 0x02, 0x00, 0x01}) << false;
        QTest::newRow("in another order") << address << B({0x01, 0x02, 0x03}) << false;
        QTest::newRow("only a part") << address << B({0xfb, 0x03, 0x02}) << false;
        QTest::newRow("a text line") << address << QByteArray("\x03\x02\x01", 3) << true;
        QTest::newRow("no address") << QByteArray() << B({0x10}) << true;
    }

    void filtersByTheAddressBytes()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        TrafficView view;
        view.SetAddressFilter(address);
        QCOMPARE(view.IsShown({0, bytes}), shown);
        // New entries are filtered too, not only those present when the filter was set.
        view.Append(QByteArrayLiteral("a text line") == QTest::currentDataTag() ? 3 : 1, bytes);
        view.Flush();
        QCOMPARE(view.ShownText().isEmpty(), !shown);
        view.SetAddressFilter(std::nullopt);
        QVERIFY(!view.ShownText().isEmpty());
    }

    void anyMixOfChangesEndsInACompleteFormatting()
    {
        // Appends, mode changes, filter changes, clearing and paints in a random order:
        // after every paint the view holds what a complete formatting gives.
        QRandomGenerator random(20240611);
        TrafficView view;
        view.resize(400, 200);
        view.show();
        const QList<std::optional<QByteArray>> filters = {std::nullopt, B({0x03, 0x02, 0x01}), QByteArray(), B({0xff})};
        int paints = 0;
        for (int step = 0; step < 600; ++step) {
            const int what = random.bounded(20);
            if (what < 12) {
                QByteArray bytes;
                const int n = random.bounded(6);
                for (int i = 0; i < n; ++i)
                    bytes.append(char(random.bounded(256)));
                if (random.bounded(4) == 0)
                    bytes.append(B({0x03, 0x02, 0x01}));
                const int kinds[] = {0, 1, 3};
                view.Append(kinds[random.bounded(3)], random.bounded(3) == 0 ? bytes.toHex() : bytes);
            } else if (what < 14) {
                view.SetDisplayMode(random.bounded(3));
            } else if (what < 16) {
                view.SetAddressFilter(filters[random.bounded(filters.size())]);
            } else if (what == 16) {
                view.Clear();
            } else {
                view.Flush();
                ++paints;
                QCOMPARE(view.ShownText(), view.DisplayText());
            }
        }
        QVERIFY(paints > 50);
        // The timer paints what is left.
        view.Append(0, B({1, 2, 3}));
        QVERIFY(view.PaintPending());
        QTRY_VERIFY(!view.PaintPending());
        QCOMPARE(view.ShownText(), view.DisplayText());
    }

    void paintsInBatchesAndFormatsAgainOnlyOnAChange()
    {
        TrafficView view;
        view.resize(400, 200);
        view.show();
        QSignalSpy edits(view.Lines(), &TrafficLines::Changed);
        QList<qsizetype> painted;
        view.WhenPainted = [&](qsizetype n) { painted << n; };
        for (int i = 0; i < 500; ++i)
            view.Append(i % 2, B({i & 0xff, 0x0d, 0x0a}));
        QVERIFY(painted.isEmpty());
        QTRY_COMPARE(painted, QList<qsizetype>{500});
        QCOMPARE(edits.size(), 1);   // one edit for the whole batch
        QCOMPARE(view.Lines()->LineCount(), 500);

        // Setting what is already set formats nothing again; a change formats once.
        view.SetDisplayMode(TrafficView::Hex);
        view.SetAddressFilter(std::nullopt);
        QCOMPARE(painted.size(), 1);
        view.SetDisplayMode(TrafficView::Dec);
        QCOMPARE(painted.size(), 2);
        QVERIFY(view.ShownText().startsWith("out :0 13 10\nin  :1 13 10\n"));

        // CLEAR on an empty view leaves it empty.
        view.Clear();
        view.Clear();
        QCOMPARE(view.ShownText(), QString());
        QCOMPARE(view.Entries().size(), std::size_t(0));
    }

    // A small bound: the oldest entries leave the list and the view, and what stays shows
    // exactly as a fresh view of the kept entries, in every mode and with the filter.
    void keepsTheNewestEntriesUpToItsBound_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("paintEachStep");
        QTest::newRow("one at a time, painted each step") << 7 << true;
        QTest::newRow("in batches, painted by the timer") << 150 << false;
    }

    void keepsTheNewestEntriesUpToItsBound()
    {
        QFETCH(int, bound);
        QFETCH(bool, paintEachStep);
        const QByteArray address = B({0x03, 0x02, 0x01});
        TrafficView view;
        view.maxEntries = bound;
        view.resize(400, 200);
        view.show();
        QRandomGenerator random(7);
        // Entry n carries n in its first two bytes; some carry the address; some are text
        // lines, one of them spread over two lines of the view.
        const auto entry = [&](int n) -> TrafficView::Entry {
            QByteArray bytes = B({n >> 8, n & 0xff});
            if (random.bounded(3) == 0)
                bytes += address;
            const int kind = n % 9 == 4 ? TrafficView::Text : n % 2;
            if (kind == TrafficView::Text)
                bytes = QByteArray::number(n) + (n % 27 == 4 ? "\nsecond line" : "");
            return {kind, bytes};
        };
        std::optional<QByteArray> filter;
        const auto check = [&](int appended) {
            QVERIFY(qsizetype(view.Entries().size()) <= bound);
            QVERIFY(qsizetype(view.Entries().size()) >= std::min(appended, bound - std::max(1, bound / 50)));
            // The newest, in order.
            const int first = appended - int(view.Entries().size());
            QCOMPARE(view.Dropped(), qint64(first));
            for (std::size_t i = 0; i < view.Entries().size(); ++i) {
                const TrafficView::Entry& e = view.Entries()[i];
                const int n = e.kind == TrafficView::Text ? e.data.split('\n').first().toInt()
                                                          : (uchar(e.data[0]) << 8 | uchar(e.data[1]));
                QCOMPARE(n, first + int(i));
            }
            // What a fresh view of the kept entries shows.
            TrafficView fresh;
            fresh.SetDisplayMode(view.DisplayModeValue());
            fresh.SetAddressFilter(filter);
            for (const TrafficView::Entry& e : view.Entries())
                fresh.Append(e.kind, e.data);
            fresh.Flush();
            QCOMPARE(view.ShownText(), fresh.ShownText());
            QCOMPARE(view.ShownText(), view.DisplayText());
        };
        int n = 0;
        for (int round = 0; round < 6; ++round) {
            for (int mode : {TrafficView::Hex, TrafficView::Ascii, TrafficView::Dec}) {
                view.SetDisplayMode(mode);
                filter = round % 2 ? std::optional(address) : std::nullopt;
                view.SetAddressFilter(filter);
                const int count = 1 + random.bounded(bound * 2);
                for (int i = 0; i < count; ++i) {
                    const TrafficView::Entry e = entry(n++);
                    view.Append(e.kind, e.data);
                    if (paintEachStep) {
                        view.Flush();
                        check(n);
                        if (QTest::currentTestFailed())
                            return;
                    }
                }
                QTRY_VERIFY(!view.PaintPending());
                check(n);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        QVERIFY(view.Dropped() > 3 * bound);
        // What the user copies is what is shown.
        view.Lines()->setFocus();
        QTest::keyClick(view.Lines(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.Lines(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view.DisplayText());
    }

    void autoScrollFollowsTheEndOtherwiseTheViewStays()
    {
        TrafficView view;
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TrafficLines* lines = view.Lines();
        QScrollBar* bar = lines->verticalScrollBar();
        for (int i = 0; i < 300; ++i)
            view.Append(1, B({i & 0xff}));
        view.Flush();
        QVERIFY(bar->maximum() > 100);
        QCOMPARE(bar->value(), bar->maximum());

        // The user goes to the top with the keyboard and drags the mouse over the fourth
        // line; following the end keeps the selection, and Ctrl+C copies it.
        QWidget* page = lines->viewport();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() / 2));
        QTest::keyClick(lines, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        const int row = lines->fontMetrics().lineSpacing();
        const int y = Row(lines, 3);
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseMove(page, QPoint(page->width() / 2, y));
        QTest::mouseMove(page, QPoint(page->width() - 1, y + row / 4));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() - 1, y + row / 4));
        QCOMPARE(lines->SelectedText(), QString("in  :0x03"));
        view.Append(1, B({0xaa}));
        view.Flush();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lines->SelectedText(), QString("in  :0x03"));
        QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("in  :0x03"));

        view.SetAutoScroll(false);
        bar->setValue(40);
        for (int i = 0; i < 100; ++i)
            view.Append(0, B({i}));
        QTRY_VERIFY(!view.PaintPending());
        QCOMPARE(bar->value(), 40);
        view.SetAutoScroll(true);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // With the keyboard, as in a read-only text box: a click puts the cursor, Shift with
    // the arrows, Home and End selects, and the selection survives the oldest entries
    // leaving the view, as does the place a user scrolled to.
    void selectsWithTheKeyboardAcrossTheBound()
    {
        TrafficView view;
        view.maxEntries = 100;
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetAutoScroll(false);
        for (int i = 0; i < 100; ++i)
            view.Append(i % 2, B({i}));
        view.Flush();
        TrafficLines* lines = view.Lines();
        QWidget* page = lines->viewport();
        QScrollBar* bar = lines->verticalScrollBar();
        bar->setValue(60);
        // The line of entry 62, from its third character to the end of the next line.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(1, Row(lines, 2)));
        QTest::keyClick(lines, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(lines, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(lines->SelectedText(), QString("ou"));
        QTest::keyClick(lines, Qt::Key_Right);
        QTest::keyClick(lines, Qt::Key_Left);
        QTest::keyClick(lines, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(lines, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(lines->SelectedText(), QString("t :0x3e\nin  :0x3f"));

        // The bound takes the oldest entries: what the user looks at and selects stays.
        const QString top = view.ShownText().split('\n').at(60);
        for (int i = 100; i < 110; ++i)
            view.Append(i % 2, B({i}));
        view.Flush();
        QVERIFY(view.Dropped() > 0);
        QCOMPARE(view.ShownText().split('\n').at(bar->value()), top);
        QCOMPARE(lines->SelectedText(), QString("t :0x3e\nin  :0x3f"));
        QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("t :0x3e\nin  :0x3f"));
        QCOMPARE(view.ShownText(), view.DisplayText());
    }

    // A drag that holds the pointer below the lines scrolls on and selects what comes.
    void dragPastTheEndScrollsOn()
    {
        TrafficView view;
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetAutoScroll(false);
        for (int i = 0; i < 300; ++i)
            view.Append(1, B({i & 0xff}));
        view.Flush();
        TrafficLines* lines = view.Lines();
        QWidget* page = lines->viewport();
        QScrollBar* bar = lines->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, Row(lines, 0)));
        QTest::mouseMove(page, QPoint(page->width() / 2, page->height() / 2));
        QTest::mouseMove(page, QPoint(page->width() / 2, page->height() + 20));
        QTRY_VERIFY(bar->value() >= 5);
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() + 20));
        const QStringList selected = lines->SelectedText().split('\n');
        QVERIFY(selected.size() > bar->value() + 5);
        QCOMPARE(selected.first(), QString("in  :0x00"));
        QCOMPARE(selected.mid(0, selected.size() - 1), view.ShownText().split('\n').mid(0, selected.size() - 1));
    }

private:
    // The middle of a row of the view, counted from the top line shown.
    static int Row(TrafficLines* lines, int row)
    {
        const int height = lines->fontMetrics().lineSpacing();
        return TrafficLines::margin + row * height + height / 2;
    }
};

QTEST_MAIN(TestConsoleTraffic)
#include "test_consoletraffic.moc"
