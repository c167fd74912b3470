// The code editor: which words take which ink in the VM language (mode 7) and in the
// assembler text (mode 8), loading that is no edit, marks, annotations, and find and
// replace.
#include "vmide/codeeditorwidget.h"
#include "vmide/findreplacedialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using Ink = CodeEditorWidget::Ink;
// QTest columns and QFETCH carry their values by meta-type, so the enumeration has to be declared
// as one, outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(CodeEditorWidget::Ink)

namespace {

// Types text as key presses carrying it (also letters beyond ASCII).
void Type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // The key code is 0, so the editor has nothing but the text to go by.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

// Drives a real editor widget through its public calls and through key events, and reads back
// text, ink, paper and positions. Each test builds its own editor, so none depends on another or
// on their order. Lines and columns count from 0, and the texts use CR LF, which counts as two
// characters in a position.
class TestCodeEditorWidget : public QObject {
    Q_OBJECT
private slots:
    void words_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("word");
        QTest::addColumn<Ink>("ink");
        const int vm = CodeEditorWidget::VmLanguage;
        const int as = CodeEditorWidget::VmAssembler;
        // Mode 7: the language's keywords and names, the editor's keyword set (the
        // target definition's words) as library macros; case matters; "$" is a letter.
        for (const char* w : {"if", "function", "local", "global8u", "array16", "true", "$ptr8u", "$ptrf", "$line",
                              "$vmsfp", "$extern", "$memaddr", "$section", "$trampoline"})
            QTest::addRow("7 %s", w) << vm << w << Ink::Keyword;
        for (const char* w : {"$uf0", "$uf12", "$uf15"})
            QTest::addRow("7 %s", w) << vm << w << Ink::Name;
        // In mode 7 the words given to SetKeywords take the macro ink; in mode 8 the same call
        // makes them keywords.
        QTest::newRow("7 target keyword") << vm << "REFDES_PGM_SIZE" << Ink::Macro;
        // words() puts "while" into the editor's set too, and the language's own table wins.
        QTest::newRow("7 keyword beats the editor's set") << vm << "while" << Ink::Keyword;
        QTest::newRow("7 Function") << vm << "Function" << Ink::Normal;
        // The names run from $uf0 to $uf15, so 16 is the first number past the end.
        QTest::newRow("7 $uf16") << vm << "$uf16" << Ink::Normal;
        QTest::newRow("7 upper case") << vm << "UPPER" << Ink::Normal;
        QTest::newRow("7 mnemonic") << vm << "push16s" << Ink::Normal;
        // Mode 8: only the editor's sets (mnemonics as keywords, "$symbol" as a name).
        QTest::newRow("8 push16s") << as << "push16s" << Ink::Keyword;
        // Upper case earns nothing by itself: the word is missing from the set that words() gives
        // in mode 8.
        QTest::newRow("8 RESERVED") << as << "RESERVED" << Ink::Normal;
        QTest::newRow("8 $symbol") << as << "$symbol" << Ink::Name;
        QTest::newRow("8 language keyword") << as << "while" << Ink::Normal;
        QTest::newRow("8 $uf3") << as << "$uf3" << Ink::Normal;
    }
    void words()
    {
        QFETCH(int, mode);
        QFETCH(QString, word);
        QFETCH(Ink, ink);
        CodeEditorWidget editor;
        editor.SetMode(CodeEditorWidget::Mode(mode));
        // Each mode gets a set that its rows rely on: a target word and a doubled language keyword
        // for mode 7, two mnemonics for mode 8.
        editor.SetKeywords(mode == CodeEditorWidget::VmLanguage ? QStringList{"REFDES_PGM_SIZE", "while"}
                                                                : QStringList{"push16s", "call"});
        editor.SetNames({"$symbol"});
        // "x = " takes columns 0 to 3, so the word starts at column 4; "while" covers columns 4 to
        // 8.
        editor.SetText("x = " + word + ";\r\n");
        QCOMPARE(editor.InkAt(0, 4), ink);
        // The last letter must have the ink of the first, which fails if a word is split, say
        // after its "$" or at an underscore.
        QCOMPARE(editor.InkAt(0, 4 + int(word.size()) - 1), ink);
        QCOMPARE(editor.InkAt(0, 0), Ink::Normal);
    }

    // Comments, strings and their escapes, numbers, operators, the preprocessor, code
    // that an #if leaves out, and the paper of a read-only editor.
    void restOfTheLanguage_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<Ink>("ink");
        QTest::addColumn<QColor>("inkColour");
        QTest::addColumn<QColor>("paper");
        const QColor white(255, 255, 255);
        const QColor blue(0, 0, 255);
        const QColor ifdefPaper(230, 255, 255);
        const QColor readOnlyPaper(240, 240, 240);
        QTest::newRow("string") << 0 << 5 << false << Ink::String << QColor(128, 0, 0) << white;
        QTest::newRow("operator") << 0 << 10 << false << Ink::Operator << blue << white;
        QTest::newRow("number") << 0 << 13 << false << Ink::Number << QColor(128, 0, 0) << white;
        QTest::newRow("line comment") << 0 << 21 << false << Ink::Comment << QColor(0, 128, 0) << white;
        QTest::newRow("block comment") << 2 << 2 << false << Ink::Comment << QColor(0, 128, 0) << white;
        QTest::newRow("preprocessor") << 3 << 3 << false << Ink::Preprocessor << QColor(128, 0, 255)
                                      << QColor(255, 255, 230);
        QTest::newRow("escape in a string") << 4 << 8 << false << Ink::StringOperator << blue << white;
        QTest::newRow("keyword") << 4 << 13 << false << Ink::Keyword << blue << white;
        QTest::newRow("left out by #if 0") << 6 << 0 << false << Ink::Inactive << QColor(170, 170, 170) << ifdefPaper;
        QTest::newRow("left out by #ifdef") << 10 << 1 << false << Ink::Inactive << QColor(170, 170, 170)
                                            << ifdefPaper;
        QTest::newRow("after #endif") << 8 << 0 << false << Ink::Normal << QColor(0, 0, 0) << white;
        // Read-only changes the paper and leaves the ink: compare the row before, which looks at
        // the same place.
        QTest::newRow("read-only text") << 8 << 0 << true << Ink::Normal << QColor(0, 0, 0) << readOnlyPaper;
        QTest::newRow("read-only string") << 0 << 5 << true << Ink::String << QColor(128, 0, 0) << readOnlyPaper;
    }
    void restOfTheLanguage()
    {
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(bool, readOnly);
        QFETCH(Ink, ink);
        QFETCH(QColor, inkColour);
        QFETCH(QColor, paper);
        CodeEditorWidget editor;
        editor.SetText("x = \"a;b\" + 0x1F; // note\r\n/* block\r\nstill */ #define Y 2\r\n#include \"a.nbi\"\r\n"
                       "s = \"tab\\t\"; if (s) { }\r\n#if 0\r\nold = 1;\r\n#endif\r\ny = 2;\r\n"
                       "#ifdef NOT_DEFINED\r\n gone();\r\n#endif\r\n");
        editor.SetReadOnly(readOnly);
        QCOMPARE(editor.InkAt(line, column), ink);
        QCOMPARE(CodeEditorWidget::InkColour(ink), inkColour);
        QCOMPARE(editor.PaperAt(line, column), paper);
        // Read-only and back: the papers follow.
        editor.SetReadOnly(!readOnly);
        editor.SetReadOnly(readOnly);
        QCOMPARE(editor.PaperAt(line, column), paper);
    }

    void loadingIsNoEdit()
    {
        CodeEditorWidget editor;
        // Watches from before the first load, so that neither the first text nor its replacement
        // may send a signal.
        QSignalSpy changed(&editor, &CodeEditorWidget::textChanged);
        editor.SetText("first\r\n");
        editor.SetText("second\r\n");
        QVERIFY(!editor.IsModified());
        QCOMPARE(changed.size(), 0);
        // Nothing to undo: the history does not reach back across a load to "first".
        editor.Undo();
        QCOMPARE(editor.Text(), QString("second\r\n"));

        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Position 6 is right behind "second", ahead of its CR LF.
        editor.SetCursorPosition(6);
        QTest::keyClick(editor.TextArea(), Qt::Key_Return);
        Type(editor.TextArea(), "é");
        QCOMPARE(editor.Text(), QString("second\r\né\r\n"));
        QVERIFY(editor.IsModified());
        QVERIFY(changed.size() >= 2);
        // Affects line ends typed from now on. The Return below adds a lone LF, while the CR LF
        // pairs already in the text stay.
        editor.SetCrLfLineEnds(false);
        QTest::keyClick(editor.TextArea(), Qt::Key_Return);
        QCOMPARE(editor.Text(), QString("second\r\né\n\r\n"));
        // Clears the modified state but not the history: the three undos below still take back the
        // LF, the letter and the first Return.
        editor.SetUnmodified();
        QVERIFY(!editor.IsModified());
        editor.Undo();
        editor.Undo();
        editor.Undo();
        QCOMPARE(editor.Text(), QString("second\r\n"));
    }

    void cursorScrollMarksAnnotations()
    {
        CodeEditorWidget editor;
        editor.resize(300, 200);
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("line %1 with some text to be wide enough for a horizontal scroll bar\r\n").arg(i);
        editor.SetText(text);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.GoToLine(120);
        QCOMPARE(editor.CursorLine(), 120);
        const int cursor = editor.CursorPosition();
        const QPoint scroll = editor.ScrollPosition();
        QVERIFY(scroll.y() > 0);
        // Loading another text and then the old one again loses the place, which the two saved
        // values must bring back. The cursor is set first and the scroll position last, so that a
        // scroll caused by moving the cursor cannot be what remains.
        editor.SetText("other");
        editor.SetText(text);
        editor.SetCursorPosition(cursor);
        editor.SetScrollPosition(scroll);
        QCOMPARE(editor.CursorLine(), 120);
        QCOMPARE(editor.ScrollPosition(), scroll);

        // Added out of order on purpose of the check below: the list comes back by ascending line.
        editor.AddBreakMark(7);
        editor.AddBreakMark(3);
        QCOMPARE(editor.BreakMarks(), (QList<int>{3, 7}));
        editor.ClearBreakMarks();
        QVERIFY(editor.BreakMarks().isEmpty());

        editor.ShowAnnotationColumn(QPixmap(16, 16));
        editor.SetAnnotation(2, "# 1 \"main.nbc\"");
        QCOMPARE(editor.Annotation(2), QString("# 1 \"main.nbc\""));
        // A line without an annotation gives an empty text.
        QCOMPARE(editor.Annotation(3), QString());
        editor.ClearAnnotations();
        QCOMPARE(editor.Annotation(2), QString());
    }

    void findAndReplace()
    {
        CodeEditorWidget editor;
        editor.SetText("alpha beta Alpha\r\nalphabet alpha\r\n");
        QVERIFY(editor.Find("alpha", true, true, true));
        // A match is selected with the cursor at its end: "alpha" covers positions 0 to 5. This
        // holds for a search backwards too.
        QCOMPARE(editor.CursorPosition(), 5);
        QVERIFY(editor.Find("alpha", true, true, true));   // skips Alpha and alphabet
        QCOMPARE(editor.SelectedText(), QString("alpha"));
        QCOMPARE(editor.CursorLine(), 1);
        QVERIFY(editor.Find("alpha", true, true, true));   // wraps to the first
        QCOMPARE(editor.CursorPosition(), 5);
        QVERIFY(editor.Find("alpha", false, true, true));  // backwards, wrapping to the last
        QCOMPARE(editor.CursorLine(), 1);
        // The wrap ends after one round: a word that is nowhere in the text gives false.
        QVERIFY(!editor.Find("gamma", true, false, false));

        // The dialog: seeded from the selection; F3 and Shift+F3 repeat its search.
        editor.Find("beta", true, true, false);
        editor.ShowFindDialog(true);
        FindReplaceDialog* dialog = editor.FindDialog();
        QCOMPARE(dialog->FindText(), QString("beta"));
        dialog->findChild<QLineEdit*>("findText")->setText("ALPHA");
        // The dialog's text replaces the seeded one at once. Its search ignores case here, since
        // "ALPHA" finds "Alpha", the next match behind the selected "beta".
        editor.FindNext();
        QCOMPARE(editor.SelectedText(), QString("Alpha"));
        editor.FindPrevious();
        QCOMPARE(editor.CursorPosition(), 5);
        dialog->findChild<QLineEdit*>("replaceText")->setText("omega");
        // Uses the dialog's settings, which ignore case and accept parts of words: four places
        // change, and "alphabet" becomes "omegabet".
        dialog->ReplaceAll();
        QCOMPARE(editor.Text(), QString("omega beta omega\r\nomegabet omega\r\n"));
        // A single undo takes back all four replacements.
        editor.Undo();
        QCOMPARE(editor.Text(), QString("alpha beta Alpha\r\nalphabet alpha\r\n"));
        // With exact case and whole words just the first and the last word qualify, and the result
        // is their count.
        QCOMPARE(editor.ReplaceAll("alpha", "a", true, true), 2);
        QCOMPARE(editor.Text(), QString("a beta Alpha\r\nalphabet a\r\n"));
    }
};

// Widgets need a full QApplication, so the GUILESS form used by the tests without windows will not
// do here.
QTEST_MAIN(TestCodeEditorWidget)
#include "test_codeeditorwidget.moc"
