// Runs the scheduled reports: on a worker thread with a database connection
// of its own (never the thread that stores calls), it looks for due
// schedules at start and then every few seconds, makes each report, puts a
// copy in the reports/out/ folder, hands the mail to the mail queue and
// writes one line to "reports.log". A schedule that came due several times
// while the program was stopped runs once, for the latest of those times.
//
// A run's due time is the moment its period is counted from ("last week" of
// a Monday 07:00 run is the week before that Monday, even when the program
// only starts on Wednesday). The mail is queued in the same transaction that
// notes the run, so a run is delivered once: a run cut short before that
// commit runs again and rewrites its file. A failed report is noted and
// logged; the next due time runs as usual.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/Schedules.h"
#include "runtime/BetterThread.h"
#include "runtime/Log.h"

namespace reports {

// A report going out by mail: the attachment is the report file.
struct TScheduleMail {
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  std::string fileName;
  std::string contentType;
  std::string data;
};
// Puts a mail into the mail queue inside the transaction; throws on failure.
using TMailQueue = std::function<void(db::TTransaction& transaction, const TScheduleMail& mail)>;

struct TScheduleRunContext {
  std::filesystem::path reportsFolder;  // presets; the copies go to its "out" folder
  std::filesystem::path logsFolder;     // "reports.log"
  // Empty: this program has no mail queue; a schedule with recipients
  // then says so in its result and log line.
  TMailQueue mail;
};

struct TRunOutcome {
  bool ok = false;
  std::string fileName;
  std::size_t rows = 0;
  std::string result;  // as noted in LAST_RESULT and the log
};

// One run of a schedule with its period counted from `periodFrom`: the report,
// the folder copy, the mail and the note (LAST_DUE set to `due` when given),
// then the log line. Failures end up in the outcome, never thrown, except a
// database failure while noting the run (db::TDbError).
TRunOutcome RunSchedule(db::TDatabase& database, const TSchedule& schedule, common::TDateTime periodFrom,
                        std::optional<common::TDateTime> due, const TScheduleRunContext& context);

// The log line of a run (without its time stamp).
std::string RunLogLine(const TSchedule& schedule, const TPeriodInterval& interval, const TRunOutcome& outcome);

class TScheduleRunner final : public runtime::TBetterThread {
 public:
  // failure: a text for the operator's live log (a schedule that failed, a
  // database that cannot be reached); called on the runner's thread.
  TScheduleRunner(db::TConnectParams params, TScheduleRunContext context,
                  std::function<void(const std::string&)> failure = {});
  ~TScheduleRunner() override;

  // Asks the thread to run a schedule now, with the period counted from
  // now; its due times are left as they are. Thread-safe.
  void RunNow(const std::string& name);
  // Asks the thread to look for due schedules now. Thread-safe.
  void Wake();
  // Runs done by this runner (due or asked for). Thread-safe.
  int RunsDone() const;

 protected:
  void Execute() override;
  void TerminateHook() override;

 private:
  void Pass(db::TDatabase& database);

  db::TConnectParams params_;
  TScheduleRunContext context_;
  std::function<void(const std::string&)> failure_;
  // Guards the requests below and the wake-up of the loop.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> runNow_;
  bool woken_ = false;
  int runsDone_ = 0;
};

}  // namespace reports
