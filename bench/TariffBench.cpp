// Tariff scripts: calls priced per second, and parse time against script
// length (plain scripts and hostile texts; both should grow linearly).
#include <benchmark/benchmark.h>

#include <string>

#include "common/DateTime.h"
#include "tariff/TariffManager.h"

namespace {

// Rule i of a script of typical rules. Each fails a different part for the
// sample call (prefix, time, week day, date) until the one that matches.
std::string Rule(int i, bool matches) {
  std::string rule = "{ rule " + std::to_string(i) + " }\r\nif\r\n";
  if (matches) {
    rule +=
        "  phone: 0359, 0358;\r\n  duration: from 1;\r\n  time: from 08:00 to 18:00;\r\n"
        "  week: 1111100;\r\n  date: 12/14, 12/15, 12/16, 12/17, 12/18;\r\n";
  } else {
    switch (i % 4) {
      case 0:
        rule += "  phone: 0" + std::to_string(100 + i) + ", 0" + std::to_string(200 + i) + ";\r\n";
        break;
      case 1:
        rule += "  phone: 03;\r\n  time: from 20:00 to 06:00;\r\n";
        break;
      case 2:
        rule += "  phone: 035;\r\n  time: from 08:00 to 18:00;\r\n  week: 0000011;\r\n";
        break;
      default:
        rule += "  phone: 0;\r\n  week: 1111111;\r\n  date: 01/01, 05/01, 12/24, 12/25;\r\n";
        break;
    }
  }
  rule += "then\r\n  pulses = roundup(duration * 11 / 60);\r\n  rawcharge = pulses * 0." +
          std::to_string(10 + i % 80) + ";\r\nendif\r\n\r\n";
  return rule;
}

std::string Script(int rules, int matching) {
  std::string script;
  for (int i = 0; i < rules; ++i) script += Rule(i, i == matching);
  return script;
}

calls::TCallData SampleCall() {
  calls::TCallData call;
  call.DateTime = *common::ParseDateTime("2026-12-16 14:30:00");  // a Wednesday
  call.Phone = "0359888123";
  call.Extension = "761";
  call.Duration = 125;
  return call;
}

void BM_PriceCall(benchmark::State& state) {
  tariff::TTariffManager manager(Script(50, 47));
  const calls::TCallData sample = SampleCall();
  for (auto _ : state) {
    calls::TCallData call = sample;
    const bool priced = manager.Price(call);
    benchmark::DoNotOptimize(priced);
    if (!priced || !call.RawCharge) state.SkipWithError("the sample call was not priced");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriceCall);

void BM_ParseScript(benchmark::State& state) {
  const std::string script = Script(static_cast<int>(state.range(0)), -1);
  for (auto _ : state) {
    tariff::TTariffManager manager(script);
    benchmark::DoNotOptimize(manager.RuleCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseScript)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Texts built to make a backtracking matcher work hard: blank runs inside
// conditions and formulas, keywords without the closing "endif", repeated
// "then"s. Parse time should stay proportional to length.
std::string Hostile(int kind, int64_t size) {
  std::string text;
  switch (kind) {
    case 0:  // long blank runs everywhere
      text = "if x" + std::string(size / 2, ' ') + "then rawcharge = 1" +
             std::string(size / 2, ' ') + "x; endif";
      break;
    case 1:  // many "if"s, no endif
      while (static_cast<int64_t>(text.size()) < size) text += "if if ";
      break;
    case 2:  // many "then"s in one rule
      text = "if then x endifx ";
      while (static_cast<int64_t>(text.size()) < size) text += "then ";
      text += ";endif";
      break;
    case 3:  // a rule that is no rule after a long blank run
      text = "if" + std::string(size, ' ') + "then endif";
      break;
    default:  // keys and actions without ";"
      text = "if ";
      while (static_cast<int64_t>(text.size()) < size) text += "a: b = c ";
      text += "then x = y endif";
      break;
  }
  return text;
}

void BM_ParseHostile(benchmark::State& state) {
  const std::string text = Hostile(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) {
    tariff::TTariffManager manager(text);
    benchmark::DoNotOptimize(manager.RuleCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseHostile)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
