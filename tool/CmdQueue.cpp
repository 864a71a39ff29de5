// The stored command queue of a stopped installation, one command a line in
// queue order: the encoded command, a tab, the retries left, a tab, its
// description.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "db/Database.h"
#include "pbx/CodeDescriber.h"
#include "pbx/CommandEncoding.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunQueue(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kQueue(
    {"queue", "queue --db PATH [--user NAME] [--driver Modem|DefinitySerialTerminal|SiemensTcpTerminal]",
     "Prints a driver's stored PBX command queue (default the modem's): command, retries left, description.",
     &RunQueue});

// Finds the registered "queue" command to print its usage. Returns 2 if it is not registered.
int Usage(TToolIo& io) {
  for (const TToolCommand& command : ToolCommands()) {
    if (command.name == "queue") return UsageError(command, io);
  }
  return 2;
}

int RunQueue(const std::vector<std::string>& args, TToolIo& io) {
  std::string path;
  std::string user;
  std::string driver(pbx::kModemSection);
  // Options come strictly in pairs: an odd count or an unknown name gives the usage message. The
  // next argument is always taken as the value, so "--db --user" sets the path to "--user".
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(io);
    if (args[i] == "--db") {
      path = args[i + 1];
    } else if (args[i] == "--user") {
      user = args[i + 1];
    } else if (args[i] == "--driver") {
      driver = args[i + 1];
    } else {
      return Usage(io);
    }
  }
  // Each known driver section selects the letter set passed to SelectCommandsSql, which picks that
  // driver's stored commands. Any other name prints an error followed by the usage.
  std::string_view letters;
  if (driver == pbx::kModemSection) {
    letters = pbx::kModemLetters;
  } else if (driver == pbx::kDefinitySection) {
    letters = pbx::kDefinityLetters;
  } else if (driver == pbx::kSiemensSection) {
    letters = pbx::kSiemensLetters;
  } else {
    io.err << "dialtrove-tool: unknown driver " << driver << "\n";
    return Usage(io);
  }
  // --db is required. It is checked only after the driver, so an unknown driver is reported first.
  if (path.empty()) return Usage(io);
  try {
    db::TDatabase database(ToolConnectParams(path, user));
    std::vector<pbx::TQueueEntry> entries;
    {
      db::TTransactionParams params = db::kReadCommitted;
      params.readOnly = true;
      db::TTransaction transaction(database, params);
      db::TStatement select(transaction, pbx::SelectCommandsSql(letters));
      select.Execute();
      while (select.Fetch()) entries.push_back(pbx::ParseStoredCommand(db::AsString(select.Field(0))));
      transaction.Commit();
    }
    pbx::TDatabaseDescriber describer(database);
    for (const pbx::TQueueEntry& entry : entries) {
      std::string error;
      // The error text filled by DescribeCommand is not printed; only the description goes into
      // the third column.
      const std::string description = pbx::DescribeCommand(entry.command, describer, error);
      io.out << entry.command << '\t' << entry.retries << '\t' << description << "\n";
    }
    database.Close();
    return 0;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
