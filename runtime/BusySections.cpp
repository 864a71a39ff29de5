/*
 * Keeps a process-wide count of open busy sections and a progress-text token for each one, all
 * changed under gMutex. When the targets are set, each change also flips the two guardian events.
 */
#include "runtime/BusySections.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "runtime/GuardianEvents.h"

namespace runtime {

namespace {

// Serialises the changes of the sections and their targets. The guardian
// thread reads the depth without it.
std::mutex gMutex;
std::atomic<int> gDepth{0};
std::vector<int> gTokens;  // progress-text token of each open section, innermost last
TGuardianEvents* gEvents = nullptr;
runtime::TOperatorMessages* gMessages = nullptr;

}  // namespace

void SetBusyTargets(TGuardianEvents* events, runtime::TOperatorMessages* messages) {
  std::lock_guard lock(gMutex);
  gEvents = events;
  gMessages = messages;
}

void BeginBusy() {
  std::lock_guard lock(gMutex);
  gDepth.fetch_add(1);
  if (gEvents) {
    gEvents->Reset(TGuardianEvent::kMainThread);
    gEvents->Set(TGuardianEvent::kMainThreadBusy);
  }
  // 0 stands for "no text added" and is skipped when the section closes.
  gTokens.push_back(gMessages ? gMessages->AddProgress("!") : 0);
}

void EndBusy() {
  std::lock_guard lock(gMutex);
  if (gDepth.load() < 1) {
    constexpr std::string_view kText = "No busy section to end.";
    if (gMessages) {
      gMessages->UnexpectedCondition(kText);
    } else {
      std::cerr << runtime::kUnexpectedConditionText << "\n" << kText << std::endl;
    }
    return;
  }
  const int token = gTokens.back();
  gTokens.pop_back();
  if (gMessages && token != 0) gMessages->RemoveProgress(token);
  // Only the outermost section switches the events back: at depth 3, three EndBusy calls are
  // needed before kMainThread is set again.
  if (gDepth.load() == 1 && gEvents) {
    gEvents->Reset(TGuardianEvent::kMainThreadBusy);
    gEvents->Set(TGuardianEvent::kMainThread);
  }
  // The count drops last, after the events are switched, so a reader of BusyDepth never sees 0
  // while kMainThreadBusy is still set.
  gDepth.fetch_sub(1);
}

int BusyDepth() { return gDepth.load(); }

}  // namespace runtime
