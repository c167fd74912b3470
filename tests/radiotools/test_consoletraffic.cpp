// The console's traffic view on its own: the formatting of each kind of entry in each
// display mode, the address filter, batched painting that always ends in the text of a
// complete formatting, scrolling, and what assistive technology reads of it.
#include "radiotools/console/rowcounts.h"
#include "radiotools/console/trafficlines.h"
#include "radiotools/console/trafficview.h"
#include "support/bytes.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

namespace {

// Ends the test program with a message when a request it watches has not returned within
// its bound: a request that loops would otherwise hold the test until CTest kills it, and
// leave no word of which request it was.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : bound(limit), thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

    template <class Request>
    auto operator()(const QString& what, Request request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = what.toStdString();
            since = std::chrono::steady_clock::now();
            busy = true;
        }
        auto answer = request();
        std::lock_guard<std::mutex> lock(mutex);
        busy = false;
        return answer;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            wake.wait_for(lock, std::chrono::milliseconds(100));
            if (busy && std::chrono::steady_clock::now() - since > bound) {
                std::fprintf(stderr, "FAIL!  : %s has not returned after %lld s\n", current.c_str(),
                             static_cast<long long>(bound.count()));
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::chrono::seconds bound;
    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    std::chrono::steady_clock::time_point since;
    bool busy = false;
    bool stop = false;
    std::thread thread;
};

// One answer of a text interface, as it can be compared and shown.
QString Answer(const QString& text, int start, int end)
{
    return QStringLiteral("(%1, %2) \"%3\"").arg(start).arg(end).arg(QString(text).replace('\n', QLatin1String("\\n")));
}

// A text box's cursor warns of each offset outside its text, and a screen reader's
// requests make many: while the text box is asked, those warnings are dropped. Any other
// message is counted and passed on.
QtMessageHandler passOn = nullptr;
bool askingTheTextBox = false;
int messages = 0;
void DropTextBoxWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (askingTheTextBox && message.startsWith(QLatin1String("QTextCursor::setPosition: Position")))
        return;
    ++messages;
    passOn(type, context, message);
}

} // namespace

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
        // DEL and every C1 control: none has a glyph, and U+0085 would break the row (and the
        // copied text), so they show as a full stop like the C0 controls.
        QByteArray controls;
        for (int b = 0x7f; b <= 0x9f; ++b)
            controls.append(char(b));
        QTest::newRow("DEL and C1 ascii") << 1 << controls << 1
                                          << QString("in  :") + QStringList(controls.size(), ".").join(' ');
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

    // Following the end takes the cursor there too, as a text box whose cursor is put at
    // its end; without it the view, the cursor and the user's selection stay.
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
        QCOMPARE(lines->CursorOffset(), lines->CharacterCount());

        // The user goes to the top with the keyboard and drags the mouse over the fourth
        // line; the next entry takes the view and the cursor to the new end.
        QWidget* page = lines->viewport();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() / 2));
        QTest::keyClick(lines, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(lines->CursorOffset(), 0);
        const int row = lines->fontMetrics().lineSpacing();
        const auto select = [&](int y) {
            QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, y));
            QTest::mouseMove(page, QPoint(page->width() / 2, y));
            QTest::mouseMove(page, QPoint(page->width() - 1, y + row / 4));
            QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() - 1, y + row / 4));
        };
        select(Row(lines, 3));
        QCOMPARE(lines->SelectedText(), QString("in  :0x03"));
        view.Append(1, B({0xaa}));
        view.Flush();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lines->CursorOffset(), lines->CharacterCount());
        QCOMPARE(lines->AnchorOffset(), lines->CharacterCount());
        QCOMPARE(lines->ShownRows().last().text, QString("in  :0xaa"));

        // Without it the user's place, cursor and selection stay, and Ctrl+C copies it.
        view.SetAutoScroll(false);
        QTest::keyClick(lines, Qt::Key_Home, Qt::ControlModifier);
        bar->setValue(40);
        select(Row(lines, 3));
        QCOMPARE(lines->SelectedText(), QString("in  :0x2b"));
        const int cursor = lines->CursorOffset();
        for (int i = 0; i < 100; ++i)
            view.Append(0, B({i}));
        QTRY_VERIFY(!view.PaintPending());
        QCOMPARE(bar->value(), 40);
        QCOMPARE(lines->CursorOffset(), cursor);
        QCOMPARE(lines->SelectedText(), QString("in  :0x2b"));
        QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("in  :0x2b"));
        view.SetAutoScroll(true);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lines->CursorOffset(), lines->CharacterCount());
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

    // A line taller than the view (a TX long data frame of 420 bytes, a received frame of
    // 1003) can be read to its last row, whichever way the user scrolls; scrolling step by
    // step shows every row of it on the way.
    void readsATallEntryToItsLastRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("after");   // entries after the tall one
        QTest::addColumn<QString>("how");
        QTest::newRow("TX long data, wheel") << 0 << 420 << 0 << "wheel";
        QTest::newRow("TX long data, End") << 0 << 420 << 0 << "End";
        QTest::newRow("TX long data, Ctrl+End") << 0 << 420 << 0 << "Ctrl+End";
        QTest::newRow("TX long data, scroll bar") << 0 << 420 << 0 << "drag";
        QTest::newRow("received 1003, wheel") << 1 << 1003 << 12 << "wheel";
        QTest::newRow("received 1003, End") << 1 << 1003 << 12 << "End";
        QTest::newRow("received 1003, Down") << 1 << 1003 << 12 << "Down";
        QTest::newRow("received 1003, scroll bar") << 1 << 1003 << 12 << "drag";
    }

    void readsATallEntryToItsLastRow()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(int, after);
        QFETCH(QString, how);
        TrafficView view;
        ShowWithRows(view, 18);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetAutoScroll(false);
        for (int i = 0; i < 10; ++i)
            view.Append(i % 2, B({0xfb, 1, 0, i}));
        // The tall frame ends in bytes found nowhere else in it.
        QByteArray tall(size, '\0');
        for (int i = 0; i < size; ++i)
            tall[i] = char(i % 200);
        tall.append(B({0xde, 0xef}));
        view.Append(kind, tall);
        for (int i = 0; i < after; ++i)
            view.Append(i % 2, B({0xfb, 2, 0, i}));
        view.Flush();
        TrafficLines* lines = view.Lines();
        QWidget* page = lines->viewport();
        QScrollBar* bar = lines->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
        const qsizetype line = 10;
        const QString text = TrafficView::FormatEntry({kind, tall}, TrafficView::Hex);
        QMap<int, QString> seen;   // the rows of the tall entry shown so far
        const auto look = [&] {
            for (const TrafficLines::ShownRow& row : lines->ShownRows()) {
                if (row.line == line)
                    seen[row.row] = row.text;
            }
        };
        const auto lastRowShown = [&] {
            const QList<TrafficLines::ShownRow> rows = lines->ShownRows();
            return std::any_of(rows.begin(), rows.end(), [&](const TrafficLines::ShownRow& row) {
                return row.line == line && row.text.endsWith("0xde 0xef");
            });
        };
        look();
        if (how == "wheel") {
            for (int i = 0; i < 100 && !lastRowShown(); ++i) {
                Wheel(page, -1);
                look();
            }
        } else if (how == "End" || how == "Down") {
            // The cursor on the tall entry's first row; End once, or Down row by row.
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(1, Row(lines, 10)));
            if (how == "End") {
                QTest::keyClick(lines, Qt::Key_End);
                QCOMPARE(lines->CursorOffset(), lines->LineStart(line) + text.size());
            }
            for (int i = 0; how == "Down" && i < 100 && !lastRowShown(); ++i) {
                QTest::keyClick(lines, Qt::Key_Down);
                look();
            }
        } else if (how == "Ctrl+End") {
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(1, Row(lines, 0)));
            QTest::keyClick(lines, Qt::Key_End, Qt::ControlModifier);
        } else {
            // The handle dragged down a pixel at a time, to the end of its groove.
            const QRect handle = SliderRect(bar, QStyle::SC_ScrollBarSlider);
            const int bottom = SliderRect(bar, QStyle::SC_ScrollBarGroove).bottom();
            QPoint at = handle.center();
            QTest::mousePress(bar, Qt::LeftButton, {}, at);
            while (at.y() < bottom + 10 && !lastRowShown()) {
                at.ry() += 1;
                QTest::mouseMove(bar, at);
                look();
            }
            QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        }
        QVERIFY2(lastRowShown(), qPrintable(lines->ShownRows().last().text));
        look();
        if (how == "End" || how == "Ctrl+End")
            return;
        // Step by step, every row of the tall entry was on the screen.
        QCOMPARE(seen.firstKey(), 0);
        QCOMPARE(seen.lastKey(), seen.size() - 1);
        QVERIFY(seen.size() > 18);
        QCOMPARE(QStringList(seen.values()).join(QString()), text);
    }

    // Paging through lines of mixed heights, by the keys or by clicks in the scroll bar's
    // trough: the rows after the last one shown come next, so that every row of every line
    // is shown once; only the last page may show again rows already seen, as a text box
    // does at the end.
    void pagesByTheRowsShown_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("keys");
        QTest::newRow("Page Down") << true << true;
        QTest::newRow("Page Up") << false << true;
        QTest::newRow("trough below the handle") << true << false;
        QTest::newRow("trough above the handle") << false << false;
    }

    void pagesByTheRowsShown()
    {
        QFETCH(bool, down);
        QFETCH(bool, keys);
        TrafficView view;
        ShowWithRows(view, 18);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int sizes[] = {4, 40, 4, 420, 4, 4, 1003, 40, 4, 120, 4, 4, 4, 60, 4, 4, 4, 4, 4, 4, 4, 4};
        for (int i = 0; i < 3; ++i) {
            for (int n : sizes) {
                QByteArray bytes(n, '\0');
                for (int k = 0; k < n; ++k)
                    bytes[k] = char((k + n) % 256);
                view.Append(n % 2, bytes);
            }
            view.Append(TrafficView::Text, "a line of text\nand a second one");
        }
        view.Flush();
        TrafficLines* lines = view.Lines();
        QScrollBar* bar = lines->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, QPoint(1, Row(lines, 0)));
        QTest::keyClick(lines, down ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), down ? 0 : bar->maximum());

        QList<QList<TrafficLines::ShownRow>> pages{lines->ShownRows()};
        while (down ? bar->value() < bar->maximum() : bar->value() > 0) {
            QVERIFY(pages.size() < 200);
            const int was = bar->value();
            if (keys) {
                QTest::keyClick(lines, down ? Qt::Key_PageDown : Qt::Key_PageUp);
            } else {
                const QRect handle = SliderRect(bar, QStyle::SC_ScrollBarSlider);
                const QRect groove = SliderRect(bar, QStyle::SC_ScrollBarGroove);
                const int y = down ? (handle.bottom() + groove.bottom()) / 2 + 1 : (groove.top() + handle.top()) / 2;
                QVERIFY2(down ? y > handle.bottom() && y <= groove.bottom() : y < handle.top() && y >= groove.top(),
                         "no trough left beside the handle");
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
            }
            QVERIFY(bar->value() != was);
            pages << lines->ShownRows();
        }

        // Every row of every line was seen: the rows of each line make up its text.
        std::map<std::pair<qsizetype, int>, QString> rows;
        for (const auto& shown : pages) {
            QCOMPARE(shown.size(), 18);
            for (const TrafficLines::ShownRow& row : shown)
                rows[{row.line, row.row}] = row.text;
        }
        const QStringList texts = view.ShownText().split('\n');
        std::map<std::pair<qsizetype, int>, int> order;
        for (qsizetype line = 0; line < texts.size(); ++line) {
            QString joined;
            for (int row = 0; rows.count({line, row}); ++row) {
                joined += rows[{line, row}];
                order[{line, row}] = int(order.size());
            }
            QCOMPARE(joined, texts[line]);
        }
        QCOMPARE(order.size(), rows.size());
        // Each page is a run of rows; the next one follows it without a gap or overlap.
        const auto at = [&](const TrafficLines::ShownRow& row) { return order.at({row.line, row.row}); };
        for (qsizetype k = 0; k < pages.size(); ++k) {
            const auto& shown = pages[k];
            QCOMPARE(at(shown.last()) - at(shown.first()), shown.size() - 1);
            if (k == 0)
                continue;
            const bool last = k + 1 == pages.size();
            if (down && !last)
                QCOMPARE(at(shown.first()), at(pages[k - 1].last()) + 1);
            else if (down)
                QVERIFY(at(shown.first()) <= at(pages[k - 1].last()) + 1);
            else if (!last)
                QCOMPARE(at(shown.last()), at(pages[k - 1].first()) - 1);
            else
                QVERIFY(at(shown.last()) >= at(pages[k - 1].first()) - 1);
        }
        QCOMPARE(at(pages.last().first()), down ? int(order.size()) - 18 : 0);
    }

    // Assistive technology finds a read-only, multi-line text whose text is what the view
    // shows, also after new entries and after the oldest left at the bound; the caret and
    // the selection the user makes can be read, and a range or a line is served as asked.
    void offersItsTextToAssistiveTechnology()
    {
        TrafficView view;
        view.maxEntries = 50;
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 40; ++i)
            view.Append(i % 2, B({0xfb, i, 0x10 + i}));
        view.Append(TrafficView::Text, "timeout request id:3");
        view.Flush();
        TrafficLines* lines = view.Lines();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(lines);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().readOnly);
        QVERIFY(face->state().multiLine);
        QVERIFY(!face->state().editable);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);
        const auto whole = [&] { return text->text(0, text->characterCount()); };
        QCOMPARE(whole(), view.DisplayText());
        QCOMPARE(face->text(QAccessible::Value), view.DisplayText());

        // A range, and the line that holds an offset, as the text gives them.
        const QString shown = view.DisplayText();
        const int from = int(shown.indexOf("in  :0xfb 0x03")) + 6;
        QCOMPARE(text->text(from, from + 30), shown.mid(from, 30));
        int start = -1, end = -1;
        QCOMPARE(text->textAtOffset(from, QAccessible::LineBoundary, &start, &end), QString("in  :0xfb 0x03 0x13"));
        QCOMPARE(shown.mid(start, end - start), QString("in  :0xfb 0x03 0x13"));
        QCOMPARE(text->textAtOffset(from, QAccessible::WordBoundary, &start, &end), QString("0xfb"));
        QCOMPARE(text->textBeforeOffset(from - 6, QAccessible::LineBoundary, &start, &end),
                 QString("out :0xfb 0x02 0x12"));
        // As a text box answers: the end of a line is still on the line, so the line
        // after it is the line itself.
        QCOMPARE(text->textAfterOffset(from - 6, QAccessible::LineBoundary, &start, &end),
                 QString("in  :0xfb 0x03 0x13"));

        // The caret and a selection made with the mouse and the keyboard.
        QWidget* page = lines->viewport();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(1, Row(lines, 1)));
        const int caret = text->cursorPosition();
        QCOMPARE(shown.mid(caret, 5), shown.split('\n').at(lines->verticalScrollBar()->value() + 1).left(5));
        QTest::keyClick(lines, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(lines, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(shown.mid(start, end - start), lines->SelectedText());
        QCOMPARE(end - start, 2);

        // New entries, then the oldest leaving at the bound: the text follows.
        view.Append(0, B({0xfb, 0x02, 0x00, 0x02, 0x00}));
        view.Flush();
        QCOMPARE(whole(), view.DisplayText());
        QVERIFY(whole().endsWith("out :0xfb 0x02 0x00 0x02 0x00"));
        for (int i = 0; i < 30; ++i)
            view.Append(1, B({0xfb, 0x77, i}));
        view.Flush();
        QVERIFY(view.Dropped() > 0);
        QCOMPARE(whole(), view.DisplayText());
        QCOMPARE(text->characterCount(), int(view.DisplayText().size()));
        view.SetDisplayMode(TrafficView::Dec);
        QCOMPARE(whole(), view.DisplayText());
    }

    // A screen reader may ask for the character, word, sentence, paragraph or row (line)
    // at, before or after any offset: before the text, at its end (where Ctrl+End leaves
    // the caret), past it, where lines have left the top since it last looked, on a view
    // without traffic. Each request is answered at once, and as a read-only
    // QPlainTextEdit of the same size and font answers it on the same text, so that a
    // screen reader reads the traffic as it reads any text box.
    void answersEachRequestAsATextBoxDoes_data()
    {
        QTest::addColumn<QList<TrafficView::Entry>>("entries");
        QTest::addColumn<int>("bound");
        const QList<TrafficView::Entry> frames = {
            {0, B({0xfb, 0x02, 0x00, 0x02, 0x00})},
            {1, B({0xfb, 0x05, 0x00, 0x13, 0x01, 0x11, 0x01, 0x2a})},
            {3, "timeout request id:3"},
            {3, "CRC error    calc: 12 34  received: 56 78. Again?\r\n\r\nYes!  Then on."},
            {1, B({0x26, 0xff, 0x41})},
            {3, ""},
        };
        QTest::newRow("frames and texts") << frames << 0;
        QTest::newRow("empty view") << QList<TrafficView::Entry>() << 0;
        QList<TrafficView::Entry> tall = frames;
        QByteArray big;
        for (int i = 0; i < 140; ++i)
            big.append(char(i * 7));
        tall.insert(2, {1, big});
        tall.append({3, QByteArray("A text entry of words long enough to be wrapped at their blanks, "
                                   "and one without any: ") + QByteArray(90, 'x')});
        QTest::newRow("a tall entry wrapped into rows") << tall << 0;
        // The oldest entries leave while a screen reader holds offsets of the text before.
        QTest::newRow("after the oldest entries left") << (frames + frames + frames + frames) << 10;
    }

    void answersEachRequestAsATextBoxDoes()
    {
        QFETCH(QList<TrafficView::Entry>, entries);
        QFETCH(int, bound);
        QWidget window;
        auto* view = new TrafficView(&window);
        auto* box = new QPlainTextEdit(&window);
        view->setGeometry(0, 0, 420, 700);
        box->setGeometry(430, 0, 420, 700);
        window.resize(850, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TrafficLines* lines = view->Lines();
        box->setReadOnly(true);
        box->setFont(lines->font());
        if (bound > 0)
            view->maxEntries = bound;
        // Offsets a screen reader learnt as the entries came (before the oldest left, with a bound).
        QList<int> learnt;
        for (const TrafficView::Entry& entry : entries) {
            view->Append(entry.kind, entry.data);
            view->Flush();
            learnt << lines->CharacterCount() - 3;
        }
        QCOMPARE(view->Dropped() > 0, bound > 0);
        box->setPlainText(view->DisplayText());
        // Rows as wide in both, so that both wrap a line alike.
        QTRY_COMPARE(box->viewport()->size(), lines->viewport()->size());

        QAccessibleTextInterface* ours = QAccessible::queryAccessibleInterface(lines)->textInterface();
        QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(box)->textInterface();
        QVERIFY(ours && theirs);
        const int count = theirs->characterCount();
        QCOMPARE(ours->characterCount(), count);
        // An offset outside the text asks at the caret: both carets in the same place.
        for (QAccessibleTextInterface* text : {ours, theirs})
            text->setCursorPosition(count / 2);
        QCOMPARE(ours->cursorPosition(), theirs->cursorPosition());
        // The end first: there the caret sits after Ctrl+End.
        QList<int> offsets = {count, -1, -2, count + 1, count + 40, std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::min()};
        for (int offset = count - 1; offset >= 0; --offset)
            offsets << offset;
        offsets << learnt;

        using Request = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
        const QList<std::pair<QString, Request>> requests = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                             {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                             {"after", &QAccessibleTextInterface::textAfterOffset}};
        const QList<std::pair<QAccessible::TextBoundaryType, QString>> boundaries = {
            {QAccessible::WordBoundary, "word"}, {QAccessible::SentenceBoundary, "sentence"},
            {QAccessible::CharBoundary, "character"}, {QAccessible::ParagraphBoundary, "paragraph"},
            {QAccessible::LineBoundary, "line"}, {QAccessible::NoBoundary, "no boundary"}};
        Watchdog watchdog(std::chrono::seconds(10));
        passOn = qInstallMessageHandler(DropTextBoxWarnings);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });
        for (const auto& [boundary, kind] : boundaries) {
            for (const auto& [where, request] : requests) {
                for (const int offset : offsets) {
                    const QString what = QStringLiteral("the %1 %2 offset %3 of %4").arg(kind, where).arg(offset).arg(count);
                    int start = -7, end = -7;
                    messages = 0;
                    const QString got = watchdog(what, [&] { return (ours->*request)(offset, boundary, &start, &end); });
                    const QString answer = Answer(got, start, end);
                    QVERIFY2(messages == 0, qPrintable(what + " left a message"));
                    askingTheTextBox = true;
                    const QString told = (theirs->*request)(offset, boundary, &start, &end);
                    askingTheTextBox = false;
                    const QString expected = Answer(told, start, end);
                    if (answer != expected)
                        QFAIL(qPrintable(what + ": " + answer + ", where a text box answers " + expected));
                }
            }
        }
    }

    // What assistive technology is told as entries come, leave and change their format,
    // applied to a copy of the text, gives the text shown. Only a platform with assistive
    // technology switched on sends the notices (the X run of these tests).
    void announcesEachChangeOfItsText()
    {
        TrafficView view;
        view.show();
        if (QGuiApplication::platformName() == QLatin1String("offscreen")
            || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            QSKIP("no assistive technology is active on this platform");
        static QString told;
        static QObject* watched = nullptr;
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->object() != watched)
                return;
            if (event->type() == QAccessible::TextInserted) {
                auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
                told.insert(e->changePosition(), e->textInserted());
            } else if (event->type() == QAccessible::TextRemoved) {
                auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
                told.remove(e->changePosition(), e->textRemoved().size());
            } else if (event->type() == QAccessible::TextUpdated) {
                auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
                told.replace(e->changePosition(), e->textRemoved().size(), e->textInserted());
            }
        });
        const auto uninstall = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });
        view.maxEntries = 50;
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        watched = view.Lines();
        told.clear();
        for (int i = 0; i < 40; ++i)
            view.Append(i % 2, B({0xfb, i, 0x10 + i}));
        view.Flush();
        QCOMPARE(told, view.DisplayText());
        for (int i = 0; i < 30; ++i)
            view.Append(1, B({0xfb, 0x77, i}));
        view.Append(TrafficView::Text, "timeout request id:3");
        view.Flush();
        QVERIFY(view.Dropped() > 0);
        QCOMPARE(told, view.DisplayText());
        view.SetDisplayMode(TrafficView::Dec);
        QCOMPARE(told, view.DisplayText());
    }

    // While the console is on another tab, the view is not painted: the lines it lays out
    // to count rows do not pile up, even past the bound of the list.
    void keepsFewLayoutsWhileHidden()
    {
        QStackedWidget tabs;
        auto* other = new QLabel("another panel");
        auto* view = new TrafficView;
        tabs.addWidget(other);
        tabs.addWidget(view);
        tabs.setCurrentWidget(view);
        view->maxEntries = 1000;
        ShowWithRows(tabs, 18);
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        for (int i = 0; i < 100; ++i)
            view->Append(i % 2, B({0xfb, 1, 0, i}));
        QTRY_VERIFY(!view->PaintPending());
        tabs.setCurrentWidget(other);
        QVERIFY(!view->isVisible());
        qsizetype most = 0;
        for (int i = 0; i < 3000; ++i) {
            QByteArray bytes(4 + i % 90, char(i));
            view->Append(i % 2, bytes);
            if (i % 37 == 0) {
                view->Flush();
                most = std::max(most, view->Lines()->LaidOutLines());
            }
        }
        view->Flush();
        QVERIFY(view->Dropped() > 0);
        most = std::max(most, view->Lines()->LaidOutLines());
        QVERIFY2(most <= 3 * 18, qPrintable(QString::number(most)));

        // Back on the console: the end is shown, whole.
        tabs.setCurrentWidget(view);
        QTRY_VERIFY(view->Lines()->verticalScrollBar()->isVisible());
        QCOMPARE(view->ShownText(), view->DisplayText());
        const QList<TrafficLines::ShownRow> rows = view->Lines()->ShownRows();
        QCOMPARE(rows.last().line, view->Lines()->LineCount() - 1);
        QVERIFY(view->DisplayText().endsWith(rows.last().text));
    }

    // The rows of lines that come and go, some laid out into several rows: the counts agree
    // with counting the lines one by one, also after most lines ever added have gone.
    void countsRowsAsTheLinesComeAndGo_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("reset first") << true;
        // As a view holds them from its first lines on.
        QTest::newRow("never reset") << false;
    }

    void countsRowsAsTheLinesComeAndGo()
    {
        QFETCH(bool, reset);
        QRandomGenerator random(26);
        RowCounts counts;
        std::deque<int> rows;   // the lines held, each one row until laid out
        qint64 first = 0;
        if (reset)
            counts.Reset(first, 0);
        counts.Append(3);
        counts.Append(3);
        rows.insert(rows.end(), 6, 1);
        for (int step = 0; step < 4000; ++step) {
            const int what = random.bounded(10);
            if (what < 5 || rows.empty()) {
                const int n = 1 + random.bounded(40);
                counts.Append(n);
                rows.insert(rows.end(), n, 1);
            } else if (what < 8) {
                const qint64 line = first + random.bounded(int(rows.size()));
                const int n = 1 + random.bounded(60);
                counts.Set(line, n);
                rows[std::size_t(line - first)] = n;
            } else if (what < 9) {
                const int n = random.bounded(int(rows.size()) + 1);
                counts.RemoveFirst(n);
                rows.erase(rows.begin(), rows.begin() + n);
                first += n;
            } else if (step % 500 == 9) {
                counts.Reset(first, qint64(rows.size()));
                std::fill(rows.begin(), rows.end(), 1);
            }
            QCOMPARE(counts.Count(), qint64(rows.size()));
            qint64 before = 0;
            for (std::size_t i = 0; i < rows.size(); i += 1 + std::size_t(random.bounded(7))) {
                before = std::accumulate(rows.begin(), rows.begin() + qsizetype(i), qint64(0));
                const qint64 line = first + qint64(i);
                QCOMPARE(counts.Before(line), before);
                QCOMPARE(counts.Rows(line), rows[i]);
                const int inside = random.bounded(rows[i]);
                const RowCounts::Spot spot = counts.Find(before + inside);
                QCOMPARE(spot.line, line);
                QCOMPARE(spot.row, inside);
            }
            QCOMPARE(counts.Total(), std::accumulate(rows.begin(), rows.end(), qint64(0)));
        }
        QVERIFY(first > 10000);
    }

    // A double-clicked word is offered as the X primary selection, as a dragged one is.
    void offersADoubleClickedWordAsThePrimarySelection()
    {
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no primary selection");
        TrafficView view;
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetAutoScroll(false);
        view.Append(0, B({0xfb, 0x02, 0x00, 0x02, 0x00}));
        view.Append(1, B({0xfb, 0x03, 0x00, 0x12, 0x00, 0x41}));
        view.Flush();
        TrafficLines* lines = view.Lines();
        QGuiApplication::clipboard()->setText("before", QClipboard::Selection);
        const int x = lines->CharacterRect(lines->LineStart(1) + 16).center().x();
        QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, QPoint(x, Row(lines, 1)));
        QCOMPARE(lines->SelectedText(), QString("0x00"));
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QString("0x00"));
    }

private:
    // Sizes a window so that its traffic view shows this many rows whole and half a row
    // more, 700 pixels wide: a TX long data frame of 420 bytes takes about 22 rows.
    static void ShowWithRows(QWidget& window, int rows)
    {
        TrafficLines* lines = window.findChild<TrafficLines*>();
        const int height = rows * lines->fontMetrics().lineSpacing() + 2 * TrafficLines::margin
                           + 2 * lines->frameWidth() + lines->fontMetrics().lineSpacing() / 2;
        window.resize(700, height);
        window.show();
    }

    // A part of a scroll bar, where the user sees it.
    static QRect SliderRect(QScrollBar* bar, QStyle::SubControl part)
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    }

    // Turns the mouse wheel over the widget by notches (negative: towards the user).
    static void Wheel(QWidget* widget, int notches)
    {
        const QPoint at = widget->rect().center();
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }

    // The middle of a row of the view, counted from the top line shown.
    static int Row(TrafficLines* lines, int row)
    {
        const int height = lines->fontMetrics().lineSpacing();
        return TrafficLines::margin + row * height + height / 2;
    }
};

QTEST_MAIN(TestConsoleTraffic)
#include "test_consoletraffic.moc"
