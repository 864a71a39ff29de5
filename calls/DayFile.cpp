/*
 * Names, recognises, replays and appends to the day files. TDayFile keeps one append descriptor
 * for the current name. Before each write it checks that the name still leads to the same file. A
 * missing file is made with a time-stamp header line, which ReplayDayFile skips when it starts at
 * offset 0. Write reports the file size before the append as the chunk's offset, the same place
 * from which replay later resumes. The sync mode sets when the data is made durable: after each
 * write, through SyncIfDue at most once a second, or when the file is closed.
 */
#include "calls/DayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include "common/Clock.h"

namespace calls {

namespace {

constexpr std::string_view kHeaderEnd = " Log created\r\n";
// The header line is 19 + 14 = 33 bytes.
constexpr std::size_t kStampLength = 19;  // "yyyy-mm-dd hh:nn:ss"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits where the pattern has 'd', the pattern's own character elsewhere.
bool Matches(std::string_view text, std::string_view pattern) {
  // For example, "2024_05_01.txt" matches "dddd_dd_dd.txt", while "2024_5_01.txt" fails on length.
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

}  // namespace

std::string DayFileName(common::TDateTime day) {
  const common::TDateTimeParts p = common::DecodeDateTime(day);
  char name[32];
  // For example, 17 December 2026 gives "2026_12_17.txt".
  std::snprintf(name, sizeof name, "%04d_%02d_%02d.txt", p.year, p.month, p.day);
  return name;
}

bool IsDayFileName(std::string_view name) { return Matches(name, "dddd_dd_dd.txt"); }

std::size_t DayFileHeaderLength(std::string_view head) {
  const std::size_t length = kStampLength + kHeaderEnd.size();
  // A head shorter than 33 bytes, or one that lacks the header, gives 0, so replay starts at byte
  // 0.
  if (head.size() < length) return 0;
  if (!Matches(head.substr(0, kStampLength), "dddd-dd-dd dd:dd:dd")) return 0;
  return head.substr(kStampLength, kHeaderEnd.size()) == kHeaderEnd ? length : 0;
}

std::uint64_t ReplayDayFile(std::istream& in, const std::string& name, std::uint64_t offset,
                            IDayFileReplayTarget& target) {
  constexpr std::size_t kReadSize = 64 * 1024;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The size is measured first: an offset past the end means a different file, and nothing is
  // replayed.
  if (!in || size < 0 || offset > static_cast<std::uint64_t>(size)) return 0;
  in.seekg(0);
  if (offset == 0) {
    // The writer's first line is not part of the PBX's stream.
    std::string head(kStampLength + kHeaderEnd.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    offset = DayFileHeaderLength(head);
    // Reading past a short file sets eof and fail; clearing them lets the seek below work.
    in.clear();
  }
  in.seekg(static_cast<std::streamoff>(offset));
  std::uint64_t replayed = 0;
  std::string chunk;
  while (in) {
    std::size_t room = target.Room();
    // When the target is full it gets one Process; if it is still full, replay stops.
    if (room == 0) {
      target.Process();
      room = target.Room();
      if (room == 0) break;  // a target that never makes room takes nothing more
    }
    // Each chunk is at most 64 KiB and never more than the target takes.
    chunk.resize(std::min(room, kReadSize));
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    chunk.resize(got);
    // The position passed is the offset of the chunk's first byte, before offset advances.
    target.Take(chunk, TDayFilePosition{name, offset});
    target.Process();
    offset += got;
    replayed += got;
  }
  return replayed;
}

TDayFile::TDayFile(std::string folder, TDayFileSync sync) : folder_(std::move(folder)), sync_(sync) {}

TDayFile::~TDayFile() { CloseFile(); }

void TDayFile::SetFileName(std::string name) {
  // The same name keeps the open descriptor.
  if (name == name_) return;
  CloseFile();
  name_ = std::move(name);
}

void TDayFile::CloseFile() {
  if (fd_ < 0) return;
  // Unsynced data is written back before closing, whatever the sync mode.
  if (dirty_) ::fdatasync(fd_);
  ::close(fd_);
  fd_ = -1;
  dirty_ = false;
}

bool TDayFile::EnsureOpen() {
  const std::string path = (std::filesystem::path(folder_) / name_).string();
  if (fd_ >= 0) {
    struct stat named {};
    struct stat opened {};
    // Device and inode are compared, so a renamed or deleted file fails the check and a new file
    // is opened.
    if (::stat(path.c_str(), &named) == 0 && ::fstat(fd_, &opened) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      return true;
    }
    CloseFile();  // deleted or moved away: a new one is made
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Made here with its first line, or appended to when it exists.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd >= 0) {
      const std::string header = common::FormatDateTime(common::Now()) + std::string(kHeaderEnd);
      if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
      }
      fd_ = fd;
      // Marked dirty so that the header is synced too.
      dirty_ = true;
      return true;
    }
    if (errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      fd_ = fd;
      return true;
    }
    error_ = std::strerror(errno);
    // ENOENT means the folder is gone. The folders are made and the open is retried, at most twice
    // in all.
    if (errno != ENOENT) return false;
    std::error_code ignored;  // the folder itself went away
    std::filesystem::create_directories(folder_, ignored);
  }
  return false;
}

std::optional<std::uint64_t> TDayFile::Write(std::string_view bytes) {
  if (name_.empty() || !EnsureOpen()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    error_ = std::strerror(errno);
    return std::nullopt;
  }
  // Taken before the write; with O_APPEND the bytes land at the current end.
  const auto offset = static_cast<std::uint64_t>(info.st_size);
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      // Interrupted writes are retried, and partial writes loop until every byte is written.
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return std::nullopt;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  dirty_ = true;
  if (sync_ == TDayFileSync::kEveryWrite) Sync();
  return offset;
}

void TDayFile::Sync() {
  if (fd_ < 0 || !dirty_) return;
  ::fdatasync(fd_);
  dirty_ = false;
  lastSync_ = std::chrono::steady_clock::now();
}

void TDayFile::SyncIfDue(std::chrono::steady_clock::time_point now) {
  // Only kEverySecond acts here; in other modes this call does nothing.
  if (sync_ == TDayFileSync::kEverySecond && dirty_ && now - lastSync_ >= std::chrono::seconds(1)) Sync();
}

}  // namespace calls
