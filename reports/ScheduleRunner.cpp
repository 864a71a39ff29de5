/*
 * Makes, files, mails and notes single schedule runs, and drives the worker thread that finds
 * them. RunSchedule builds the report, writes its folder copy, queues the mail and notes the run
 * in one transaction, then appends RunLogLine's text to reports.log. Execute opens the thread's
 * own connection on first use and loops over Pass, which runs the names RunNow queued before the
 * schedules DueSchedules returns, then waits until woken, asked, terminated or kCheckEvery has
 * passed. mutex_ guards runNow_, woken_ and runsDone_, which the public calls share with the
 * thread.
 */
#include "reports/ScheduleRunner.h"

#include <fstream>
#include <system_error>

#include "common/Clock.h"
#include "reports/Formats.h"
#include "reports/ReportFile.h"

namespace reports {

namespace {

// How often the thread looks for due schedules: a run starts at most this
// late, and a database that went away is tried again this often.
constexpr std::chrono::seconds kCheckEvery{15};

std::string ContentType(std::string_view format) {
  if (format == "pdf") return "application/pdf";
  if (format == "csv") return "text/csv; charset=utf-8";
  return "text/plain; charset=utf-8";
}

std::string Day(common::TDateTime value) { return common::FormatDateTime(value).substr(0, 10); }

// Written beside its final name and renamed, so a reader of the folder
// never sees half a report.
void WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The part file sits in the target's own folder, so the rename stays within one folder and
  // replaces an earlier file of the same name.
  const std::filesystem::path temporary = file.parent_path() / ("." + file.filename().string() + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that a failed open, write or flush all throw before the final name is
    // ever used.
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file);
}

}  // namespace

// Shape with its parts filled in: schedule "NAME"; period PERIOD FROM..LAST; rows N; file "F";
// recipients R; RESULT, with "-" for a missing file name or empty recipients.
std::string RunLogLine(const TSchedule& schedule, const TPeriodInterval& interval, const TRunOutcome& outcome) {
  return "schedule \"" + schedule.name + "\"; period " + schedule.period + " " + Day(interval.from) + ".." +
         Day(interval.LastDay()) + "; rows " + std::to_string(outcome.rows) + "; file " +
         (outcome.fileName.empty() ? std::string("-") : "\"" + outcome.fileName + "\"") + "; recipients " +
         (schedule.recipients.empty() ? std::string("-") : schedule.recipients) + "; " + outcome.result;
}

TRunOutcome RunSchedule(db::TDatabase& database, const TSchedule& schedule, common::TDateTime periodFrom,
                        std::optional<common::TDateTime> due, const TScheduleRunContext& context) {
  TRunOutcome outcome;
  // Starts as the single periodFrom point so the log line still has days when the period text does
  // not parse.
  TPeriodInterval interval{periodFrom, periodFrom};
  const std::vector<std::string> recipients = SplitCommaText(schedule.recipients);
  TReportFile file;
  std::string problem;
  try {
    const auto period = ParseReportPeriod(schedule.period);
    if (!period) throw TReportFileError("not a period: " + schedule.period);
    interval = PeriodInterval(*period, periodFrom);
    outcome.fileName = ScheduleFileName(schedule.name, interval, schedule.format);
    TReportRequest request;
    request.report = schedule.report;
    request.filters = schedule.filters;
    request.title = schedule.name;
    request.presetFolder = context.reportsFolder;
    request.interval = interval;
    request.format = schedule.format;
    file = MakeReportFile(database, request);
    outcome.rows = file.rows;
    // Inside the try, so a folder copy that cannot be written fails the run and no mail goes out.
    if (schedule.toFolder) WriteFileAtomically(context.reportsFolder / "out" / outcome.fileName, file.bytes);
  } catch (const std::exception& error) {
    problem = error.what();
  }
  // Opened only after the report is made; the mail and the run's note share it, so they commit
  // together or not at all.
  db::TTransaction transaction(database, db::kReadCommitted);
  std::string mailNote;
  bool mailFailed = false;
  if (problem.empty() && !recipients.empty()) {
    if (!context.mail) {
      mailNote = "; not mailed: this program has no mail queue";
      mailFailed = true;
    } else {
      TScheduleMail mail;
      mail.to = recipients;
      mail.subject = "Dialtrove report: " + schedule.name + " " + Day(interval.from) + " - " + Day(interval.LastDay());
      mail.body = "The report \"" + schedule.name + "\" for " + Day(interval.from) + " to " + Day(interval.LastDay()) +
                  " (" + std::to_string(file.rows) + " rows) is attached.\r\n";
      mail.fileName = outcome.fileName;
      mail.contentType = ContentType(schedule.format);
      mail.data = std::move(file.bytes);
      try {
        // A throwing queue does not end the run: its error goes into the result and the run is
        // still noted.
        context.mail(transaction, mail);
        mailNote = "; mail queued";
      } catch (const std::exception& error) {
        mailNote = std::string("; mail not queued: ") + error.what();
        mailFailed = true;
      }
    }
  }
  // For example a good report whose mail failed gives ok false with "done; mail not queued: ...";
  // a failed report gives "failed: ..." with no mail note, since the mail was skipped.
  outcome.ok = problem.empty() && !mailFailed;
  outcome.result = problem.empty() ? "done" + mailNote : "failed: " + problem;
  // Outside the try: a database failure here is thrown to the caller, the one failure RunSchedule
  // does not turn into its outcome.
  RecordRun(transaction, schedule.id, due, common::Now(), outcome.result);
  transaction.Commit();
  runtime::TLog log((context.logsFolder / "reports.log").string(), true);
  log.Write(RunLogLine(schedule, interval, outcome));
  return outcome;
}

TScheduleRunner::TScheduleRunner(db::TConnectParams params, TScheduleRunContext context,
                                 std::function<void(const std::string&)> failure)
    : params_(std::move(params)), context_(std::move(context)), failure_(std::move(failure)) {}

TScheduleRunner::~TScheduleRunner() { StopAndJoin(); }

// Only queued; Pass takes the whole list when it next starts.
void TScheduleRunner::RunNow(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    runNow_.push_back(name);
  }
  wake_.notify_all();
}

void TScheduleRunner::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

int TScheduleRunner::RunsDone() const {
  std::lock_guard lock(mutex_);
  return runsDone_;
}

void TScheduleRunner::TerminateHook() { Wake(); }

void TScheduleRunner::Pass(db::TDatabase& database) {
  // Counts every run, failed or not; only failed ones reach failure_.
  const auto note = [this](const TSchedule& schedule, const TRunOutcome& outcome) {
    {
      std::lock_guard lock(mutex_);
      ++runsDone_;
    }
    if (!outcome.ok && failure_) failure_("Scheduled report \"" + schedule.name + "\": " + outcome.result);
  };
  std::vector<std::string> asked;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock so names asked for during this pass wait for the next one.
    asked.swap(runNow_);
  }
  for (const std::string& name : asked) {
    if (Terminated()) return;
    if (const auto schedule = FindSchedule(database, name)) {
      // Counted from now with no due time, so RecordRun leaves LAST_DUE as it is.
      note(*schedule, RunSchedule(database, *schedule, common::Now(), std::nullopt, context_));
    }
  }
  for (const TDueSchedule& due : DueSchedules(database, common::Now())) {
    if (Terminated()) return;
    // The due time is both the period start and the new LAST_DUE, so DueSchedules does not return
    // it again.
    note(due.schedule, RunSchedule(database, due.schedule, due.due, due.due, context_));
  }
}

void TScheduleRunner::Execute() {
  std::optional<db::TDatabase> database;
  std::string lastFailure;
  while (!Terminated()) {
    try {
      // The connection is made on the first pass; if opening throws, the next pass tries again.
      if (!database) database.emplace(params_);
      Pass(*database);
      lastFailure.clear();
    } catch (const std::exception& error) {
      // Told once while it lasts: a database away for an hour is one line.
      const std::string text = std::string("Scheduled reports: ") + error.what();
      if (text != lastFailure && failure_) failure_(text);
      lastFailure = text;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kCheckEvery, [this] { return woken_ || !runNow_.empty() || Terminated(); });
    // Cleared after the wait so that one Wake causes one early pass.
    woken_ = false;
  }
  if (database) {
    try {
      database->Close();
    } catch (const std::exception&) {
      // Detaching at the end can only fail on a lost connection; nothing is pending.
    }
  }
}

}  // namespace reports
