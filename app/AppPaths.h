// The folders of an installation, in one of two layouts:
// - an installation folder (cmake --install, ./run.sh): everything below one
//   folder, the one holding the program file or DIALTROVE_HOME when set;
// - the packaged layout of the Debian package: programs in <prefix>/bin and
//   <prefix>/lib/dialtrove, shipped files in <prefix>/share/dialtrove, the
//   manual in <prefix>/share/doc/dialtrove, dialtrove.conf in /etc/dialtrove,
//   data in /var/lib/dialtrove and logs in /var/log/dialtrove (for a prefix
//   /usr; another prefix keeps etc/ and var/ below the folder holding usr/, or
//   below itself).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct TAppPaths {
  // The installation folder; in the packaged layout the folder of the shipped,
  // read-only files (<prefix>/share/dialtrove), so Home / "x" finds shipped
  // files in both layouts.
  std::filesystem::path Home;
  // Set only in the packaged layout.
  struct TPackaged {
    std::filesystem::path Programs;  // <prefix>/lib/dialtrove
    std::filesystem::path Doc;       // <prefix>/share/doc/dialtrove
    std::filesystem::path Config;    // /etc/dialtrove
    std::filesystem::path State;     // /var/lib/dialtrove
    std::filesystem::path Log;       // /var/log/dialtrove
  };
  std::optional<TPackaged> Packaged;

  std::filesystem::path Archives() const { return Writable() / "archives"; }
  std::filesystem::path Data() const { return Writable() / "data"; }
  std::filesystem::path Dump() const { return Writable() / "dump"; }
  std::filesystem::path Guardian() const { return Writable() / "guardian"; }
  std::filesystem::path Help() const { return Packaged ? Packaged->Doc / "html" : Home / "help"; }
  std::filesystem::path Logs() const { return Packaged ? Packaged->Log : Home / "logs"; }
  std::filesystem::path Reports() const { return Writable() / "reports"; }
  std::filesystem::path Tools() const { return Packaged ? Packaged->Programs : Home / "tools"; }
  std::filesystem::path Translations() const { return Home / "translations"; }

  std::filesystem::path DefaultDatabase() const { return Data() / "DIALTROVE.FDB"; }
  // The empty database a new installation starts from: renamed into place
  // beside the database in an installation folder, copied from the shipped
  // files in the packaged layout.
  std::filesystem::path NewDatabase() const { return Home / "data" / "DIALTROVE.FDB.NEW"; }
  std::filesystem::path ConfigFile() const {
    return (Packaged ? Packaged->Config : Home) / "dialtrove.conf";
  }
  std::filesystem::path LockFile() const { return (Packaged ? Packaged->State : Logs()) / "dialtrove.lock"; }
  std::filesystem::path GuardianProgram() const { return Guardian() / "DialtroveGuardian"; }
  std::filesystem::path GuardianIni() const { return Guardian() / "DialtroveGuardian.ini"; }

  // Creates the folders the program writes into (logs, dump, data, archives,
  // reports; in the packaged layout also the configuration's). Throws std::filesystem::filesystem_error on failure.
  void CreateWritableFolders() const;

 private:
  std::filesystem::path Writable() const { return Packaged ? Packaged->State : Home; }
};

// DIALTROVE_HOME when set and not empty, otherwise the layout the running
// program file lives in.
TAppPaths LocateInstallation();

// The layout of a program file in programFolder: packaged when the folder is
// <prefix>/bin and <prefix>/lib/dialtrove holds schemlift, otherwise the
// installation folder programFolder itself.
TAppPaths LayoutOf(const std::filesystem::path& programFolder);

// The folder holding the running program file.
std::filesystem::path ProgramFolder();

}  // namespace app
