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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct TInstallConfig {
  std::string User = "DIALTROVE";
  std::string Password;
  std::string AdminUser = "SYSDBA";
  std::string AdminPassword;
  bool UseServer = false;
  std::string SettingsKey;
  bool operator==(const TInstallConfig&) const = default;
};

// The start of the message for an installation file that exists but cannot
// be read; the path and the reason follow.
inline constexpr std::string_view kConfigUnreadableText =
    "The installation file cannot be read, so the program stops and leaves it as it is (it holds the "
    "database password and the key of the stored passwords). Give the program's user read access to it: ";

// The file's text; name is used in the error messages. Unknown keys are
// ignored; a malformed line, an unknown engine or a settings key that is not
// 64 hex digits throws std::runtime_error with the line number: a half-read
// password would lock the program out silently, and a key replaced by a new
// one would lose every sealed secret.
TInstallConfig ParseInstallConfig(std::string_view text, const std::string& name);

// The file's text for config; ParseInstallConfig reads it back as it was.
std::string InstallConfigText(const TInstallConfig& config);

// How the file is opened for reading; tests replace it. Returns a descriptor
// or -1 with errno set.
using TConfigOpen = std::function<int(const char* path)>;

// Reads the file. Only a missing file (ENOENT) gives the defaults with a newly
// generated account password and settings key, written back with mode 0600; a
// file of an older version without a settings key gets one written into it.
// A file that exists but cannot be read (permissions, a folder in its place,
// an input/output error) is an error and stays as it is: making it anew would
// lose the database password and every sealed secret. Throws
// std::runtime_error with the file name and the reason.
TInstallConfig LoadInstallConfig(const std::filesystem::path& file, const TConfigOpen& open = {});

// Reads the file as it is, changing nothing: nothing when it does not exist.
// Throws as LoadInstallConfig does. For the tools beside the program.
std::optional<TInstallConfig> ReadInstallConfig(const std::filesystem::path& file);

// Writes the file with mode 0600 through a new temporary file beside it
// (never following a link planted there) renamed into place. Throws
// std::runtime_error.
void SaveInstallConfig(const std::filesystem::path& file, const TInstallConfig& config);

}  // namespace app
