#include "consolelayout.h"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

ConsoleLayout::ConsoleLayout(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConsoleLayout"));
    auto* column = new QVBoxLayout(this);
    autoAddCrLfOption = new QCheckBox(QStringLiteral("ADD CR LF"));
    autoAddCrLfOption->setObjectName(QStringLiteral("autoAddCrLfOption"));
    autoAddCrLfOption->setChecked(true);
    column->addWidget(autoAddCrLfOption);
    column->addStretch();
}

void ConsoleLayout::MainMenu(QMenuBar* bar)
{
    QMenu* tool = bar->addMenu(QStringLiteral("Tool"));
    tool->addAction(QStringLiteral("Modbus Tester"))->setEnabled(false);
}
