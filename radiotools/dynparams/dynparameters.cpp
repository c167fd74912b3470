#include "dynparameters.h"

DynParameters::DynParameters(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DynParameters"));
}

void DynParameters::ResetSlotDiagram(int) {}
