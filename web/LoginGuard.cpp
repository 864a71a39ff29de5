/*
 * Counts failed logins per name and per address in sliding time windows, and sets a lock end time
 * once a window fills. Each public method takes mutex_ before touching the maps, and the static
 * helpers and Prune rely on it being held.
 */
#include "web/LoginGuard.h"

namespace web {

// Uses find rather than operator[], so asking about an unknown key adds no counter.
bool TLoginGuard::LockedLocked(std::map<std::string, TCounter>& counters, const std::string& key, double now) {
  const auto found = counters.find(key);
  return found != counters.end() && found->second.lockedUntil > now;
}

bool TLoginGuard::Count(std::map<std::string, TCounter>& counters, const std::string& key, double now) {
  TCounter& counter = counters[key];
  counter.failures.push_back(now);
  // A failure exactly kWindowSeconds old drops out. With the first failure at 0, a tenth at 600
  // leaves nine and locks nothing; a tenth at 300 locks until 900.
  while (!counter.failures.empty() && counter.failures.front() <= now - kWindowSeconds) {
    counter.failures.pop_front();
  }
  if (static_cast<int>(counter.failures.size()) >= kMaxFailures) {
    counter.lockedUntil = now + kLockSeconds;
    counter.failures.clear();
    return true;
  }
  return false;
}

void TLoginGuard::Prune(double now) {
  // Forgotten counters keep the maps from growing with every name tried.
  if (now - lastPrune_ < 60) return;
  lastPrune_ = now;
  for (auto* counters : {&names_, &addresses_}) {
    for (auto it = counters->begin(); it != counters->end();) {
      const TCounter& counter = it->second;
      const bool stale = counter.lockedUntil <= now &&
                         (counter.failures.empty() || counter.failures.back() <= now - kWindowSeconds);
      it = stale ? counters->erase(it) : std::next(it);
    }
  }
}

bool TLoginGuard::Locked(const std::string& name, const std::string& address, double now) {
  std::lock_guard lock(mutex_);
  return LockedLocked(names_, name, now) || LockedLocked(addresses_, address, now);
}

bool TLoginGuard::Failed(const std::string& name, const std::string& address, double now) {
  std::lock_guard lock(mutex_);
  Prune(now);
  // Both counters are always updated; a || between the calls would skip counting the address
  // whenever the name locked.
  const bool byName = Count(names_, name, now);
  const bool byAddress = Count(addresses_, address, now);
  return byName || byAddress;
}

void TLoginGuard::Succeeded(const std::string& name) {
  std::lock_guard lock(mutex_);
  names_.erase(name);
}

}  // namespace web
