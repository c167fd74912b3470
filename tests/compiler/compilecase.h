#pragma once
// One compile of nbrcomp2 with everything expected from it, as read from a case file.
//
// A case file holds cases; each starts with a line "=== name" and consists of blocks,
// each starting with a line "--- kind". Lines between "=== name" and the first block
// that begin with "#" are comments. Block contents are taken verbatim, line by line,
// except for blank lines at their end:
//
//   source [crlf] [nolf] [escapes]   the source text; crlf writes every line end as CR LF,
//                                    nolf drops the last line end, escapes turns \xNN into
//                                    that byte
//   file        the source file's name (default "t.nbr")
//   args        the arguments, one per line (default: the file name)
//   mkdir       folders to create beside the source before the run
//   status      the exit status (default 0)
//   stderr      what the run writes (standard output and error together; default nothing);
//               %PROG% stands for the program path
//   files       the output extensions that exist afterwards (default: all six after status
//               0, none otherwise)
//   sym hdr ihx the exact file text, one line per line, each ending with a line feed
//   dbg         the listing, one line per line: the "Total code and data length" line,
//               then one line per symbol; the file puts "\n" before the first line,
//               "\n\n" between lines and "\n\n" at the end
//   bin         lines "ADDR: bytes" placing hexadecimal bytes at a hexadecimal address,
//               "(bytes)*N" repeating a group; "size: N" sets the image length (default:
//               the end of the last placed byte); every other byte must be 0
//   ast         the tree dump line by line, where %p stands for any pointer and %p{name}
//               for the same pointer wherever that name appears

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

struct CompileCase {
    QString name;
    QByteArray source;
    bool hasSource = false;
    QString fileName = QStringLiteral("t.nbr");
    std::optional<QStringList> args;
    QStringList mkdirs;
    int status = 0;
    QByteArray output;
    std::optional<QStringList> files;
    std::map<QString, QByteArray> exactFiles;  // by extension
    std::optional<QByteArray> bin;
    QList<QByteArray> astPattern;
    bool hasAst = false;
};

// Reads every case of one file; a malformed file gives an error text instead.
QList<CompileCase> ReadCaseFile(const QString& path, QString* error);

// Compares a tree dump with its pattern; returns an empty text when they agree, else the
// first difference.
QString MatchAstPattern(const QList<QByteArray>& pattern, const QByteArray& dump);
