// dialtrove-tool subcommands. Each Cmd*.cpp file registers its commands with a
// static TToolCommandRegistrar; main() dispatches on the first argument.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace calls {
struct TCallData;
}

namespace tool {

struct TToolIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// Returns the process exit status. args are the words after the subcommand.
using TToolRun = int (*)(const std::vector<std::string>& args, TToolIo& io);

struct TToolCommand {
  std::string_view name;
  std::string_view usage;    // e.g. "schema TEXT"
  std::string_view summary;  // one line for --help
  TToolRun run;
};

class TToolCommandRegistrar {
 public:
  explicit TToolCommandRegistrar(const TToolCommand& command);
};

const std::vector<TToolCommand>& ToolCommands();

// Prints "usage: dialtrove-tool <usage>" on err and returns 2.
int UsageError(const TToolCommand& command, TToolIo& io);

// Reads the whole stream as bytes.
std::string ReadAll(std::istream& in);

// Reads record lines from io.in and hands each call to `each`; blank lines and
// a trailing CR are skipped, malformed lines are reported on io.err as
// "line N: ..." and skipped. Returns 0 when every line parsed, else 1.
int ForEachRecordLine(TToolIo& io, const std::function<void(calls::TCallData& call)>& each);

}  // namespace tool
