// Reading report presets: a shipped-size preset, and a file of about 1 MB
// with 100,000 keys in one section (what a damaged or hostile preset in the
// reports folder may hold). Loading happens on the window's thread.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "reports/ReportPreset.h"

namespace {

std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("dt-preset-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ManyKeys(int keys) {
  std::string text = "[DetailsReport]\n";
  for (int i = 0; i < keys; ++i) text += "f" + std::to_string(i) + "=0\n";
  return text;
}

std::string Ordinary() {
  reports::TReportLayoutSetup layout;
  reports::TIniText ini;
  reports::WriteLayout(layout, ini);
  return ini.Text();
}

void Load(benchmark::State& state, const std::string& text) {
  const std::filesystem::path path = WriteFile(std::to_string(text.size()), text);
  reports::TReportLayoutSetup layout;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reports::LoadPresetFile(path, layout, [](std::string_view) {}));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  std::filesystem::remove(path);
}

void BM_LoadOrdinaryPreset(benchmark::State& state) { Load(state, Ordinary()); }
BENCHMARK(BM_LoadOrdinaryPreset)->Unit(benchmark::kMicrosecond);

void BM_LoadPresetOfManyKeys(benchmark::State& state) { Load(state, ManyKeys(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LoadPresetOfManyKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ini reader alone, without the preset caps: linear in the keys.
void BM_ParseIniText(benchmark::State& state) {
  const std::string text = ManyKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(reports::TIniText::Parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseIniText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
