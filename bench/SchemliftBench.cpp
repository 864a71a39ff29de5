// The update tool's own work per run: the checksum of a metadata script and
// unscrambling a ".dat" patch. (The SQL tool's start dominates a run.)
#include <string>

#include <benchmark/benchmark.h>

#include "schemlift/MetadataChecksum.h"
#include "schemlift/PatchScramble.h"

namespace {

// A metadata script of about the given size, in the extractor's shape.
std::string Script(size_t size) {
  std::string script = "SET SQL DIALECT 3;\n\n/* CREATE DATABASE 'x.fdb' PAGE_SIZE 8192; */\n";
  for (int i = 0; script.size() < size; ++i) {
    script += "/* Table: T" + std::to_string(i) + ", Owner: SYSDBA */\nCREATE TABLE T" + std::to_string(i) +
              " (CODE VARCHAR(12) NOT NULL,\n        NAME VARCHAR(52) NOT NULL,\n        \"LIMIT\" DOUBLE PRECISION);\n";
  }
  return script;
}

void BM_MetadataChecksum(benchmark::State& state) {
  const std::string script = Script(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(schemlift::MetadataChecksum(script));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_MetadataChecksum)->Arg(32 << 10)->Arg(1 << 20);

void BM_ScramblePatch(benchmark::State& state) {
  std::string bytes = Script(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    schemlift::ScramblePatch(bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ScramblePatch)->Arg(32 << 10)->Arg(1 << 20);

}  // namespace
