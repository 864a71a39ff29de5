// The windows of the modules, opened from the main window's actions: the
// calls report, the extensions and PIN codes, the tariff rules, the archives, the raw data
// formats, the manual commands and the command queues with their Halt/Resume
// actions, and the two settings dialogs.
//
// Each window gets the access level in force when it opens; changing the
// level closes every child window, so a window never outlives its level.
// Main-thread object; it must be destroyed before the modules it borrows
// and after the main window's child windows are closed.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/Database.h"
#include "reports/Directory.h"

class QAction;

namespace runtime {
class IOperatorQuestions;
class TLog;
class TDBIniFile;
class TOperatorMessages;
}  // namespace runtime
namespace archive {
class TADM;
class TChildFormArchives;
}  // namespace archive
namespace tariff {
class ITariffScriptHolder;
}
namespace calls {
class ISchemaHolder;
class TBUDM;
class TReceivers;
}  // namespace calls
namespace pbx {
class TCDM;
class TCommandDrivers;
}  // namespace pbx
namespace app {
struct TSettingsOwners;
}

namespace app::ui {

class TMainForm;

// Borrowed; a null module leaves its action out (the halt action: disabled).
struct TModuleWindowLinks {
  db::TDatabase* database = nullptr;  // the main connection
  db::TConnectParams connectParams;   // re-pricing opens its own connection
  runtime::TOperatorMessages* messages = nullptr;
  runtime::IOperatorQuestions* questions = nullptr;
  runtime::TLog* applicationLog = nullptr;
  runtime::TDBIniFile* settings = nullptr;  // the settings store
  std::filesystem::path logFolder;
  std::filesystem::path reportsFolder;  // the report presets
  std::filesystem::path dumpFolder;     // the day files
  // Asks the program's report runner to run a schedule now; empty: no runner.
  std::function<void(const std::string& name)> runScheduleNow;
  std::function<bool()> isReporter;
  reports::TScheduleLimitCheck scheduleLimitCheck;
  archive::TADM* adm = nullptr;
  tariff::ITariffScriptHolder* tariffHolder = nullptr;
  calls::ISchemaHolder* schemaHolder = nullptr;
  pbx::TCDM* modem = nullptr;
  // The manual command and queue windows, the terminal's Halt/Resume and
  // the advanced settings' enabling.
  pbx::TCommandDrivers* drivers = nullptr;
  calls::TBUDM* limits = nullptr;
  calls::TReceivers* receivers = nullptr;  // paused around the advanced settings
  const TSettingsOwners* settingsOwners = nullptr;  // the two settings dialogs
  std::function<void()> rulesApplied;  // the alert rules were changed in the Alerts window
};

class TModuleWindows {
  Q_DECLARE_TR_FUNCTIONS(TModuleWindows)

 public:
  // Adds the actions to the form.
  TModuleWindows(TMainForm& form, TModuleWindowLinks links);
  // Detaches from the modules (the archives' list hook, the halt action).
  ~TModuleWindows();
  TModuleWindows(const TModuleWindows&) = delete;
  TModuleWindows& operator=(const TModuleWindows&) = delete;

 private:
  class THaltAction;
  TMainForm& form_;
  TModuleWindowLinks links_;
  QPointer<archive::TChildFormArchives> archives_;
  std::unique_ptr<THaltAction> haltModem_;
  std::unique_ptr<THaltAction> haltTerm_;
  pbx::TCDM* shownTerminal_ = nullptr;  // the terminal haltTerm_ is attached to
};

}  // namespace app::ui
