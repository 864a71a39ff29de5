/*
 * Sets up and runs the windowed program. MakeWindowApplication and InstallLanguage prepare Qt and
 * the interface language. RunWindowProgram builds the operator messages, the question boxes and
 * the main form, then starts TApplication. It wires the started modules into the form, the module
 * windows, the setup assistant and the start page through link structs of borrowed pointers and
 * lambdas. A signalfd notifier and the form's Closed signal both set one stop flag and quit the
 * event loop. The normal path and the failure path tear down in the same order: child windows,
 * then start page, then module windows, then application.Shutdown().
 */
#include "app/ui/WindowProgram.h"

#include "alerts/AlertWorker.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>

#include "app/AccessLevel.h"
#include "app/Application.h"
#include "app/GDM.h"
#include "app/LanguageChoice.h"
#include "app/ProgramRoleDM.h"
#include "app/ui/MainWindow.h"
#include "app/SettingsPages.h"
#include "app/ui/ModuleWindows.h"
#include "app/ui/SettingsWidgets.h"
#include "app/ui/SetupAssistant.h"
#include "app/ui/StartPage.h"
#include "calls/BUDM.h"
#include "calls/ui/CallStringSchemaWindow.h"
#include "pbx/CommandDrivers.h"
#include "reports/ScheduleRunner.h"
#include "reports/Formats.h"
#include "tariff/ui/TariffScriptWindow.h"
#include "app/ui/WindowQuestions.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"

namespace app::ui {

namespace {

// The access-level passwords in the settings store.
class TSettingsAccessStore final : public IAccessStore {
 public:
  // Keeps a reference to the store, so the store must outlive this object; every key lives in the
  // "AccessLevel" section, and a missing key reads as an empty string.
  explicit TSettingsAccessStore(runtime::TIBIniFile& settings) : settings_(settings) {}
  std::string Read(std::string_view key) override {
    return settings_.ReadString("AccessLevel", key, "");
  }
  void Write(std::string_view key, std::string_view value) override {
    settings_.WriteString("AccessLevel", key, value);
    // Each write is put to the file at once rather than at a later save, so a changed password is
    // on disk as soon as it is set.
    settings_.UpdateFile();
  }

 private:
  runtime::TIBIniFile& settings_;
};

// Lets the application minimize the main form during a start-up delay and bring it back maximized
// once the delay is over.
class TStartupWindow final : public IStartupWindow {
 public:
  explicit TStartupWindow(TMainForm& form) : form_(form) {}
  void MinimizeForDelay() override { form_.showMinimized(); }
  void RestoreAfterDelay() override { form_.showMaximized(); }

 private:
  TMainForm& form_;
};

// True only when the variable is set and has at least one character; a variable set to an empty
// value counts as unset.
bool NotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool HasDisplay() { return NotEmpty("DISPLAY") || NotEmpty("WAYLAND_DISPLAY"); }

// argc is taken by reference because QApplication keeps referring to it and may remove its own
// switches from argv.
std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv) {
  auto application = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dialtrove"));
  QApplication::setApplicationDisplayName(QStringLiteral("Dialtrove"));
  // The program leaves its loop when the main window says so, not when a
  // message box happens to be the last window closed.
  QApplication::setQuitOnLastWindowClosed(false);
  return application;
}

bool InstallLanguage(const TCommandLine& commandLine, const TAppPaths& paths) {
  TLanguage language = TLanguage::kEnglish;
  // The command-line switch wins over the stored choice; a switch value that names no known
  // language falls back to English, not to the stored choice.
  if (commandLine.Language) {
    language = LanguageFromSwitch(*commandLine.Language).value_or(TLanguage::kEnglish);
  } else {
    language = ReadLanguageChoice(QCoreApplication::applicationFilePath().toStdString());
  }
  // The English one holds the few texts the program keeps in Bulgarian.
  const bool bulgarian = language == TLanguage::kBulgarian;
  // Parented to the application instance so it lives as long as the application; a translator that
  // fails to load is never installed and is deleted at once.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(bulgarian ? QStringLiteral("dialtrove_bg") : QStringLiteral("dialtrove_en"),
                        QString::fromStdString(paths.Translations().string()))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // True only when the Bulgarian file loaded; a failed load of either file returns false and
  // leaves the texts as they are written in the code.
  return bulgarian;
}

int RunWindowProgram(const TCommandLine& commandLine, const TAppPaths& paths,
                     runtime::TLog& applicationLog, int signalFd) {
  // The result is not needed here: a missing translation only leaves the untranslated texts.
  InstallLanguage(commandLine, paths);

  runtime::TOperatorMessages messages((paths.Logs() / "errors.log").string());
  runtime::TExecutor executor(&messages);
  // The questions exist before the form because the form takes them in its constructor; they get
  // the form as parent once it exists, so their boxes sit over the main window.
  TWindowQuestions questions;
  TMainForm form(messages, questions, paths.Help() / "index.html");
  questions.SetParent(&form);

  // A stop signal (a service stop, the machine shutting down) closes the
  // program cleanly whatever the access level: the close rules are for a
  // person at the window. Quitting also ends any open modal loop.
  bool stop = false;
  // signalFd is a signalfd: the lambda reads whole siginfo records until a read returns less than
  // one, so the same signals do not wake the notifier again. It then closes the form for shutdown
  // and quits the loop.
  QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &form, [&] {
    signalfd_siginfo info{};
    while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    // stop is checked before the event loop is entered, so a signal or close that arrives while
    // start-up serves events keeps the loop from starting at all.
    stop = true;
    form.CloseForShutdown();
    QCoreApplication::quit();
  });
  QObject::connect(&form, &TMainForm::Closed, &form, [&] {
    stop = true;
    QCoreApplication::quit();
  });

  TStartupWindow startupWindow(form);
  // The form stays in its start-up state from here until EndStartup, after the start page is set.
  form.BeginStartup();
  // 0 after a normal run; 1 when Start returns false or anything in the start-up throws.
  int status = 0;
  TApplication application(paths, commandLine, messages, questions, applicationLog);
  application.SetStartupWindow(&startupWindow);
  application.SetInputBufferGauge(&form);
  // Declared outside the try block so that the catch block can still reset the module windows
  // before the application shuts down.
  std::unique_ptr<TSettingsAccessStore> accessStore;
  std::unique_ptr<tariff::TInserterTariffScript> tariffHolder;
  std::unique_ptr<calls::TProcessorSchemaHolder> schemaHolder;
  std::unique_ptr<TGdmGlobalSettings> globalSettings;
  // Declared before moduleWindows, which keeps a pointer to it, so it is destroyed after the
  // module windows.
  TSettingsOwners settingsOwners;
  std::unique_ptr<TModuleWindows> moduleWindows;
  try {
    if (application.Start()) {
      TGDM& gdm = *application.GDM();
      accessStore = std::make_unique<TSettingsAccessStore>(gdm.Settings());
      TMainFormServices services;
      services.accessStore = accessStore.get();
      services.applicationLog = &applicationLog;
      // The lambdas ask gdm on each call, so the form sees the current settings rather than a copy
      // taken at start.
      services.minimumAccessLevel = [&gdm] { return gdm.MinimumAccessLevel(); };
      services.confirmExit = [&gdm] { return gdm.ConfirmExit(); };
      TProgramRoleDM* role = application.ProgramRole();
      // The role may be null: each lambda then answers neither receiver nor reporter, and clearing
      // the data does nothing.
      services.isReceiver = [role] { return role && role->IsReceiver(); };
      services.isReporter = [role] { return role && role->IsReporter(); };
      services.clearAllData = [role] {
        if (role) role->ClearAllData();
      };
      services.receivers = application.Receivers();
      form.AttachServices(std::move(services));

      TModuleWindowLinks windows;
      windows.database = &gdm.Database();
      windows.connectParams = gdm.ConnectParams();
      windows.messages = &messages;
      windows.questions = &questions;
      windows.applicationLog = &applicationLog;
      windows.settings = &gdm.Settings();
      windows.logFolder = paths.Logs();
      windows.reportsFolder = paths.Reports();
      windows.dumpFolder = paths.Dump();
      // Left empty when the application has no schedule runner.
      if (reports::TScheduleRunner* runner = application.ScheduleRunner()) {
        windows.runScheduleNow = [runner](const std::string& name) { runner->RunNow(name); };
      }
      windows.isReporter = [role] { return role && role->IsReporter(); };
      if (calls::TBUDM* limits = application.Limits()) {
        windows.scheduleLimitCheck = [limits](common::TDateTime due) { limits->ScheduleLimitCheck(due); };
      }
      windows.adm = application.Archives();
      // The tariff and schema holders exist only when the inserter or processor does; otherwise
      // the windows and the assistant get null links.
      if (calls::TIDM* inserter = application.Inserter()) {
        tariffHolder = std::make_unique<tariff::TInserterTariffScript>(*inserter);
        windows.tariffHolder = tariffHolder.get();
      }
      if (calls::TCallStreamProcessor* processor = application.Processor()) {
        schemaHolder = std::make_unique<calls::TProcessorSchemaHolder>(*processor);
        windows.schemaHolder = schemaHolder.get();
      }
      pbx::TCommandDrivers* drivers = application.Drivers();
      // Driver-dependent links are set only when drivers exist, and stay null otherwise.
      if (drivers) windows.modem = &drivers->Modem();
      windows.drivers = drivers;
      windows.limits = application.Limits();
      windows.receivers = application.Receivers();
      if (alerts::TAlertWorker* worker = application.Alerts()) {
        windows.rulesApplied = [worker] { worker->ReloadRules(); };
      }

      globalSettings = std::make_unique<TGdmGlobalSettings>(gdm);
      settingsOwners.store = &gdm.Settings();
      settingsOwners.settingsKey = application.SettingsKey();
      settingsOwners.messages = &messages;
      settingsOwners.questions = &questions;
      settingsOwners.global = globalSettings.get();
      settingsOwners.role = role;
      settingsOwners.inserter = application.Inserter();
      settingsOwners.limits = application.Limits();
      settingsOwners.serialReceiver = application.SerialReceiver();
      settingsOwners.socketReceiver = application.SocketReceiver();
      settingsOwners.processor = application.Processor();
      settingsOwners.monitor = application.InputBufferMonitor();
      settingsOwners.archive = application.Archives();
      if (drivers) {
        settingsOwners.modem = &drivers->Modem();
        settingsOwners.definity = &drivers->Definity();
        settingsOwners.siemens = &drivers->Siemens();
        settingsOwners.drivers = drivers;
      }
      settingsOwners.reportWindow = true;
      settingsOwners.programFile = QCoreApplication::applicationFilePath().toStdString();
      windows.settingsOwners = &settingsOwners;
      // The links are moved in; settingsOwners is passed by address and must stay alive as long as
      // the module windows.
      moduleWindows = std::make_unique<TModuleWindows>(form, std::move(windows));

      TSetupAssistantLinks assistantLinks;
      assistantLinks.database = &gdm.Database();
      assistantLinks.settings = &gdm.Settings();
      assistantLinks.messages = &messages;
      assistantLinks.questions = &questions;
      assistantLinks.receivers = application.Receivers();
      assistantLinks.serial = application.SerialReceiver();
      assistantLinks.socket = application.SocketReceiver();
      assistantLinks.schemaHolder = schemaHolder.get();
      assistantLinks.tariffHolder = tariffHolder.get();
      assistantLinks.inserter = application.Inserter();
      assistantLinks.passwords = form.Passwords();
      // At the first start nobody has chosen a level yet: whoever finishes
      // the assistant has just set the administrator password.
      const auto runAssistant = [&](QWidget* parent, bool firstStart) {
        TSetupAssistant assistant(assistantLinks, parent);
        if (assistant.exec() == QDialog::Accepted && firstStart) form.SetAccess(TAccess::kAdmin);
      };
      // The action's object name is what the start page's openAssistant looks up with findChild,
      // so the two names must stay the same.
      form.AddDialogAction(
          "aSetupAssistant", QCoreApplication::translate("app::ui::TSetupAssistant", "Setup Assistant..."),
          QCoreApplication::translate("app::ui::TSetupAssistant",
                                      "Connect the PBX, choose the format of its records and the tariff, "
                                      "and store the first call."),
          QKeySequence(), [&](QWidget* parent) { runAssistant(parent, false); });

      TStartPageLinks startLinks;
      startLinks.database = &gdm.Database();
      startLinks.messages = &messages;
      startLinks.inserter = application.Inserter();
      startLinks.activeFormat = [&application] { return application.ActiveFormat(); };
      startLinks.openAssistant = [&form] {
        if (QAction* action = form.findChild<QAction*>("aSetupAssistant")) action->trigger();
      };
      auto* startPage = new TStartPage(std::move(startLinks));
      form.SetStartPage(startPage);
      // The start page follows every later change of access, and the direct call gives it the
      // current level now instead of leaving its locked default.
      QObject::connect(&form, &TMainForm::AccessChanged, startPage, &TStartPage::SetAccess);
      startPage->SetAccess(form.Access());

      form.EndStartup();
      bool firstStart = false;
      // A database error while deciding whether to show the assistant is only logged; the
      // assistant then stays closed and the program runs on.
      try {
        firstStart = form.Passwords() &&
                     ShowAtStart(gdm.Settings(), gdm.Database(), form.Passwords()->AdminPasswordEmpty());
      } catch (const std::exception& error) {
        messages.LiveLog(std::string("Database error with message:\r\n") + error.what());
      }
      // Queued with a zero delay so the assistant opens once the event loop is running, over the
      // shown main window.
      if (firstStart) QTimer::singleShot(0, &form, [&] { runAssistant(&form, true); });
      if (!stop) QApplication::exec();
      // The child windows are closed with the main window; the hooks go
      // before the modules they point into.
      form.CloseChildWindows();
      form.DestroyChildWindows();
      // The start page is detached before the modules it borrows the database, messages and
      // inserter from go away.
      form.SetStartPage(nullptr);
      moduleWindows.reset();
      application.Shutdown();
      applicationLog.Write("done");
    } else {
      status = 1;
    }
  } catch (const std::exception& error) {
    // A module that cannot start: say why in the window, then free what was made.
    const std::string text = std::string("Start-up failed: ") + error.what();
    messages.LiveLog(text);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    questions.Error(text);
    form.CloseChildWindows();
    form.DestroyChildWindows();
    form.SetStartPage(nullptr);
    moduleWindows.reset();
    application.Shutdown();
    status = 1;
  }
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  return status;
}

}  // namespace app::ui
