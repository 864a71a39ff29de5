// dialtrove-tool schedule: the scheduled reports of a database, listed,
// added, removed and run by hand.
#include <QGuiApplication>

#include <iostream>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "db/Database.h"
#include "reports/Formats.h"
#include "reports/ReportFile.h"
#include "reports/ScheduleRunner.h"
#include "reports/Schedules.h"
#include "reports/ScheduleMail.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunSchedule(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kScheduleCommand{
    "schedule",
    "schedule --db PATH [--user NAME] list | add NAME --report preset:FILE|summed:FILE|totals:COLUMNS|details "
    "[--filter KEY=STATE ...] --period P --format pdf|csv|txt --at WHEN [--to ADDRESSES] [--no-folder] | "
    "remove NAME | run NAME [--now DATETIME]",
    "The scheduled reports. list prints one a line (name, report, period, format, when, recipients, folder, "
    "last run, last result, tab-separated). add stores a schedule: the report is details, totals summed by "
    "the comma list of columns, a preset file of the installation's reports folder laid out as details "
    "(preset:) or as its totals (summed:); each --filter sets one of the report window's filters by its state "
    "string (count, extension, pin_code, prefix, call_type, circuit, trunk, charge, duration, pulses, "
    "inconsistency); P today|yesterday|this-week|last-week|this-month|last-month; WHEN \"daily HH:MM\", "
    "\"weekly DAY HH:MM\" or \"monthly N HH:MM\" (N 1..28); --to the mail addresses (comma text); "
    "--no-folder keeps the copy out of reports/out/. run makes the report now as the program would, "
    "with the period counted from now or from --now, and delivers it (the folder copy, the mail queue, "
    "\"reports.log\"); its due times stay as they are.",
    &RunSchedule};
const TToolCommandRegistrar kSchedule(kScheduleCommand);

// An empty value prints as "-", so every list line keeps all nine tab-separated columns.
std::string DateTimeText(const std::optional<common::TDateTime>& value) {
  return value ? common::FormatDateTime(*value) : std::string("-");
}

// The installation of a database in its data/ folder; else the database's own folder.
std::filesystem::path InstallationOf(const std::string& database) {
  const std::filesystem::path folder = std::filesystem::absolute(database).parent_path();
  // For example, "/srv/x/data/calls.fdb" gives "/srv/x", while "/srv/y/calls.fdb" gives "/srv/y".
  return folder.filename() == "data" ? folder.parent_path() : folder;
}

// --db and --user are taken out wherever they stand, and every other word keeps its order in
// words. So "--db d add x ..." and "add x ... --db d" read the same. words[0] is the action.
int RunSchedule(const std::vector<std::string>& args, TToolIo& io) {
  std::string databasePath, user;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --db or --user with no word after it lands in words, where it ends in a usage or
    // unknown-option error.
    if ((args[i] == "--db" || args[i] == "--user") && i + 1 < args.size()) {
      (args[i] == "--db" ? databasePath : user) = args[i + 1];
      ++i;
    } else {
      words.push_back(args[i]);
    }
  }
  // Both --db and an action are required; UsageError exits with 2.
  if (databasePath.empty() || words.empty()) return UsageError(kScheduleCommand, io);
  const std::string action = words[0];
  try {
    // The database is opened inside the try, so an exception from connecting reaches the handlers
    // at the end.
    db::TDatabase database(ToolConnectParams(databasePath, user));
    if (action == "list" && words.size() == 1) {
      for (const reports::TSchedule& s : reports::LoadSchedules(database)) {
        io.out << s.name << "\t" << s.report << "\t" << s.period << "\t" << s.format << "\t" << s.runAt << "\t"
               << (s.recipients.empty() ? "-" : s.recipients) << "\t" << (s.toFolder ? "folder" : "no folder")
               << "\t" << DateTimeText(s.lastRun) << "\t" << (s.lastResult.empty() ? "-" : s.lastResult) << "\n";
      }
      database.Close();
      return 0;
    }
    if (action == "add" && words.size() >= 2) {
      reports::TSchedule schedule;
      schedule.name = words[1];
      // These four are cleared so that any default in TSchedule cannot satisfy the required check
      // below. toFolder keeps its default unless --no-folder is given.
      schedule.report.clear();
      schedule.period.clear();
      schedule.format.clear();
      schedule.runAt.clear();
      for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--no-folder") {
          schedule.toFolder = false;
          continue;
        }
        // Every option except --no-folder consumes the next word as its value, even when that word
        // starts with "--".
        if (i + 1 >= words.size()) {
          io.err << "dialtrove-tool schedule: missing value for " << option << "\n";
          return 2;
        }
        const std::string& value = words[++i];
        if (option == "--report") schedule.report = value;
        else if (option == "--filter") schedule.filters += value + "\n";
        else if (option == "--period") schedule.period = value;
        else if (option == "--format") schedule.format = value;
        else if (option == "--at") schedule.runAt = value;
        else if (option == "--to") schedule.recipients = value;
        else {
          io.err << "dialtrove-tool schedule: unknown option " << option << "\n";
          return 2;
        }
      }
      // Required values are checked after every option has been read, so their order on the line
      // does not matter. The first empty one in this list is the one reported.
      for (const auto& [option, value] : {std::pair{"--report", schedule.report}, {"--period", schedule.period},
                                          {"--format", schedule.format}, {"--at", schedule.runAt}}) {
        if (value.empty()) {
          io.err << "dialtrove-tool schedule: add: " << option << " is required\n";
          return 2;
        }
      }
      const reports::TReportKind kind = reports::ParseReportKind(schedule.report);
      // Only preset: and summed: reports are checked against a file here. A name without the file
      // is tried again with ".rpc" added, so "monthly" also finds "monthly.rpc".
      if (kind.kind == reports::TReportKind::kPreset || kind.kind == reports::TReportKind::kSummedPreset) {
        const std::filesystem::path folder = InstallationOf(databasePath) / "reports";
        std::filesystem::path file = folder / kind.argument;
        if (!std::filesystem::exists(file)) file += ".rpc";
        if (!std::filesystem::exists(file)) {
          io.err << "dialtrove-tool schedule: --report: no preset " << kind.argument << " in " << folder.string()
                 << "\n";
          return 2;
        }
      }
      reports::SaveSchedule(database, schedule, common::Now());
      database.Close();
      return 0;
    }
    if (action == "remove" && words.size() == 2) {
      if (!reports::RemoveSchedule(database, words[1])) {
        io.err << "dialtrove-tool schedule: no schedule " << words[1] << "\n";
        return 1;
      }
      database.Close();
      return 0;
    }
    // run takes exactly "NAME" or "NAME --now DATETIME", in that order.
    if (action == "run" && (words.size() == 2 || (words.size() == 4 && words[2] == "--now"))) {
      common::TDateTime now = common::Now();
      if (words.size() == 4) {
        const auto given = common::ParseDateTime(words[3]);
        if (!given) {
          io.err << "dialtrove-tool schedule: --now: expected yyyy-mm-dd hh:nn:ss\n";
          return 2;
        }
        now = *given;
      }
      const auto schedule = reports::FindSchedule(database, words[1]);
      if (!schedule) {
        io.err << "dialtrove-tool schedule: no schedule " << words[1] << "\n";
        return 1;
      }
      // PDF pages need fonts: an offscreen GUI application, no display.
      if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // Qt keeps references to argc and argv for the application's whole life, so they are static.
      // The instance check lets a second run in the same process reuse the existing application.
      static int argc = 1;
      static char name[] = "dialtrove-tool";
      static char* argv[] = {name, nullptr};
      if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
      // Reports are read from and logs written to folders under the installation. Only the logs
      // folder is created here, before the run.
      const std::filesystem::path home = InstallationOf(databasePath);
      reports::TScheduleRunContext context;
      context.reportsFolder = home / "reports";
      context.logsFolder = home / "logs";
      context.mail = reports::ScheduleMailQueue();
      std::filesystem::create_directories(context.logsFolder);
      const reports::TRunOutcome outcome = reports::RunSchedule(database, *schedule, now, std::nullopt, context);
      io.out << outcome.fileName << "\t" << outcome.rows << "\t" << outcome.result << "\n";
      database.Close();
      // The line "file, rows, result" is printed whatever the outcome; the exit status is 0 only
      // when the run reports ok.
      return outcome.ok ? 0 : 1;
    }
    return UsageError(kScheduleCommand, io);
  } catch (const reports::TScheduleError& error) {
    io.err << "dialtrove-tool schedule: " << error.what() << "\n";
    return 2;
  } catch (const reports::TReportFileError& error) {
    io.err << "dialtrove-tool schedule: " << error.what() << "\n";
    return 2;
  } catch (const db::TDbError& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    io.err << "dialtrove-tool schedule: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
