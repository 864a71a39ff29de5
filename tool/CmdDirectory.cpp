// dialtrove-tool directory: the extensions or PIN codes as CSV files, for
// offices that keep these lists in spreadsheets.
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "common/Clock.h"
#include "db/Database.h"
#include "reports/DirectoryCsv.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunDirectory(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kDirectory(
    {"directory", "directory --db PATH [--user NAME] export|import [--pin] FILE",
     "Writes the extensions (or PIN codes) as CSV with a header row: code, name, group, money "
     "limit, money left, reset interval (days); import adds new codes and updates existing ones "
     "in one transaction, and a bad row rejects the whole file. FILE - is standard output/input.",
     &RunDirectory});

// Prints the registered usage of "directory", or returns 2 directly when that entry is missing.
int Usage(TToolIo& io) {
  for (const TToolCommand& command : ToolCommands()) {
    if (command.name == "directory") return UsageError(command, io);
  }
  return 2;
}

int RunDirectory(const std::vector<std::string>& args, TToolIo& io) {
  std::string path, user, action, file;
  bool pin = false;
  // --db and --user take the next argument, and --pin may stand anywhere. The first export or
  // import is the action, and one argument after it is the file. Anything else is a usage error,
  // including a second file or a file before the action: "import --pin a.csv" is accepted, "a.csv
  // import" is not.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--db" || args[i] == "--user") && i + 1 < args.size()) {
      (args[i] == "--db" ? path : user) = args[i + 1];
      ++i;
    } else if (args[i] == "--pin") {
      pin = true;
    } else if (action.empty() && (args[i] == "export" || args[i] == "import")) {
      action = args[i];
    } else if (file.empty() && !action.empty()) {
      file = args[i];
    } else {
      return Usage(io);
    }
  }
  if (path.empty() || action.empty() || file.empty()) return Usage(io);
  const reports::TDirectoryKind kind =
      pin ? reports::TDirectoryKind::kPinCodes : reports::TDirectoryKind::kExtensions;
  try {
    if (action == "export") {
      // The export branch opens the database only for its own read.
      db::TDatabase database(ToolConnectParams(path, user));
      const std::string csv = reports::FormatDirectoryCsv(reports::ReadDirectory(database, kind));
      if (file == "-") {
        io.out << csv;
      } else {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << csv;
        // The stream is closed before it is tested, so a failure while flushing the buffered CSV
        // is also reported.
        out.close();
        if (!out) {
          io.err << "dialtrove-tool: cannot write " << file << "\n";
          return 1;
        }
      }
      return 0;
    }
    // The file is read and checked line by line before the database is
    // opened: a file that is no directory is refused without holding it.
    std::vector<reports::TDirectoryCsvRow> rows;
    if (file == "-") {
      rows = reports::ParseDirectoryCsv(io.in);
    } else {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        io.err << "dialtrove-tool: cannot read " << file << "\n";
        return 1;
      }
      rows = reports::ParseDirectoryCsv(in);
    }
    db::TDatabase database(ToolConnectParams(path, user));
    // The current time from common::Now is passed to the import, and its two counts are printed on
    // one line.
    const reports::TDirectoryImport result = reports::ImportDirectory(database, kind, rows, common::Now());
    io.out << result.added << " added, " << result.updated << " updated\n";
    return 0;
  } catch (const reports::TDirectoryCsvError& error) {
    io.err << file << ": " << error.what() << "; nothing was imported\n";
    return 1;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
