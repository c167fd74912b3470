/*
 * Holds the password dialog and turns typed text into a level. The settings file is read again on
 * every check, so an edited password counts without a restart.
 */
#include "adminpassword.h"

#include "ui_adminlayout.h"

#include "comm/appfolder.h"
#include "comm/keyvaluefile.h"

AdminPassword::AdminPassword(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AdminLayout>())
{
    ui->setupUi(this);
    setFixedSize(size());
}

AdminPassword::~AdminPassword() = default;

QLineEdit* AdminPassword::Password() const
{
    return ui->password;
}

int AdminPassword::LevelFor(const QString& typed)
{
    KeyValueFile settings;
    settings.Read(AppPath(QStringLiteral("settings.ini")));
    int level = 0;
    for (const auto& [key, grants] : {std::pair{kLevel1Key, 1}, std::pair{kLevel2Key, 2}}) {
        const QString password = settings.Value(QLatin1String(key));
        // Without the empty test, an empty setting would match an empty field and grant a level.
        if (!password.isEmpty() && typed == password) {
            level = grants;
            break;
        }
    }
    return level;
}
