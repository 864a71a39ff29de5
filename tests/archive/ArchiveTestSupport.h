// Shared pieces of the archive tests: a scratch folder, calls that cover
// nulls and empty texts, and the independent writer's fixture files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace archivetest
