// The worker thread between the receivers and the call inserter. Receivers
// push every chunk the PBX sends; the processor keeps it in its input buffer
// (flow control by the input buffer monitor), writes the raw stream to one
// file per day, and scans the buffer for call strings of the schema in force
// (handed to the call consumer) and PBX clock stamps (which may set the
// computer's clock). Bytes that are neither go to "invalid.txt". It also owns
// the receiver restart timer ("pause_receiver" / "resume_receiver").
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/Log.h"
#include "calls/CallConsumer.h"
#include "calls/CallData.h"
#include "calls/CallStreamLinks.h"
#include "calls/CallString.h"
#include "calls/DayFile.h"
#include "calls/InputBufferMonitor.h"
#include "calls/PBXDateTime.h"
#include "calls/ReceiverControl.h"
#include "calls/StreamBuffer.h"
#include "calls/SystemTime.h"
#include "common/DateTime.h"
#include "runtime/BetterThread.h"
#include "runtime/DiskSpace.h"

namespace runtime {
class IOperatorQuestions;
class TOperatorMessages;
}  // namespace runtime

namespace runtime {
class TGuardianEvents;
}

namespace calls {

inline constexpr std::string_view kInvalidSchemaText = "Invalid call string schema.";
inline constexpr std::string_view kPauseReceiverEvent = "pause_receiver";
inline constexpr std::string_view kResumeReceiverEvent = "resume_receiver";
inline constexpr std::int64_t kReceiverRestartPauseMs = 2000;
inline constexpr std::uint64_t kMegabyte = 1024 * 1024;
// Defaults of "Receiver"/"invalid_limit_MB" and "low_disk_MB".
inline constexpr int kDefaultInvalidLimitMB = 10;
inline constexpr int kDefaultLowDiskMB = 1024;
// How far the fill level falls during a pass before the monitor is told.
inline constexpr std::size_t kFillReportStep = 4096;
// Once a second: a killed program loses nothing the system was given, and a
// power cut at most the last second. Writing back after every chunk is no
// faster or slower in the backlog benchmark (the database's commits set the
// pace), but on a slow disk it would hold the main thread at every chunk.
inline constexpr TDayFileSync kDefaultDayFileSync = TDayFileSync::kEverySecond;

// Lines received that were neither a call nor a clock stamp, and calls
// read, since the last look.
struct TLineCounts {
  std::uint64_t unreadLines = 0;
  std::uint64_t calls = 0;
};

// "0s", "1h", "1h,1m,1s", "1d,1h": the largest unit that fits, then every
// smaller one that is not zero.
std::string TimeSpanText(long long seconds);

// Everything the processor uses and does not own; all must outlive it.
struct TCallStreamProcessorLinks {
  TInputBufferMonitor& monitor;
  IReceiverControl& receivers;
  ICallConsumer& consumer;
  IEventScheduler& scheduler;
  ISystemTime& systemTime;
  runtime::TOperatorMessages& messages;
  TPostToMain postToMain;
  runtime::TLog* applicationLog = nullptr;            // "System time changing to ..."
  runtime::TGuardianEvents* guardian = nullptr;   // "DialtroveCallStream"
  runtime::IOperatorQuestions* questions = nullptr;   // shows kInvalidSchemaText
  // Writes "Receiver"/"schema_text" and commits the settings store.
  std::function<void(const std::string& schemaText)> storeSchemaText;
  // Run by the thread that stops the processor while it waits; the program's
  // serves the main thread's pending requests (runtime::RunPendingInMain).
  std::function<void()> serveWhileStopping;
};

// The stored settings "Receiver"/"restart_receiver", "sync_system_time",
// "invalid_limit_MB" and "low_disk_MB", and the folder of the day files and
// "invalid.txt".
struct TCallStreamProcessorSettings {
  std::string dumpFolder = "dump";
  int restartSeconds = 3600;
  bool syncSystemTime = false;
  // What "invalid.txt" takes a day, whoever sends it (0: no limit).
  std::uint64_t invalidDailyLimit = kDefaultInvalidLimitMB * kMegabyte;
  // A live-log warning when the disk of the dump folder has less free (0: none).
  std::uint64_t lowDiskThreshold = kDefaultLowDiskMB * kMegabyte;
  // How often the thread looks at the free space, and how (tests replace both).
  std::chrono::milliseconds diskCheckInterval{60000};
  std::function<std::optional<std::uint64_t>(const std::string& folder)> freeDiskBytes;
  // How the day file reaches the disk.
  TDayFileSync daySync = kDefaultDayFileSync;
};

// Created with the thread not started and the default schema in force; the
// restart timer is armed at creation. Start() after the stored schema is set.
//
// Threads: Push runs on the main thread (where receivers get their data), the
// passes on the processor thread; SetSchema on the main thread (it may show an
// error), the other setters from any thread.
// The restart timer's callbacks run on the scheduler thread and carry out
// pause and resume on the main thread.
class TCallStreamProcessor final : public runtime::TBetterThread {
 public:
  TCallStreamProcessor(TCallStreamProcessorLinks links, TCallStreamProcessorSettings settings);
  ~TCallStreamProcessor() override;

  // One chunk as a receiver got it: written to the day file, then buffered.
  // An empty chunk is ignored. pastRoom: the receiver could not hold the
  // bytes back (its connection is going), so a full buffer is expected.
  void Push(std::string_view chunk, bool pastRoom = false);
  // Bytes that are in the day files already, from the place at: buffered
  // like a chunk, not written again and not shown. Used at start-up to
  // finish the day files of a run that ended before its calls were stored.
  void Replay(std::string_view chunk, const TDayFilePosition& at);
  // While set, clock stamps are consumed without touching the clock.
  void SetReplaying(bool on) { replaying_.store(on); }

  // Loads a schema; a refused one (invalid or of record length 0) leaves the
  // schema in force, shows kInvalidSchemaText and returns false. With store,
  // the canonical text is written to the settings.
  bool SetSchema(std::string_view text, bool store);
  // The stored "schema_text": set without storing when not empty.
  void LoadStoredSchema(std::string_view storedText);
  std::string GetSchemaText() const;
  std::size_t RecordLength() const;

  // Appends the call's RawString (it carries its own line end) to "invalid.txt".
  void LogInvalidCall(const TCallData& call);

  // Stores the interval and re-arms the restart timer.
  void SetRestartInterval(int seconds);
  int RestartInterval() const { return restartSeconds_.load(); }
  void SetSyncSystemTime(bool on) { syncSystemTime_.store(on); }
  bool SyncSystemTime() const { return syncSystemTime_.load(); }
  void SetInvalidDailyLimit(std::uint64_t bytes);
  std::uint64_t InvalidDailyLimit() const { return invalidDailyLimit_.load(); }
  void SetLowDiskThreshold(std::uint64_t bytes) { lowDiskThreshold_.store(bytes); }
  std::uint64_t LowDiskThreshold() const { return lowDiskThreshold_.load(); }

  // One processing pass on the calling thread, reporting what escapes it as
  // an unexpected condition. The processor thread runs these itself; the
  // tool, tests and benchmarks call it while the thread is not started.
  void ProcessPass();

  // What came in since the last call (then the counts start again from
  // zero): the lines pushed less the calls and clock stamps read (0 when
  // those are more), and the calls read. Any thread.
  TLineCounts TakeLineCounts();

  // Current buffer capacity (bytes) and fill level (ring plus overflow).
  std::size_t Capacity() const;
  std::size_t FillLevel() const;
  // Free bytes in the ring; 0 while bytes wait in the overflow.
  std::size_t Room() const;

 protected:
  void Execute() override;
  void WaitHook() override;
  void TerminateHook() override;

 private:
  struct TLife;
  enum class TScan { kNotReady, kMatched, kFailed };

  void RunPass();
  void WriteInvalid(const std::string& invalid);
  TScan TryStamp(std::string& invalid);
  void ReportFillLocked();
  void SynchroniseSystemTime(common::TDateTime stamp);
  void Buffer(std::string_view chunk, const std::optional<TDayFilePosition>& at, bool pastRoom = false);
  void ApplyResizeLocked();
  void SwitchDayFileLocked();
  // Where the byte with this stream index lies in the day files (the end of
  // the last chunk for the index just past it). Buffer lock held.
  std::optional<TDayFilePosition> PositionLocked(std::uint64_t index) const;
  void ReleaseLocked();
  void Alive();
  void SyncDayFileIfDue();
  void CheckDiskSpaceIfDue();
  void ArmRestartTimer();
  void OnPauseReceiver();
  void OnResumeReceiver();
  void PostPause(bool pause);

  TCallStreamProcessorLinks links_;
  const std::string dumpFolder_;

  // The buffer lock: guards buffer_ (ring, overflow, scanner offsets). Taken
  // by Push and by each step of a pass; after schemaMutex_ when both are held.
  mutable std::mutex bufferMutex_;
  TStreamBuffer buffer_;
  std::atomic<std::size_t> requestedCapacity_;
  // Where the buffered bytes came from: runs of consecutive stream indexes
  // and their day-file place (none when the write failed), oldest first.
  struct TSegment {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::optional<TDayFilePosition> at;
  };
  std::deque<TSegment> segments_;
  std::uint64_t streamPushed_ = 0;    // stream index of the next byte to come
  std::uint64_t streamReleased_ = 0;  // stream index of the oldest byte held
  std::uint64_t streamHanded_ = 0;    // scan place last handed to the consumer
  std::size_t reportedFill_ = 0;      // the level last told to the monitor

  // The schema lock: guards schema_ and callWork_; held while a call is parsed
  // and while a schema loads.
  mutable std::mutex schemaMutex_;
  TCallString schema_;
  std::string callWork_;
  std::atomic<std::size_t> recordLength_{0};

  // Processor thread only.
  TCallData call_;
  TCallStringToday today_;
  bool todayStale_ = true;
  std::uint64_t todayPushed_ = 0;  // streamPushed_ when today_ was read
  bool callsInPass_ = false;
  TPBXDateTime stamp_;
  std::string stampWork_;

  // Wakes the thread: pushed_ is set by Push and cleared when a pass starts.
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool pushed_ = false;

  // Guards the day file (Push, the clock change and the periodic write-back
  // on the thread).
  std::mutex dayMutex_;
  common::TDateTime rawDay_ = -1;
  TDayFile dayFile_;
  bool dayFileFailing_ = false;  // shown once until a write succeeds again
  runtime::TLog invalidLog_;
  std::atomic<bool> replaying_{false};

  std::atomic<bool> callsReceived_{false};
  // Counted by Push and the passes, taken by the silent-lines watch.
  std::atomic<std::uint64_t> linesPushed_{0};
  std::atomic<std::uint64_t> callsRead_{0};
  std::atomic<std::uint64_t> stampsRead_{0};
  bool crLast_ = false;  // Push only (main thread)
  std::atomic<int> restartSeconds_;
  std::atomic<bool> syncSystemTime_;
  std::atomic<std::uint64_t> invalidDailyLimit_;
  std::atomic<std::uint64_t> lowDiskThreshold_;
  // Processor thread only.
  std::chrono::milliseconds diskCheckInterval_;
  std::function<std::optional<std::uint64_t>(const std::string&)> freeDiskBytes_;
  std::chrono::steady_clock::time_point lastDiskCheck_{};
  runtime::TLowDiskAlarm lowDisk_;
  // Shared with the scheduler callbacks and the queued main-thread work, which
  // do nothing once the processor has gone.
  std::shared_ptr<TLife> life_;
};

}  // namespace calls
