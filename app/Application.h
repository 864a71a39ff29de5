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

namespace calls {
struct TActiveFormat;
class IInputBufferGauge;
class TReceivers;
class TBUDM;
class TIDM;
class TCallStreamProcessor;
class TInputBufferMonitor;
class TRDM;
class TSocketReceiverDM;
}  // namespace calls
namespace archive {
class TADM;
}
namespace pbx {
class TCommandDrivers;
}
namespace reports {
class TScheduleRunner;
}
namespace mail {
class TMailSender;
}
namespace alerts {
class TAlertWorker;
}

namespace app {

class TGDM;
class TProgramRoleDM;

// What the window program does around start-up; the headless one has none.
class IStartupWindow {
 public:
  virtual ~IStartupWindow() = default;
  // Before and after the "delay" countdown.
  virtual void MinimizeForDelay() = 0;
  virtual void RestoreAfterDelay() = 0;
};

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

  // The window program's hooks; set before Start. Borrowed.
  void SetStartupWindow(IStartupWindow* window) { startupWindow_ = window; }
  void SetInputBufferGauge(calls::IInputBufferGauge* gauge) { gauge_ = gauge; }

  // Start-up up to the event loop. False when the program must end without
  // running it (no database connection).
  bool Start();
  // Shut-down in mirror order; safe after a failed Start and to call twice.
  void Shutdown();

  // The modules the main window works with; null outside Start..Shutdown.
  TGDM* GDM() const;
  TProgramRoleDM* ProgramRole() const;
  calls::TReceivers* Receivers() const;
  calls::TBUDM* Limits() const;
  calls::TIDM* Inserter() const;
  calls::TCallStreamProcessor* Processor() const;
  archive::TADM* Archives() const;
  pbx::TCommandDrivers* Drivers() const;
  calls::TRDM* SerialReceiver() const;
  calls::TSocketReceiverDM* SocketReceiver() const;
  calls::TInputBufferMonitor* InputBufferMonitor() const;
  reports::TScheduleRunner* ScheduleRunner() const;
  mail::TMailSender* MailSender() const;
  alerts::TAlertWorker* Alerts() const;
  // The installation's key for sealed settings (hex); empty before Start.
  const std::string& SettingsKey() const;
  // The raw-data format in force, named from the list of formats. Main thread.
  calls::TActiveFormat ActiveFormat() const;

 private:
  struct TModules;
  void StartWatchdog();
  void StopWatchdog();
  void CountDown(int seconds);
  void CreateModules();
  void StartReportDataRefresh();
  void StartScheduledReports();
  void StartWebView();

  TAppPaths paths_;
  TCommandLine commandLine_;
  TOperatorMessages& messages_;
  IOperatorQuestions& questions_;
  TLog& applicationLog_;
  std::unique_ptr<TModules> modules_;
  IStartupWindow* startupWindow_ = nullptr;
  calls::IInputBufferGauge* gauge_ = nullptr;
  bool watchdog_ = false;
  bool shutDown_ = false;
};

}  // namespace app
