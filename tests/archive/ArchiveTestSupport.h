// Shared pieces of the archive tests: a scratch folder, calls that cover
// nulls and empty texts, and the independent writer's fixture files.
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "calls/CallData.h"

namespace archivetest {

class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dialtrove-archive-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Call i of a varied set: every fourth has null texts and numbers, every
// fourth (shifted) empty texts; extensions and PIN codes repeat.
inline calls::TCallData SampleCall(int i) {
  calls::TCallData call;
  call.DateTime = 46000.0 + i / 1000.0;
  call.RawString.clear();
  switch (i % 4) {
    case 0:  // nulls everywhere they are allowed
      break;
    case 1:  // empty texts, zero numbers
      call.Duration = 0;
      call.Phone = "";
      call.RawCharge = 0;
      call.Vat = 0;
      call.Extension = "10" + std::to_string(i % 7);
      call.PinCode = "";
      call.Pulses = 0;
      call.Circuit = 0;
      call.Trunk = 0;
      call.CallType = "";
      break;
    default:
      call.Duration = 17 + i % 300;
      call.Phone = "0888" + std::to_string(100000 + i);
      call.RawCharge = 0.0123 * (i % 50);
      call.Vat = 0.002 * (i % 50);
      call.Extension = "10" + std::to_string(i % 7);
      call.PinCode = "77" + std::to_string(i % 3);
      call.Pulses = i % 9;
      call.Circuit = i % 5;
      call.Trunk = -(i % 3);
      call.CallType = i % 2 ? "O" : "Иx";
      break;
  }
  return call;
}

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the independent writer into folder; false when python3 or zip is missing.
inline bool MakeIndependentArchives(const std::filesystem::path& folder) {
  if (!HaveProgram("python3") || !HaveProgram("zip")) return false;
  const char* source = std::getenv("DIALTROVE_TEST_SOURCE");
  const std::string script =
      std::string(source ? source : ".") + "/tests/archive/make_archives.py";
  return std::system(("python3 '" + script + "' '" + folder.string() + "'").c_str()) == 0;
}

// Entries of an archive file, by name, as their bytes.
using TEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a file as the archive writer does (the key as comment, every entry
// deflated and encrypted under the key's password) with the entries' bytes as
// given, so a test can build any archive, hostile ones too.
inline void WriteRawArchive(const std::string& path, const TEntries& entries,
                            const std::string& key = "hostile archive key ") {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create " + path);
  const std::string password = archive::ArchivePassword(key);
  bool ok = zip_set_archive_comment(zip, key.data(), static_cast<zip_uint16_t>(key.size())) == 0;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      ok = false;
      break;
    }
    ok = ok && zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) == 0 &&
         zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password.c_str()) == 0;
  }
  if (!ok) {
    zip_discard(zip);
    throw std::runtime_error("cannot write " + path);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot close " + path);
}

// The records of the calls, as a call entry holds them.
inline std::string CallRecords(const std::vector<calls::TCallData>& calls,
                               archive::TTextEncoding encoding = archive::TTextEncoding::kCp1251) {
  std::string data;
  archive::TFieldWriter writer(data, encoding);
  for (const calls::TCallData& call : calls) archive::WriteCallRecord(writer, call);
  return data;
}

// A header whose count and totals are those of the calls.
inline archive::TArchiveHeader HeaderOf(const std::vector<calls::TCallData>& calls) {
  archive::TCallTotals totals;
  for (const calls::TCallData& call : calls) totals.Add(call);
  archive::TArchiveHeader header;
  header.created = 46010.5;
  header.fromDate = 46000;
  header.toDate = 46001;
  header.callCount = static_cast<std::int32_t>(totals.count);
  header.totalDuration = static_cast<std::int32_t>(totals.duration);
  header.totalRawCharge = totals.rawCharge;
  header.totalVat = totals.vat;
  header.totalPulses = static_cast<std::int32_t>(totals.pulses);
  header.comment = "hostile";
  return header;
}

}  // namespace archivetest
