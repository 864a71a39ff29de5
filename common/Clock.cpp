#include "common/Clock.h"

#include <atomic>
#include <chrono>

namespace common {

namespace {

const TSystemClock kSystemClock;
std::atomic<const IClock*> gClock{&kSystemClock};

}  // namespace

TDateTime TSystemClock::Now() const {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const long long ms = duration_cast<milliseconds>(since).count();
  return FromUnixLocal(ms / 1000, static_cast<int>(ms % 1000));
}

TFixedClock::TFixedClock(TDateTime now) : now_(now) {}

TDateTime TFixedClock::Now() const { return std::atomic_ref<double>(now_).load(); }

void TFixedClock::Set(TDateTime now) { std::atomic_ref<double>(now_).store(now); }

void TFixedClock::Advance(double seconds) {
  std::atomic_ref<double> ref(now_);
  ref.store(ref.load() + seconds / kSecondsPerDay);
}

const IClock& Clock() { return *gClock.load(); }

TDateTime Today() { return DateOf(Now()); }

int CurrentYear() { return DecodeDateTime(Now()).year; }

TScopedClock::TScopedClock(const IClock& clock) : previous_(gClock.exchange(&clock)) {}

TScopedClock::~TScopedClock() { gClock.store(previous_); }

}  // namespace common
