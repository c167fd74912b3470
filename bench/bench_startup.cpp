// Start-up of the desktop program: from building the main window to its being shown,
// with the start-up steps between (saved values restored, the working database opened
// and the radio list filled). Measured on an empty program folder and on one whose
// database holds many radios; the first window of the process (fonts, plugins, images)
// is shown apart from the median and 90th percentile of the following ones.
//
//     bench_startup [RUNS] [RADIOS]        defaults: 20 runs, 500 radios
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM or a display says otherwise.
#include "benchhome.h"
#include "app/korvanetgui.h"
#include "app/radiodatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds, starts and shows a window, and returns the milliseconds until it is exposed.
double ShowOnce()
{
    QElapsedTimer clock;
    clock.start();
    KorvanetGUI window;
    window.StartUp();
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();   // the first paint
    return clock.nsecsElapsed() / 1e6;
}

bool MakeDatabase(const QString& path, int radios)
{
    QFile::remove(path);
    if (!QFile::copy(RadioDatabase::TemplateFile(), path))
        return false;
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into TABLE_RADIO (R_NAME, MAC, STATE, SCRIPT, LOCATION) values (?, ?, ?, ?, ?)"));
        for (int i = 0; ok && i < radios; ++i) {
            q.addBindValue(QStringLiteral("radio %1").arg(i));
            q.addBindValue(QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255));
            q.addBindValue(i == 0 ? QStringLiteral("GATEWAY") : QStringLiteral("NODE"));
            q.addBindValue(QStringLiteral("project%1").arg(i % 7));
            q.addBindValue(i == 1 ? QStringLiteral("LOCAL") : QStringLiteral("REMOTE"));
            ok = q.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

void Report(const char* what, std::vector<double> ms)
{
    const double first = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? first : ms[ms.size() / 2];
    const double p90 = ms.empty() ? first : ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    std::printf("%-28s first %8.2f ms   median %8.2f ms   p90 %8.2f ms\n", what, first, median, p90);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int radios = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;

    QDir(home.path()).mkpath(QStringLiteral("SQL"));
    QDir(home.path()).mkpath(QStringLiteral("libs"));
    for (const char* file : {"SQL/restore.db", "libs/refdes.nbrprj"}) {
        const QString shipped = QStringLiteral(KORVA_RUN_DIR "/") + QLatin1String(file);
        if (!QFile::copy(shipped, QDir(home.path()).filePath(QLatin1String(file)))) {
            std::fprintf(stderr, "bench_startup: no %s in %s (build first)\n", file, KORVA_RUN_DIR);
            return 1;
        }
    }

    std::vector<double> empty;
    for (int i = 0; i < runs; ++i)
        empty.push_back(ShowOnce());
    Report("empty program folder", empty);

    if (!MakeDatabase(RadioDatabase::WorkingFile(), radios)) {
        std::fprintf(stderr, "bench_startup: cannot make the database\n");
        return 1;
    }
    std::vector<double> full;
    for (int i = 0; i < runs; ++i)
        full.push_back(ShowOnce());
    char what[64];
    std::snprintf(what, sizeof what, "database with %d radios", radios);
    Report(what, full);
    return 0;
}
