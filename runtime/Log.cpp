#include "runtime/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "common/Clock.h"

namespace runtime {

namespace {

constexpr int kAttempts = 5;
constexpr int kExists = -2;  // OpenWithRetry: the file to create exists
constexpr std::string_view kOpenFailure = "Error opening file.\r\nDisk full or write-protected?";
constexpr std::string_view kCloseFailure = "Error closing file.";
constexpr std::string_view kLineEnd = "\r\n";

void RealSleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::string TimeStamp() { return common::FormatDateTime(common::Now()); }

}  // namespace

// What every TLog of one file shares: the lock that keeps writes whole, and
// the day's budget.
struct TLog::TFileState {
  std::mutex mutex;
  std::uint64_t dailyLimit = 0;  // 0: none
  long day = -1;                 // of the counts below
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
  bool lineOpen = false;  // the last text written ended without a line end
};

namespace {

// The state of each log file, by absolute path. Entries die with the last TLog
// of their file.
std::shared_ptr<TLog::TFileState> FileState(const std::string& fileName) {
  static std::mutex registryMutex;  // guards registry
  static std::map<std::string, std::weak_ptr<TLog::TFileState>> registry;
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(fileName, error);
  const std::string key = error ? fileName : path.lexically_normal().string();
  std::lock_guard lock(registryMutex);
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<TLog::TFileState> state = registry[key].lock();
  if (!state) {
    state = std::make_shared<TLog::TFileState>();
    registry[key] = state;
  }
  return state;
}

long DayOf(common::TDateTime moment) { return static_cast<long>(std::floor(moment)); }

}  // namespace

TLog::TLog(std::string fileName, bool timeStamps, TLogSleep sleep)
    : fileName_(std::move(fileName)),
      file_(FileState(fileName_)),
      timeStamps_(timeStamps),
      sleep_(sleep ? std::move(sleep) : TLogSleep(&RealSleep)) {}

void TLog::SetFileName(std::string fileName) {
  std::lock_guard lock(mutex_);
  if (fileName == fileName_) return;
  fileName_ = std::move(fileName);
  file_ = FileState(fileName_);
  newLine_ = true;
}

TLog::~TLog() {
  std::lock_guard lock(mutex_);
  std::lock_guard fileLock(file_->mutex);
  if (file_->dropped > 0) WriteDroppedLine();
}

void TLog::SetDailyLimit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  std::lock_guard fileLock(file_->mutex);
  file_->dailyLimit = bytes;
}

bool TLog::WithinDailyLimit(std::size_t size) {
  TFileState& state = *file_;
  if (state.dailyLimit == 0) return true;
  const long today = DayOf(common::Now());
  if (today != state.day) {
    if (state.dropped > 0) WriteDroppedLine();
    state.day = today;
    state.written = 0;
    state.dropped = 0;
  }
  // Once over, the rest of the day goes, small texts too: no line of it is
  // kept without the ones before it.
  if (state.dropped > 0 || state.written + size > state.dailyLimit) {
    state.dropped += size;
    return false;
  }
  state.written += size;
  return true;
}

void TLog::WriteDroppedLine() {
  TFileState& state = *file_;
  const std::string day = common::FormatDateTime(static_cast<common::TDateTime>(state.day)).substr(0, 10);
  std::string line = std::to_string(state.dropped) + " bytes dropped on " + day +
                     " over the daily limit of " + std::to_string(state.dailyLimit) + " bytes.";
  state.dropped = 0;
  if (state.lineOpen) {
    newLine_ = false;
    WriteLocked("", true);  // ends the line another text left open
  }
  const bool stamps = timeStamps_;
  newLine_ = true;
  timeStamps_ = true;
  WriteLocked(line, true);
  timeStamps_ = stamps;
}

std::string TLog::FileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

bool TLog::Write(std::string_view text, bool endLine) {
  std::lock_guard lock(mutex_);
  std::lock_guard fileLock(file_->mutex);
  if (!WithinDailyLimit(text.size())) return false;
  return WriteLocked(text, endLine);
}

int TLog::OpenWithRetry(TStep step) {
  // Creating never truncates: a file that another process made meanwhile is
  // appended to instead.
  const int flags = step == TStep::kCreate ? O_WRONLY | O_CREAT | O_EXCL
                                           : O_WRONLY | O_CREAT | O_APPEND;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const int fd = open(fileName_.c_str(), flags | O_CLOEXEC, 0640);
    if (fd >= 0) return fd;
    if (step == TStep::kCreate && errno == EEXIST) return kExists;
    pendingFailure_ = kOpenFailure;
    sleep_(std::chrono::milliseconds(100 * (attempt + 1)));
  }
  return -1;
}

// close() is not repeated: the descriptor is released even when it reports
// an error, and a second close could hit a descriptor another thread opened.
bool TLog::CloseWithRetry(int fd) {
  if (close(fd) == 0) return true;
  pendingFailure_ = kCloseFailure;
  return false;
}

bool TLog::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TLog::WriteLocked(std::string_view text, bool endLine) {
  struct stat info {};
  if (stat(fileName_.c_str(), &info) != 0) {
    const int fd = OpenWithRetry(TStep::kCreate);
    if (fd == kExists) return AppendLocked(text, endLine);
    if (fd < 0) return false;
    std::string created = TimeStamp();
    created += " Log created";
    created += kLineEnd;
    const bool written = WriteAll(fd, created);
    if (!CloseWithRetry(fd) || !written) return false;
    newLine_ = true;
  }
  return AppendLocked(text, endLine);
}

bool TLog::AppendLocked(std::string_view text, bool endLine) {
  const int fd = OpenWithRetry(TStep::kAppend);
  if (fd < 0) return false;
  // One write call for the whole text, so readers never see half of it.
  std::string bytes;
  if (!pendingFailure_.empty()) {
    bytes += "***";
    bytes += pendingFailure_;
    bytes += "***";
  }
  if (newLine_ && timeStamps_) {
    bytes += TimeStamp();
    bytes += ' ';
  }
  bytes += text;
  if (endLine) bytes += kLineEnd;
  const bool written = WriteAll(fd, bytes);
  if (written) {
    pendingFailure_.clear();
    newLine_ = endLine;
    if (!bytes.empty()) file_->lineOpen = bytes.back() != '\n';
  }
  return CloseWithRetry(fd) && written;
}

}  // namespace runtime
