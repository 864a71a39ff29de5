// Free space on the disk that holds the installation: the day files keep
// whatever the PBX sends, and a full disk stops the logs and the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The live-log warning: this text and the megabytes free.
inline constexpr std::string_view kLowDiskText = "Low free space on the disk of the installation, in MB: ";

// Bytes an unprivileged program may still write on the file system of path;
// nothing when it cannot be asked.
std::optional<std::uint64_t> FreeDiskBytes(const std::string& path);

// One warning each time free space falls below the threshold, not one per
// check: it speaks again only after the space has risen a tenth above the
// threshold, so space that wavers around it does not flood the live log.
class TLowDiskAlarm {
 public:
  // The warning when this check finds the space fallen below threshold
  // (0: never); nothing otherwise.
  std::optional<std::string> Check(std::uint64_t freeBytes, std::uint64_t thresholdBytes);

 private:
  bool low_ = false;
};

}  // namespace runtime
