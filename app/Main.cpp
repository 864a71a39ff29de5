// dialtrove: the main program. With a display it opens the main window;
// without one (or with --headless) it runs as a service: operator messages go
// to standard error and "errors.log", questions take their documented
// default. SIGINT and SIGTERM shut either down cleanly.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/AppPaths.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "app/SingleInstance.h"
#include "runtime/Executor.h"
#include "app/ui/OperatorText.h"
#include "app/ui/WindowProgram.h"

int main(int argc, char** argv) {
  {
    const app::TCommandLine commandLine =
        app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.Help) {
      std::cout << app::kUsageText;
      return 0;
    }
  }
  // A core dump or a debugger attached by another user would read the
  // database password and the key of the sealed settings from memory.
  ::prctl(PR_SET_DUMPABLE, 0);
  // SIGINT and SIGTERM stay blocked in every thread and are read from a
  // signalfd on the event loop, so shut-down runs on the main thread like
  // closing the window would. Blocking them before any thread starts also
  // keeps the database engine's own handlers (which cut every connection)
  // from ever running: pending calls are still written on the way out.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd < 0) {
    std::perror("signalfd");
    return 1;
  }

  const app::TCommandLine commandLine =
      app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const bool window = !commandLine.Headless && app::ui::HasDisplay();
  std::unique_ptr<QCoreApplication> qapp;
  if (window) {
    qapp = app::ui::MakeWindowApplication(argc, argv);
  } else {
    // Scheduled reports paint PDF pages, which need fonts and so a GUI
    // application; the offscreen platform needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qapp = std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setApplicationName("Dialtrove");
  }

  const app::TAppPaths paths = app::LocateInstallation();
  try {
    paths.CreateWritableFolders();
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  runtime::TLog applicationLog((paths.Logs() / "application.log").string(), true);
  applicationLog.Write("Application starting... ", false);

  std::unique_ptr<app::TSingleInstance> instance;
  try {
    instance = std::make_unique<app::TSingleInstance>(paths.LockFile());
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  if (!instance->Acquired()) {
    applicationLog.Write("Dialtrove is already active. ", false);
    return 0;
  }

  if (window) return app::ui::RunWindowProgram(commandLine, paths, applicationLog, signalFd);

  runtime::TOperatorMessages messages((paths.Logs() / "errors.log").string());
  runtime::TConsoleSink console(std::cerr, std::getenv("DIALTROVE_SHOW_PROGRESS") != nullptr);
  messages.AddSink(&console);
  runtime::TExecutor executor(&messages);
  // Questions are logged in the interface language, as the window would ask them.
  app::ui::InstallLanguage(commandLine, paths);
  runtime::THeadlessQuestions questions(
      messages, [](std::string_view text) { return app::ui::OperatorText(text).toStdString(); });

  QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, qapp.get(), [signalFd] {
    signalfd_siginfo info{};
    while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    QCoreApplication::quit();
  });

  int status = 0;
  {
    app::TApplication application(paths, commandLine, messages, questions, applicationLog);
    try {
      if (application.Start()) {
        QCoreApplication::exec();
        application.Shutdown();
        applicationLog.Write("done");
      } else {
        status = 1;
      }
    } catch (const std::exception& error) {
      // A module that cannot start: say why, then free what was made.
      messages.LiveLog(std::string("Start-up failed: ") + error.what());
      application.Shutdown();
      status = 1;
    }
  }
  messages.RemoveSink(&console);
  return status;
}
