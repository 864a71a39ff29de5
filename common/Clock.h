// The computer's clock as the program reads it. Everything that asks for
// "now", "today" or "the current year" goes through Clock(), so tests pin it
// with TScopedClock.
#pragma once

#include "common/DateTime.h"

namespace common {

class IClock {
 public:
  virtual ~IClock() = default;
  // Local date-time now.
  virtual TDateTime Now() const = 0;
};

// The computer's local clock.
class TSystemClock final : public IClock {
 public:
  TDateTime Now() const override;
};

// A clock that reads a set value until it is set again. Thread-safe.
class TFixedClock final : public IClock {
 public:
  explicit TFixedClock(TDateTime now);
  TDateTime Now() const override;
  void Set(TDateTime now);
  void Advance(double seconds);

 private:
  alignas(8) mutable double now_;  // accessed through std::atomic_ref
};

// The clock in force for the process. Thread-safe.
const IClock& Clock();
inline TDateTime Now() { return Clock().Now(); }
TDateTime Today();
int CurrentYear();

// Puts a clock in force for its lifetime, then restores the previous one.
// The clock must outlive the scope.
class TScopedClock {
 public:
  explicit TScopedClock(const IClock& clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  const IClock* previous_;
};

}  // namespace common
