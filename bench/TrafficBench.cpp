// The traffic sweep on generated calls in order of start: 10 M calls over a
// month (about 4 a second, 5 s to 2 h long, a quarter of an office's calls
// starting in its two busiest hours), by hour, by day, by hour of the day,
// each overall and per trunk (8 trunks). Only the sweep is measured: the
// calls are made once, before the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "reports/Traffic.h"

namespace {

struct TCall {
  std::int64_t start, end, trunk;
};

const std::vector<TCall>& Calls(long count) {
  static std::vector<TCall> calls;
  if (static_cast<long>(calls.size()) == count) return calls;
  calls.clear();
  calls.reserve(static_cast<std::size_t>(count));
  std::mt19937_64 random(42);
  constexpr std::int64_t kMonth = 30 * 86400;
  const std::int64_t first = reports::DayNumberSeconds(46083);  // 2026-03-02
  std::exponential_distribution<double> length(1.0 / 180.0);
  for (long n = 0; n < count; ++n) {
    std::int64_t at = static_cast<std::int64_t>(random() % kMonth);
    if (random() % 4 == 0) at = at / 86400 * 86400 + 9 * 3600 + static_cast<std::int64_t>(random() % 7200);
    const auto seconds = std::clamp<std::int64_t>(static_cast<std::int64_t>(length(random)), 5, 7200);
    calls.push_back({first + at, first + at + seconds, static_cast<std::int64_t>(random() % 8)});
  }
  std::sort(calls.begin(), calls.end(), [](const TCall& a, const TCall& b) { return a.start < b.start; });
  return calls;
}

void BM_TrafficMonth(benchmark::State& state) {
  const auto period = static_cast<reports::TTrafficPeriod>(state.range(0));
  const bool byTrunk = state.range(1) != 0;
  const std::vector<TCall>& calls = Calls(state.range(2));
  std::size_t rows = 0;
  for (auto _ : state) {
    reports::TTrafficCounter counter(period, byTrunk, calls.front().start / 86400 * 86400,
                                     calls.front().start / 86400 * 86400 + 30 * 86400);
    for (const TCall& call : calls) counter.Add(call.start, call.end, call.trunk);
    const reports::TTrafficResult result = counter.Finish();
    rows = result.rows.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(calls.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// {period: 0 hour, 1 day, 2 hour of the day}, {by trunk}, {calls}
BENCHMARK(BM_TrafficMonth)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {10000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
