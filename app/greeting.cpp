/*
 * Turns the start page's buttons into calls on the shared record. Each callback is looked up
 * through a member pointer when the button is clicked, so the page can be built before SetContext
 * and before the main window has filled the callbacks. The datasheet button needs no record and
 * opens files itself.
 */
#include "greeting.h"

#include "ui_greeting.h"

#include "app/context/idecontext.h"
#include "app/widgets/appimages.h"
#include "comm/appfolder.h"
#include "comm/prompts.h"

#include <QDir>
#include <QFileInfo>

Greeting::Greeting(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Greeting>())
{
    ui->setupUi(this);
    const auto bind = [this](QPushButton* button, const char* image, std::function<void()> IdeContext::*action) {
        button->setIcon(AppIcon(QLatin1String(image)));
        connect(button, &QPushButton::clicked, this, [this, action] {
            // A click does nothing while the record or that callback is still missing.
            if (context && context->*action)
                (context->*action)();
        });
    };
    bind(ui->btnAddRadio, "list_radio_add", &IdeContext::onNewRadio);
    bind(ui->btnConfiguration, "gear", &IdeContext::onShowConfig);
    bind(ui->btnVMCodeEditor, "vm_code", &IdeContext::onShowCode);
    bind(ui->btnConsole, "terminal", &IdeContext::onShowConsole);
    bind(ui->btnDynamicParamters, "korvagrid", &IdeContext::onShowDyn);
    ui->btnDatasheets->setIcon(AppIcon(QStringLiteral("file")));
    connect(ui->btnDatasheets, &QPushButton::clicked, this, &Greeting::OpenDatasheets);
}

Greeting::~Greeting() = default;

void Greeting::OpenDatasheets()
{
    const QDir doc(AppPath(QStringLiteral("doc")));
    // The files open in name order, one viewer request for each.
    for (const QFileInfo& entry : doc.entryInfoList(QDir::Files, QDir::Name))
        if (entry.suffix().toLower() == QLatin1String("pdf"))
            Prompts::current().openDocument(entry.absoluteFilePath());
}
