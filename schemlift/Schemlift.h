// The update tool: identifies a database's schema version by the checksum of
// its metadata and brings it to a wanted version with patch scripts. The
// metadata extractor and the script runner are the database's interactive
// SQL tool (isql-fb), started through ExecExtern; the tool itself never
// attaches to the database.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace schemlift {

// Exit codes.
enum : int {
  kExitSuccess = 0,
  kExitFailed = 1,
  kExitNoDatabase = 2,
  kExitNoPatches = 3,
  kExitAlreadyThere = 4,
  kExitNoChecksum = 5,
  kExitUnknownVersion = 6,
  kExitUsage = 255,
};

struct TSchemliftSetup {
  // The folder holding "Patches" and, optionally, the SQL tool "isql-fb"
  // (else the one on PATH is used).
  std::filesystem::path toolFolder;
  // The program's file name without extension, for the usage text.
  std::string ownName = "schemlift";
};

// Runs the tool with its arguments (without the program name). Normal
// messages go to out, failures to err. Returns the exit code.
int RunSchemlift(const std::vector<std::string>& args, const TSchemliftSetup& setup, std::ostream& out,
                 std::ostream& err);

}  // namespace schemlift
