// The main program's life cycle: start-up in its fixed order, the event loop,
// shut-down in mirror order. The headless service and (later) the window
// program share it; what differs reaches it through the operator messages and
// questions handed in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/CommandLine.h"

namespace runtime {
class TLog;
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace app {

using runtime::TLog;
using runtime::TOperatorMessages;
using runtime::IOperatorQuestions;

class TApplication {
 public:
  // Everything borrowed must outlive the application. applicationLog already
  // holds "Application starting... " without its line end.
  TApplication(const TAppPaths& paths, const TCommandLine& commandLine, TOperatorMessages& messages,
               IOperatorQuestions& questions, TLog& applicationLog);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Start-up up to the event loop. False when the program must end without
  // running it (no database connection).
  bool Start();
  // Shut-down in mirror order; safe after a failed Start and to call twice.
  void Shutdown();

 private:
  struct TModules;
  void StartWatchdog();
  void StopWatchdog();
  void CountDown(int seconds);
  void CreateModules();

  TAppPaths paths_;
  TCommandLine commandLine_;
  TOperatorMessages& messages_;
  IOperatorQuestions& questions_;
  TLog& applicationLog_;
  std::unique_ptr<TModules> modules_;
  bool watchdog_ = false;
  bool shutDown_ = false;
};

}  // namespace app
