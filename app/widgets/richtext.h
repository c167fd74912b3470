#pragma once
// The short rich texts of the link-state box, the radio-list hint and the panels'
// captions, written as "[" format text "]": "=" centres, "*" bolds, "/" slants, "_"
// underlines, a digit 0-9 picks the size; in the text "&" breaks the line and "`" takes
// the next character as it stands. The result is HTML for a QLabel; every text is
// escaped, so names and port paths never become markup.

#include <QString>

QString RichTextToHtml(const QString& richText);
// Text to put inside a block as it stands (a port path with "&" or "]" in it).
QString RichTextEscape(const QString& text);
