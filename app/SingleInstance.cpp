/*
 * Opens or creates the lock file and tries a non-blocking exclusive flock on it; the destructor
 * closes the descriptor.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace app {

TSingleInstance::TSingleInstance(const std::filesystem::path& lockFile) {
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), lockFile.string());
  // Held by another process: false, not an error.
  acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

TSingleInstance::~TSingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace app
