/*
 * Prepares preprocessor output for the compiler and translates the compiler's line number back to
 * a source file and line. ConvertPreprocessed blanks the marker lines but records them with their
 * positions, and MapCompilerError needs that same result to find the marker that governs the
 * reported line. A line number that cannot be traced is logged as an "UNKNOWN COMPILER ERROR" text
 * instead.
 */
#include "preprocessedtext.h"

#include <QFile>

#include <algorithm>
#include <limits>

PreprocessedText ConvertPreprocessed(const QByteArray& output)
{
    PreprocessedText result;
    // A final "\n" yields one more, empty piece, which counts in lineCount: "a\n" has two lines.
    QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('#')) {
            result.markers.append({i, QFile::decodeName(line)});
            line.clear();
        }
    }
    result.lineCount = static_cast<int>(lines.size());
    result.text = lines.join("\r\n");
    return result;
}

namespace {

// Line numbers are read up to this; larger ones are out of range anyway.
constexpr qint64 kLineLimit = std::numeric_limits<int>::max();

QString Unknown(const char* what)
{
    return QStringLiteral("Error: UNKNOWN COMPILER ERROR (") + QLatin1String(what) + QStringLiteral(").\r\n");
}

struct MarkerPlace {
    qint64 line = 0;
    QString file;
};

// "#", blanks, the line number (0 without digits), then the file name between double
// quotes, its escapes undone; an unclosed name runs to the end.
MarkerPlace ParseMarker(const QString& marker)
{
    MarkerPlace place;
    qsizetype i = 1;
    while (i < marker.size() && (marker[i] == u' ' || marker[i] == u'\t'))
        ++i;
    // Capped at each digit, so a long run of digits cannot overflow.
    for (; i < marker.size() && marker[i] >= u'0' && marker[i] <= u'9'; ++i)
        place.line = std::min<qint64>(place.line * 10 + (marker[i].unicode() - u'0'), kLineLimit);
    i = marker.indexOf(u'"', i);
    if (i < 0)
        return place;
    for (++i; i < marker.size() && marker[i] != u'"'; ++i) {
        // The backslash is skipped and the next character taken as it is, so an escaped quote does
        // not end the name.
        if (marker[i] == u'\\' && i + 1 < marker.size())
            ++i;
        place.file += marker[i];
    }
    return place;
}

} // namespace

std::optional<CompilerErrorMapping> MapCompilerError(const QByteArray& compilerOutput, const PreprocessedText& text,
                                                     const std::function<int(const QString& file)>& sourceLineCount)
{
    const QString output = QString::fromUtf8(compilerOutput);
    static const QString kInLine = QStringLiteral(" in line ");
    const qsizetype at = output.indexOf(kInLine);
    if (at < 0)
        return std::nullopt;
    CompilerErrorMapping result;
    const QString prefix = output.left(at);
    qsizetype end = at + kInLine.size();
    qint64 number = 0;
    for (; end < output.size() && output[end] >= u'0' && output[end] <= u'9'; ++end)
        number = std::min<qint64>(number * 10 + (output[end].unicode() - u'0'), kLineLimit);
    if (end == at + kInLine.size()) {
        result.log = Unknown("could not parse error line number");
        return result;
    }
    const QString rest = output.mid(end);

    const qint64 c = number - 1;
    if (c < 0 || c >= text.lineCount) {
        result.log = Unknown("could not locate line in preprocessed file");
        return result;
    }
    // Set before the marker search, so the preprocessed text can still be marked when a later step
    // fails.
    result.preprocessedLine = static_cast<int>(c);

    const LineMarker* marker = nullptr;
    // Markers are in line order, so the last match is the nearest one.
    for (const LineMarker& m : text.markers)
        if (m.line <= c)
            marker = &m;
    if (!marker) {
        result.log = Unknown("could not find preprocessed file line marker associated with error");
        return result;
    }
    const MarkerPlace place = ParseMarker(marker->text);
    if (place.file.isEmpty()) {
        result.log = Unknown("could not find error location in source files");
        return result;
    }
    const qint64 line = place.line + c - marker->line - 1;
    const int lines = sourceLineCount(place.file);
    // A negative count skips the upper test, as the file's length is unknown.
    if (line - 1 < 0 || (lines >= 0 && line - 1 >= lines)) {
        result.log = Unknown("could not highlight error in source files");
        return result;
    }
    if (lines >= 0) {
        result.file = place.file;
        result.sourceLine = static_cast<int>(line);
    }
    result.log = prefix + QStringLiteral(" in file \"") + place.file + QStringLiteral("\", line ") +
                 QString::number(line) + rest;
    return result;
}
