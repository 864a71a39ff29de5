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
  // Asked for many times within one millisecond (a line parsed, a formula
  // evaluated): the same value again.
  thread_local long long cachedMs = -1;
  thread_local TDateTime cachedValue = 0;
  if (ms == cachedMs) return cachedValue;
  const long long second = ms / 1000;
  // The calendar conversion (localtime_r) costs several times the rest, and
  // a second has one local date-time however often it is asked for.
  thread_local long long cachedSecond = -1;
  thread_local TDateTimeParts cachedParts;
  thread_local bool cachedValid = false;
  if (second != cachedSecond) {
    cachedValid = LocalParts(second, cachedParts);
    cachedSecond = second;
  }
  TDateTime value = 0.0;
  if (cachedValid) {
    TDateTimeParts parts = cachedParts;
    parts.msec = static_cast<int>(ms % 1000);
    value = EncodeDateTime(parts).value_or(0.0);
  }
  cachedMs = ms;
  cachedValue = value;
  return value;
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
