// Traffic of the lines: for each clock hour or day of an interval, or for
// each hour of the day over all its days, the calls that started, the
// seconds the lines were occupied, the load in Erlang and the peak of calls
// open at one instant; overall or per trunk, with the busy hour.
//
// A call occupies its line from its start (included) to its end (excluded);
// a call of zero length counts among the calls that started, never in the
// occupancy or the peak. Times are whole seconds since the day-number origin
// (day number x 86400), so periods and overlaps are exact.
//
// One sweep over the calls in order of start: the counter keeps only the
// calls still open and the periods not finished yet, so memory does not grow
// with the number of calls. Plain logic: no Qt, no database. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace reports {

enum class TTrafficPeriod { kHour, kDay, kHourOfDay };

inline constexpr std::int64_t kSecondsPerHour = 3600;
inline constexpr std::int64_t kSecondsPerDayInt = 86400;

// A day number as whole seconds (rounded to the nearest second).
std::int64_t DayNumberSeconds(double dayNumber);

struct TTrafficRow {
  // Seconds of the period's start; for hour-of-day the hour 0..23.
  std::int64_t start = 0;
  std::optional<std::int64_t> trunk;  // by trunk only; a call without trunk has none
  std::int64_t calls = 0;             // calls that started in the period
  std::int64_t duration = 0;          // seconds of occupancy inside it, summed over calls
  std::int64_t seconds = 0;           // the period's length (over all its days for hour-of-day)
  std::int64_t peak = 0;              // most calls open at one instant inside it
  double Erlang() const { return seconds > 0 ? static_cast<double>(duration) / static_cast<double>(seconds) : 0.0; }
};

struct TTrafficResult {
  TTrafficPeriod period = TTrafficPeriod::kHour;
  bool byTrunk = false;
  // Every period of the interval in order (by trunk: one row per trunk with
  // traffic in the period, trunks ascending, none first).
  std::vector<TTrafficRow> rows;
  TTrafficRow totals;       // every call over the whole interval
  int busyHour = -1;        // the hour of the day with the most Erlang; -1 without traffic
  double busyHourErlang = 0;
  std::int64_t from = 0, to = 0;  // the interval's periods: [from, to) in seconds
};

// [from, to) widened to whole periods: hours, or days for days and hours of
// the day; at least one period.
std::pair<std::int64_t, std::int64_t> TrafficSpan(TTrafficPeriod period, std::int64_t from, std::int64_t to);

// "2026-03-02 08:00:00" for an hour or a day, "08" for an hour of the day.
std::string TrafficPeriodText(TTrafficPeriod period, std::int64_t start);

class TTrafficCounter {
 public:
  // The periods cover [from, to) widened to whole periods (hours, or days for
  // days and hours of the day); a bound not given follows the calls.
  TTrafficCounter(TTrafficPeriod period, bool byTrunk, std::optional<std::int64_t> from = {},
                  std::optional<std::int64_t> to = {});

  // Calls in order of start. An end before the start counts as zero length.
  // Throws std::invalid_argument for a start before the previous call's.
  void Add(std::int64_t start, std::int64_t end, std::optional<std::int64_t> trunk = {});
  // The start of the previous call added (the sweep's position).
  std::optional<std::int64_t> LastStart() const { return lastStart_; }

  // Closes the open calls and the remaining periods. Call once.
  TTrafficResult Finish();

 private:
  struct TCell {
    std::int64_t calls = 0, duration = 0, peak = 0;
  };
  // Cells of one hour: index 0 all calls, then one per trunk slot.
  using THour = std::vector<TCell>;
  // Open calls ending within kRingSeconds of the sweep are counted in a ring
  // of seconds (per slot), so closing them costs no heap operation; later
  // ends wait in a heap, keyed by end in the high bits and slot in the low.
  static constexpr std::int64_t kRingSeconds = 8192;
  static constexpr int kSlotBits = 16;
  static constexpr std::int64_t kSlotMask = (std::int64_t{1} << kSlotBits) - 1;

  std::int64_t Unit() const;
  void StartCursor(std::int64_t at);
  std::size_t SlotOf(const std::optional<std::int64_t>& trunk);
  THour& HourCells(std::int64_t hour);
  void Advance(std::int64_t time);
  void AdvanceTo(std::int64_t time);
  void CloseAt(std::int64_t second);
  void Carry();
  void FinalizeHour();
  void EmitRows(const THour& cells, std::int64_t start, std::int64_t seconds);
  void EmitDay();
  void AddOccupancy(std::int64_t start, std::int64_t end, std::size_t slot);

  TTrafficPeriod period_;
  bool byTrunk_;
  std::optional<std::int64_t> from_, to_;  // window in seconds, widened to the unit
  std::optional<std::int64_t> lastStart_;
  std::int64_t lastInstant_ = 0;           // latest instant any call occupies or starts at
  bool any_ = false;

  // The sweep: every end up to swept_ is applied; open counts per slot (0:
  // all calls).
  std::int64_t swept_ = 0;
  std::vector<std::vector<std::int32_t>> ring_;  // slot -> calls ending at each second mod kRingSeconds
  std::int64_t inRing_ = 0;                      // calls counted in ring_[0]
  std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<std::int64_t>> far_;
  std::vector<std::int64_t> open_{0};
  std::map<std::optional<std::int64_t>, std::size_t> slots_;
  std::vector<std::optional<std::int64_t>> slotTrunk_{std::nullopt};  // slot -> trunk (slot 0 unused)
  std::optional<std::int64_t> lastTrunk_;
  std::size_t lastSlot_ = 0;
  std::vector<std::size_t> slotOrder_;  // trunk slots by trunk, none first

  // Hours from the cursor on: pending_[0] is the cursor's hour; later ones
  // hold the occupancy of calls that run into them.
  bool cursorSet_ = false;
  std::int64_t cursorHour_ = 0;
  std::deque<THour> pending_;

  // Folding of finished hours.
  THour day_;
  std::int64_t dayStart_ = 0;
  bool dayOpen_ = false;
  std::vector<THour> hourOfDay_ = std::vector<THour>(24);
  std::vector<std::int64_t> hourOfDayCount_ = std::vector<std::int64_t>(24, 0);

  TTrafficResult result_;
};

}  // namespace reports
