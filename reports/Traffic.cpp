/*
 * Counts calls and line occupancy per hour, per day or per hour of day, optionally per trunk, in
 * one forward sweep over time. Add takes calls in order of start: each counts in its start hour,
 * its seconds are split over the hours it spans, and its end is queued in a per-second ring when
 * near or in the far_ heap otherwise, so the sweep can close it and keep the open counts. Hours
 * are finalized as the cursor passes them; Finish sweeps to the end, emits the rest and picks the
 * busy hour.
 */
#include "reports/Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "common/DateTime.h"

namespace reports {

namespace {

// Rounds toward minus infinity: FloorDiv(-1, 3600) is -1 where plain division gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t FloorTo(std::int64_t a, std::int64_t unit) { return FloorDiv(a, unit) * unit; }

// Rounds up by flooring the negation: CeilTo(3601, 3600) is -FloorTo(-3601, 3600) = 7200.
std::int64_t CeilTo(std::int64_t a, std::int64_t unit) { return -FloorTo(-a, unit); }

bool Active(std::int64_t calls, std::int64_t duration, std::int64_t peak) {
  return calls != 0 || duration != 0 || peak != 0;
}

}  // namespace

std::int64_t DayNumberSeconds(double dayNumber) {
  return static_cast<std::int64_t>(std::llround(dayNumber * 86400.0));
}

std::pair<std::int64_t, std::int64_t> TrafficSpan(TTrafficPeriod period, std::int64_t from, std::int64_t to) {
  const std::int64_t unit = period == TTrafficPeriod::kHour ? kSecondsPerHour : kSecondsPerDayInt;
  const std::int64_t low = FloorTo(from, unit);
  // Whole units around the span, never empty: by hour, from = to = 7200 gives 7200 to 10800.
  const std::int64_t high = std::max(CeilTo(to, unit), low + unit);
  return {low, high};
}

std::string TrafficPeriodText(TTrafficPeriod period, std::int64_t start) {
  if (period == TTrafficPeriod::kHourOfDay) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(start));
    return text;
  }
  return common::FormatDateTime(static_cast<double>(start) / 86400.0);
}

TTrafficCounter::TTrafficCounter(TTrafficPeriod period, bool byTrunk, std::optional<std::int64_t> from,
                                 std::optional<std::int64_t> to)
    : period_(period), byTrunk_(byTrunk) {
  const std::int64_t unit = Unit();
  // With one bound, each end is rounded outward on its own; a missing from is taken from the first
  // call in StartCursor, a missing to from the last occupied second in Finish.
  if (from && to) {
    std::tie(from_, to_) = TrafficSpan(period, *from, *to);
  } else {
    if (from) from_ = FloorTo(*from, unit);
    if (to) to_ = CeilTo(*to, unit);
  }
  result_.period = period;
  result_.byTrunk = byTrunk;
}

std::int64_t TTrafficCounter::Unit() const {
  return period_ == TTrafficPeriod::kHour ? kSecondsPerHour : kSecondsPerDayInt;
}

void TTrafficCounter::StartCursor(std::int64_t at) {
  if (!from_) from_ = FloorTo(at, Unit());
  // The cursor starts at the hour of from_ or of the first start, whichever is earlier; swept_ is
  // one second before the start so that instant is still to be closed. Slot 0 holds the counts
  // over all trunks.
  cursorHour_ = FloorDiv(std::min(*from_, at), kSecondsPerHour);
  swept_ = at - 1;
  ring_.assign(1, std::vector<std::int32_t>(static_cast<std::size_t>(kRingSeconds), 0));
  pending_.assign(1, THour(open_.size()));
  cursorSet_ = true;
}

std::size_t TTrafficCounter::SlotOf(const std::optional<std::int64_t>& trunk) {
  if (lastSlot_ != 0 && trunk == lastTrunk_) return lastSlot_;
  // An exchange has a few trunks: a scan beats the map.
  if (slotTrunk_.size() <= 32) {
    for (std::size_t slot = 1; slot < slotTrunk_.size(); ++slot) {
      if (slotTrunk_[slot] == trunk) {
        lastTrunk_ = trunk;
        lastSlot_ = slot;
        return slot;
      }
    }
  }
  auto found = slots_.find(trunk);
  if (found == slots_.end()) {
    // The slot is packed into the low bits of each far_ entry, so no more slots than kSlotMask can
    // be kept apart.
    if (slotTrunk_.size() > static_cast<std::size_t>(kSlotMask)) {
      throw std::length_error("traffic: more trunks than the counter keeps apart");
    }
    const std::size_t slot = slotTrunk_.size();
    found = slots_.emplace(trunk, slot).first;
    slotTrunk_.push_back(trunk);
    open_.push_back(0);
    ring_.emplace_back(static_cast<std::size_t>(kRingSeconds), 0);
    slotOrder_.clear();
    for (const auto& [key, index] : slots_) slotOrder_.push_back(index);
  }
  lastTrunk_ = trunk;
  lastSlot_ = found->second;
  return lastSlot_;
}

TTrafficCounter::THour& TTrafficCounter::HourCells(std::int64_t hour) {
  // pending_[0] is the cursor's hour, so hour must not lie before cursorHour_; slots added since
  // the hour was made are filled in by the resize.
  const auto index = static_cast<std::size_t>(hour - cursorHour_);
  while (pending_.size() <= index) pending_.emplace_back(open_.size());
  THour& cells = pending_[index];
  if (cells.size() < open_.size()) cells.resize(open_.size());
  return cells;
}

// The calls open now are open at the start of the cursor's hour too.
void TTrafficCounter::Carry() {
  THour& cells = HourCells(cursorHour_);
  for (std::size_t slot = 0; slot < open_.size(); ++slot) {
    cells[slot].peak = std::max(cells[slot].peak, open_[slot]);
  }
}

// Every instant before `time` is swept; the open counts hold up to it.
void TTrafficCounter::Advance(std::int64_t time) {
  while ((cursorHour_ + 1) * kSecondsPerHour <= time) {
    FinalizeHour();
    // A boundary exactly at `time` is carried by the caller, after the
    // calls ending at that instant are closed.
    if (cursorHour_ * kSecondsPerHour < time && open_[0] > 0) Carry();
  }
}

// Closes the calls ending at `second` (the sweep has reached it).
void TTrafficCounter::CloseAt(std::int64_t second) {
  // Indexed by second modulo kRingSeconds; every end in the ring lies within kRingSeconds after
  // swept_, so no two pending seconds share an index.
  const auto index = static_cast<std::size_t>(second & (kRingSeconds - 1));
  const bool inRing = ring_[0][index] != 0;
  const bool inFar = !far_.empty() && (far_.top() >> kSlotBits) == second;
  if (!inRing && !inFar) return;
  // Hours before the closing second are finalized first, so the close lowers the open counts only
  // from that second's hour on.
  if (second >= (cursorHour_ + 1) * kSecondsPerHour) Advance(second);
  if (inRing) {
    inRing_ -= ring_[0][index];
    for (std::size_t slot = 0; slot < ring_.size(); ++slot) {
      open_[slot] -= ring_[slot][index];
      ring_[slot][index] = 0;
    }
  }
  while (!far_.empty() && (far_.top() >> kSlotBits) == second) {
    const auto slot = static_cast<std::size_t>(far_.top() & kSlotMask);
    far_.pop();
    --open_[slot];
    // A far_ entry stands for its slot and, when that is a trunk's, for the total too; ring_ keeps
    // slot 0 as a row of its own.
    if (slot != 0) --open_[0];
  }
  // On an hour's first instant, once every call ending there is closed.
  if (open_[0] > 0 && FloorTo(second, kSecondsPerHour) == second) Carry();
}

void TTrafficCounter::AdvanceTo(std::int64_t time) {
  // With no call open there is nothing to close on the way; with only long
  // calls open the sweep jumps to the next of their ends.
  for (std::int64_t second = swept_ + 1; second <= time && open_[0] > 0; ++second) {
    if (inRing_ == 0) {
      if (far_.empty()) break;
      second = std::max(second, far_.top() >> kSlotBits);
      if (second > time) break;
    }
    CloseAt(second);
  }
  swept_ = std::max(swept_, time);
  Advance(time);
  // Covers an hour boundary at time when CloseAt returned early there; either way the carry
  // follows the closes, so a call ending at 3600 does not raise the peak of the hour from 3600.
  if (open_[0] > 0 && FloorTo(time, kSecondsPerHour) == time) Carry();
}

void TTrafficCounter::AddOccupancy(std::int64_t start, std::int64_t end, std::size_t slot) {
  // Only the part inside from_ to to_ counts: start 3000, end 4000 puts 600 seconds in hour 0 and
  // 400 in hour 1, in slot 0 and the trunk's slot.
  const std::int64_t low = std::max(start, *from_);
  const std::int64_t high = to_ ? std::min(end, *to_) : end;
  for (std::int64_t at = low; at < high;) {
    const std::int64_t hour = FloorDiv(at, kSecondsPerHour);
    const std::int64_t next = std::min(high, (hour + 1) * kSecondsPerHour);
    THour& cells = HourCells(hour);
    cells[0].duration += next - at;
    if (slot != 0) cells[slot].duration += next - at;
    at = next;
  }
}

void TTrafficCounter::Add(std::int64_t start, std::int64_t end, std::optional<std::int64_t> trunk) {
  if (lastStart_ && start < *lastStart_) {
    throw std::invalid_argument("traffic: calls must come in order of start");
  }
  if (!cursorSet_) StartCursor(start);
  lastStart_ = start;
  if (end < start) end = start;
  // Closes every call ending at or before start first, so a call ending at start and this one are
  // never open together.
  AdvanceTo(start);
  const std::size_t slot = byTrunk_ ? SlotOf(trunk) : 0;
  // The call counts in its start hour; a start before from_ falls in an hour FinalizeHour drops,
  // though its occupancy inside the span stays.
  THour& cells = HourCells(cursorHour_);
  ++cells[0].calls;
  if (slot != 0) ++cells[slot].calls;
  // The last occupied second, end - 1, or start for a zero-length call; Finish uses it when to_ is
  // unset.
  lastInstant_ = any_ ? std::max(lastInstant_, end > start ? end - 1 : start) : (end > start ? end - 1 : start);
  any_ = true;
  if (end == start) return;
  AddOccupancy(start, end, slot);
  // After AdvanceTo, swept_ equals start, so ends up to kRingSeconds later fit the ring and later
  // ones go to far_.
  if (end - swept_ <= kRingSeconds) {
    const auto index = static_cast<std::size_t>(end & (kRingSeconds - 1));
    ++inRing_;
    ++ring_[0][index];
    if (slot != 0) ++ring_[slot][index];
  } else {
    far_.push(end * (kSlotMask + 1) + static_cast<std::int64_t>(slot));
  }
  ++open_[0];
  if (slot != 0) ++open_[slot];
  THour& now = HourCells(cursorHour_);
  now[0].peak = std::max(now[0].peak, open_[0]);
  if (slot != 0) now[slot].peak = std::max(now[slot].peak, open_[slot]);
}

void TTrafficCounter::EmitRows(const THour& cells, std::int64_t start, std::int64_t seconds) {
  if (!byTrunk_) {
    // Without trunks every kept hour gets a row, even an empty one; with trunks only slots with
    // calls, duration or a peak do.
    result_.rows.push_back({start, std::nullopt, cells[0].calls, cells[0].duration, seconds, cells[0].peak});
    return;
  }
  for (std::size_t slot : slotOrder_) {
    if (slot >= cells.size()) continue;
    const TCell& cell = cells[slot];
    if (!Active(cell.calls, cell.duration, cell.peak)) continue;
    result_.rows.push_back({start, slotTrunk_[slot], cell.calls, cell.duration, seconds, cell.peak});
  }
}

namespace {
template <typename THourCells>
void FoldInto(THourCells& into, const THourCells& from) {
  if (into.size() < from.size()) into.resize(from.size());
  for (std::size_t slot = 0; slot < from.size(); ++slot) {
    into[slot].calls += from[slot].calls;
    into[slot].duration += from[slot].duration;
    // Peaks combine by maximum, so a day's or an hour of day's peak is its highest hourly peak,
    // not a sum.
    into[slot].peak = std::max(into[slot].peak, from[slot].peak);
  }
}
}  // namespace

void TTrafficCounter::FinalizeHour() {
  const std::int64_t hour = cursorHour_;
  THour cells = std::move(pending_.front());
  pending_.pop_front();
  if (pending_.empty()) pending_.emplace_back(open_.size());
  ++cursorHour_;
  const std::int64_t start = hour * kSecondsPerHour;
  if (start < *from_ || (to_ && start >= *to_)) return;
  cells.resize(open_.size());

  result_.totals.calls += cells[0].calls;
  result_.totals.duration += cells[0].duration;
  result_.totals.peak = std::max(result_.totals.peak, cells[0].peak);
  // Hour within its day: hour 50 starts at 180000, in day 2, so 50 - 48 = 2. Every kept hour feeds
  // these sums, which the busy hour uses in any period.
  const auto hourOfDay = static_cast<std::size_t>(hour - FloorDiv(start, kSecondsPerDayInt) * 24);
  FoldInto(hourOfDay_[hourOfDay], cells);
  ++hourOfDayCount_[hourOfDay];

  if (period_ == TTrafficPeriod::kHour) {
    EmitRows(cells, start, kSecondsPerHour);
  } else if (period_ == TTrafficPeriod::kDay) {
    const std::int64_t day = FloorTo(start, kSecondsPerDayInt);
    // A day row is written when its hour 23 is finalized, when a later day starts, or in Finish
    // for a partial day.
    if (dayOpen_ && dayStart_ != day) EmitDay();
    if (!dayOpen_) {
      day_.assign(open_.size(), TCell{});
      dayStart_ = day;
      dayOpen_ = true;
    }
    FoldInto(day_, cells);
    if (hourOfDay == 23) EmitDay();
  }
}

void TTrafficCounter::EmitDay() {
  EmitRows(day_, dayStart_, kSecondsPerDayInt);
  dayOpen_ = false;
}

TTrafficResult TTrafficCounter::Finish() {
  if (!cursorSet_) {
    // With no call and not both bounds there is no span to sweep: the result has no rows and keeps
    // its initial from and to.
    if (!from_ || !to_) return std::move(result_);
    StartCursor(*from_);
  }
  // An open-ended span closes at the unit after the last occupied second: 7199 by hour gives 7200.
  if (!to_) to_ = FloorTo(lastInstant_, Unit()) + Unit();
  AdvanceTo(*to_);
  if (dayOpen_) EmitDay();
  if (period_ == TTrafficPeriod::kHourOfDay) {
    for (std::size_t hour = 0; hour < 24; ++hour) {
      if (hourOfDayCount_[hour] == 0) continue;
      THour& cells = hourOfDay_[hour];
      cells.resize(open_.size());
      EmitRows(cells, static_cast<std::int64_t>(hour), kSecondsPerHour * hourOfDayCount_[hour]);
    }
  }
  for (std::size_t hour = 0; hour < 24; ++hour) {
    if (hourOfDayCount_[hour] == 0 || hourOfDay_[hour].empty() || hourOfDay_[hour][0].duration == 0) continue;
    // Mean erlangs of that hour of day: 54000 seconds over 5 counted hours gives 54000 / 18000 =
    // 3.0; on a tie the earlier hour stays.
    const double erlang = static_cast<double>(hourOfDay_[hour][0].duration) /
                          static_cast<double>(kSecondsPerHour * hourOfDayCount_[hour]);
    if (result_.busyHour < 0 || erlang > result_.busyHourErlang) {
      result_.busyHour = static_cast<int>(hour);
      result_.busyHourErlang = erlang;
    }
  }
  result_.from = *from_;
  result_.to = *to_;
  result_.totals.start = *from_;
  result_.totals.seconds = *to_ - *from_;
  return std::move(result_);
}

}  // namespace reports
