// Flushes run by other threads wait for the main thread while they hold the
// buffer lock; the main thread changes the capacity, the interval and the
// tariff script meanwhile, never running its event loop. Every flush that
// waits for it is then served only by the main thread taking the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "calls/Inserter.h"
#include "runtime/SchedulerThread.h"
#include "tests/calls/InserterFixture.h"

// Firebird's engine runs inside the process but is not built for
// ThreadSanitizer; the order of its own internal locks is its business. Our
// locks and our data stay watched.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libEngine12.so\n"
         "race:libEngine12.so\n"
         "deadlock:libfbclient.so\n"
         "race:libfbclient.so\n";
}

namespace calls::test {
namespace {

// A deadlock would hang the test: after a generous time, say so and end the process.
class TDeadlockWatch {
 public:
  explicit TDeadlockWatch(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "deadlock: the race did not finish within %lld s\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  ~TDeadlockWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

TEST(InserterRaceTest, MainThreadChangesNeverDeadlockAgainstFlushesWaitingForTheMainThread) {
  TInserterRig rig;
  runtime::TSchedulerThread schedulerThread;
  schedulerThread.Start();
  TSchedulerEvents events(schedulerThread);
  rig.settings->WriteInteger("Inserter", "max_interval", 1);
  TIDM& inserter = rig.Make(events);

  constexpr int kCalls = 300;
  TDeadlockWatch watch(std::chrono::seconds(60));
  std::atomic<bool> appended{false};
  std::atomic<bool> flusherDone{false};
  // The processor thread: every full buffer is flushed by it.
  std::thread processor([&] {
    for (int n = 1; n <= kCalls; ++n) inserter.Append(MakeCall(n, "20" + std::to_string(n % 10)));
    appended = true;
  });
  // Plays the scheduler's "flush_calls" as often as it can.
  std::thread flusher([&] {
    while (!appended) {
      inserter.Flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    flusherDone = true;
  });

  int changes = 0;
  while (!appended) {
    switch (changes % 4) {
      case 0:
        inserter.SetCapacity(2 + changes % 7);
        break;
      case 1:
        inserter.SetInterval(1 + changes % 3);
        break;
      case 2:
        inserter.UseTariffScript(changes % 8 == 2 ? "" : kTwoPerCallScript);
        break;
      default:
        if (changes % 16 == 3) inserter.ApplyTariffScript(kTwoPerCallScript);
        break;
    }
    ++changes;
  }
  processor.join();
  // The flusher and the scheduler may still wait for the main thread.
  ASSERT_TRUE(LoopUntil([&] { return flusherDone.load(); }));
  flusher.join();
  inserter.Flush();

  EXPECT_GT(changes, 4);
  EXPECT_EQ(rig.Rows("select count(distinct TEL_NUMBER), count(*) from CALL"),
            (std::vector<std::string>{std::to_string(kCalls) + "|" + std::to_string(kCalls)}));
  EXPECT_EQ(inserter.StoredCount(), kCalls);
  EXPECT_TRUE(rig.sink.LiveLog().empty());
  rig.inserter.reset();
  EXPECT_TRUE(schedulerThread.Stop(5000));
}

}  // namespace
}  // namespace calls::test
