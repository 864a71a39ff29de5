/*
 * Works out how the tool connects to a database. It picks the installation config file for a
 * database path, reads that file, and builds the connection parameters from it. When the config
 * asks for a server and the database is a local file, the connection goes through "localhost:"
 * with the configured account. Otherwise the path is used as given, with a user taken from the
 * argument, then the ISC_USER environment variable, then "DIALTROVE".
 */
#include "tool/ToolDatabase.h"

#include <cstdlib>
#include <optional>

#include "app/AppPaths.h"
#include "app/InstallConfig.h"

namespace tool {

// An ISC_USER that is set but empty counts as unset, so the fallback name is used.
std::string ToolUser(const std::string& given) {
  if (!given.empty()) return given;
  const char* fromEnvironment = std::getenv("ISC_USER");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : "DIALTROVE";
}

// An explicit conf always wins. A remote database gets an empty path, which ToolConnectParams
// reads as "no config". Otherwise the file is "dialtrove.conf" next to the database's folder: for
// example, "/srv/x/data/calls.fdb" gives "/srv/x/dialtrove.conf".
std::filesystem::path InstallationConfigOf(const std::string& database, const std::filesystem::path& conf) {
  if (!conf.empty()) return conf;
  if (!db::IsLocalDatabase(database)) return {};
  const std::filesystem::path folder = std::filesystem::absolute(database).parent_path();
  // The packaged layout keeps the file in /etc, away from the data.
  const app::TAppPaths paths = app::LocateInstallation();
  std::error_code error;
  // The error_code overload makes a missing folder compare as not equivalent instead of throwing.
  if (paths.Packaged && std::filesystem::equivalent(folder, paths.Data(), error)) return paths.ConfigFile();
  return folder.parent_path() / "dialtrove.conf";
}

db::TConnectParams ToolConnectParams(const std::string& database, const std::string& user,
                                     const std::filesystem::path& conf) {
  const std::filesystem::path file = InstallationConfigOf(database, conf);
  const std::optional<app::TInstallConfig> config =
      file.empty() ? std::nullopt : app::ReadInstallConfig(file);
  // In server mode a --user replaces the configured account, and the password is then left empty
  // rather than taken from the file.
  if (config && config->UseServer && db::IsLocalDatabase(database)) {
    return {"localhost:" + std::filesystem::absolute(database).string(), user.empty() ? config->User : user,
            user.empty() ? config->Password : std::string()};
  }
  return {database, ToolUser(user), ""};
}

}  // namespace tool
