#pragma once
// "KorvanetGUI.ini", the code panel's settings beside the program: the preprocessor's
// and the compiler's paths relative to the program folder, the project last open, the
// panel's rectangle (written only), three folder keys kept for the file's sake, and the
// editor's font size.
//
// A file written by the Windows program still serves: "\" in the tool paths reads as
// "/", a final ".exe" goes, and the Windows defaults of the two tools read as ours.

#include "comm/keyvaluefile.h"

#include <QByteArray>
#include <QRect>
#include <QString>

struct VmSettings {
    // The project last open; the projects folder itself when the file names none.
    QString currentProject;
    QString preprocessorRelPath = QStringLiteral("toolchain/nbrcpp2");
    QString compilerRelPath = QStringLiteral("toolchain/nbrcomp2");
    QString tempDir = QStringLiteral("temp/");
    int fontSize = 12;

    // Reads the file over the defaults; a missing key keeps its default. False when the
    // file does not exist (it is then to be written).
    bool Read(const QString& path, const QString& projectsDir);
    // The file's eleven lines, "KEY = value\r\n" each, in their fixed order.
    QByteArray Text(const QRect& panel) const;
    // Replaces the file; false when it cannot be written.
    bool Write(const QString& path, const QRect& panel) const;

    // The font size as the editor and the log show it.
    int ShownFontSize() const;

private:
    KeyValueFile File(const QRect& panel) const;
};

// A tool path from the file as this program runs it (see above).
QString NativeToolPath(const QString& setting);
