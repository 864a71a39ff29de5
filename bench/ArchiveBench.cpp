// Archiving and importing a large number of calls on the embedded engine:
//
//   create                   TADM builds the archive of every call (count,
//                            read, write; then the delete while the file is
//                            finished, flushed and read back; record,
//                            commit), receiver role; then waits for the
//                            sweep of the deleted calls (sweep_s)
//   first_read_after_create  a new connection counts the archived interval
//                            (what the first report after an archive pays)
//   import                   TADM imports that file into an empty database,
//                            reporter role
//
//   ArchiveBench [--calls=N] [benchmark flags]     (N defaults to 1000000)
//
// Each run reports its seconds, calls per second, the resident memory growth
// at the peak of the run (peak_rss_growth_MB: VmHWM after the run less VmRSS
// before it; the peak is reset first) and the file size.
//
// With ARCHIVE_BENCH_STEPS set, each step is printed with the seconds since
// the run began, the process's CPU seconds and its count of write calls
// (/proc/self/io syscw). With forced writes every database page write is
// synchronous, so that count, not the CPU, mostly decides the time on a slow
// disk. ARCHIVE_BENCH_NO_FORCED_WRITES runs both databases without them, to
// see the engine's own share (what a disk with quick flushes would give).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "archive/ADM.h"
#include "archive/ArchiveFile.h"
#include "calls/Inserter.h"
#include "db/Database.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/db/TempDatabase.h"

namespace {

int gCalls = 1000000;

long StatusKb(const char* key, const char* file = "/proc/self/status") {
  std::ifstream status(file);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

calls::TCallData BenchCall(int n) {
  calls::TCallData call;
  call.DateTime = 46000 + n / 100000.0;
  call.Duration = 6 * (1 + n % 300);
  call.Phone = "0888" + std::to_string(100000 + n % 900000);
  call.RawCharge = 0.01 * (n % 700);
  call.Vat = 0.002 * (n % 700);
  call.Extension = std::to_string(200 + n % 50);
  if (n % 4 == 0) call.PinCode = std::to_string(1000 + n % 20);
  call.Pulses = n % 11;
  call.Circuit = n % 30;
  call.Trunk = n % 8;
  call.CallType = n % 3 ? "O" : "I";
  return call;
}

void Fill(db::TDatabase& database, int count) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement extension(transaction, calls::kForceExtensionSql);
  db::TStatement pin(transaction, calls::kForcePinCodeSql);
  db::TStatement insert(transaction, calls::kInsertCallSql);
  for (int i = 0; i < 50; ++i) calls::ForceCode(extension, std::to_string(200 + i), "Sales", "Office");
  for (int i = 0; i < 20; ++i) calls::ForceCode(pin, std::to_string(1000 + i), "Sales", "Owner");
  for (int n = 0; n < count; ++n) {
    calls::BindCallParams(insert, BenchCall(n));
    insert.Execute();
    if (n % 10000 == 9999) transaction.CommitRetaining();
  }
  transaction.Commit();
}

// With ARCHIVE_BENCH_STEPS set, prints each step ("Counting calls...",
// "Verifying...", ...) with seconds, CPU seconds and write calls so far.
class TStepSink final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view) override {}
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view joined) override {
    if (!std::getenv("ARCHIVE_BENCH_STEPS")) return;
    std::string step(joined);
    const std::size_t percent = step.find('%');
    if (percent != std::string::npos && percent >= 2) {
      const std::size_t begin = step.rfind(' ', percent - 2) + 1;
      step.erase(begin, percent + 1 - begin);
    }
    while (!step.empty() && step.back() == ' ') step.pop_back();
    if (step == last) return;
    last = step;
    std::fprintf(stderr, "%7.2f s  cpu %6.2f s  writes %7ld  %s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 ProcessCpuSeconds(), StatusKb("syscw:", "/proc/self/io"), step.c_str());
  }
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string last;
};

struct TBench {
  dbtest::TTempDatabase source;
  dbtest::TTempDatabase target;
  std::filesystem::path folder = dbtest::MakeTempFolder();
  std::string file = (folder / "bench.dtz").string();
  bool filled = false;
  ~TBench() { std::filesystem::remove_all(folder); }
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

archive::TADMLinks Links(db::TDatabase& database, runtime::TOperatorMessages& messages,
                         runtime::IOperatorQuestions& questions, bool reporter, const std::string& logs) {
  return archive::TADMLinks{.database = database,
                            .messages = messages,
                            .questions = questions,
                            .isReporter = [reporter] { return reporter; },
                            .receivers = nullptr,
                            .scheduler = nullptr,
                            .settings = nullptr,
                            .archivesFolder = logs,
                            .logsFolder = logs,
                            .postToMain = [](std::function<void()> work) { work(); },
                            .processEvents = {},
                            .listChanged = {}};
}

void BM_Create(benchmark::State& state) {
  TBench& bench = Bench();
  if (!bench.filled) {
    const auto start = std::chrono::steady_clock::now();
    // Filled without forced writes (quicker), archived with them as in use.
    db::SetForcedWrites(bench.source.Params(), false);
    {
      db::TDatabase filling = bench.source.Connect();
      Fill(filling, gCalls);
    }
    if (!std::getenv("ARCHIVE_BENCH_NO_FORCED_WRITES")) db::SetForcedWrites(bench.source.Params(), true);
    bench.filled = true;
    std::fprintf(stderr, "filled %d calls in %.1f s\n", gCalls,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  db::TDatabase database = bench.source.Connect();
  runtime::TOperatorMessages messages;
  TStepSink steps;
  messages.AddSink(&steps);
  runtime::TScriptedQuestions questions;
  for (auto _ : state) {
    steps.start = std::chrono::steady_clock::now();
    std::filesystem::remove(bench.file);
    archive::TADM adm(Links(database, messages, questions, false, bench.folder.string()));
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    adm.CreateArchive("bench", true, 0, 99999, {}, bench.file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!adm.LastResult().ok) state.SkipWithError(adm.LastResult().message.c_str());
    state.counters["seconds"] = seconds;
    state.counters["calls_per_s"] = adm.LastResult().calls / seconds;
    state.counters["peak_rss_growth_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
    state.counters["file_MB"] = std::filesystem::file_size(bench.file) / 1048576.0;
    // The deleted calls' old versions, removed on the sweeper's thread.
    const auto sweepStart = std::chrono::steady_clock::now();
    state.counters["sweeps"] = adm.WaitForSweeps();
    state.counters["sweep_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - sweepStart).count();
    state.counters["writes_after_sweep"] = StatusKb("syscw:", "/proc/self/io");
  }
  messages.RemoveSink(&steps);
}

// The first reader of the archived interval after the delete: it meets the
// deleted records (and, with cooperative garbage collection, removes them).
void BM_FirstRead(benchmark::State& state) {
  TBench& bench = Bench();
  if (!bench.filled) {
    state.SkipWithError("no archive: run create first");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    db::TDatabase database = bench.source.Connect();
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement count(transaction, "select count(*) from CALL where DATETIME between 0 and 99999");
    count.Execute();
    const std::int64_t left = count.Fetch() ? db::AsInteger(count.Field(0)).value_or(-1) : -1;
    count.Close();
    transaction.Commit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (left != 0) state.SkipWithError("calls left after the archive");
    state.counters["seconds"] = seconds;
  }
}

void BM_Import(benchmark::State& state) {
  TBench& bench = Bench();
  if (!std::filesystem::exists(bench.file)) {
    state.SkipWithError("no archive: run create first");
    return;
  }
  if (std::getenv("ARCHIVE_BENCH_NO_FORCED_WRITES")) db::SetForcedWrites(bench.target.Params(), false);
  db::TDatabase database = bench.target.Connect();
  runtime::TOperatorMessages messages;
  TStepSink steps;
  messages.AddSink(&steps);
  runtime::TScriptedQuestions questions;
  for (auto _ : state) {
    steps.start = std::chrono::steady_clock::now();
    questions.Push(true);
    archive::TADM adm(Links(database, messages, questions, true, bench.folder.string()));
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    adm.ImportFile(bench.file, std::nullopt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!adm.LastResult().ok) state.SkipWithError(adm.LastResult().message.c_str());
    state.counters["seconds"] = seconds;
    state.counters["calls_per_s"] = adm.LastResult().calls / seconds;
    state.counters["peak_rss_growth_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
  }
  messages.RemoveSink(&steps);
}

BENCHMARK(BM_Create)->Name("create")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstRead)->Name("first_read_after_create")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Import)->Name("import")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--calls=", 8) == 0) {
      gCalls = std::atoi(argv[i] + 8);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
