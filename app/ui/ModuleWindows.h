// The windows of the modules, opened from the main window's actions: the
// calls report, the extensions and PIN codes, the tariff rules, the archives, the raw data
// formats, and the modem queue's Halt/Resume action.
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
}
namespace pbx {
class TCDM;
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
  std::function<bool()> isReporter;
  reports::TScheduleLimitCheck scheduleLimitCheck;
  archive::TADM* adm = nullptr;
  tariff::ITariffScriptHolder* tariffHolder = nullptr;
  calls::ISchemaHolder* schemaHolder = nullptr;
  pbx::TCDM* modem = nullptr;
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
};

}  // namespace app::ui
