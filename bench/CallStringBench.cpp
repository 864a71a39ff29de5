// Cost of Parse with the default schema: a matching line (reading the clock
// for the date components the line lacks, or given them), a failing byte
// position (the stream processor tries one at every byte it cannot place), and
// a whole scan over a stream of lines and noise. The computer's own clock is
// in force, as in the program.
#include <benchmark/benchmark.h>

#include <string>

#include "calls/CallString.h"
#include "common/Clock.h"

namespace {

const std::string kLine =
    "160326  1430  0123              0888123456         201      5  2            4 1\r\n";

calls::TCallString DefaultSchema() {
  calls::TCallString schema;
  schema.LoadSchema(calls::kDefaultCallStringSchema);
  return schema;
}

void BM_ParseDefaultLine(benchmark::State& state) {
  const calls::TCallString schema = DefaultSchema();
  calls::TCallData call;
  for (auto _ : state) {
    std::size_t position = 1;
    bool parsed = schema.Parse(kLine, position, call);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseDefaultLine);

// As the stream processor parses: today's date read once for many lines.
void BM_ParseDefaultLineDateGiven(benchmark::State& state) {
  const calls::TCallString schema = DefaultSchema();
  const calls::TCallStringToday today = calls::TCallStringToday::Read();
  calls::TCallData call;
  for (auto _ : state) {
    std::size_t position = 1;
    bool parsed = schema.Parse(kLine, position, call, today);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseDefaultLineDateGiven);

// Every window of two lines but the aligned one fails; the range picks the
// byte offset, so both quick and late failures are measured.
void BM_ParseFailingPosition(benchmark::State& state) {
  const calls::TCallString schema = DefaultSchema();
  const std::string text = kLine + kLine;
  calls::TCallData call;
  const std::size_t start = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::size_t position = start;
    bool parsed = schema.Parse(text, position, call);
    benchmark::DoNotOptimize(parsed);
  }
}
// 2: "60" is no day; 51: day "20", then " 1" is no month.
BENCHMARK(BM_ParseFailingPosition)->Arg(2)->Arg(51);

// What the processor does over a stream that lost its alignment: Parse at
// every byte position of 100 lines with 3 bytes of noise before each.
void BM_ScanMisalignedStream(benchmark::State& state) {
  const calls::TCallString schema = DefaultSchema();
  std::string stream;
  for (int i = 0; i < 100; ++i) stream += "x\r\n" + kLine;
  calls::TCallData call;
  for (auto _ : state) {
    int calls = 0;
    for (std::size_t start = 1; start + schema.RecordLength() <= stream.size() + 1; ++start) {
      std::size_t position = start;
      if (schema.Parse(stream, position, call)) ++calls;
    }
    benchmark::DoNotOptimize(calls);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ScanMisalignedStream);

// For comparison: one read of today's date from the computer's clock.
void BM_ClockToday(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(common::Today());
}
BENCHMARK(BM_ClockToday);

}  // namespace
