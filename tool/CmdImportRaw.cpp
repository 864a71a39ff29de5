// Replays raw PBX data (day files) through the call stream processor, the
// tariff script and the call inserter into a database, with the database's own
// charging settings: how calls received while the database was unavailable
// are recovered, or history is loaded. No block commands are queued.
//
// The account is --user NAME (else $ISC_USER, else DIALTROVE); the client
// library reads the password from $ISC_PASSWORD.
#include <QCoreApplication>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/CallStreamLinks.h"
#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "calls/Inserter.h"
#include "db/Database.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/SchedulerThread.h"
#include "alerts/AlertWorker.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"
#include "tool/ToolStandIns.h"

namespace tool {

namespace {

int RunImportRaw(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kImportRawCommand{
    "import-raw",
    "import-raw --db PATH [--user NAME] [--schema TEXT] [--script FILE] [--dump DIR] FILE...",
    "Replays raw PBX data files through the call stream processor, the tariff script and the "
    "call inserter into the database, charging as its settings say; the schema and the script "
    "are the database's unless given. Prints how many calls were stored and how many bytes "
    "went to \"invalid.txt\" in DIR (default dump/), where the day file also goes.",
    &RunImportRaw};
const TToolCommandRegistrar kImportRawRegistrar(kImportRawCommand);

std::uintmax_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// Returns nullopt when the file cannot be opened or the read fails badly. An empty file gives an
// empty string.
std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes = ReadAll(in);
  if (in.bad()) return std::nullopt;
  return bytes;
}

int RunImportRaw(const std::vector<std::string>& args, TToolIo& io) {
  std::string path;
  std::string user;
  std::optional<std::string> schema;
  std::optional<std::string> scriptFile;
  std::string dump = "dump";
  std::vector<std::string> files;
  // Each value option takes the next argument, and a repeated option keeps its last value. A lone
  // "-" counts as a file; any other word starting with '-' is a usage error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--db" || arg == "--user" || arg == "--schema" || arg == "--script" ||
        arg == "--dump") {
      if (i + 1 == args.size()) return UsageError(kImportRawCommand, io);
      const std::string& value = args[++i];
      if (arg == "--db") path = value;
      if (arg == "--user") user = value;
      if (arg == "--schema") schema = value;
      if (arg == "--script") scriptFile = value;
      if (arg == "--dump") dump = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(kImportRawCommand, io);
    } else {
      files.push_back(arg);
    }
  }
  if (path.empty() || files.empty()) return UsageError(kImportRawCommand, io);
  // A schema given on the command line is checked before anything is opened. It must load and give
  // a record length other than zero.
  if (schema) {
    calls::TCallString check;
    if (!check.LoadSchema(*schema) || check.RecordLength() == 0) {
      io.err << calls::kInvalidSchemaText << "\n";
      return 1;
    }
  }
  std::optional<std::string> script;
  if (scriptFile) {
    script = ReadFileBytes(*scriptFile);
    if (!script) {
      io.err << "dialtrove-tool import-raw: cannot read " << *scriptFile << "\n";
      return 1;
    }
  }
  // Read whole before anything is written: an input may be the very day file
  // the processor appends to.
  std::vector<std::string> inputs;
  for (const std::string& file : files) {
    std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
      io.err << "dialtrove-tool import-raw: cannot read " << file << "\n";
      return 1;
    }
    inputs.push_back(std::move(*bytes));
  }

  // The error_code overload is used, so a folder that cannot be created does not throw here.
  std::error_code folderError;
  std::filesystem::create_directories(dump, folderError);
  const std::filesystem::path invalidPath = std::filesystem::path(dump) / "invalid.txt";
  // The size before the run is kept so that only the bytes this run adds to invalid.txt are
  // reported.
  const std::uintmax_t invalidBefore = FileSize(invalidPath);

  // RunInMain needs a main thread with an executor; this thread is it.
  int argc = 1;
  char name[] = "dialtrove-tool";
  char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> application;
  // Created only when none exists, so a caller already running a Qt application keeps its own.
  if (!QCoreApplication::instance()) application.emplace(argc, argv);
  runtime::TOperatorMessages messages;
  runtime::TConsoleSink console(io.err);
  messages.AddSink(&console);
  std::int64_t stored = 0;
  int status = 0;
  try {
    runtime::TExecutor executor(&messages);
    db::TDatabase database(ToolConnectParams(path, user));
    {
      runtime::TIBIniFile settings(database);
      // The database's stored schema is used only when --schema was not given.
      if (!schema) schema = settings.ReadString("Receiver", "schema_text", "");
      const calls::TInserterSettings charging = calls::ReadInserterSettings(settings);
      // The scheduler is started before the events wrapper that uses it, and is stopped only after
      // the inserter's block has ended.
      runtime::TSchedulerThread scheduler;
      scheduler.Start();
      calls::TSchedulerEvents events(scheduler);
      {
        // The alert rules watch imported calls as they watch captured ones
        // (no PBX here: a block is not sent); "alerts.log" goes to the
        // installation's logs when the database is one's.
        const std::filesystem::path dbFile(path);
        // For base/data/calls.fdb with a folder base/logs, the log is base/logs/alerts.log.
        // Otherwise alerts.log goes beside the database file.
        const std::filesystem::path logs = dbFile.parent_path().filename() == "data" &&
                                                   std::filesystem::is_directory(dbFile.parent_path().parent_path() / "logs")
                                               ? dbFile.parent_path().parent_path() / "logs"
                                               : dbFile.parent_path();
        alerts::TAlertWorker alertWorker(alerts::TAlertLinks{.params = database.Params(),
                                                             .messages = messages,
                                                             .alertsLogPath = (logs / "alerts.log").string(),
                                                             .blocker = nullptr,
                                                             .mailQueued = {}});
        // The worker is started before the inserter is built, because the inserter reports each
        // commit to it.
        alertWorker.Begin();
        // No settings store: the database's settings are read, never written.
        calls::TIDM inserter({.mainDatabase = database,
                              .scheduler = events,
                              .messages = messages,
                              .settings = nullptr,
                              .blocker = nullptr,
                              .dumpFolder = dump,
                              .committed = &alertWorker});
        // Charging comes from the settings read above. UseTariffScript is called only when
        // --script was given.
        inserter.SetExtensionCharging(charging.extensionCharging);
        inserter.SetCodeCharging(charging.codeCharging);
        inserter.SetVatPerMille(charging.vatPerMille);
        inserter.SetInterval(charging.maxInterval);
        inserter.SetCapacity(charging.maxRecordCount);
        if (script) inserter.UseTariffScript(*script);

        {
          // The processor's block closes before Flush, so all feeding has finished before the
          // inserter writes what is left.
          TOfflineProcessor offline(inserter, messages, dump);
          offline.Processor().LoadStoredSchema(*schema);
          for (const std::string& input : inputs) {
            // Each input is fed in pieces of kChunkSize bytes, as a live stream arrives; the last
            // piece of a file may be shorter.
            for (std::size_t at = 0; at < input.size(); at += kChunkSize) {
              offline.Feed(std::string_view(input).substr(at, kChunkSize));
            }
          }
        }
        inserter.Flush();
        // The count is taken after Flush, so calls that were still buffered are included. The
        // worker is stopped after that, so it is still running when the last commits are reported.
        stored = inserter.StoredCount();
        alertWorker.StopAndJoin();
      }
      // The scheduler is stopped only here, after the inner block that held the worker and the
      // inserter has ended.
      scheduler.Stop(5000);
    }
    database.Close();
  } catch (const db::TDbError& error) {
    io.err << calls::kDatabaseErrorText << "\n" << error.what() << "\n";
    status = 1;
  } catch (const std::exception& error) {
    io.err << "dialtrove-tool import-raw: " << error.what() << "\n";
    status = 1;
  }
  messages.RemoveSink(&console);
  // The counts are printed even after an error. stored holds what was reached, which is 0 if the
  // failure came before the count was taken.
  io.out << stored << " calls stored\n"
         << FileSize(invalidPath) - invalidBefore << " bytes written to " << invalidPath.string()
         << "\n";
  return status;
}

}  // namespace

}  // namespace tool
