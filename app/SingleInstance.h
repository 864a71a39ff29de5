// One running program per installation: an flock()ed lock file. The lock goes
// with the process, so a crashed program never blocks the next start.
#pragma once

#include <filesystem>

namespace app {

class TSingleInstance {
 public:
  // Throws std::system_error when the lock file cannot be created at all.
  explicit TSingleInstance(const std::filesystem::path& lockFile);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // False when another process holds the lock.
  bool Acquired() const { return acquired_; }

 private:
  int fd_ = -1;
  bool acquired_ = false;
};

}  // namespace app
