// The scheduled reports (table REPORT_SCHEDULE): what each makes, when and
// where it goes, and what its last run did. The window, the tool and the
// runner read and change them here.
//
// Failures: db::TDbError from the database; TScheduleError for a schedule
// that is not well formed (the message says which field and why).
// Not thread-safe; each thread works on its own connection.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/ReportPeriod.h"

namespace reports {

class TScheduleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSchedule {
  std::int64_t id = 0;  // 0: not stored yet
  std::string name;
  std::string report = "details";  // as ParseReportKind reads it
  std::string filters;             // filter lines (ReportFile.h)
  std::string period = "last-week";
  std::string format = "pdf";
  std::string runAt = "weekly mon 07:00";
  std::string recipients;  // comma text of addresses; may be empty
  bool toFolder = true;
  std::optional<common::TDateTime> lastDue;
  std::optional<common::TDateTime> lastRun;
  std::string lastResult;
};

// Checks every field; throws TScheduleError naming the first bad one.
void CheckSchedule(const TSchedule& schedule);

// Ordered by name.
std::vector<TSchedule> LoadSchedules(db::TDatabase& database);
std::optional<TSchedule> FindSchedule(db::TDatabase& database, std::string_view name);
// Adds (id 0) or changes a schedule, checked first; returns its id. A new
// one, or one whose run time changed, starts from the latest due time
// before `now`, so it does not run at once for a time already past. A name
// another schedule has throws TScheduleError.
std::int64_t SaveSchedule(db::TDatabase& database, const TSchedule& schedule, common::TDateTime now);
// False when there is none of that name.
bool RemoveSchedule(db::TDatabase& database, std::string_view name);

// The schedules due at `now`: their latest due time lies after LAST_DUE.
struct TDueSchedule {
  TSchedule schedule;
  common::TDateTime due = 0;
};
std::vector<TDueSchedule> DueSchedules(db::TDatabase& database, common::TDateTime now);
// Notes a run in the caller's transaction: LAST_DUE (when given: a "Run
// now" leaves it), LAST_RUN, LAST_RESULT.
void RecordRun(db::TTransaction& transaction, std::int64_t id, std::optional<common::TDateTime> due,
               common::TDateTime ranAt, std::string_view result);

}  // namespace reports
