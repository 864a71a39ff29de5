#include "runtime/GuardianThread.h"

#include "runtime/Executor.h"
#include "runtime/GuardianEvents.h"

namespace runtime {

namespace {
constexpr auto kPeriod = std::chrono::milliseconds(100);
}

TGuardianThread::TGuardianThread(TGuardianEvents& events) : events_(events) {}

TGuardianThread::~TGuardianThread() { StopAndJoin(); }

void TGuardianThread::Execute() {
  while (!Terminated()) {
    if (BusyDepth() <= 0) {
      // Set from the main thread, so the event shows it really handles
      // requests. A section opened meanwhile keeps it cleared.
      RunInMain(true, [this] {
        if (BusyDepth() <= 0) events_.Set(TGuardianEvent::kMainThread);
      });
    }
    WaitTerminated(kPeriod);
  }
}

void TGuardianThread::WaitHook() { RunPendingInMain(); }

}  // namespace runtime
