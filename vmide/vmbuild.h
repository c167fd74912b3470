#pragma once
// The build of a VM project's main source: the preprocessor, the conversion of its
// output into the compiler's input, the compiler (in the build folder), the check of
// the output files, the mapping of a compiler error back to its source line, the image
// CRC and the loading of the header into the assembler view. Every step is reported
// through log; nothing here opens a dialog. The code panel supplies what the steps
// show and mark through the callbacks.
//
// The tools run as child processes with argument lists, never through a shell, while
// the event loop keeps running.

#include "crc.h"
#include "preprocessedtext.h"
#include "targetdefinition.h"

#include <QString>

#include <cstdint>
#include <functional>

struct VmBuildFolders {
    QString exeDir;        // the program folder, with a final "/"
    QString preprocessor;  // relative to exeDir
    QString compiler;      // relative to exeDir
    QString buildDir;      // exeDir + "build/"
};

class VmBuild {
public:
    std::function<void(const QString& text)> log;
    std::function<void()> clearLog;
    // The converted text, before the compiler runs.
    std::function<void(const PreprocessedText& text)> showPreprocessed;
    // The line count of a file the editor can mark, or -1.
    std::function<int(const QString& file)> sourceLineCount;
    std::function<void(const CompilerErrorMapping& error)> markError;
    std::function<bool(const QString& hdrPath)> loadProgram;
    // True once the program is closing: a build ends at its next step.
    std::function<bool()> cancelled;

    // Builds the main source; true when the program was built and loaded, defines main,
    // and fits the target: its image in the program memory, its globals and arrays in the
    // RAM. The build folder is emptied first, unless it is a symbolic link.
    bool Run(const VmBuildFolders& folders, const QString& buildPoint, const TargetDefinition& target);

    // Of the last successful build.
    const ImageCrc& Image() const { return image; }

    // The file kinds of a build, in the order they are cleaned and checked.
    static const char* const kOutputs[8];
    // The log's lines for a build folder or file that could not be cleaned, and why.
    static QString CleanFailed(const QString& path, const QString& why);

private:
    bool RunTool(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                 QByteArray* output);
    // The summary of a built image, then why the radio could not run it: false when it
    // does not fit the target or has no main.
    bool Summary(const ImageCrc& built, const TargetDefinition& target, const QString& hdrPath,
                 const QString& dbgPath);

    ImageCrc image;
};
