#include "calls/CallStreamProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>

#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "common/Clock.h"
#include "runtime/GuardianEvents.h"

namespace calls {

namespace {

constexpr std::string_view kErrorPrefix = "TCallStreamProcessor.Execute: ";

// A line ends at a carriage return, or at a line feed not right after one;
// crLast carries a carriage return at the end of one chunk to the next.
std::uint64_t CountLineEnds(std::string_view text, bool& crLast) {
  std::uint64_t count = 0;
  for (const char c : text) {
    if (c == '\r' || (c == '\n' && !crLast)) ++count;
    crLast = c == '\r';
  }
  return count;
}

}  // namespace

std::string TimeSpanText(long long seconds) {
  if (seconds <= 0) return "0s";
  struct TUnit {
    long long seconds;
    char letter;
  };
  constexpr TUnit kUnits[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
  std::string text;
  long long rest = seconds;
  for (const TUnit& unit : kUnits) {
    const long long count = rest / unit.seconds;
    rest %= unit.seconds;
    if (count == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(count);
    text += unit.letter;
  }
  return text;
}

// The processor as its scheduler callbacks and queued main-thread work see
// it: owner is cleared (under mutex, which each scheduler callback holds while
// it runs) before the processor goes.
struct TCallStreamProcessor::TLife {
  explicit TLife(TCallStreamProcessor* processor) : owner(processor) {}
  std::mutex mutex;
  std::atomic<TCallStreamProcessor*> owner;
};

TCallStreamProcessor::TCallStreamProcessor(TCallStreamProcessorLinks links,
                                           TCallStreamProcessorSettings settings)
    : links_(std::move(links)),
      dumpFolder_(std::move(settings.dumpFolder)),
      buffer_(links_.monitor.PauseThreshold()),
      requestedCapacity_(std::max<std::size_t>(links_.monitor.PauseThreshold(), 1)),
      dayFile_(dumpFolder_, settings.daySync),
      invalidLog_((std::filesystem::path(dumpFolder_) / "invalid.txt").string(), true),
      restartSeconds_(settings.restartSeconds),
      syncSystemTime_(settings.syncSystemTime),
      invalidDailyLimit_(settings.invalidDailyLimit),
      lowDiskThreshold_(settings.lowDiskThreshold),
      diskCheckInterval_(settings.diskCheckInterval),
      freeDiskBytes_(settings.freeDiskBytes ? std::move(settings.freeDiskBytes) : &runtime::FreeDiskBytes),
      life_(std::make_shared<TLife>(this)) {
  // Shared by every writer of the file: the inserter's too.
  invalidLog_.SetDailyLimit(settings.invalidDailyLimit);
  std::error_code ignored;  // a missing folder shows up as failed log writes
  std::filesystem::create_directories(dumpFolder_, ignored);
  {
    std::lock_guard lock(schemaMutex_);
    schema_.LoadSchema(kDefaultCallStringSchema);
    recordLength_.store(schema_.RecordLength());
  }
  links_.monitor.SetResizeCallback([this](std::size_t capacity) {
    requestedCapacity_.store(std::max<std::size_t>(capacity, 1));
  });
  ArmRestartTimer();
}

TCallStreamProcessor::~TCallStreamProcessor() {
  Stop();
  links_.monitor.SetResizeCallback({});
  {
    std::lock_guard lock(life_->mutex);  // waits for a running timer callback
    life_->owner.store(nullptr);
  }
  links_.scheduler.Cancel(kPauseReceiverEvent);
  links_.scheduler.Cancel(kResumeReceiverEvent);
}

void TCallStreamProcessor::Push(std::string_view chunk, bool pastRoom) {
  if (chunk.empty()) return;
  std::optional<TDayFilePosition> at;
  std::string failure;
  {
    std::lock_guard lock(dayMutex_);
    SwitchDayFileLocked();
    if (const std::optional<std::uint64_t> offset = dayFile_.Write(chunk)) {
      at = TDayFilePosition{dayFile_.FileName(), *offset};
      dayFileFailing_ = false;
    } else if (!dayFileFailing_) {
      dayFileFailing_ = true;
      failure = "The day file " + dayFile_.FileName() + " cannot be written: " + dayFile_.ErrorText();
    }
  }
  if (!failure.empty()) links_.messages.LiveLog(failure);
  linesPushed_.fetch_add(CountLineEnds(chunk, crLast_), std::memory_order_relaxed);
  Buffer(chunk, at, pastRoom);
  links_.messages.RawData(chunk);
}

void TCallStreamProcessor::Replay(std::string_view chunk, const TDayFilePosition& at) {
  if (!chunk.empty()) Buffer(chunk, at);
}

void TCallStreamProcessor::Buffer(std::string_view chunk, const std::optional<TDayFilePosition>& at,
                                  bool pastRoom) {
  TStreamBuffer::TPushResult result;
  {
    std::lock_guard lock(bufferMutex_);
    result = buffer_.Push(chunk);
    // A run that goes on where the last one ended grows it.
    TSegment* last = segments_.empty() ? nullptr : &segments_.back();
    if (last && at && last->at && last->at->file == at->file &&
        last->at->offset + last->length == at->offset) {
      last->length += chunk.size();
    } else {
      segments_.push_back({streamPushed_, chunk.size(), at});
    }
    streamPushed_ += chunk.size();
    // Reported under the lock, so the monitor sees the levels of this thread
    // and the processor thread in the order they came about: a later, lower
    // level from the processor never overtakes this one and reopens the
    // receivers on a full buffer.
    ReportFillLocked();
  }
  if (result.wasFull && !pastRoom) {
    links_.messages.UnexpectedCondition("Push while buffer full. Receiver should have been paused.");
  }
  if (result.overflowHadData && !pastRoom) {
    links_.messages.UnexpectedCondition("Overflow buffer already contains data.");
  }
  {
    std::lock_guard lock(wakeMutex_);
    pushed_ = true;
  }
  wake_.notify_one();
}

std::optional<TDayFilePosition> TCallStreamProcessor::PositionLocked(std::uint64_t index) const {
  for (const TSegment& segment : segments_) {
    if (index >= segment.start && index < segment.start + segment.length) {
      if (!segment.at) return std::nullopt;
      return TDayFilePosition{segment.at->file, segment.at->offset + (index - segment.start)};
    }
  }
  if (index == streamPushed_ && !segments_.empty() && segments_.back().at) {
    const TSegment& last = segments_.back();
    return TDayFilePosition{last.at->file, last.at->offset + last.length};
  }
  return std::nullopt;
}

void TCallStreamProcessor::ReleaseLocked() {
  streamReleased_ += buffer_.Release();
  // The last run stays: it tells where the next byte will be.
  while (segments_.size() > 1 && segments_.front().start + segments_.front().length <= streamReleased_) {
    segments_.pop_front();
  }
}

bool TCallStreamProcessor::SetSchema(std::string_view text, bool store) {
  std::string canonical;
  bool loaded = false;
  {
    std::lock_guard lock(schemaMutex_);
    TCallString candidate;
    if (candidate.LoadSchema(text) && candidate.RecordLength() > 0) {
      schema_ = std::move(candidate);
      recordLength_.store(schema_.RecordLength());
      canonical = schema_.SchemaText();
      loaded = true;
    }
  }
  if (!loaded) {
    if (links_.questions) links_.questions->Error(kInvalidSchemaText);
    return false;
  }
  if (store && links_.storeSchemaText) links_.storeSchemaText(canonical);
  return true;
}

void TCallStreamProcessor::LoadStoredSchema(std::string_view storedText) {
  if (!storedText.empty()) SetSchema(storedText, false);
}

std::string TCallStreamProcessor::GetSchemaText() const {
  std::lock_guard lock(schemaMutex_);
  return schema_.SchemaText();
}

std::size_t TCallStreamProcessor::RecordLength() const { return recordLength_.load(); }

void TCallStreamProcessor::LogInvalidCall(const TCallData& call) {
  invalidLog_.Write(call.RawString, false);
}

void TCallStreamProcessor::SetRestartInterval(int seconds) {
  restartSeconds_.store(seconds);
  ArmRestartTimer();
}

std::size_t TCallStreamProcessor::Capacity() const {
  std::lock_guard lock(bufferMutex_);
  return buffer_.Capacity();
}

std::size_t TCallStreamProcessor::FillLevel() const {
  std::lock_guard lock(bufferMutex_);
  return buffer_.FillLevel();
}

std::size_t TCallStreamProcessor::Room() const {
  std::lock_guard lock(bufferMutex_);
  if (buffer_.OverflowCount() > 0) return 0;
  return buffer_.Capacity() - buffer_.Used();
}

void TCallStreamProcessor::ProcessPass() {
  std::string failure;
  try {
    RunPass();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  // Once for all the calls of the pass: re-arming is a scheduler round trip.
  if (callsInPass_) {
    callsInPass_ = false;
    ArmRestartTimer();
  }
  if (failure.empty()) return;
  links_.messages.UnexpectedCondition(std::string(kErrorPrefix) + failure);
  // The step that failed had consumed its bytes: what follows them must not
  // wait for the next chunk.
  std::lock_guard lock(wakeMutex_);
  pushed_ = true;
}

void TCallStreamProcessor::RunPass() {
  std::string invalid;
  {
    // Cleared before the buffer is read, so a chunk pushed during the pass
    // wakes another one.
    std::lock_guard lock(wakeMutex_);
    pushed_ = false;
  }
  {
    std::lock_guard lock(bufferMutex_);
    ApplyResizeLocked();
  }
  // Today's date is read once per pass and once per chunk that arrives
  // during it, not once per line.
  todayStale_ = true;
  try {
    for (;;) {
      bool callReady = false;
      bool stampReady = false;
      bool matched = false;
      std::size_t start = 0;
      bool backlog = false;  // another whole record is waiting behind this call
      bool skipped = false;  // the stamp scanner moved on without attempts
      std::optional<TDayFilePosition> next;
      {
        // Held while the call is parsed, so the schema cannot change between
        // the readiness test and the parse; taken before the buffer lock.
        std::lock_guard schemaLock(schemaMutex_);
        const std::size_t recordLength = schema_.RecordLength();
        {
          std::lock_guard lock(bufferMutex_);
          if (streamPushed_ != todayPushed_) {
            todayPushed_ = streamPushed_;
            todayStale_ = true;
          }
          callReady = recordLength > 0 && buffer_.CallAvailable() >= recordLength;
          stampReady = buffer_.StampAvailable() >= kPBXStampLength;
          if (!callReady && stampReady && buffer_.OverflowCount() == 0) {
            // Only the stamp scanner can run, and nothing can come in from
            // the overflow: it skips every place that cannot hold a stamp at
            // once instead of one attempt per byte. What it passes over
            // before the call scanner is released below, unlogged, as the
            // attempts would have released it.
            std::size_t from = buffer_.StampOffset();
            while (buffer_.Used() - from >= kPBXStampLength &&
                   !HasStampShape([&](std::size_t i) { return buffer_.At(from + i); })) {
              ++from;
            }
            skipped = from != buffer_.StampOffset();
            buffer_.SetStampOffset(from);
            stampReady = buffer_.StampAvailable() >= kPBXStampLength;
          }
          // A skip still ends in the release step below: a stamp scanner that
          // was behind the call scanner has released bytes.
          if (!callReady && !stampReady && !skipped) break;
          if (callReady) {
            start = buffer_.CallOffset();
            buffer_.Copy(start, recordLength, callWork_);
          }
        }
        if (callReady) {
          if (todayStale_) {
            today_ = TCallStringToday::Read();
            todayStale_ = false;
          }
          std::size_t position = 1;
          matched = schema_.Parse(callWork_, position, call_, today_);
        }
      }
      if (callReady) {
        std::lock_guard lock(bufferMutex_);
        if (matched) {
          // Everything still held before the call is released with it: noise.
          buffer_.AppendRange(0, start, invalid);
          const std::size_t recordLength = callWork_.size();
          buffer_.SetCallOffset(start + recordLength);
          buffer_.SetStampOffset(start + recordLength);
          streamHanded_ = streamReleased_ + start + recordLength;
          next = PositionLocked(streamHanded_);
          backlog = buffer_.CallAvailable() >= recordLength;
        } else {
          buffer_.SetCallOffset(start + 1);
        }
      }
      if (matched) {
        try {
          links_.consumer.SetBacklog(backlog);
          links_.consumer.AppendAt(call_, next);
        } catch (const std::exception& e) {
          links_.messages.UnexpectedCondition(std::string(kErrorPrefix) + e.what());
        }
        callsReceived_.store(true);
        callsRead_.fetch_add(1, std::memory_order_relaxed);
        callsInPass_ = true;
      } else if (stampReady) {
        matched = TryStamp(invalid) == TScan::kMatched;
      }

      {
        std::lock_guard lock(bufferMutex_);
        const std::size_t released = std::min(buffer_.CallOffset(), buffer_.StampOffset());
        // Both scanners passed over this byte: it is neither a call nor a stamp.
        if (!matched && callReady && stampReady && released > 0) {
          buffer_.AppendRange(released - 1, released, invalid);
        }
        ReleaseLocked();
        ApplyResizeLocked();
        const std::size_t overflow = buffer_.OverflowCount();
        buffer_.MoveOverflow();
        // The level only falls during a pass: told to the monitor in steps
        // (and at the end), not after every line, as each report may post
        // work to the main thread. In order with Push's reports.
        const std::size_t level = buffer_.FillLevel();
        if (overflow != buffer_.OverflowCount() || level + kFillReportStep <= reportedFill_ ||
            level > reportedFill_) {
          ReportFillLocked();
        }
      }
      Alive();
    }
  } catch (...) {
    {
      std::lock_guard lock(bufferMutex_);
      ReportFillLocked();
    }
    WriteInvalid(invalid);
    throw;
  }
  {
    std::lock_guard lock(bufferMutex_);
    ReportFillLocked();
  }
  WriteInvalid(invalid);
  // Noise and stamps released after the last call: the consumer may record
  // that the scan is past them.
  std::optional<TDayFilePosition> scanned;
  {
    std::lock_guard lock(bufferMutex_);
    if (streamReleased_ > streamHanded_) {
      streamHanded_ = streamReleased_;
      scanned = PositionLocked(streamReleased_);
    }
  }
  if (scanned) links_.consumer.Scanned(*scanned);
}

void TCallStreamProcessor::WriteInvalid(const std::string& invalid) {
  if (!invalid.empty()) invalidLog_.Write(invalid, true);
}

TLineCounts TCallStreamProcessor::TakeLineCounts() {
  // Lines are counted as they arrive, not as the scan lets them go: the scan
  // holds back up to a record's length, which may be the last few lines.
  TLineCounts counts;
  counts.calls = callsRead_.exchange(0);
  const std::uint64_t stamps = stampsRead_.exchange(0);
  const std::uint64_t lines = linesPushed_.exchange(0);
  counts.unreadLines = lines > counts.calls + stamps ? lines - counts.calls - stamps : 0;
  return counts;
}

void TCallStreamProcessor::ReportFillLocked() {
  reportedFill_ = buffer_.FillLevel();
  links_.monitor.ReportFill(reportedFill_);
}

TCallStreamProcessor::TScan TCallStreamProcessor::TryStamp(std::string& invalid) {
  std::size_t start = 0;
  {
    std::lock_guard lock(bufferMutex_);
    if (buffer_.StampAvailable() < kPBXStampLength) return TScan::kNotReady;
    start = buffer_.StampOffset();
    buffer_.Copy(start, kPBXStampLength, stampWork_);
  }
  std::size_t position = 1;
  const bool parsed = stamp_.ParseStamp(stampWork_, position);
  {
    std::lock_guard lock(bufferMutex_);
    if (!parsed) {
      buffer_.SetStampOffset(start + 1);
      return TScan::kFailed;
    }
    // From the read position, not from the call scanner: a call attempt that
    // failed in this same step has already moved past its byte.
    buffer_.AppendRange(0, start, invalid);
    buffer_.SetStampOffset(start + kPBXStampLength);
    buffer_.SetCallOffset(start + kPBXStampLength);
  }
  stampsRead_.fetch_add(1, std::memory_order_relaxed);
  SynchroniseSystemTime(stamp_.StampTime);
  return TScan::kMatched;
}

void TCallStreamProcessor::SynchroniseSystemTime(common::TDateTime stamp) {
  if (!syncSystemTime_.load() || replaying_.load()) return;
  if (links_.applicationLog) {
    links_.applicationLog->Write("System time changing to " + common::FormatDateTime(stamp) + ".");
  }
  if (auto error = links_.systemTime.SetLocal(stamp)) {
    links_.messages.LiveLog("System time could not be changed: " + *error);
  }
  std::lock_guard lock(dayMutex_);
  SwitchDayFileLocked();
}

void TCallStreamProcessor::ApplyResizeLocked() {
  const std::size_t requested = requestedCapacity_.load();
  // A smaller buffer waits until the bytes held fit into it: shrinking step
  // by step as the pass releases bytes would copy the whole ring each time.
  if (requested != buffer_.Capacity() && requested >= buffer_.Used()) buffer_.Resize(requested);
}

void TCallStreamProcessor::SwitchDayFileLocked() {
  const common::TDateTime today = common::Today();
  if (today == rawDay_) return;
  rawDay_ = today;
  dayFile_.SetFileName(DayFileName(today));
}

void TCallStreamProcessor::Alive() {
  if (links_.guardian) links_.guardian->Set(runtime::TGuardianEvent::kCallStream);
}

void TCallStreamProcessor::Execute() {
  while (!Terminated()) {
    ProcessPass();
    Alive();
    std::unique_lock lock(wakeMutex_);
    while (!pushed_ && !Terminated()) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      Alive();
      lock.unlock();
      SyncDayFileIfDue();
      CheckDiskSpaceIfDue();
      lock.lock();
    }
    lock.unlock();
    SyncDayFileIfDue();
    CheckDiskSpaceIfDue();
  }
  // The receivers close before the processor stops: what they delivered last
  // is still cut into calls and handed on, so a shut-down loses no call.
  ProcessPass();
}

void TCallStreamProcessor::SetInvalidDailyLimit(std::uint64_t bytes) {
  invalidDailyLimit_.store(bytes);
  invalidLog_.SetDailyLimit(bytes);
}

void TCallStreamProcessor::CheckDiskSpaceIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (lastDiskCheck_ != std::chrono::steady_clock::time_point{} && now - lastDiskCheck_ < diskCheckInterval_) return;
  lastDiskCheck_ = now;
  const std::optional<std::uint64_t> free = freeDiskBytes_(dumpFolder_);
  if (!free) return;
  if (const auto warning = lowDisk_.Check(*free, lowDiskThreshold_.load())) links_.messages.LiveLog(*warning);
}

void TCallStreamProcessor::SyncDayFileIfDue() {
  std::lock_guard lock(dayMutex_);
  dayFile_.SyncIfDue(std::chrono::steady_clock::now());
}

void TCallStreamProcessor::WaitHook() {
  if (links_.serveWhileStopping) links_.serveWhileStopping();
}

void TCallStreamProcessor::TerminateHook() {
  { std::lock_guard lock(wakeMutex_); }
  wake_.notify_all();
}

void TCallStreamProcessor::ArmRestartTimer() {
  std::shared_ptr<TLife> life = life_;
  links_.scheduler.ScheduleIn(kPauseReceiverEvent,
                              static_cast<std::int64_t>(restartSeconds_.load()) * 1000, [life] {
                                std::lock_guard lock(life->mutex);
                                if (TCallStreamProcessor* owner = life->owner.load()) {
                                  owner->OnPauseReceiver();
                                }
                              });
}

void TCallStreamProcessor::OnPauseReceiver() {
  if (callsReceived_.load() && links_.receivers.IsConnected()) {
    links_.messages.LiveLog("No calls last " + TimeSpanText(restartSeconds_.load()) + ".");
    callsReceived_.store(false);
  }
  PostPause(true);
  std::shared_ptr<TLife> life = life_;
  links_.scheduler.ScheduleIn(kResumeReceiverEvent, kReceiverRestartPauseMs, [life] {
    std::lock_guard lock(life->mutex);
    if (TCallStreamProcessor* owner = life->owner.load()) owner->OnResumeReceiver();
  });
}

void TCallStreamProcessor::OnResumeReceiver() {
  PostPause(false);
  ArmRestartTimer();
}

void TCallStreamProcessor::PostPause(bool pause) {
  std::weak_ptr<TLife> weak = life_;
  IReceiverControl* receivers = &links_.receivers;
  const void* requester = this;
  links_.postToMain([weak, receivers, requester, pause] {
    // Runs on the main thread, where the processor is destroyed.
    std::shared_ptr<TLife> life = weak.lock();
    if (life && life->owner.load()) receivers->PauseReceivers(pause, requester);
  });
}

}  // namespace calls
