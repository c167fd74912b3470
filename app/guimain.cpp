/*
 * Runs the main window around the event loop and hands back the loop's result.
 */
#include "guimain.h"

#include "app/korvanetgui.h"
#include "comm/applog.h"

#include <QApplication>

int GuiMain(QApplication& app, const std::function<void(KorvanetGUI&)>& started)
{
    AppLog::Write("\r\n\r\n-------------------- New session -----------------.\r\n");
    int result;
    {
        // The inner scope destroys the window while app still exists. The control values are
        // stored before that, while the controls live.
        KorvanetGUI window;
        window.StartUp();
        window.show();
        if (started)
            started(window);
        result = app.exec();
        window.StoreControlValues();
        AppLog::Write("MAIN - Program quit nicely.\r\n");
    }
    return result;
}
