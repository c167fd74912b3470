// The one check that every project and file name passes before it becomes part of a
// path, and the project list that only offers names passing it.
#include "app/context/projectfolders.h"
#include "comm/appfolder.h"

#include <QDir>
#include <QTest>

// Rows of names go through IsPlainFolderName, then real folders show that ProjectFolders applies
// the same rule to what it finds on disk.
class TestProjectFolders : public QObject {
    Q_OBJECT
private slots:
    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("word") << "meter" << true;
        QTest::newRow("blanks, quotes, non-ASCII") << "my \"blink\" été" << true;
        // Two dots are refused only as the whole name, so this passes while ".." below fails.
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("dash inside") << "a-b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("up and out") << "../x" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("leading dash") << "-x" << false;
        QTest::newRow("line feed") << "a\nb" << false;
        QTest::newRow("tab") << "a\tb" << false;
        // The NUL is appended as a QChar because a C string ends at its first NUL: "a\0" would
        // arrive as "a", which is accepted.
        QTest::newRow("nul") << QString("a") + QChar(0) << false;
        QTest::newRow("delete") << QString("a") + QChar(0x7f) << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainFolderName(name), plain);
    }

    void listOffersPlainFoldersOnly()
    {
        QDir home(AppFolder());
        home.removeRecursively();
        // "b" is made before "a", so the expected order is not that of creation. The last two are
        // valid on disk and must be dropped for their names alone.
        for (const char* folder : {"projects/b", "projects/a", "projects/-opt", "projects/x\ty"})
            QVERIFY(home.mkpath(QLatin1String(folder)));
        // Its name would pass the check, so it must be left out for being a file.
        QFile file(home.filePath("projects/file.nbc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(ProjectFolders(), (QStringList{"a", "b"}));
    }
};

QTEST_GUILESS_MAIN(TestProjectFolders)
#include "test_projectfolders.moc"
