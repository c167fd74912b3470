#pragma once
// A project file's bytes as editor text and back. A file is taken as UTF-8 when it is
// valid UTF-8 and as Latin-1 otherwise, and is written back the same way, so that
// bytes nobody edited stay as they were; line ends are left as the file has them.

#include <QByteArray>
#include <QString>

struct SourceText {
    QString text;
    bool latin1 = false;
    // The line end of the file's first line, for new lines; CRLF for a file without one.
    bool crlf = true;
};

SourceText DecodeSource(const QByteArray& bytes);
// A character that Latin-1 cannot hold makes the whole file UTF-8, not a lost letter.
QByteArray EncodeSource(const QString& text, bool latin1);

// A file's bytes as they are on disk (a source, or an output of the build); empty when it
// cannot be read.
QByteArray ReadFileBytes(const QString& path);
