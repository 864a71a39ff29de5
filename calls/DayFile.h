// The raw-data day files in the dump folder: "yyyy_mm_dd.txt", the PBX's
// stream exactly as received after a first "<time stamp> Log created" line.
// The writer keeps the file open, tells where each chunk landed, and makes
// what it wrote durable (fdatasync) as often as it is told.
//
// Not thread-safe: the call stream processor guards it with its day lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace calls {

// A place in the day files: the file's name (no folder) and a byte offset.
struct TDayFilePosition {
  std::string file;
  std::uint64_t offset = 0;
  bool operator==(const TDayFilePosition&) const = default;
};

// "2026_12_17.txt".
std::string DayFileName(common::TDateTime day);
bool IsDayFileName(std::string_view name);
// The length of the "<time stamp> Log created" line a day file begins with,
// 0 when head does not begin with one.
std::size_t DayFileHeaderLength(std::string_view head);

// Where the bytes of a day file go when they are replayed after a crash: the
// call stream processor, whose buffer takes only so much at a time.
class IDayFileReplayTarget {
 public:
  virtual ~IDayFileReplayTarget() = default;
  // How many bytes Take accepts now; 0 when Process must make room first.
  virtual std::size_t Room() = 0;
  virtual void Process() = 0;
  // bytes were read from the day file at from.
  virtual void Take(std::string_view bytes, const TDayFilePosition& from) = 0;
};

// Replays the day file named name, read from in, from offset on into target,
// processing after each chunk; offset 0 starts after the writer's "Log
// created" line. A file shorter than offset is not the one the place was
// taken in and gives nothing. Returns the bytes replayed.
std::uint64_t ReplayDayFile(std::istream& in, const std::string& name, std::uint64_t offset,
                            IDayFileReplayTarget& target);

enum class TDayFileSync {
  kNone,         // the system writes back when it likes
  kEveryWrite,   // each chunk is on the disk before Write returns
  kEverySecond,  // SyncIfDue writes back at most once a second
};

class TDayFile {
 public:
  TDayFile(std::string folder, TDayFileSync sync);
  ~TDayFile();
  TDayFile(const TDayFile&) = delete;
  TDayFile& operator=(const TDayFile&) = delete;

  // The file written from now on (a name inside the folder).
  void SetFileName(std::string name);
  const std::string& FileName() const { return name_; }

  // Appends the bytes; returns the offset of their first byte, or nothing
  // when they could not be written (ErrorText says why). A file that is
  // missing (never made, deleted or moved away) is made anew.
  std::optional<std::uint64_t> Write(std::string_view bytes);
  const std::string& ErrorText() const { return error_; }

  // Writes back what was written and not yet synchronised.
  void Sync();
  // kEverySecond: Sync when the last one is a second old.
  void SyncIfDue(std::chrono::steady_clock::time_point now);

 private:
  bool EnsureOpen();
  void CloseFile();

  std::string folder_;
  TDayFileSync sync_;
  std::string name_;
  int fd_ = -1;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastSync_{};
  std::string error_;
};

}  // namespace calls
