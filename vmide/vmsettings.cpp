/*
 * Turns the settings struct into a key/value file and back. Read looks up its keys with a default
 * behind each and passes both tool paths through NativeToolPath, so paths that came from a Windows
 * file are written back in native form. Text and Write both take their content from File and so
 * agree on keys and order. The font size is limited only when shown.
 */
#include "vmsettings.h"

#include "targetdefinition.h"

#include "comm/keyvaluefile.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace {

// The tool paths that the Windows program writes when its file is new.
const QLatin1String kWindowsPreprocessor("toolchain\\MinGW\\bin\\nbrcpp2.exe");
const QLatin1String kWindowsCompiler("toolchain\\nbrcomp2.exe");

} // namespace

QString NativeToolPath(const QString& setting)
{
    // Must precede the general rewriting below, which would turn this default into
    // "toolchain/MinGW/bin/nbrcpp2".
    if (setting == kWindowsPreprocessor)
        return QStringLiteral("toolchain/nbrcpp2");
    if (setting == kWindowsCompiler)
        return QStringLiteral("toolchain/nbrcomp2");
    QString path = setting;
    path.replace('\\', '/');
    // The suffix is matched in any case: "tools\My.EXE" becomes "tools/My". A path without it only
    // has its separators changed.
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        path.chop(4);
    return path;
}

bool VmSettings::Read(const QString& path, const QString& projectsDir)
{
    KeyValueFile file;
    const bool exists = QFileInfo(path).isFile();
    if (exists)
        file.Read(path);
    // The fallback is the caller's folder, not the member's present value as for the other keys.
    currentProject = file.Value(QStringLiteral("CURRENTDIR"), projectsDir);
    preprocessorRelPath = NativeToolPath(file.Value(QStringLiteral("PREPROCESSOR_RELATIVE_FP"), preprocessorRelPath));
    compilerRelPath = NativeToolPath(file.Value(QStringLiteral("COMPILER_RELATIVE_FP"), compilerRelPath));
    tempDir = file.Value(QStringLiteral("TEMP_FOLDER_RELATIVE_FP"), tempDir).replace('\\', '/');
    // Read as every number of these files is; a size too large for 16 bits wraps and is
    // then shown within the limits like any other.
    fontSize = static_cast<std::int16_t>(
        ReadDecimal16(file.Value(QStringLiteral("FONT_SIZE"), QString::number(fontSize))));
    return exists;
}

KeyValueFile VmSettings::File(const QRect& panel) const
{
    KeyValueFile file;
    file.Set(QStringLiteral("CURRENTDIR"), currentProject);
    file.Set(QStringLiteral("WINDOW_WIDTH"), QString::number(panel.width()));
    file.Set(QStringLiteral("WINDOW_HEIGHT"), QString::number(panel.height()));
    file.Set(QStringLiteral("WINDOW_X"), QString::number(panel.x()));
    file.Set(QStringLiteral("WINDOW_Y"), QString::number(panel.y()));
    file.Set(QStringLiteral("PREPROCESSOR_RELATIVE_FP"), preprocessorRelPath);
    file.Set(QStringLiteral("COMPILER_RELATIVE_FP"), compilerRelPath);
    file.Set(QStringLiteral("TEMP_FOLDER_RELATIVE_FP"), tempDir);
    // Fixed text: Read never looks at this key or BUILD_DIR.
    file.Set(QStringLiteral("VM_DIR"), QStringLiteral("VM/"));
    file.Set(QStringLiteral("BUILD_DIR"), QStringLiteral("build/"));
    file.Set(QStringLiteral("FONT_SIZE"), QString::number(fontSize));
    return file;
}

QByteArray VmSettings::Text(const QRect& panel) const
{
    return File(panel).Text();
}

bool VmSettings::Write(const QString& path, const QRect& panel) const
{
    return File(panel).Write(path);
}

int VmSettings::ShownFontSize() const
{
    // The member keeps its value, so a size of 200 shows as 72 but File still writes 200.
    return std::clamp(fontSize, 6, 72);
}
