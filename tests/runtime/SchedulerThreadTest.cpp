/*
 * Tests for TSchedulerThread, which runs named one-shot callbacks on its own thread once the clock
 * reaches their due times, given as day numbers. The fixture starts a fixed clock at 10:00 on
 * 2026-12-16 through TScopedClock, so the tests decide when time passes. Eventually polls a
 * condition, because callbacks run on the scheduler thread. The tests cover firing past-due
 * events, replacing an event by its name, the cancel modes, callbacks that schedule or cancel,
 * clock changes, failing callbacks, Stop, and one run on the real clock.
 */
#include "runtime/SchedulerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"

namespace runtime {
namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Due times count in days, so one hour is 1/24 and one second is 1/86400.
constexpr double kHour = 1.0 / 24;

// A scheduler running on a fixed clock, so due times are exact.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() : clock_(*common::EncodeDate(2026, 12, 16) + 10 * kHour), scope_(clock_) {}
  common::TFixedClock clock_;
  common::TScopedClock scope_;
  TSchedulerThread scheduler_;
};

TEST_F(SchedulerTest, AnEventDueInThePastFiresOnTheNextPass) {
  std::atomic<int> fired{0};
  scheduler_.Start();
  scheduler_.Schedule("flush_calls", clock_.Now() - 1, [&] { ++fired; });
  EXPECT_TRUE(Eventually([&] { return fired == 1; }));
  EXPECT_TRUE(Eventually([&] { return scheduler_.PendingCount() == 0; }));
  // Waiting again after nothing is pending would catch a second firing of the same event.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fired, 1);  // one-shot
}

TEST_F(SchedulerTest, SchedulingANameAgainLeavesOneEventAtTheLaterTime) {
  const double first = clock_.Now() + kHour;
  const double second = clock_.Now() + 2 * kHour;
  scheduler_.Start();
  scheduler_.Schedule("flush_calls", first, [] {});
  // The second Schedule with the same name leaves only its own due time, while a different name
  // adds a second event.
  scheduler_.Schedule("flush_calls", second, [] {});
  scheduler_.Schedule("auto_archive", first, [] {});
  EXPECT_EQ(scheduler_.PendingDueTimes("flush_calls"), std::vector<double>{second});
  EXPECT_EQ(scheduler_.PendingCount(), 2u);
}

TEST_F(SchedulerTest, CancelMarksTheEventsTheModeSelects) {
  const double now = clock_.Now();
  const double d1 = now + 1 * kHour, d2 = now + 2 * kHour, d3 = now + 3 * kHour;
  struct Case {
    TCancelMode mode;
    double at;
    bool cancelled;
    std::vector<double> left;
  };
  // kFromDate removes due times at or after the date (d2 and d3 here), kBeforeDate removes only
  // those strictly before it (d1 here), and kAll ignores the date. When nothing matches, Cancel
  // returns false and all three events stay.
  const Case cases[] = {
      {TCancelMode::kAll, 0, true, {}},
      {TCancelMode::kFromDate, d2, true, {d1}},
      {TCancelMode::kBeforeDate, d2, true, {d2, d3}},
      {TCancelMode::kFromDate, d3 + kHour, false, {d1, d2, d3}},
      {TCancelMode::kBeforeDate, d1, false, {d1, d2, d3}},
  };
  for (const Case& c : cases) {
    // A new scheduler that is never started, so nothing fires while the pending lists are checked.
    TSchedulerThread scheduler;
    // Each new event is later than the ones present, so "from date" keeps them.
    for (double due : {d1, d2, d3}) scheduler.Schedule("e", TCancelMode::kFromDate, due, {});
    ASSERT_EQ(scheduler.PendingDueTimes("e").size(), 3u);
    EXPECT_EQ(scheduler.Cancel("e", c.mode, c.at), c.cancelled) << static_cast<int>(c.mode);
    EXPECT_EQ(scheduler.PendingDueTimes("e"), c.left) << static_cast<int>(c.mode);
    EXPECT_FALSE(scheduler.Cancel("other")) << "no such name";
  }
}

TEST_F(SchedulerTest, ACallbackMayRescheduleItsOwnName) {
  std::atomic<int> fired{0};
  std::function<void()> again = [&] {
    // The callback schedules its own name from the scheduler thread; it stops after the third
    // firing, which leaves nothing pending.
    if (++fired < 3) scheduler_.ScheduleIn("resume_receiver", 0, again);
  };
  scheduler_.Start();
  scheduler_.ScheduleIn("resume_receiver", 0, again);
  EXPECT_TRUE(Eventually([&] { return fired == 3; }));
  EXPECT_TRUE(Eventually([&] { return scheduler_.PendingCount() == 0; }));
}

TEST_F(SchedulerTest, AnEventCancelledByAnEarlierCallbackOfThePassDoesNotFire) {
  std::atomic<int> secondFired{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> firstFired{false};
  const double past = clock_.Now() - kHour;
  // Both events are scheduled before Start with the same past due time, so they come due in the
  // same pass, and the test relies on the one scheduled first running first.
  scheduler_.Schedule("pause_receiver", past, [&] {
    // Cancel returns true here because the other event is still pending, and the scheduler then
    // skips it in the same pass.
    cancelled = scheduler_.Cancel("reset_limits");
    firstFired = true;
  });
  scheduler_.Schedule("reset_limits", past, [&] { ++secondFired; });
  scheduler_.Start();
  ASSERT_TRUE(Eventually([&] { return firstFired.load(); }));
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(Eventually([&] { return scheduler_.PendingCount() == 0; }));
  EXPECT_EQ(secondFired, 0);
}

// Due times are local clock times: moving the clock past them fires them
// without anyone waking the scheduler.
TEST_F(SchedulerTest, AChangeOfTheClockMovesDueTimes) {
  std::atomic<int> fired{0};
  scheduler_.Start();
  scheduler_.Schedule("reset_limits", clock_.Now() + kHour, [&] { ++fired; });
  // The fixed clock does not move while real time passes, so the event due in an hour stays
  // unfired.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fired, 0);
  // The event fires after the clock jumps two hours, with no Schedule call to wake the scheduler.
  clock_.Advance(2 * 3600);
  EXPECT_TRUE(Eventually([&] { return fired == 1; }));
}

TEST_F(SchedulerTest, AFailingCallbackIsReportedAndTheSchedulerGoesOn) {
  std::mutex mutex;
  std::vector<std::string> errors;
  // The error handler is given the event's name and the exception's text; it runs on the scheduler
  // thread, hence the mutex.
  TSchedulerThread scheduler([&](std::string_view name, std::string_view text) {
    std::lock_guard lock(mutex);
    errors.push_back(std::string(name) + ": " + std::string(text));
  });
  std::atomic<int> later{0};
  scheduler.Start();
  scheduler.Schedule("flush_calls", clock_.Now() - 1,
                     [] { throw std::runtime_error("lock conflict"); });
  // This event comes due in the same pass as the one that throws, and it still runs.
  scheduler.Schedule("auto_archive", clock_.Now() - 1, [&] { ++later; });
  EXPECT_TRUE(Eventually([&] { return later == 1; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(errors, std::vector<std::string>{"flush_calls: lock conflict"});
}

TEST_F(SchedulerTest, StoppingLeavesFutureEventsUnfired) {
  std::atomic<int> fired{0};
  scheduler_.Start();
  scheduler_.Schedule("auto_archive", clock_.Now() + kHour, [&] { ++fired; });
  // Stop returns true here, and the fixed clock is then moved past the due time to show that
  // nothing runs after stopping.
  EXPECT_TRUE(scheduler_.Stop(5000));
  clock_.Advance(2 * 3600);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fired, 0);
}

// On the computer's own clock: an event never fires before its due time.
TEST(SchedulerRealClockTest, EventsFireAtOrAfterTheirDueTime) {
  TSchedulerThread scheduler;
  scheduler.Start();
  struct Shot {
    double due = 0;
    std::atomic<double> firedAt{0};
  };
  Shot shots[3];
  const int delaysMs[] = {0, 150, 300};
  for (int i = 0; i < 3; ++i) {
    // The delay in milliseconds is turned into days: 150 ms becomes 150 / 86 400 000 of a day.
    shots[i].due = common::Now() + delaysMs[i] / (common::kSecondsPerDay * 1000);
    scheduler.Schedule("shot" + std::to_string(i), shots[i].due,
                       [&shot = shots[i]] { shot.firedAt = common::Now(); });
  }
  for (const Shot& shot : shots) {
    ASSERT_TRUE(Eventually([&] { return shot.firedAt.load() != 0; }));
    EXPECT_GE(shot.firedAt.load(), shot.due);
  }
}

}  // namespace
}  // namespace runtime
