// Prepares ".dat" patches for the update tool: scrambles (or unscrambles) files
// in place with the patch key stream.
#include <exception>
#include <ostream>

#include "schemlift/PatchScramble.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunScramble(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kScramble(
    {"scramble", "scramble FILE...",
     "Scrambles each file in place with the update tool's patch key stream; running it again "
     "restores the file (cp 003.sql 003.dat && dialtrove-tool scramble 003.dat).",
     &RunScramble});

int RunScramble(const std::vector<std::string>& args, TToolIo& io) {
  if (args.empty()) {
    io.err << "usage: dialtrove-tool scramble FILE...\n";
    return 2;
  }
  int status = 0;
  for (const std::string& file : args) {
    try {
      schemlift::ScramblePatchFile(file);
    } catch (const std::exception& error) {
      io.err << error.what() << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

}  // namespace tool
