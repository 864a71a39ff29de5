// Traffic per period: small cases worked out by hand, and a generated month
// checked against a count of the open calls at every second.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <tuple>

#include "common/DateTime.h"
#include "reports/Traffic.h"

namespace reports {
namespace {

// The base instant that every call time and bound in these tests is offset from, so the cases can
// be written as small times of day while the counter sees full timestamps.
const std::int64_t kDay0 = DayNumberSeconds(*common::EncodeDate(2026, 3, 2));

// Seconds of a time on the first day (hour 24 and on: the next days).
constexpr std::int64_t At(int hour, int minute, int second = 0) {
  // For example At(8, 50) is 31800 and At(24, 20) is 87600, that is 00:20 on the day after kDay0.
  return hour * 3600 + minute * 60 + second;
}

// A test call: start and end are seconds from kDay0, and a trunk of nullopt is a call on no trunk;
// the end second is not part of the call, and an end at or before the start occupies no second.
struct TCall {
  std::int64_t start, end;  // from kDay0
  std::optional<std::int64_t> trunk;
};

// An expected row: duration is the sum over the period of the calls open at each second, seconds
// is the period's length, and peak is the most calls open at one second; a call counts in calls
// only in the period where it starts.
struct TRowWant {
  std::string period;
  std::optional<std::int64_t> trunk;
  std::int64_t calls, duration, seconds, peak;
};

// Compares every field so EXPECT_EQ can compare whole vectors of rows.
bool operator==(const TRowWant& a, const TRowWant& b) {
  return std::tie(a.period, a.trunk, a.calls, a.duration, a.seconds, a.peak) ==
         std::tie(b.period, b.trunk, b.calls, b.duration, b.seconds, b.peak);
}

// Lets gtest print a row readably when a comparison fails.
void PrintTo(const TRowWant& row, std::ostream* out) {
  *out << row.period << " trunk " << (row.trunk ? std::to_string(*row.trunk) : "none") << ": calls " << row.calls
       << ", duration " << row.duration << "/" << row.seconds << ", peak " << row.peak;
}

// Turns each result row into a TRowWant, naming its period by TrafficPeriodText so rows are
// compared by their text rather than their raw start.
std::vector<TRowWant> Rows(const TTrafficResult& result) {
  std::vector<TRowWant> rows;
  for (const TTrafficRow& row : result.rows) {
    rows.push_back({TrafficPeriodText(result.period, row.start), row.trunk, row.calls, row.duration, row.seconds,
                    row.peak});
  }
  return rows;
}

// Calls are taken by value and sorted by start because the counter refuses a start earlier than
// the one before; the sort is stable so calls with equal starts keep their table order, which
// decides nothing else here. Bounds are shifted by kDay0, and a missing bound stays nullopt.
TTrafficResult Count(TTrafficPeriod period, bool byTrunk, std::optional<std::int64_t> from,
                     std::optional<std::int64_t> to, std::vector<TCall> calls) {
  std::stable_sort(calls.begin(), calls.end(), [](const TCall& a, const TCall& b) { return a.start < b.start; });
  TTrafficCounter counter(period, byTrunk, from ? std::optional(kDay0 + *from) : std::nullopt,
                          to ? std::optional(kDay0 + *to) : std::nullopt);
  for (const TCall& call : calls) counter.Add(kDay0 + call.start, kDay0 + call.end, call.trunk);
  return counter.Finish();
}

TEST(Traffic, CasesByHand) {
  using P = TTrafficPeriod;
  // One empty optional serves both as "no trunk" and as "no bound".
  const std::optional<std::int64_t> none;
  struct {
    const char* name;
    P period;
    bool byTrunk;
    std::optional<std::int64_t> from, to;
    std::vector<TCall> calls;
    std::vector<TRowWant> rows;
    // Only calls, duration, seconds and peak of the totals are checked.
    TRowWant totals;  // period text unused
    // The expected hour of day with the most traffic; -1 in the cases where no second is occupied.
    int busyHour;
  } cases[] = {
      {"a call crosses the end of an hour",
       P::kHour, false, At(8, 0), At(10, 0),
       {{At(8, 50), At(9, 10), none}},
       {{"2026-03-02 08:00:00", none, 1, 600, 3600, 1}, {"2026-03-02 09:00:00", none, 0, 600, 3600, 1}},
       {"", none, 1, 1200, 7200, 1}, 8},
      {"a call of zero length counts only as a call",
       P::kHour, false, At(8, 0), At(9, 0),
       {{At(8, 30), At(8, 30), none}, {At(8, 40), At(8, 35), none}},
       {{"2026-03-02 08:00:00", none, 2, 0, 3600, 0}},
       {"", none, 2, 0, 3600, 0}, -1},
      {"the end is not part of the call: back to back is one line, and the next hour starts free",
       P::kHour, false, At(8, 0), At(10, 0),
       {{At(8, 0), At(8, 30), none}, {At(8, 30), At(9, 0), none}},
       {{"2026-03-02 08:00:00", none, 2, 3600, 3600, 1}, {"2026-03-02 09:00:00", none, 0, 0, 3600, 0}},
       {"", none, 2, 3600, 7200, 1}, 8},
      {"identical calls are open together",
       P::kHour, false, At(8, 0), At(9, 0),
       {{At(8, 10), At(8, 20), none}, {At(8, 10), At(8, 20), none}, {At(8, 20), At(8, 25), none}},
       {{"2026-03-02 08:00:00", none, 3, 1500, 3600, 2}},
       {"", none, 3, 1500, 3600, 2}, 8},
      {"a call longer than a period, started before the interval",
       P::kHour, false, At(8, 0), At(11, 0),
       {{At(7, 30), At(10, 15), none}},
       {{"2026-03-02 08:00:00", none, 0, 3600, 3600, 1},
        {"2026-03-02 09:00:00", none, 0, 3600, 3600, 1},
        {"2026-03-02 10:00:00", none, 0, 900, 3600, 1}},
       {"", none, 0, 8100, 10800, 1}, 8},
      {"an interval inside hours covers the whole hours",
       P::kHour, false, At(8, 20), At(9, 10),
       {{At(8, 5), At(8, 6), none}, {At(9, 50), At(9, 51), none}},
       {{"2026-03-02 08:00:00", none, 1, 60, 3600, 1}, {"2026-03-02 09:00:00", none, 1, 60, 3600, 1}},
       {"", none, 2, 120, 7200, 1}, 8},
      {"a call crossing midnight is shared by the two days",
       P::kDay, false, At(0, 0), At(48, 0),
       {{At(23, 50), At(24, 20), none}, {At(47, 59, 59), At(48, 5), none}},
       {{"2026-03-02 00:00:00", none, 1, 600, 86400, 1}, {"2026-03-03 00:00:00", none, 1, 1201, 86400, 1}},
       {"", none, 2, 1801, 172800, 1}, 0},
      {"the peak of a day is its highest instant, not the sum of its hours",
       P::kDay, false, At(0, 0), At(24, 0),
       {{At(8, 0), At(8, 30), none}, {At(9, 0), At(9, 30), none}, {At(9, 10), At(9, 20), none}},
       {{"2026-03-02 00:00:00", none, 3, 4200, 86400, 2}},
       {"", none, 3, 4200, 86400, 2}, 9},
      {"an hour of the day over two days: Erlang over both, peak of the busier day",
       P::kHourOfDay, false, At(0, 0), At(48, 0),
       {{At(9, 0), At(9, 30), none}, {At(33, 15), At(33, 45), none}, {At(33, 20), At(33, 25), none},
        {At(23, 30), At(24, 30), none}},
       {{"00", none, 0, 1800, 7200, 1}, {"01", none, 0, 0, 7200, 0}, {"02", none, 0, 0, 7200, 0},
        {"03", none, 0, 0, 7200, 0},    {"04", none, 0, 0, 7200, 0}, {"05", none, 0, 0, 7200, 0},
        {"06", none, 0, 0, 7200, 0},    {"07", none, 0, 0, 7200, 0}, {"08", none, 0, 0, 7200, 0},
        {"09", none, 3, 3900, 7200, 2}, {"10", none, 0, 0, 7200, 0}, {"11", none, 0, 0, 7200, 0},
        {"12", none, 0, 0, 7200, 0},    {"13", none, 0, 0, 7200, 0}, {"14", none, 0, 0, 7200, 0},
        {"15", none, 0, 0, 7200, 0},    {"16", none, 0, 0, 7200, 0}, {"17", none, 0, 0, 7200, 0},
        {"18", none, 0, 0, 7200, 0},    {"19", none, 0, 0, 7200, 0}, {"20", none, 0, 0, 7200, 0},
        {"21", none, 0, 0, 7200, 0},    {"22", none, 0, 0, 7200, 0}, {"23", none, 1, 1800, 7200, 1}},
       {"", none, 4, 7500, 172800, 2}, 9},
      {"by trunk: a row per trunk with traffic, no trunk first; the totals' peak spans the trunks",
       P::kHour, true, At(8, 0), At(10, 0),
       {{At(8, 0), At(8, 30), 2}, {At(8, 15), At(8, 45), 1}, {At(8, 20), At(8, 20), none},
        {At(8, 25), At(9, 5), 1}},
       {{"2026-03-02 08:00:00", none, 1, 0, 3600, 0},
        {"2026-03-02 08:00:00", 1, 2, 3900, 3600, 2},
        {"2026-03-02 08:00:00", 2, 1, 1800, 3600, 1},
        {"2026-03-02 09:00:00", 1, 0, 300, 3600, 1}},
       {"", none, 4, 6000, 7200, 3}, 8},
      {"without bounds the periods follow the calls",
       P::kHour, false, none, none,
       {{At(8, 59), At(10, 0), none}},
       {{"2026-03-02 08:00:00", none, 1, 60, 3600, 1}, {"2026-03-02 09:00:00", none, 0, 3600, 3600, 1}},
       {"", none, 1, 3660, 7200, 1}, 9},
      {"a call of several days loads each of them, in full between its first and last",
       P::kDay, false, At(0, 0), At(96, 0),
       {{At(12, 0), At(84, 0), none}},
       {{"2026-03-02 00:00:00", none, 1, 43200, 86400, 1}, {"2026-03-03 00:00:00", none, 0, 86400, 86400, 1},
        {"2026-03-04 00:00:00", none, 0, 86400, 86400, 1}, {"2026-03-05 00:00:00", none, 0, 43200, 86400, 1}},
       {"", none, 1, 259200, 345600, 1}, 0},
      {"an interval without calls still has its periods",
       P::kDay, false, At(0, 0), At(24, 0),
       {},
       {{"2026-03-02 00:00:00", none, 0, 0, 86400, 0}},
       {"", none, 0, 0, 86400, 0}, -1},
  };
  // Worked example for the first case: the call 08:50 to 09:10 gives hour 8 one call and 600
  // seconds and hour 9 no call but 600 seconds, so the totals are 1 call and 1200 of 7200 seconds.
  for (const auto& c : cases) {
    // Names the case in any failure inside this pass.
    SCOPED_TRACE(c.name);
    const TTrafficResult result = Count(c.period, c.byTrunk, c.from, c.to, c.calls);
    EXPECT_EQ(Rows(result), c.rows);
    EXPECT_EQ(result.totals.calls, c.totals.calls);
    EXPECT_EQ(result.totals.duration, c.totals.duration);
    EXPECT_EQ(result.totals.seconds, c.totals.seconds);
    EXPECT_EQ(result.totals.peak, c.totals.peak);
    EXPECT_EQ(result.busyHour, c.busyHour);
  }
}

// A counter built without bounds, fed a call at 09:00 and then one at 08:00, must throw instead of
// miscounting.
TEST(Traffic, RefusesCallsOutOfOrder) {
  TTrafficCounter counter(TTrafficPeriod::kHour, false);
  counter.Add(kDay0 + At(9, 0), kDay0 + At(9, 1));
  EXPECT_THROW(counter.Add(kDay0 + At(8, 0), kDay0 + At(8, 1)), std::invalid_argument);
}

// The open calls of every second of the interval, counted call by call.
struct TBruteForce {
  // The interval [from, to) that both vectors cover, one entry per second.
  std::int64_t from, to;
  std::vector<int> open;    // calls open at each second
  std::vector<int> starts;  // calls starting at each second
};

// The outer optional picks the calls: nullopt counts every call, otherwise only those whose trunk
// equals the inner value, where an inner nullopt means the calls without a trunk.
TBruteForce CountEverySecond(const std::vector<TCall>& calls, std::int64_t from, std::int64_t to,
                             std::optional<std::optional<std::int64_t>> trunk) {
  const auto seconds = static_cast<std::size_t>(to - from);
  TBruteForce brute{from, to, std::vector<int>(seconds, 0), std::vector<int>(seconds, 0)};
  for (const TCall& call : calls) {
    if (trunk && call.trunk != *trunk) continue;
    // A call is counted as a start only when its start lies inside the interval, as the counter
    // counts calls begun before it only as load.
    if (call.start >= from && call.start < to) ++brute.starts[static_cast<std::size_t>(call.start - from)];
    // Marks each second in [max(start, from), min(end, to)), so the end second stays free and a
    // zero or negative length marks nothing.
    for (std::int64_t t = std::max(call.start, from); t < std::min(call.end, to); ++t) {
      ++brute.open[static_cast<std::size_t>(t - from)];
    }
  }
  return brute;
}

// Calls, seconds occupied and peak of [low, high) within the interval.
TRowWant Period(const TBruteForce& brute, std::int64_t low, std::int64_t high) {
  // Requires from <= low and high <= to; seconds is the span's length whether or not anything is
  // open.
  TRowWant row{"", {}, 0, 0, high - low, 0};
  for (std::int64_t t = low; t < high; ++t) {
    row.calls += brute.starts[static_cast<std::size_t>(t - brute.from)];
    const int open = brute.open[static_cast<std::size_t>(t - brute.from)];
    row.duration += open;
    row.peak = std::max<std::int64_t>(row.peak, open);
  }
  return row;
}

TEST(Traffic, GeneratedMonthMatchesCountingEverySecond) {
  // A month of calls on three trunks and some without one: short calls in
  // office hours, long ones across midnight, zero-length ones, calls that
  // start before the interval and end after it, many starts on the hour.
  constexpr std::int64_t kDays = 30;
  // Thirty days from kDay0; the interval is given to the counter explicitly, so empty periods
  // still appear.
  const std::int64_t from = 0, to = kDays * 86400;
  // A fixed seed makes the month the same on every run.
  std::mt19937 random(7);
  std::vector<TCall> calls;
  for (int i = 0; i < 6000; ++i) {
    // Days run from -1 to kDays, so some calls start the day before the interval or on the day
    // after it.
    const std::int64_t day = static_cast<std::int64_t>(random() % (kDays + 2)) - 1;
    std::int64_t start = day * 86400;
    std::int64_t length = 0;
    // Six kinds, the last two sharing default: any time with up to 20000 seconds, 23:00 to 01:00
    // crossing midnight, exactly on an hour from 08:00 to 17:00, zero length, and short
    // office-hour calls.
    switch (random() % 6) {
      case 0: start += static_cast<std::int64_t>(random() % 86400); length = random() % 20000; break;
      case 1: start += At(23, 0) + static_cast<std::int64_t>(random() % 7200); length = random() % 10000; break;
      case 2: start += At(static_cast<int>(8 + random() % 10), 0); length = random() % 1800; break;
      case 3: start += static_cast<std::int64_t>(random() % 86400); length = 0; break;
      default: start += At(8, 0) + static_cast<std::int64_t>(random() % 36000); length = random() % 900; break;
    }
    // Values 0 to 2 become trunks 1 to 3 and 3 means no trunk.
    const int pick = static_cast<int>(random() % 4);
    calls.push_back({start, start + length, pick == 3 ? std::nullopt : std::optional<std::int64_t>(pick + 1)});
  }

  const TBruteForce all = CountEverySecond(calls, from, to, std::nullopt);
  // The order the counter lists trunks within a period: no trunk first, then trunks rising.
  std::vector<std::optional<std::int64_t>> trunkList = {std::nullopt, 1, 2, 3};
  std::vector<TBruteForce> perTrunk;
  for (const auto& trunk : trunkList) perTrunk.push_back(CountEverySecond(calls, from, to, trunk));
  for (TTrafficPeriod period : {TTrafficPeriod::kHour, TTrafficPeriod::kDay, TTrafficPeriod::kHourOfDay}) {
    SCOPED_TRACE(static_cast<int>(period));
    for (bool byTrunk : {false, true}) {
      SCOPED_TRACE(byTrunk ? "by trunk" : "all calls");
      const TTrafficResult result = Count(period, byTrunk, from, to, calls);
      std::vector<TRowWant> want;
      const std::int64_t unit = period == TTrafficPeriod::kDay ? 86400 : 3600;
      std::vector<const TBruteForce*> counted = {&all};
      // By trunk, each period is compared with a row per trunk, each from that trunk's own counts.
      if (byTrunk) counted = {&perTrunk[0], &perTrunk[1], &perTrunk[2], &perTrunk[3]};
      // Adds up a row over several spans: calls, duration and seconds sum, but the peak is the
      // highest of the spans, not their sum.
      auto add = [&](const std::string& text, const std::vector<std::pair<std::int64_t, std::int64_t>>& spans) {
        for (std::size_t t = 0; t < counted.size(); ++t) {
          TRowWant row{text, byTrunk ? trunkList[t] : std::nullopt, 0, 0, 0, 0};
          for (const auto& [low, high] : spans) {
            const TRowWant part = Period(*counted[t], low, high);
            row.calls += part.calls;
            row.duration += part.duration;
            row.seconds += part.seconds;
            row.peak = std::max(row.peak, part.peak);
          }
          // Rows by trunk are left out when nothing happened, while every period appears without
          // trunks even if empty.
          if (!byTrunk || row.calls || row.duration || row.peak) want.push_back(row);
        }
      };
      // An hour of the day gathers that hour from all thirty days, so its seconds are 30 × 3600 =
      // 108000.
      if (period == TTrafficPeriod::kHourOfDay) {
        for (int hour = 0; hour < 24; ++hour) {
          std::vector<std::pair<std::int64_t, std::int64_t>> spans;
          for (std::int64_t day = 0; day < kDays; ++day) {
            spans.emplace_back(day * 86400 + hour * 3600, day * 86400 + (hour + 1) * 3600);
          }
          add(TrafficPeriodText(period, hour), spans);
        }
      } else {
        for (std::int64_t low = from; low < to; low += unit) {
          add(TrafficPeriodText(period, kDay0 + low), {{low, low + unit}});
        }
      }
      EXPECT_EQ(Rows(result), want);
      // The totals are those of all calls over the whole interval, whether or not the rows are
      // split by trunk.
      const TRowWant whole = Period(all, from, to);
      EXPECT_EQ(result.totals.calls, whole.calls);
      EXPECT_EQ(result.totals.duration, whole.duration);
      EXPECT_EQ(result.totals.peak, whole.peak);
      // The busy hour: no hour of the day carries more.
      ASSERT_GE(result.busyHour, 0);
      for (int hour = 0; hour < 24; ++hour) {
        std::int64_t duration = 0;
        for (std::int64_t day = 0; day < kDays; ++day) {
          duration += Period(all, day * 86400 + hour * 3600, day * 86400 + (hour + 1) * 3600).duration;
        }
        // An hour's Erlang is its call-seconds over kDays × 3600 seconds; no hour may beat the
        // reported value and the reported hour must equal it.
        EXPECT_LE(static_cast<double>(duration) / (kDays * 3600.0), result.busyHourErlang) << hour;
        if (hour == result.busyHour) {
          EXPECT_DOUBLE_EQ(static_cast<double>(duration) / (kDays * 3600.0), result.busyHourErlang);
        }
      }
    }
  }
}

}  // namespace
}  // namespace reports
