// Costs of the runtime services on hot paths: the digest, one log line (the
// writer opens and closes the file each time), scheduling and cancelling, and
// a live-log message with no display attached.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/SchedulerThread.h"
#include "runtime/TextDigest.h"

namespace {

namespace fs = std::filesystem;

void BM_TextDigest(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(runtime::TextDigest(text));
}
BENCHMARK(BM_TextDigest)->Arg(8)->Arg(1024);

fs::path BenchFile(const char* name) {
  return fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".log");
}

void BM_LogWriteLine(benchmark::State& state) {
  const fs::path file = BenchFile("dt-bench-log");
  runtime::TLog log(file.string(), true);
  const std::string line(80, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(log.Write(line));
  fs::remove(file);
}
BENCHMARK(BM_LogWriteLine);

void BM_LiveLogMessage(benchmark::State& state) {
  const fs::path file = BenchFile("dt-bench-errors");
  runtime::TOperatorMessages messages(file.string());
  for (auto _ : state) messages.LiveLog("Serial port COM1 could not be opened.");
  fs::remove(file);
}
BENCHMARK(BM_LiveLogMessage);

// "flush_calls" is scheduled after every first pending call: replace one name
// among a few other pending events.
void BM_ScheduleReplace(benchmark::State& state) {
  runtime::TSchedulerThread scheduler;  // not started: only the list work
  for (int i = 0; i < 4; ++i) scheduler.ScheduleIn("other" + std::to_string(i), 3'600'000, {});
  for (auto _ : state) scheduler.ScheduleIn("flush_calls", 5000, [] {});
}
BENCHMARK(BM_ScheduleReplace);

}  // namespace
