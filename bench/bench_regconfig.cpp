// The register window: rebuilding its grid from the shipped register map (target 100 ms)
// and from a map of 1000 parameters (target 1 s), and the longest stall of the GUI
// thread while it reads all registers of the shipped map from the simulated radio and
// stores them (target under 50 ms).
//
//     bench_regconfig [RUNS]        default: 10 rebuilds of each map
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM or a display says otherwise.
#include "benchhome.h"
#include "app/korvanetgui.h"
#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "tools/radiosim/radiosim.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <class Fn>
bool OnDatabase(const QString& path, Fn fn)
{
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction() && fn(db) && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

bool AddLocalRadio(QSqlDatabase& db)
{
    return QSqlQuery(db).exec(QStringLiteral(
        "insert into TABLE_RADIO (R_NAME, MAC, STATE, SCRIPT, LOCATION) values ('local', '0.0.0.1', 'NODE', '', 'LOCAL')"));
}

// Replaces the map by `rows` parameters, the shipped ones over and over at new IDs.
bool BigMap(QSqlDatabase& db, int rows)
{
    QSqlQuery read(db);
    read.exec(QStringLiteral("select * from TABLE_TEMPLATE order by ID"));
    std::vector<QVariantList> shipped;
    while (read.next()) {
        QVariantList row;
        for (int i = 0; i < read.record().count(); ++i)
            row << read.value(i);
        shipped.push_back(row);
    }
    QSqlQuery write(db);
    if (shipped.empty() || !write.exec(QStringLiteral("delete from TABLE_TEMPLATE")))
        return false;
    write.prepare(QStringLiteral("insert into TABLE_TEMPLATE values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int id = 1; id <= rows; ++id) {
        QVariantList row = shipped[static_cast<std::size_t>(id - 1) % shipped.size()];
        row[0] = id;
        for (const QVariant& v : row)
            write.addBindValue(v);
        if (!write.exec())
            return false;
    }
    return true;
}

void Report(const char* what, std::vector<double> ms, double target)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-34s median %8.2f ms   max %8.2f ms   target %6.0f ms  %s\n", what, median, ms.back(), target,
                ms.back() <= target ? "ok" : "MISSED");
}

std::vector<double> Rebuilds(KorvanetGUI& window, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.ConfigRadio().FillFilterList();
        QApplication::processEvents();   // the rows' first layout and paint
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    qputenv("KORVANET_RADIOSIM_DIR", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    // The shipped files the main window reads (the code panel wants its target definition).
    QDir(home.path()).mkpath(QStringLiteral("SQL"));
    QDir(home.path()).mkpath(QStringLiteral("libs"));
    for (const char* file : {"SQL/restore.db", "settings.ini", "libs/refdes.nbrprj", "libs/refdes.nbi"})
        QFile::copy(QDir(QStringLiteral(KORVA_RUN_DIR)).filePath(QLatin1String(file)),
                    QDir(home.path()).filePath(QLatin1String(file)));
    const QString working = RadioDatabase::WorkingFile();
    QFile::copy(RadioDatabase::TemplateFile(), working);
    QFile(working).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!OnDatabase(working, AddLocalRadio)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(working));
        return 1;
    }

    radiosim::RadioSim::Options options;
    options.linkPath = QDir(home.path()).filePath(QStringLiteral("radio")).toStdString();
    radiosim::RadioSim sim(options);
    if (!sim.Start())
        return 1;

    KorvanetGUI window;
    window.StartUp();
    window.resize(1144, 668);
    window.show();
    window.ShowConfigTab();
    window.Context().radioList->SetCursorRow(1);
    window.Context().adminLevel = 2;
    Report("grid rebuild, shipped map", Rebuilds(window, runs), 100);

    window.Context().session.Close();   // the file is free while the map grows
    OnDatabase(working, [](QSqlDatabase& db) { return BigMap(db, 1000); });
    window.Database().OpenDatabase(working);
    window.Context().radioList->SetCursorRow(1);
    Report("grid rebuild, 1000 parameters", Rebuilds(window, runs), 1000);

    window.Context().session.Close();
    QFile::remove(working);
    QFile::copy(RadioDatabase::TemplateFile(), working);
    QFile(working).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    OnDatabase(working, AddLocalRadio);
    window.Database().OpenDatabase(working);
    window.Context().radioList->SetCursorRow(1);
    window.ConfigRadio().FillFilterList();

    QLabel* status = window.Context().statusBar;
    window.Context().linkMode = QStringLiteral("API");
    window.ApplySerialSettings(QString::fromStdString(sim.LinkPath()), 115200, 2000, true);
    QElapsedTimer wait;
    wait.start();
    while (status->text() != QLatin1String("Protocol is now in API mode.") && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    // A 1 ms tick measures how long the GUI thread was away.
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    QElapsedTimer whole;
    whole.start();
    since.start();
    tick.start();
    window.ConfigRadio().ReadAll();
    while (window.ConfigRadio().ReadAllRunning() && whole.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    std::printf("read all, %d rows: %s in %.1f s\n", int(window.ConfigRadio().Templates().size()),
                qPrintable(status->text()), whole.elapsed() / 1000.0);
    Report("longest GUI stall, read all + save", {longest}, 50);
    window.close();
    return 0;
}
