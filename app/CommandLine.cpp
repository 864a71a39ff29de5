/*
 * Turns the main program's arguments into a TCommandLine in one left-to-right pass. Each argument
 * is lowercased and matched against the fixed flags and the four value-taking switches, and a
 * switch consumes the argument after it as its value. Nothing stops parsing: each unknown
 * argument, unknown switch, missing value or bad language adds one warning, in argument order.
 * kUsageText is the text printed for --help.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace app {

namespace {

// The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values,
// which tolower does not accept.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Accepts only a whole non-negative decimal number that fills the entire text, so "30" gives 30,
// while "30s", "-5" or a number too big for int give 0 with no warning.
int ToSeconds(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return 0;
  return value;
}

}  // namespace

const char* const kUsageText =
    "usage: dialtrove [--headless] [-delay SECONDS] [-db PATH] [-host HOST] [-lang bg|en]\n"
    "\n"
    "Dialtrove captures the call records a PBX sends, prices and stores them. With a\n"
    "display it opens the main window; without one, or with --headless, it runs as the\n"
    "capture service (operator messages to standard error and logs/errors.log).\n"
    "\n"
    "  --headless      no window, even with a display\n"
    "  -delay SECONDS  count down before opening the database\n"
    "  -db PATH        open this database file instead of data/DIALTROVE.FDB\n"
    "  -host HOST      open the database on this Firebird server (HOST:PATH)\n"
    "  -lang bg|en     the interface language for this run\n"
    "  --help          print this text and exit\n"
    "\n"
    "Switches may start with \"-\" or \"/\". SIGTERM or Ctrl+C stops the program after\n"
    "storing the pending calls. The command-line tool: dialtrove-tool --help.\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  for (size_t i = 0; i < args.size(); ++i) {
    // Only the lowercased copy is matched, so "-DB" equals "-db"; values are later taken from args
    // unchanged.
    const std::string arg = Lower(args[i]);
    if (arg == "--headless") {
      result.Headless = true;
      continue;
    }
    // Asking for help must never start the capture service.
    if (arg == "--help" || arg == "-help" || arg == "/help" || arg == "-h" || arg == "-?" || arg == "/?") {
      result.Help = true;
      continue;
    }
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      result.Warnings.push_back("Unknown command line argument " + arg);
      continue;
    }
    // Exactly one prefix character is dropped, so "--db" becomes "-db" and is reported as an
    // unknown switch.
    const std::string name = arg.substr(1);
    if (name != "delay" && name != "db" && name != "host" && name != "lang") {
      result.Warnings.push_back("Unknown command line switch " + name);
      continue;
    }
    // An empty next argument counts as missing and is skipped, so it is never read as the next
    // switch.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      result.Warnings.push_back("Missing value for command line switch " + name);
      if (i + 1 < args.size()) ++i;  // the empty value is consumed
      continue;
    }
    const std::string& value = args[++i];
    if (name == "delay") {
      result.Delay = ToSeconds(value);
    } else if (name == "lang") {
      if (value == "bg" || value == "en" || value == "BG" || value == "EN") {
        result.Language = value;
      } else {
        result.Warnings.push_back("Unknown language " + value + " (bg or en)");
      }
    } else if (name == "db") {
      result.Database = value;
    } else {
      result.Host = value;
    }
  }
  return result;
}

}  // namespace app
