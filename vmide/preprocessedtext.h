#pragma once
// Between the build's two tools: the preprocessor's output turned into the compiler's
// input, and the compiler's first error line mapped back to the user's file and line
// through the preprocessor's line markers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct LineMarker {
    int line = 0;  // 0-based line of the preprocessed text
    QString text;  // the whole line, e.g. # 12 "/path/main.nbc" 2
};

struct PreprocessedText {
    // The compiler's input: the preprocessor's lines with every line that begins with
    // "#" left empty, joined by "\r\n"; line numbers stay those of the preprocessor's.
    QByteArray text;
    int lineCount = 0;
    QList<LineMarker> markers;  // in line order
};

// Splits at "\n" (empty pieces kept) and drops one "\r" at the end of each piece.
PreprocessedText ConvertPreprocessed(const QByteArray& output);

struct CompilerErrorMapping {
    QString log;                // what the build logs, its line end included
    int preprocessedLine = -1;  // 0-based line of the text to mark, or -1
    QString file;               // the source file to mark, empty when none
    int sourceLine = 0;         // 1-based line in that file
};

// Maps the first " in line N" of the compiler's output: N is the line of the
// preprocessed text; the nearest marker at or above it, # L "file", gives the file and
// the line L of the line below it. The file name may hold the escapes \" and \\ that
// the preprocessor writes. sourceLineCount gives the line count of a file that the
// editor can mark, or -1 for any other file: the message is then logged with no mark.
// None when the output holds no " in line ".
std::optional<CompilerErrorMapping> MapCompilerError(const QByteArray& compilerOutput, const PreprocessedText& text,
                                                     const std::function<int(const QString& file)>& sourceLineCount);
