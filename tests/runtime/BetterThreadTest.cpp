/*
 * Checks the life of a TBetterThread: the states from created through running to finished, a Stop
 * that gives up after its time limit and leaves the thread stopping, a destructor that then waits
 * for the body to end, a WaitHook served by the stopping thread, a body that stops itself, and an
 * exception kept as the failure text. Each test subclass calls StopAndJoin in its destructor, so
 * the thread has ended before the subclass's members are destroyed.
 */
#include "runtime/BetterThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for a condition, giving up after a generous time.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  // Polls every millisecond; returns false once the deadline passes with the condition still
  // false.
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Loops until terminated, like every well-behaved worker.
class TCooperative final : public TBetterThread {
 public:
  ~TCooperative() override { StopAndJoin(); }
  std::atomic<int> passes{0};

 protected:
  // WaitTerminated returns true once the thread is told to stop, so each pass waits at most 5 ms.
  void Execute() override {
    while (!WaitTerminated(5ms)) ++passes;
  }
};

// Ignores the terminated flag until released. The flags live outside, so a
// test can look at them after the thread object is gone.
class TStubborn final : public TBetterThread {
 public:
  // The flags are held by reference and must outlive the thread object.
  TStubborn(std::atomic<bool>& release, std::atomic<bool>& ended)
      : release_(release), ended_(ended) {}
  ~TStubborn() override { StopAndJoin(); }
  std::atomic<bool> started{false};

 protected:
  void Execute() override {
    started = true;
    while (!release_) std::this_thread::sleep_for(1ms);
    ended_ = true;
  }

 private:
  std::atomic<bool>& release_;
  std::atomic<bool>& ended_;
};

class TThrowing final : public TBetterThread {
 public:
  ~TThrowing() override { StopAndJoin(); }

 protected:
  void Execute() override { throw std::runtime_error("port vanished"); }
};

TEST(BetterThreadTest, RunsUntilStoppedAndReportsItsStates) {
  TCooperative thread;
  EXPECT_EQ(thread.State(), TThreadState::kCreated);
  thread.Start();
  ASSERT_TRUE(Eventually([&] { return thread.passes > 0; }));
  EXPECT_EQ(thread.State(), TThreadState::kRunning);
  EXPECT_FALSE(thread.Terminated());
  // Stop's argument is a limit in milliseconds; true means the body ended in time.
  EXPECT_TRUE(thread.Stop(5000));
  EXPECT_EQ(thread.State(), TThreadState::kFinished);
  EXPECT_TRUE(thread.Terminated());
  EXPECT_TRUE(thread.FailureText().empty());
}

TEST(BetterThreadTest, StopOfANeverStartedThreadFinishesIt) {
  TCooperative thread;
  EXPECT_TRUE(thread.Stop(0));
  EXPECT_EQ(thread.State(), TThreadState::kFinished);
  thread.Start();  // too late: nothing runs
  EXPECT_EQ(thread.passes, 0);
}

TEST(BetterThreadTest, StopGivesUpAfterItsTimeOutAndDestructionThenWaits) {
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  auto thread = std::make_unique<TStubborn>(release, ended);
  thread->Start();
  ASSERT_TRUE(Eventually([&] { return thread->started.load(); }));

  const auto before = Clock::now();
  // The body ignores the flag, so Stop waits its full 500 ms and returns false, leaving the thread
  // in kStopping.
  EXPECT_FALSE(thread->Stop(500));
  const auto took = Clock::now() - before;
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 5000ms);
  EXPECT_EQ(thread->State(), TThreadState::kStopping);
  EXPECT_TRUE(thread->Terminated());

  // Already stopping: a second Stop does nothing and returns at once.
  EXPECT_FALSE(thread->Stop(-1));
  EXPECT_FALSE(ended);

  // Released only after 200 ms, so the destructor's StopAndJoin below must block until then.
  std::thread releaser([&] {
    std::this_thread::sleep_for(200ms);
    release = true;
  });
  thread.reset();
  // ended is set only by the body's last line, so it shows the destructor waited for the body.
  EXPECT_TRUE(ended);
  releaser.join();
}

// A body that can only end once the stopping thread has served it.
TEST(BetterThreadTest, StopServesTheWaitHookWhileWaiting) {
  struct TNeedsHook final : TBetterThread {
    std::atomic<bool> served{false};
    ~TNeedsHook() override { StopAndJoin(); }
    // The body can only leave this loop once WaitHook has run on the stopping thread.
    void Execute() override {
      while (!served) std::this_thread::sleep_for(1ms);
    }
    void WaitHook() override { served = true; }
  } needsHook;
  needsHook.Start();
  EXPECT_TRUE(needsHook.Stop(5000));
  EXPECT_TRUE(needsHook.served);
}

TEST(BetterThreadTest, ABodyMayStopItself) {
  struct TSelfStopping final : TBetterThread {
    std::atomic<bool> stopReturned{false};
    ~TSelfStopping() override { StopAndJoin(); }
    void Execute() override {
      Stop(-1);  // must not wait for itself
      stopReturned = true;
    }
  } thread;
  thread.Start();
  ASSERT_TRUE(Eventually([&] { return thread.State() == TThreadState::kFinished; }));
  EXPECT_TRUE(thread.stopReturned);
  EXPECT_TRUE(thread.Terminated());
}

TEST(BetterThreadTest, AnExceptionEndsTheBodyAndIsKept) {
  TThrowing thread;
  thread.Start();
  // The exception ends the body and the state still becomes kFinished.
  ASSERT_TRUE(Eventually([&] { return thread.State() == TThreadState::kFinished; }));
  EXPECT_EQ(thread.FailureText(), "port vanished");
}

}  // namespace
}  // namespace runtime
