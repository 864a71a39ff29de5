// The process's scheduler of named one-shot events at local date-times. It
// carries every timed job of the program ("flush_calls", "pause_receiver",
// "resume_receiver", "reset_limits", "auto_archive").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "runtime/BetterThread.h"

namespace runtime {

// Which events of a name Cancel marks as done.
enum class TCancelMode : int {
  kFromDate = 1,    // due at or after the given date-time
  kBeforeDate = 2,  // due before the given date-time
  kAll = 3,         // every one of them
};

// Runs in the scheduler thread. Work that touches windows or the database is
// handed to the main thread (RunInMain).
using TEventCallback = std::function<void()>;

// Receives the text of an exception thrown by a callback (the scheduler goes
// on). Default: a line on standard error.
using TSchedulerErrorHandler = std::function<void(std::string_view eventName, std::string_view text)>;

// One instance per process, made by start-up before the modules that schedule
// and handed to them; Start() it, and destroy it after them.
//
// Thread-safe. The list lock is held for every read and change of the event
// list and released while a callback runs, so a callback may schedule or
// cancel any name, its own included; events added during a pass are examined
// in the next one. Due times are local clock times (common::Now()), checked at
// least once a second, so a change of the computer's clock moves them; call
// Recheck after setting the clock to re-evaluate at once.
class TSchedulerThread final : public TBetterThread {
 public:
  explicit TSchedulerThread(TSchedulerErrorHandler onError = {});
  ~TSchedulerThread() override;

  // Cancels the pending events of name that mode selects (relative to due),
  // then adds the new event. With kAll the name ends up with one event.
  void Schedule(std::string_view name, TCancelMode mode, common::TDateTime due,
                TEventCallback callback);
  // Replaces any pending event of name.
  void Schedule(std::string_view name, common::TDateTime due, TEventCallback callback);
  // Replaces any pending event of name; due = now + ms.
  void ScheduleIn(std::string_view name, std::int64_t ms, TEventCallback callback);

  // Marks as done the pending events of name that mode selects relative to
  // at; returns whether any was cancelled.
  bool Cancel(std::string_view name, TCancelMode mode = TCancelMode::kAll,
              common::TDateTime at = 0);

  // Due times of the pending events of name, in the order they were added.
  std::vector<common::TDateTime> PendingDueTimes(std::string_view name) const;
  // Count of pending events of every name.
  std::size_t PendingCount() const;

  // Wakes the thread to re-evaluate due times now.
  void Recheck();

 protected:
  void Execute() override;
  void TerminateHook() override;

 private:
  struct TEvent;
  void CancelLocked(std::string_view name, TCancelMode mode, common::TDateTime at, bool& any);
  bool RunPass();

  TSchedulerErrorHandler onError_;
  // The list lock: guards events_, every event's done flag and recheck_.
  mutable std::mutex listMutex_;
  std::condition_variable listChanged_;
  std::vector<std::shared_ptr<TEvent>> events_;
  bool recheck_ = false;
};

}  // namespace runtime
