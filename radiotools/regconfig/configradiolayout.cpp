#include "configradiolayout.h"

#include "app/idecontext.h"
#include "app/radiolist.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

ConfigRadioLayout::ConfigRadioLayout(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfigRadioLayout"));
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("Filter :")));
    filterRadioConfigDroplist = new QComboBox;
    filterRadioConfigDroplist->setObjectName(QStringLiteral("filterRadioConfigDroplist"));
    filterRadioConfigDroplist->setMinimumWidth(166);
    row->addWidget(filterRadioConfigDroplist);
    row->setAlignment(Qt::AlignTop);
}

void ConfigRadioLayout::RadioSelected()
{
    const RadioList* list = context->radioList;
    const int row = list->CursorRow();
    if (row < 0 || list->Mac(row).isEmpty())
        return;
    radioName = list->Name(row);
    radioMac = list->Mac(row);
    radioLocation = list->Tag(row, RadioList::LocationColumn);
    radioState = list->Tag(row, RadioList::RoleColumn);
    radioId = list->Key(row);
}

void ConfigRadioLayout::FillFilterList()
{
    QStringList groups = {QStringLiteral("All Settings"), QStringLiteral("RF"),          QStringLiteral("RF Mesh"),
                          QStringLiteral("Encryption"),   QStringLiteral("GPIO"),        QStringLiteral("Peripherals"),
                          QStringLiteral("Calibration"),  QStringLiteral("Co-Processor"), QStringLiteral("Virtual Machine")};
    if (context->adminLevel > 0)
        groups << QStringLiteral("RADIO low level setting");
    if (context->adminLevel > 1)
        groups << QStringLiteral("FCC");
    filterRadioConfigDroplist->clear();
    filterRadioConfigDroplist->addItems(groups);
    filterRadioConfigDroplist->setCurrentIndex(0);
}
