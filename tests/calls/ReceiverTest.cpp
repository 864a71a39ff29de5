/*
 * Drives TReceiver's switch and pause bookkeeping through a fake whose Open and Close only set the
 * active flag. Scripts of actions check Active and Paused after every step: pauses are counted per
 * requester, the receiver reopens only when the last requester resumes, switching forgets the
 * requesters, and a receiver that is off or failed to reopen stays off. A second test counts the
 * opens and the switch states the receiver stores.
 */
#include "calls/Receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calls {
namespace {

// A receiver whose port is a flag: Open succeeds unless told otherwise.
class TFakeReceiver final : public TReceiver {
 public:
  bool IsConnected() const override { return Active(); }
  bool openFails = false;
  int opens = 0;
  std::vector<bool> stored;

 protected:
  // Counts each attempt; with openFails set the receiver stays inactive, like a port that would
  // not open.
  void Open() override {
    ++opens;
    SetActive(!openFails);
  }
  void Close() override { SetActive(false); }
  // Records SwitchedOn each time the receiver stores, so the test sees what would be written.
  void StoreSwitchState() override { stored.push_back(SwitchedOn()); }
};

// One action, with the Active and Paused states expected right after it.
struct TStep {
  const char* action;  // "on", "off", "pause X", "resume X", "fail"
  bool active;
  bool paused;
};

struct TScript {
  const char* name;
  std::vector<TStep> steps;
};

void Perform(TFakeReceiver& receiver, const std::string& action) {
  // Letters A to C stand for three distinct, stable addresses in this array, each a separate
  // requester; 'A' maps to &requesters[0].
  static const int requesters[3] = {};
  const auto requester = [&](char c) { return static_cast<const void*>(&requesters[c - 'A']); };
  if (action == "on") receiver.Switch(true);
  if (action == "off") receiver.Switch(false);
  if (action == "fail") receiver.openFails = true;
  // "pause " has 6 characters, so action[6] is the letter; "resume " has 7.
  if (action.rfind("pause ", 0) == 0) receiver.PauseFor(true, requester(action[6]));
  if (action.rfind("resume ", 0) == 0) receiver.PauseFor(false, requester(action[7]));
}

TEST(ReceiverTest, PausesOfSeveralRequestersOverlapAndTheSwitchWins) {
  const TScript scripts[] = {
      {"overlapping requesters",
       {{"on", true, false},
        {"pause A", false, true},
        {"pause B", false, true},
        {"resume A", false, true},
        {"resume B", true, false}}},
      {"the first to pause resumes last",
       {{"on", true, false}, {"pause A", false, true}, {"pause B", false, true}, {"resume B", false, true},
        {"resume A", true, false}}},
      {"one requester counts once",
       {{"on", true, false}, {"pause A", false, true}, {"pause A", false, true}, {"resume A", true, false}}},
      {"a stranger's resume changes nothing",
       {{"on", true, false}, {"pause A", false, true}, {"resume C", false, true}, {"resume A", true, false},
        {"resume A", true, false}}},
      {"an off receiver stays off",
       {{"pause A", false, false}, {"resume A", false, false}, {"on", true, false}, {"off", false, false},
        {"pause B", false, false}, {"resume B", false, false}}},
      {"the switch forgets the requesters",
       {{"on", true, false}, {"pause A", false, true}, {"on", true, false}, {"resume A", true, false},
        {"pause B", false, true}, {"off", false, false}, {"resume B", false, false}}},
      {"a failed reopen leaves the receiver off",
       {{"on", true, false}, {"pause A", false, true}, {"fail", false, true}, {"resume A", false, false},
        {"pause B", false, false}}},
  };
  for (const TScript& script : scripts) {
    TFakeReceiver receiver;
    for (size_t i = 0; i < script.steps.size(); ++i) {
      const TStep& step = script.steps[i];
      Perform(receiver, step.action);
      EXPECT_EQ(receiver.Active(), step.active) << script.name << ", step " << i << " " << step.action;
      EXPECT_EQ(receiver.Paused(), step.paused) << script.name << ", step " << i << " " << step.action;
    }
  }
}

TEST(ReceiverTest, TheStoredSwitchIsOnWhileActiveOrPausedAndOpensOnlyWhenResumed) {
  TFakeReceiver receiver;
  const int a = 0;
  // Trace: Switch(true) opens once, two pauses by one requester open nothing, and the resume opens
  // again, making 2. The three switches store on, off, and off again, since the last open fails;
  // pauses store nothing.
  receiver.Switch(true);
  receiver.PauseFor(true, &a);
  receiver.PauseFor(true, &a);
  EXPECT_EQ(receiver.opens, 1);
  receiver.PauseFor(false, &a);
  EXPECT_EQ(receiver.opens, 2);
  receiver.Switch(false);
  receiver.openFails = true;
  receiver.Switch(true);
  EXPECT_EQ(receiver.stored, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace calls
