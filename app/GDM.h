// The global data module: the main database connection, the settings store,
// the global settings and the description lookups. Start-up creates it on the
// main thread and Open()s it; modules borrow what they need from it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/InstallConfig.h"
#include "db/Database.h"

namespace runtime {
class TIBIniFile;
class TOperatorMessages;
class IOperatorQuestions;

}

namespace app {

using runtime::TOperatorMessages;
using runtime::IOperatorQuestions;

// The outside world the connection recovery talks to; tests replace it.
class IDatabaseServerControl {
 public:
  virtual ~IDatabaseServerControl() = default;
  // Starts the local server when it does not run; true when it runs afterwards.
  virtual bool StartServer() = 0;
  // Registers (or re-passwords) the program's account with the server's
  // security service as the administrator; true on success. Asks and reports
  // its own failures.
  virtual bool RegisterAccount() = 0;
};

// Exit codes of the update tool that start-up tells apart.
inline constexpr int kSchemliftUpdated = 0;
inline constexpr int kSchemliftFailed = 1;
inline constexpr int kSchemliftAlreadyCurrent = 4;

class TGDM {
 public:
  TGDM(const TAppPaths& paths, const TInstallConfig& config, const TCommandLine& commandLine,
       TOperatorMessages& messages, IOperatorQuestions& questions,
       IDatabaseServerControl* serverControl = nullptr);
  ~TGDM();
  TGDM(const TGDM&) = delete;
  TGDM& operator=(const TGDM&) = delete;

  // The database file check, the connection, the update tool, the settings
  // store, the global settings and the lookups. Reports every failure to the
  // operator; returns whether the main connection is open.
  bool Open();
  bool IsOpen() const { return database_.IsOpen(); }

  db::TDatabase& Database() { return database_; }
  // The main connection's parameters, for modules that open a connection of their own.
  const db::TConnectParams& ConnectParams() const { return params_; }
  runtime::TIBIniFile& Settings() { return *settings_; }
  const std::string& DatabasePath() const { return databasePath_; }

  // "Prices"/"vat" divided by 1000.
  double VatRate() const { return vat_ / 1000.0; }
  int Vat() const { return vat_; }
  bool ConfirmExit() const { return confirmExit_; }
  int MinimumAccessLevel() const { return minimumAccessLevel_; }
  int PbxType() const { return pbxType_; }
  // The settings dialog's take-over; WriteGlobalSettings stores them.
  void SetVat(int vat) { vat_ = vat; }
  void SetConfirmExit(bool on) { confirmExit_ = on; }
  void SetMinimumAccessLevel(int level) { minimumAccessLevel_ = level; }
  void SetPbxType(int type) { pbxType_ = type; }
  void WriteGlobalSettings();

  // "%s (%s from \"%s\" group)" with code, name and group; the code alone
  // when the directory does not know it.
  std::string DescribeExtension(const std::string& code);
  std::string DescribePinCode(const std::string& code);

  // The update tool's command line (without secrets) and the run itself; an
  // override point for tests. Returns the exit code.
  using TSchemliftRunner = std::function<int(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment)>;
  void SetSchemliftRunner(TSchemliftRunner runner) { schemliftRunner_ = std::move(runner); }

 private:
  bool CheckDatabaseFile();
  bool CopyShippedDatabase();
  bool Connect();
  void UpdateSchema();
  std::string Describe(db::TStatement& statement, const std::string& code);

  TAppPaths paths_;
  TInstallConfig config_;
  TCommandLine commandLine_;
  TOperatorMessages& messages_;
  IOperatorQuestions& questions_;
  IDatabaseServerControl* serverControl_;
  TSchemliftRunner schemliftRunner_;

  std::string databasePath_;
  db::TConnectParams params_;
  db::TDatabase database_;
  std::unique_ptr<runtime::TIBIniFile> settings_;
  std::unique_ptr<db::TTransaction> descriptionTransaction_;
  std::unique_ptr<db::TStatement> describeExtension_;
  std::unique_ptr<db::TStatement> describePinCode_;

  int vat_ = 200;
  bool confirmExit_ = true;
  int minimumAccessLevel_ = 2;
  int pbxType_ = -1;
};

}  // namespace app
