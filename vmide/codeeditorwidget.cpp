/*
 * Drives a QScintilla editor, through its wrapper calls or, where positions, targets and styles
 * are needed, through raw Scintilla messages. The mode and the word lists pass through ApplyWords
 * into the lexer and on to the component; InkAt and PaperAt read the resulting styles back.
 * Searching works on target ranges in UTF-8 bytes, which the find dialog reaches through Find,
 * ReplaceSelection and ReplaceAll. One flag, loading, holds back both signals while SetText
 * replaces the text.
 */
#include "codeeditorwidget.h"

#include "findreplacedialog.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QMap>
#include <QVBoxLayout>

namespace {

// The colours of the highlighting.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 128, 0);
const QColor kRed(128, 0, 0);
const QColor kLtBlue(0, 0, 255);
const QColor kCyan(0, 128, 128);
const QColor kLtRed(255, 0, 0);
const QColor kMagenta(128, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kSelectionPaper(51, 153, 255);
const QColor kMacroPaper(255, 255, 230);
const QColor kReadOnlyPaper(240, 240, 240);
const QColor kIfdefInk(170, 170, 170);
const QColor kIfdefPaper(230, 255, 255);
const QColor kBreakPaper(255, 210, 210);

// The VM language's own words (mode 7).
const char* const kVmKeywords =
    "if else do for while break continue goto return function local global global8u global8s array8u array8s "
    "array16 true false $ptr8u $ptr8s $ptr16 $ptrf $line $vmip $vmsp $vmsfp $extern $memaddr $section $trampoline";
const char* const kVmNames =
    "$uf0 $uf1 $uf2 $uf3 $uf4 $uf5 $uf6 $uf7 $uf8 $uf9 $uf10 $uf11 $uf12 $uf13 $uf14 $uf15";

// Margins: line numbers, marks, annotation image, annotation text.
enum { NumberMargin = 0, MarkMargin = 1, AnnotationImageMargin = 2, AnnotationTextMargin = 3 };
enum { BreakMarker = 0, BreakLineMarker = 1, AnnotationMarker = 2 };
constexpr int kAnnotationColumns = 30;

// The C-like lexer with "$" in words and the word sets of the two modes. Its keyword
// sets: 1 keywords, 2 library names, 4 library macros.
class VmLexer : public QsciLexerCPP {
public:
    explicit VmLexer(QObject* parent) : QsciLexerCPP(parent)
    {
        // Makes "$ptr8u" a single word for the lexer; without it the entries that begin with "$"
        // would not match as keywords.
        setDollarsAllowed(true);
        // Gives escape sequences a style of their own, which InkOf turns into StringOperator.
        setHighlightEscapeSequences(true);
    }

    // Rearranges the word sets for the mode. In the VM language the built-in words fill sets 1 and
    // 2, the editor's keywords go to set 4 and its names are not used. In assembler mode the
    // editor's two lists fill sets 1 and 2, and set 4 is emptied so that no words of the other
    // mode linger.
    void Set(CodeEditorWidget::Mode m, const QStringList& editorKeywords, const QStringList& editorNames)
    {
        mode = m;
        const QByteArray keywords = editorKeywords.join(' ').toUtf8();
        const QByteArray names = editorNames.join(' ').toUtf8();
        if (mode == CodeEditorWidget::VmLanguage) {
            sets[0] = kVmKeywords;
            sets[1] = kVmNames;
            sets[3] = keywords;
        } else {
            sets[0] = keywords;
            sets[1] = names;
            sets[3].clear();
        }
    }

    // Sets count from 1 but are stored from 0, so set 4 is sets[3]. The pointer leads into the
    // stored bytes and is good only until the next Set.
    const char* keywords(int set) const override
    {
        if (set == 1 || set == 2 || set == 4)
            return sets[set - 1].constData();
        return nullptr;
    }

    QColor defaultColor(int style) const override { return CodeEditorWidget::InkColour(InkOf(style)); }
    QColor defaultPaper(int style) const override
    {
        // Inactive code and preprocessor lines keep their own papers in a read-only editor too;
        // the grey replaces only the white.
        if (InkOf(style) == CodeEditorWidget::Ink::Inactive)
            return kIfdefPaper;
        if (style == PreProcessor)
            return kMacroPaper;
        return readOnly ? kReadOnlyPaper : kWhite;
    }
    QFont defaultFont(int style) const override
    {
        QFont f = font;
        // The style of a matched brace is bold as well, so a brace stands out by weight and not
        // just by its yellow background.
        f.setBold(style == Keyword || style == QsciScintillaBase::STYLE_BRACELIGHT);
        f.setItalic(InkOf(style) == CodeEditorWidget::Ink::Comment);
        return f;
    }

    void SetBaseFont(const QFont& f)
    {
        font = f;
        // 128 styles take in the lexer's own, their inactive twins 64 higher and Scintilla's
        // predefined ones from 32 to 39.
        for (int style = 0; style < 128; ++style)
            setFont(defaultFont(style), style);
    }

    // Inks and papers again, after the read-only state changed. The styles of braces,
    // margins and guides keep what the editor gave them.
    void SetReadOnly(bool on)
    {
        readOnly = on;
        for (int style = 0; style < 128; ++style) {
            // Skips 33 to 39. Style 32, the default, is still set because it also paints the area
            // where there is no text.
            if (style > QsciScintillaBase::STYLE_DEFAULT && style <= QsciScintillaBase::STYLE_LASTPREDEFINED)
                continue;
            setColor(defaultColor(style), style);
            setPaper(defaultPaper(style), style);
        }
    }

    // Maps a style number to an ink; colours, italics and InkAt all go through here, so they
    // cannot disagree. A keyword is style 5, and the same word in a left-out #if branch is 69,
    // which gives Inactive. Styles not listed, such as plain identifiers, are Normal.
    static CodeEditorWidget::Ink InkOf(int style)
    {
        using Ink = CodeEditorWidget::Ink;
        // The lexer styles code that an #if leaves out as its own styles + 64.
        if (style >= 64)
            return Ink::Inactive;
        switch (style) {
        case Keyword: return Ink::Keyword;
        case KeywordSet2: return Ink::Name;
        case GlobalClass: return Ink::Macro;
        case Comment:
        case CommentLine:
        case CommentDoc:
        case CommentLineDoc:
        case CommentDocKeyword:
        case CommentDocKeywordError:
        case PreProcessorComment:
        case PreProcessorCommentLineDoc: return Ink::Comment;
        case DoubleQuotedString:
        case SingleQuotedString:
        case RawString:
        case VerbatimString:
        case UnclosedString: return Ink::String;
        case Number: return Ink::Number;
        case EscapeSequence: return Ink::StringOperator;
        case Operator: return Ink::Operator;
        case PreProcessor: return Ink::Preprocessor;
        default: return Ink::Normal;
        }
    }

private:
    CodeEditorWidget::Mode mode = CodeEditorWidget::VmLanguage;
    QByteArray sets[4];
    QFont font;
    bool readOnly = false;
};

// The editing component sizes its fonts in points only.
QFont EditorFont(int pixels, const QWidget* on)
{
    // A point is 1/72 inch, so 12 pixels on a 96 dpi screen become 12 * 72 / 96 = 9 points. The
    // size may be fractional.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pixels * 72.0 / on->logicalDpiY());
    return f;
}

} // namespace

class CodeEditorWidget::Impl {
public:
    QsciScintilla* sci = nullptr;
    VmLexer* lexer = nullptr;
    QStringList keywords;
    QStringList names;
    QMap<int, QString> annotations;
    bool annotationColumn = false;

    // For messages with integer arguments; those that carry a string call SendScintilla directly.
    long Send(unsigned msg, unsigned long w = 0, long l = 0) const { return sci->SendScintilla(msg, w, l); }

    // The style of the character at a line and column (0-based, in characters), with the
    // whole text coloured first.
    int StyleAt(int line, int column) const
    {
        // Scintilla styles text only as far as it has been needed, so a line not yet shown could
        // otherwise report an outdated style.
        Send(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        // In "éab" column 2 is the "b": the two characters before it take 2 + 1 bytes, so the
        // offset is 3.
        const int position = sci->positionFromLineIndex(line, 0);
        // Columns count characters; the component counts bytes of UTF-8.
        const int offset = static_cast<int>(sci->text(line).left(column).toUtf8().size());
        return static_cast<int>(Send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position + offset)));
    }

    // Puts the word sets into the lexer and has the text coloured again.
    void ApplyWords(Mode mode)
    {
        lexer->Set(mode, keywords, names);
        // The lexer only stores the words, so they are sent to the component here. Scintilla
        // counts its lists from 0: sets 1, 2 and 4 go to lists 0, 1 and 3. An empty string clears
        // a list.
        for (int set : {1, 2, 4}) {
            const char* words = lexer->keywords(set);
            sci->SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, static_cast<unsigned long>(set - 1),
                               words ? words : "");
        }
        sci->recolor();
    }
};

CodeEditorWidget::CodeEditorWidget(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->sci = new QsciScintilla(this);
    d->sci->setObjectName(QStringLiteral("text"));
    layout->addWidget(d->sci);
    // Giving this widget the focus puts the keyboard into the text area.
    setFocusProxy(d->sci);

    QsciScintilla* sci = d->sci;
    // The searches and StyleAt convert their text to UTF-8 and count its bytes, so they depend on
    // this setting.
    sci->setUtf8(true);
    sci->setTabWidth(4);
    // The width starts at one pixel and tracking widens it to the longest line displayed, so there
    // is no horizontal scrolling over empty space.
    sci->setScrollWidth(1);
    sci->setScrollWidthTracking(true);
    sci->setEolMode(QsciScintilla::EolWindows);
    sci->setSelectionBackgroundColor(kSelectionPaper);
    sci->setSelectionForegroundColor(kWhite);
    sci->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    sci->setMatchedBraceBackgroundColor(kYellow);
    sci->setUnmatchedBraceForegroundColor(kLtRed);

    sci->setMarginType(NumberMargin, QsciScintilla::NumberMargin);
    sci->setMarginLineNumbers(NumberMargin, true);
    sci->setMarginType(MarkMargin, QsciScintilla::SymbolMargin);
    sci->setMarginWidth(MarkMargin, 14);
    // A mask has one bit per marker, so 1 << 0 lets only the circle into this margin.
    // BreakLineMarker is put in no mask here; Scintilla then colours the whole line's background
    // with it.
    sci->setMarginMarkerMask(MarkMargin, 1 << BreakMarker);
    sci->setMarginType(AnnotationImageMargin, QsciScintilla::SymbolMargin);
    sci->setMarginMarkerMask(AnnotationImageMargin, 1 << AnnotationMarker);
    // Zero width hides the two annotation margins until ShowAnnotationColumn widens them.
    sci->setMarginWidth(AnnotationImageMargin, 0);
    sci->setMarginType(AnnotationTextMargin, QsciScintilla::TextMargin);
    sci->setMarginWidth(AnnotationTextMargin, 0);
    sci->markerDefine(QsciScintilla::Circle, BreakMarker);
    sci->setMarkerBackgroundColor(kLtRed, BreakMarker);
    sci->setMarkerForegroundColor(kRed, BreakMarker);
    sci->markerDefine(QsciScintilla::Background, BreakLineMarker);
    sci->setMarkerBackgroundColor(kBreakPaper, BreakLineMarker);

    // setLexer does not take ownership; the lexer is deleted with sci, its parent.
    d->lexer = new VmLexer(sci);
    sci->setLexer(d->lexer);
    // This and SetMode use d->lexer, so neither can run before the lexer exists.
    SetFontSize(fontSize);
    SetMode(VmLanguage);

    connect(sci, &QsciScintilla::textChanged, this, [this] {
        if (!loading)
            emit textChanged();
    });
    connect(sci, &QsciScintilla::cursorPositionChanged, this, [this] {
        if (!loading)
            emit cursorMoved();
    });
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CodeEditorWidget::~CodeEditorWidget() = default;

QWidget* CodeEditorWidget::TextArea() const
{
    return d->sci;
}

void CodeEditorWidget::SetText(const QString& text)
{
    // The component reports its changes from within these calls, so raising the flag around them
    // is enough to silence both signals.
    loading = true;
    d->sci->setText(text);
    // Without this an undo could bring back the text that was shown before.
    d->Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    d->sci->setModified(false);
    loading = false;
}

QString CodeEditorWidget::Text() const
{
    return d->sci->text();
}

bool CodeEditorWidget::IsEmpty() const
{
    return d->sci->length() == 0;
}

int CodeEditorWidget::LineCount() const
{
    return d->sci->lines();
}

QString CodeEditorWidget::LineText(int line) const
{
    // The line's own end characters, if it has any, are part of the result.
    return d->sci->text(line);
}

bool CodeEditorWidget::IsModified() const
{
    // The component's own state: it is current when an undo reports its change, while
    // the wrapper's copy follows only after that report.
    return d->Send(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

void CodeEditorWidget::SetUnmodified()
{
    d->sci->setModified(false);
}

void CodeEditorWidget::SetCrLfLineEnds(bool crlf)
{
    // Line ends already in the text are not converted.
    d->sci->setEolMode(crlf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
}

void CodeEditorWidget::SetAccessibleName(const QString& name)
{
    d->sci->setAccessibleName(name);
}

void CodeEditorWidget::SetReadOnly(bool readOnly)
{
    d->sci->setReadOnly(readOnly);
    // The component's read-only state does not change its colours, so the lexer has to repaint the
    // papers.
    d->lexer->SetReadOnly(readOnly);
}

int CodeEditorWidget::CursorPosition() const
{
    return static_cast<int>(d->Send(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void CodeEditorWidget::SetCursorPosition(int position)
{
    // A negative position is raised to 0 first, since the cast to unsigned would make it huge. The
    // message drops any selection and does not scroll.
    d->Send(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(std::max(position, 0)));
}

int CodeEditorWidget::CursorLine() const
{
    int line = 0;
    int index = 0;
    d->sci->getCursorPosition(&line, &index);
    return line;
}

int CodeEditorWidget::CursorColumn() const
{
    int line = 0;
    int index = 0;
    d->sci->getCursorPosition(&line, &index);
    // A character index, unlike CursorPosition, which is a byte offset into the whole text.
    return index;
}

QPoint CodeEditorWidget::ScrollPosition() const
{
    return {static_cast<int>(d->Send(QsciScintillaBase::SCI_GETXOFFSET)), d->sci->firstVisibleLine()};
}

void CodeEditorWidget::SetScrollPosition(QPoint scroll)
{
    d->sci->setFirstVisibleLine(std::max(scroll.y(), 0));
    d->Send(QsciScintillaBase::SCI_SETXOFFSET, static_cast<unsigned long>(std::max(scroll.x(), 0)));
}

void CodeEditorWidget::GoToLine(int line)
{
    d->sci->setCursorPosition(line, 0);
    d->sci->ensureLineVisible(line);
}

void CodeEditorWidget::AddBreakMark(int line)
{
    // Two markers make one break mark, the circle in the margin and the tinted line. They are set
    // and cleared together, so BreakMarks needs to look for the circle only.
    d->sci->markerAdd(line, BreakMarker);
    d->sci->markerAdd(line, BreakLineMarker);
}

void CodeEditorWidget::ClearBreakMarks()
{
    d->sci->markerDeleteAll(BreakMarker);
    d->sci->markerDeleteAll(BreakLineMarker);
}

QList<int> CodeEditorWidget::BreakMarks() const
{
    QList<int> lines;
    // markerFindNext includes its starting line, hence line + 1, and gives -1 at the end. The
    // lines come in ascending order, and one marked twice is listed once.
    for (int line = d->sci->markerFindNext(0, 1 << BreakMarker); line >= 0;
         line = d->sci->markerFindNext(line + 1, 1 << BreakMarker))
        lines << line;
    return lines;
}

void CodeEditorWidget::ShowAnnotationColumn(const QPixmap& image)
{
    d->annotationColumn = true;
    d->sci->markerDefine(image, AnnotationMarker);
    // Four pixels more than the image leave it some room.
    d->sci->setMarginWidth(AnnotationImageMargin, image.width() + 4);
    d->sci->setMarginWidth(AnnotationTextMargin, QString(kAnnotationColumns, u'0'));
}

void CodeEditorWidget::SetAnnotation(int line, const QString& text)
{
    // The text is kept even while the column is hidden, so Annotation can return it; only the
    // drawing depends on the column.
    d->annotations.insert(line, text);
    if (!d->annotationColumn)
        return;
    d->sci->markerAdd(line, AnnotationMarker);
    d->sci->setMarginText(line, text, QsciScintillaBase::STYLE_DEFAULT);
}

QString CodeEditorWidget::Annotation(int line) const
{
    // A line without an annotation gives an empty string.
    return d->annotations.value(line);
}

void CodeEditorWidget::ClearAnnotations()
{
    d->annotations.clear();
    d->sci->markerDeleteAll(AnnotationMarker);
    d->sci->clearMarginText();
}

void CodeEditorWidget::SetMode(Mode m)
{
    mode = m;
    // The word lists stay in d, so a change of mode deals the same lists out to different sets.
    d->ApplyWords(mode);
}

void CodeEditorWidget::SetKeywords(const QStringList& words)
{
    d->keywords = words;
    d->ApplyWords(mode);
}

void CodeEditorWidget::SetNames(const QStringList& words)
{
    d->names = words;
    d->ApplyWords(mode);
}

CodeEditorWidget::Ink CodeEditorWidget::InkAt(int line, int column)
{
    return VmLexer::InkOf(d->StyleAt(line, column));
}

QColor CodeEditorWidget::PaperAt(int line, int column)
{
    // Scintilla packs colours with red in the lowest byte: the inactive paper (230, 255, 255)
    // arrives as 0xFFFFE6, and 0xE6 is 230.
    const long bgr = d->Send(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(d->StyleAt(line, column)));
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

QColor CodeEditorWidget::InkColour(Ink ink)
{
    switch (ink) {
    case Ink::Keyword:
    case Ink::Operator:
    case Ink::StringOperator: return kLtBlue;
    case Ink::Inactive: return kIfdefInk;
    case Ink::Name:
    case Ink::Macro: return kCyan;
    case Ink::Comment: return kGreen;
    case Ink::String:
    case Ink::Number: return kRed;
    case Ink::Preprocessor: return kMagenta;
    case Ink::Normal: break;
    }
    return kBlack;
}

void CodeEditorWidget::SetFontSize(int pixels)
{
    fontSize = pixels;
    const QFont font = EditorFont(pixels, this);
    d->lexer->SetBaseFont(font);
    d->sci->setMarginsFont(font);
    // The width is measured from the string in the margin's font, so it must follow
    // setMarginsFont. Five zeros leave room for five digits.
    d->sci->setMarginWidth(NumberMargin, QStringLiteral("00000"));
    if (d->annotationColumn)
        d->sci->setMarginWidth(AnnotationTextMargin, QString(kAnnotationColumns, u'0'));
}

void CodeEditorWidget::Undo()
{
    d->sci->undo();
}

void CodeEditorWidget::Redo()
{
    d->sci->redo();
}

void CodeEditorWidget::Cut()
{
    d->sci->cut();
}

void CodeEditorWidget::Copy()
{
    d->sci->copy();
}

void CodeEditorWidget::Paste()
{
    d->sci->paste();
}

QString CodeEditorWidget::SelectedText() const
{
    return d->sci->selectedText();
}

void CodeEditorWidget::SelectAll()
{
    d->sci->selectAll();
}

bool CodeEditorWidget::Find(const QString& text, bool forward, bool caseSensitive, bool wholeWord)
{
    if (text.isEmpty())
        return false;
    const QByteArray pattern = text.toUtf8();
    const long length = d->Send(QsciScintillaBase::SCI_GETLENGTH);
    // Starting behind the selection, or before it when going back, keeps the current match from
    // being found again at once.
    const long from = d->Send(forward ? QsciScintillaBase::SCI_GETSELECTIONEND : QsciScintillaBase::SCI_GETSELECTIONSTART);
    d->Send(QsciScintillaBase::SCI_SETSEARCHFLAGS,
            (caseSensitive ? QsciScintillaBase::SCFIND_MATCHCASE : 0) |
                (wholeWord ? QsciScintillaBase::SCFIND_WHOLEWORD : 0));
    // A target whose start lies after its end is searched backwards.
    const auto search = [&](long start, long end) {
        d->Send(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
        // The length is passed explicitly and counts bytes, so it must come from the UTF-8 pattern
        // and not from the QString.
        return d->sci->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, static_cast<unsigned long>(pattern.size()),
                                     pattern.constData());
    };
    // In "cat dog cat" with the first "cat" selected, forward searches 3 to 11 and finds 8. The
    // next call starts at 11, finds nothing, and the second pass from 0 to 11 finds 0. A sole
    // match that is already selected is found again by that second pass.
    long found = forward ? search(from, length) : search(from, 0);
    if (found < 0)
        found = forward ? search(0, from) : search(length, from);
    if (found < 0)
        return false;
    // A successful search moves the target onto the match, so its end is the match's end.
    const long end = d->Send(QsciScintillaBase::SCI_GETTARGETEND);
    d->Send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(found), end);
    d->Send(QsciScintillaBase::SCI_SCROLLCARET);
    return true;
}

void CodeEditorWidget::ReplaceSelection(const QString& text, const QString& replacement, bool caseSensitive,
                                        bool wholeWord)
{
    const QString selected = d->sci->selectedText();
    // A selection that differs from the search text is left alone, so the first call may merely
    // move to a match and the next one replace it.
    if (!selected.isEmpty() && selected.compare(text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        d->sci->replaceSelectedText(replacement);
    Find(text, true, caseSensitive, wholeWord);
}

int CodeEditorWidget::ReplaceAll(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord)
{
    // An empty pattern would give the loop below nothing to advance over.
    if (text.isEmpty())
        return 0;
    const QByteArray pattern = text.toUtf8();
    const QByteArray with = replacement.toUtf8();
    d->Send(QsciScintillaBase::SCI_SETSEARCHFLAGS,
            (caseSensitive ? QsciScintillaBase::SCFIND_MATCHCASE : 0) |
                (wholeWord ? QsciScintillaBase::SCFIND_WHOLEWORD : 0));
    int count = 0;
    long start = 0;
    // Groups all the replacements, so one undo takes them back together.
    d->sci->beginUndoAction();
    for (;;) {
        // The end is asked for on every pass because each replacement can change the text's
        // length.
        d->Send(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start),
                d->Send(QsciScintillaBase::SCI_GETLENGTH));
        if (d->sci->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, static_cast<unsigned long>(pattern.size()),
                                  pattern.constData()) < 0)
            break;
        d->sci->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(with.size()),
                              with.constData());
        // Going on behind the inserted text keeps a replacement from being matched again: "a" to
        // "aa" in "aba" gives "aabaa", with a count of 2, and stops.
        start = d->Send(QsciScintillaBase::SCI_GETTARGETEND);
        ++count;
    }
    d->sci->endUndoAction();
    return count;
}

void CodeEditorWidget::ShowFindDialog(bool replace)
{
    // Made on first use and then kept, so its text and options survive closing and also serve
    // FindNext and FindPrevious.
    if (!findDialog)
        findDialog = new FindReplaceDialog(this);
    const QString selected = SelectedText();
    // With no selection, or one that spans lines, the dialog keeps its previous search text.
    if (!selected.isEmpty() && !selected.contains('\n'))
        findDialog->SetFindText(selected);
    findDialog->SetReplaceMode(replace);
    findDialog->show();
    // Brings a dialog that is already open to the front, where show alone would change nothing.
    findDialog->raise();
    findDialog->activateWindow();
}

void CodeEditorWidget::FindNext()
{
    // Without a dialog there has been no search to repeat, so nothing happens.
    if (findDialog)
        findDialog->FindNext();
}

void CodeEditorWidget::FindPrevious()
{
    if (findDialog)
        findDialog->FindPrevious();
}
