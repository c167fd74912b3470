#include "trafficview.h"

#include "trafficlines.h"
#include "comm/monospacefont.h"

#include <QScrollBar>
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
            // Control characters (C0, DEL and C1) show as a full stop: none has a glyph,
            // so each would show as nothing or as a box; U+0085 would break the row, and
            // copied into a terminal some would act (0x9B begins a control sequence).
            // Everything else is shown as its Latin-1 character.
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

TrafficView::TrafficView(QWidget* parent) : QWidget(parent), lines(new TrafficLines(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lines);
    lines->setFont(MonospaceFont(12));
    paintTimer.setSingleShot(true);
    connect(&paintTimer, &QTimer::timeout, this, &TrafficView::Paint);
}

QString TrafficView::FormatEntry(const Entry& entry, int mode)
{
    QString out;
    // The exact room at once: growing by each token would copy the line again and again,
    // and room to spare would stay with the line as long as it is kept.
    if (entry.kind != Text && mode >= Hex && mode <= Dec) {
        const TokenTable& table = Tokens()[static_cast<std::size_t>(mode)];
        qsizetype length = QLatin1String("out :").size() + std::max<qsizetype>(0, entry.data.size() - 1);
        for (const char b : entry.data)
            length += table[static_cast<unsigned char>(b)].size();
        out.reserve(length);
    }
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
    return lines->Text();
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
    QStringList added;
    for (auto i = static_cast<std::size_t>(painted); i < entries.size(); ++i) {
        if (IsShown(entries[i]))
            added += LinesOf(entries[i], mode);
    }
    painted = static_cast<qsizetype>(entries.size());
    if (!added.isEmpty()) {
        lines->AppendLines(added);
        if (autoScroll)
            FollowEnd();
    }
    if (WhenPainted)
        WhenPainted(painted);
}

QStringList TrafficView::LinesOf(const Entry& entry, int mode)
{
    const QString text = FormatEntry(entry, mode);
    if (entry.kind != Text)
        return {text};
    // The breaks a text box makes: CR LF, CR, LF and the paragraph separator.
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar::ParagraphSeparator)
            continue;
        parts += text.mid(from, i - from);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
    }
    parts += text.mid(from);
    return parts;
}

void TrafficView::DropOldest(qsizetype count)
{
    const qsizetype inView = std::min(count, painted);
    qsizetype viewLines = 0;
    for (qsizetype i = 0; i < inView; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        if (IsShown(e))
            viewLines += e.kind == Text ? LinesOf(e, mode).size() : 1;
    }
    entries.erase(entries.begin(), entries.begin() + count);
    dropped += count;
    painted -= inView;
    lines->RemoveFirst(viewLines);
    if (autoScroll)
        FollowEnd();
}

void TrafficView::Reformat()
{
    paintTimer.stop();
    painted = static_cast<qsizetype>(entries.size());
    const int top = lines->verticalScrollBar()->value();
    std::deque<QString> all;
    for (const Entry& e : entries) {
        if (!IsShown(e))
            continue;
        if (e.kind != Text) {
            all.push_back(FormatEntry(e, mode));
            continue;
        }
        for (QString& line : LinesOf(e, mode))
            all.push_back(std::move(line));
    }
    lines->SetLines(std::move(all));
    if (autoScroll)
        FollowEnd();
    else
        lines->verticalScrollBar()->setValue(top);
    if (WhenPainted)
        WhenPainted(painted);
}

void TrafficView::FollowEnd()
{
    // The last row at the bottom, and the cursor after the last character, as a text box
    // whose cursor is put at its end: the caret (and a screen reader with it) stays with
    // the newest entry. Where both are there already nothing is done, so that following
    // costs nothing while the list does not grow.
    lines->ScrollToEnd();
    const int end = lines->CharacterCount();
    if (lines->CursorOffset() != end || lines->AnchorOffset() != end)
        lines->Select(end, end);
}
