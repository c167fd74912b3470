// The shared script functions, run through the interpreter, and the Qt dialogs behind
// Prompts driven headless.
#include "comm/escbytes.h"
#include "comm/esccontext.h"
#include "comm/escscriptfunctions.h"
#include "comm/qtprompts.h"
#include "comm/scriptedprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Returns the table by value, so the result stays usable after the local context is gone.
esc::Globals contextGlobals()
{
    // The globals the link-layer context builds: standard library, then the groups.
    EscContext context;
    // Rebuild is what fills the globals; without it the table would hold neither the standard
    // library nor the function groups.
    context.Rebuild();
    return context.globals;
}

// Runs "main() { return EXPR; }" and gives the result's text form or the error message.
QString run(const QString& expr, const QString& defs = {})
{
    // Each call starts from a new table, so what one expression defines or assigns cannot reach
    // the next one.
    esc::Globals g = contextGlobals();
    try {
        esc::loadScript(g, (defs + "\nmain() { return " + expr + "; }").toStdString(), "t.esc");
        // Results are compared as text: readable strings come back in quotes, an empty string as
        // [], and other arrays as a list of numbers.
        return QString::fromStdString(esc::textForm(esc::callByName(g, "main", {})));
    } catch (const esc::ScriptError& e) {
        // A script error becomes an ordinary result, so a data row can expect a failure in the
        // same column as a value. message() includes the script name and line.
        return QString::fromStdString(e.message());
    }
}

// Acts on the next modal dialog once it is shown.
void onNextDialog(std::function<void(QWidget*)> act)
{
    // The zero timer fires only once an event loop runs, which is the dialog's own loop. Call this
    // before the call that opens the dialog, since that one blocks. The action is copied into the
    // timer, but whatever it captures by reference must live until the dialog has closed.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        // A failed check returns from this lambda only, so act is not given a null widget.
        QVERIFY(w);
        act(w);
    });
}

} // namespace

// Two kinds of test live here. Script functions go through run() and are compared as text, with a
// ScriptedPrompts object answering in place of dialogs where needed; it is only constructed, not
// passed in. The byte helpers, QtPrompts and the registration functions are called directly. Slots
// with a _data twin run once per row.
class TestEscScriptFunctions : public QObject {
    Q_OBJECT
private slots:
    void conversionsAndStrings_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("result");
        // Low byte first: 1 + 2 * 256 = 513. The BE form reads the same two bytes as 1 * 256 + 2 =
        // 258.
        QTest::newRow("Asc16 LE") << "Asc16([1, 2])" << "513";
        QTest::newRow("Asc16BE") << "Asc16BE([1, 2])" << "258";
        // 0xFFFF as a signed 16-bit number is -1; the unsigned form in the next row gives 65535
        // and ignores the third byte.
        QTest::newRow("Asc16S") << "Asc16S([255, 255])" << "-1";
        QTest::newRow("Asc16 unsigned") << "Asc16([255, 255, 7])" << "65535";
        // High byte first gives 0x8000, the lowest signed 16-bit value.
        QTest::newRow("Asc16SBE") << "Asc16SBE([128, 0])" << "-32768";
        // Input that is too short raises an error instead of being padded with zero.
        QTest::newRow("Asc16 short") << "Asc16(\"a\")" << "t.esc:2: invalid argument 1 to 'Asc16': string must have at least 2 chars";
        QTest::newRow("Asc16S short") << "Asc16S([1])" << "t.esc:2: invalid argument 1 to 'Asc16S': string must have at least 2 chars";
        QTest::newRow("AscS 0x80") << "AscS([128])" << "-128";
        QTest::newRow("Asc empty") << "Asc(\"\")" << "t.esc:2: invalid argument 1 to 'Asc': expected string with length >= 1";
        QTest::newRow("Asc number") << "Asc(65)" << "t.esc:2: invalid argument 1 to 'Asc': expected a string";
        QTest::newRow("AscStr empty") << "AscStr(\"\")" << "[]";
        // Each element keeps its low 8 bits, read as signed: 200 - 256 = -56 and 300 - 256 = 44.
        QTest::newRow("AscStrS") << "AscStrS([65, 200, 300])" << "[65, -56, 44]";
        // One element that is not a number empties the whole result; the valid 65 before it is
        // dropped too.
        QTest::newRow("AscStr bad element gives no bytes") << "AscStr([65, {}])" << "[]";
        // 0x1234 splits into 0x34 = 52 and 0x12 = 18, low byte first; the BE form swaps them.
        QTest::newRow("ConvInt16ToArray") << "ConvInt16ToArray(0x1234)" << "[52, 18]";
        QTest::newRow("ConvInt16ToArrayBE") << "ConvInt16ToArrayBE(0x1234)" << "[18, 52]";
        QTest::newRow("ConvInt16ToArray -1") << "ConvInt16ToArray(-1) == [255, 255]" << "1";
        QTest::newRow("ConvInt16ToArray string") << "ConvInt16ToArray(\"1\")" << "t.esc:2: invalid argument 1 to 'ConvInt16ToArray': expected an integer";
        // A count beyond the end is cut to what is left: from index 2 only four characters remain.
        QTest::newRow("StringMid") << "StringMid(\"abcdef\", 2, 10)" << "\"cdef\"";
        // A negative position counts as 0 and does not shorten the count, so three characters
        // still come back.
        QTest::newRow("StringMid negative position") << "StringMid(\"abcdef\", -2, 3)" << "\"abc\"";
        // A negative count gives the empty string, not the whole string.
        QTest::newRow("StringLeft -1") << "StringLeft(\"abcdef\", -1)" << "[]";
        QTest::newRow("StringLeft long") << "StringLeft(\"abc\", 9)" << "\"abc\"";
        QTest::newRow("StringRight") << "StringRight(\"abcdef\", 2)" << "\"ef\"";
        QTest::newRow("StringMidShort") << "StringMidShort(\"abcdef\", 4)" << "\"ef\"";
        // A start beyond the end gives an empty string and no error.
        QTest::newRow("StringMidShort past end") << "StringMidShort(\"abc\", 7)" << "[]";
        QTest::newRow("StringMid arg 1") << "StringMid(1, 2, 3)" << "t.esc:2: invalid argument 1 to 'StringMid': expected a string";
        QTest::newRow("StringMid arg 3") << "StringMid(\"a\", 2, \"3\")" << "t.esc:2: invalid argument 3 to 'StringMid': expected an int";
        QTest::newRow("StringMidShort arg 2") << "StringMidShort(\"a\", void)" << "t.esc:2: invalid argument 2 to 'StringMidShort': expected an int";
        // Case changes ASCII letters only; every other byte, 0x80-0xFF among them, stays.
        QStringList high;
        // Builds the list of all 128 high bytes as script source. The rows using it compare inside
        // the script, so a result of 1 means that no byte changed.
        for (int b = 0x80; b <= 0xff; ++b)
            high << QString::number(b);
        const QString highBytes = "[" + high.join(", ") + "]";
        QTest::newRow("ToUpper keeps 0x80-0xFF") << "ToUpper(" + highBytes + ") == " + highBytes << "1";
        QTest::newRow("ToLower keeps 0x80-0xFF") << "ToLower(" + highBytes + ") == " + highBytes << "1";
        // 233 and 201 are accented letters in Latin-1, so a conversion that treated the bytes as
        // Latin-1 text would change them.
        QTest::newRow("ToUpper not UTF-8") << "ToUpper([233, 97]) == [233, 65]" << "1";
        QTest::newRow("ToLower not UTF-8") << "ToLower([201, 65, 255]) == [201, 97, 255]" << "1";
        // The accented letter is the two bytes C3 A9 in UTF-8; both must pass through while the
        // plain letter before them changes.
        QTest::newRow("ToUpper UTF-8 text") << "ToUpper(\"aé\") == [65, 0xC3, 0xA9]" << "1";
        // The backquote, brace, at sign and bracket are the direct neighbours of a-z and A-Z, so a
        // range that is off by one shows up here.
        QTest::newRow("ToUpper ASCII edges") << "ToUpper(\"`az{@AZ[\")" << "\"`AZ{@AZ[\"";
        QTest::newRow("ToLower ASCII edges") << "ToLower(\"@AZ[`az{\")" << "\"@az[`az{\"";
        QTest::newRow("ToLower number") << "ToLower(1)" << "t.esc:2: invalid argument to 'ToLower': expected a string";
    }
    void conversionsAndStrings()
    {
        QFETCH(QString, expr);
        QFETCH(QString, result);
        QCOMPARE(run(expr), result);
    }

    void bytesAndLiterals()
    {
        // Elements are cut to 8 bits: 300 is 0x12C and leaves 0x2C, and -1 becomes 0xFF.
        QCOMPARE(EscArrayToBytes(esc::Value::array({esc::Value(300), esc::Value(-1)})), QByteArray("\x2c\xff"));
        // As with AscStr, one map among the elements empties the result, including the 1 before
        // it.
        QCOMPARE(EscArrayToBytes(esc::Value::array({esc::Value(1), esc::Value::map()})), QByteArray());
        // The length is given because the data starts with a zero byte, where a plain literal
        // would end.
        QCOMPARE(esc::textForm(BytesToEscArray(QByteArray("\x00\xff", 2))), std::string("[0, 255]"));
        for (const char* t : {"0x1F", "0X1f", "0xabcdef"})
            QVERIFY2(IsHexLiteral(t), t);
        // The prefix must be the first two characters and at least one hex digit must follow, so
        // "0x" alone and "00x1" both fail.
        for (const char* t : {"0x", "0xG1", "1x10", "00x1", ""})
            QVERIFY2(!IsHexLiteral(t), t);
        for (const char* t : {"+007", "-3", "12"})
            QVERIFY2(IsDecimalLiteral(t), t);
        // At most one sign, then digits only: no space, fraction or hex prefix, and a sign alone
        // is not a number.
        for (const char* t : {"-", "", "1.5", "-0x10", "+-1", " 1"})
            QVERIFY2(!IsDecimalLiteral(t), t);
    }

    void files()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath("f.bin");
        const QString s = "\"" + p + "\"";
        // The three calls share one file and depend on being evaluated left to right: save,
        // append, then load. The leading zero byte shows that the content is handled as bytes and
        // not as a terminated string.
        QCOMPARE(run("[SaveFile(" + s + ", [0, 255, 65]), AppendFile(" + s + ", \"BC\"), LoadFile(" + s + ")]"),
                 "[1, 1, [0, 255, 65, 66, 67]]");
        // Four refusals in one go: a name with a zero byte in it, an empty name, a device and a
        // directory. A failed save gives 0 and a failed load gives an empty array; neither raises
        // an error.
        QCOMPARE(run("[SaveFile(\"" + dir.filePath("a\\0b") + "\", \"x\"), LoadFile(\"\"), LoadFile(\"/dev/zero\"), SaveFile(\"" +
                     dir.path() + "\", \"x\")]"),
                 "[0, [], [], 0]");
        // Had the name been cut at its zero byte, a file called "a" would now exist.
        QVERIFY(!QFile::exists(dir.filePath("a")));
        const QByteArray fifo = dir.filePath("fifo").toLocal8Bit();
        // Opening a FIFO that has no peer normally blocks, so the functions have to turn it down
        // without waiting; otherwise this test would hang.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(run("[LoadFile(\"" + QString(fifo) + "\"), SaveFile(\"" + QString(fifo) + "\", \"x\")]"), "[[], 0]");
        // Unlike a file that cannot be used, an argument of the wrong type does raise a script
        // error.
        QCOMPARE(run("SaveFile(\"x\", 5)"), "t.esc:2: invalid argument 2 to 'SaveFile': expected a string");
        QCOMPARE(run("LoadFile(5)"), "t.esc:2: invalid argument 1 to 'LoadFile': expected a string");
    }

    void fileSelectorsKeepTheirOwnFolders()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        // Answers are used up in order: a path confirms the selector and a null string cancels it.
        prompts.answers = {dir.filePath("a.txt"), QString(), dir.filePath("a.txt")};
        QCOMPARE(run("[SaveFileAsk(\"*.txt\", \"hi\"), LoadFileAsk(\"*.txt\"), LoadFileAsk(\"*.txt\")]"), "[1, [], \"hi\"]");
        QCOMPARE(prompts.asked.size(), 3);
        QCOMPARE(prompts.asked[0], "file 1 Save file selection window... in '' [*.txt (*.txt)|All files (*)]");
        // The save just confirmed in the temporary folder does not show here, because loading
        // remembers a folder of its own.
        QCOMPARE(prompts.asked[1], "file 0 Load file selection window... in '' [*.txt (*.txt)|All files (*)]");
        // The load folder changes only once a load is confirmed; the save folder was kept.
        QCOMPARE(prompts.asked[2], "file 0 Load file selection window... in '' [*.txt (*.txt)|All files (*)]");
        // "All files" shows every name, also one without a dot.
        for (const char* name : {"notes", "a.txt", ".hidden"})
            QVERIFY2(QDir::match("*", name), name);
        QVERIFY(!QDir::match("*.*", "notes"));   // what the filter was
        // The queue is filled again while asked keeps growing, so the new questions are entries 3
        // and 4. One save and one load have been confirmed by now, so both must start in the
        // temporary folder. The folders therefore outlast a single run() and its context.
        prompts.answers = {QString(), QString()};
        run("[SaveFileAsk(\"*\", \"\"), LoadFileAsk(\"*\")]");
        QVERIFY(prompts.asked[3].contains("in '" + dir.path() + "'"));
        QVERIFY(prompts.asked[4].contains("in '" + dir.path() + "'"));
    }

    void messageBoxesAndDialogsThroughPrompts()
    {
        ScriptedPrompts prompts;
        // Ten answers serve twelve calls, because the two plain messages take none. The order and
        // the type of each answer must follow the calls in the script below.
        prompts.answers = {true, 0, QString("  42 "), QString(""), QString("2.5"), QString(), QString("0x1F 12  -3 0X1f -0x10 zz 99999999999"),
                           QString("text é"), 2, -1};
        // "  42 " is trimmed to 42. Empty input gives the sentinels -2147483648 for an integer and
        // -1e+308 for a double. In the array, 0x1F is 31, -0x10 and zz become 0, and the number
        // too large for 32 bits becomes -2147483648. Choosing entry 2 of the drop list gives 0,
        // the position of the first entry with the same text.
        QCOMPARE(run("[Exclamation(\"<b>warn</b>\"), PromptOK(\"ok\"), PromptYesNo(\"q\"), PromptYesNoCancel(\"q3\"), InputInt(\"i\"), "
                     "InputInt(\"i\"), InputDouble(\"d\"), InputDouble(\"d\"), InputIntArray(\"a\"), InputString(\"s\"), "
                     "InputDropList(\"pick\", [\"x\", 5, \"x\", 1.5]), InputDropList(\"none\", [1])]"),
                 "[void, void, 1, 0, 42, -2147483648, 2.5, -1e+308, [31, 12, -3, 31, 0, 0, -2147483648], "
                 "\"text é\", 0, -1]");
        // The numbers after "message" and "input" tell the kind of box or field, and list entries
        // that are not strings are passed on as text.
        const QStringList expected = {
            "message 1: <b>warn</b>", "message 0: ok", "yesNo: q", "yesNoCancel: q3",
            "input 1 Input integer...: i", "input 1 Input integer...: i",
            "input 2 Input floating-point number...: d", "input 2 Input floating-point number...: d",
            "input 3 Input int array (hex format/dec format): a", "input 0 Input string...: s",
            "choose Input drop list...: pick [x|5|x|1.5]", "choose Input drop list...: none [1]"};
        QCOMPARE(prompts.asked, expected);
        // The answers are used up by now; these calls end at the check of the argument type.
        QCOMPARE(run("InputDropList(\"p\", 5)"), "t.esc:2: invalid argument 2 to 'InputDropList': expected an array");
        QCOMPARE(run("InputDropList(5, [])"), "t.esc:2: invalid argument 1 to 'InputDropList': expected a string");
        QCOMPARE(run("InputInt(5)"), "t.esc:2: invalid argument to 'InputInt': expected a string (array)");
        QCOMPARE(run("PromptYesNo({})"), "t.esc:2: invalid argument to 'PromptYesNo': expected a string (array)");
    }

    void qtInputDialogs_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<QString>("result");
        // Holds the expected objectName of the dialog; the window title is not compared.
        QTest::addColumn<QString>("title");
        // The enum travels as int, a type the data table already knows, and qtInputDialogs casts
        // it back.
        const auto s = int(Prompts::Field::Text), i = int(Prompts::Field::Integer), d = int(Prompts::Field::Number),
                   a = int(Prompts::Field::NumberArray);
        QTest::newRow("string filled") << s << "hello" << true << "hello" << "ESC_InputStrLayout";
        // Cancelling still returns what was typed, so the result of input() alone does not tell a
        // caller which button was used.
        QTest::newRow("string cancelled keeps the field") << s << "kept" << false << "kept" << "ESC_InputStrLayout";
        QTest::newRow("int filled") << i << "-17" << true << "-17" << "ESC_InputIntLayout";
        // The field refuses the x as it is typed, which leaves 42.
        QTest::newRow("int refuses letters") << i << "4x2" << true << "42" << "ESC_InputIntLayout";
        QTest::newRow("int empty") << i << "" << true << "" << "ESC_InputIntLayout";
        QTest::newRow("double filled") << d << "2.5e3" << true << "2.5e3" << "ESC_InputDoubleLayout";
        QTest::newRow("array cancelled") << a << "0x1 2" << false << "0x1 2" << "ESC_InputNumberArrayLayout";
    }
    void qtInputDialogs()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(bool, pressOk);
        QFETCH(QString, result);
        QFETCH(QString, title);
        // These are filled in by the handler while input() blocks, so they may be checked only
        // after it has returned.
        QString layoutName;
        QString prompt;
        bool plainPrompt = false;
        onNextDialog([&](QWidget* w) {
            layoutName = w->objectName();
            auto* msg = w->findChild<QPlainTextEdit*>("msg");
            prompt = msg->toPlainText();
            // A prompt that takes no focus leaves the keyboard to the input field.
            plainPrompt = msg->isReadOnly() && msg->focusPolicy() == Qt::NoFocus;
            // The child names "msg", "input" and "ok" are how the test reaches the widgets;
            // renaming them in the dialog breaks it.
            QTest::keyClicks(w->findChild<QLineEdit*>("input"), typed);
            if (pressOk)
                w->findChild<QPushButton*>("ok")->click();
            else
                static_cast<QDialog*>(w)->reject();
        });
        QtPrompts qt;
        QCOMPARE(qt.input(Prompts::Field(field), "Title", "<i>prompt</i>"), result);
        QCOMPARE(layoutName, title);
        // Had the prompt been read as HTML, the tags would be missing from the plain text.
        QCOMPARE(prompt, "<i>prompt</i>");
        QVERIFY(plainPrompt);
    }

    void qtDropList()
    {
        QtPrompts qt;
        onNextDialog([](QWidget* w) {
            auto* box = w->findChild<QComboBox*>("input");
            QCOMPARE(box->count(), 3);
            // Nothing is selected at first, so an entry is chosen only by an act of the user.
            QCOMPARE(box->currentIndex(), -1);
            box->setCurrentIndex(2);
            w->findChild<QPushButton*>("ok")->click();
        });
        QCOMPARE(qt.choose("T", "p", {"a", "b", "c"}), 2);
        // Cancelling gives -1, which cannot be mistaken for the index of an entry.
        onNextDialog([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        QCOMPARE(qt.choose("T", "p", {"a"}), -1);
    }

    void qtMessageBoxesShowPlainText()
    {
        QtPrompts qt;
        // Starts as the wrong value on purpose, so the later comparison holds only if the handler
        // ran and found plain text.
        Qt::TextFormat format = Qt::RichText;
        onNextDialog([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            format = box->textFormat();
            QCOMPARE(box->text(), "<b>x</b>");
            // No gives 0 and Cancel gives -1, so a caller that tests only for non-zero would take
            // Cancel for a yes.
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(qt.yesNoCancel("<b>x</b>"), 0);
        QCOMPARE(format, Qt::PlainText);
        onNextDialog([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
        QCOMPARE(qt.yesNoCancel("q"), -1);
        onNextDialog([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
        QVERIFY(qt.okCancel("q"));
    }

    void bindRewritesWholeTokensOnly()
    {
        // Puts the name n in every position that matters: a plain operand, a string, a quoted
        // character, a map key, a member after a dot, a global after a colon, a conditional and a
        // slice.
        const QString defs =
            "make() { return @(a, n, s) { m = {\"n\": n, n: 1}; x = a.n; y = :n; return [a + n, \"n\", 'n', s, m, x, y, c ? n : s, a[:n]]; }; }";
        // The two values replace the last two parameters, n and s, and only a remains. Strings,
        // a.n and the global :n stay as they are, but the n in a[:n] is a parameter and becomes 2.
        // The bound string has to be written back with its quote escaped.
        QCOMPARE(run("Bind2ToLambda(2, \"q\\\"\", make())", defs),
                 "@(a) { m = {\"n\": 2, 2: 1}; x = a.n; y = :n; return [a + 2, \"n\", 'n', \"q\\\"\", m, x, y, c ? 2 : \"q\\\"\", a[:2]]; }");
        // The bound text looks like the end of a string followed by code. It must come back
        // unchanged as data, and :evil must stay void, which shows that it was not executed.
        QCOMPARE(run("Bind1ToLambda(\"\\\"); :evil = 1; (\\\"\", @(s) { return [s, :evil]; })()"),
                 "[\"\\\"); :evil = 1; (\\\"\", void]");
        // The value goes to b, the last parameter, so the call computes 1 - (-3) = 4. The minus
        // sign of the bound number must not merge with the operator before it.
        QCOMPARE(run("Bind1ToLambda(-3, @(a, b) { return a - b; })(1)"), "4");
        QCOMPARE(run("Bind1ToLambda(3.0, @(x) { return x; })()"), "3");
        // Three values do not fit two parameters. The error names the shared BindArgsToLambda, not
        // the function the script called.
        QCOMPARE(run("Bind3ToLambda(1, 2, 3, @(a, b) { return a; })"), "t.esc:2: too many capture arguments supplied to 'BindArgsToLambda'");
        QCOMPARE(run("Bind1ToLambda(1, 5)"), "t.esc:2: invalid argument 1 to 'BindArgsToLambda': expected a lambda");
        QCOMPARE(run("is_number(Bind1ToLambda(2.5, @(x) { return x; })())"), "1");
    }

    void groupsRegisterInTheirOrder()
    {
        // Starts from a bare table without the standard library, so the list holds just the names
        // these four groups add.
        esc::Globals g;
        EscRegisterTextLib(g);
        EscRegisterDialogs(g);
        EscRegisterFiles(g);
        EscRegisterBind(g);
        QStringList names;
        for (std::size_t i = 0; i < g.size(); ++i)
            names << QString::fromStdString(g.name(i));
        // Both the names and their order are fixed here, so a newly registered function has to be
        // added at its exact place.
        QCOMPARE(names.join(' '),
                 "AscStr AscStrS Asc AscS Asc16 Asc16S Asc16BE Asc16SBE ConvInt16ToArray ConvInt16ToArrayBE ToUpper ToLower "
                 "StringLeft StringRight StringMid StringMidShort Exclamation PromptOK PromptYesNo PromptYesNoCancel "
                 "InputString InputInt InputDouble InputIntArray InputDropList Refresh AppendFile SaveFile LoadFile "
                 "SaveFileAsk LoadFileAsk Bind1ToLambda Bind2ToLambda Bind3ToLambda Bind4ToLambda Bind5ToLambda");
        // The last entry is Bind5ToLambda, which takes five values and the lambda, six parameters
        // in all.
        QCOMPARE(g.value(g.size() - 1).lambda().paramCount(), 6);
        QVERIFY(EscHandler("StringMid"));
        QVERIFY(!EscHandler("Nothing"));
    }
};

// QtPrompts opens real widgets, so the tests need the full application object that this macro
// creates.
QTEST_MAIN(TestEscScriptFunctions)
#include "test_escscriptfunctions.moc"
