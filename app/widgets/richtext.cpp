/*
 * Translates the bracket notation to HTML in one pass from left to right. Text outside a block is
 * escaped and copied, and each block becomes one div. RichTextEscape prepares text for use inside
 * a block, putting a backquote before the characters that the parser would act on.
 */
#include "richtext.h"

namespace {

// Indexed by the format digit, so it needs ten entries.
constexpr int kSizes[] = {8, 10, 12, 14, 16, 20, 24, 28, 32, 40};

QString Escape(QChar c)
{
    return QString(c).toHtmlEscaped();
}

} // namespace

QString RichTextToHtml(const QString& richText)
{
    QString html;
    qsizetype i = 0;
    const qsizetype n = richText.size();
    while (i < n) {
        const QChar c = richText[i];
        // A backquote that ends the string has nothing to escape and is shown as itself.
        if (c == '`' && i + 1 < n) {
            html += Escape(richText[i + 1]);
            i += 2;
            continue;
        }
        if (c == '&') {
            html += QStringLiteral("<br>");
            ++i;
            continue;
        }
        // Ends the block just written, whose text loop stops in front of the bracket; a stray one
        // is dropped too.
        if (c == ']') {
            ++i;
            continue;
        }
        if (c != '[') {
            html += Escape(c);
            ++i;
            continue;
        }
        // A block: format characters up to the first blank, then its text.
        ++i;
        QString align = QStringLiteral("left");
        QString open, close, style;
        // Unknown characters are skipped, and the last alignment or digit wins.
        while (i < n && richText[i] != ' ' && richText[i] != ']') {
            const QChar f = richText[i++];
            if (f == '=')
                align = QStringLiteral("center");
            else if (f == '>')
                align = QStringLiteral("right");
            else if (f == '*')
                open += QStringLiteral("<b>"), close.prepend(QStringLiteral("</b>"));
            else if (f == '/')
                open += QStringLiteral("<i>"), close.prepend(QStringLiteral("</i>"));
            else if (f == '_')
                open += QStringLiteral("<u>"), close.prepend(QStringLiteral("</u>"));
            else if (f.isDigit())
                style = QStringLiteral(" style=\"font-size:%1px\"").arg(kSizes[f.digitValue()]);
        }
        if (i < n && richText[i] == ' ')
            ++i;
        QString text;
        while (i < n && richText[i] != ']') {
            const QChar t = richText[i];
            if (t == '`' && i + 1 < n) {
                text += Escape(richText[i + 1]);
                i += 2;
                continue;
            }
            text += t == '&' ? QStringLiteral("<br>") : Escape(t);
            ++i;
        }
        // "[=*4 Hi]" gives a centred div at 16px with Hi in bold. This arg overload fills its
        // markers in one pass, so a "%1" in the text stays as it is.
        html += QStringLiteral("<div align=\"%1\"%2>%3%4%5</div>").arg(align, style, open, text, close);
    }
    return html;
}

QString RichTextEscape(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == '[' || c == ']' || c == '&' || c == '`')
            out += '`';
        out += c;
    }
    return out;
}
