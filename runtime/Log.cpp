#include "runtime/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The lock of each log file, by absolute path. Entries die with the last TLog
// of their file.
std::shared_ptr<std::mutex> FileLock(const std::string& fileName) {
  static std::mutex registryMutex;  // guards registry
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(fileName, error);
  const std::string key = error ? fileName : path.lexically_normal().string();
  std::lock_guard lock(registryMutex);
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<std::mutex> fileLock = registry[key].lock();
  if (!fileLock) {
    fileLock = std::make_shared<std::mutex>();
    registry[key] = fileLock;
  }
  return fileLock;
}

void RealSleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::string TimeStamp() { return common::FormatDateTime(common::Now()); }

}  // namespace

TLog::TLog(std::string fileName, bool timeStamps, TLogSleep sleep)
    : fileName_(std::move(fileName)),
      fileLock_(FileLock(fileName_)),
      timeStamps_(timeStamps),
      sleep_(sleep ? std::move(sleep) : TLogSleep(&RealSleep)) {}

void TLog::SetFileName(std::string fileName) {
  std::lock_guard lock(mutex_);
  if (fileName == fileName_) return;
  fileName_ = std::move(fileName);
  fileLock_ = FileLock(fileName_);
  newLine_ = true;
}

std::string TLog::FileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

bool TLog::Write(std::string_view text, bool endLine) {
  std::lock_guard lock(mutex_);
  std::lock_guard fileLock(*fileLock_);
  return WriteLocked(text, endLine);
}

int TLog::OpenWithRetry(TStep step) {
  // Creating never truncates: a file that another process made meanwhile is
  // appended to instead.
  const int flags = step == TStep::kCreate ? O_WRONLY | O_CREAT | O_EXCL
                                           : O_WRONLY | O_CREAT | O_APPEND;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const int fd = open(fileName_.c_str(), flags | O_CLOEXEC, 0644);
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
  }
  return CloseWithRetry(fd) && written;
}

}  // namespace runtime
