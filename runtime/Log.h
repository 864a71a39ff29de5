// The writer of the program's text logs ("application.log", "errors.log",
// "commands.log", ..., "invalid.txt", the day files). Each write opens the
// file, appends and closes it again, so a deleted or moved file comes back on
// the next write.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runtime {

// Sleeps between attempts of the retry rule; tests replace it.
using TLogSleep = std::function<void(std::chrono::milliseconds)>;

// Thread-safe. Writes from any number of TLog objects and threads to one file
// go one at a time (a lock per file, keyed by its absolute path), so a line is
// never mixed with another write's text. Lines end with "\r\n"; text is
// written as bytes without conversion.
//
// Failures never throw: Write returns false. Opening, creating and closing
// are tried up to five times, sleeping 200, 300, 400, 500 and 600 ms after the
// failures; the failure text ("Error opening file.\r\nDisk full or
// write-protected?" or "Error closing file.") stays pending and is written
// between "***" marks before the next text that gets through.
class TLog {
 public:
  // Nothing is opened yet. timeStamps: lines start with "yyyy-mm-dd hh:nn:ss ".
  TLog(std::string fileName, bool timeStamps, TLogSleep sleep = {});

  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // A day's budget for a file that takes whatever a sender sends
  // ("invalid.txt"): once a day's writes would pass it, the rest of that day's
  // text is dropped and counted, and one line says how many bytes were
  // dropped, written at the first write of a later day or when the last
  // writer of the file with a budget goes. Shared by every TLog of the file;
  // 0 (the default) is no budget. Days are those of common::Now().
  void SetDailyLimit(std::uint64_t bytes);

  // Only when it differs from the current name; the next write starts a line.
  void SetFileName(std::string fileName);
  std::string FileName() const;

  // Appends text and, when endLine, the line end. A write without line end
  // makes the next text continue the same line without a time stamp. A file
  // that does not exist is first created with a "<time stamp> Log created"
  // line (stamped even when time stamps are off). Returns whether the text
  // reached the file and the file was closed.
  bool Write(std::string_view text, bool endLine = true);

  // What every TLog of one file shares (defined where it is used).
  struct TFileState;

 private:
  enum class TStep { kCreate, kAppend };
  bool WriteLocked(std::string_view text, bool endLine);
  // The day's budget: false when text is to be dropped. May write the line
  // about an earlier day's dropped bytes first.
  bool WithinDailyLimit(std::size_t size);
  void WriteDroppedLine();
  bool AppendLocked(std::string_view text, bool endLine);
  int OpenWithRetry(TStep step);
  bool CloseWithRetry(int fd);
  bool WriteAll(int fd, std::string_view bytes);

  // Guards this object's state; taken before the file's lock.
  mutable std::mutex mutex_;
  std::string fileName_;
  std::shared_ptr<TFileState> file_;  // the lock and budget of fileName_, shared by every TLog of it
  bool timeStamps_;
  bool newLine_ = true;
  std::string pendingFailure_;
  TLogSleep sleep_;
};

}  // namespace runtime
