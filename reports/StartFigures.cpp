/*
 * Reads the start page's figures in one transaction on the caller's connection: today's and the
 * month's sums as half-open ranges on the call's end time, the month's top extensions, the latest
 * call time, and today's hourly traffic. The traffic part feeds every call overlapping today into
 * a TTrafficCounter in order of start, converting day numbers to whole seconds.
 */
#include "reports/StartFigures.h"

#include <algorithm>
#include <limits>

namespace reports {

namespace {

// One row always comes back; sums over no rows are null, which Period turns into 0. Calls with a
// null CHARGE are counted as unpriced.
constexpr const char* kPeriodSql =
    "select count(*), sum(DURATION), sum(CHARGE), sum(iif(CHARGE is null, 1, 0)) from CALL "
    "where DATETIME >= :FROM_DT and DATETIME < :TO_DT";

// Null charges count as 0 for the order; max(e.NAME) picks the single name per code, null when no
// extension row matches. The limit of 5 must agree with kStartTopExtensions.
constexpr const char* kTopSql =
    "select first 5 c.EXT_CODE, max(e.NAME), count(*), sum(c.DURATION), sum(coalesce(c.CHARGE, 0)) "
    "from CALL c left join EXTENSION e on e.CODE = c.EXT_CODE "
    "where c.DATETIME >= :FROM_DT and c.DATETIME < :TO_DT and c.EXT_CODE is not null "
    "group by c.EXT_CODE order by 5 desc, 4 desc, 1";

constexpr const char* kLastSql = "select max(DATETIME) from CALL";

// Calls that occupy a line today, in order of start, for the hourly sweep.
constexpr const char* kTrafficSql =
    "select DATETIME, DURATION from CALL where DATETIME >= :FROM_DT and START_DATETIME < :TO_DT "
    "order by START_DATETIME";

TPeriodFigures Period(db::TTransaction& transaction, common::TDateTime from, common::TDateTime to) {
  db::TStatement select(transaction, kPeriodSql);
  select.Set("FROM_DT", from).Set("TO_DT", to);
  select.Execute();
  TPeriodFigures figures;
  if (select.Fetch()) {
    figures.calls = db::AsInteger(select.Field(0)).value_or(0);
    figures.duration = db::AsInteger(select.Field(1)).value_or(0);
    figures.charge = db::AsDouble(select.Field(2)).value_or(0);
    figures.unpriced = db::AsInteger(select.Field(3)).value_or(0);
  }
  return figures;
}

}  // namespace

TStartFigures ReadStartFigures(db::TDatabase& database, common::TDateTime now) {
  const common::TDateTime today = common::DateOf(now);
  const common::TDateTime tomorrow = today + 1;
  const common::TDateTimeParts parts = common::DecodeDateTime(now);
  const common::TDateTime monthStart = common::EncodeDate(parts.year, parts.month, 1).value_or(today);
  // Month 12 rolls over into month 1 of the next year, so December's range ends on the first of
  // January.
  const int nextYear = parts.month == 12 ? parts.year + 1 : parts.year;
  const int nextMonth = parts.month == 12 ? 1 : parts.month + 1;
  const common::TDateTime monthEnd = common::EncodeDate(nextYear, nextMonth, 1).value_or(tomorrow);

  TStartFigures figures;
  db::TTransaction transaction(database, db::kReadCommitted);
  figures.today = Period(transaction, today, tomorrow);
  figures.month = Period(transaction, monthStart, monthEnd);
  {
    db::TStatement select(transaction, kTopSql);
    select.Set("FROM_DT", monthStart).Set("TO_DT", monthEnd);
    select.Execute();
    while (select.Fetch()) {
      TExtensionFigures row;
      row.code = db::AsString(select.Field(0));
      if (!db::IsNull(select.Field(1))) row.name = db::AsString(select.Field(1));
      row.calls = db::AsInteger(select.Field(2)).value_or(0);
      row.duration = db::AsInteger(select.Field(3)).value_or(0);
      row.charge = db::AsDouble(select.Field(4)).value_or(0);
      figures.top.push_back(std::move(row));
    }
  }
  {
    db::TStatement select(transaction, kLastSql);
    select.Execute();
    // An empty CALL table gives a null maximum, leaving lastCall unset.
    if (select.Fetch()) figures.lastCall = db::AsDouble(select.Field(0));
  }
  {
    // Both bounds are given, so Finish sweeps all of today's hours even after the last call, and
    // empty hours still get rows.
    const std::int64_t from = DayNumberSeconds(today);
    const std::int64_t to = DayNumberSeconds(tomorrow);
    TTrafficCounter counter(TTrafficPeriod::kHour, false, from, to);
    db::TStatement select(transaction, kTrafficSql);
    select.Set("FROM_DT", today).Set("TO_DT", tomorrow);
    select.Execute();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    while (select.Fetch()) {
      const std::int64_t end = DayNumberSeconds(db::AsDouble(select.Field(0)).value_or(0));
      // Start is end minus duration, raised to the previous start when rounding lands a second
      // earlier, since Add throws on a start out of order: a previous start of 3600 and a computed
      // 3599 give 3600. last starts at the minimum so the first call is never raised.
      const std::int64_t start = std::max(last, end - db::AsInteger(select.Field(1)).value_or(0));
      // The database's order of start; rounding to seconds never moves back.
      counter.Add(start, end);
      last = start;
    }
    figures.traffic = counter.Finish();
  }
  transaction.Commit();
  return figures;
}

}  // namespace reports
