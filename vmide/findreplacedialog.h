#pragma once
// The code editor's find and replace dialog: a search text, a replacement in replace
// mode, case and whole-word options. It stays open beside the editor, and F3 and
// Shift+F3 search again with what it holds.

#include <QDialog>

class CodeEditorWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindReplaceDialog(CodeEditorWidget* editor);

    void SetFindText(const QString& text);
    QString FindText() const;
    void SetReplaceMode(bool replace);

    void FindNext();
    void FindPrevious();
    void Replace();
    void ReplaceAll();

private:
    void Search(bool forward);

    CodeEditorWidget* editor;
    QLineEdit* findText;
    QLabel* replaceLabel;
    QLineEdit* replaceText;
    QCheckBox* caseOption;
    QCheckBox* wordOption;
    QPushButton* replaceButton;
    QPushButton* replaceAllButton;
    QLabel* result;
};
