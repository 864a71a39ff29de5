// Memory and time of reading hostile archive files: each is checked as
// `dialtrove-tool archive check` does (check) and imported by TADM in the
// reporter role into an empty database (import).
//
//   empty_strings_directory  three calls, and an "EXTENSION" entry of 256 MiB
//                            of empty strings (a quarter of a megabyte on disk)
//   three_huge_call_entries  three call entries of 261 MB each: 14 million
//                            records of a date-time and nulls, counted by the
//                            header (a few megabytes on disk)
//   many_full_call_entries   ten call entries just under the entry limit:
//                            1.4 million such records, counted by the header
//                            (an archive that reads; the count is what is large)
//
//   ArchiveHostileBench [--folder=DIR] [benchmark flags]
//
// --folder keeps the files there (for measuring other builds of the tool on
// them); by default they go to a temporary folder that is removed. Each run
// reports its seconds, the resident memory growth at its peak
// (peak_rss_growth_MB: VmHWM after the run less VmRSS before it, the peak
// reset first), the file size and, as its label, the outcome.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/ADM.h"
#include "archive/ArchiveFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/db/TempDatabase.h"

namespace {

std::string gFolderOption;

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Entries sharing their bytes: the big ones are written from one buffer.
void WriteShared(const std::string& path, const std::vector<std::pair<std::string, const std::string*>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) std::abort();
  const std::string key = "hostile archive key ";
  const std::string password = archive::ArchivePassword(key);
  zip_set_archive_comment(zip, key.data(), static_cast<zip_uint16_t>(key.size()));
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) std::abort();
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password.c_str());
  }
  if (zip_close(zip) != 0) std::abort();
}

std::string TinyRecords(std::size_t count) {
  calls::TCallData call;
  call.DateTime = 46000.5;
  return archivetest::CallRecords(std::vector<calls::TCallData>(count, call));
}

std::string TinyHeader(std::int64_t count) {
  archive::TArchiveHeader header = archivetest::HeaderOf({});
  header.callCount = static_cast<std::int32_t>(count);
  return archive::EncodeHeader(header);
}

struct TFiles {
  std::filesystem::path folder;
  bool remove = false;
  std::map<std::string, std::string> paths;
  ~TFiles() {
    if (remove) std::filesystem::remove_all(folder);
  }
};

TFiles& Files() {
  static TFiles files = [] {
    TFiles made;
    if (gFolderOption.empty()) {
      made.folder = dbtest::MakeTempFolder();
      made.remove = true;
    } else {
      made.folder = gFolderOption;
      std::filesystem::create_directories(made.folder);
    }
    const std::string empty;
    {
      std::vector<calls::TCallData> three;
      for (int i = 1; i <= 3; ++i) three.push_back(archivetest::SampleCall(i * 4 + 1));
      const std::string records = archivetest::CallRecords(three);
      const std::string directory(256u << 20, '\0');
      const std::string config = archive::EncodeHeader(archivetest::HeaderOf(three));
      const std::string path = (made.folder / "empty_strings_directory.dtz").string();
      WriteShared(path, {{"CALL001", &records}, {"EXTENSION", &directory}, {"PIN_CODE", &empty}, {"config", &config}});
      made.paths["empty_strings_directory"] = path;
    }
    {
      const std::size_t perEntry = 4666666;  // 261 MB of 56-byte records
      const std::string records = TinyRecords(perEntry);
      const std::string config = TinyHeader(3 * static_cast<std::int64_t>(perEntry));
      const std::string path = (made.folder / "three_huge_call_entries.dtz").string();
      WriteShared(path, {{"CALL001", &records}, {"CALL002", &records}, {"CALL003", &records},
                         {"EXTENSION", &empty}, {"PIN_CODE", &empty}, {"config", &config}});
      made.paths["three_huge_call_entries"] = path;
    }
    {
      const std::size_t perEntry = 140000;  // 7.84 MB, under the entry limit
      const std::string records = TinyRecords(perEntry);
      const std::string config = TinyHeader(10 * static_cast<std::int64_t>(perEntry));
      std::vector<std::pair<std::string, const std::string*>> entries;
      for (int i = 1; i <= 10; ++i) entries.emplace_back(archive::CallEntryName(i), &records);
      entries.emplace_back("EXTENSION", &empty);
      entries.emplace_back("PIN_CODE", &empty);
      entries.emplace_back("config", &config);
      const std::string path = (made.folder / "many_full_call_entries.dtz").string();
      WriteShared(path, entries);
      made.paths["many_full_call_entries"] = path;
    }
    return made;
  }();
  return files;
}

void Report(benchmark::State& state, const std::string& path, double seconds, long before, const std::string& outcome) {
  state.SetIterationTime(seconds);
  state.counters["seconds"] = seconds;
  state.counters["peak_rss_growth_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
  state.counters["file_MB"] = std::filesystem::file_size(path) / 1048576.0;
  std::string label = outcome;
  for (char& c : label) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  state.SetLabel(label);
}

void BM_Check(benchmark::State& state, const char* name) {
  const std::string path = Files().paths.at(name);
  for (auto _ : state) {
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
      const archive::TArchiveSummary summary = archive::CheckArchive(path);
      outcome = "read " + std::to_string(summary.totals.count) + " calls";
    } catch (const std::exception& error) {
      outcome = error.what();
    }
    Report(state, path, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), before,
           outcome);
  }
}

void BM_Import(benchmark::State& state, const char* name) {
  const std::string path = Files().paths.at(name);
  for (auto _ : state) {
    dbtest::TTempDatabase target;
    db::TDatabase database = target.Connect();
    runtime::TOperatorMessages messages;
    runtime::TScriptedQuestions questions({true});
    const std::filesystem::path logs = dbtest::MakeTempFolder();
    {
      archive::TADM adm(archive::TADMLinks{.database = database,
                                           .messages = messages,
                                           .questions = questions,
                                           .isReporter = [] { return true; },
                                           .receivers = nullptr,
                                           .scheduler = nullptr,
                                           .settings = nullptr,
                                           .archivesFolder = logs.string(),
                                           .logsFolder = logs.string(),
                                           .postToMain = [](std::function<void()> work) { work(); },
                                           .processEvents = {},
                                           .listChanged = {}});
      ResetPeak();
      const long before = StatusKb("VmRSS:");
      const auto start = std::chrono::steady_clock::now();
      adm.ImportFile(path, std::nullopt);
      const std::string outcome = adm.LastResult().ok ? "imported " + std::to_string(adm.LastResult().calls) + " calls"
                                                      : adm.LastResult().message;
      Report(state, path, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), before,
             outcome);
      adm.WaitForSweeps();
    }
    std::filesystem::remove_all(logs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--folder=", 9) == 0) {
      gFolderOption = argv[i] + 9;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  for (const char* name : {"empty_strings_directory", "three_huge_call_entries", "many_full_call_entries"}) {
    benchmark::RegisterBenchmark((std::string("check/") + name).c_str(), BM_Check, name)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark((std::string("import/") + name).c_str(), BM_Import, name)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
