/*
 * Runs the main program's life from start-up to shut-down. Start opens the configuration and the
 * global data module, then CreateModules builds the role, command drivers, scheduler, mail,
 * limits, alerts, inserter, archives and the receive chain in dependency order, and finally the
 * report refresh thread, scheduled reports and web view are started. Every module lives in
 * TModules, and the accessors hand out raw pointers into it. Shutdown frees the modules largely in
 * reverse, each step guarded so one failure does not stop the rest. Around all of this, the
 * watchdog program is told the process id and switched between its start-up and shut-down events.
 */
#include "app/Application.h"

#include <functional>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/DatabaseServerControl.h"
#include "app/GDM.h"
#include "app/InstallConfig.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "app/ProgramRoleDM.h"
#include "alerts/AlertWorker.h"
#include "archive/ADM.h"
#include "calls/ActiveFormat.h"
#include "web/WebServer.h"
#include "calls/BUDM.h"
#include "calls/CallStreamLinks.h"
#include "calls/CaptureRecovery.h"
#include "calls/CallStreamProcessor.h"
#include "calls/InputBufferMonitor.h"
#include "calls/Inserter.h"
#include "calls/LineStatusThread.h"
#include "calls/RDM.h"
#include "calls/SchemaLibrary.h"
#include "calls/ReceivedDataSink.h"
#include "calls/Receivers.h"
#include "calls/SocketReceiverDM.h"
#include "calls/SystemTime.h"
#include "mail/MailSender.h"
#include "common/ExecExtern.h"
#include "pbx/CommandDrivers.h"
#include "reports/CallsReport.h"
#include "reports/Formats.h"
#include "reports/ScheduleMail.h"
#include "reports/ScheduleRunner.h"
#include "runtime/Executor.h"
#include "runtime/GuardianEvents.h"
#include "runtime/GuardianThread.h"
#include "runtime/IniFile.h"
#include "runtime/SchedulerThread.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The settings section holding every receiver key that CreateModules reads and Shutdown writes
// back.
constexpr const char* kReceiver = "Receiver";

// Sets (or, with an empty value, removes) one key of a classic ini file,
// keeping everything else. Used for the watchdog's "process_id".
void WriteIniValue(const fs::path& file, const std::string& section, const std::string& key,
                   const std::string* value) {
  // The whole file is read first, with a trailing CR dropped so that CRLF files compare line by
  // line. A missing file simply yields no lines.
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  // Lines are copied as they are. When the target section ends at the next header without the key
  // having been seen, the key is inserted before that header. For example, with "[Application]",
  // "x=1", "[Other]" and a value of 42, "process_id=42" is written just before "[Other]".
  const std::string header = "[" + section + "]";
  std::vector<std::string> out;
  bool inSection = false;
  bool done = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() == '[') {
      if (inSection && !done && value) {
        out.push_back(key + "=" + *value);
        done = true;
      }
      inSection = line == header;
    } else if (inSection && line.rfind(key + "=", 0) == 0) {
      if (value && !done) out.push_back(key + "=" + *value);
      done = true;
      continue;
    }
    out.push_back(line);
  }
  // Reached when the section is missing or is the last one in the file. In the first case a new
  // header is appended before the key.
  if (!done && value) {
    if (!inSection) out.push_back(header);
    out.push_back(key + "=" + *value);
  }
  // The whole file is rewritten with CRLF line ends, replacing what was there.
  std::ofstream write(file, std::ios::trunc);
  for (const std::string& line : out) write << line << "\r\n";
}

// The program role as the receivers ask for it.
class TRoleView final : public calls::IProgramRole {
 public:
  // This is false until CreateModules points role at the module, and again once Shutdown clears
  // it.
  bool IsReceiver() const override { return role && role->IsReceiver(); }
  TProgramRoleDM* role = nullptr;
};

// The command queues describe codes through the global data module.
class TGdmDescriber final : public pbx::ICodeDescriber {
 public:
  // This holds a reference, so the GDM must outlive it; Shutdown frees the describer before the
  // GDM.
  explicit TGdmDescriber(TGDM& gdm) : gdm_(gdm) {}
  std::string DescribeExtension(const std::string& code) override { return gdm_.DescribeExtension(code); }
  std::string DescribePinCode(const std::string& code) override { return gdm_.DescribePinCode(code); }

 private:
  TGDM& gdm_;
};

}  // namespace

// Declared in creation order; freed explicitly in mirror order by Shutdown.
struct TApplication::TModules {
  std::unique_ptr<runtime::TGuardianEvents> events;
  std::unique_ptr<runtime::TGuardianThread> guardianThread;
  TInstallConfig config;
  std::unique_ptr<TDatabaseServerControl> serverControl;
  std::unique_ptr<TGDM> gdm;
  // The receivers get this view rather than the role itself, so that Shutdown can cut the link
  // before the role is freed.
  TRoleView roleView;
  std::unique_ptr<TProgramRoleDM> role;
  std::unique_ptr<TGdmDescriber> describer;
  std::unique_ptr<pbx::TCommandDrivers> drivers;
  std::unique_ptr<runtime::TSchedulerThread> scheduler;
  std::unique_ptr<calls::TSchedulerEvents> schedulerEvents;
  std::unique_ptr<calls::TBUDM> limits;
  std::unique_ptr<alerts::TAlertWorker> alerts;
  std::unique_ptr<calls::TIDM> inserter;
  std::unique_ptr<archive::TSchedulerThreadEvents> archiveEvents;
  std::unique_ptr<archive::TADM> adm;
  // The serial and socket receivers are registered through SetSerial and SetSocket, and they are
  // unregistered before they are freed.
  calls::TReceivers receivers;
  calls::TSystemTime systemTime;
  std::unique_ptr<calls::TInputBufferMonitor> monitor;
  std::unique_ptr<calls::TCallStreamProcessor> processor;
  std::unique_ptr<calls::TCallStreamSink> sink;
  std::unique_ptr<calls::TRDM> serial;
  std::unique_ptr<calls::TSocketReceiverDM> socket;
  std::unique_ptr<calls::TLineStatusThread> lineStatus;
  std::unique_ptr<mail::TMailSender> mailSender;
  // Says in the live log, once a minute, when lines arrive and none is a call.
  std::unique_ptr<calls::TSilentLinesWatch> silentLines;
  std::unique_ptr<QTimer> silentLinesTimer;
  std::string recoveryLine;  // for "application.log" once start-up is done
  // Report statistics and daily totals brought up to date beside start-up.
  std::thread reportData;
  std::unique_ptr<reports::TScheduleRunner> schedules;
  // The web view, on threads and database attachments of its own.
  std::unique_ptr<web::TWebServer> web;
};

// The paths and command line are copied; everything else is borrowed. The modules start empty, so
// every accessor returns null until Start fills them.
TApplication::TApplication(const TAppPaths& paths, const TCommandLine& commandLine,
                           TOperatorMessages& messages, IOperatorQuestions& questions,
                           TLog& applicationLog)
    : paths_(paths),
      commandLine_(commandLine),
      messages_(messages),
      questions_(questions),
      applicationLog_(applicationLog),
      modules_(std::make_unique<TModules>()) {}

// Shutdown's shutDown_ flag makes this call a no-op when Shutdown has already run.
TApplication::~TApplication() { Shutdown(); }

// This does nothing without the guardian program or the named events. Otherwise the process id
// goes into the ini, the program is launched hidden, and the events are flipped from shut-down to
// start-up. A failed launch is only logged, and the thread is still started.
void TApplication::StartWatchdog() {
  if (!fs::exists(paths_.GuardianProgram()) || !modules_->events) return;
  const std::string pid = std::to_string(::getpid());
  WriteIniValue(paths_.GuardianIni(), "Application", "process_id", &pid);
  try {
    common::ShellOpen(paths_.GuardianProgram().string(), common::TShowMode::kHidden);
  } catch (const common::TExecError& error) {
    messages_.LiveLog("DialtroveGuardian: " + std::string(error.what()));
  }
  modules_->events->Reset(runtime::TGuardianEvent::kShutdown);
  modules_->events->Set(runtime::TGuardianEvent::kStartup);
  modules_->guardianThread->Start();
  watchdog_ = true;
}

// The guardian thread is joined first. Passing null removes process_id from the ini, and then the
// shut-down event is set. This also runs after a failed Start.
void TApplication::StopWatchdog() {
  if (modules_->guardianThread) modules_->guardianThread->StopAndJoin();
  if (!fs::exists(paths_.GuardianProgram()) || !modules_->events) return;
  WriteIniValue(paths_.GuardianIni(), "Application", "process_id", nullptr);
  modules_->events->Reset(runtime::TGuardianEvent::kStartup);
  modules_->events->Set(runtime::TGuardianEvent::kShutdown);
}

// Each second is 20 passes of event processing with 50 ms sleeps, so the windows stay responsive.
// For example, a delay of 3 shows "3", "2" and "1" in turn. Zero or a negative value shows
// nothing.
void TApplication::CountDown(int seconds) {
  for (int left = seconds; left >= 1; --left) {
    const int token = messages_.AddProgress(std::to_string(left));
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(50);
    }
    messages_.RemoveProgress(token);
  }
}

bool TApplication::Start() {
  TModules& m = *modules_;
  try {
    m.events = std::make_unique<runtime::TGuardianEvents>();
    m.guardianThread = std::make_unique<runtime::TGuardianThread>(*m.events);
  } catch (const std::exception& error) {
    // Without the named events the watchdog cannot watch; the program still works.
    messages_.LiveLog(std::string("Watchdog events unavailable: ") + error.what());
  }
  // The busy targets must be set before the TBusySection below, which reports through them.
  runtime::SetBusyTargets(m.events.get(), &messages_);
  StartWatchdog();

  runtime::TBusySection busy;
  const int initializing = messages_.AddProgress("Initializing...");
  for (const std::string& warning : commandLine_.Warnings) questions_.Warning(warning);

  try {
    // If the configuration fails to load, the program ends before anything depends on it. Shutdown
    // then finds no GDM and only stops the watchdog.
    m.config = LoadInstallConfig(paths_.ConfigFile());
  } catch (const std::exception& error) {
    questions_.Error(error.what());
    messages_.RemoveProgress(initializing);
    return false;
  }
  // The server control comes first because the GDM is handed a pointer to it.
  m.serverControl = std::make_unique<TDatabaseServerControl>(paths_, m.config, messages_, questions_);
  m.gdm = std::make_unique<TGDM>(paths_, m.config, commandLine_, messages_, questions_,
                                 m.serverControl.get());
  // The countdown runs after the configuration is read but before the database is opened.
  if (commandLine_.Delay > 0) {
    if (startupWindow_) startupWindow_->MinimizeForDelay();
    CountDown(commandLine_.Delay);
    if (startupWindow_) startupWindow_->RestoreAfterDelay();
  }
  // On failure the GDM is released, so the accessors return null and Shutdown skips the whole
  // module teardown, which is guarded by m.gdm.
  if (!m.gdm->Open()) {
    m.gdm.reset();
    messages_.RemoveProgress(initializing);
    return false;
  }
  // Money in the windows, the web view and the mails: the setting, by
  // default the system's currency format.
  reports::SetMoneyFormat(reports::MoneyFormatOfSettings(
      m.gdm->Settings().ReadInteger(reports::kReportSection, "money_decimals", -1),
      m.gdm->Settings().ReadString(reports::kReportSection, "currency_symbol", ""), reports::SystemLocaleMoney()));
  CreateModules();
  messages_.RemoveProgress(initializing);
  // This completes the "Application starting... " line the log already holds, so the recovery note
  // that follows gets a line of its own.
  applicationLog_.Write("done");
  if (!modules_->recoveryLine.empty()) applicationLog_.Write(modules_->recoveryLine);
  // These three start only after the log says "done". Each runs on its own thread or connection.
  StartReportDataRefresh();
  StartScheduledReports();
  StartWebView();
  return true;
}

void TApplication::StartScheduledReports() {
  reports::TScheduleRunContext context;
  context.reportsFolder = paths_.Reports();
  context.logsFolder = paths_.Logs();
  context.mail = reports::ScheduleMailQueue();
  // The runner works from the connection parameters and opens its own connection; its messages go
  // to the live log.
  modules_->schedules = std::make_unique<reports::TScheduleRunner>(
      modules_->gdm->ConnectParams(), std::move(context),
      [this](const std::string& text) { messages_.LiveLog(text); });
  modules_->schedules->Start();
}

void TApplication::StartWebView() {
  TModules& m = *modules_;
  web::TWebServerSetup setup;
  setup.settings = web::ReadWebSettings(m.gdm->Settings());
  // A disabled web view is not an error and is not logged.
  if (!setup.settings.enabled) return;
  setup.database = m.gdm->Database().Params();
  setup.home = paths_.Home;
  setup.logs = paths_.Logs();
  setup.translations = paths_.Home / "translations";
  auto server = std::make_unique<web::TWebServer>(std::move(setup));
  std::string error;
  // On failure the server is dropped and m.web stays null. Only a running server is kept, and
  // Shutdown frees it first.
  if (!server->Start(error)) {
    messages_.LiveLog(error);
    return;
  }
  applicationLog_.Write("Web view listening on port " + std::to_string(server->Port()) + ".");
  m.web = std::move(server);
}

void TApplication::StartReportDataRefresh() {
  // The index statistics only change when recomputed, and the daily totals
  // collect rows until compacted; both take seconds on millions of calls, so
  // they run on a connection of their own and start-up does not wait.
  modules_->reportData = std::thread([params = modules_->gdm->Database().Params(), this] {
    try {
      db::TDatabase database(params);
      const auto start = std::chrono::steady_clock::now();
      reports::RefreshReportData(database);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      applicationLog_.Write("Report statistics updated in " + std::to_string(ms.count()) + " ms.");
    } catch (const std::exception& error) {
      messages_.LiveLog(std::string("Report statistics: ") + error.what());
    }
  });
}

void TApplication::CreateModules() {
  TModules& m = *modules_;
  runtime::TIBIniFile& store = m.gdm->Settings();

  // The first hook switches both receivers off. They are checked for null because the role exists
  // before the receivers are created.
  m.role = std::make_unique<TProgramRoleDM>(
      m.gdm->Database(), store, questions_,
      TProgramRoleDM::THooks{[this] {
                               if (modules_->serial) modules_->serial->Switch(false);
                               if (modules_->socket) modules_->socket->Switch(false);
                             },
                             {}});
  m.roleView.role = m.role.get();

  const int loadingCommands = messages_.AddProgress("Loading commands...");
  m.describer = std::make_unique<TGdmDescriber>(*m.gdm);
  // The drivers get the receivers through the terminal links and the installation's settings key.
  m.drivers = std::make_unique<pbx::TCommandDrivers>(pbx::TCDMLinks{.database = m.gdm->Database(),
                                                                    .settings = store,
                                                                    .messages = messages_,
                                                                    .describer = *m.describer,
                                                                    .questions = &questions_,
                                                                    .logFolder = paths_.Logs().string()},
                                                      pbx::TTerminalLinks{&m.receivers, m.config.SettingsKey},
                                                      m.gdm->PbxType());
  messages_.RemoveProgress(loadingCommands);

  m.scheduler = std::make_unique<runtime::TSchedulerThread>(
      [this](std::string_view name, std::string_view text) {
        messages_.LiveLog(std::string(name) + ": " + std::string(text));
      });
  // The scheduler is started before any module is wrapped in its events.
  m.scheduler->Start();
  // Mails queued by an earlier run go out now; a mail server that is away
  // never holds anything else up.
  m.mailSender = std::make_unique<mail::TMailSender>(m.gdm->Database().Params(), m.config.SettingsKey, messages_);
  m.mailSender->Start();
  m.schedulerEvents = std::make_unique<calls::TSchedulerEvents>(*m.scheduler);

  pbx::TCommandDrivers& drivers = *m.drivers;
  // These lambdas capture the drivers by reference. This is sound only because Shutdown frees the
  // limits before the drivers.
  m.limits = std::make_unique<calls::TBUDM>(
      calls::TBUDMLinks{.database = m.gdm->Database(),
                        .scheduler = *m.schedulerEvents,
                        .messages = messages_,
                        .settings = &store,
                        .modem = &drivers.Modem(),
                        .activeTerminal = [&drivers]() -> calls::ICommandQueue* { return drivers.ActiveTerminal(); },
                        .pinThroughModem = [&drivers] { return drivers.Modem().PinThroughModem(); },
                        .applicationLog = &applicationLog_});

  // Before the inserter: it hears of every committed batch from the first.
  m.alerts = std::make_unique<alerts::TAlertWorker>(alerts::TAlertLinks{
      .params = m.gdm->Database().Params(),
      .messages = messages_,
      .alertsLogPath = (paths_.Logs() / "alerts.log").string(),
      .blocker = m.limits.get(),
      .mailQueued = [sender = m.mailSender.get()] { sender->Wake(); }});
  m.alerts->Begin();

  // The inserter reports committed batches to the alerts and checks the limits before storing.
  calls::TInserterLinks inserterLinks{m.gdm->Database(), *m.schedulerEvents, messages_};
  inserterLinks.committed = m.alerts.get();
  inserterLinks.settings = &store;
  inserterLinks.blocker = m.limits.get();
  inserterLinks.dumpFolder = paths_.Dump().string();
  inserterLinks.capturePosition = true;
  m.inserter = std::make_unique<calls::TIDM>(std::move(inserterLinks));
  m.inserter->SetVatPerMille(m.gdm->Vat());

  m.archiveEvents = std::make_unique<archive::TSchedulerThreadEvents>(*m.scheduler);
  // The reporter check goes through modules_ at call time, so it yields false once the role has
  // been freed.
  m.adm = std::make_unique<archive::TADM>(archive::TADMLinks{
      .database = m.gdm->Database(), .messages = messages_, .questions = questions_,
      .isReporter = [this] { return modules_->role && modules_->role->IsReporter(); },
      .receivers = &m.receivers, .scheduler = m.archiveEvents.get(), .settings = &store,
      .archivesFolder = paths_.Archives().string(), .logsFolder = paths_.Logs().string(),
      .postToMain = {},
      // The inserter's flushes and the windows are served while an archive is built.
      .processEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
      .listChanged = {}});

  const int receiverText = messages_.AddProgress("Initializing receiver...");
  // The defaults are a pause at 64 KB and a resume at 32 KB of buffered input. gauge_ stays null
  // unless the window program set it.
  m.monitor = std::make_unique<calls::TInputBufferMonitor>(
      store.ReadInteger(kReceiver, "pause_buffer_KB", 64),
      store.ReadInteger(kReceiver, "resume_buffer_KB", 32), m.receivers,
      calls::MainThreadPoster(), gauge_);

  calls::TCallStreamProcessorSettings settings;
  settings.dumpFolder = paths_.Dump().string();
  settings.restartSeconds = store.ReadInteger(kReceiver, "restart_receiver", 3600);
  settings.syncSystemTime = store.ReadBool(kReceiver, "sync_system_time", false);
  // Negative settings are clamped to zero before being widened. For example, -5 gives 0 bytes, and
  // 10 gives 10 times kMegabyte.
  const auto megabytes = [&store](const char* key, int fallback) {
    return static_cast<std::uint64_t>(std::max(0, store.ReadInteger(kReceiver, key, fallback))) * calls::kMegabyte;
  };
  settings.invalidDailyLimit = megabytes("invalid_limit_MB", calls::kDefaultInvalidLimitMB);
  settings.lowDiskThreshold = megabytes("low_disk_MB", calls::kDefaultLowDiskMB);
  calls::TCallStreamProcessorLinks links{
      *m.monitor,
      m.receivers,
      *m.inserter,
      *m.schedulerEvents,
      m.systemTime,
      messages_,
      calls::MainThreadPoster(),
      &applicationLog_,
      m.events.get(),
      &questions_,
      [this](const std::string& text) {
        modules_->gdm->Settings().WriteString(kReceiver, "schema_text", text);
      },
      [] { runtime::RunPendingInMain(); }};
  m.processor = std::make_unique<calls::TCallStreamProcessor>(std::move(links), settings);
  m.processor->LoadStoredSchema(store.ReadString(kReceiver, "schema_text", ""));
  // What the last run received and did not store is stored before anything
  // new is captured.
  try {
    const calls::TRecoveryResult recovered =
        calls::RecoverDayFiles(m.gdm->Database(), paths_.Dump(), *m.processor, *m.inserter);
    // A note is kept only when bytes were actually recovered; it is written to the application log
    // after "done".
    if (recovered.bytes > 0) {
      m.recoveryLine = "Recovered " + std::to_string(recovered.calls) + " calls from the day files.";
    }
  } catch (const std::exception& error) {
    messages_.LiveLog(std::string("The day files could not be finished: ") + error.what());
  }
  // The day files' lines were looked at by the last run already.
  m.processor->TakeLineCounts();
  m.processor->Start();
  m.silentLines = std::make_unique<calls::TSilentLinesWatch>(*m.processor, messages_, [this] {
    return ActiveFormat();
  });
  m.silentLinesTimer = std::make_unique<QTimer>();
  m.silentLinesTimer->setInterval(calls::kSilentLinesIntervalMs);
  // The timer fires on the main event loop. Shutdown frees it before the watch it drives.
  QObject::connect(m.silentLinesTimer.get(), &QTimer::timeout, [this] {
    if (modules_->silentLines) modules_->silentLines->Check();
  });
  m.silentLinesTimer->start();

  // The receivers are created last, so no data arrives before the processor is running.
  m.sink = std::make_unique<calls::TCallStreamSink>(*m.processor);
  m.serial = std::make_unique<calls::TRDM>(store, messages_, *m.sink, m.roleView);
  m.receivers.SetSerial(m.serial.get());
  m.socket = std::make_unique<calls::TSocketReceiverDM>(store, messages_, *m.sink, m.roleView);
  m.receivers.SetSocket(m.socket.get());
  // The line status thread watches the receivers registered just above.
  m.lineStatus = std::make_unique<calls::TLineStatusThread>(m.receivers, messages_);
  m.lineStatus->Start();
  messages_.RemoveProgress(receiverText);
}

calls::TActiveFormat TApplication::ActiveFormat() const {
  const TModules& m = *modules_;
  // Before the processor exists, the canonical default schema is described.
  const std::string text = m.processor ? m.processor->GetSchemaText() : calls::CanonicalDefaultSchema();
  std::vector<calls::TNamedFormat> rows;
  if (m.gdm) {
    try {
      // The list is read fresh from the database on each call.
      for (const calls::TSchemaRow& row : calls::TSchemaLibrary(m.gdm->Database()).List()) {
        rows.push_back({row.name, row.text});
      }
    } catch (const std::exception&) {
      // Without the list the format is told by its text alone.
    }
  }
  return calls::DescribeActiveFormat(rows, text);
}

TGDM* TApplication::GDM() const { return modules_->gdm.get(); }
TProgramRoleDM* TApplication::ProgramRole() const { return modules_->role.get(); }
calls::TReceivers* TApplication::Receivers() const {
  // This stays null until the serial receiver exists, even though the receivers member itself
  // always exists.
  return modules_->serial ? &modules_->receivers : nullptr;
}
calls::TBUDM* TApplication::Limits() const { return modules_->limits.get(); }
calls::TIDM* TApplication::Inserter() const { return modules_->inserter.get(); }
calls::TCallStreamProcessor* TApplication::Processor() const { return modules_->processor.get(); }
archive::TADM* TApplication::Archives() const { return modules_->adm.get(); }
pbx::TCommandDrivers* TApplication::Drivers() const { return modules_->drivers.get(); }
calls::TRDM* TApplication::SerialReceiver() const { return modules_->serial.get(); }
calls::TSocketReceiverDM* TApplication::SocketReceiver() const { return modules_->socket.get(); }
calls::TInputBufferMonitor* TApplication::InputBufferMonitor() const { return modules_->monitor.get(); }
reports::TScheduleRunner* TApplication::ScheduleRunner() const { return modules_->schedules.get(); }
mail::TMailSender* TApplication::MailSender() const { return modules_->mailSender.get(); }
alerts::TAlertWorker* TApplication::Alerts() const { return modules_->alerts.get(); }
const std::string& TApplication::SettingsKey() const { return modules_->config.SettingsKey; }

void TApplication::Shutdown() {
  // The flag is set first, so the destructor's call after an explicit Shutdown returns at once.
  if (shutDown_) return;
  shutDown_ = true;
  TModules& m = *modules_;
  // The web view first: its requests read the database the rest closes.
  m.web.reset();
  // The refresh thread uses this object's logs, so it must end before anything below is freed.
  if (m.reportData.joinable()) m.reportData.join();
  // A report being made finishes first; it holds no call back meanwhile.
  if (m.schedules) m.schedules->StopAndJoin();
  m.schedules.reset();
  if (m.gdm) {
    runtime::TBusySection busy;
    applicationLog_.Write("Application shutting down... ", false);
    // One progress item per stage, and all of them are removed at the end.
    std::vector<int> tokens{messages_.AddProgress("Exiting. . .")};
    auto dot = [&] { tokens.push_back(messages_.AddProgress(".")); };
    // Each step on its own: a database that is away fails some of them, and
    // the rest must still run, in order, so that nothing is left half open.
    const auto step = [this](const std::function<void()>& work) {
      try {
        work();
      } catch (const std::exception& error) {
        messages_.LiveLog(std::string("Shut-down: ") + error.what());
      }
    };
    // The receive chain stops from the outside in: line status, socket, serial, and only then the
    // processor they feed.
    step([&] { m.silentLinesTimer.reset(); });
    step([&] { m.silentLines.reset(); });
    step([&] { m.lineStatus.reset(); });
    dot();
    step([&] {
      m.receivers.SetSocket(nullptr);
      m.socket.reset();
    });
    dot();
    step([&] {
      m.receivers.SetSerial(nullptr);
      m.serial.reset();
    });
    dot();
    if (m.processor) {
      runtime::TIBIniFile& store = m.gdm->Settings();
      // The receiver settings are written with auto update off. Switching it back on is a separate
      // step, so it happens even when a write throws. m.monitor always exists when the processor
      // does.
      step([&] {
        store.SetAutoUpdate(false);
        store.WriteInteger(kReceiver, "restart_receiver", m.processor->RestartInterval());
        store.WriteBool(kReceiver, "sync_system_time", m.processor->SyncSystemTime());
        store.WriteInteger(kReceiver, "invalid_limit_MB", static_cast<int>(m.processor->InvalidDailyLimit() / calls::kMegabyte));
        store.WriteInteger(kReceiver, "low_disk_MB", static_cast<int>(m.processor->LowDiskThreshold() / calls::kMegabyte));
        store.WriteInteger(kReceiver, "pause_buffer_KB", m.monitor->GetPauseKB());
        store.WriteInteger(kReceiver, "resume_buffer_KB", m.monitor->GetResumeKB());
      });
      step([&] { store.SetAutoUpdate(true); });
    }
    // The sink is freed before the processor because it holds a reference to it.
    step([&] { m.sink.reset(); });
    // The inserter writes what is still pending on its way out; the calls
    // the processor holds are handed over when it stops. A processor held
    // back by a database that is away must not wait for it any longer: what
    // it still holds stays in the day file for the next start.
    if (m.inserter) m.inserter->StopWaiting();
    step([&] { m.processor.reset(); });
    step([&] { m.monitor.reset(); });
    dot();
    // The archive module and its scheduler events are freed before the inserter, and the inserter
    // before the alerts.
    step([&] { m.adm.reset(); });
    step([&] { m.archiveEvents.reset(); });
    step([&] { m.inserter.reset(); });
    // After the inserter: the calls of its last batch are checked too.
    step([&] {
      if (m.alerts) {
        m.alerts->StopAndJoin();
        // The limits are detached here because they are freed in the very next stage.
        m.alerts->DetachBlocker();
      }
      m.alerts.reset();
    });
    dot();
    step([&] { m.limits.reset(); });
    step([&] {
      // The scheduler thread is stopped before its event wrapper and the mail sender are freed,
      // and before the scheduler itself.
      if (m.scheduler) m.scheduler->StopAndJoin();
    });
    step([&] { m.schedulerEvents.reset(); });
    step([&] { m.mailSender.reset(); });
    step([&] { m.scheduler.reset(); });
    step([&] {
      // The queues are saved before the terminal is deselected and the drivers are freed.
      if (m.drivers) m.drivers->SaveQueues();
    });
    step([&] {
      if (m.drivers) m.drivers->SetActiveTerminal(pbx::kNoTerminal);
    });
    step([&] { m.drivers.reset(); });
    step([&] { m.describer.reset(); });
    dot();
    // The view is cleared before the role goes, so nothing reading through it sees a freed module.
    m.roleView.role = nullptr;
    step([&] { m.role.reset(); });
    // The GDM is freed before the server control, because it holds a pointer to it.
    step([&] { m.gdm.reset(); });
    step([&] { m.serverControl.reset(); });
    for (int token : tokens) messages_.RemoveProgress(token);
  }
  // This runs even when Start failed before the GDM opened.
  StopWatchdog();
  // This undoes SetBusyTargets from Start, since the events and messages may not outlive this
  // object.
  runtime::SetBusyTargets(nullptr, nullptr);
}

}  // namespace app
