// Run by test_helpers in a user and mount namespace of its own (MountNamespace::Run):
// mounts a folder inside the program folder and removes a path there, so that the
// removal meets a real mount point without privileges and without touching the
// machine's mounts (they end with this process).
//
//   mountedremoval HOME SOURCE MOUNTPOINT tree|files|file PATH same|tmpfs
//
// same:  SOURCE is bind-mounted on MOUNTPOINT (a bind mount on the same file system);
// tmpfs: SOURCE's files are first copied into a fresh tmpfs mounted over SOURCE, so the
//        bind mount brings another file system.
// Prints "result 0|1", "why TEXT" and one "left FILE" line for every file still under
// SOURCE. Exit status 0 when the removal ran, 2 when the folders could not be set up.
#include "comm/appfolder.h"
#include "support/mountnamespace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

int Fail(const QString& why)
{
    std::fprintf(stderr, "mountedremoval: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: mountedremoval HOME SOURCE MOUNTPOINT tree|files|file PATH same|tmpfs\n");
        return 2;
    }
    const QString home = QFile::decodeName(argv[1]);
    const QString source = QFile::decodeName(argv[2]);
    const QString mountPoint = QFile::decodeName(argv[3]);
    const QByteArray kind = argv[4];
    const QString path = QFile::decodeName(argv[5]);
    const bool tmpfs = QByteArray(argv[6]) == "tmpfs";
    qputenv("KORVANET_HOME", QFile::encodeName(home));

    if (tmpfs) {
        const QMap<QString, QByteArray> files = FilesUnder(source);
        if (const QString why = MountNamespace::MountTmpfs(source); !why.isEmpty())
            return Fail(why);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString file = source + u'/' + it.key();
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
                return Fail("cannot write " + file);
        }
    }
    if (const QString why = MountNamespace::Bind(source, mountPoint); !why.isEmpty())
        return Fail(why);

    const Removal what = kind == "tree" ? Removal::Tree : kind == "files" ? Removal::FilesInside : Removal::File;
    QString why;
    const bool done = RemoveInAppFolder(path, what, &why);
    std::printf("result %d\nwhy %s\n", done ? 1 : 0, qPrintable(why));
    for (const QString& file : FilesUnder(source).keys())
        std::printf("left %s\n", qPrintable(file));
    return 0;
}
