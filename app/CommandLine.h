// The main program's command line: switches "delay", "db", "host" and "lang", each
// starting with "-" or "/" and taking the next argument as its value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct TCommandLine {
  int Delay = 0;                    // seconds to count down before opening the database
  std::optional<std::string> Database;
  std::optional<std::string> Host;
  bool Headless = false;            // --headless: no window even with a display
  bool Help = false;                // --help: print the usage and exit
  std::optional<std::string> Language;  // "lang": "bg" or "en" for this run only
  std::vector<std::string> Warnings;  // shown to the operator, in order
};

// Never fails: a bad argument becomes a warning and parsing goes on with the
// next one.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// What "dialtrove --help" prints.
extern const char* const kUsageText;

}  // namespace app
