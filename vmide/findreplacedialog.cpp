/*
 * Collects a search text, a replacement and two options, and hands them to the editor on each
 * click. The dialog keeps no position of its own: every search starts from the editor's current
 * selection, so moving the cursor between clicks changes where the next one begins. The editor's
 * repeat commands enter through the same FindNext and FindPrevious as the buttons.
 */
#include "findreplacedialog.h"

#include "codeeditorwidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The editor is also the parent, so Qt deletes the dialog along with it.
FindReplaceDialog::FindReplaceDialog(CodeEditorWidget* owner) : QDialog(owner), editor(owner)
{
    setObjectName(QStringLiteral("findReplaceDialog"));
    // The text can still be edited while the dialog is open.
    setModal(false);
    auto* grid = new QGridLayout(this);
    // The fields and buttons are made without a parent; adding them to the grid gives them to the
    // dialog, which then deletes them.
    findText = new QLineEdit;
    findText->setObjectName(QStringLiteral("findText"));
    replaceText = new QLineEdit;
    replaceText->setObjectName(QStringLiteral("replaceText"));
    replaceLabel = new QLabel(QStringLiteral("Replace with:"));
    caseOption = new QCheckBox(QStringLiteral("Match case"));
    caseOption->setObjectName(QStringLiteral("caseOption"));
    wordOption = new QCheckBox(QStringLiteral("Whole word"));
    wordOption->setObjectName(QStringLiteral("wordOption"));
    auto* next = new QPushButton(QStringLiteral("Find Next"));
    next->setObjectName(QStringLiteral("findNextButton"));
    // Enter in a text field searches forward.
    next->setDefault(true);
    auto* previous = new QPushButton(QStringLiteral("Find Previous"));
    previous->setObjectName(QStringLiteral("findPreviousButton"));
    replaceButton = new QPushButton(QStringLiteral("Replace"));
    replaceButton->setObjectName(QStringLiteral("replaceButton"));
    replaceAllButton = new QPushButton(QStringLiteral("Replace All"));
    replaceAllButton->setObjectName(QStringLiteral("replaceAllButton"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    result = new QLabel;
    result->setObjectName(QStringLiteral("result"));

    auto* findLabel = new QLabel(QStringLiteral("Find:"));
    findLabel->setBuddy(findText);
    replaceLabel->setBuddy(replaceText);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(findText, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(replaceText, 1, 1);
    grid->addWidget(previous, 1, 2);
    grid->addWidget(caseOption, 2, 1);
    grid->addWidget(replaceButton, 2, 2);
    grid->addWidget(wordOption, 3, 1);
    grid->addWidget(replaceAllButton, 3, 2);
    grid->addWidget(result, 4, 0, 1, 2);
    grid->addWidget(close, 4, 2);

    connect(next, &QPushButton::clicked, this, &FindReplaceDialog::FindNext);
    connect(previous, &QPushButton::clicked, this, &FindReplaceDialog::FindPrevious);
    connect(replaceButton, &QPushButton::clicked, this, &FindReplaceDialog::Replace);
    connect(replaceAllButton, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceAll);
    // Hiding keeps the text and the options for the next opening.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void FindReplaceDialog::SetFindText(const QString& text)
{
    findText->setText(text);
    // Typing then replaces the seeded text at once.
    findText->selectAll();
}

QString FindReplaceDialog::FindText() const
{
    return findText->text();
}

void FindReplaceDialog::SetReplaceMode(bool replace)
{
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // The list's type is spelled out because the pointers have different classes, from which none
    // could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{replaceLabel, replaceText, replaceButton, replaceAllButton})
        w->setVisible(replace);
    // A message from the previous use would be misleading in a newly opened dialog.
    result->clear();
    findText->setFocus();
}

void FindReplaceDialog::Search(bool forward)
{
    const bool found = editor->Find(findText->text(), forward, caseOption->isChecked(), wordOption->isChecked());
    // A hit clears an earlier "Not found.".
    result->setText(found ? QString() : QStringLiteral("Not found."));
}

void FindReplaceDialog::FindNext()
{
    Search(true);
}

void FindReplaceDialog::FindPrevious()
{
    Search(false);
}

void FindReplaceDialog::Replace()
{
    editor->ReplaceSelection(findText->text(), replaceText->text(), caseOption->isChecked(), wordOption->isChecked());
}

void FindReplaceDialog::ReplaceAll()
{
    // An empty search text gives 0, which is reported like any other count.
    const int n =
        editor->ReplaceAll(findText->text(), replaceText->text(), caseOption->isChecked(), wordOption->isChecked());
    result->setText(QStringLiteral("%1 replaced.").arg(n));
}
