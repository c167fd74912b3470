/*
 * Sets up the Qt application and its log, then hands control to GuiMain, whose result becomes the
 * exit code.
 */
#include "app/guimain.h"
#include "comm/applog.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Korvanet IDE"));
    AppLog::Open(AppLog::DefaultPath());
    return GuiMain(app);
}
