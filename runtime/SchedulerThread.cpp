#include "runtime/SchedulerThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include "common/Clock.h"

namespace runtime {

namespace {

// Longest sleep between passes: a change of the computer's clock moves local
// due times, and is noticed within this time.
constexpr auto kLongestWait = std::chrono::milliseconds(1000);
// Shortest gap after a pass that fired: a callback that re-schedules itself
// at once must not spin the thread.
constexpr auto kGapAfterFiring = std::chrono::milliseconds(10);

void PrintError(std::string_view eventName, std::string_view text) {
  std::cerr << "Scheduled event \"" << eventName << "\" failed: " << text << std::endl;
}

}  // namespace

struct TSchedulerThread::TEvent {
  std::string name;
  common::TDateTime due = 0;
  TEventCallback callback;
  bool done = false;  // fired or cancelled; guarded by the list lock
};

TSchedulerThread::TSchedulerThread(TSchedulerErrorHandler onError)
    : onError_(onError ? std::move(onError) : TSchedulerErrorHandler(&PrintError)) {}

TSchedulerThread::~TSchedulerThread() { StopAndJoin(); }

void TSchedulerThread::CancelLocked(std::string_view name, TCancelMode mode,
                                    common::TDateTime at, bool& any) {
  for (const auto& event : events_) {
    if (event->done || event->name != name) continue;
    const bool selected = mode == TCancelMode::kAll ||
                          (mode == TCancelMode::kFromDate && event->due >= at) ||
                          (mode == TCancelMode::kBeforeDate && event->due < at);
    if (selected) {
      event->done = true;
      any = true;
    }
  }
}

void TSchedulerThread::Schedule(std::string_view name, TCancelMode mode, common::TDateTime due,
                                TEventCallback callback) {
  auto event = std::make_shared<TEvent>();
  event->name = name;
  event->due = due;
  event->callback = std::move(callback);
  {
    std::lock_guard lock(listMutex_);
    bool any = false;
    CancelLocked(name, mode, due, any);
    // Done events go at once, so frequent replacing cannot grow the list
    // between passes.
    std::erase_if(events_, [](const auto& e) { return e->done; });
    events_.push_back(std::move(event));
    recheck_ = true;
  }
  listChanged_.notify_all();
}

void TSchedulerThread::Schedule(std::string_view name, common::TDateTime due,
                                TEventCallback callback) {
  Schedule(name, TCancelMode::kAll, due, std::move(callback));
}

void TSchedulerThread::ScheduleIn(std::string_view name, std::int64_t ms,
                                  TEventCallback callback) {
  Schedule(name, TCancelMode::kAll,
           common::Now() + static_cast<double>(ms) / (common::kSecondsPerDay * 1000.0),
           std::move(callback));
}

bool TSchedulerThread::Cancel(std::string_view name, TCancelMode mode, common::TDateTime at) {
  std::lock_guard lock(listMutex_);
  bool any = false;
  CancelLocked(name, mode, at, any);
  return any;
}

std::vector<common::TDateTime> TSchedulerThread::PendingDueTimes(std::string_view name) const {
  std::lock_guard lock(listMutex_);
  std::vector<common::TDateTime> result;
  for (const auto& event : events_) {
    if (!event->done && event->name == name) result.push_back(event->due);
  }
  return result;
}

std::size_t TSchedulerThread::PendingCount() const {
  std::lock_guard lock(listMutex_);
  return static_cast<std::size_t>(
      std::count_if(events_.begin(), events_.end(), [](const auto& e) { return !e->done; }));
}

void TSchedulerThread::Recheck() {
  {
    std::lock_guard lock(listMutex_);
    recheck_ = true;
  }
  listChanged_.notify_all();
}

void TSchedulerThread::TerminateHook() { Recheck(); }

// One pass: fires every event present at its start whose due time has come.
// Returns whether any fired.
bool TSchedulerThread::RunPass() {
  std::vector<std::shared_ptr<TEvent>> present;
  {
    std::lock_guard lock(listMutex_);
    std::erase_if(events_, [](const auto& e) { return e->done; });
    present = events_;
  }
  const common::TDateTime now = common::Now();
  bool fired = false;
  for (const auto& event : present) {
    if (event->due > now) continue;  // due is fixed once the event is made
    TEventCallback callback;
    {
      std::lock_guard lock(listMutex_);
      if (event->done) continue;  // cancelled by an earlier callback of this pass
      event->done = true;
      callback = std::move(event->callback);
    }
    fired = true;
    if (!callback) continue;
    try {
      callback();
    } catch (const std::exception& e) {
      onError_(event->name, e.what());
    } catch (...) {
      onError_(event->name, "unknown exception");
    }
  }
  std::lock_guard lock(listMutex_);
  std::erase_if(events_, [](const auto& e) { return e->done; });
  return fired;
}

void TSchedulerThread::Execute() {
  while (!Terminated()) {
    const bool fired = RunPass();
    std::unique_lock lock(listMutex_);
    if (fired) {
      listChanged_.wait_for(lock, kGapAfterFiring, [this] { return Terminated(); });
    }
    if (Terminated()) break;
    if (recheck_) {
      recheck_ = false;
      continue;
    }
    std::chrono::milliseconds wait = kLongestWait;
    if (!events_.empty()) {
      common::TDateTime next = events_.front()->due;
      for (const auto& event : events_) next = std::min(next, event->due);
      const double ms = std::clamp((next - common::Now()) * common::kSecondsPerDay * 1000.0, 0.0,
                                   static_cast<double>(kLongestWait.count()));
      // One millisecond more, so the pass that wakes finds the event due.
      wait = std::min(std::chrono::milliseconds(static_cast<long long>(ms) + 1), wait);
    }
    listChanged_.wait_for(lock, wait, [this] { return recheck_ || Terminated(); });
    recheck_ = false;
  }
}

}  // namespace runtime
