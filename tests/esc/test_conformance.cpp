// Runs every case of the conformance tables through escrun: each case is a small script,
// the function to call with its arguments, and the exact standard output, standard
// error and exit status expected.
//
// Table format: "=== NAME [FILE]" starts a case (FILE defaults to case.esc); the lines up
// to the next "--- " line are the script; "--- run FUNCTION ARGS..." (default: main);
// "--- out" and "--- err" are followed by the expected text; "--- exit N" overrides the
// status (default 1 with an "err" section, else 0).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

struct Case {
    QString name, file = "case.esc", script, out, err;
    QStringList run{"main"};
    int exit = -1;
};
Q_DECLARE_METATYPE(Case)

static QList<Case> readTable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<Case> cases;
    QString* section = nullptr;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith("=== ")) {
            Case c;
            const QStringList parts = line.mid(4).split(' ', Qt::SkipEmptyParts);
            c.name = line.mid(4).trimmed();
            if (parts.size() > 1 && parts.last().endsWith(".esc")) {
                c.file = parts.last();
                c.name = line.mid(4, line.lastIndexOf(' ') - 4).trimmed();
            }
            cases.append(c);
            section = &cases.last().script;
        } else if (line.startsWith("--- ") && !cases.isEmpty()) {
            Case& c = cases.last();
            const QString what = line.mid(4).trimmed();
            if (what.startsWith("run ")) {
                c.run = what.mid(4).split(' ', Qt::SkipEmptyParts);
                section = nullptr;
            } else if (what.startsWith("exit ")) {
                c.exit = what.mid(5).toInt();
                section = nullptr;
            } else if (what == "out")
                section = &c.out;
            else if (what == "err")
                section = &c.err;
            else
                qFatal("bad table line: %s", qPrintable(line));
        } else if (section) {
            *section += line + '\n';
        }
    }
    for (Case& c : cases) {
        // Cases are separated by blank lines, which belong to no section.
        for (QString* t : {&c.script, &c.out, &c.err})
            while (t->endsWith("\n\n"))
                t->chop(1);
        if (c.exit < 0)
            c.exit = c.err.isEmpty() ? 0 : 1;
    }
    return cases;
}

class TestConformance : public QObject {
    Q_OBJECT
private slots:
    void scripts_data()
    {
        QTest::addColumn<Case>("c");
        const QDir dir(TABLE_DIR);
        for (const QString& table : dir.entryList({"*.txt"}, QDir::Files, QDir::Name))
            for (const Case& c : readTable(dir.filePath(table)))
                QTest::newRow(qPrintable(table + ": " + c.name)) << c;
    }

    void scripts()
    {
        QFETCH(Case, c);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QFile script(tmp.filePath(c.file));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(c.script.toUtf8());
        script.close();
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(ESCRUN, QStringList{c.file} + c.run);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), c.err);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), c.out);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), c.exit);
    }
};

QTEST_GUILESS_MAIN(TestConformance)
#include "test_conformance.moc"
