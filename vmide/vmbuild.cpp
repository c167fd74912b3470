#include "vmbuild.h"

#include "headerfile.h"
#include "sourcetext.h"

#include "comm/appfolder.h"
#include "comm/runcommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

const char* const VmBuild::kOutputs[8] = {".ast", ".bin", ".dbg", ".hdr", ".ihx", ".sym", ".nbr", ".nbrprep"};

namespace {

// A program without code or data (an empty source, or comments only) leaves a header
// whose data line lists no byte, which the assembler view cannot load.
bool HeaderWithoutData(const QString& hdrPath)
{
    for (const QByteArray& line : ReadFileBytes(hdrPath).split('\n'))
        if (line.trimmed() == "#define NIMBREL_SECT_SRAM_DATA")
            return true;
    return false;
}

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// A memory size of 0 is 65536 that did not fit in 16 bits, as the simulator reads it.
int MemorySize(std::uint16_t size)
{
    return size == 0 ? 65536 : size;
}

struct DataItem {
    QString name;
    int end = 0;  // one past its last byte, beyond 65535 when it wrapped
};

// Of the globals and arrays the program declares, the one that ends highest, from the
// compiler's listing: each has a line of its own that begins with its bytes,
// "name @ ADDR: D[n]", reserved or initialised alike. A function's line begins with its
// code; $extern names are the radio's own and are not listed.
std::optional<DataItem> HighestData(const QByteArray& listing)
{
    static const QRegularExpression item(QStringLiteral("^(\\S+) @ ([0-9A-F]{4}): D\\[(\\d+)\\]"),
                                         QRegularExpression::MultilineOption);
    std::optional<DataItem> highest;
    for (const QRegularExpressionMatch& m : item.globalMatch(QString::fromUtf8(listing))) {
        const int end = m.captured(2).toInt(nullptr, 16) + m.captured(3).toInt();
        if (!highest || end > highest->end)
            highest = DataItem{m.captured(1), end};
    }
    return highest;
}

// The radio starts a program at its main; the header's symbols are where the upload
// takes it from.
bool DefinesMain(const QByteArray& header)
{
    const HeaderImport imported = ImportHdr(QString::fromUtf8(header));
    return std::any_of(imported.symbols.begin(), imported.symbols.end(),
                       [](const AsmSymbol& s) { return s.name == QLatin1String("main"); });
}

} // namespace

QString VmBuild::CleanFailed(const QString& path, const QString& why)
{
    return QStringLiteral("Error: Could not clean ") + path + QStringLiteral("!\r\n") + why + QStringLiteral("\r\n");
}

bool VmBuild::RunTool(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      QByteArray* output)
{
    const QFileInfo tool(program);
    if (!tool.isFile() || !tool.isExecutable()) {
        log(QStringLiteral("Error: could not start ") + program + QStringLiteral("\r\n"));
        return false;
    }
    CommandOptions options;
    options.workingDirectory = workingDirectory;
    RunCommand(program, arguments, options, output);
    return !cancelled();
}

bool VmBuild::Run(const VmBuildFolders& folders, const QString& buildPoint, const TargetDefinition& target)
{
    const QString& buildDir = folders.buildDir;
    // 1, 2, 3: an empty build folder and log, a source, the folder.
    // Its files go, its sub-folders stay; a build folder that is a link is left alone.
    QString why;
    const bool emptied = RemoveInAppFolder(buildDir, Removal::FilesInside, &why);
    clearLog();
    if (!QFileInfo(buildPoint).isFile()) {
        log(QStringLiteral("No source file is selected\r\n"));
        return false;
    }
    log(QStringLiteral("Build point is: ") + buildPoint + QStringLiteral("\r\n"));
    if (!emptied) {
        log(CleanFailed(buildDir, why));
        return false;
    }
    QDir().mkpath(buildDir);

    // 4: no output of an earlier build may pass for one of this build.
    const QString title = QFileInfo(buildPoint).completeBaseName();
    const auto file = [&](const char* extension) { return buildDir + title + QLatin1String(extension); };
    for (const char* extension : kOutputs) {
        if (!RemoveInAppFolder(file(extension), Removal::File, &why)) {
            log(CleanFailed(file(extension), why));
            return false;
        }
    }

    // 5, 6: the preprocessor; only the existence of its output counts.
    const QString prepPath = file(".nbrprep");
    const QString preprocessor = folders.exeDir + folders.preprocessor;
    log(QStringLiteral("Local preprocess dir is: ") + buildDir + QStringLiteral("\r\n"));
    log(QStringLiteral("\"%1\" -w -nostdinc -o \"%2\" \"%3\" \r\n").arg(preprocessor, prepPath, buildPoint));
    QByteArray prepMessages;
    if (!RunTool(preprocessor, {QStringLiteral("-w"), QStringLiteral("-nostdinc"), QStringLiteral("-o"), prepPath,
                                buildPoint},
                 QString(), &prepMessages))
        return false;
    log(QString::fromUtf8(prepMessages) + QStringLiteral("\r\n"));
    QFile prep(prepPath);
    if (!prep.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Error: Preprocessed file at ") + prepPath + QStringLiteral(" not found.\r\n"));
        return false;
    }
    log(prepPath + QStringLiteral(" was generated successfully.\r\n"));

    // 7, 8, 9: the compiler's input, shown before the compiler runs.
    const PreprocessedText converted = ConvertPreprocessed(prep.readAll());
    showPreprocessed(converted);
    const QString nbrPath = file(".nbr");
    QFile nbr(nbrPath);
    if (!nbr.open(QIODevice::WriteOnly | QIODevice::Truncate) || nbr.write(converted.text) != converted.text.size() ||
        !nbr.flush()) {
        log(QStringLiteral("Error: Preprocessed file at ") + nbrPath + QStringLiteral(" could not be saved.\r\n"));
        return false;
    }
    nbr.close();
    log(nbrPath + QStringLiteral(" was saved successfully.\r\n"));

    // 10, 11: the compiler, in the build folder; then the files it left.
    QByteArray compilerOutput;
    if (!RunTool(folders.exeDir + folders.compiler, {title + QStringLiteral(".nbr")}, buildDir, &compilerOutput))
        return false;
    bool missing = false;
    for (const char* extension : kOutputs) {
        if (QFileInfo::exists(file(extension))) {
            log(QStringLiteral("Created ") + file(extension) + QStringLiteral(" successfully.\r\n"));
        } else {
            log(QStringLiteral("Error: Creation of ") + file(extension) + QStringLiteral(" failed.\r\n"));
            missing = true;
        }
    }

    // 12, 13: a message with a line, else the missing files with the compiler's words.
    if (const std::optional<CompilerErrorMapping> error =
            MapCompilerError(compilerOutput, converted, sourceLineCount)) {
        markError(*error);
        log(error->log);
        return false;
    }
    if (missing) {
        log(QStringLiteral("Error: some files needing to be built are missing.\r\n"));
        QString words = QString::fromUtf8(compilerOutput);
        if (!words.isEmpty() && !words.endsWith('\n'))
            words += QStringLiteral("\r\n");
        log(words);
        return false;
    }

    // 14, 15, 16: CRC, the assembler view, the summary.
    ImageCrc crc;
    if (!WriteCrcFile(file(".bin"), &crc)) {
        log(QStringLiteral("Error: Creation of ") + file(".crc") + QStringLiteral(" failed.\r\n"));
        return false;
    }
    if (HeaderWithoutData(file(".hdr"))) {
        log(QStringLiteral("Error: The program has no code: nothing was compiled from ") + buildPoint +
            QStringLiteral(".\r\n"));
        return false;
    }
    if (!loadProgram(file(".hdr")))
        return false;
    if (!Summary(crc, target, file(".hdr"), file(".dbg")))
        return false;
    image = crc;
    return true;
}

bool VmBuild::Summary(const ImageCrc& built, const TargetDefinition& target, const QString& hdrPath,
                      const QString& dbgPath)
{
    const int size = MemorySize(target.pgmSize);
    const auto use = [&](const char* what, int length) {
        const int used = length & 0xFFFF;
        return QLatin1String(what) + QString::number(length) + '/' + QString::number(size) + QStringLiteral(" bytes (") +
               QString::number(used * 100.0 / size, 'f', 2) + QStringLiteral(" %)\r\n");
    };
    const QString dashes = QString(52, u'-') + QStringLiteral("\r\n");
    log(dashes);
    log(use("Even code space utilization: ", built.evenLength));
    log(use("Raw code space utilization: ", built.rawLength));
    log(QStringLiteral("Even CRC (official): 0x") + Hex4(built.evenCrc) + QStringLiteral(", raw CRC: 0x") +
        Hex4(built.rawCrc) + QStringLiteral("\r\n"));
    log(dashes);
    // Each of these would only show on the radio, as a program that does not run or runs
    // wrongly; all that apply are said at once.
    QStringList errors;
    // The radio takes the padded image: it must fit whole, or the radio would keep a
    // program cut short (or written past its program memory).
    if (built.evenLength > size)
        errors << QStringLiteral("Error: The program does not fit in the program memory: %1 bytes, %2 available.\r\n")
                      .arg(built.evenLength)
                      .arg(size);
    // A global lies at its own address in the RAM: past its end every access fails.
    const int ram = MemorySize(target.ramSize);
    if (const std::optional<DataItem> data = HighestData(ReadFileBytes(dbgPath)); data && data->end > ram)
        errors << QStringLiteral("Error: The program's data does not fit in the RAM: %1 bytes, %2 available (up to the "
                                 "end of `%3').\r\n")
                      .arg(QString::number(data->end), QString::number(ram), data->name);
    // Without main the stop request would give the radio 0 as the entry, and the reset
    // would start whatever lies there.
    if (!DefinesMain(ReadFileBytes(hdrPath)))
        errors << QStringLiteral("Error: The program has no function main: the radio starts a program at its main.\r\n");
    if (!errors.isEmpty()) {
        for (const QString& error : errors)
            log(error);
        return false;
    }
    log(QStringLiteral("Ready to upload.\r\n"));
    log(QStringLiteral("Success.\r\n"));
    return true;
}
