// dialtrove.conf beside the program: the database account and passwords of the
// installation and how a local database is opened. Secrets live only here
// (mode 0600), never in code or logs.
//
//   # comment
//   user = DIALTROVE
//   password = ...
//   admin_password = ...      (the server administrator SYSDBA's, for registering the account)
//   engine = embedded         (or "server": a local path goes through the local server)
//   settings_key = ...        (64 hex digits: seals the secrets kept in the settings store)
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct TInstallConfig {
  std::string User = "DIALTROVE";
  std::string Password;
  std::string AdminUser = "SYSDBA";
  std::string AdminPassword;
  bool UseServer = false;
  std::string SettingsKey;
};

// Reads the file. A missing file gives the defaults with a newly generated
// account password and settings key, written back with mode 0600; a file of
// an older version without a settings key gets one written into it. Unknown keys are kept out of
// the result but not an error; a malformed line is an error (thrown as
// std::runtime_error with the line number), since a half-read password would
// lock the program out silently.
TInstallConfig LoadInstallConfig(const std::filesystem::path& file);

// Writes the file with mode 0600 (created or replaced). Throws std::runtime_error.
void SaveInstallConfig(const std::filesystem::path& file, const TInstallConfig& config);

}  // namespace app
