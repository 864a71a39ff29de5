#include "db/EmbeddedEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef DT_FIREBIRD_SYSTEM_ROOT
#define DT_FIREBIRD_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace db {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigText =
    "# Written by Dialtrove. SuperClassic lets several processes that use the\n"
    "# embedded engine open the same database file at once.\n"
    "ServerMode = SuperClassic\n";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error("Cannot prepare the database engine folder: " + what + " " +
                           path.string() + ": " + std::strerror(error));
}

// A unique name beside target, so that concurrent preparers never share one.
fs::path TempSibling(const fs::path& target) {
  static int counter = 0;
  return target.parent_path() /
         ("." + target.filename().string() + ".tmp" + std::to_string(getpid()) + "_" +
          std::to_string(++counter));
}

// Replaces target by a link to source in one step (rename is atomic).
void EnsureLink(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (fs::is_symlink(target, error) && fs::read_symlink(target, error) == source && !error) {
    return;
  }
  const fs::path temp = TempSibling(target);
  if (symlink(source.c_str(), temp.c_str()) != 0) Fail("link", temp, errno);
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    Fail("rename", target, saved);
  }
}

void EnsureConfig(const fs::path& target) {
  {
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in && text == kConfigText) return;
  }
  const fs::path temp = TempSibling(target);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << kConfigText;
    if (!out.flush()) Fail("write", temp, errno);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    Fail("rename", target, saved);
  }
}

}  // namespace

fs::path EmbeddedEngineRoot() {
  const std::string explicitRoot = Env("DIALTROVE_FIREBIRD_ROOT");
  if (!explicitRoot.empty()) return fs::path(explicitRoot);
  std::string temp = Env("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  return fs::path(temp) / ("dialtrove-firebird-" + std::to_string(getuid()));
}

fs::path SystemFirebirdFolder() {
  const std::string explicitFolder = Env("DIALTROVE_FIREBIRD_SYSTEM");
  return fs::path(explicitFolder.empty() ? DT_FIREBIRD_SYSTEM_ROOT : explicitFolder);
}

fs::path PrepareEmbeddedEngine() {
  const fs::path root = EmbeddedEngineRoot();
  const fs::path system = SystemFirebirdFolder();
  if (!fs::is_directory(system / "plugins")) Fail("no Firebird installation in", system, ENOENT);

  if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) Fail("create", root, errno);
  // The folder decides which engine code and configuration we run: in a
  // shared temporary folder it must be a real folder of our own.
  struct stat info {};
  if (lstat(root.c_str(), &info) != 0) Fail("inspect", root, errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) Fail("not our own folder:", root, EPERM);

  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(system, error)) {
    const std::string name = entry.path().filename().string();
    if (name == "firebird.conf" || name == "firebird.log") continue;
    EnsureLink(entry.path(), root / name);
  }
  if (error) Fail("list", system, error.value());
  EnsureConfig(root / "firebird.conf");
  // The engine's lock and shared-memory files live in /tmp/firebird by
  // default, shared with a system server running as another user: the two
  // break each other's mutexes there (the server dies at start-up). Ours stay
  // in the root folder, common to every process of ours that opens a file.
  const fs::path lock = root / "lock";
  if (mkdir(lock.c_str(), 0700) != 0 && errno != EEXIST) Fail("create", lock, errno);

  if (setenv("FIREBIRD", root.c_str(), 1) != 0) Fail("set FIREBIRD to", root, errno);
  if (setenv("FIREBIRD_LOCK", lock.c_str(), 1) != 0) Fail("set FIREBIRD_LOCK to", lock, errno);
  return root;
}

}  // namespace db
