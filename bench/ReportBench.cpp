// The calls report on a large database: a day of one extension, a month's
// totals by extension and a day's overlapping calls, each to the first page
// of rows and to the last row, on 1 M and 10 M calls over one year.
//
// Month totals come from the daily totals (schema 008) when the database has
// them, and once more from CALL for comparison; CallWrites measures what the
// daily totals' trigger costs inserts and deletes of calls.
//
// The databases are made through the database by this program the first
// time and kept in $DIALTROVE_BENCH_DATA (default: <temp>/dialtrove-bench-data),
// outside the source tree. Making 10 M calls takes a while.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "db/Database.h"
#include "db/Schema.h"
#include "reports/CallsReport.h"
#include "reports/TrafficReport.h"

namespace {

constexpr int kExtensions = 200;
constexpr int kPinCodes = 100;
constexpr double kFirstDay = 46023;  // 2026-01-01
constexpr int kDays = 365;

std::filesystem::path DataFolder() {
  const char* folder = std::getenv("DIALTROVE_BENCH_DATA");
  return folder && *folder ? std::filesystem::path(folder)
                           : std::filesystem::temp_directory_path() / "dialtrove-bench-data";
}

std::string ExtCode(int i) { return std::to_string(1000 + i); }

db::TConnectParams Make(long calls) {
  const std::filesystem::path path = DataFolder() / ("calls-" + std::to_string(calls) + ".fdb");
  db::TConnectParams params{path.string(), "DIALTROVE", "bench"};
  if (std::filesystem::exists(path)) return params;
  std::filesystem::create_directories(DataFolder());
  const std::filesystem::path building = path.string() + ".building";
  std::filesystem::remove(building);
  db::TConnectParams buildParams{building.string(), "DIALTROVE", "bench"};
  db::CreateSchemaDatabase(buildParams).Close();
  db::SetForcedWrites(buildParams, false);
  {
    db::TDatabase database(buildParams);
    db::TTransaction tr(database, db::kSnapshot);
    for (int g = 0; g < 10; ++g) {
      db::TStatement(tr, "insert into GROUPS (NAME) values (:N)").Set("N", "Group " + std::to_string(g)).Execute();
    }
    for (int i = 0; i < kExtensions; ++i) {
      db::TStatement(tr,
                     "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                     "LAST_RESET) values (:C, :N, :G, 0, 0, 7, 0)")
          .Set("C", ExtCode(i)).Set("N", "Extension " + std::to_string(i)).Set("G", "Group " + std::to_string(i % 10))
          .Execute();
    }
    for (int i = 0; i < kPinCodes; ++i) {
      db::TStatement(tr,
                     "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                     "LAST_RESET) values (:C, :N, :G, 0, 0, 7, 0)")
          .Set("C", std::to_string(5000 + i)).Set("N", "Owner " + std::to_string(i))
          .Set("G", "Group " + std::to_string(i % 10)).Execute();
    }
    tr.Commit();
    std::mt19937 random(42);
    db::TStatement insert(tr,
                          "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, "
                          "PULSES, CIRCUIT, TRUNK, CALL_TYPE) values (:DATETIME, :DURATION, :TEL_NUMBER, "
                          ":RAW_CHARGE, :VAT, :EXT_CODE, :PIN_CODE, :PULSES, :CIRCUIT, :TRUNK, :CALL_TYPE)");
    const double step = static_cast<double>(kDays) / static_cast<double>(calls);
    for (long n = 0; n < calls; ++n) {
      if (n % 20000 == 0) {
        if (n > 0) tr.Commit();
        tr.Start();
        if (n % 1000000 == 0) std::cerr << "making " << calls << " calls: " << n << "\n";
      }
      const int duration = static_cast<int>(random() % 900) + 5;
      const double raw = duration * 0.002;
      insert.Set("DATETIME", kFirstDay + n * step).Set("DURATION", duration);
      insert.Set("TEL_NUMBER", "08" + std::to_string(random() % 10000000));
      insert.Set("RAW_CHARGE", raw).Set("VAT", raw * 0.2).Set("EXT_CODE", ExtCode(static_cast<int>(random() % kExtensions)));
      if (random() % 2) insert.Set("PIN_CODE", std::to_string(5000 + random() % kPinCodes));
      else insert.SetNull("PIN_CODE");
      insert.Set("PULSES", duration / 60 + 1).Set("CIRCUIT", static_cast<int>(random() % 8));
      insert.Set("TRUNK", static_cast<int>(random() % 4)).Set("CALL_TYPE", random() % 3 ? "O" : "I").Execute();
    }
    tr.Commit();
    // Indexes made on the empty table keep its selectivity until recomputed.
    reports::UpdateCallIndexStatistics(database);
    database.Close();
  }
  std::filesystem::rename(building, path);
  return params;
}

db::TConnectParams Database(long calls) {
  static std::map<long, db::TConnectParams> made;
  auto found = made.find(calls);
  if (found == made.end()) found = made.emplace(calls, Make(calls)).first;
  return found->second;
}

enum TWhat { kDayDetails, kMonthTotals, kMonthTotalsFromCalls, kDayOverlaps };

void Run(benchmark::State& state, TWhat what) {
  const long calls = state.range(0);
  const bool allRows = state.range(1) != 0;
  db::TDatabase database(Database(calls));
  reports::TCallsReportFilters filters;
  reports::TSortGroupSetup details(false), totals(true);
  {
    db::TTransaction tr(database, db::kReadCommitted);
    reports::LoadDirectory(tr, false, filters.FrameExtensions);
    reports::LoadDirectory(tr, true, filters.FramePinCodes);
    tr.Commit();
  }
  const double day = kFirstDay + 100;
  reports::TReportType type = reports::TReportType::kDetails;
  switch (what) {
    case kDayDetails:
      filters.FrameDateTime.SetInterval(day, day + 1);
      filters.FrameExtensions.SetOn(true);
      filters.FrameExtensions.SetIncludeNull(false);
      filters.FrameExtensions.SelectAll(false);
      filters.FrameExtensions.CheckCode(ExtCode(7), true);
      details.AddSort("DATETIME");
      break;
    case kMonthTotals:
    case kMonthTotalsFromCalls:
      type = reports::TReportType::kTotals;
      filters.FrameDateTime.SetInterval(day, day + 30);
      totals.SetSumBy(1, true);
      reports::DefaultSortGroup(totals);
      break;
    case kDayOverlaps:
      type = reports::TReportType::kInconsistencies;
      filters.FrameDateTime.SetInterval(day, day + 1);
      break;
  }
  filters.SetReportType(type);
  reports::TDbTempTables tables(database);
  std::string plan;
  std::size_t rows = 0;
  bool dayTotals = false;
  for (auto _ : state) {
    // As the report runs it: the daily totals of the interval are compacted first.
    dayTotals = what == kMonthTotals && reports::PrepareDayTotals(database, filters, totals);
    const std::vector<std::string> lines =
        reports::BuildReportQuery(filters, &tables, type, details, totals, dayTotals);
    db::TTransaction tr(database, db::kReadCommitted);
    reports::TReportQuery query(tr, lines);
    reports::TReportTable table{query.Columns(), {}};
    query.Fetch(table.rows, allRows || type == reports::TReportType::kTotals ? 0 : 500);
    if (type == reports::TReportType::kInconsistencies && allRows) {
      table = reports::FindInconsistencies(table, filters.FrameInconsistency);
    }
    rows = table.rows.size();
    plan = query.Plan();
    benchmark::DoNotOptimize(table);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["day_totals"] = dayTotals ? 1 : 0;
  state.SetLabel(plan);
}

// What the daily totals' trigger costs the writers of CALL: inserting calls
// (20000 per transaction) and deleting them all in one transaction, on a new
// database of this program's schema, with the trigger active (1) or not (0).
void BM_CallWrites(benchmark::State& state) {
  const bool trigger = state.range(0) != 0;
  const long calls = state.range(1);
  const std::filesystem::path path = DataFolder() / "call-writes.fdb";
  for (auto _ : state) {
    std::filesystem::create_directories(DataFolder());
    std::filesystem::remove(path);
    db::TConnectParams params{path.string(), "DIALTROVE", "bench"};
    db::CreateSchemaDatabase(params).Close();
    db::SetForcedWrites(params, false);
    db::TDatabase database(params);
    {
      db::TTransaction tr(database, db::kSnapshot);
      db::TStatement(tr, "insert into GROUPS (NAME) values ('G')").Execute();
      for (int i = 0; i < kExtensions; ++i) {
        db::TStatement(tr,
                       "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                       "LAST_RESET) values (:C, 'E', 'G', 0, 0, 7, 0)")
            .Set("C", ExtCode(i)).Execute();
      }
      if (!trigger) db::ExecuteImmediate(tr, "alter trigger CALL_DAY_TOTALS_DELTA inactive");
      tr.Commit();
    }
    std::mt19937 random(7);
    const auto insertStart = std::chrono::steady_clock::now();
    {
      db::TTransaction tr(database, db::kReadCommitted);
      db::TStatement insert(tr,
                            "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PULSES) "
                            "values (:D, :DURATION, '0123', :RAW, :VAT, :EXT, 1)");
      for (long n = 0; n < calls; ++n) {
        if (n > 0 && n % 20000 == 0) {
          tr.Commit();
          tr.Start();
        }
        const int duration = static_cast<int>(random() % 900) + 5;
        insert.Set("D", kFirstDay + n * 30.0 / static_cast<double>(calls)).Set("DURATION", duration);
        insert.Set("RAW", duration * 0.002).Set("VAT", duration * 0.0004);
        insert.Set("EXT", ExtCode(static_cast<int>(random() % kExtensions))).Execute();
      }
      tr.Commit();
    }
    const auto deleteStart = std::chrono::steady_clock::now();
    {
      db::TTransaction tr(database, db::kReadCommitted);
      db::ExecuteImmediate(tr, "delete from CALL");
      tr.Commit();
    }
    const auto end = std::chrono::steady_clock::now();
    const auto micros = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
    state.counters["insert_us_per_call"] = micros(deleteStart - insertStart) / static_cast<double>(calls);
    state.counters["delete_us_per_call"] = micros(end - deleteStart) / static_cast<double>(calls);
    state.SetIterationTime(std::chrono::duration<double>(end - insertStart).count());
    database.Close();
    std::filesystem::remove(path);
  }
}

void BM_DayDetailsOneExtension(benchmark::State& state) { Run(state, kDayDetails); }
void BM_MonthTotalsByExtension(benchmark::State& state) { Run(state, kMonthTotals); }
// What start-up and an import run beside the program: compaction of the
// daily totals and the index statistics of CALL.
void BM_RefreshReportData(benchmark::State& state) {
  db::TDatabase database(Database(state.range(0)));
  for (auto _ : state) reports::RefreshReportData(database);
}

void BM_MonthTotalsByExtensionFromCalls(benchmark::State& state) { Run(state, kMonthTotalsFromCalls); }

// The traffic of a month by hour (every call of the month read in order of
// start and swept), starting on day {100, 335} of the year of calls: a
// quarter of the way in, and the last month.
void BM_MonthTrafficByHour(benchmark::State& state) {
  db::TDatabase database(Database(state.range(0)));
  reports::TCallsReportFilters filters;
  const double day = kFirstDay + static_cast<double>(state.range(1));
  filters.FrameDateTime.SetInterval(day, day + 30);
  filters.SetReportType(reports::TReportType::kTraffic);
  reports::TTrafficRequest request;
  request.period = reports::TTrafficPeriod::kHour;
  std::int64_t calls = 0;
  for (auto _ : state) {
    const reports::TTrafficResult result = reports::RunTraffic(database, filters, request);
    calls = result.totals.calls;
    benchmark::DoNotOptimize(result);
  }
  state.counters["calls"] = static_cast<double>(calls);
}
void BM_DayOverlaps(benchmark::State& state) { Run(state, kDayOverlaps); }

// {calls, all rows}
#define DT_REPORT_ARGS ->ArgsProduct({{1000000, 10000000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_DayDetailsOneExtension) DT_REPORT_ARGS;
BENCHMARK(BM_MonthTotalsByExtension)->ArgsProduct({{1000000, 10000000}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MonthTotalsByExtensionFromCalls)->ArgsProduct({{1000000, 10000000}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DayOverlaps) DT_REPORT_ARGS;
BENCHMARK(BM_MonthTrafficByHour)->ArgsProduct({{1000000, 10000000}, {100, 335}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshReportData)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// {trigger, calls}
BENCHMARK(BM_CallWrites)->ArgsProduct({{0, 1}, {100000}})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
