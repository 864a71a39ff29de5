/*
 * Stores report schedules in the REPORT_SCHEDULE table and works out which are due. Select, shared
 * by LoadSchedules, FindSchedule and DueSchedules, reads rows ordered by name through ReadRow in a
 * transaction of its own. SaveSchedule runs CheckSchedule first, keeps names unique and decides
 * the LAST_DUE to store; DueSchedules compares each schedule's latest due time with that LAST_DUE,
 * and RecordRun moves it forward inside the caller's transaction.
 */
#include "reports/Schedules.h"

#include "reports/Formats.h"
#include "reports/ReportFile.h"

namespace reports {

namespace {

constexpr const char* kColumns =
    "ID, NAME, REPORT, FILTERS, PERIOD, FORMAT, RUN_AT, RECIPIENTS, TO_FOLDER, LAST_DUE, LAST_RUN, LAST_RESULT";

// A null ID reads as 0 and a null TO_FOLDER as on; LAST_DUE and LAST_RUN stay empty when null.
TSchedule ReadRow(const db::TStatement& statement) {
  TSchedule schedule;
  schedule.id = db::AsInteger(statement.Field("ID")).value_or(0);
  schedule.name = db::AsString(statement.Field("NAME"));
  schedule.report = db::AsString(statement.Field("REPORT"));
  schedule.filters = db::AsString(statement.Field("FILTERS"));
  schedule.period = db::AsString(statement.Field("PERIOD"));
  schedule.format = db::AsString(statement.Field("FORMAT"));
  schedule.runAt = db::AsString(statement.Field("RUN_AT"));
  schedule.recipients = db::AsString(statement.Field("RECIPIENTS"));
  schedule.toFolder = db::AsInteger(statement.Field("TO_FOLDER")).value_or(1) != 0;
  schedule.lastDue = db::AsDouble(statement.Field("LAST_DUE"));
  schedule.lastRun = db::AsDouble(statement.Field("LAST_RUN"));
  schedule.lastResult = db::AsString(statement.Field("LAST_RESULT"));
  return schedule;
}

// The where text goes into the SQL as given; the name, when present, is bound to :NAME, so only a
// where that uses :NAME should be passed one.
std::vector<TSchedule> Select(db::TDatabase& database, std::string_view where, std::optional<std::string> name) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement statement(transaction, std::string("select ") + kColumns + " from REPORT_SCHEDULE " +
                                            std::string(where) + " order by NAME");
  if (name) statement.Set("NAME", *name);
  statement.Execute();
  std::vector<TSchedule> schedules;
  while (statement.Fetch()) schedules.push_back(ReadRow(statement));
  transaction.Commit();
  return schedules;
}

}  // namespace

void CheckSchedule(const TSchedule& schedule) {
  // A name that is empty or made only of blanks and tabs is refused; the length limit counts
  // bytes.
  if (schedule.name.find_first_not_of(" \t") == std::string::npos) throw TScheduleError("name: empty");
  if (schedule.name.size() > 100) throw TScheduleError("name: longer than 100 characters");
  try {
    ParseReportKind(schedule.report);
    // A throwaway filter set: a filter text that cannot be applied fails here, at save time,
    // instead of at the first run.
    TCallsReportFilters filters;
    ApplyFilterStates(schedule.filters, filters);
  } catch (const TReportFileError& error) {
    throw TScheduleError(std::string("report: ") + error.what());
  }
  if (!ParseReportPeriod(schedule.period)) {
    throw TScheduleError("period: expected today, yesterday, this-week, last-week, this-month or last-month: " +
                         schedule.period);
  }
  if (!IsReportFormat(schedule.format)) throw TScheduleError("format: expected pdf, csv or txt: " + schedule.format);
  std::string error;
  if (!ParseScheduleWhen(schedule.runAt, &error)) throw TScheduleError("when: " + error);
  for (const std::string& address : SplitCommaText(schedule.recipients)) {
    const std::size_t at = address.find('@');
    // An address needs an '@' that is neither first nor last and no blank, line break, angle
    // bracket, comma or semicolon: "a@b" passes, "@b", "a@" and "a b@c" fail.
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find_first_of(" \t\r\n<>,;") != std::string::npos) {
      throw TScheduleError("recipients: not a mail address: " + address);
    }
  }
  // With no folder copy and no recipients a run would produce nothing anyone receives.
  if (!schedule.toFolder && SplitCommaText(schedule.recipients).empty()) {
    throw TScheduleError("recipients: none, and no copy to the folder: the report would go nowhere");
  }
}

std::vector<TSchedule> LoadSchedules(db::TDatabase& database) { return Select(database, "", std::nullopt); }

std::optional<TSchedule> FindSchedule(db::TDatabase& database, std::string_view name) {
  std::vector<TSchedule> found = Select(database, "where NAME = :NAME", std::string(name));
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::int64_t SaveSchedule(db::TDatabase& database, const TSchedule& schedule, common::TDateTime now) {
  CheckSchedule(schedule);
  const TScheduleWhen when = *ParseScheduleWhen(schedule.runAt);
  db::TTransaction transaction(database, db::kReadCommitted);
  {
    // The schedule's own row is left out, so saving again under its current name passes.
    db::TStatement same(transaction, "select ID from REPORT_SCHEDULE where NAME = :NAME and ID <> :ID");
    same.Set("NAME", schedule.name).Set("ID", static_cast<long long>(schedule.id));
    same.Execute();
    if (same.Fetch()) throw TScheduleError("name: another schedule is called " + schedule.name);
  }
  // For a new schedule a LAST_DUE supplied by the caller is kept.
  std::optional<common::TDateTime> lastDue = schedule.lastDue;
  if (schedule.id != 0) {
    db::TStatement old(transaction, "select RUN_AT, LAST_DUE from REPORT_SCHEDULE where ID = :ID");
    old.Set("ID", static_cast<long long>(schedule.id));
    old.Execute();
    if (!old.Fetch()) throw TScheduleError("the schedule was removed meanwhile: " + schedule.name);
    const auto oldWhen = ParseScheduleWhen(db::AsString(old.Field("RUN_AT")));
    // An edit keeps the stored LAST_DUE, so changing only recipients or format neither reruns nor
    // skips a time; a changed or unreadable old run-at rule drops it.
    lastDue = db::AsDouble(old.Field("LAST_DUE"));
    if (!oldWhen || oldWhen->Text() != when.Text()) lastDue.reset();
  }
  // With no LAST_DUE the latest due time at save counts as already done, so a new or retimed
  // schedule first runs at its next due time rather than at once.
  if (!lastDue) lastDue = when.LastDue(now);
  std::int64_t id = schedule.id;
  const char* sql =
      schedule.id == 0
          ? "insert into REPORT_SCHEDULE (NAME, REPORT, FILTERS, PERIOD, FORMAT, RUN_AT, RECIPIENTS, TO_FOLDER, "
            "LAST_DUE) values (:NAME, :REPORT, :FILTERS, :PERIOD, :FORMAT, :RUN_AT, :RECIPIENTS, :TO_FOLDER, "
            ":LAST_DUE) returning ID"
          : "update REPORT_SCHEDULE set NAME = :NAME, REPORT = :REPORT, FILTERS = :FILTERS, PERIOD = :PERIOD, "
            "FORMAT = :FORMAT, RUN_AT = :RUN_AT, RECIPIENTS = :RECIPIENTS, TO_FOLDER = :TO_FOLDER, "
            "LAST_DUE = :LAST_DUE where ID = :ID";
  db::TStatement statement(transaction, sql);
  // The rule is stored as Text() writes it, the same form the edit check above compares;
  // recipients are split and joined again.
  statement.Set("NAME", schedule.name)
      .Set("REPORT", schedule.report)
      .Set("FILTERS", schedule.filters)
      .Set("PERIOD", schedule.period)
      .Set("FORMAT", schedule.format)
      .Set("RUN_AT", when.Text())
      .Set("RECIPIENTS", JoinCommaText(SplitCommaText(schedule.recipients)))
      .Set("TO_FOLDER", schedule.toFolder ? 1 : 0)
      .Set("LAST_DUE", *lastDue);
  if (schedule.id != 0) statement.Set("ID", static_cast<long long>(schedule.id));
  statement.Execute();
  if (schedule.id == 0) id = db::AsInteger(statement.Field("ID")).value_or(0);
  transaction.Commit();
  return id;
}

bool RemoveSchedule(db::TDatabase& database, std::string_view name) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement statement(transaction, "delete from REPORT_SCHEDULE where NAME = :NAME");
  statement.Set("NAME", name);
  statement.Execute();
  const bool removed = statement.RowsAffected() > 0;
  transaction.Commit();
  return removed;
}

std::vector<TDueSchedule> DueSchedules(db::TDatabase& database, common::TDateTime now) {
  std::vector<TDueSchedule> due;
  for (TSchedule& schedule : LoadSchedules(database)) {
    const auto when = ParseScheduleWhen(schedule.runAt);
    // A run-at text that no longer parses leaves that schedule out instead of failing the whole
    // list.
    if (!when) continue;
    // Only the latest due time counts, so several missed times give one run.
    const common::TDateTime last = when->LastDue(now);
    // A millisecond's tolerance: day numbers come back from the database as
    // they were stored, but the due time is computed again each time.
    if (schedule.lastDue && last <= *schedule.lastDue + common::kOneSecond / 1000) continue;
    due.push_back({std::move(schedule), last});
  }
  return due;
}

void RecordRun(db::TTransaction& transaction, std::int64_t id, std::optional<common::TDateTime> due,
               common::TDateTime ranAt, std::string_view result) {
  // An empty due binds null and coalesce keeps the stored LAST_DUE, as for RunNow runs; the result
  // is cut to its first 1000 bytes. The caller's transaction commits it.
  db::TStatement statement(transaction,
                           "update REPORT_SCHEDULE set LAST_DUE = coalesce(cast(:DUE as double precision), LAST_DUE), LAST_RUN = :RAN, "
                           "LAST_RESULT = :RESULT where ID = :ID");
  statement.Set("DUE", due).Set("RAN", ranAt).Set("RESULT", std::string(result.substr(0, 1000))).Set(
      "ID", static_cast<long long>(id));
  statement.Execute();
}

}  // namespace reports
