// Compile and Upload from the CODE panel with the shipped tools, over the real link to
// the simulated radio on a pseudo-terminal: a real build put into a local and a remote
// radio, the link down, the TRANSPARENT mode, refusals while busy, another radio chosen
// while the build or the upload runs, and the program closed mid-upload.
#include "appfixture.h"
#include "vmpanelfixture.h"

#include "app/guimain.h"
#include "app/radiodatabase.h"
#include "app/radiolist.h"
#include "comm/appfolder.h"
#include "support/logcapture.h"
#include "tools/radiosim/crc16.h"
#include "tools/radiosim/radiosim.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using AppFixture::ReadFile;
using F = VmPanelFixture;

namespace {

// Enough code for several packets and an odd length is likely; main is not at 0.
const QByteArray kProgram = "function helper(a)\r\n{\r\n\treturn a + 1;\r\n}\r\n\r\n"
                            "function main()\r\n{\r\n\tlocal x;\r\n\tx = helper(2);\r\n\tx = helper(x);\r\n}\r\n";

const char* const kRemoteMac = "10.1.2.3";

QByteArray Q(const radiosim::Bytes& bytes)
{
    return QByteArray::fromStdString(bytes);
}

QString BuildFile(const QString& name)
{
    return AppFolder() + "/build/" + name;
}

} // namespace

class TestVmUploadPanel : public QObject {
    Q_OBJECT

    QTemporaryDir simDir;
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<VmPanelFixture> f;

    VmCodeEditor& P() { return f->Panel(); }
    QToolButton* UploadButton() { return P().Button("btnUpload"); }

    void StartSim(radiosim::LinkMode mode = radiosim::LinkMode::Api)
    {
        radiosim::RadioSim::Options options;
        options.linkPath = simDir.filePath(QStringLiteral("radio0")).toStdString();
        options.mode = mode;
        radiosim::RadioProfile remote;
        remote.mac = *radiosim::ParseMac(kRemoteMac);
        options.remotes.push_back(remote);
        sim = std::make_unique<radiosim::RadioSim>(options);
        std::string error;
        if (!sim->Start(&error))
            qFatal("simulated radio: %s", error.c_str());
    }

    // Row 0: a local radio, row 1: the remote one; both with project "p".
    void StartWindow()
    {
        RadioRecord local = F::Radio(1, "p", "LOCAL");
        RadioRecord remote = F::Radio(2, "p", "REMOTE");
        remote.mac = kRemoteMac;
        f->Start({local, remote});
        P().OpenProject("p");
    }

    // The link is up once something came from the radio: the answer to the API entry, or
    // in the TRANSPARENT mode a line of its own.
    bool Connect(const char* mode = "API")
    {
        f->Window().Context().linkMode = QLatin1String(mode);
        f->Window().ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
        if (!QTest::qWaitFor([&] { return f->Window().findChild<QPushButton*>("connectBtn")->text() == "DISCONNECT"; },
                             3000))
            return false;
        if (QLatin1String(mode) == QLatin1String("TRANSPARENT")) {
            if (!QTest::qWaitFor([&] { return sim->Mode() == radiosim::LinkMode::Transparent; }, 3000))
                return false;
            sim->Send("ready\r\n");
        }
        return QTest::qWaitFor([&] { return f->Window().Context().serial->connectedState >= 1; }, 3000);
    }

    void PressF5()
    {
        f->Window().activateWindow();
        if (!QTest::qWaitForWindowActive(&f->Window()))
            qFatal("the main window is not active");
        QTest::keyClick(&f->Window(), Qt::Key_F5);
    }

    radiosim::VmStore Store(bool remote)
    {
        return sim->WithNetwork([&](radiosim::RadioNetwork& n) {
            return remote ? n.Remote(*radiosim::ParseMac(kRemoteMac))->Vm() : n.Local().Vm();
        });
    }
    int Resets(bool remote)
    {
        return sim->WithNetwork([&](radiosim::RadioNetwork& n) {
            return remote ? n.Remote(*radiosim::ParseMac(kRemoteMac))->Resets() : n.Local().Resets();
        });
    }

    // The radio holds the padded image of the last build and its CRC is the .crc file's.
    void VerifyStored(bool remote, int starts = 1, int stops = 1)
    {
        const QByteArray bin = ReadFile(BuildFile("p.bin"));
        QVERIFY(!bin.isEmpty());
        const QByteArray even = bin.size() % 2 ? bin + '\0' : bin;
        const radiosim::VmStore store = Store(remote);
        QCOMPARE(Q(store.image), even);
        QCOMPARE(store.starts, starts);
        QCOMPARE(store.stops, stops);
        QCOMPARE(int(store.entry), P().asmView.GetMainEntry());
        const QByteArray crc = QByteArray::number(radiosim::Crc16Kermit(store.image), 16).rightJustified(4, '0');
        QCOMPARE(crc, ReadFile(BuildFile("p.crc")));
        QTRY_COMPARE(Resets(remote), 1);
    }

private slots:
    void initTestCase() { qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit()); }

    void init()
    {
        f = std::make_unique<VmPanelFixture>();
        F::InstallToolchain();
        F::MakeProject("p", {{"p.nbc", kProgram}});
    }

    void cleanup()
    {
        f.reset();
        sim.reset();
    }

    void realBuildGoesIntoTheRadio_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("local") << false;
        QTest::newRow("remote 10.1.2.3") << true;
    }
    void realBuildGoesIntoTheRadio()
    {
        QFETCH(bool, remote);
        StartSim();
        StartWindow();
        f->SelectRow(remote ? 1 : 0);
        QVERIFY(Connect());
        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(P().findChild<QProgressBar*>("progressBar")->isVisible(), 5000);
        AppFixture::Screenshot(&f->Window(), "code-upload-in-progress");
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(remote);
        // Only the addressed radio was written to.
        QCOMPARE(Store(!remote).starts, 0);
        const QStringList log = f->LogLines();
        QVERIFY2(log.contains("CRC match. Upload successfull"), qPrintable(log.join('\n')));
        QVERIFY(log.contains("Proceed to reset of the node"));
        QVERIFY(!P().findChild<QProgressBar*>("progressBar")->isVisible());
        AppFixture::Screenshot(&f->Window(), "code-upload-success");
    }

    void failuresEndWithoutResetAndTheLinkStaysUsable()
    {
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect());
        f->Window().Context().linkTimeoutMs = 300;
        struct Case {
            const char* name;
            radiosim::ReplyFault fault;
            QString status;
            QString logLine;
        };
        const Case cases[] = {
            {"code-upload-crc-mismatch", {.command = 0x0D, .times = -1, .wrongCrc = true}, "Radio upload failed",
             "Upload failed, CRC received do not match the calculated one."},
            {"code-upload-timeout", {.command = 0x0D, .times = -1, .noReply = true}, "Upload VM code failed",
             "Upload VM code failed. Unable to establish communication with the node."},
        };
        for (const Case& c : cases) {
            sim->AddFault(c.fault);
            P().ClearLog();
            PressF5();
            QTRY_VERIFY2_WITH_TIMEOUT(f->Status() == c.status, qPrintable(f->Status()), 20000);
            QVERIFY2(f->LogLines().contains(c.logLine), qPrintable(f->LogLines().join('\n')));
            QVERIFY(!P().findChild<QProgressBar*>("progressBar")->isVisible());
            AppFixture::Screenshot(&f->Window(), c.name);
            sim->ClearFaults();
        }
        QTest::qWait(300);
        QCOMPARE(Resets(false), 0);

        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        // Three starts (erases), two stops: the time-out came before the stop.
        VerifyStored(false, 3, 2);
    }

    void linkDownOpensOnlyTheConnectDialog()
    {
        StartSim();
        StartWindow();
        f->SelectRow(0);
        DialogDriver dialogs({DialogDriver::Reject()});
        PressF5();
        QTRY_COMPARE(dialogs.shown, 1);
        QCOMPARE(dialogs.unexpected, 0);
        QVERIFY(!QFile::exists(BuildFile("p.bin")));
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
        QCOMPARE(Store(false).starts, 0);
    }

    void transparentModeSwitchesToApiFirst()
    {
        // The program's entry into the TRANSPARENT mode takes the radio there.
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect("TRANSPARENT"));
        sim->ClearLog();

        // The radio does not answer: the mode stays, and a second press asks again.
        radiosim::ReplyFault silent;
        silent.command = 'D';
        silent.noReply = true;
        sim->AddFault(silent);
        f->Window().Context().linkTimeoutMs = 300;
        PressF5();
        QCOMPARE(f->Status(), QString("Command sent to enter in to API protocol"));
        QTRY_COMPARE(f->Status(), QString("Unable to switch to API protocol"));
        QCOMPARE(f->Window().Context().linkMode, QString("TRANSPARENT"));
        QVERIFY(!QFile::exists(BuildFile("p.bin")));

        // The radio switches even when its answer is lost: put it back, as one that never
        // heard the request.
        sim->ClearFaults();
        sim->SetMode(radiosim::LinkMode::Transparent);
        PressF5();

        QTRY_COMPARE(f->Status(),
                     QString("Protocol switch to API - You may now proceed with the upload of the script code."));
        QCOMPARE(f->Window().Context().linkMode, QString("API"));
        QVERIFY(sim->Mode() == radiosim::LinkMode::Api);
        // Each press wrote the text and a line end of its own, nothing else.
        QByteArray sent;
        for (const radiosim::LogEntry& e : sim->Log())
            if (e.direction == radiosim::LogEntry::Rx)
                sent += Q(e.bytes);
        QCOMPARE(sent.toHex(' '), QByteArray("44 4e 54 43 46 47 0d 0a 0d 0a 44 4e 54 43 46 47 0d 0a 0d 0a"));
        QVERIFY(!QFile::exists(BuildFile("p.bin")));

        // Now in API frames: the next press uploads.
        f->Window().Context().linkTimeoutMs = 1000;
        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
    }

    void theFirstRadioKeepsTheUpload()
    {
        // The preprocessor takes a moment, so that the build can be interrupted.
        const QByteArray run = qgetenv("KORVANET_RUN");
        F::FakeTool("nbrcpp2", "sleep 0.5\nexec '" + run + "/toolchain/nbrcpp2' \"$@\"\n");
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect());
        QStringList refusals;
        // During the build: another radio is chosen and F5 pressed again.
        QTimer::singleShot(200, &f->Window(), [&] {
            f->SelectRow(1);
            P().CompileAndUpload();
            refusals << f->Status();
        });
        PressF5();
        QCOMPARE(refusals, QStringList{"Wait until the running build, upload or erase ends"});
        // During the upload: F5 again.
        QTRY_VERIFY_WITH_TIMEOUT(Store(false).image.size() >= 8, 5000);
        PressF5();
        QVERIFY2(f->Status().startsWith("Wait until the running build, upload or erase ends"), qPrintable(f->Status()));
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
        QCOMPARE(Store(true).starts, 0);
        QCOMPARE(Resets(true), 0);
    }

    void closingMidUploadQuitsNicely()
    {
        StartSim();
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {F::Radio(1, "p", "LOCAL")});
        LogCapture log;
        std::size_t framesAtClose = 0;
        const int result = GuiMain(*qApp, [&](KorvanetGUI& w) {
            w.ShowCodeTab();
            w.CodeEditor().OpenProject("p");
            w.Context().radioList->SetCursorRow(0);
            w.Context().linkMode = "API";
            w.ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
            auto* poll = new QTimer(&w);
            connect(poll, &QTimer::timeout, &w, [&, poll] {
                if (w.Context().serial->connectedState >= 1 && !w.CodeEditor().IsBusy() &&
                    Store(false).starts == 0 && !QFile::exists(BuildFile("p.bin"))) {
                    w.CodeEditor().CompileAndUpload();
                    return;
                }
                if (Store(false).image.size() >= 8) {
                    poll->stop();
                    framesAtClose = sim->Frames(radiosim::LogEntry::Rx).size();
                    w.close();
                }
            });
            poll->start(20);
        });
        QCOMPARE(result, 0);
        QCOMPARE(log.lines.last(), QByteArray("MAIN - Program quit nicely.\r\n"));
        QVERIFY(framesAtClose > 0);
        // Nothing of the upload runs on: no stop, no reset.
        QTest::qWait(500);
        QCOMPARE(Store(false).stops, 0);
        QCOMPARE(Resets(false), 0);
    }
};

QTEST_MAIN(TestVmUploadPanel)
#include "test_vmuploadpanel.moc"
