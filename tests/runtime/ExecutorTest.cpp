/*
 * Checks RunInMain and the TExecutor that serves it: without an executor every request is dropped,
 * on the main thread a waiting request runs at once and a queued one after control returns to the
 * event loop, and a worker's waiting request blocks until the main thread has run it. Destroying
 * the executor releases a waiting worker without running its work, and exceptions are written to
 * the live log. The guardian tests then show the main-thread event being signalled only while the
 * main thread handles events and is not in a busy section. One QCoreApplication serves the whole
 * suite.
 */
#include "runtime/Executor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "runtime/GuardianEvents.h"
#include "runtime/GuardianThread.h"
#include "tests/support/EventLoop.h"

namespace runtime {
namespace {

using namespace std::chrono_literals;

using dttest::LoopUntil;

// Gathers the live log lines; every other output is ignored.
class TLiveLog final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view m) override { lines.emplace_back(m); }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view) override {}
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  std::vector<std::string> lines;  // written on the main thread only
};

class ExecutorTest : public ::testing::Test {
 protected:
  // A QCoreApplication can exist once per process, so it is made once for the suite; argc and argv
  // are static because the application keeps referring to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ExecutorTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
};

TEST_F(ExecutorTest, WithoutAnExecutorRequestsAreDropped) {
  bool ran = false;
  EXPECT_FALSE(RunInMain(true, [&] { ran = true; }));
  EXPECT_FALSE(RunInMain(false, [&] { ran = true; }));
  std::thread worker([&] { EXPECT_FALSE(RunInMain(true, [&] { ran = true; })); });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  // Without an executor not even the test's own thread counts as the main thread.
  EXPECT_FALSE(IsMainThread());
}

TEST_F(ExecutorTest, OnTheMainThreadWaitingRunsAtOnceAndQueuedAfterTheHandler) {
  TExecutor executor;
  EXPECT_TRUE(IsMainThread());
  std::vector<std::string> order;
  EXPECT_TRUE(RunInMain(false, [&] { order.push_back("queued"); }));
  EXPECT_TRUE(RunInMain(true, [&] { order.push_back("waiting"); }));
  order.push_back("handler returns");
  ASSERT_TRUE(LoopUntil([&] { return order.size() == 3; }));
  // The waiting request runs inside the call, before the handler continues, and the queued one
  // only once LoopUntil runs the loop.
  EXPECT_EQ(order, (std::vector<std::string>{"waiting", "handler returns", "queued"}));
}

TEST_F(ExecutorTest, AWorkerRunsWorkOnTheMainThreadWhileTheLoopRuns) {
  TExecutor executor;
  const std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> waitedResult{false};
  std::atomic<int> queuedRuns{0};
  std::thread::id ranOn;  // written on the main thread, read after the join
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    int seenByWorker = 0;
    waitedResult = RunInMain(true, [&] {
      ranOn = std::this_thread::get_id();
      seenByWorker = 42;
    });
    EXPECT_EQ(seenByWorker, 42);  // the wait really waited
    // The results of the queued requests are not checked; queuedRuns counts those that ran.
    for (int i = 0; i < 10; ++i) RunInMain(false, [&] { ++queuedRuns; });
    workerDone = true;
  });
  // The main thread must keep running the event loop, or the worker's waiting request would never
  // be served.
  EXPECT_TRUE(LoopUntil([&] { return workerDone && queuedRuns == 10; }));
  worker.join();
  EXPECT_TRUE(waitedResult);
  EXPECT_EQ(ranOn, mainId);
}

TEST_F(ExecutorTest, GoingAwayReleasesAWaitingWorkerWithoutRunningItsWork) {
  auto executor = std::make_unique<TExecutor>();
  std::atomic<bool> ran{false};
  std::atomic<bool> result{true};
  std::atomic<bool> calling{false};
  std::thread worker([&] {
    calling = true;
    result = RunInMain(true, [&] { ran = true; });
  });
  while (!calling) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);  // most likely queued by now; dropped either way
  // Destroying the executor must release the worker even if its request was never run.
  executor.reset();
  worker.join();
  // Processing events afterwards shows the dropped work does not run later either.
  QCoreApplication::processEvents();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

TEST_F(ExecutorTest, AFailingRequestIsReportedAndTheLoopGoesOn) {
  runtime::TOperatorMessages messages;
  TLiveLog live;
  messages.AddSink(&live);
  TExecutor executor(&messages);
  bool after = false;
  RunInMain(false, [] { throw std::runtime_error("window gone"); });
  RunInMain(false, [&] { after = true; });
  // A waiting request that throws still counts as run, and its failure is logged at once, before
  // the queued failure, which is logged only when the loop runs it.
  EXPECT_TRUE(RunInMain(true, [] { throw std::runtime_error("at once"); }));
  ASSERT_TRUE(LoopUntil([&] { return after; }));
  messages.RemoveSink(&live);
  EXPECT_EQ(live.lines, (std::vector<std::string>{
                            "Unexpected condition! Please, isolate and report this bug.\nat once",
                            "Unexpected condition! Please, isolate and report this bug.\nwindow gone"}));
}

// Reuses the suite's application and adds named events of a per-process scope, removed before and
// after.
class GuardianThreadTest : public ExecutorTest {
 protected:
  GuardianThreadTest() : scope_(".guardian" + std::to_string(getpid())) {
    TGuardianEvents::Remove(scope_);
    events_.emplace(scope_);
  }
  ~GuardianThreadTest() override {
    SetBusyTargets(nullptr, nullptr);
    events_.reset();
    TGuardianEvents::Remove(scope_);
  }
  std::string scope_;
  std::optional<TGuardianEvents> events_;
};

TEST_F(GuardianThreadTest, SignalsTheMainThreadOnlyWhileItHandlesEventsAndIsNotBusy) {
  TExecutor executor;
  runtime::TOperatorMessages messages;
  SetBusyTargets(&*events_, &messages);
  TGuardianThread guardian(*events_);
  guardian.Start();

  // Blocked main thread: nothing signals.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(events_->IsSet(TGuardianEvent::kMainThread));
  // Handling events: signalled.
  EXPECT_TRUE(LoopUntil([&] { return events_->IsSet(TGuardianEvent::kMainThread); }));

  // A busy section clears it, and the guardian leaves it clear.
  BeginBusy();
  EXPECT_FALSE(events_->IsSet(TGuardianEvent::kMainThread));
  EXPECT_TRUE(events_->IsSet(TGuardianEvent::kMainThreadBusy));
  // Runs the event loop with a condition that never holds, giving the guardian time to act during
  // the busy section.
  LoopUntil([] { return false; }, 400);
  EXPECT_FALSE(events_->IsSet(TGuardianEvent::kMainThread));
  EndBusy();
  EXPECT_TRUE(events_->IsSet(TGuardianEvent::kMainThread));
  // Cleared by hand to show the guardian signals it again once events are handled.
  events_->Reset(TGuardianEvent::kMainThread);
  EXPECT_TRUE(LoopUntil([&] { return events_->IsSet(TGuardianEvent::kMainThread); }));

  // Stopping from the main thread while the guardian waits for it: the stop
  // serves the guardian's request instead of deadlocking.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(guardian.Stop(5000));
}

}  // namespace
}  // namespace runtime
