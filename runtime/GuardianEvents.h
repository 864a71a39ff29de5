// The five named, process-shared, manual-reset events through which an
// external watchdog sees that the program is alive. Each event is one flag in
// its own POSIX shared-memory object "/<name><scope>" (mode 0600, the
// watchdog runs as the same user); the program only sets and clears them and
// never waits on them. The objects outlive the process like the watchdog's
// view of the levels should; Remove deletes them (tests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

enum class TGuardianEvent : int {
  kMainThread = 0,      // "DialtroveMainThread"
  kMainThreadBusy = 1,  // "DialtroveMainThreadBusy"
  kStartup = 2,         // "DialtroveStartup"
  kShutdown = 3,        // "DialtroveShutdown"
  kCallStream = 4,      // "DialtroveCallStream"
};

inline constexpr int kGuardianEventCount = 5;

std::string_view GuardianEventName(TGuardianEvent event);

// One instance per process (made before anything else of the program runs);
// tests pass a scope so their events never meet the program's. Opens each
// event, creating it not signalled when it does not exist yet. Throws
// std::system_error with the system's text when an event cannot be created or
// opened. Set, Reset and IsSet are thread-safe and lock-free.
class TGuardianEvents {
 public:
  explicit TGuardianEvents(std::string scope = {});
  ~TGuardianEvents();
  TGuardianEvents(const TGuardianEvents&) = delete;
  TGuardianEvents& operator=(const TGuardianEvents&) = delete;

  void Set(TGuardianEvent event);
  void Reset(TGuardianEvent event);
  bool IsSet(TGuardianEvent event) const;

  // "/DialtroveMainThread" + scope, the shared-memory object's name.
  static std::string ObjectName(TGuardianEvent event, std::string_view scope);
  // Deletes the five objects of scope; missing ones are no error.
  static void Remove(std::string_view scope);

 private:
  std::string scope_;
  std::array<std::atomic<std::uint32_t>*, kGuardianEventCount> flags_{};
};

}  // namespace runtime
