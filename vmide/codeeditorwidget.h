#pragma once
// The program's code editor: the VM-language and assembler highlighting, marks on
// lines, an annotation column, font size, undo, clipboard and a find/replace dialog.
// It is the only class that sees the editing component underneath, so every window
// with code (the code panel, the preprocessed source, the assembler view) uses this.
//
// Text goes in and out as QString; positions are the component's own (byte offsets in
// its UTF-8 text), to be kept and given back, not computed with.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class FindReplaceDialog;

class CodeEditorWidget : public QWidget {
    Q_OBJECT
public:
    // The highlighting modes: 7 the VM language, 8 the VM assembler text.
    enum Mode { VmLanguage = 7, VmAssembler = 8 };
    // What a character is coloured as.
    // StringOperator: an escape sequence in a string; Inactive: code that an #if or #ifdef
    // leaves out.
    enum class Ink {
        Normal,
        Keyword,
        Name,
        Macro,
        Comment,
        String,
        Number,
        Operator,
        Preprocessor,
        StringOperator,
        Inactive
    };

    explicit CodeEditorWidget(QWidget* parent = nullptr);
    ~CodeEditorWidget() override;

    // Loads a text: no edit, nothing to undo (not even into another text), unmodified.
    void SetText(const QString& text);
    QString Text() const;
    bool IsEmpty() const;
    int LineCount() const;
    QString LineText(int line) const;
    // Set by edits (also an undo past the last save), cleared by SetText and SetUnmodified.
    bool IsModified() const;
    void SetUnmodified();
    // The line end that Enter and pasted text get.
    void SetCrLfLineEnds(bool crlf);
    // A read-only editor shows its text on a grey paper.
    void SetReadOnly(bool readOnly);
    // What assistive technology calls the text.
    void SetAccessibleName(const QString& name);

    int CursorPosition() const;
    void SetCursorPosition(int position);
    int CursorLine() const;
    // In characters from the line's start.
    int CursorColumn() const;
    // Horizontal offset in pixels, first visible line.
    QPoint ScrollPosition() const;
    void SetScrollPosition(QPoint scroll);
    // Puts the cursor at the start of the line (0-based) and scrolls it into view.
    void GoToLine(int line);

    // The "break" mark on lines (0-based).
    void AddBreakMark(int line);
    void ClearBreakMarks();
    QList<int> BreakMarks() const;

    // The annotation column: an image and a text beside chosen lines.
    void ShowAnnotationColumn(const QPixmap& image);
    void SetAnnotation(int line, const QString& text);
    QString Annotation(int line) const;
    void ClearAnnotations();

    void SetMode(Mode mode);
    Mode GetMode() const { return mode; }
    // The editor's own word sets: in mode 7 the keyword set is shown as library macros;
    // in mode 8 as keywords, and the name set as library names.
    void SetKeywords(const QStringList& words);
    void SetNames(const QStringList& words);
    // The ink of the character at a line and column (0-based, in characters).
    Ink InkAt(int line, int column);
    static QColor InkColour(Ink ink);
    // The paper behind the character, as shown (the read-only paper included).
    QColor PaperAt(int line, int column);

    // Monospace at this pixel height, on every style and the margins.
    void SetFontSize(int pixels);
    int FontSize() const { return fontSize; }

    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    QString SelectedText() const;
    void SelectAll();
    // Selects the next (or previous) match, wrapping around; false when there is none.
    bool Find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
    // Replaces the selection when it is a match and finds the next one.
    void ReplaceSelection(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord);
    int ReplaceAll(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord);
    // The find dialog, seeded from the selection, in find or in replace mode.
    void ShowFindDialog(bool replace);
    FindReplaceDialog* FindDialog() const { return findDialog; }
    // Repeat the last search.
    void FindNext();
    void FindPrevious();

    // The widget that takes the keyboard (for focus and tests).
    QWidget* TextArea() const;

signals:
    // Edits only; loading a text emits nothing.
    void textChanged();
    void cursorMoved();

private:
    class Impl;
    std::unique_ptr<Impl> d;
    Mode mode = VmLanguage;
    int fontSize = 12;
    bool loading = false;
    FindReplaceDialog* findDialog = nullptr;
};
