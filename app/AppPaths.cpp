#include "app/AppPaths.h"

#include <cstdlib>

namespace app {

void TAppPaths::CreateWritableFolders() const {
  for (const auto& folder : {Logs(), Dump(), Data(), Archives(), Reports()}) {
    std::filesystem::create_directories(folder);
  }
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

TAppPaths LocateInstallation() {
  const char* home = std::getenv("DIALTROVE_HOME");
  if (home && *home) return TAppPaths{std::filesystem::absolute(home)};
  return TAppPaths{ProgramFolder()};
}

}  // namespace app
