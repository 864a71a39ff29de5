// Re-pricing stored calls: the preview (reads and prices, writes nothing)
// against applying (also writes every changed call and the money left), on a
// real database of 20,000 calls. Each run prices with the other of two
// scripts, so every call changes every time.
//
//   RepricerBench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "calls/Repricer.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace {

constexpr int kCalls = 20000;

common::TDateTime March(int day, int hour) {
  return *common::EncodeDateTime({2026, 3, day, hour, 0, 0, 0});
}

// Typical rules: a few prefixes and time windows, the last one for the rest.
std::string Script(const char* rate) {
  std::string script;
  for (int i = 0; i < 20; ++i) {
    script += "if\r\n  phone: 0" + std::to_string(100 + i) + ";\r\n  time: from 08:00 to 18:00;\r\n"
              "then\r\n  pulses = roundup(duration * 11 / 60);\r\n  rawcharge = pulses * " +
              rate + " * " + std::to_string(1 + i % 3) + ";\r\nendif\r\n\r\n";
  }
  script += std::string("if\r\nthen\r\n  pulses = roundup(duration / 60);\r\n  rawcharge = pulses * ") +
            rate + ";\r\nendif\r\n";
  return script;
}

// The calls of March, a tenth of them with a PIN code, over 40 extensions
// whose money-left interval began on 1 March.
void Fill(const dbtest::TTempDatabase& temp) {
  db::TDatabase database = temp.Connect();
  db::TTransaction tr(database, db::kReadCommitted);
  db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Staff')");
  for (int e = 0; e < 40; ++e) {
    db::ExecuteImmediate(tr, "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                             "RESET_INTERVAL, LAST_RESET) values ('" + std::to_string(200 + e) +
                             "', 'x', 'Staff', 1000000, 1000000, 31, " +
                             std::to_string(March(1, 0)) + ")");
  }
  db::ExecuteImmediate(tr, "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                           "RESET_INTERVAL, LAST_RESET) values ('1234', 'y', 'Staff', 1000000, "
                           "1000000, 31, " + std::to_string(March(1, 0)) + ")");
  db::TStatement insert(tr,
                        "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, "
                        "EXT_CODE, PIN_CODE, PULSES, CIRCUIT, TRUNK, CALL_TYPE) values (:DATETIME, "
                        ":DURATION, :TEL_NUMBER, :RAW_CHARGE, :VAT, :EXT_CODE, :PIN_CODE, :PULSES, "
                        ":CIRCUIT, :TRUNK, :CALL_TYPE)");
  for (int n = 0; n < kCalls; ++n) {
    insert.Set("DATETIME", March(2, 0) + n * (20.0 / kCalls)).Set("DURATION", 30 + n % 600);
    insert.Set("TEL_NUMBER", "0" + std::to_string(100 + n % 30) + "555" + std::to_string(n % 1000));
    insert.Set("RAW_CHARGE", 0.5).Set("VAT", 0.1).Set("EXT_CODE", std::to_string(200 + n % 40));
    if (n % 10 == 0) {
      insert.Set("PIN_CODE", "1234");
    } else {
      insert.SetNull("PIN_CODE");
    }
    insert.Set("PULSES", 1).Set("CIRCUIT", 1).Set("TRUNK", 3).Set("CALL_TYPE", "O").Execute();
  }
  tr.Commit();
}

// What capture does meanwhile on its own connection: a flush every 20 ms that
// charges five calls to extensions, so their rows change all the time.
class TCharging {
 public:
  explicit TCharging(const dbtest::TTempDatabase& temp)
      : thread_([this, params = temp.Params()] {
          db::TDatabase database(params);
          int n = 0;
          while (!stop_.load()) {
            db::TTransaction tr(database, db::kReadCommitted);
            db::TStatement charge(tr, "update EXTENSION set MONEY_LEFT = MONEY_LEFT - 0.01 "
                                      "where CODE = :CODE");
            for (int i = 0; i < 5; ++i, ++n) charge.Set("CODE", std::to_string(200 + n % 40)).Execute();
            tr.Commit();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~TCharging() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// afterApply: the calls were re-priced once before, as in an installation
// where a preview follows an earlier re-pricing (their old versions wait for
// garbage collection).
void Run(benchmark::State& state, bool apply, bool afterApply, bool charging = false) {
  dbtest::TTempDatabase temp;
  Fill(temp);
  std::optional<TCharging> capture;
  if (charging) capture.emplace(temp);
  calls::TRepricer repricer(temp.Params());
  calls::TRepriceOptions options;
  options.from = March(1, 0);
  options.to = March(31, 0);
  int round = 0;
  if (afterApply) {
    options.script = Script("0.05");
    repricer.Apply(options);
  }
  for (auto _ : state) {
    options.script = Script(round++ % 2 == 0 ? "0.07" : "0.09");
    const auto summary = apply ? repricer.Apply(options) : repricer.Preview(options);
    if (!summary || summary->total.calls != kCalls || summary->total.changed != kCalls) {
      state.SkipWithError("not every call was re-priced");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_RepricePreview(benchmark::State& state) { Run(state, false, false); }
void BM_RepricePreviewAfterApply(benchmark::State& state) { Run(state, false, true); }
void BM_RepriceApply(benchmark::State& state) { Run(state, true, false); }
// While capture charges calls.
void BM_RepricePreviewWhileCharging(benchmark::State& state) { Run(state, false, false, true); }
void BM_RepriceApplyWhileCharging(benchmark::State& state) { Run(state, true, false, true); }
BENCHMARK(BM_RepricePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepricePreviewAfterApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepriceApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepricePreviewWhileCharging)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepriceApplyWhileCharging)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
