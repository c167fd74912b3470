#pragma once
// The admin level dialog: one password field. The passwords are settings in
// "settings.ini" beside the program; a missing or empty setting grants nothing, and the
// typed text is never shown or logged.

#include <QDialog>

#include <memory>

namespace Ui {
class AdminLayout;
}
class QLineEdit;

class AdminPassword : public QDialog {
    Q_OBJECT
public:
    explicit AdminPassword(QWidget* parent = nullptr);
    ~AdminPassword() override;

    QLineEdit* Password() const;

    // The level a typed password grants: 1 or 2 for an exact match of a setting (level 1
    // tested first), 0 otherwise.
    static int LevelFor(const QString& typed);

    static constexpr const char* kLevel1Key = "ADMIN_LEVEL1_PASSWORD";
    static constexpr const char* kLevel2Key = "ADMIN_LEVEL2_PASSWORD";

private:
    std::unique_ptr<Ui::AdminLayout> ui;
};
