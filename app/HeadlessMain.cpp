// dialtrove: the main program. Without a display (or with --headless) it runs
// as a service: operator messages go to standard error and "errors.log",
// questions take their documented default, SIGINT and SIGTERM shut it down.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/AppPaths.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Log.h"
#include "app/OperatorMessages.h"
#include "app/OperatorQuestions.h"
#include "app/SingleInstance.h"
#include "runtime/Executor.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const app::TCommandLine commandLine =
      app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  QCoreApplication qapp(argc, argv);
  QCoreApplication::setApplicationName("Dialtrove");

  const app::TAppPaths paths = app::LocateInstallation();
  try {
    paths.CreateWritableFolders();
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  app::TLog applicationLog((paths.Logs() / "application.log").string(), true);
  applicationLog.Write("Application starting... ", false);

  std::unique_ptr<app::TSingleInstance> instance;
  try {
    instance = std::make_unique<app::TSingleInstance>(paths.Logs() / "dialtrove.lock");
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  if (!instance->Acquired()) {
    applicationLog.Write("Dialtrove is already active. ", false);
    return 0;
  }

  app::TOperatorMessages messages((paths.Logs() / "errors.log").string());
  app::TConsoleSink console(std::cerr, std::getenv("DIALTROVE_SHOW_PROGRESS") != nullptr);
  messages.AddSink(&console);
  runtime::TExecutor executor(&messages);
  app::THeadlessQuestions questions(messages);

  // Signals become a byte on a socket the event loop watches, so shut-down
  // runs on the main thread like closing the window would.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
    std::cerr << "socketpair failed\n";
    return 1;
  }
  QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &qapp, [] {
    char byte;
    [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  int status = 0;
  {
    app::TApplication application(paths, commandLine, messages, questions, applicationLog);
    if (application.Start()) {
      qapp.exec();
      application.Shutdown();
      applicationLog.Write("done");
    } else {
      status = 1;
    }
  }
  messages.RemoveSink(&console);
  return status;
}
