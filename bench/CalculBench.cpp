// Evaluations per second of typical tariff actions, with the variables set
// before each evaluation as the tariff rules do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tariff/Calcul.h"

namespace {

void Evaluate(benchmark::State& state, const char* expression) {
  tariff::TCalcul calc;
  int duration = 0;
  for (auto _ : state) {
    char vars[64];
    std::snprintf(vars, sizeof vars, "duration=%d\r\npulses=%d\r\n", duration, duration / 10);
    calc.SetVariables(vars);
    calc.SetExpression(expression);
    std::string result = calc.Calculate();
    benchmark::DoNotOptimize(result);
    if (calc.Failed()) state.SkipWithError(calc.ErrorText().c_str());
    duration = (duration + 7) % 600;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CalculRoundup(benchmark::State& state) {
  Evaluate(state, "roundup(duration * 11 / 60)");
}
BENCHMARK(BM_CalculRoundup);

void BM_CalculIff(benchmark::State& state) {
  Evaluate(state, "iff(duration > 60, 0.1 * roundup(duration / 60), 0.05)");
}
BENCHMARK(BM_CalculIff);

}  // namespace
