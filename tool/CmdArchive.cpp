// archive: archive files from the shell, with the archives module itself.
//
//   archive --db PATH [--user NAME] create --from DATETIME --to DATETIME [--comment TEXT] [--file FILE]
//   archive --db PATH [--user NAME] import FILE...
//   archive --db PATH [--user NAME] list
//   archive check FILE
//
// Creating and importing go exactly as from the archives window, with the
// questions answered as the headless program answers them (the command line
// is the confirmation); messages go to standard error. The default archive
// file and "archives.log" live in $DIALTROVE_HOME's "archives" and "logs"
// folders, or in the current folder.
#include <algorithm>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "archive/ADM.h"
#include "archive/ArchiveFile.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunArchive(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kArchive(
    {"archive",
     "archive --db PATH [--user NAME] create --from DATETIME --to DATETIME [--comment TEXT] [--file FILE]"
     " | archive --db PATH [--user NAME] import FILE... | archive --db PATH [--user NAME] list"
     " | archive check FILE",
     "Moves the calls of an interval into an archive file (prints the file and the call count), "
     "imports archives, lists the archive history, or reads a whole archive file and prints its "
     "header and identity.",
     &RunArchive});

// Finds the registered "archive" entry for usage messages and aborts the process when there is
// none.
const TToolCommand& Command() {
  for (const TToolCommand& command : ToolCommands()) {
    if (command.name == "archive") return command;
  }
  std::abort();
}

// Takes the first "NAME VALUE" pair out of args. An absent option returns true with value
// untouched. A NAME with no value after it returns false.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size()) return false;
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  }
  return true;
}

// Prints \N for a missing time, so every list row keeps the same number of tab-separated columns.
std::string Optional(const std::optional<double>& value) {
  return value ? common::FormatDateTime(*value) : "\\N";
}

std::string Number(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// An unset or empty DIALTROVE_HOME gives "." itself, not "./NAME", so the archive file and
// archives.log both land in the current folder.
std::filesystem::path HomeFolder(const char* name) {
  const char* home = std::getenv("DIALTROVE_HOME");
  if (home && *home) return std::filesystem::path(home) / name;
  return ".";
}

// Only reads the file; no database is opened. The money totals are held as fixed-point and go
// through FromFixed4 before printing. Any exception, such as one from an unreadable file, prints
// its message and exits 1.
int Check(const std::string& file, TToolIo& io) {
  try {
    const archive::TArchiveSummary s = archive::CheckArchive(file);
    const archive::TArchiveHeader& h = s.header;
    // Texts from the file reach a terminal: control characters go escaped.
    io.out << "version\t" << archive::PrintableText(h.version) << "\ncreated\t" << common::FormatDateTime(h.created) << "\nfrom\t"
           << common::FormatDateTime(h.fromDate) << "\nto\t" << common::FormatDateTime(h.toDate) << "\ncalls\t"
           << h.callCount << "\nduration\t" << h.totalDuration << "\nraw_charge\t"
           << Number(archive::FromFixed4(h.totalRawCharge)) << "\nvat\t" << Number(archive::FromFixed4(h.totalVat))
           << "\npulses\t" << h.totalPulses << "\ncomment\t" << archive::PrintableText(h.comment)
           << "\nextensions\t" << s.extensions << "\npin_codes\t" << s.pinCodes << "\ncall_entries\t" << s.callEntries << "\nrecords\t"
           << s.totals.count << "\nsize\t" << s.fileSize << "\nidentity\t" << s.identity << "\n";
    return 0;
  } catch (const std::exception& error) {
    io.err << error.what() << "\n";
    return 1;
  }
}

int RunArchive(const std::vector<std::string>& arguments, TToolIo& io) {
  std::vector<std::string> args = arguments;
  // "check" is recognised only as exactly two arguments, before any option is taken. With --db it
  // reaches the action test below and is refused.
  if (args.size() == 2 && args[0] == "check") return Check(args[1], io);

  std::string path, user;
  if (!TakeOption(args, "--db", path) || !TakeOption(args, "--user", user) || path.empty() || args.empty()) {
    return UsageError(Command(), io);
  }
  const std::string action = args[0];
  args.erase(args.begin());
  std::string from, to, comment, file;
  bool hasComment = false;
  if (action == "create") {
    // Each option chooses its target string by its name. An option that is not given leaves its
    // string empty, and --from and --to are then required.
    for (const auto& option : {"--from", "--to", "--file"}) {
      if (!TakeOption(args, option, option == std::string("--from") ? from : option == std::string("--to") ? to : file)) {
        return UsageError(Command(), io);
      }
    }
    // Looked for before TakeOption removes it, so a comment given as empty is kept rather than
    // replaced by the interval text.
    hasComment = std::find(args.begin(), args.end(), "--comment") != args.end();
    if (!TakeOption(args, "--comment", comment) || !args.empty() || from.empty() || to.empty()) {
      return UsageError(Command(), io);
    }
  } else if ((action == "import" && args.empty()) || (action == "list" && !args.empty()) ||
             (action != "import" && action != "list")) {
    return UsageError(Command(), io);
  }
  std::optional<common::TDateTime> fromTime, toTime;
  if (action == "create") {
    fromTime = common::ParseDateTime(from);
    toTime = common::ParseDateTime(to);
    if (!fromTime || !toTime) {
      io.err << "dialtrove-tool: a date-time is yyyy-mm-dd or yyyy-mm-dd hh:nn:ss\n";
      return 2;
    }
  }

  // The account is chosen here instead of through ToolConnectParams: --user, else $ISC_USER, else
  // DIALTROVE. The password is passed empty.
  if (user.empty()) {
    const char* fromEnvironment = std::getenv("ISC_USER");
    user = fromEnvironment && *fromEnvironment ? fromEnvironment : "DIALTROVE";
  }
  runtime::TOperatorMessages messages;
  runtime::TConsoleSink console(io.err);
  messages.AddSink(&console);
  int status = 0;
  try {
    db::TDatabase database({path, user, ""});
    {
      runtime::TIBIniFile settings(database);
      // A stored value of 1 marks a reporter. The flag is read once, and the lambda below captures
      // it by value.
      const bool reporter = settings.ReadInteger("ProgramRole", "current_role", 0) == 1;
      runtime::THeadlessQuestions questions(messages);
      // No receivers, scheduler or settings store are passed. postToMain runs the work at once on
      // this thread, since the tool has no event loop.
      archive::TADM adm(archive::TADMLinks{
          .database = database,
          .messages = messages,
          .questions = questions,
          .isReporter = [reporter] { return reporter; },
          .receivers = nullptr,
          .scheduler = nullptr,
          .settings = nullptr,
          .archivesFolder = HomeFolder("archives").string(),
          .logsFolder = HomeFolder("logs").string(),
          .postToMain = [](std::function<void()> work) { work(); },
          .processEvents = {},
          .listChanged = {}});
      if (action == "create") {
        // Without --comment, the comment is the interval's text. min and max keep that text in
        // order even when --from is later than --to, while the two times themselves are passed as
        // given.
        if (!hasComment) comment = archive::IntervalTextForNames(std::min(*fromTime, *toTime), std::max(*fromTime, *toTime));
        // A false return and a result that is not ok both count as failure. On success, the file
        // and the call count are printed, separated by a tab.
        if (!adm.CreateArchive(comment, false, *fromTime, *toTime, {}, file) || !adm.LastResult().ok) {
          status = 1;
        } else {
          io.out << adm.LastResult().file << "\t" << adm.LastResult().calls << "\n";
        }
      } else if (action == "import") {
        // Every file is tried even after one fails. Any failure makes the exit status 1.
        for (const std::string& archiveFile : args) {
          // Naming the file selects its row, as the window's list would.
          std::optional<std::string> selected;
          // A reporter passes no identity, so no row is selected for it.
          if (!reporter) selected = archive::ArchiveIdentity(archiveFile);
          if (!adm.ImportFile(archiveFile, selected) || !adm.LastResult().ok) {
            status = 1;
          } else {
            io.out << archiveFile << "\t" << adm.LastResult().calls << "\n";
          }
        }
      } else {
        // Prints one tab-separated line per history row, with the texts escaped as in check.
        for (const archive::TArchiveRow& row : adm.Rows()) {
          io.out << common::FormatDateTime(row.created) << "\t" << common::FormatDateTime(row.fromDate) << "\t"
                 << common::FormatDateTime(row.toDate) << "\t" << row.callCount << "\t"
                 << archive::PrintableText(row.comment) << "\t" << archive::PrintableText(row.checksum) << "\t" << Optional(row.imported) << "\n";
        }
      }
    }
    // The inner block has already destroyed the module and the settings store, so nothing still
    // uses the database when it closes.
    database.Close();
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    status = 1;
  }
  // The sink points to a local console object, so it is removed before both go out of scope. This
  // runs after success and after failure.
  messages.RemoveSink(&console);
  return status;
}

}  // namespace

}  // namespace tool
