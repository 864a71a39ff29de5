// Lock-out of web logins: ten failures for one name, or from one address,
// within ten minutes lock further tries of that name (or from that address)
// for ten minutes. Times are seconds of a steady clock, given by the caller.
// Thread-safe (one lock over the counters).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace web {

class TLoginGuard {
 public:
  static constexpr int kMaxFailures = 10;
  static constexpr double kWindowSeconds = 600;
  static constexpr double kLockSeconds = 600;

  // Whether a try of this name from this address is refused now.
  bool Locked(const std::string& name, const std::string& address, double now);
  // Counts a failure; true when it locks the name or the address.
  bool Failed(const std::string& name, const std::string& address, double now);
  // A success clears the name's failures (not the address's: a guesser
  // with one good account must not reset its count).
  void Succeeded(const std::string& name);

 private:
  struct TCounter {
    std::deque<double> failures;
    double lockedUntil = 0;
  };
  static bool LockedLocked(std::map<std::string, TCounter>& counters, const std::string& key, double now);
  static bool Count(std::map<std::string, TCounter>& counters, const std::string& key, double now);
  void Prune(double now);

  std::mutex mutex_;  // guards both maps: requests come from many threads
  std::map<std::string, TCounter> names_, addresses_;
  double lastPrune_ = 0;
};

}  // namespace web
