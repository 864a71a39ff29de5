// The local database server for the connection recovery: starting it through
// the server control program in tools/ and registering the program's account
// with the server's security service. Questions go through the operator
// interface; the headless program's defaults give each recovery one try.
//
// Used on the main thread during start-up; not thread-safe. Passwords are
// never written to a log or a command line.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/GDM.h"
#include "app/InstallConfig.h"
#include "db/Services.h"

namespace runtime {
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace app {

using runtime::TOperatorMessages;
using runtime::IOperatorQuestions;

// Where the Debian server package keeps the administrator's password.
inline constexpr const char* kDefaultAdminPasswordFile = "/etc/firebird/3.0/SYSDBA.password";

// The value of ISC_PASSWORD in a file of shell assignments like
// kDefaultAdminPasswordFile (quotes removed); nullopt when the file cannot be
// read or has no such line.
std::optional<std::string> ReadAdminPasswordFile(const std::filesystem::path& file);

class TDatabaseServerControl final : public IDatabaseServerControl {
 public:
  // Asks the operator for administrator credentials; nullopt = cancelled.
  using TAdminLoginPrompt = std::function<std::optional<db::TServiceLogin>()>;

  TDatabaseServerControl(const TAppPaths& paths, const TInstallConfig& config,
                         TOperatorMessages& messages, IOperatorQuestions& questions);

  bool StartServer() override;
  bool RegisterAccount() override;

  // The server control program; tools/fbcontrol by default.
  void SetControlProgram(std::filesystem::path program) { program_ = std::move(program); }
  const std::filesystem::path& ControlProgram() const { return program_; }
  // Without a prompt (the headless program) nobody can type credentials, so
  // asking for them counts as cancelled.
  void SetAdminLoginPrompt(TAdminLoginPrompt prompt) { adminPrompt_ = std::move(prompt); }
  // Read when dialtrove.conf gives no administrator password.
  void SetAdminPasswordFile(std::filesystem::path file) { adminPasswordFile_ = std::move(file); }
  // Pause between the "running" questions after a start.
  void SetPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

 private:
  // Exit code of the control program; -1 when it could not be run.
  int Control(const std::vector<std::string>& arguments);
  bool IsRunning();
  // "start" and then up to six more "running" questions.
  bool StartAndWait();
  db::TServiceLogin ConfiguredLogin() const;

  TAppPaths paths_;
  TInstallConfig config_;
  TOperatorMessages& messages_;
  IOperatorQuestions& questions_;
  std::filesystem::path program_;
  std::filesystem::path adminPasswordFile_ = kDefaultAdminPasswordFile;
  TAdminLoginPrompt adminPrompt_;
  std::chrono::milliseconds pollInterval_{500};
};

}  // namespace app
