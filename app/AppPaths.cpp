#include "app/AppPaths.h"

#include <cstdlib>

namespace app {

namespace fs = std::filesystem;

void TAppPaths::CreateWritableFolders() const {
  for (const auto& folder : {Logs(), Dump(), Data(), Archives(), Reports()}) {
    fs::create_directories(folder);
  }
  // dialtrove.conf's own folder, made by the package for the service.
  if (Packaged) fs::create_directories(Packaged->Config);
}

fs::path ProgramFolder() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

TAppPaths LayoutOf(const fs::path& programFolder) {
  const fs::path folder = programFolder.lexically_normal();
  const fs::path prefix = folder.parent_path();
  std::error_code ec;
  if (folder.filename() != "bin" || !fs::is_regular_file(prefix / "lib" / "dialtrove" / "schemlift", ec)) {
    return TAppPaths{folder, std::nullopt};
  }
  // /usr keeps etc/ and var/ at the root; an unpacked package in a folder
  // keeps them beside its usr/; another prefix (/opt/x) below itself.
  const fs::path root = prefix.filename() == "usr" ? prefix.parent_path() : prefix;
  TAppPaths paths{prefix / "share" / "dialtrove", TAppPaths::TPackaged{}};
  paths.Packaged->Programs = prefix / "lib" / "dialtrove";
  paths.Packaged->Doc = prefix / "share" / "doc" / "dialtrove";
  paths.Packaged->Config = root / "etc" / "dialtrove";
  paths.Packaged->State = root / "var" / "lib" / "dialtrove";
  paths.Packaged->Log = root / "var" / "log" / "dialtrove";
  return paths;
}

TAppPaths LocateInstallation() {
  const char* home = std::getenv("DIALTROVE_HOME");
  if (home && *home) return TAppPaths{fs::absolute(home), std::nullopt};
  return LayoutOf(ProgramFolder());
}

}  // namespace app
