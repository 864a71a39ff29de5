// The processor's scheduler adapter over the real scheduler thread.
#include "calls/CallStreamLinks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/SchedulerThread.h"

namespace calls {
namespace {

using namespace std::chrono_literals;

TEST(CallStreamLinksTest, SchedulerEventsReplaceCancelAndFire) {
  runtime::TSchedulerThread scheduler;
  scheduler.Start();
  TSchedulerEvents events(scheduler);
  std::atomic<int> fired{0};

  // Scheduling the same name again replaces the pending event instead of adding a second one.
  events.ScheduleIn("pause_receiver", 3600000, [&] { fired += 100; });
  events.ScheduleIn("pause_receiver", 3600000, [&] { fired += 100; });
  EXPECT_EQ(scheduler.PendingDueTimes("pause_receiver").size(), 1u);  // replaced, not added
  events.Cancel("pause_receiver");
  EXPECT_TRUE(scheduler.PendingDueTimes("pause_receiver").empty());

  // A 0 ms event runs on the scheduler thread, so the counter is atomic and the test polls for up
  // to 5 s. A final value of 1 shows that neither cancelled event ever ran, since each would have
  // added 100.
  events.ScheduleIn("resume_receiver", 0, [&] { fired += 1; });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (fired.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(fired.load(), 1);
  scheduler.Stop();
}

}  // namespace
}  // namespace calls
