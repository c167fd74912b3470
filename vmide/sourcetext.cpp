/*
 * Decodes a file's bytes into editor text and encodes them back; the latin1 result of DecodeSource
 * has to reach EncodeSource, or unedited bytes would change on the way back.
 */
#include "sourcetext.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

SourceText DecodeSource(const QByteArray& bytes)
{
    SourceText source;
    // A byte-order mark stays part of the text, so that it is written back.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    source.text = utf8.decode(bytes);
    // Stateless makes a sequence cut short at the end of the bytes count as an error too.
    if (utf8.hasError()) {
        source.text = QString::fromLatin1(bytes);
        source.latin1 = true;
    }
    const qsizetype lf = bytes.indexOf('\n');
    // A line feed at index 0 has no byte before it to test, so crlf is false.
    source.crlf = lf < 0 || (lf > 0 && bytes[lf - 1] == '\r');
    return source;
}

QByteArray EncodeSource(const QString& text, bool latin1)
{
    if (latin1 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
        return text.toLatin1();
    return text.toUtf8();
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
