#include "trafficview.h"

#include "comm/monospacefont.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

using TokenTable = std::array<QString, 256>;

// The text of each byte in each display mode, made once.
const std::array<TokenTable, 3>& Tokens()
{
    static const std::array<TokenTable, 3> tables = [] {
        std::array<TokenTable, 3> t;
        static const char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            const char hex[] = {'0', 'x', digits[b >> 4], digits[b & 0x0f]};
            t[TrafficView::Hex][b] = QString::fromLatin1(hex, 4);
            // Control characters (C0, DEL and C1) have no glyph; a few would even break
            // the line. Everything else is shown as its Latin-1 character.
            const bool control = b < 0x20 || (b >= 0x7f && b < 0xa0);
            t[TrafficView::Ascii][b] = control ? QStringLiteral(".") : QString(QChar(b));
            t[TrafficView::Dec][b] = QString::number(b);
        }
        return t;
    }();
    return tables;
}

void AppendFormatted(QString& out, const TrafficView::Entry& entry, int mode)
{
    if (entry.kind == TrafficView::Text) {
        out += QString::fromUtf8(entry.data);
        return;
    }
    if (entry.kind == TrafficView::Sent)
        out += QLatin1String("out :");
    else if (entry.kind == TrafficView::Received)
        out += QLatin1String("in  :");
    if (mode < TrafficView::Hex || mode > TrafficView::Dec)
        return;
    const TokenTable& table = Tokens()[static_cast<std::size_t>(mode)];
    for (qsizetype i = 0; i < entry.data.size(); ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += table[static_cast<unsigned char>(entry.data[i])];
    }
}

} // namespace

TrafficView::TrafficView(QWidget* parent) : QWidget(parent), edit(new QPlainTextEdit(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(edit);
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing here is ever undone, and an undo history would keep every batch twice.
    edit->setUndoRedoEnabled(false);
    edit->setFont(MonospaceFont(12));
    paintTimer.setSingleShot(true);
    connect(&paintTimer, &QTimer::timeout, this, &TrafficView::Paint);
}

QString TrafficView::FormatEntry(const Entry& entry, int mode)
{
    QString out;
    AppendFormatted(out, entry, mode);
    return out;
}

bool TrafficView::IsShown(const Entry& entry) const
{
    // Bytes, not text: the address bytes in a row are exactly the address's "0x" tokens
    // in a row in the hexadecimal text.
    return !filter || entry.data.contains(*filter);
}

QString TrafficView::DisplayText() const
{
    QString out;
    bool first = true;
    for (const Entry& e : entries) {
        if (!IsShown(e))
            continue;
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        AppendFormatted(out, e, mode);
    }
    return out;
}

QString TrafficView::ShownText() const
{
    // The raw text keeps what the plain-text form would change (no-break spaces).
    QString raw = edit->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void TrafficView::Append(int kind, const QByteArray& bytes)
{
    entries.push_back({kind, bytes});
    const auto size = static_cast<qsizetype>(entries.size());
    if (size > maxEntries) {
        const qsizetype batch = std::max<qsizetype>(1, maxEntries / 50);
        DropOldest(std::min(size, size - maxEntries + batch - 1));
    }
    if (!paintTimer.isActive())
        paintTimer.start(paintIntervalMs);
}

void TrafficView::SetDisplayMode(int newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    Reformat();
}

void TrafficView::SetAddressFilter(const std::optional<QByteArray>& address)
{
    if (address == filter)
        return;
    filter = address;
    Reformat();
}

void TrafficView::Clear()
{
    entries.clear();
    Reformat();
}

void TrafficView::SetAutoScroll(bool on)
{
    autoScroll = on;
    if (on)
        FollowEnd();
}

void TrafficView::Flush()
{
    paintTimer.stop();
    Paint();
}

void TrafficView::Paint()
{
    if (painted == static_cast<qsizetype>(entries.size()))
        return;
    QString lines;
    qsizetype added = 0;
    for (auto i = static_cast<std::size_t>(painted); i < entries.size(); ++i) {
        if (!IsShown(entries[i]))
            continue;
        if (shownLines + added > 0)
            lines += QLatin1Char('\n');
        AppendFormatted(lines, entries[i], mode);
        ++added;
    }
    painted = static_cast<qsizetype>(entries.size());
    if (added > 0) {
        AppendLines(lines);
        shownLines += added;
    }
    if (WhenPainted)
        WhenPainted(painted);
}

void TrafficView::AppendLines(const QString& lines)
{
    QScrollBar* vertical = edit->verticalScrollBar();
    QScrollBar* horizontal = edit->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines);
    horizontal->setValue(left);
    if (autoScroll)
        FollowEnd();
    else
        vertical->setValue(top);
}

// Lines that an entry takes in the view: a text entry may hold line breaks of its own.
qsizetype TrafficView::LinesOf(const Entry& entry, int mode)
{
    if (entry.kind != Text)
        return 1;
    const QString text = FormatEntry(entry, mode);
    qsizetype lines = 1;
    for (QChar c : text)
        lines += c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ? 1 : 0;
    return lines;
}

void TrafficView::DropOldest(qsizetype count)
{
    const qsizetype inView = std::min(count, painted);
    qsizetype entriesShown = 0, lines = 0;
    for (qsizetype i = 0; i < inView; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        if (IsShown(e)) {
            ++entriesShown;
            lines += LinesOf(e, mode);
        }
    }
    entries.erase(entries.begin(), entries.begin() + count);
    dropped += count;
    painted -= inView;
    if (entriesShown == 0)
        return;
    shownLines -= entriesShown;
    QScrollBar* horizontal = edit->horizontalScrollBar();
    const int left = horizontal->value();
    // The lines go with the line break after them: what stays begins a line of its own.
    // The end is found by block number: moving a cursor there block by block would lay
    // out every line on the way.
    QTextDocument* document = edit->document();
    QTextCursor top(document);
    const QTextBlock next = document->findBlockByNumber(static_cast<int>(lines));
    if (shownLines > 0 && next.isValid())
        top.setPosition(next.position(), QTextCursor::KeepAnchor);
    else
        top.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    top.removeSelectedText();
    horizontal->setValue(left);
    if (autoScroll)
        FollowEnd();
}

void TrafficView::Reformat()
{
    paintTimer.stop();
    shownLines = 0;
    for (const Entry& e : entries)
        shownLines += IsShown(e) ? 1 : 0;
    painted = static_cast<qsizetype>(entries.size());
    const int top = edit->verticalScrollBar()->value();
    edit->setPlainText(DisplayText());
    if (autoScroll)
        FollowEnd();
    else
        edit->verticalScrollBar()->setValue(top);
    if (WhenPainted)
        WhenPainted(painted);
}

void TrafficView::FollowEnd()
{
    // By the scroll bar, not the text cursor: a selection the user is making survives.
    QScrollBar* vertical = edit->verticalScrollBar();
    vertical->setValue(vertical->maximum());
}
