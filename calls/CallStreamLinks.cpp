/*
 * Adapts the scheduler thread and the executor to the processor's links: scheduling and cancelling
 * pass straight through, and main-thread posting never waits.
 */
#include "calls/CallStreamLinks.h"

#include <utility>

#include "runtime/Executor.h"
#include "runtime/SchedulerThread.h"

namespace calls {

void TSchedulerEvents::ScheduleIn(std::string_view name, std::int64_t ms,
                                  std::function<void()> callback) {
  scheduler_.ScheduleIn(name, ms, std::move(callback));
}

void TSchedulerEvents::Cancel(std::string_view name) { scheduler_.Cancel(name); }

TPostToMain MainThreadPoster() {
  return [](std::function<void()> work) { runtime::RunInMain(false, std::move(work)); };
}

}  // namespace calls
