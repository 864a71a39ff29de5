// Database commands: the embedded engine's folder, new databases, settings.
#include <exception>
#include <iostream>
#include <string>

#include "db/EmbeddedEngine.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunFirebirdRoot(const std::vector<std::string>& args, TToolIo& io) {
  if (!args.empty()) return 2;
  try {
    io.out << db::PrepareEmbeddedEngine().string() << "\n";
    return 0;
  } catch (const std::exception& error) {
    io.err << error.what() << "\n";
    return 1;
  }
}

const TToolCommandRegistrar kFirebirdRoot(
    {"firebird-root", "firebird-root",
     "Prepares the embedded engine's shared folder and prints it; a script runs "
     "export FIREBIRD=$(dialtrove-tool firebird-root) before isql-fb.",
     &RunFirebirdRoot});

}  // namespace

}  // namespace tool
