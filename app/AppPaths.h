// The folders of an installation. Every path is below the installation folder:
// the folder holding the program file, or DIALTROVE_HOME when set.
#pragma once

#include <filesystem>
#include <string>

namespace app {

struct TAppPaths {
  std::filesystem::path Home;

  std::filesystem::path Archives() const { return Home / "archives"; }
  std::filesystem::path Data() const { return Home / "data"; }
  std::filesystem::path Dump() const { return Home / "dump"; }
  std::filesystem::path Guardian() const { return Home / "guardian"; }
  std::filesystem::path Help() const { return Home / "help"; }
  std::filesystem::path Logs() const { return Home / "logs"; }
  std::filesystem::path Reports() const { return Home / "reports"; }
  std::filesystem::path Tools() const { return Home / "tools"; }

  std::filesystem::path DefaultDatabase() const { return Data() / "DIALTROVE.FDB"; }
  std::filesystem::path ConfigFile() const { return Home / "dialtrove.conf"; }
  std::filesystem::path GuardianProgram() const { return Guardian() / "DialtroveGuardian"; }
  std::filesystem::path GuardianIni() const { return Guardian() / "DialtroveGuardian.ini"; }

  // Creates the folders the program writes into (logs, dump, data, archives,
  // reports). Throws std::filesystem::filesystem_error on failure.
  void CreateWritableFolders() const;
};

// DIALTROVE_HOME when set and not empty, otherwise the folder of the running program.
TAppPaths LocateInstallation();

// The folder holding the running program file.
std::filesystem::path ProgramFolder();

}  // namespace app
