// What the call stream processor reaches outside itself besides the receivers
// (calls/ReceiverControl.h): the scheduler of named events, and the program's
// adapters of both onto the runtime services.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "calls/ReceiverControl.h"

namespace runtime {
class TSchedulerThread;
}

namespace calls {

// Named one-shot events; scheduling a name replaces its pending event.
// Thread-safe; callbacks run on the scheduler's thread.
class IEventScheduler {
 public:
  virtual ~IEventScheduler() = default;
  virtual void ScheduleIn(std::string_view name, std::int64_t ms, std::function<void()> callback) = 0;
  virtual void Cancel(std::string_view name) = 0;
};

// The process's scheduler thread behind IEventScheduler. Borrows it.
class TSchedulerEvents final : public IEventScheduler {
 public:
  explicit TSchedulerEvents(runtime::TSchedulerThread& scheduler) : scheduler_(scheduler) {}
  void ScheduleIn(std::string_view name, std::int64_t ms, std::function<void()> callback) override;
  void Cancel(std::string_view name) override;

 private:
  runtime::TSchedulerThread& scheduler_;
};

// Queues work to the main thread through the executor (RunInMain without
// waiting), also when called there, so a receiver is never closed inside its
// own receive event.
TPostToMain MainThreadPoster();

}  // namespace calls
