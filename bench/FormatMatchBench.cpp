// Cost of "Match against file...": every ready format scanning a full sample
// (200 lines within 64 KB) the way the stream processor scans, once on lines
// of one of them and once on lines none of them reads. The window waits for
// this on the main thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calls/FormatMatch.h"
#include "calls/FormatPresets.h"

namespace {

std::vector<calls::TFormatCandidate> Presets() {
  std::vector<calls::TFormatCandidate> candidates;
  for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
    candidates.push_back({std::string(preset.name), std::string(preset.text)});
  }
  return candidates;
}

std::string Lines(const std::string& line) {
  std::string text;
  while (text.size() + line.size() <= calls::kMatchSampleBytes) text += line;
  return text;
}

void BM_MatchPresets(benchmark::State& state) {
  const std::vector<calls::TFormatCandidate> candidates = Presets();
  // 0: Mitel standard records; 1: lines of another layout of the same width.
  const std::string capture =
      state.range(0) == 0
          ? Lines(" 06/28 02:35P 00:12:05 2201      918005551234              A            "
                  "4711         001  \r\n")
          : Lines(std::string(88, 'x') + "\r\n");
  for (auto _ : state) {
    std::vector<calls::TFormatMatch> matches = calls::MatchFormats(capture, candidates);
    benchmark::DoNotOptimize(matches);
  }
  state.SetLabel(std::to_string(candidates.size()) + " formats");
}
BENCHMARK(BM_MatchPresets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
