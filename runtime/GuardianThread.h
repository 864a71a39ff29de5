// Keeps "DialtroveMainThread" signalled while the main thread really handles
// events: every 100 ms, when no busy section is open, it sets the event from a
// waiting RunInMain. Started only when the watchdog was launched.
#pragma once

#include "runtime/BetterThread.h"

namespace runtime {

class TGuardianEvents;

// The events must outlive the thread. The main thread stops it (Stop serves
// the pending RunInMain requests meanwhile, so stopping cannot deadlock).
class TGuardianThread final : public TBetterThread {
 public:
  explicit TGuardianThread(TGuardianEvents& events);
  ~TGuardianThread() override;

 protected:
  void Execute() override;
  void WaitHook() override;

 private:
  TGuardianEvents& events_;
};

}  // namespace runtime
