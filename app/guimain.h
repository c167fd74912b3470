#pragma once
// The program's main body: the session line, the main window's run from start-up to the
// end of the event loop, the control values stored, the last log line.

#include <functional>

class KorvanetGUI;
class QApplication;

// Runs the program in app's event loop; started, when given, runs once the window is
// shown (tests drive the run from there).
int GuiMain(QApplication& app, const std::function<void(KorvanetGUI&)>& started = {});
