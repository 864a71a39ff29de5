// The window program: the main window around the same start-up and shut-down
// as the headless service.
#pragma once

#include <QApplication>
#include <memory>

#include "app/AppPaths.h"
#include "app/CommandLine.h"

namespace runtime {
class TLog;
}

namespace app::ui {

// Whether a display is there to open windows on (X11 or Wayland).
bool HasDisplay();

std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv);

// Loads the Bulgarian texts when chosen (the -lang switch, else the stored
// choice of this program file). Returns whether they are in force.
bool InstallLanguage(const TCommandLine& commandLine, const TAppPaths& paths);

// Runs the program until the window closes or a stop signal comes in on
// signalFd; returns the exit status. applicationLog holds "Application
// starting... " without its line end.
int RunWindowProgram(const TCommandLine& commandLine, const TAppPaths& paths,
                     runtime::TLog& applicationLog, int signalFd);

}  // namespace app::ui
