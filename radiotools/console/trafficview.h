#pragma once
// The console's view of the link traffic: every frame sent or received (and lines of
// text), kept as bytes and shown one line each, as hexadecimal, ASCII or decimal text,
// optionally only the frames that carry one radio's address.
//
// A busy link must not freeze the window: new entries are painted in batches, at most
// one edit of the lines every paintIntervalMs, and the whole text is formatted again only
// when what it shows changes (display mode, filter, clearing). After each paint the view
// holds exactly DisplayText(). The list keeps the newest maxEntries entries: a link
// watched for hours would otherwise fill the memory. The lines are shown by a view that
// lays out only what is visible, so that neither end of a full list costs more than a
// short one. GUI thread only.

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class TrafficLines;

class TrafficView : public QWidget {
    Q_OBJECT
public:
    enum Kind : int { Sent = 0, Received = 1, Text = 3 };
    enum DisplayMode : int { Hex = 0, Ascii = 1, Dec = 2 };

    struct Entry {
        int kind = Sent;
        QByteArray data;   // the bytes, or UTF-8 text for Text
    };

    explicit TrafficView(QWidget* parent = nullptr);

    // Keeps the entry; it shows at the next paint when the filter lets it through. Past
    // maxEntries the oldest entries leave the list and the view, a batch at a time.
    void Append(int kind, const QByteArray& bytes);
    // Each of these formats the whole view again, but only when the value changes.
    void SetDisplayMode(int mode);
    // Only entries whose bytes contain the address are shown; nullopt shows every entry.
    void SetAddressFilter(const std::optional<QByteArray>& address);
    // Removes every entry.
    void Clear();
    // Follow the end as entries come, the cursor with it; otherwise the view and the
    // cursor stay where the user put them.
    void SetAutoScroll(bool on);

    // Paints the entries that are waiting, now.
    void Flush();

    // "out :" / "in  :" and the bytes as the mode shows them; text entries unchanged; an
    // unknown mode gives an empty text.
    static QString FormatEntry(const Entry& entry, int mode);
    bool IsShown(const Entry& entry) const;
    // The text of a complete formatting: every shown entry, one line each.
    QString DisplayText() const;
    // What the view holds now, as the user would copy it.
    QString ShownText() const;

    const std::deque<Entry>& Entries() const { return entries; }
    // Entries that left the list for the bound since the view was made.
    qint64 Dropped() const { return dropped; }
    int DisplayModeValue() const { return mode; }
    TrafficLines* Lines() const { return lines; }
    bool PaintPending() const { return paintTimer.isActive(); }

    int paintIntervalMs = 30;
    // At most this many entries are kept. Each time the list grows past it, the oldest
    // fiftieth of it goes at once, so that the view is edited at its top only rarely.
    qsizetype maxEntries = 100000;
    // After each paint, with the number of entries painted so far (for measurements).
    std::function<void(qsizetype painted)> WhenPainted;

private:
    void Paint();
    void Reformat();
    void DropOldest(qsizetype count);
    // The lines of the view an entry takes: a text entry may hold line breaks of its own.
    static QStringList LinesOf(const Entry& entry, int mode);
    void FollowEnd();

    TrafficLines* lines;
    std::deque<Entry> entries;
    qint64 dropped = 0;
    // entries[0, painted) are in the view.
    qsizetype painted = 0;
    int mode = Hex;
    std::optional<QByteArray> filter;
    bool autoScroll = true;
    QTimer paintTimer;
};
