/*
 * Reads free space with statvfs and turns it into a low-space warning that is given once per drop.
 */
#include "runtime/DiskSpace.h"

#include <sys/statvfs.h>

namespace runtime {

std::optional<std::uint64_t> FreeDiskBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::string> TLowDiskAlarm::Check(std::uint64_t freeBytes, std::uint64_t thresholdBytes) {
  if (thresholdBytes == 0) {
    low_ = false;
    return std::nullopt;
  }
  if (low_) {
    // With a threshold of 100 MB, a warning at 99 MB silences the alarm until at least 110 MB are
    // free again.
    if (freeBytes >= thresholdBytes + thresholdBytes / 10) low_ = false;
    return std::nullopt;
  }
  if (freeBytes >= thresholdBytes) return std::nullopt;
  low_ = true;
  return std::string(kLowDiskText) + std::to_string(freeBytes / (1024 * 1024));
}

}  // namespace runtime
