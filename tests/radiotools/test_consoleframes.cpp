// The console's frame builders through their widgets: the resulting frame of every frame
// type for a local radio, a remote one and none, in each link mode; the checks of typed
// hexadecimal text; the frame-type list and its panels; the radio's address and the
// traffic filter; the EOB option's visibility; options kept across a restart.
#include "app/widgets/layoutswitcherctrl.h"
#include "appfixture.h"
#include "comm/hextext.h"
#include "consolerig.h"
#include "radiotools/console/trafficlines.h"
#include "radiotools/console/typedhex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

using ConsoleTest::Radio;

namespace {

// The frame in the resulting-frame field as plain hexadecimal digits.
QByteArray FrameHex(const QString& text)
{
    // Decoding the "0x.." tokens and encoding them again drops the blanks and prefixes, so table
    // rows can hold compact digits: "0xfb 0x01" becomes "fb01". An empty field gives an empty
    // array, which is how rows state that there is no frame.
    return HexDecode0x(text.toLatin1()).toHex();
}

// Runs one step of a table row on the console's panels:
//   "type PANEL/FIELD TEXT"   selects the field's text and types over it, key by key;
//   "paste PANEL/FIELD TEXT"  selects it and pastes the text from the clipboard;
//   "choose PANEL/LIST N"     clicks the list open and entry N in its popup;
//   "click PANEL/OPTION"      clicks the option.
void Step(ConsoleRig& rig, const QString& step)
{
    // The step is cut at its first two blanks only. Everything after the second one is the
    // argument, kept as it stands, so "type P/F 0x01  0x02" still carries both blanks between the
    // bytes. Splitting on runs of blanks would lose the case that the "two blanks" rows exist for.
    const QString verb = step.section(' ', 0, 0);
    const QString path = step.section(' ', 1, 1);
    const QString argument = step.section(' ', 2);
    const QByteArray panel = path.section('/', 0, 0).toLatin1();
    const QByteArray name = path.section('/', 1).toLatin1();
    // The lookup goes through the panel because a field name alone is ambiguous:
    // conDataToTransmitDocEdit is in the long-data, redux and transparent panels alike.
    QWidget* w = rig.FindIn<QWidget>(panel.constData(), name.constData());
    if (verb == QLatin1String("type") || verb == QLatin1String("paste")) {
        // Ctrl+A selects the old content, so the first key typed, or the paste, replaces it.
        // Without the selection the new text would be added to the defaults, such as "0x00 0x00"
        // in the register field.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        if (verb == QLatin1String("type")) {
            // Line ends and tabs are sent as the Return and Tab keys, as a user would press them.
            // Characters outside ASCII do not fit the char overload of keyClick, so they go as a
            // key event that carries only its text.
            for (QChar c : argument) {
                if (c == QLatin1Char('\n'))
                    QTest::keyClick(w, Qt::Key_Return);
                else if (c == QLatin1Char('\t'))
                    QTest::keyClick(w, Qt::Key_Tab);
                else if (c.unicode() < 0x80)
                    QTest::keyClick(w, char(c.unicode()));
                else
                    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        } else {
            // The paste goes through the widget's own Ctrl+V handling, so its length limit and its
            // treatment of pasted tabs apply. Setting the text from code would skip the editing
            // path under test.
            QApplication::clipboard()->setText(argument);
            QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        }
    } else if (verb == QLatin1String("choose")) {
        // The cast is not checked: a "choose" row must name a combo box. Entries are counted from
        // 0, and an argument that is no number also reads as 0.
        ConsoleTest::Choose(static_cast<QComboBox*>(w), argument.toInt());
    } else if (verb == QLatin1String("click")) {
        // A click toggles a check box; it does not set it. A row therefore has to know the state
        // the option starts in.
        ConsoleTest::Click(static_cast<QAbstractButton*>(w));
    } else {
        // Aborts the whole run, so a mistyped verb cannot turn into a step that does nothing and a
        // row that tests less than it says.
        qFatal("unknown step %s", qPrintable(step));
    }
}

// The first radio's MAC. Its commands are sent unwrapped, with the command byte right behind the
// three header bytes.
const char* const kLocal = "0.0.0.1";
const char* const kRemote = "10.1.2.3";
// What follows the reply's first byte when a register read is answered: a location from 00 to 02,
// two more bytes, then the data. Rows put 0x13 before it for a local read and 0x93 for a remote
// one. The tests compare this pattern as text and never match a reply against it.
const QString kReadTail = QStringLiteral(" 0x0[0-2] 0x[0-F]{2} 0x0[0-F]( 0x[0-F]{2})*$");

} // namespace

// Each test builds its own console through Start, drives it by mouse and keyboard, and reads the
// result back from the widgets. Slots ending in _data fill the table for the test of the same
// name, which Qt Test then runs once per row. No console outlives its row, so rows cannot affect
// one another through the widgets.
class TestConsoleFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleRig> rig;

    // The mode list enters a mode only on a link that has heard from the radio: a test
    // that chooses one first connects to the simulated radio in API mode.
    void Start(const QList<RadioRecord>& radios = ConsoleTest::TwoRadios(), bool linked = false)
    {
        // The new rig is built before the assignment would destroy an old one. Two consoles would
        // exist for a moment if rig were still set, so it has to be empty here, which cleanup()
        // sees to.
        rig = std::make_unique<ConsoleRig>(radios);
        if (linked) {
            // The simulated radio has to be running before the connection is tried, since it is
            // what answers.
            rig->StartSim();
            QVERIFY(rig->Connect("API"));
        }
        rig->ShowConsole();
    }

private slots:
    // Qt Test calls this after every test function and every table row, also when a check failed
    // and the test returned early. Releasing the rig here rather than at the end of the tests
    // covers those early returns.
    void cleanup() { rig.reset(); }

    void typedHexIsCheckedAndHandedOnByteForByte_data()
    {
        // The shape travels as an int, which the table can hold without the enum being made known
        // to the meta-type system. The test casts it back.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accepted");   // "-" when refused
        const int bytes = int(TypedHex::Shape::Bytes);
        const int two = int(TypedHex::Shape::TwoBytes);
        const int joined = int(TypedHex::Shape::BytesMaybeJoined);
        QTest::newRow("one byte") << bytes << "0x0a" << "0x0a";
        // The check hands digits on in the case they were typed. Lower case comes only with the
        // frame, where the bytes are encoded anew.
        QTest::newRow("upper-case digits kept") << bytes << "0xAB 0xcd" << "0xAB 0xcd";
        // Exactly one separator may stand between two bytes. The rows below show that a tab or a
        // line end counts as that separator and is handed on as a blank.
        QTest::newRow("two blanks") << bytes << "0x01  0x02" << "-";
        QTest::newRow("a bar is no digit") << bytes << "0x|1" << "-";
        QTest::newRow("bar in a later byte") << bytes << "0x01 0x1|" << "-";
        QTest::newRow("tab between") << bytes << "0x01\t0x02" << "0x01 0x02";
        QTest::newRow("line end between") << bytes << "0x01\n0x02" << "0x01 0x02";
        // A line end after the last byte is dropped rather than taken for the start of a missing
        // byte.
        QTest::newRow("trailing line end") << bytes << "0x01\n" << "0x01";
        QTest::newRow("three digits") << bytes << "0x012" << "-";
        QTest::newRow("empty") << bytes << "" << "-";
        // The same text is accepted further down under the shape that allows joined bytes, where
        // it comes back as "0x11 0x22". The refusal belongs to the shape, not to the text.
        QTest::newRow("joined refused without P3") << bytes << "0x110x22" << "-";
        QTest::newRow("two bytes") << two << "0x11 0x01" << "0x11 0x01";
        QTest::newRow("two bytes, tab") << two << "0x11\t0x01" << "0x11 0x01";
        // This shape means exactly two bytes: one too many and one too few are both refused, and
        // nothing is cut or filled up.
        QTest::newRow("three bytes for two") << two << "0x11 0x01 0x02" << "-";
        QTest::newRow("one byte for two") << two << "0x11" << "-";
        QTest::newRow("joined bytes") << joined << "0x110x22" << "0x11 0x22";
        // Joined and separated bytes may be mixed in one text; the result has one blank between
        // all of them.
        QTest::newRow("joined and spaced") << joined << "0x0a0x0b 0x0c" << "0x0a 0x0b 0x0c";
        QTest::newRow("joined with a bar") << joined << "0x110x|2" << "-";
    }

    void typedHexIsCheckedAndHandedOnByteForByte()
    {
        QFETCH(int, shape);
        QFETCH(QString, text);
        QFETCH(QString, accepted);
        // A refusal is an empty optional, not an empty string. value_or turns it into the table's
        // "-", so a check that wrongly returned an empty text would still fail the comparison.
        const std::optional<QString> got = TypedHex::Check(text, TypedHex::Shape(shape));
        QCOMPARE(got.value_or(QStringLiteral("-")), accepted);
        // Stripping "0x" changes the local copy of accepted, so this has to follow the comparison
        // above. QByteArray::fromHex skips the blanks that remain: "0x01 0x02" becomes "01 02" and
        // then the bytes 01 and 02.
        if (got) {
            // Each typed byte arrives once and unchanged.
            QCOMPARE(HexDecode0x(got->toLatin1()), QByteArray::fromHex(accepted.remove("0x").toLatin1()));
        }
    }

    // Expected frames are written out by hand: fb, the number of payload bytes, 00, then the
    // payload. A local payload starts with the command byte. A remote one starts with 0c 00, then
    // the command, the address and the arguments. In "fb06000c0001030201" the six payload bytes
    // are 0c 00, command 01 and address 03 02 01.
    void builtFramesFollowTheFields_data()
    {
        QTest::addColumn<QString>("radio");   // MAC of the selected radio; empty: none selected
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("frameType");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("expected");

        // The frame type numbers belong to the "API" list, so these rows use ConsoleLayout names,
        // while the transparent rows at the end pass plain 0 for their single entry.
        const QString api = QStringLiteral("API");
        const QString none;
        using C = ConsoleLayout;
        // Eight payload bytes, hence the 08. The three rows that use it expect the same bytes
        // whatever radio is selected.
        const char* const enter = "fb0800444e544346470d0a";
        // The API-mode entry's text has no command byte, so it is never wrapped for a
        // remote radio (the wrapper would put an address byte in the command's place).
        QTest::newRow("enter, local") << kLocal << api << int(C::EnterProtocol) << QStringList() << QByteArray(enter) << "0x10";
        QTest::newRow("enter, remote") << kRemote << api << int(C::EnterProtocol) << QStringList() << QByteArray(enter) << "0x10";
        QTest::newRow("enter, no radio") << none << api << int(C::EnterProtocol) << QStringList() << QByteArray(enter) << "0x10";
        QTest::newRow("exit, local") << kLocal << api << int(C::ExitProtocol) << QStringList() << QByteArray("fb010001") << "";
        QTest::newRow("exit, remote") << kRemote << api << int(C::ExitProtocol) << QStringList()
                                      << QByteArray("fb06000c0001030201") << "";
        // No radio yet: a remote frame without address bytes.
        QTest::newRow("exit, no radio") << none << api << int(C::ExitProtocol) << QStringList()
                                        << QByteArray("fb03000c0001") << "";
        // Entry 2 of the phase list becomes the byte 02 behind command 05, and the text follows as
        // it was typed: 41 42 for "AB". That makes four payload bytes.
        QTest::newRow("long data") << kLocal << api << int(C::TxLongData)
                                   << QStringList{"choose TXLongDataLayout/conBroadcastPhaseIDDropList 2",
                                                  "type TXLongDataLayout/conDataToTransmitDocEdit AB"}
                                   << QByteArray("fb04000502" "4142") << "";
        // One typed character becomes two bytes, c3 a9, and the length counts bytes, not
        // characters: 0c 00, 05, the address, phase 00 and the two bytes make nine. This row also
        // takes the branch in Step for keys outside ASCII.
        QTest::newRow("long data, UTF-8, remote")
            << kRemote << api << int(C::TxLongData)
            << QStringList{QString::fromUtf8("type TXLongDataLayout/conDataToTransmitDocEdit \u00e9")}
            << QByteArray("fb09000c0005030201" "00" "c3a9") << "";
        // With no text the command still goes out by itself, so the payload is the single byte 07.
        QTest::newRow("redux, empty") << kLocal << api << int(C::TxReduxData) << QStringList() << QByteArray("fb010007")
                                      << "";
        // The Return key ends up as a lone 0a between the two letters. No carriage return is added
        // in API mode, unlike in the transparent rows below.
        QTest::newRow("redux, two lines") << kLocal << api << int(C::TxReduxData)
                                          << QStringList{"type TXReduxDataLayout/conDataToTransmitDocEdit H\ni"}
                                          << QByteArray("fb040007480a69") << "";
        const QString vmTail = QStringLiteral("( 0x[0-F]{2})*");
        // Refused text does not suppress the frame: command 0e is built with no data behind it.
        // The bar row below ends the same way.
        QTest::newRow("vm, two blanks") << kLocal << api << int(C::VmExecute)
                                        << QStringList{"type VMExecuteLayout/conCommandToTransmitDocEdit 0x01  0x02"}
                                        << QByteArray("fb01000e") << "0x1e" + vmTail;
        // The option sets the top bit of the command, 0e becoming 8e. The expected reply still
        // starts with 0x1e, so the reply pattern must not be derived from the changed command
        // byte.
        QTest::newRow("vm, MAC in reply") << kLocal << api << int(C::VmExecute)
                                          << QStringList{"click VMExecuteLayout/includeMacOption",
                                                         "type VMExecuteLayout/conCommandToTransmitDocEdit 0x01 0x02"}
                                          << QByteArray("fb03008e0102") << "0x1e" + vmTail;
        // The tab is typed as a key here, so the multi-line field has to take it as text instead
        // of moving the focus.
        QTest::newRow("vm, tab") << kLocal << api << int(C::VmExecute)
                                 << QStringList{"type VMExecuteLayout/conCommandToTransmitDocEdit 0x01\t0x02"}
                                 << QByteArray("fb03000e0102") << "0x1e" + vmTail;
        QTest::newRow("vm, line end") << kLocal << api << int(C::VmExecute)
                                      << QStringList{"type VMExecuteLayout/conCommandToTransmitDocEdit 0x01\n0x02"}
                                      << QByteArray("fb03000e0102") << "0x1e" + vmTail;
        QTest::newRow("vm, bar") << kLocal << api << int(C::VmExecute)
                                 << QStringList{"type VMExecuteLayout/conCommandToTransmitDocEdit 0x|1"}
                                 << QByteArray("fb01000e") << "0x1e" + vmTail;
        // A remote reply has the top bit set: 0x1e becomes 0x9e. The digits typed as "0xAB" come
        // out in lower case in the frame.
        QTest::newRow("vm, remote") << kRemote << api << int(C::VmExecute)
                                    << QStringList{"type VMExecuteLayout/conCommandToTransmitDocEdit 0xAB"}
                                    << QByteArray("fb07000c000e030201ab") << "0x9e" + vmTail;
        QTest::newRow("reset") << kLocal << api << int(C::ResetCommand) << QStringList() << QByteArray("fb02000200") << "";
        // The reset's argument 00 comes after the address, not directly after the command. Seven
        // payload bytes: 0c 00, 02, 03 02 01, 00.
        QTest::newRow("reset, remote") << kRemote << api << int(C::ResetCommand) << QStringList()
                                       << QByteArray("fb07000c000203020100") << "";
        // List entry 1 gives the location byte 01, and the typed pair gives the offset 11 and the
        // size 01. The three rows that follow share these steps and differ only in the radio.
        const QStringList readRam = {"choose DeviceLayout/conRegisterTypeDropList 1",
                                     "type DeviceLayout/conRegisterInfoLineEdit 0x11 0x01"};
        QTest::newRow("read") << kLocal << api << int(C::ReadCommand) << readRam << QByteArray("fb0400030111" "01")
                              << "0x13" + kReadTail;
        // Nine payload bytes: 0c 00, command 03, address 03 02 01, then location, offset and size.
        QTest::newRow("read, remote") << kRemote << api << int(C::ReadCommand) << readRam
                                      << QByteArray("fb09000c0003030201011101") << "0x93" + kReadTail;
        // Having no radio selected counts as remote: the frame has the wrapper and the reply is
        // expected with 0x93, but the address bytes are left out, so the length falls from 09 to
        // 06.
        QTest::newRow("read, no radio") << none << api << int(C::ReadCommand) << readRam
                                        << QByteArray("fb06000c0003011101") << "0x93" + kReadTail;
        // Pasted rather than typed, because the Tab key in a one-line field normally moves the
        // focus and would never reach the text.
        QTest::newRow("read, EEPROM, tab pasted") << kLocal << api << int(C::ReadCommand)
                                                  << QStringList{"choose DeviceLayout/conRegisterTypeDropList 2",
                                                                 "paste DeviceLayout/conRegisterInfoLineEdit 0x11\t0x01"}
                                                  << QByteArray("fb04000302" "1101") << "0x13" + kReadTail;
        // The field takes nine characters: a tenth is refused, typed or pasted.
        QTest::newRow("read, info too long") << kLocal << api << int(C::ReadCommand)
                                             << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x11 0x0123"}
                                             << QByteArray("fb04000300" "1101") << "0x13" + kReadTail;
        // A pair that fails the check is sent as 00 00, both bytes together. The valid second byte
        // 01 is not kept, because it would otherwise be paired with an offset nobody typed.
        QTest::newRow("read, info invalid") << kLocal << api << int(C::ReadCommand)
                                            << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x1 0x01"}
                                            << QByteArray("fb04000300" "0000") << "0x13" + kReadTail;
        QTest::newRow("read, info with a bar") << kLocal << api << int(C::ReadCommand)
                                               << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x|1 0x01"}
                                               << QByteArray("fb04000300" "0000") << "0x13" + kReadTail;
        // The data field accepts joined bytes, so "0x0a0x0b 0x0c" gives 0a 0b 0c. The location
        // stays 00 by default, and the payload is 04 00 20 03 plus those three bytes, seven in
        // all.
        QTest::newRow("write") << kLocal << api << int(C::WriteCommand)
                               << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x20 0x03",
                                              "type DeviceLayout/conRegisterContentLineEdit 0x0a0x0b 0x0c"}
                               << QByteArray("fb070004002003" "0a0b0c") << "0x14";
        // Only the data is dropped when its last byte is incomplete, including the valid 0a before
        // it. Offset 20 and size 03 stay as typed, so the size byte is not recomputed from the
        // data.
        QTest::newRow("write, data invalid") << kLocal << api << int(C::WriteCommand)
                                             << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x20 0x03",
                                                            "type DeviceLayout/conRegisterContentLineEdit 0x0a 0x0"}
                                             << QByteArray("fb0400040020" "03") << "0x14";
        // Ten payload bytes, written as 0a: the wrapper, command and address take six, then
        // location 00, offset 20, size 01 and the byte ff.
        QTest::newRow("write, remote") << kRemote << api << int(C::WriteCommand)
                                       << QStringList{"type DeviceLayout/conRegisterInfoLineEdit 0x20 0x01",
                                                      "type DeviceLayout/conRegisterContentLineEdit 0xff"}
                                       << QByteArray("fb0a000c0004030201002001ff") << "0x94";
        QTest::newRow("transfer") << kLocal << api << int(C::TransfertCommand)
                                  << QStringList{"choose DeviceLayout/conTransfertDropList 2"} << QByteArray("fb02000b02")
                                  << "0x1b";
        // Without a choice the list stands at its first entry, which is sent as 00.
        QTest::newRow("transfer, first by default") << kLocal << api << int(C::TransfertCommand) << QStringList()
                                                    << QByteArray("fb02000b00") << "0x1b";
        // Six setting bytes follow command 0a. With nothing chosen they are 01 01 05 01 00 0a.
        QTest::newRow("dyn, defaults") << kLocal << api << int(C::DynConfig) << QStringList()
                                       << QByteArray("fb07000a010105010" "00a") << "0x1a";
        // Entries are positions, not the bytes sent: entry 30 of the sequence list is 31 (1f) and
        // entry 6 of the duty-cycle list is 80 (50). The two lists left alone keep 01 each, which
        // gives 02 01 1f 01 01 50.
        QTest::newRow("dyn, chosen") << kLocal << api << int(C::DynConfig)
                                     << QStringList{"choose DYNConfigLayout/conPhaseOutDropList 1",
                                                    "choose DYNConfigLayout/conNumSeqDropList 30",
                                                    "choose DYNConfigLayout/conReduxDropList 1",
                                                    "choose DYNConfigLayout/conDutyCycleDivDropList 6"}
                                     << QByteArray("fb07000a02011f010150") << "0x1a";
        // A script goes out with its own button: there is no frame to send.
        QTest::newRow("script") << kLocal << api << int(C::ScriptConsole) << QStringList() << QByteArray() << "";
        QTest::newRow("script, remote") << kRemote << api << int(C::ScriptConsole) << QStringList() << QByteArray()
                                        << "";

        const QString transparent = QStringLiteral("TRANSPARENT");
        // The line framing adds CR LF; "ADD CR LF" changes nothing in the frame.
        QTest::newRow("transparent") << kLocal << transparent << 0
                                     << QStringList{"type TransparentLayout/conDataToTransmitDocEdit 0x41 0x42"}
                                     << QByteArray("41420d0a") << "";
        // A remote radio makes no difference in this mode: the bytes go out without header,
        // wrapper or address.
        QTest::newRow("transparent, no ADD CR LF")
            << kRemote << transparent << 0
            << QStringList{"click TransparentLayout/autoAddCrLfOption",
                           "type TransparentLayout/conDataToTransmitDocEdit 0x41 0x42"}
            << QByteArray("41420d0a") << "";
        // Text that is no hexadecimal contributes nothing, and what remains is the line end alone.
        QTest::newRow("transparent, no hex") << kLocal << transparent << 0
                                             << QStringList{"type TransparentLayout/conDataToTransmitDocEdit AB"}
                                             << QByteArray("0d0a") << "";
    }

    void builtFramesFollowTheFields()
    {
        QFETCH(QString, radio);
        QFETCH(QString, mode);
        QFETCH(int, frameType);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, frame);
        QFETCH(QString, expected);
        // Only rows that leave API mode need the simulated radio. The others run without a link,
        // since building a frame does not require one.
        Start(ConsoleTest::TwoRadios(), mode != QLatin1String("API"));
        if (!radio.isEmpty())
            rig->Select(radio);
        if (mode != QLatin1String("API"))
            rig->ChooseMode(mode);
        // The frame type is chosen after the radio and the mode because both can refill the list.
        // The steps come last, as they act on the panel that belongs to the chosen type.
        rig->ChooseFrameType(frameType);
        for (const QString& step : steps)
            Step(*rig, step);
        QCOMPARE(FrameHex(rig->Frame()), frame);
        QCOMPARE(rig->Console().expectedResponse, expected);
        // Shown in lower case, one "0x" token per byte.
        QCOMPARE(rig->Frame(), QString::fromLatin1(HexEncode0x(QByteArray::fromHex(frame))));
        // The frame column holds hexadecimal digits, two per byte: "41420d0a" has eight digits and
        // the label must read 4. The line end is therefore part of the count.
        if (mode == QLatin1String("TRANSPARENT"))
            QCOMPARE(rig->Find<QLabel>("nbCharCountLabel")->text(), QString::number(frame.size() / 2));
    }

    // Checks the length limit from the user's side: a full field ignores further keys, and a
    // character has to be deleted before another one fits.
    void registerInfoKeepsNineCharacters()
    {
        Start();
        rig->Select(kLocal);
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        auto* info = rig->FindIn<QLineEdit>("DeviceLayout", "conRegisterInfoLineEdit");
        QCOMPARE(info->text(), QString("0x00 0x00"));
        QCOMPARE(info->toolTip(), QString("0x?? 0x?? = Register Offset & Size"));
        info->setFocus();
        // The caret goes behind the last character, so the key that follows would add a tenth one.
        // It is refused, and the existing text is neither shifted nor overwritten.
        QTest::keyClick(info, Qt::Key_End);
        QTest::keyClick(info, Qt::Key_5);
        QCOMPARE(info->text(), QString("0x00 0x00"));
        // Removing the last 0 leaves eight characters, so the 5 now fits and the size becomes 05.
        // The frame follows with offset 00 and size 05.
        QTest::keyClick(info, Qt::Key_Backspace);
        QTest::keyClick(info, Qt::Key_5);
        QCOMPARE(info->text(), QString("0x00 0x05"));
        QCOMPARE(FrameHex(rig->Frame()), QByteArray("fb04000300" "0005"));
    }

    void frameTypesShowTheirPanels()
    {
        // The link is needed for the mode changes in the second half of this test.
        Start(ConsoleTest::TwoRadios(), true);
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        auto* switcher = rig->Find<LayoutSwitcherCtrl>("conFrameTypeSwitcher");
        // Before a radio is chosen: the list as the console starts, the first entry's panel.
        QCOMPARE(types->count(), 11);
        // Before a radio is selected the entry reads "Read command". Afterwards the visible text
        // is "ReadCommand" and the older wording is kept as the entry's data, so code that looks
        // up an entry has to know which of the two it compares.
        QCOMPARE(types->itemText(6), QString("Read command"));
        QCOMPARE(switcher->Child(switcher->current)->objectName(), QString("EnterProtocolLayout"));
        QCOMPARE(rig->Find<QLabel>("conRadioNameStaticText")->text(), QString("(Select a radio)"));

        rig->Select(kLocal);
        const QStringList apiTexts = {"Enter protocol mode command", "Exit protocol mode command", "TX long data command",
                                      "TX redux data command", "VM execute command", "Reset command", "ReadCommand",
                                      "WriteCommand", "TransfertCommand", "DynConfigCommand", "Script Command"};
        // One panel name per list position. Reset, read, write and transfer share DeviceLayout, so
        // the panel alone does not tell which command is being built.
        const char* const panels[] = {"EnterProtocolLayout", "ExitProtocolLayout", "TXLongDataLayout", "TXReduxDataLayout",
                                      "VMExecuteLayout", "DeviceLayout", "DeviceLayout", "DeviceLayout", "DeviceLayout",
                                      "DYNConfigLayout", "ScriptCommandLayout"};
        const char* const shots[] = {"enter", "exit", "txlongdata", "txreduxdata", "vmexecute", "reset",
                                     "read", "write", "transfert", "dynconfig", "script"};
        QStringList texts;
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i);
        QCOMPARE(texts, apiTexts);
        // Checked apart from the visible texts, because the data is what stays the same when the
        // wording on screen differs.
        QCOMPARE(types->itemData(6).toString(), QString("Read command"));
        QCOMPARE(types->itemData(9).toString(), QString("DYN config command"));
        QCOMPARE(rig->Find<QLabel>("conRadioNameStaticText")->text(), QString("r1"));
        QCOMPARE(rig->Find<QLabel>("conRadioMacStaticText")->text(), QString("0.0.0.1"));
        QCOMPARE(rig->Find<QLabel>("conRadioStateStaticText")->text(), QString("GATEWAY"));
        // The bound equals the number of entries checked above and the length of both arrays, so
        // the three have to change together.
        for (int i = 0; i < 11; ++i) {
            rig->ChooseFrameType(i);
            QCOMPARE(switcher->Child(switcher->current)->objectName(), QString(panels[i]));
            // isVisible also requires every parent to be shown, whereas isHidden asks only about
            // the widget itself. The panel therefore has to be really on screen, and the byte
            // count has to be hidden in its own right.
            QVERIFY(switcher->Child(switcher->current)->isVisible());
            QVERIFY(rig->Find<QWidget>("nbCharLabel")->isHidden());
            AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-frame-") + shots[i]);
        }

        // Every radio selection leaves the "API" list with its eleven entries, the remote
        // one included; the chosen position stays.
        rig->ChooseFrameType(ConsoleLayout::WriteCommand);
        // Choosing the other radio must rebuild the frame as well as keep the position: the write
        // command now has the wrapper and the address 03 02 01, followed by three zero bytes for
        // the untouched fields.
        rig->Select(kRemote);
        QCOMPARE(types->count(), 11);
        QCOMPARE(types->currentIndex(), int(ConsoleLayout::WriteCommand));
        QCOMPARE(FrameHex(rig->Frame()), QByteArray("fb09000c0004030201000000"));

        // TRANSPARENT: one entry, its panel, the byte count; "EOB :" is hidden.
        rig->ChooseMode("TRANSPARENT");
        QCOMPARE(rig->Context().linkMode, QString("TRANSPARENT"));
        QCOMPARE(types->count(), 1);
        QCOMPARE(types->itemText(0), QString("Normal"));
        QCOMPARE(switcher->Child(switcher->current)->objectName(), QString("TransparentLayout"));
        QVERIFY(rig->Find<QWidget>("nbCharLabel")->isVisible());
        // Nothing has been typed yet, so the two bytes are the CR LF of the line framing. The
        // three bytes typed below raise the count to 5.
        QCOMPARE(rig->Find<QLabel>("nbCharCountLabel")->text(), QString("2"));
        QVERIFY(rig->Find<QWidget>("eobEnableOption")->isHidden());
        Step(*rig, "type TransparentLayout/conDataToTransmitDocEdit 0x48 0x49 0x21");
        QCOMPARE(rig->Find<QLabel>("nbCharCountLabel")->text(), QString("5"));
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-transparent"));

        // MODBUS: the list stays as it was, and no panel changes the frame.
        rig->ChooseMode("MODBUS");
        QCOMPARE(types->count(), 1);
        // Taken after the switch to MODBUS. Choosing the entry and typing a byte would both
        // rebuild the frame in TRANSPARENT mode; here the text must stay exactly as it was.
        const QString frame = rig->Frame();
        rig->ChooseFrameType(0);
        Step(*rig, "type TransparentLayout/conDataToTransmitDocEdit 0x01");
        QCOMPARE(rig->Frame(), frame);
        // Back in "API", all eleven again, and the remote radio leaves out nothing.
        rig->ChooseMode("API");
        QCOMPARE(types->count(), 11);
    }

    void remoteRadiosLoseTheDynEntryOnlyOutsideTheApiList()
    {
        // Start needs the link here because a mode is chosen from the list.
        Start(ConsoleTest::TwoRadios(), true);
        rig->Select(kLocal);
        rig->ChooseMode("MODBUS");
        auto* types = rig->Find<QComboBox>("conFrameTypeDropList");
        // Selecting a radio refills the list even in MODBUS, this time with the full set less the
        // one entry, hence ten.
        rig->Select(kRemote);
        QCOMPARE(types->count(), 10);
        QCOMPARE(types->findData("DYN config command"), -1);
        rig->Select(kLocal);
        QCOMPARE(types->count(), 11);
        // The entry returns at the end, at position 10, while the "API" list has it at 9. Outside
        // that list a position must not be used to recognise a frame type; the entry's data is
        // what identifies it.
        QCOMPARE(types->itemData(10).toString(), QString("DYN config command"));
    }

    void addressOfTheSelectedRadio_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("exitFrame");
        QTest::addColumn<QByteArray>("readFrame");
        QTest::newRow("four parts") << "10.1.2.3" << "0x03 0x02 0x01" << QByteArray("fb06000c0001030201")
                                    << QByteArray("fb09000c0003030201000000");
        // Each part is reduced to its low byte: 300 is 0x12c, so 2c is sent. The MAC still counts
        // as having four parts, and frames are built for it.
        QTest::newRow("part above 255") << "10.1.2.300" << "0x2c 0x02 0x01" << QByteArray("fb06000c00012c0201")
                                        << QByteArray("fb09000c00032c0201000000");
        // Not four parts: no address, and so no frame at all; a short address would move
        // the command's arguments into the address.
        QTest::newRow("an empty part") << "10..2.3" << "" << QByteArray() << QByteArray();
        // An empty array in the frame columns stands for "no frame", and the test uses that to
        // decide whether the refusal message has to be checked.
        QTest::newRow("three parts") << "10.2.3" << "" << QByteArray() << QByteArray();
        QTest::newRow("five parts") << "10.1.2.3.4" << "" << QByteArray() << QByteArray();
    }

    void addressOfTheSelectedRadio()
    {
        QFETCH(QString, mac);
        QFETCH(QString, address);
        QFETCH(QByteArray, exitFrame);
        QFETCH(QByteArray, readFrame);
        // The second radio takes its MAC from the row. Its id 5 is what the message names as "r5",
        // and it differs from its position in the list so that the two cannot be confused.
        Start({Radio(1, "0.0.0.1", "GATEWAY", "LOCAL"), Radio(5, mac, "NODE", "REMOTE")});
        rig->Select(mac);
        QCOMPARE(rig->Console().remoteAddress, address);
        QCOMPARE(rig->Console().location, QString("REMOTE"));
        QCOMPARE(rig->Console().radioId, 5);
        const QString why = "No frame built: the MAC " + mac + " of radio r5 is not four numbers, so it has no "
                            "address to send to.";
        // Two commands are tried because they differ in what follows the address: exit has no
        // arguments, while read has three bytes that must stay behind it.
        rig->ChooseFrameType(ConsoleLayout::ExitProtocol);
        QCOMPARE(FrameHex(rig->Frame()), exitFrame);
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        QCOMPARE(FrameHex(rig->Frame()), readFrame);
        // Rows with a usable address end here. What follows concerns only a MAC from which no
        // address can be made.
        if (!readFrame.isEmpty())
            return;
        QCOMPARE(rig->Status(), why);
        // SEND has nothing to send and says why (no link here: a write would have failed).
        rig->Context().statusBar->clear();
        // The status bar was emptied just before, so the text checked next has to come from this
        // click and cannot be left over from choosing the frame type.
        rig->Click("conSendFrameBtn");
        QCOMPARE(rig->Status(), why);
        // A refused send must leave no trace in the traffic list either, which would otherwise
        // show a frame that never went out.
        QCOMPARE(rig->Traffic().Entries().size(), std::size_t(0));
        // The API-mode entry has no address and stays a local frame.
        rig->ChooseFrameType(ConsoleLayout::EnterProtocol);
        QCOMPARE(FrameHex(rig->Frame()), QByteArray("fb0800444e544346470d0a"));
    }

    // Every drop list of every builder, and the frame-type list, opened with a click and
    // an entry clicked in the popup; the resulting frame follows each choice.
    void everyBuilderListChosenWithTheMouse_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::newRow("local") << kLocal;
        QTest::newRow("remote") << kRemote;
    }

    void everyBuilderListChosenWithTheMouse()
    {
        QFETCH(QString, radio);
        Start();
        rig->Select(radio);
        // The expected frame of a command, by hand: the remote wrapper, then the DNT frame.
        const auto frame = [&](const char* command, const QByteArray& arguments) {
            // The remote form puts 0c 00 before the command and the address between command and
            // arguments; the local form simply joins the two.
            const QByteArray payload = radio == kRemote ? "0c00" + QByteArray(command) + "030201" + arguments
                                                        : QByteArray(command) + arguments;
            // The length counts payload bytes, so the digits are halved, and it is padded to two
            // digits. For the remote radio, command 05 with argument 02 gives fourteen digits,
            // seven bytes, and so "fb0700" followed by the payload.
            return "fb" + QByteArray::number(payload.size() / 2, 16).rightJustified(2, '0') + "00" + payload;
        };
        const auto byte = [](int v) { return QByteArray::number(v, 16).rightJustified(2, '0'); };
        // An empty result means that the click worked. A failure is prefixed with the list's name,
        // since the same line serves many lists and the position in the source would not tell them
        // apart.
        const auto click = [&](const char* panel, const char* list, int entry) {
            const QString failure = ConsoleTest::ClickEntry(rig->FindIn<QComboBox>(panel, list), entry);
            return failure.isEmpty() ? failure : QString::fromLatin1(list) + ": " + failure;
        };
// This is a macro because QVERIFY2 returns from the function it stands in. Inside a lambda or
// helper it would leave only that, and the test would go on after a failed click.
#define CLICK(panel, list, entry)                                                                                      \
    do {                                                                                                               \
        const QString failure = click(panel, list, entry);                                                             \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                              \
    } while (false)

        rig->ChooseFrameType(ConsoleLayout::TxLongData);
        for (int phase = 0; phase < 4; ++phase) {
            // The frame is compared after every click, not just at the end, so a list that shows
            // the new entry without rebuilding the frame is caught at that entry.
            CLICK("TXLongDataLayout", "conBroadcastPhaseIDDropList", phase);
            QCOMPARE(FrameHex(rig->Frame()), frame("05", byte(phase)));
        }
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        for (int location = 0; location < 3; ++location) {
            CLICK("DeviceLayout", "conRegisterTypeDropList", location);
            // Only the location byte changes; the two zero bytes are the offset and size of the
            // untouched register field.
            QCOMPARE(FrameHex(rig->Frame()), frame("03", byte(location) + "0000"));
        }
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-read-eeprom-") + QTest::currentDataTag());
        rig->ChooseFrameType(ConsoleLayout::WriteCommand);
        // The loop above left the list at its third location. Writing offers one location only, so
        // the list shrinks to a single entry and the frame must return to location 00 instead of
        // keeping 02.
        CLICK("DeviceLayout", "conRegisterTypeDropList", 0);
        QCOMPARE(rig->FindIn<QComboBox>("DeviceLayout", "conRegisterTypeDropList")->count(), 1);
        QCOMPARE(FrameHex(rig->Frame()), frame("04", "000000"));
        rig->ChooseFrameType(ConsoleLayout::TransfertCommand);
        for (int transfer = 0; transfer < 4; ++transfer) {
            CLICK("DeviceLayout", "conTransfertDropList", transfer);
            QCOMPARE(FrameHex(rig->Frame()), frame("0b", byte(transfer)));
        }
        // Back to reading: the location list is filled again and still opens.
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        CLICK("DeviceLayout", "conRegisterTypeDropList", 1);
        QCOMPARE(FrameHex(rig->Frame()), frame("03", "010000"));

        rig->ChooseFrameType(ConsoleLayout::DynConfig);
        // The two lists run in parallel, entry for value, and need the same length: the loop
        // counts entries and reads values at the same index.
        struct DynList {
            const char* name;
            QList<int> entries;   // clicked in turn
            QList<int> values;    // the byte each entry stands for
        };
        // The order of the rows is the order of the bytes in the frame, since a row's index is
        // also its index in the array of current values below.
        const DynList lists[] = {
            {"conPhaseOutDropList", {0, 1, 2, 3}, {1, 2, 3, 4}},
            {"conPhaseInDropList", {0, 1, 2, 3}, {1, 2, 3, 4}},
            {"conNumSeqDropList", {0, 15, 30}, {1, 16, 31}},
            {"conNumSeqReduxEditInt", {0}, {1}},
            {"conReduxDropList", {0, 1}, {0, 1}},
            {"conDutyCycleDivDropList", {0, 1, 2, 3, 4, 5, 6}, {1, 2, 5, 10, 20, 40, 80}},
        };
        // Holds what the frame should contain at the moment. It is compared once before any click,
        // so a wrong default is not blamed on the first list.
        QList<int> values = {1, 1, 5, 1, 0, 10};   // the defaults
        QCOMPARE(FrameHex(rig->Frame()), frame("0a", "010105010" "00a"));
        // Choices add up, as each list stays at its last entry while the next one is tried. After
        // the first list the bytes are 04 01 05 01 00 0a, so a click that disturbs another list's
        // setting shows up too.
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < lists[l].entries.size(); ++i) {
                CLICK("DYNConfigLayout", lists[l].name, lists[l].entries[i]);
                values[l] = lists[l].values[i];
                QByteArray arguments;
                for (int v : values)
                    arguments += byte(v);
                QCOMPARE(FrameHex(rig->Frame()), frame("0a", arguments));
            }
        }

        // The scripts are in place before their panel is chosen, so that its list has two entries
        // to open. mkpath also succeeds when the folder already exists.
        QDir().mkpath(ConsoleLayout::ScriptFolder());
        WriteFile(QDir(ConsoleLayout::ScriptFolder()).filePath("one"), "0xfb 0x02 0x00 0x02 0x00");
        WriteFile(QDir(ConsoleLayout::ScriptFolder()).filePath("two"), "0xfb 0x02 0x00 0x02 0x00");
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        // Goes from the second entry to the first, so both are clicked. The files hold a complete
        // frame each, yet the resulting-frame field must stay empty for either.
        for (int script = 1; script >= 0; --script) {
            CLICK("ScriptCommandLayout", "scriptCommandDroplist", script);
            QCOMPARE(rig->Frame(), QString());
        }
#undef CLICK
    }

    // The option works on what is shown, not on what is kept: entries hidden for the remote radio
    // are all there again for the local one.
    void addressFilterForRemoteRadiosOnly()
    {
        Start();
        auto* option = rig->Find<QCheckBox>("conAddressSelectedOption");
        TrafficView& view = rig->Traffic();
        rig->Select(kRemote);
        QVERIFY(option->isEnabled());
        // Both are remote read frames that differ only in the address: 03 02 01 is the selected
        // radio, 28 1e 14 another one.
        const QByteArray mine = QByteArray::fromHex("fb09000c0003030201011101");
        const QByteArray other = QByteArray::fromHex("fb09000c0003281e14011101");
        // The first argument is the direction: 0 is shown as "out", 1 as "in".
        rig->Console().AddEntry(0, mine);
        rig->Console().AddEntry(0, other);
        ConsoleTest::Click(option);
        QVERIFY(option->isChecked());
        QCOMPARE(view.ShownText(), "out :" + QString::fromLatin1(HexEncode0x(mine)));
        // The filter holds for what comes next, too.
        rig->Console().AddEntry(1, other);
        // A received frame in which the selected radio's address 03 02 01 does not occur, so the
        // filter has to leave it out as well.
        rig->Console().AddEntry(1, QByteArray::fromHex("fb0a002d00e1130111010a"));
        // New entries reach the view in batches; reading the text without flushing first could
        // miss those just added and let the check pass for the wrong reason.
        view.Flush();
        QCOMPARE(view.ShownText(), view.DisplayText());
        // No line break means one line: the entry accepted before the filter was switched on.
        QCOMPARE(view.ShownText().count('\n'), 0);

        // A local radio shows everything; the option is unchecked and cannot be changed.
        rig->Select(kLocal);
        QVERIFY(!option->isChecked());
        QVERIFY(!option->isEnabled());
        // Three line breaks separate four lines, which are all the entries added above, in both
        // directions.
        QCOMPARE(view.ShownText().count('\n'), 3);
    }

    void showingTheConsoleAgainFormatsNothingAgain()
    {
        Start();
        rig->Select(kRemote);
        for (int i = 0; i < 50; ++i)
            rig->Console().AddEntry(i % 2, QByteArray::fromHex("fb09000c0003030201011101"));
        // Everything pending is formatted before the counter is installed. Otherwise that work
        // would be counted against showing the console.
        rig->Traffic().Flush();
        int formatted = 0;
        rig->Traffic().WhenPainted = [&](qsizetype) { ++formatted; };
        // Showing the console and selecting the radio that is already selected change nothing in
        // the text, so neither may format the fifty entries again.
        rig->ShowConsole();
        rig->Select(kRemote);
        QCOMPARE(formatted, 0);
        // What it shows changes: formatted once.
        rig->Click("decOption");
        QCOMPARE(formatted, 1);
        // Clearing empties what is shown at once; no flush is needed before reading it.
        rig->Click("conClearDataReceivedBtn");
        QCOMPARE(rig->Traffic().ShownText(), QString());
    }

    // Resizing the window wraps the traffic anew: the character that began the top row is
    // still on it, inside a tall entry too, and a caret that was in sight stays in sight (where
    // both no longer fit, the caret's row comes last in sight). A caret the user scrolled
    // away from stays where it is.
    void resizeKeepsTheReadingPlace_data()
    {
        // The rows place the caret at the edge of the view, inside it and outside it, because the
        // resize treats these three cases differently.
        QTest::addColumn<int>("up");       // Up presses after Down x70 from the top
        QTest::addColumn<int>("wheel");    // then notches of the wheel away from the end
        QTest::addColumn<bool>("caretInSight");
        QTest::newRow("caret on the bottom row") << 0 << 0 << true;
        QTest::newRow("caret mid-view") << 10 << 0 << true;
        QTest::newRow("caret scrolled out of sight") << 0 << 2 << false;
    }

    void resizeKeepsTheReadingPlace()
    {
        QFETCH(int, up);
        QFETCH(int, wheel);
        QFETCH(bool, caretInSight);
        Start();
        // The option may start checked, and a click toggles it. Clicking without looking first
        // could switch it on.
        auto* follow = rig->Find<QCheckBox>("conAnchorOption");
        if (follow->isChecked())
            ConsoleTest::Click(follow);
        // A received frame of 1003 bytes between small ones.
        for (int i = 0; i < 40; ++i)
            rig->Console().AddEntry(i % 2, QByteArray::fromHex("fb02000200") + char(i));
        // The values repeat every 251 bytes. The entry is long enough to cover many rows at every
        // width used below, so the view can begin in its middle.
        QByteArray tall(1003, '\0');
        for (int i = 0; i < tall.size(); ++i)
            tall[i] = char(i % 251);
        rig->Console().AddEntry(1, tall);
        for (int i = 0; i < 40; ++i)
            rig->Console().AddEntry(i % 2, QByteArray::fromHex("fb03000300") + char(i));
        // All entries have to be laid out before positions are measured and the caret is moved.
        rig->Traffic().Flush();

        TrafficLines* lines = rig->Traffic().Lines();
        QWidget* page = lines->viewport();
        const int rowHeight = lines->fontMetrics().lineSpacing();
        // Half a row below the margin, so the click lands safely inside the first row rather than
        // on its edge. Ctrl+Home then puts the caret at the very beginning, wherever the view
        // stood.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(TrafficLines::margin + 1, TrafficLines::margin + rowHeight / 2));
        QTest::keyClick(lines, Qt::Key_Home, Qt::ControlModifier);
        // Seventy rows lead past the forty small entries and well into the tall one, and the view
        // follows the caret, which ends on the bottom row.
        for (int i = 0; i < 70; ++i)
            QTest::keyClick(lines, Qt::Key_Down);
        // Moving up by fewer rows than the view shows shifts the caret without scrolling, so it
        // ends inside the view.
        for (int i = 0; i < up; ++i)
            QTest::keyClick(lines, Qt::Key_Up);
        for (int i = 0; i < wheel; ++i) {
            const QPoint at = page->rect().center();
            // An angle of 120 is one notch of a usual wheel, and positive means away from the end.
            // The wheel scrolls the view and leaves the caret behind, which takes it out of sight.
            QWheelEvent turn(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(page, &turn);
        }
        // The first character of the top row, the row a character is on (-1 out of sight),
        // and whether the caret is wholly in sight.
        const auto topCharacter = [&] { return lines->OffsetAt(QPoint(TrafficLines::margin, TrafficLines::margin + 1)); };
        // Whole rows only, through the integer division: with 192 pixels between the margins and
        // rows of 15 it is 12, and the strip left over at the bottom does not count.
        const auto shownRows = [&] { return (page->height() - 2 * TrafficLines::margin) / rowHeight; };
        const auto rowOf = [&](int offset) {
            // An empty rectangle stands for a character out of sight. It is tested first, because
            // its coordinates would otherwise yield a row number that means nothing.
            const QRect at = lines->CharacterRect(offset);
            return at.isEmpty() ? -1 : (at.top() - TrafficLines::margin) / rowHeight;
        };
        const auto caretRect = [&] { return lines->CharacterRect(lines->CursorOffset()); };
        // A rectangle alone is not enough: a caret on the cut-off row at the bottom has one too.
        // Its lower edge must lie within the last whole row.
        const auto caretShown = [&] {
            const QRect at = caretRect();
            return !at.isEmpty() && at.bottom() < TrafficLines::margin + shownRows() * rowHeight;
        };
        // Entries count from 0 and forty small ones come first, so the tall one is number 40. In
        // hexadecimal a byte takes five characters, "0x" with two digits and a blank, so its 1003
        // bytes fill about 5015; the 400 taken off keep the top row clear of its end.
        const int tallStart = lines->LineStart(40);
        QVERIFY2(topCharacter() > tallStart && topCharacter() < tallStart + 5 * tall.size() - 400,
                 "the top row is not inside the tall entry");
        // Confirms that the key presses and wheel turns produced the case the row is named after,
        // before any resize is judged by it.
        QCOMPARE(caretShown(), caretInSight);

        // Narrower and wider, back and forth: each time the lines wrap anew.
        int kept = 0;
        // Each width differs from the one before, so each step really resizes. 1144 comes twice,
        // reached from a wider window both times.
        for (const int width : {1000, 1600, 1144, 1400, 1144}) {
            // All three are read before the resize, since afterwards the view has already been
            // laid out for the new width.
            const int before = topCharacter();
            const bool caretWasShown = caretShown();
            const int wasWidth = page->width();
            rig->Window().resize(width, rig->Window().height());
            // The new size may arrive only after events have been handled, so this waits for the
            // page to change instead of checking at once.
            QTRY_VERIFY(page->width() != wasWidth);
            const QString where = QStringLiteral("at %1 px: the top row begins at %2, the one before at %3, caret at %4")
                                      .arg(page->width()).arg(topCharacter()).arg(before).arg(lines->CursorOffset());
            // Reads as "if the caret was in sight, it still is". A caret that was out of sight is
            // free to stay there.
            QVERIFY2(caretShown() || !caretWasShown, qPrintable(where));
            // The character that began the top row may now stand in the middle of that row, since
            // the lines wrap elsewhere. Being anywhere on row 0 is enough.
            if (rowOf(before) == 0) {
                ++kept;
                continue;
            }
            // Only a caret in sight moves the view, and then by as little as shows it: the
            // caret's row comes last, the old top row just above the view.
            QVERIFY2(caretWasShown, qPrintable(where));
            QVERIFY2(rowOf(before) == -1, qPrintable(where));
            // Rows count from 0, so the last whole row is one less than their number. A caret
            // further up would mean that the view moved more than it had to.
            QVERIFY2(rowOf(lines->CursorOffset()) == shownRows() - 1, qPrintable(where));
        }
        // Ten rows above the bottom the caret has room to move down as lines wrap, so the top row
        // must hold at all five widths. On the bottom row, narrowing can push it out of sight and
        // force the view to move.
        if (up > 0)
            QCOMPARE(kept, 5);
        else
            QVERIFY(kept >= 2);   // widening leaves room for both
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("console-resize-") + QTest::currentDataTag());
    }

    void eobOptionOnlyForAGatewayInApiMode()
    {
        // The third radio is local but a node, which separates the two conditions: being local is
        // not enough for the option, the radio must be a gateway.
        Start({Radio(1, "0.0.0.1", "GATEWAY", "LOCAL"), Radio(2, "10.1.2.3", "NODE", "REMOTE"),
               Radio(3, "10.1.2.4", "NODE", "LOCAL")},
              true);
        auto* option = rig->Find<QWidget>("eobEnableOption");
        auto* label = rig->Find<QLabel>("eobEnableLabel");
        QCOMPARE(label->text(), QString("EOB :"));
        rig->Select("10.1.2.3");
        QVERIFY(option->isHidden());
        rig->Select("0.0.0.1");
        QVERIFY(option->isVisible());
        QVERIFY(label->isVisible());
        // The gateway stays selected while the mode changes and changes back, so the option has to
        // follow the mode by itself, without a new selection.
        rig->ChooseMode("TRANSPARENT");
        QVERIFY(option->isHidden());
        rig->ChooseMode("API");
        QVERIFY(option->isVisible());
        rig->Select("10.1.2.4");
        QVERIFY(option->isHidden());
    }

    void optionsAndFieldsKeptAcrossARestart()
    {
        Start();
        // The address filter can be switched on only while a remote radio is selected, so the
        // selection comes before the clicks.
        rig->Select(kRemote);
        for (const char* name : {"rsqtEobEnableOption", "conAnchorOption", "decOption", "conAddressSelectedOption"})
            rig->Click(name);
        rig->ChooseFrameType(ConsoleLayout::ScriptConsole);
        Step(*rig, "click ScriptCommandLayout/loopOption");
        Step(*rig, "click ScriptCommandLayout/eobOption");
        // The last frame type chosen is the one that is saved. The final check depends on it: the
        // panel must be DeviceLayout and not that of the script type chosen before.
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        Step(*rig, "type DeviceLayout/conRegisterInfoLineEdit 0x11 0x01");
        // The redux panel is not the current one at this point, so its text has to be saved
        // whether or not the panel is showing.
        Step(*rig, "type TXReduxDataLayout/conDataToTransmitDocEdit saved");
        // Read after the click instead of being assumed, as the test does not rely on the state
        // this option starts in.
        const bool anchor = rig->Find<QCheckBox>("conAnchorOption")->isChecked();
        // The values have to be stored while the window still exists. The first console is then
        // destroyed before the second is built, as in a real restart.
        QVERIFY(rig->Window().StoreControlValues());
        rig.reset();

        // Built directly rather than through Start, which would show the console at once; the
        // restored values are to be checked before that happens.
        rig = std::make_unique<ConsoleRig>(ConsoleTest::TwoRadios(), false);
        QVERIFY(rig->Find<QCheckBox>("rsqtEobEnableOption")->isChecked());
        QCOMPARE(rig->Find<QCheckBox>("conAnchorOption")->isChecked(), anchor);
        QVERIFY(rig->Find<QRadioButton>("decOption")->isChecked());
        // The two display options exclude each other, so restoring one has to release the other,
        // which is the default.
        QVERIFY(!rig->Find<QRadioButton>("hexOption")->isChecked());
        QVERIFY(rig->Find<QCheckBox>("conAddressSelectedOption")->isChecked());
        QVERIFY(rig->FindIn<QCheckBox>("ScriptCommandLayout", "loopOption")->isChecked());
        QVERIFY(rig->FindIn<QCheckBox>("ScriptCommandLayout", "eobOption")->isChecked());
        QCOMPARE(rig->FindIn<QLineEdit>("DeviceLayout", "conRegisterInfoLineEdit")->text(), QString("0x11 0x01"));
        QCOMPARE(rig->FindIn<QPlainTextEdit>("TXReduxDataLayout", "conDataToTransmitDocEdit")->toPlainText(),
                 QString("saved"));
        // "ADD CR LF" is switched on at every start, whatever was saved.
        QVERIFY(rig->Console().autoAddCrLfOption->isChecked());
        // The saved display mode holds for the first traffic, before the console shows;
        // the traffic itself is not kept.
        QCOMPARE(rig->Traffic().ShownText(), QString());
        // Four bytes, fb 01 00 10, shown in decimal as 251 1 0 16. The direction 1 gives the "in"
        // label.
        rig->Console().AddEntry(1, QByteArray::fromHex("fb0100" "10"));
        rig->Traffic().Flush();
        QCOMPARE(rig->Traffic().ShownText(), QString("in  :251 1 0 16"));
        // Shown with no radio chosen, the panel is the one of the saved frame type.
        rig->ShowConsole();
        auto* switcher = rig->Find<LayoutSwitcherCtrl>("conFrameTypeSwitcher");
        // The saved type was the read command, whose panel is DeviceLayout. Falling back to the
        // first entry would show EnterProtocolLayout instead.
        QCOMPARE(switcher->Child(switcher->current)->objectName(), QString("DeviceLayout"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots in the order
// they are declared. The .moc include below is required because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestConsoleFrames)
#include "test_consoleframes.moc"
