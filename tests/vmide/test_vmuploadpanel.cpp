// Compile and Upload from the CODE panel, over the real link to the simulated radio on a
// pseudo-terminal: images of the sizes around a packet's 8 bytes and a real build put into
// a local and a remote radio; noise that never passes for an answer; the link down, the
// TRANSPARENT mode, refusals while busy, another radio chosen while the build or the
// upload runs, and the program closed mid-upload. (The radio's failures: test_vmuploadfailures.)
#include "uploadrig.h"

#include "app/guimain.h"
#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "support/logcapture.h"
#include "support/mountnamespace.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include <functional>


namespace {

// Noise around the radio's answers, during an upload of 20 bytes.
struct NoiseCase {
    const char* name;
    bool remote;
    std::function<void(radiosim::RadioSim&)> arrange;
};

const NoiseCase kNoise[] = {
    {"EOB packets", false,
     [](radiosim::RadioSim& s) {
         s.SetEobPeriod(15);
         s.ForceEob(true);
     }},
    {"local acknowledgement of the remote wrapper", true,
     [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .noise = *radiosim::FromHex("fb02001c00")}); }},
    {"split frames", true, [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .splitPauseMs = 40}); }},
    {"reply bytes outside frames", false,
     [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .noise = *radiosim::FromHex("1d010d0a1d0200")}); }},
    // Each acknowledgement comes again 250 ms later, when the next packet waits for its own.
    {"duplicated acknowledgements", false, [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .repeatMs = 250}); }},
};

} // namespace

class TestVmUploadPanel : public UploadRig {
    Q_OBJECT

    // The preprocessor takes a moment, so that a build runs long enough to be met.
    static void SlowPreprocessor()
    {
        const QByteArray run = qgetenv("KORVANET_RUN");
        F::FakeTool("nbrcpp2", "sleep 0.5\nexec '" + run + "/toolchain/nbrcpp2' \"$@\"\n");
    }

    // A build that ended with these errors after its summary: no "Success.", nothing sent
    // to the radio, not even the erase, and after F5 the failure's icon. The window is
    // grabbed under the screenshot's name, when one is given.
    void VerifyRefused(Qt::Key key, const QStringList& errors, PanelWatch& watch, const char* screenshot)
    {
        const QStringList lines = f->LogLines();
        QCOMPARE(lines.mid(lines.size() - errors.size() - 2), QStringList{QString(52, '-')} + errors + QStringList{""});
        QVERIFY(!lines.contains("Success."));
        QVERIFY(!lines.contains("Ready to upload."));
        if (screenshot)
            AppFixture::Screenshot(&f->Window(), screenshot);
        // An upload would have begun by now.
        QTest::qWait(300);
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
        QCOMPARE(Store(false).starts, 0);
        watch.Sample();
        QVERIFY2(watch.StatusesFrom("Radio uploading").isEmpty(), qPrintable(watch.statuses.join('\n')));
        if (key == Qt::Key_F5)
            QTRY_COMPARE_WITH_TIMEOUT(watch.icons.mid(1), (QStringList{"upload_green", "upload_red", "upload_clear"}),
                                      5000);
    }

private slots:
    void initTestCase() { StartRig(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    // Every packet size case and a real build, local and remote: the exact frames, the
    // pauses between them, what the panel shows and what the radio stored.
    void uploads_data()
    {
        QTest::addColumn<int>("size");  // -1: the real build's own image
        QTest::addColumn<bool>("remote");
        for (int size : {0, 1, 8, 9, 20, -1})
            for (bool remote : {false, true})
                QTest::addRow("%s, %s", size < 0 ? "real build" : qPrintable(QString("%1 bytes").arg(size)),
                              remote ? "remote 10.1.2.3" : "local")
                    << size << remote;
    }
    void uploads()
    {
        QFETCH(int, size);
        QFETCH(bool, remote);
        if (size >= 0)
            UseImageOfSize(size);
        StartSim();
        StartWindow();
        f->SelectRow(remote ? 1 : 0);
        QVERIFY(Connect());
        sim->ClearLog();
        LogCapture diag;
        PanelWatch watch(*f);
        PressF5();
        if (size < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(P().findChild<QProgressBar*>("progressBar")->isVisible(), 5000);
            AppFixture::Screenshot(&f->Window(), "code-upload-in-progress");
        }
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(remote);
        // Only the addressed radio was written to.
        QCOMPARE(Store(!remote).starts, 0);
        if (size < 0)
            AppFixture::Screenshot(&f->Window(), "code-upload-success");

        const QByteArray image = Padded(ReadFile(BuildFile("p.bin")));
        if (size >= 0)
            QCOMPARE(image, Padded(kImageBytes.left(size)));
        const int entry = P().asmView.GetMainEntry();
        QVERIFY(entry != 0);
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex(Requests(remote, image, entry)));
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Tx)), Hex(Replies(remote, image, entry)));
        // At least the pauses: 100 ms before the first packet, 200 ms after each
        // acknowledgement, 200 + 100 ms from the last to the stop (100 + 100 ms without a
        // packet), 100 ms before the reset.
        const int packets = int((image.size() + 7) / 8);
        QList<double> pauses{packets ? 100.0 : 200.0};
        for (int k = 1; k < packets; ++k)
            pauses << 200.0;
        if (packets)
            pauses << 300.0;
        pauses << 100.0;
        const std::vector<radiosim::LogEntry> rx = Entries(radiosim::LogEntry::Rx);
        QCOMPARE(qsizetype(rx.size()), pauses.size() + 1);
        for (qsizetype i = 0; i < pauses.size(); ++i)
            QVERIFY2(rx[size_t(i) + 1].ms - rx[size_t(i)].ms >= pauses[i] - 1,
                     qPrintable(QString("pause %1: %2 ms").arg(i).arg(rx[size_t(i) + 1].ms - rx[size_t(i)].ms)));

        QStringList log{"Connection established with device"};
        for (int k = 1; k <= packets; ++k)
            log << QString("Byte count sent: %1 of %2").arg(std::min(8 * k, int(image.size()))).arg(image.size());
        log << "Verify CRC..." << QString(41, '-') << "Program length: 0x" + Hex4(int(image.size())) + ";"
            << "CRC:            0x" + Hex4(radiosim::Crc16Kermit(R(image))) + ";"
            << "Main entry pt:  0x" + Hex4(entry) + ";"
            << "" << "CRC match. Upload successfull" << "Proceed to reset of the node" << "";
        const QStringList lines = f->LogLines();
        QCOMPARE(lines.mid(lines.indexOf("Connection established with device")), log);

        watch.Sample();
        QStringList statuses;
        for (int k = 0; k <= packets; ++k)
            statuses << "Radio uploading..." + QString(k, '.');
        QCOMPARE(watch.StatusesFrom("Radio uploading..."), statuses << "Radio upload successfull");
        QStringList progress{"hidden", QString("0/%1").arg(std::max<qsizetype>(image.size(), 1))};
        for (int k = 1; k <= packets; ++k)
            progress << QString("%1/%2").arg(std::min(8 * k, int(image.size()))).arg(image.size());
        QCOMPARE(watch.progress, progress << "hidden");
        QCOMPARE(watch.icons, (QStringList{"upload_clear", "upload_green", "upload_clear"}));
        QCOMPARE(diag.Count("VM EDITOR - Code packet sent.\r\n"), packets);
        QCOMPARE(diag.Count("VM EDITOR - upload of VM end sucessfully.\r\n"), 1);
        QCOMPARE(diag.Count("VM EDITOR - Reset command.\r\n"), 1);
    }

    // Frames that answer nothing never move an upload on: a radio that stored a byte
    // wrongly fails, then one that stored all as sent succeeds, whatever came between.
    void noise_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kNoise)); ++i)
            QTest::newRow(kNoise[i].name) << i;
    }
    void noise()
    {
        QFETCH(int, index);
        const NoiseCase& c = kNoise[index];
        UseImageOfSize(20);
        StartSim();
        StartWindow();
        f->SelectRow(c.remote ? 1 : 0);
        QVERIFY(Connect());
        c.arrange(*sim);
        CorruptVmByte(c.remote, 11);
        PressF5();
        QTRY_VERIFY2_WITH_TIMEOUT(f->Status() == "Radio upload failed", qPrintable(f->Status()), 20000);
        QVERIFY(Q(Store(c.remote).image) != kImageBytes);
        QTest::qWait(300);
        QCOMPARE(Resets(c.remote), 0);

        CorruptVmByte(c.remote, -1);
        PressF5();
        QTRY_VERIFY2_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), qPrintable(f->Status()), 20000);
        VerifyStored(c.remote, 2, 2);
    }

    // A program whose padded image does not fit in the radio's program memory is no
    // success: the summary ends with an error that gives both sizes, and F5 sends nothing,
    // not even the erase. An image that fits to the byte goes as usual.
    void programMemoryIsTheLimit_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("programMemory");  // 0: the shipped target definition's
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("fitsIn");  // the padded image's size when it does not fit; 0: it fits
        const QByteArray large(13313, '\x42');
        QTest::newRow("F5, shipped memory, 13313 bytes") << large << 0 << Qt::Key_F5 << 13314;
        QTest::newRow("F7, shipped memory, 13313 bytes") << large << 0 << Qt::Key_F7 << 13314;
        QTest::newRow("F5, 20 bytes into 19") << kImageBytes.left(20) << 19 << Qt::Key_F5 << 20;
        QTest::newRow("F5, 19 bytes padded to 20, into 19") << kImageBytes.left(19) << 19 << Qt::Key_F5 << 20;
        QTest::newRow("F5, 20 bytes into 20") << kImageBytes.left(20) << 20 << Qt::Key_F5 << 0;
        QTest::newRow("F5, 19 bytes padded to 20, into 20") << kImageBytes.left(19) << 20 << Qt::Key_F5 << 0;
    }
    void programMemoryIsTheLimit()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, programMemory);
        QFETCH(Qt::Key, key);
        QFETCH(int, fitsIn);
        UseImage(image);
        int memory = 13312;
        if (programMemory) {
            memory = programMemory;
            QVERIFY(SetTargetValue("TARGET_PGM_SIZE", memory));
        }
        StartSim();
        StartWindow();
        QCOMPARE(int(P().target.pgmSize), memory);
        f->ClickRow(0);
        QVERIFY(Connect());
        sim->ClearLog();
        PanelWatch watch(*f);
        f->PressKey(key);
        if (!fitsIn) {
            QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
            VerifyStored(false);
            return;
        }
        const QString size = QString::number(fitsIn);
        const QStringList lines = f->LogLines();
        QVERIFY2(lines.contains(QString("Even code space utilization: %1/%2 bytes (%3 %)")
                                    .arg(size)
                                    .arg(memory)
                                    .arg(fitsIn * 100.0 / memory, 0, 'f', 2)),
                 qPrintable(lines.join('\n')));
        VerifyRefused(key,
                      {QString("Error: The program does not fit in the program memory: %1 bytes, %2 available.")
                           .arg(size)
                           .arg(memory)},
                      watch, key == Qt::Key_F5 ? "code-program-too-large" : nullptr);
    }

    // A program the radio could not run as built is no success either: globals that pass
    // the target's RAM (whose accesses would fail), or no main (the radio would be reset
    // into whatever lies at 0). The log says so after the summary, F7 shows no "Success."
    // and F5 sends nothing, not even the erase. The same session then builds the mended
    // source, typed into the editor, as usual: a program that fits the RAM to the byte
    // goes whole.
    void unrunnableProgramsAreNotSent_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QStringList>("errors");  // after the summary; none: it builds and goes
        QTest::addColumn<QString>("mended");      // typed over the source, then the key again

        const QByteArray table1000 = "array8u table[1000];\r\n\r\nfunction main()\r\n{\r\n\ttable[999] = 1;\r\n}\r\n";
        const QString ramError = "Error: The program's data does not fit in the RAM: %1 bytes, 512 available (up to "
                                 "the end of `%2').";
        const QString noMain = "Error: The program has no function main: the radio starts a program at its main.";
        // 1 + 511 bytes of data: the last byte of the 512 is the table's.
        const QString fits = "global8u first = 1;\narray8u table[511];\nfunction main() { table[510] = first; }\n";
        // What a refused row's user types next: small, so that its whole upload is quick; the fit to
        // the byte is uploaded whole by a row of its own.
        const QString small = "global8u first = 1;\narray8u table[10];\nfunction main() { table[9] = first; }\n";
        const QByteArray helper = "function helper(a)\r\n{\r\n\treturn a + 1;\r\n}\r\n";
        for (Qt::Key key : {Qt::Key_F5, Qt::Key_F7}) {
            const char* name = key == Qt::Key_F5 ? "F5" : "F7";
            QTest::addRow("%s, a 1000-byte array in 512 bytes of RAM", name)
                << table1000 << key << QStringList{ramError.arg(1000).arg("table")} << small;
            QTest::addRow("%s, no main", name)
                << helper << key << QStringList{noMain}
                << QString::fromUtf8(helper).remove('\r').remove('\t') + "function main() { helper(1); }\n";
        }
        QTest::newRow("F5, reserved data one byte past the RAM")
            << QByteArray("global8u first = 1;\r\narray8u table[512];\r\nfunction main()\r\n{\r\n\ttable[511] = first;\r\n}\r\n")
            << Qt::Key_F5 << QStringList{ramError.arg(513).arg("table")} << small;
        // main takes 5 bytes after the table: tail lies from 505 to 512.
        QTest::newRow("F5, initialised data after the code, past the RAM")
            << QByteArray("array8u table[500];\r\n\r\nfunction main()\r\n{\r\n\ttable[0] = 1;\r\n}\r\n\r\n"
                          "array8u tail[] = {1, 2, 3, 4, 5, 6, 7, 8};\r\n")
            << Qt::Key_F5 << QStringList{ramError.arg(513).arg("tail")} << small;
        QTest::newRow("F5, data past the RAM and no main")
            << QByteArray("array8u table[1000];\r\nglobal8u flag = 1;\r\n") << Qt::Key_F5
            << QStringList{ramError.arg(1001).arg("flag"), noMain} << small;
        QTest::newRow("F5, data that fills the RAM to the byte")
            << fits.toUtf8().replace("\n", "\r\n") << Qt::Key_F5 << QStringList() << QString();
    }
    void unrunnableProgramsAreNotSent()
    {
        QFETCH(QByteArray, source);
        QFETCH(Qt::Key, key);
        QFETCH(QStringList, errors);
        QFETCH(QString, mended);
        F::MakeProject("p", {{"p.nbc", source}});
        // The RAM size the errors name, whatever the shipped file holds.
        QVERIFY(SetTargetValue("TARGET_RAM_SIZE", 512));
        StartSim();
        StartWindow();
        QCOMPARE(int(P().target.ramSize), 512);
        f->ClickRow(0);
        QVERIFY(Connect());
        sim->ClearLog();
        PanelWatch watch(*f);
        f->PressKey(key);
        if (errors.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
            VerifyStored(false);
            return;
        }

        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        VerifyRefused(key, errors, watch,
                      tag == "F5, a 1000-byte array in 512 bytes of RAM" ? "code-data-past-the-ram"
                      : tag == "F5, no main"                             ? "code-no-main"
                                                                         : nullptr);
        if (QTest::currentTestFailed())
            return;

        // The mended source, typed over the old one.
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_A, Qt::ControlModifier);
        f->Type(mended);
        f->PressKey(key);
        if (key == Qt::Key_F7) {
            QTRY_COMPARE(f->LogLines().mid(f->LogLines().size() - 3), (QStringList{"Ready to upload.", "Success.", ""}));
            QTest::qWait(300);
            QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
        QVERIFY(P().asmView.GetMainEntry() != 0);
    }

    // An edited file that cannot be saved stops the build before it starts, F7 or F5: the
    // log names the file and says why, nothing is built from the old text on disk, nothing is sent, and
    // the tab keeps its mark.
    void unsavedFileStopsTheBuild_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("readOnly");  // else a folder took the file's place
        for (Qt::Key key : {Qt::Key_F7, Qt::Key_F5}) {
            const char* name = key == Qt::Key_F7 ? "F7" : "F5";
            QTest::addRow("%s, a folder in the file's place", name) << key << false;
            QTest::addRow("%s, a read-only file", name) << key << true;
        }
    }
    void unsavedFileStopsTheBuild()
    {
        QFETCH(Qt::Key, key);
        QFETCH(bool, readOnly);
        F::MakeProject("p", {{"p.nbc", "#include \"lib.nbi\"\r\n" + kProgram}, {"lib.nbi", "#define LIMIT 3\r\n"}});
        StartSim();
        StartWindow();
        f->ClickRow(0);
        QVERIFY(Connect());
        const QString lib = F::ProjectFile("p", "lib.nbi");
        if (readOnly) {
            QVERIFY(QFile(lib).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            if (QFile(lib).open(QIODevice::ReadWrite))
                QSKIP("this user writes read-only files (root)");
        } else {
            QVERIFY(QFile::remove(lib));
            QVERIFY(QDir().mkdir(lib));
        }
        QCOMPARE(f->TabTitles(), (QStringList{"p.nbc", "lib.nbi"}));
        f->ClickTab(1);
        f->Type("// edited\n");
        sim->ClearLog();
        f->PressKey(key);
        // The system's reason on the line below.
        QCOMPARE(f->LogLines(),
                 (QStringList{"Error: Could not save " + lib + "!", readOnly ? "Permission denied" : "Is a directory",
                              "Error: Nothing was built: the build would take the old text of what could not be saved.",
                              ""}));
        QCOMPARE(f->TabTitles(), (QStringList{"p.nbc", "lib.nbi*"}));
        QCOMPARE(f->prompts->asked, QStringList());
        QVERIFY(!QFile::exists(BuildFile("p.nbrprep")));
        if (key == Qt::Key_F5)
            AppFixture::Screenshot(&f->Window(), "code-unsaved-file-stops-the-build");
        // An upload would have begun by now.
        QTest::qWait(300);
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
        QCOMPARE(Store(false).starts, 0);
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

    // A build folder that is a link is never emptied through it, whichever key builds:
    // the link's target keeps its files, the log says the folder could not be cleaned and
    // why, and nothing is built or sent. A link inside a real build folder goes as a link,
    // and the build and upload go on. A folder mounted inside the build folder keeps its
    // files: F5, which removes the build folder, stops with the reason and sends nothing;
    // F7, which empties only the build folder's own files, builds. Mounting needs
    // privileges, so those rows run in a child of this test in a user and mount namespace
    // of its own, and are skipped with the reason where none can be made.
    void buildFolderWithLinksOrMounts_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("folder");
        for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F7}) {
            const QString name = key == Qt::Key_F5 ? "F5, " : "F7, ";
            QTest::newRow(qPrintable(name + "build is a link")) << key << "link";
            QTest::newRow(qPrintable(name + "a link inside build")) << key << "link inside";
            QTest::newRow(qPrintable(name + "a mount inside build")) << key << "mount inside";
        }
    }
    void buildFolderWithLinksOrMounts()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, folder);
        if (folder == "mount inside" && !MountNamespace::Inside()) {
            if (const QString why = MountNamespace::Unavailable(); !why.isEmpty())
                QSKIP(qPrintable(why));
            const QString row = QString("buildFolderWithLinksOrMounts:") + QTest::currentDataTag();
            const MountNamespace::Outcome child = MountNamespace::Run(QCoreApplication::applicationFilePath(), {row});
            QVERIFY2(child.exitCode == 0, (child.output + child.errors).constData());
            // The row ran there, and was not skipped.
            const QByteArray passed = "PASS   : TestVmUploadPanel::" + QString(row).replace(':', '(').toUtf8() + ")";
            QVERIFY2(child.output.contains(passed), child.output.constData());
            return;
        }
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath("keep"));
        const QStringList precious{"precious.txt", "keep/deep.txt", "p.bin"};
        for (const QString& name : precious)
            WriteFile(elsewhere.filePath(name), "outside");
        const QString build = BuildFile("");
        QVERIFY(!QFileInfo::exists(build));
        if (folder == "link") {
            QVERIFY(QFile::link(elsewhere.path(), build.chopped(1)));
        } else if (folder == "link inside") {
            QVERIFY(QDir().mkpath(build));
            QVERIFY(QFile::link(elsewhere.path(), build + "out"));
        } else {
            QVERIFY(QDir().mkpath(build + "mnt"));
            const QString mounted = MountNamespace::Bind(elsewhere.path(), build + "mnt");
            QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
        }
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect());
        sim->ClearLog();
        f->PressKey(key);

        const QString refused = folder == "link" ? build.chopped(1) + " is a link; nothing is deleted through a link."
                                                 : build + "mnt is a mount point; nothing is deleted beyond it.";
        if (folder == "link" || (folder == "mount inside" && key == Qt::Key_F5)) {
            const QStringList lines = f->LogLines();
            QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"Error: Could not clean " + build + "!", refused, ""}));
            if (key == Qt::Key_F5)
                AppFixture::Screenshot(&f->Window(), "code-upload-build-folder-" + QString(folder).replace(' ', '-'));
            // An upload would have begun by now.
            QTest::qWait(300);
            QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
            QCOMPARE(Store(false).starts, 0);
        } else if (key == Qt::Key_F5) {
            QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
            VerifyStored(false);
        } else {
            QCOMPARE(f->LogLines().mid(f->LogLines().size() - 2), (QStringList{"Success.", ""}));
        }
        if (folder == "link")
            QVERIFY(QFileInfo(build.chopped(1)).isSymLink());
        QVERIFY(!QFileInfo(build + "out").isSymLink());
        for (const QString& name : precious)
            QCOMPARE(ReadFile(elsewhere.filePath(name)), QByteArray("outside"));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"keep", "p.bin", "precious.txt"}));
    }

    void theFirstRadioKeepsTheUpload()
    {
        SlowPreprocessor();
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

    // F5 on a link that is open but has received nothing yet: in the TRANSPARENT mode it
    // sends the API switch, then uploads; the link stays open throughout.
    void f5OnAQuietTransparentLinkSwitchesAndUploads()
    {
        StartSim();
        StartWindow();
        f->ClickRow(0);
        f->Window().Context().linkMode = "TRANSPARENT";
        f->Window().ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
        QTRY_VERIFY(sim->Mode() == radiosim::LinkMode::Transparent);
        QVERIFY(f->Window().Context().serial->connectedState < 1);
        PressF5();
        QCOMPARE(f->Status(), QString("Command sent to enter in to API protocol"));
        QTRY_COMPARE(f->Status(),
                     QString("Protocol switch to API - You may now proceed with the upload of the script code."));
        QVERIFY(LinkOpen());
        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
        QVERIFY(LinkOpen());
    }

    // A radio that never answers, not even the API entry's DNTCFG: F5 builds and sends,
    // the upload fails with its own words, and the link stays open.
    void f5OnASilentRadioKeepsTheLinkOpen()
    {
        StartSim();
        StartWindow();
        f->ClickRow(0);
        radiosim::ReplyFault silent;
        silent.times = -1;
        silent.noReply = true;
        sim->AddFault(silent);
        f->Window().Context().linkMode = "API";
        f->Window().ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
        QTRY_COMPARE_WITH_TIMEOUT(f->Status(), QString("Failed to enter in API mode."), 5000);
        QVERIFY(f->Window().Context().serial->connectedState < 1);
        sim->ClearLog();
        PressF5();
        QTRY_COMPARE_WITH_TIMEOUT(f->Status(), QString("Upload VM code failed"), 20000);
        QCOMPARE(f->LogLines().last(),
                 QString("Upload VM code failed. Unable to establish communication with the node."));
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex({Request(false, H("0d00"))}));
        QVERIFY(LinkOpen());
    }

    // The panel takes a radio's change or deletion at once: Erase goes to the radio as the
    // list shows it now.
    void thePanelFollowsChangedAndDeletedRadios()
    {
        StartSim();
        StartWindow();
        QVERIFY(Connect());
        const auto label = [&](const char* name) { return P().findChild<QLabel*>(name)->text(); };
        f->ClickRow(1);
        QCOMPARE(label("cfgLocationStateStaticText"), QString("REMOTE"));
        QVERIFY(f->Choose("Radio/Set as local radio.."));
        QCOMPARE(label("cfgLocationStateStaticText"), QString("LOCAL"));
        sim->ClearLog();
        QTest::mouseClick(P().Button("eraseVmButton"), Qt::LeftButton);
        QTRY_COMPARE(f->Status(), QString("NBR have been erased."));
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex({Request(false, H("0d00"))}));

        // Deleted: the panel takes the radio now under the cursor, the first one, which
        // the change above made remote.
        f->prompts->answers = {true};
        QTest::mouseClick(f->Window().findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
        QCOMPARE(f->Window().Context().radioList->rowCount(), 1);
        QCOMPARE(label("cfgRadioNameStaticText"), QString("radio1"));
        QCOMPARE(label("cfgAddressStateStaticText"), QString("0.0.0.1"));
        QCOMPARE(label("cfgLocationStateStaticText"), QString("REMOTE"));
        AppFixture::Screenshot(&f->Window(), "code-radio-deleted");
        sim->ClearLog();
        f->Window().Context().linkTimeoutMs = 300;
        QTest::mouseClick(P().Button("eraseVmButton"), Qt::LeftButton);
        QTRY_COMPARE(f->Status(), QString("Upload VM code failed"));
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex({Frame(H("0c000d01000000"))}));

        // The last radio deleted: no radio, nothing sent.
        f->prompts->answers = {true, true};
        QTest::mouseClick(f->Window().findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
        QCOMPARE(label("cfgRadioNameStaticText"), QString("(Select a radio)"));
        sim->ClearLog();
        QTest::mouseClick(P().Button("eraseVmButton"), Qt::LeftButton);
        QCOMPARE(f->Status(), QString("No radio selected"));
        QTest::qWait(100);
        QVERIFY(Frames(radiosim::LogEntry::Rx).isEmpty());
    }

    // Radio 10.1.2.3 (ID 2) shown with an unsaved edit, another database imported: the
    // panel keeps its radio only when the list holds the same record (ID, MAC, location)
    // under the same project. Otherwise Cancel at the project question keeps the edits and
    // leaves the panel without a radio until one is chosen: no frame goes to a MAC that is
    // not in the open database (an ID names another radio there).
    void anImportedDatabaseKeepsOnlyTheSameRadio_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("ID 2 is another radio") << "10.6.6.6" << "q" << false;
        QTest::newRow("ID 2 is this radio, another project") << kRemoteMac << "q" << false;
        QTest::newRow("ID 2 is this radio as it was") << kRemoteMac << "p" << true;
    }
    void anImportedDatabaseKeepsOnlyTheSameRadio()
    {
        QFETCH(QString, mac);
        QFETCH(QString, project);
        QFETCH(bool, keeps);
        StartSim();
        StartWindow();
        QVERIFY(Connect());
        F::MakeProject("q", {{"q.nbc", "q"}});
        const auto label = [&](const char* name) { return P().findChild<QLabel*>(name)->text(); };
        RadioList* list = f->Window().Context().radioList;
        f->ClickRow(1);
        QCOMPARE(label("cfgAddressStateStaticText"), QString(kRemoteMac));
        f->Type("edit ");

        RadioRecord radio2 = F::Radio(2, project);
        radio2.mac = mac;
        const QString other = AppPath("other radios.db");
        AppFixture::MakeDatabase(other, {F::Radio(1, "p", "LOCAL"), radio2});
        // The file, OK to the overwrite question, Cancel at the project question.
        f->prompts->answers = {other, true, -1};
        QTest::mouseClick(f->Window().findChild<QToolButton*>("importDatabaseButton"), Qt::LeftButton);
        QCOMPARE(f->Window().Context().databasePath, other);
        const qsizetype asked = f->prompts->asked.filter("yesNoCancel").size();
        f->prompts->answers.clear();
        QCOMPARE(P().currentProject, QString("p"));
        QCOMPARE(f->Editor().Text(), QString("edit ") + kProgram);
        QCOMPARE(f->TabTitles(), QStringList{"p.nbc*"});

        const auto erase = [&] {
            sim->ClearLog();
            QTest::mouseClick(P().Button("eraseVmButton"), Qt::LeftButton);
        };
        erase();
        if (keeps) {
            QCOMPARE(label("cfgAddressStateStaticText"), QString(kRemoteMac));
            QTRY_COMPARE(f->Status(), QString("NBR have been erased."));
            QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex({Request(true, H("0d00"))}));
            QCOMPARE(asked, 0);
            return;
        }
        QTest::qWait(200);
        QVERIFY(Frames(radiosim::LogEntry::Rx).isEmpty());
        QCOMPARE(f->Status(), QString("No radio selected"));
        QCOMPARE(label("cfgRadioNameStaticText"), QString("(Select a radio)"));
        QCOMPARE(label("projectLabel"), QString());
        // Only the radio recorded under another project was asked about.
        QCOMPARE(asked, mac == kRemoteMac ? 1 : 0);

        // Radio 2 of this database clicked: the question again; Cancel leaves no radio.
        f->prompts->asked.clear();
        f->prompts->answers = {-1};
        f->ClickRow(1);
        QCOMPARE(f->prompts->asked.filter("yesNoCancel").size(), 1);
        QTRY_COMPARE(list->CursorRow(), -1);
        QCOMPARE(label("cfgRadioNameStaticText"), QString("(Select a radio)"));
        AppFixture::Screenshot(&f->Window(), "code-import-cancelled");
        erase();
        QCOMPARE(f->Status(), QString("No radio selected"));
        QTest::qWait(200);
        QVERIFY(Frames(radiosim::LogEntry::Rx).isEmpty());
        QCOMPARE(f->TabTitles(), QStringList{"p.nbc*"});

        // No: the radio is taken with its project, and Erase goes to it.
        f->prompts->answers = {0};
        f->ClickRow(1);
        QCOMPARE(label("cfgAddressStateStaticText"), mac);
        QCOMPARE(label("projectLabel"), QString("q"));
        QCOMPARE(P().currentProject, QString("q"));
        f->Window().Context().linkTimeoutMs = 300;
        erase();
        const QByteArray address = mac == kRemoteMac ? H("030201") : H("060606");
        QTRY_VERIFY(!Frames(radiosim::LogEntry::Rx).isEmpty());
        QCOMPARE(Frames(radiosim::LogEntry::Rx).first().mid(3, 6), H("0c000d") + address);
    }

    // While a build runs its picture stays green on the disabled toolbar; while an upload
    // runs, Build, Upload and Erase are refused, the refusal keeps its words, and stays in
    // the log among the upload's lines once the upload's dots have replaced it.
    void buildAndUploadRefuseOtherCommands()
    {
        SlowPreprocessor();
        StartSim();
        StartWindow();
        f->ClickRow(0);
        QVERIFY(Connect());
        // Coloured pixels: a greyed picture has none.
        const auto coloured = [](QWidget* w) {
            const QImage shown = w->grab().toImage();
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80)
                        return true;
                }
            return false;
        };
        // Looked at once while the build runs (its preprocessor takes half a second).
        QStringList seen;
        QTimer poll;
        const auto look = [&](const char* button) {
            poll.callOnTimeout([&, button] {
                if (!P().IsBusy())
                    return;
                poll.stop();
                poll.disconnect();
                QToolButton* b = P().Button(button);
                seen << QString("%1 %2 %3").arg(button, b->isEnabled() ? "enabled" : "disabled",
                                                  coloured(b) ? "coloured" : "grey");
                AppFixture::Screenshot(&f->Window(), QString("code-%1-running").arg(button));
            });
            poll.start(10);
        };
        look("btnCompile");
        f->PressKey(Qt::Key_F7);
        look("btnUpload");
        PanelWatch watch(*f);
        f->PressKey(Qt::Key_F5);
        QCOMPARE(seen, (QStringList{"btnCompile disabled coloured", "btnUpload disabled coloured"}));

        QTRY_VERIFY_WITH_TIMEOUT(Store(false).image.size() >= 8, 5000);
        const QString refusal = "Wait until the running build, upload or erase ends";
        f->PressKey(Qt::Key_F7);
        QCOMPARE(f->Status(), refusal);
        QTest::mouseClick(P().Button("eraseVmButton"), Qt::LeftButton);
        QCOMPARE(f->Status(), refusal);
        QTRY_VERIFY(f->Status().startsWith("Radio uploading..."));
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
        watch.Sample();
        QVERIFY2(!watch.statuses.contains(refusal + "."), qPrintable(watch.statuses.join('\n')));
        QCOMPARE(f->LogLines().filter("Build point is: ").size(), 1);
        const QStringList lines = f->LogLines();
        const qsizetype start = lines.indexOf("Connection established with device");
        const qsizetype stop = lines.indexOf("Verify CRC...");
        QVERIFY(start > 0 && stop > start);
        const QStringList during = lines.mid(start + 1, stop - start - 1);
        QCOMPARE(during.count(refusal), 2);
        for (const QString& line : during)
            QVERIFY2(line.startsWith("Byte count sent: ") || line == refusal, qPrintable(line));
    }

    // Closing the shown window while an upload runs asks first. "OK" ends the program
    // nicely and nothing of the upload runs on (no stop, no reset); "Cancel" keeps the
    // window and the upload, which ends as usual, and the next close asks nothing.
    void closingMidUpload_data()
    {
        QTest::addColumn<bool>("closeAnyway");
        QTest::newRow("close anyway") << true;
        QTest::newRow("cancel") << false;
    }
    void closingMidUpload()
    {
        QFETCH(bool, closeAnyway);
        StartSim();
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {F::Radio(1, "p", "LOCAL")});
        LogCapture log;
        f->prompts->answers = {closeAnyway};
        std::size_t framesAtClose = 0;
        bool askedToClose = false;
        bool keptShown = false;
        const int result = GuiMain(*qApp, [&](KorvanetGUI& w) {
            w.ShowCodeTab();
            w.CodeEditor().OpenProject("p");
            w.Context().radioList->SetCursorRow(0);
            w.Context().linkMode = "API";
            w.ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
            auto* poll = new QTimer(&w);
            connect(poll, &QTimer::timeout, &w, [&, poll] {
                if (!askedToClose && w.Context().serial->connectedState >= 1 && !w.CodeEditor().IsBusy() &&
                    Store(false).starts == 0 && !QFile::exists(BuildFile("p.bin"))) {
                    w.CodeEditor().CompileAndUpload();
                    return;
                }
                if (!askedToClose && Store(false).image.size() >= 8) {
                    askedToClose = true;
                    framesAtClose = sim->Frames(radiosim::LogEntry::Rx).size();
                    if (w.close()) {
                        poll->stop();
                        return;
                    }
                    keptShown = w.isVisible();
                    AppFixture::Screenshot(&w, "code-close-during-upload-cancelled");
                    return;
                }
                if (askedToClose && w.Context().statusBar->text().startsWith("Radio upload successfull") &&
                    Resets(false) == 1) {
                    poll->stop();
                    w.close();
                }
            });
            poll->start(20);
        });
        QCOMPARE(result, 0);
        QCOMPARE(log.lines.last(), QByteArray("MAIN - Program quit nicely.\r\n"));
        QVERIFY(framesAtClose > 0);
        QCOMPARE(f->prompts->asked, QStringList{"okCancel: An upload to the radio is running. If you close now, "
                                                "the radio will hold an incomplete program.\nClose anyway?"});
        if (closeAnyway) {
            // Nothing of the upload runs on: no stop, no reset.
            QTest::qWait(500);
            QCOMPARE(Store(false).stops, 0);
            QCOMPARE(Resets(false), 0);
            QVERIFY(Q(Store(false).image).size() < Padded(ReadFile(BuildFile("p.bin"))).size());
        } else {
            QVERIFY(keptShown);
            QCOMPARE(Q(Store(false).image), Padded(ReadFile(BuildFile("p.bin"))));
            QCOMPARE(Store(false).stops, 1);
            QCOMPARE(Resets(false), 1);
        }
    }
};

QTEST_MAIN(TestVmUploadPanel)
#include "test_vmuploadpanel.moc"
