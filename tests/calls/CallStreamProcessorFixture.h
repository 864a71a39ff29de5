// Fakes around a real TCallStreamProcessor: receivers, consumer, scheduler,
// system clock and an operator-message sink that record what they are asked,
// a real input buffer monitor, and a temporary dump folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "calls/CallStreamProcessor.h"
#include "common/Clock.h"

namespace calls::test {

// Records every pause and resume request in order. A resume erases all copies of its requester
// from the multiset, so one resume undoes any number of pauses by that requester. Paused stays
// true while any other requester still holds a pause.
class TFakeReceivers final : public IReceiverControl {
 public:
  void PauseReceivers(bool pause, const void* requester) override {
    std::lock_guard lock(mutex_);
    requests_.push_back({pause, requester});
    if (pause) {
      pausedBy_.insert(requester);
    } else {
      pausedBy_.erase(requester);
    }
  }
  bool IsConnected() const override { return connected.load(); }

  bool PausedBy(const void* requester) const {
    std::lock_guard lock(mutex_);
    return pausedBy_.count(requester) > 0;
  }
  bool Paused() const {
    std::lock_guard lock(mutex_);
    return !pausedBy_.empty();
  }
  std::vector<std::pair<bool, const void*>> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::atomic<bool> connected{true};

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<bool, const void*>> requests_;
  std::multiset<const void*> pausedBy_;
};

class TFakeConsumer final : public ICallConsumer {
 public:
  // Keeps a copy of each appended call; the mutex lets the processor's threads append while the
  // test reads.
  void Append(const TCallData& call) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<TCallData> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TCallData> calls_;
};

// Keeps the pending event of each name; the test fires them.
class TFakeScheduler final : public IEventScheduler {
 public:
  struct TPending {
    std::int64_t ms;
    std::function<void()> callback;
  };
  // A name holds at most one pending event, and a new one replaces it. scheduled_ counts every
  // ScheduleIn call, and Cancel does not lower that count.
  void ScheduleIn(std::string_view name, std::int64_t ms, std::function<void()> callback) override {
    std::lock_guard lock(mutex_);
    pending_[std::string(name)] = {ms, std::move(callback)};
    ++scheduled_[std::string(name)];
  }
  void Cancel(std::string_view name) override {
    std::lock_guard lock(mutex_);
    pending_.erase(std::string(name));
  }
  // Fires the pending event of name as the scheduler would; false when none.
  bool Fire(std::string_view name) {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(std::string(name));
      if (it == pending_.end()) return false;
      // The entry is taken out under the lock but the callback runs unlocked, so it can schedule
      // the same name again without deadlock and its new entry survives.
      callback = std::move(it->second.callback);
      pending_.erase(it);
    }
    callback();
    return true;
  }
  std::optional<std::int64_t> PendingMs(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(std::string(name));
    if (it == pending_.end()) return std::nullopt;
    return it->second.ms;
  }
  int ScheduledCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = scheduled_.find(std::string(name));
    return it == scheduled_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TPending> pending_;
  std::map<std::string, int> scheduled_;
};

class TFakeSystemTime final : public ISystemTime {
 public:
  // The zone error is thrown before anything is recorded. Otherwise the requested time is kept and
  // refusal is returned as the test set it.
  std::optional<std::string> SetLocal(common::TDateTime local) override {
    if (throwZoneError) throw std::runtime_error("Could not retreive time zone information");
    set.push_back(local);
    return refusal;
  }
  std::vector<common::TDateTime> set;
  std::optional<std::string> refusal;
  bool throwZoneError = false;
};

// Keeps only live-log lines and raw data and ignores the other outputs.
class TRecordingSink final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view message) override {
    std::lock_guard lock(mutex_);
    liveLog_.emplace_back(message);
  }
  void RawData(std::string_view text) override {
    std::lock_guard lock(mutex_);
    rawData_ += text;
  }
  void ProgressText(std::string_view) override {}
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}

  std::vector<std::string> LiveLog() const {
    std::lock_guard lock(mutex_);
    return liveLog_;
  }
  std::string RawDataText() const {
    std::lock_guard lock(mutex_);
    return rawData_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> liveLog_;
  std::string rawData_;
};

// Work for the main thread: run at once (single-threaded tests) or kept until
// the test's own loop runs it (the test thread plays the main thread).
class TMainQueue {
 public:
  explicit TMainQueue(bool runAtOnce) : runAtOnce_(runAtOnce) {}
  // The returned function refers to this queue, so the queue must outlive every poster handed out.
  TPostToMain Poster() {
    return [this](std::function<void()> work) {
      if (runAtOnce_) {
        work();
        return;
      }
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    };
  }
  // Takes one item at a time and releases the lock before running it, so work may post more work;
  // that work also runs before this returns on an empty queue.
  void RunPending() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  bool runAtOnce_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// One line of the default schema (81 characters with "\r\n"). number is the
// phone column, which keeps lines apart in order checks.
inline std::string CallLine(int day, int month, int hour, int minute, int durationSeconds,
                            const std::string& number, const std::string& extension = "201") {
  char line[128];
  // Widths add up to 79 characters plus CR LF, giving 81. Duration is written as hours, minutes
  // and a single digit for the seconds in 6-second steps, e.g. 66 s gives "0011".
  std::snprintf(line, sizeof line, "%02d%02d26  %02d%02d  %1d%02d%1d%7s%17s%12s%7s%3s%13s%2s\r\n", day,
                month, hour, minute, durationSeconds / 3600, durationSeconds / 60 % 60,
                durationSeconds % 60 / 6, "", number.c_str(), extension.c_str(), "", "", "", "");
  return line;
}

// n = 5 gives the phone "0888100005"; the date, time and 66 s duration are always the same.
inline std::string NumberedLine(int n) { return CallLine(17, 3, 10, 30, 66, "0888" + std::to_string(100000 + n)); }

inline std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps CR LF unchanged. A missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts of a time-stamped log after its "Log created" line, one per line,
// without the "yyyy-mm-dd hh:nn:ss " stamps.
inline std::vector<std::string> StampedLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // 20 is the length of the "yyyy-mm-dd hh:nn:ss " stamp. Shorter lines and the "Log created"
    // line are skipped.
    if (line.size() >= 20 && line.find("Log created") == std::string::npos) {
      lines.push_back(line.substr(20));
    }
    // Skips the CR LF. A last piece without CR LF is still taken.
    start = end + 2;
  }
  return lines;
}

// What a day file holds after its "Log created" line.
inline std::string DayFileData(const std::filesystem::path& path) {
  const std::string text = ReadFile(path);
  const std::size_t end = text.find("\r\n");
  // Everything after the first CR LF. With no CR LF at all, the result is empty.
  return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// One processor with its fakes and its own dump folder, removed at the end.
class TProcessorRig {
 public:
  explicit TProcessorRig(bool runMainAtOnce = true) : mainQueue(runMainAtOnce) {
    // The process id plus a static counter gives each rig its own folder, so parallel processes
    // and several rigs in one test do not collide.
    static std::atomic<int> counter{0};
    dump = std::filesystem::temp_directory_path() /
           ("dt_processor_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears anything left in that folder before the log is created inside it.
    std::filesystem::remove_all(dump);
    applicationLog = std::make_unique<runtime::TLog>((dump / "application.log").string(), true);
    messages.AddSink(&sink);
  }
  ~TProcessorRig() {
    // The processor goes before the monitor it refers to, then the sink is unregistered, and only
    // then is the folder deleted.
    processor.reset();
    monitor.reset();
    messages.RemoveSink(&sink);
    std::filesystem::remove_all(dump);
  }
  TProcessorRig(const TProcessorRig&) = delete;
  TProcessorRig& operator=(const TProcessorRig&) = delete;

  // Makes the monitor (pauseKB, resume half of it) and the processor.
  TCallStreamProcessor& Make(int pauseKB = 64, TCallStreamProcessorSettings settings = {}) {
    // The resume threshold is half the pause threshold, e.g. 64 gives 32 KB.
    monitor = std::make_unique<TInputBufferMonitor>(pauseKB, pauseKB / 2, receivers,
                                                    mainQueue.Poster());
    // Any dumpFolder passed in is always replaced by the rig's own folder.
    settings.dumpFolder = dump.string();
    processor = std::make_unique<TCallStreamProcessor>(
        Links(), settings);
    return *processor;
  }

  TCallStreamProcessorLinks Links() {
    // Every link refers to a rig member, so the rig must outlive the processor. guardian and
    // questions are null.
    return {.monitor = *monitor,
            .receivers = receivers,
            .consumer = consumer,
            .scheduler = scheduler,
            .systemTime = systemTime,
            .messages = messages,
            .postToMain = mainQueue.Poster(),
            .applicationLog = applicationLog.get(),
            .guardian = nullptr,
            .questions = nullptr,
            .storeSchemaText = {},
            .serveWhileStopping = {}};
  }

  std::vector<std::string> Phones() const {
    std::vector<std::string> phones;
    // A call without a phone shows up as "-".
    for (const TCallData& call : consumer.Calls()) phones.push_back(call.Phone.value_or("-"));
    return phones;
  }

  std::vector<std::string> UnexpectedConditions() const {
    std::vector<std::string> found;
    for (const std::string& message : sink.LiveLog()) {
      // rfind at position 0 is a prefix test, matching only entries that begin with the header.
      if (message.rfind(runtime::kUnexpectedConditionText, 0) == 0) found.push_back(message);
    }
    return found;
  }

  // Declared first, so it is destroyed last, after the log inside it.
  std::filesystem::path dump;
  TMainQueue mainQueue;
  TFakeReceivers receivers;
  TFakeConsumer consumer;
  TFakeScheduler scheduler;
  TFakeSystemTime systemTime;
  TRecordingSink sink;
  runtime::TOperatorMessages messages;
  std::unique_ptr<runtime::TLog> applicationLog;
  // Noon on 17 March 2026: the lines' dates and the day files' names.
  common::TFixedClock clock{*common::EncodeDateTime({2026, 3, 17, 12, 0, 0, 0})};
  // Keeps clock in effect while the rig lives; declared after clock, so it is destroyed before it.
  common::TScopedClock pinned{clock};
  std::unique_ptr<TInputBufferMonitor> monitor;
  std::unique_ptr<TCallStreamProcessor> processor;
};

}  // namespace calls::test
