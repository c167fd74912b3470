/*
 * Builds the dialog from its layout and hands out its fields, which the caller fills before exec()
 * and reads after it; nothing is stored here.
 */
#include "radioinfo.h"

#include "ui_radioinfolayout.h"

#include "app/context/macaddress.h"

#include <QRegularExpressionValidator>

RadioInfo::RadioInfo(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::RadioInfoLayout>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // The validator limits what can be typed, while the full MAC rules are checked by the caller
    // after OK. The field owns it as its parent.
    ui->mac->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kMacCharacters)), ui->mac));
}

RadioInfo::~RadioInfo() = default;

void RadioInfo::SetEntries(QComboBox* list, const QStringList& entries, const QString& selected)
{
    list->clear();
    list->addItems(entries);
    // indexOf gives -1 for an entry that is missing, and index -1 clears the selection.
    list->setCurrentIndex(static_cast<int>(entries.indexOf(selected)));
}

QLineEdit* RadioInfo::Name() const
{
    return ui->name;
}

QLineEdit* RadioInfo::Mac() const
{
    return ui->mac;
}

QComboBox* RadioInfo::State() const
{
    return ui->state;
}

QComboBox* RadioInfo::Script() const
{
    return ui->script;
}

QComboBox* RadioInfo::Location() const
{
    return ui->location;
}
