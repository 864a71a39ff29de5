/*
 * Lets each command file register commands into one shared list, and the dispatcher run them from
 * the shell. main picks the command named by the first argument, hands it the remaining words with
 * the process's standard streams, and returns its status. Help lists every command sorted by name.
 * Helpers shared by the commands print usage errors (status 2), read a whole stream, and walk
 * record lines.
 */
#include <sys/prctl.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

#include "calls/CallRecordText.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

// A function-local static is built on first use, so registrars in other files work whatever their
// static initialisation order.
std::vector<TToolCommand>& Registry() {
  static std::vector<TToolCommand> commands;
  return commands;
}

void PrintHelp(std::ostream& out) {
  out << "usage: dialtrove-tool COMMAND [ARGUMENTS]\n\n"
         "Runs Dialtrove's logic from the shell. Records are one per line, tab-separated,\n"
         "in storage order: DATETIME DURATION TEL_NUMBER RAW_CHARGE VAT EXT_CODE PIN_CODE\n"
         "PULSES CIRCUIT TRUNK CALL_TYPE; date-times as yyyy-mm-dd hh:nn:ss, an empty\n"
         "field as \\N.\n\nCommands:\n";
  // The registry keeps registration order, which depends on how the files are linked; a sorted
  // copy makes the help stable.
  std::vector<TToolCommand> sorted = ToolCommands();
  std::sort(sorted.begin(), sorted.end(),
            [](const TToolCommand& a, const TToolCommand& b) { return a.name < b.name; });
  for (const TToolCommand& command : sorted) {
    out << "  " << command.usage << "\n      " << command.summary << "\n";
  }
}

}  // namespace

TToolCommandRegistrar::TToolCommandRegistrar(const TToolCommand& command) {
  Registry().push_back(command);
}

const std::vector<TToolCommand>& ToolCommands() { return Registry(); }

int UsageError(const TToolCommand& command, TToolIo& io) {
  io.err << "usage: dialtrove-tool " << command.usage << "\n";
  return 2;
}

std::string ReadAll(std::istream& in) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Line numbers count blank lines too, so the number in an error matches the input line. Each bad
// line adds to the count, and processing carries on.
int ForEachRecordLine(TToolIo& io, const std::function<void(calls::TCallData& call)>& each) {
  std::string line;
  int lineNumber = 0;
  int bad = 0;
  while (std::getline(io.in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string error;
    auto call = calls::ParseCallRecord(line, &error);
    if (!call) {
      io.err << "line " << lineNumber << ": " << error << "\n";
      ++bad;
      continue;
    }
    each(*call);
  }
  return bad == 0 ? 0 : 1;
}

}  // namespace tool

int main(int argc, char** argv) {
  // It may hold the installation's settings key: no core dumps of it.
  ::prctl(PR_SET_DUMPABLE, 0);
  // Unsyncing makes the C++ streams faster; output must then go only through them, not through C
  // stdio.
  std::ios::sync_with_stdio(false);
  tool::TToolIo io{std::cin, std::cout, std::cerr};
  // With no command, help goes to stderr with status 2. An explicit help request goes to stdout
  // with status 0.
  if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h" ||
      std::string_view(argv[1]) == "help") {
    tool::PrintHelp(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  const std::string_view name = argv[1];
  for (const tool::TToolCommand& command : tool::ToolCommands()) {
    if (command.name == name) {
      std::vector<std::string> args(argv + 2, argv + argc);
      // A --help anywhere after the command, even where an option value would go, shows that
      // command's usage and summary instead of running it.
      if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::cout << "usage: dialtrove-tool " << command.usage << "\n" << command.summary << "\n";
        return 0;
      }
      // Output is flushed before returning, so everything written reaches stdout before the
      // process exits.
      const int status = command.run(args, io);
      std::cout.flush();
      return status;
    }
  }
  std::cerr << "dialtrove-tool: unknown command '" << name << "' (see dialtrove-tool --help)\n";
  return 2;
}
