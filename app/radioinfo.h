#pragma once
// The radio information dialog of the add and edit commands: name, MAC, role, project
// and location. The MAC field takes digits and dots only.

#include <QDialog>

#include <memory>

namespace Ui {
class RadioInfoLayout;
}
class QComboBox;
class QLineEdit;

class RadioInfo : public QDialog {
    Q_OBJECT
public:
    explicit RadioInfo(QWidget* parent = nullptr);
    ~RadioInfo() override;

    // Fills a drop list with entries that are both key and text and selects one (none
    // when it is not among them).
    static void SetEntries(QComboBox* list, const QStringList& entries, const QString& selected);

    QLineEdit* Name() const;
    QLineEdit* Mac() const;
    QComboBox* State() const;
    QComboBox* Script() const;
    QComboBox* Location() const;

private:
    std::unique_ptr<Ui::RadioInfoLayout> ui;
};
