/*
 * Checks the busy sections and the guardian events they drive: events named by a scope are created
 * clear and seen by any opener of that scope, also in a child process, and nesting BeginBusy and
 * EndBusy keeps the busy event up until the outer section ends, showing one "!" per depth in the
 * progress text. An EndBusy with no open section is written to the live log and changes nothing.
 * The fixture points the busy functions at its own events and messages before each test and
 * detaches them before the events are destroyed.
 */
#include "runtime/BusySections.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "runtime/GuardianEvents.h"

namespace runtime {
namespace {

// The levels of the five events as another process sees them: a child opens
// them by name and answers with one bit per event in its exit status.
int LevelsSeenByAnotherProcess(const std::string& scope) {
  // The child opens the events by name afresh, so it sees only what is shared, not this process's
  // objects.
  const pid_t child = fork();
  if (child == 0) {
    int bits = 0;
    try {
      TGuardianEvents events(scope);
      for (int i = 0; i < kGuardianEventCount; ++i) {
        if (events.IsSet(static_cast<TGuardianEvent>(i))) bits |= 1 << i;
      }
    } catch (...) {
      // 255 marks a child that could not open the events; it cannot collide with the bits of five
      // events, at most 31.
      _exit(255);
    }
    _exit(bits);
  }
  int status = 0;
  // -1 when the fork or the wait fails or the child did not exit normally.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Masks matching the bits the child reports.
constexpr int kMain = 1 << static_cast<int>(TGuardianEvent::kMainThread);
constexpr int kBusy = 1 << static_cast<int>(TGuardianEvent::kMainThreadBusy);
constexpr int kStartup = 1 << static_cast<int>(TGuardianEvent::kStartup);

class BusySectionsTest : public ::testing::Test {
 protected:
  // A scope per process id keeps parallel runs apart, and Remove first clears any events a
  // previous run left behind.
  BusySectionsTest() : scope_(".test" + std::to_string(getpid())) {
    TGuardianEvents::Remove(scope_);
    events_.emplace(scope_);
    SetBusyTargets(&*events_, &messages_);
  }
  // Detaches the busy functions before their events go away, then removes the named events.
  ~BusySectionsTest() override {
    SetBusyTargets(nullptr, nullptr);
    events_.reset();
    TGuardianEvents::Remove(scope_);
  }
  std::string scope_;
  std::optional<TGuardianEvents> events_;
  runtime::TOperatorMessages messages_;
};

TEST_F(BusySectionsTest, EventsAreCreatedClearAndSharedByName) {
  EXPECT_EQ(LevelsSeenByAnotherProcess(scope_), 0);
  events_->Set(TGuardianEvent::kStartup);
  events_->Set(TGuardianEvent::kCallStream);
  events_->Reset(TGuardianEvent::kCallStream);
  EXPECT_EQ(LevelsSeenByAnotherProcess(scope_), kStartup);
  // A second opener in this process sees, and changes, the same events.
  TGuardianEvents again(scope_);
  EXPECT_TRUE(again.IsSet(TGuardianEvent::kStartup));
  again.Set(TGuardianEvent::kShutdown);
  EXPECT_TRUE(events_->IsSet(TGuardianEvent::kShutdown));
  EXPECT_EQ(TGuardianEvents::ObjectName(TGuardianEvent::kMainThreadBusy, ""),
            "/DialtroveMainThreadBusy");
}

TEST_F(BusySectionsTest, NestedSectionsKeepTheBusyEventUntilTheOuterEnds) {
  // Main-thread is set so the table can show the busy section clearing it and the end restoring
  // it.
  events_->Set(TGuardianEvent::kMainThread);
  struct Step {
    bool begin;
    int depth;
    int levels;
    std::string progress;
  };
  const Step steps[] = {
      {true, 1, kBusy, "!"},
      {true, 2, kBusy, "! !"},
      {false, 1, kBusy, "!"},
      {false, 0, kMain, ""},
  };
  for (const Step& step : steps) {
    // Outside any section depth is 0; each begin raises it and each end lowers it.
    step.begin ? BeginBusy() : EndBusy();
    EXPECT_EQ(BusyDepth(), step.depth);
    EXPECT_EQ(LevelsSeenByAnotherProcess(scope_), step.levels) << "depth " << step.depth;
    EXPECT_EQ(messages_.ProgressText(), step.progress);
  }
}

TEST_F(BusySectionsTest, EndingWithoutAnOpenSectionIsReportedAndChangesNothing) {
  std::vector<std::string> live;
  struct TSink final : runtime::IOperatorSink {
    std::vector<std::string>& live;
    explicit TSink(std::vector<std::string>& l) : live(l) {}
    void LiveLogMessage(common::TDateTime, std::string_view m) override { live.emplace_back(m); }
    void RawData(std::string_view) override {}
    void ProgressText(std::string_view) override {}
    void LineStatus(std::string_view) override {}
    void AccessLevelText(std::string_view) override {}
    void ClearLiveLog() override {}
    void ClearRawData() override {}
  } sink(live);
  messages_.AddSink(&sink);
  // Another progress entry is open so the check below shows EndBusy left it alone.
  const int token = messages_.AddProgress("Archiving...");
  EndBusy();
  messages_.RemoveSink(&sink);
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_EQ(LevelsSeenByAnotherProcess(scope_), 0);
  EXPECT_EQ(messages_.ProgressText(), "Archiving...");
  EXPECT_EQ(live, std::vector<std::string>{
                      "Unexpected condition! Please, isolate and report this bug.\n"
                      "No busy section to end."});
  messages_.RemoveProgress(token);
  {
    // The section begins busy on construction and ends it when the scope closes.
    TBusySection section;
    EXPECT_EQ(BusyDepth(), 1);
  }
  EXPECT_EQ(BusyDepth(), 0);
}

}  // namespace
}  // namespace runtime
