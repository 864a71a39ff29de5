// Re-prices stored calls from the shell: prints the preview, then (unless
// --dry-run) writes the new prices and moves the money left of the codes in
// one transaction, and notes it in the installation's "application.log".
//
// The account is --user NAME (else $ISC_USER, else DIALTROVE); the client
// library reads the password from $ISC_PASSWORD. Charging and VAT follow the
// database's settings, as for calls that arrive.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/AppPaths.h"
#include "calls/Inserter.h"
#include "calls/Repricer.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunReprice(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kRepriceCommand{
    "reprice",
    "reprice --db PATH [--user NAME] --from DATETIME --to DATETIME [--script FILE] [--dry-run]",
    "Prices the stored calls that ended from --from to --to (both included; a date alone as "
    "--to takes in the whole day) with the tariff script in FILE (default: the database's), "
    "prints the old and new totals per extension group, then stores the new prices and moves "
    "the money left of extensions and PIN codes by the difference, unless --dry-run. "
    "DATETIME is yyyy-mm-dd [hh:nn[:ss]].",
    &RunReprice};
const TToolCommandRegistrar kRepriceRegistrar(kRepriceCommand);

// "yyyy-mm-dd", "yyyy-mm-dd hh:nn" or "yyyy-mm-dd hh:nn:ss"; dateOnly tells
// which one came.
std::optional<common::TDateTime> ParseMoment(std::string text, bool& dateOnly) {
  dateOnly = text.size() == 10;
  if (text.size() == 16) text += ":00";
  return common::ParseDateTime(text);
}

// Reads the whole file in binary mode. Returns nullopt when the file cannot be opened or the read
// fails.
std::optional<std::string> ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

int RunReprice(const std::vector<std::string>& args, TToolIo& io) {
  std::string path;
  std::string user;
  std::string fromText;
  std::string toText;
  std::optional<std::string> scriptFile;
  bool dryRun = false;
  // --dry-run is a flag. The other five options consume the next argument, and a repeat overwrites
  // the earlier value. Anything else, or an option with no value after it, is a usage error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--dry-run") {
      dryRun = true;
    } else if (arg == "--db" || arg == "--user" || arg == "--from" || arg == "--to" ||
               arg == "--script") {
      if (i + 1 == args.size()) return UsageError(kRepriceCommand, io);
      const std::string& value = args[++i];
      if (arg == "--db") path = value;
      if (arg == "--user") user = value;
      if (arg == "--from") fromText = value;
      if (arg == "--to") toText = value;
      if (arg == "--script") scriptFile = value;
    } else {
      return UsageError(kRepriceCommand, io);
    }
  }
  // --db, --from and --to are all required.
  if (path.empty() || fromText.empty() || toText.empty()) return UsageError(kRepriceCommand, io);
  bool fromDateOnly = false;
  bool toDateOnly = false;
  const auto from = ParseMoment(fromText, fromDateOnly);
  const auto to = ParseMoment(toText, toDateOnly);
  if (!from || !to) {
    io.err << "dialtrove-tool reprice: a date-time is yyyy-mm-dd [hh:nn[:ss]]\n";
    return 2;
  }
  calls::TRepriceOptions options;
  options.from = *from;
  // The end is included: the whole day, or the whole second.
  options.to = *to + (toDateOnly ? 1.0 : common::kOneSecond);
  if (options.to <= options.from) {
    io.err << "dialtrove-tool reprice: --to is before --from\n";
    return 2;
  }
  // The script file is read before connecting, so an unreadable file fails with 1 without touching
  // the database.
  if (scriptFile) {
    const auto script = ReadFileText(*scriptFile);
    if (!script) {
      io.err << "dialtrove-tool reprice: cannot read " << *scriptFile << "\n";
      return 1;
    }
    options.script = *script;
  }

  try {
    const db::TConnectParams params = ToolConnectParams(path, user);
    {
      db::TDatabase database(params);
      runtime::TIBIniFile ini(database);
      const calls::TInserterSettings settings = calls::ReadInserterSettings(ini);
      options.vatPerMille = settings.vatPerMille;
      options.extensionCharging = settings.extensionCharging;
      options.codeCharging = settings.codeCharging;
      if (!scriptFile) {
        db::TTransaction transaction(database, db::kReadCommitted);
        db::TStatement load(transaction, calls::kLoadTariffScriptSql);
        load.Execute();
        if (load.Fetch()) options.script = db::AsString(load.Field(0));
        load.Close();
        transaction.Commit();
      }
    }
    calls::TRepricer repricer(params);
    // On a terminal, how far a long run has got (interrupting it changes nothing).
    const bool showProgress = &io.err == &std::cerr && isatty(STDERR_FILENO);
    // Gives an empty callback when progress is off. Otherwise the callback rewrites one line per
    // update, ends the line when done equals total, and always returns true.
    const auto progress = [&](const char* what) -> calls::TRepriceProgress {
      if (!showProgress) return {};
      return [&io, what](std::int64_t done, std::int64_t total) {
        io.err << "\r" << what << " " << done << " of " << total << " calls" << std::flush;
        if (done == total) io.err << "\n";
        return true;
      };
    };
    const auto preview = repricer.Preview(options, progress("Reading"));
    if (!preview) return 1;
    io.out << calls::FormatRepriceSummary(options, *preview);
    // A dry run stops after the preview summary, so nothing is written.
    if (dryRun) {
      io.out << "Dry run: nothing changed.\n";
      return 0;
    }
    const auto summary = repricer.Apply(options, progress("Re-pricing"));
    if (!summary) return 1;
    io.out << "Re-priced " << summary->total.changed << " calls.\n";
    // A failure to create the log folder is ignored, and a failure to write the log is only
    // reported. The exit status stays 0 because the new prices are already stored.
    const app::TAppPaths paths = app::LocateInstallation();
    std::error_code folderError;
    std::filesystem::create_directories(paths.Logs(), folderError);
    runtime::TLog log((paths.Logs() / "application.log").string(), true);
    if (!log.Write(calls::RepriceLogLine(options, *summary))) {
      io.err << "dialtrove-tool reprice: cannot write " << log.FileName() << "\n";
    }
    return 0;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
