#include "vmcodeeditor.h"

#include "app/idecontext.h"
#include "app/projectfolders.h"
#include "app/radiolist.h"

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

VmCodeEditor::VmCodeEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VmCodeEditor"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    debug = new QPlainTextEdit;
    debug->setObjectName(QStringLiteral("debug"));
    debug->setReadOnly(true);
    debug->setFixedHeight(120);
    column->addWidget(debug);
}

void VmCodeEditor::SelectRadio()
{
    const RadioList* list = context->radioList;
    const int row = list->CursorRow();
    if (row < 0 || list->Mac(row).isEmpty())
        return;
    radioId = list->Key(row);
    radioLocation = list->Tag(row, RadioList::LocationColumn);
    radioMac = list->Mac(row);
    radioName = list->Name(row);
    projectName = list->Project(row);
}

void VmCodeEditor::MainMenu(QMenuBar* bar)
{
    bar->addMenu(QStringLiteral("File"));
    bar->addMenu(QStringLiteral("Edit"));
    bar->addMenu(QStringLiteral("Virtual Machine"));
}

void VmCodeEditor::OpenProject(const QString& name)
{
    if (IsPlainFolderName(name))
        currentProject = name;
}
