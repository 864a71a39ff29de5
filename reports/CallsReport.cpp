/*
 * Builds the SQL for calls reports as vectors of lines, runs it, and post-processes the rows for
 * display and CSV. The builders copy fixed templates and overwrite placeholder lines by index;
 * QueryText then drops empty lines. A totals report over whole days of end time can be served from
 * per-day, per-extension sums: compacted rows in CALL_DAY_TOTALS and signed change rows in
 * CALL_DAY_DELTA, which CompactDayTotals folds together and TDayTotalsSum writes for batch
 * writers. RunReport prepares those sums when they apply, runs the query through TReportQuery with
 * optional file logging, and filters inconsistency reports in memory.
 */
#include "reports/CallsReport.h"

#include <cmath>

#include "common/Clock.h"
#include "common/DateTime.h"

namespace reports {

// ---------------------------------------------------------------------------

std::vector<std::string> DetailsTemplate() {
  // Positions used by the builders: 1 to 16 are the select list, 18 is the date frame, 19 to 27
  // are the filter conditions, and 28 is the order clause. The placeholder texts only mark those
  // positions.
  return {"select",
          "DATETIME,", "DURATION,", "START_DATETIME,", "TEL_NUMBER,", "RAW_CHARGE,", "VAT, CHARGE,",
          "EXT_CODE,", "EXT_NAME,", "EXT_GROUP,", "PIN_CODE,", "PIN_NAME,", "PIN_GROUP,", "PULSES,",
          "CIRCUIT,", "TRUNK,", "CALL_TYPE",
          "from CALL where",
          "DATETIME between :FROM_DATE and :TO_DATE",
          "and EXT_CODE in (some_codes)",
          "and PIN_CODE in (some_codes)",
          "and TEL_NUMBER like %prefix",
          "and CALL_TYPE in (some_types)",
          "and CIRCUIT in (some_numbers)",
          "and TRUNK in (some_numbers)",
          "and CHARGE >= mincharge",
          "and DURATION >= minduration",
          "and PULSES >= minpulses",
          "order by..."};
}

// Duration and pulses are summed in 64 bits: a large database passes the
// 32-bit range and the whole report would fail with an overflow.
std::vector<std::string> TotalsTemplate() {
  // Positions: 7 holds the grouping columns, 9 the date frame, 10 to 18 the conditions, 19 the
  // group-by, 21 to 24 the having terms and 25 the order.
  return {"select",
          "count(*) TOTAL_COUNT,",
          "cast(sum(DURATION) as bigint) TOTAL_DURATION,",
          "sum(RAW_CHARGE) TOTAL_RAW_CHARGE,",
          "sum(VAT) TOTAL_VAT,",
          "sum(CHARGE) TOTAL_CHARGE,",
          "cast(sum(PULSES) as bigint) TOTAL_PULSES",
          ", TEL_NUMBER, ..., CALL_TYPE",
          "from CALL where",
          "DATETIME between (some and other)",
          "and EXT_CODE in (some_codes)",
          "and PIN_CODE in (some_codes)",
          "and TEL_NUMBER like %prefix",
          "and CALL_TYPE in (some_types)",
          "and CIRCUIT in (some_numbers)",
          "and TRUNK in (some_numbers)",
          "and CHARGE >= mincharge",
          "and DURATION >= minduration",
          "and PULSES >= minpulses",
          "group by ...",
          "having",
          "count(*) >= min_count",
          "sum(CHARGE) >= min_total_charge",
          "sum(DURATION) >= min_total_duration",
          "sum(PULSES) >= min_total_pulses",
          "order by ..."};
}

std::vector<std::string> BuildDetailsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                           const std::string& orderBy) {
  std::vector<std::string> lines = DetailsTemplate();
  lines[18] = filters.FrameDateTime.GetCondition();
  const std::vector<std::string> conditions = filters.WrappedConditions(tables);
  // Each wrapped condition goes into its own slot, starting at 19.
  for (std::size_t i = 0; i < conditions.size(); ++i) lines[19 + i] = conditions[i];
  lines[28] = orderBy;
  return lines;
}

std::vector<std::string> BuildDailyQuery(const TCallsReportFilters& filters, ITempTables* tables) {
  std::vector<std::string> lines = BuildDetailsQuery(filters, tables, "group by 1 order by 1");
  lines[1] = "floor(DATETIME) CALL_DAY, count(*) TOTAL_COUNT, sum(CHARGE) TOTAL_CHARGE";
  for (std::size_t i = 2; i <= 16; ++i) lines[i].clear();
  return lines;
}

std::vector<TDayFigures> ReadDailyFigures(db::TTransaction& transaction, const TCallsReportFilters& filters,
                                          ITempTables* tables) {
  db::TStatement query(transaction, QueryText(BuildDailyQuery(filters, tables)));
  query.Execute();
  std::vector<TDayFigures> days;
  while (query.Fetch()) {
    // Null values are read as 0.
    days.push_back({db::AsInteger(query.Field(0)).value_or(0), db::AsInteger(query.Field(1)).value_or(0),
                    db::AsDouble(query.Field(2)).value_or(0)});
  }
  return days;
}

std::vector<std::string> BuildTotalsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                          const TSortGroupSetup& totals, bool dayTotals) {
  // The day-sums path is taken only when the caller asks for it and DayTotalsServe accepts the
  // filters.
  if (dayTotals && DayTotalsServe(filters, totals)) return BuildDayTotalsQuery(filters, tables, totals);
  std::vector<std::string> lines = TotalsTemplate();
  const std::string summedBy = totals.SummedBy();
  // The leading comma continues the select list. With nothing summed by, the result is one row for
  // the whole frame.
  lines[7] = summedBy.empty() ? std::string() : "," + summedBy;
  lines[9] = filters.FrameDateTime.GetCondition();
  const std::vector<std::string> conditions = filters.WrappedConditions(tables);
  for (std::size_t i = 0; i < conditions.size(); ++i) lines[10 + i] = conditions[i];
  lines[19] = totals.GroupByClause();
  lines[21] = filters.FrameCallCount.GetTotalsCondition();
  lines[22] = AndClause(filters.FrameDuration.GetTotalsCondition());
  lines[23] = AndClause(filters.FrameCharge.GetTotalsCondition());
  lines[24] = AndClause(filters.FramePulses.GetTotalsCondition());
  lines[25] = totals.OrderBy();
  return lines;
}

std::vector<std::string> BuildInconsistencyQuery(const TCallsReportFilters& filters,
                                                 ITempTables* tables) {
  // Rows are ordered by the equality column, then by start, then by end, so FindInconsistencies
  // finds each group in adjacent rows.
  const char* equal = TInconsistencyOptions::ColumnOf(filters.FrameInconsistency.Equal());
  std::string orderBy = "order by ";
  if (equal) orderBy += "\"" + std::string(equal) + "\", ";
  orderBy += "\"START_DATETIME\", \"DATETIME\"";
  return BuildDetailsQuery(filters, tables, orderBy);
}

std::vector<std::string> BuildReportQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                          TReportType type, const TSortGroupSetup& details,
                                          const TSortGroupSetup& totals, bool dayTotals) {
  switch (type) {
    case TReportType::kTotals: return BuildTotalsQuery(filters, tables, totals, dayTotals);
    case TReportType::kInconsistencies: return BuildInconsistencyQuery(filters, tables);
    default: return BuildDetailsQuery(filters, tables, details.OrderBy());
  }
}

// ---------------------------------------------------------------------------

namespace {

// The day numbers of an interval of the end date/time from one midnight to
// another, or nothing.
std::optional<std::pair<int, int>> WholeDays(const TDateTimeSelect& interval) {
  // Only an interval on the end time counts, with lower < upper and both whole day numbers. The
  // bounds keep the int cast in range. Example: 45000 to 45007 gives (45000, 45007), seven days;
  // 45000.5 gives nothing.
  if (interval.ApplyTo() != TDateTimeSelect::kEnd) return std::nullopt;
  const double lower = interval.Lower(), upper = interval.Upper();
  if (!(lower < upper) || std::floor(lower) != lower || std::floor(upper) != upper) return std::nullopt;
  if (lower < -1e6 || upper > 1e7) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(lower), static_cast<int>(upper));
}

// The sum of a quantity over daily rows: null when no call had it, as sum()
// over the calls gives.
std::string DayAggregate(std::string_view column) {
  // Example: "VAT" gives iif(sum(VAT_CALLS) > 0, sum(VAT), null).
  const std::string c(column);
  return "iif(sum(" + c + "_CALLS) > 0, sum(" + c + "), null)";
}

// coalesce makes the count 0 instead of null when no row matched.
constexpr std::string_view kDayCount = "coalesce(sum(CALL_COUNT), 0)";

}  // namespace

bool DayTotalsServe(const TCallsReportFilters& filters, const TSortGroupSetup& totals) {
  if (!totals.IsTotals() || !WholeDays(filters.FrameDateTime)) return false;
  // The daily rows have no PIN_GROUP for a restriction to read.
  if (!filters.VisibleGroups.empty()) return false;
  for (const std::string& column : totals.SummedByColumns()) {
    if (column != "EXT_CODE" && column != "EXT_NAME" && column != "EXT_GROUP") return false;
  }
  // The extension selection reads EXT_CODE and EXT_GROUP, which the daily
  // rows have; every other single-call filter must be off (a quantity filter
  // that is on always limits single calls, so only the call count's totals
  // limit remains).
  const std::vector<std::string> conditions = filters.WrappedConditions(nullptr);
  // Index 0 is skipped: that slot is the extension selection, which the day rows can read.
  for (std::size_t i = 1; i < conditions.size(); ++i) {
    if (!conditions[i].empty()) return false;
  }
  return true;
}

std::vector<std::string> BuildDayTotalsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                             const TSortGroupSetup& totals) {
  const auto days = WholeDays(filters.FrameDateTime);
  const std::string lower = std::to_string(days ? days->first : 0);
  const std::string upper = std::to_string(days ? days->second : 0);
  const std::string summedBy = totals.SummedBy();
  // The first two parts cover days from lower up to but not including upper. The third adds calls
  // ending exactly at upper midnight, which the inclusive date frame also holds, each made into
  // one row with count 1 and per-quantity counts of 0 or 1. Example: 45000 to 45007 reads day rows
  // 45000 to 45006 plus calls at exactly 45007.0. Day rows take the extension name and group from
  // EXTENSION; boundary calls take their own.
  std::vector<std::string> lines = {
      "select",
      std::string(kDayCount) + " TOTAL_COUNT,",
      "cast(" + DayAggregate("DURATION") + " as bigint) TOTAL_DURATION,",
      DayAggregate("RAW_CHARGE") + " TOTAL_RAW_CHARGE,",
      DayAggregate("VAT") + " TOTAL_VAT,",
      DayAggregate("CHARGE") + " TOTAL_CHARGE,",
      "cast(" + DayAggregate("PULSES") + " as bigint) TOTAL_PULSES",
      summedBy.empty() ? std::string() : "," + summedBy,
      "from (select T.CALL_COUNT, T.DURATION, T.DURATION_CALLS, T.RAW_CHARGE, T.RAW_CHARGE_CALLS,",
      "T.VAT, T.VAT_CALLS, T.CHARGE, T.CHARGE_CALLS, T.PULSES, T.PULSES_CALLS,",
      "T.EXT_CODE, E.NAME EXT_NAME, E.GROUP_NAME EXT_GROUP",
      "from CALL_DAY_TOTALS T left join EXTENSION E on E.CODE = T.EXT_CODE",
      "where T.CALL_DAY >= " + lower + " and T.CALL_DAY < " + upper,
      "union all",
      "select D.CALL_COUNT, D.DURATION, D.DURATION_CALLS, D.RAW_CHARGE, D.RAW_CHARGE_CALLS,",
      "D.VAT, D.VAT_CALLS, D.CHARGE, D.CHARGE_CALLS, D.PULSES, D.PULSES_CALLS,",
      "D.EXT_CODE, E.NAME, E.GROUP_NAME",
      "from CALL_DAY_DELTA D left join EXTENSION E on E.CODE = D.EXT_CODE",
      "where D.CALL_DAY >= " + lower + " and D.CALL_DAY < " + upper,
      "union all",
      "select 1, cast(DURATION as bigint), iif(DURATION is null, 0, 1), RAW_CHARGE, iif(RAW_CHARGE is null, 0, 1),",
      "VAT, iif(VAT is null, 0, 1), RAW_CHARGE + VAT, iif(RAW_CHARGE is null or VAT is null, 0, 1),",
      "cast(PULSES as bigint), iif(PULSES is null, 0, 1), EXT_CODE, EXT_NAME, EXT_GROUP",
      "from CALL where DATETIME = " + upper + ") DAY_TOTALS",
      "where 1 = 1",
      AndClause(filters.FrameExtensions.GetCondition(tables)),
      totals.GroupByClause(),
      "having",
  };
  const TCountLimit& count = filters.FrameCallCount;
  // Without a totals count limit, the always-true ">= 0" keeps the "having" clause valid.
  lines.push_back(count.On() && count.Totals() ? count.FrameTotals().Condition(kDayCount)
                                               : std::string(kDayCount) + " >= 0");
  // Rows of a day and extension whose calls were all deleted add up to none.
  if (!summedBy.empty()) lines.push_back("and sum(CALL_COUNT) <> 0");
  lines.push_back(totals.OrderBy());
  return lines;
}

bool HasDayTotals(db::TDatabase& database) {
  // Looks the table up by name in the catalog. A database without it gets false, and reports use
  // the plain totals query.
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement statement(transaction,
                           "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'CALL_DAY_TOTALS'");
  statement.Execute();
  const bool found = statement.Fetch() && db::AsInteger(statement.Field(0)).value_or(0) > 0;
  statement.Close();
  transaction.Commit();
  return found;
}

void CompactDayTotals(db::TDatabase& database, std::optional<int> fromDay, std::optional<int> toDay) {
  // The "1 = 1" base lets each bound be appended with "and". Both bounds are inclusive, and with
  // neither set every day is compacted.
  std::string range = "1 = 1";
  if (fromDay) range += " and CALL_DAY >= " + std::to_string(*fromDay);
  if (toDay) range += " and CALL_DAY <= " + std::to_string(*toDay);
  // One snapshot: exactly the changes added are deleted; changes a writer
  // appends meanwhile are not seen and stay. Another compaction that updated
  // the same totals fails this one at once (no wait), and nothing changes.
  const db::TTransactionParams params{db::TTransactionParams::TIsolation::kSnapshot, false, false, false};
  db::TTransaction transaction(database, params);
  // The sum of a quantity with its count of calls: null when no call has it.
  auto add = [](const char* column, const char* value, const char* count) {
    return std::string(column) + " = iif(" + column + "_CALLS + :" + count + " = 0, null, coalesce(" + column +
           ", 0) + coalesce(:" + value + ", 0)), " + column + "_CALLS = " + column + "_CALLS + :" + count;
  };
  // For each day and extension in the delta, the matching totals row is updated, with a null
  // extension matched to a null one; if no row matches, one is inserted. The folded delta rows are
  // then deleted, along with any totals rows left with zero calls.
  db::ExecuteImmediate(
      transaction,
      "execute block as\n"
      "declare d integer; declare e varchar(12); declare n bigint;\n"
      "declare du bigint; declare dun bigint; declare rc double precision; declare rcn bigint;\n"
      "declare v double precision; declare vn bigint; declare c double precision; declare cn bigint;\n"
      "declare p bigint; declare pn bigint;\n"
      "begin\n"
      "  for select CALL_DAY, EXT_CODE, sum(CALL_COUNT), sum(DURATION), sum(DURATION_CALLS),\n"
      "      sum(RAW_CHARGE), sum(RAW_CHARGE_CALLS), sum(VAT), sum(VAT_CALLS), sum(CHARGE),\n"
      "      sum(CHARGE_CALLS), sum(PULSES), sum(PULSES_CALLS)\n"
      "    from CALL_DAY_DELTA where " + range + "\n"
      "    group by CALL_DAY, EXT_CODE\n"
      "    into :d, :e, :n, :du, :dun, :rc, :rcn, :v, :vn, :c, :cn, :p, :pn\n"
      "  do begin\n"
      "    update CALL_DAY_TOTALS set CALL_COUNT = CALL_COUNT + :n, " + add("DURATION", "du", "dun") + ",\n"
      "        " + add("RAW_CHARGE", "rc", "rcn") + ", " + add("VAT", "v", "vn") + ",\n"
      "        " + add("CHARGE", "c", "cn") + ", " + add("PULSES", "p", "pn") + "\n"
      "      where CALL_DAY = :d and EXT_CODE is not distinct from :e;\n"
      "    if (row_count = 0) then\n"
      "      insert into CALL_DAY_TOTALS (CALL_DAY, EXT_CODE, CALL_COUNT, DURATION, DURATION_CALLS,\n"
      "          RAW_CHARGE, RAW_CHARGE_CALLS, VAT, VAT_CALLS, CHARGE, CHARGE_CALLS, PULSES, PULSES_CALLS)\n"
      "        values (:d, :e, :n, iif(:dun = 0, null, :du), :dun, iif(:rcn = 0, null, :rc), :rcn,\n"
      "          iif(:vn = 0, null, :v), :vn, iif(:cn = 0, null, :c), :cn, iif(:pn = 0, null, :p), :pn);\n"
      "  end\n"
      "  delete from CALL_DAY_DELTA where " + range + ";\n"
      "  delete from CALL_DAY_TOTALS where CALL_COUNT = 0 and " + range + ";\n"
      "end");
  transaction.Commit();
}

// The variable is set in the given transaction's namespace and lasts as long as that transaction.
void SuspendDayTotalsTrigger(db::TTransaction& transaction) {
  db::TStatement set(transaction,
                     "select rdb$set_context('USER_TRANSACTION', 'DT_DAY_TOTALS_BY_WRITER', '1') from RDB$DATABASE");
  set.Execute();
  set.Fetch();  // the function runs as the row is fetched
  set.Close();
}

// The key is the day number and the optional extension. Example: a call at 45000.3 with duration
// 60, raw charge 1.0 and no VAT adds one call, 60 to duration and 1.0 to raw charge. The charge is
// left untouched because VAT is missing.
void TDayTotalsSum::Add(const calls::TCallData& call) {
  // The same sums the trigger appends per call: a quantity counts only where
  // it is not null, and the charge is raw charge plus VAT.
  TSums& sums = sums_[{static_cast<std::int64_t>(std::floor(call.DateTime)), call.Extension}];
  ++sums.calls;
  if (call.Duration) sums.duration += *call.Duration, ++sums.durationCalls;
  if (call.RawCharge) sums.rawCharge += *call.RawCharge, ++sums.rawChargeCalls;
  if (call.Vat) sums.vat += *call.Vat, ++sums.vatCalls;
  if (call.RawCharge && call.Vat) sums.charge += *call.RawCharge + *call.Vat, ++sums.chargeCalls;
  if (call.Pulses) sums.pulses += *call.Pulses, ++sums.pulsesCalls;
}

// Writes one delta row per day and extension. With deleted set, every sum and count is negated so
// the row cancels earlier additions. A sum whose count is 0 is written null, as compaction
// expects. With nothing added, no statement is prepared.
void TDayTotalsSum::Write(db::TTransaction& transaction, bool deleted) const {
  if (sums_.empty()) return;
  db::TStatement insert(
      transaction,
      "insert into CALL_DAY_DELTA (CALL_DAY, EXT_CODE, CALL_COUNT, DURATION, DURATION_CALLS, RAW_CHARGE, "
      "RAW_CHARGE_CALLS, VAT, VAT_CALLS, CHARGE, CHARGE_CALLS, PULSES, PULSES_CALLS) values (:D, :E, :N, :DU, "
      ":DUN, :RC, :RCN, :V, :VN, :C, :CN, :P, :PN)");
  const int sign = deleted ? -1 : 1;
  auto sum = [sign](auto value, std::int64_t count) { return count ? db::TValue(sign * value) : db::TValue(); };
  for (const auto& [key, sums] : sums_) {
    insert.Set("D", key.first)
        .Set("E", key.second ? db::TValue(*key.second) : db::TValue())
        .Set("N", sign * sums.calls)
        .Set("DU", sum(sums.duration, sums.durationCalls))
        .Set("DUN", sign * sums.durationCalls)
        .Set("RC", sum(sums.rawCharge, sums.rawChargeCalls))
        .Set("RCN", sign * sums.rawChargeCalls)
        .Set("V", sum(sums.vat, sums.vatCalls))
        .Set("VN", sign * sums.vatCalls)
        .Set("C", sum(sums.charge, sums.chargeCalls))
        .Set("CN", sign * sums.chargeCalls)
        .Set("P", sum(sums.pulses, sums.pulsesCalls))
        .Set("PN", sign * sums.pulsesCalls)
        .Execute();
  }
}

// Compacts only the report's days, from first through second - 1, before reading, so fewer delta
// rows are summed. days is set here because DayTotalsServe already checked WholeDays. A compaction
// failure is ignored, since the totals plus the deltas give the same sums.
bool PrepareDayTotals(db::TDatabase& database, const TCallsReportFilters& filters,
                      const TSortGroupSetup& totals) {
  if (!DayTotalsServe(filters, totals) || !HasDayTotals(database)) return false;
  const auto days = WholeDays(filters.FrameDateTime);
  try {
    CompactDayTotals(database, days->first, days->second - 1);
  } catch (const db::TDbError&) {
    // A writer holds some rows: the report sums them as they are.
  }
  return true;
}

void RefreshReportData(db::TDatabase& database) {
  if (HasDayTotals(database)) {
    try {
      CompactDayTotals(database);
    } catch (const db::TDbError&) {
      // A writer or a report holds some rows: they stay as they are, correct
      // though not compacted, and the next refresh or report compacts them.
    }
  }
  UpdateCallIndexStatistics(database);
}

TReportTable RunReport(db::TDatabase& database, const TCallsReportFilters& filters, TReportType type,
                       const TSortGroupSetup& details, const TSortGroupSetup& totals, TQueryLog* log,
                       const std::atomic<bool>* cancel, TUnexpected unexpected) {
  // Day sums are considered only for totals reports. On a database error the failure is logged and
  // rethrown without committing.
  TDbTempTables tables(database);
  const bool dayTotals = type == TReportType::kTotals && PrepareDayTotals(database, filters, totals);
  const std::vector<std::string> lines = BuildReportQuery(filters, &tables, type, details, totals, dayTotals);
  db::TTransaction transaction(database, db::kReadCommitted);
  TReportTable table;
  try {
    TReportQuery query(transaction, lines, log);
    table.columns = query.Columns();
    // A count of 0 fetches every row; a set cancel flag stops early and leaves a partial table.
    query.Fetch(table.rows, 0, cancel);
  } catch (const db::TDbError&) {
    if (log) log->Failed(type == TReportType::kTotals ? "Error opening totals query." : "Error opening details query.");
    throw;
  }
  transaction.Commit();
  // Inconsistencies are picked from the full details result after the commit.
  if (type == TReportType::kInconsistencies) {
    return FindInconsistencies(table, filters.FrameInconsistency, std::move(unexpected));
  }
  return table;
}

// Example: {"select", "", "x"} gives "select\nx".
std::string QueryText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The table is emptied and refilled with one value per row in its single parameter, CODE.
void TDbTempTables::Fill(std::string_view table, const std::vector<std::string>& values) {
  // The server's default transaction: the list is written and committed at once.
  db::TTransaction transaction(database_, db::kSnapshot);
  db::ExecuteImmediate(transaction, "delete from " + std::string(table));
  db::TStatement insert(transaction, "insert into " + std::string(table) + " values (:CODE)");
  for (const std::string& value : values) {
    insert.Set("CODE", value);
    insert.Execute();
  }
  transaction.Commit();
}

// The names are collected before any statement runs. Each name is trimmed of catalog padding and
// quoted with inner quotes doubled, then its statistics are recomputed.
void UpdateCallIndexStatistics(db::TDatabase& database) {
  db::TTransaction transaction(database, db::kSnapshot);
  std::vector<std::string> names;
  {
    db::TStatement statement(transaction,
                             "select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$RELATION_NAME = 'CALL'");
    statement.Execute();
    while (statement.Fetch()) names.push_back(db::AsString(statement.Field(0)));
  }
  for (const std::string& name : names) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    db::ExecuteImmediate(transaction, "set statistics index " + quoted + "\"");
  }
  transaction.Commit();
}

// Groups come sorted by name. PIN codes are ordered by name then code, extensions by code, as in
// the manual command window.
void LoadDirectory(db::TTransaction& transaction, bool pinCodes, TExtsCodesSelect& select) {
  std::vector<std::string> groups;
  {
    db::TStatement statement(transaction, "select NAME\nfrom GROUPS\norder by NAME");
    statement.Execute();
    while (statement.Fetch()) groups.push_back(db::AsString(statement.Field(0)));
  }
  std::vector<TCodeRow> rows;
  db::TStatement statement(transaction, pinCodes
                                            ? "select CODE, NAME, GROUP_NAME\nfrom PIN_CODE\norder by NAME, CODE"
                                            : "select CODE, NAME, GROUP_NAME\nfrom EXTENSION\norder by CODE");
  statement.Execute();
  while (statement.Fetch()) {
    rows.push_back({db::AsString(statement.Field(0)), db::AsString(statement.Field(1)),
                    db::AsString(statement.Field(2))});
  }
  select.SetDirectory(std::move(groups), rows);
}

// ---------------------------------------------------------------------------

TQueryLog::TQueryLog(std::filesystem::path folder) : folder_(std::move(folder)) {}

namespace {
std::string Stamp() { return common::FormatDateTime(common::Now()) + " "; }
}  // namespace

void TQueryLog::Opening(const std::vector<std::string>& lines) {
  if (folder_.empty()) return;
  std::ofstream last(folder_ / "last_query.txt", std::ios::trunc);
  std::ofstream log(folder_ / "queries.log", std::ios::app);
  log << "\n" << Stamp() << "\n";
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    last << line << "\n";
    log << line << "\n";
  }
}

// The plan goes to both files; only the log gets the "done" stamp.
void TQueryLog::Opened(const std::string& plan) {
  if (folder_.empty()) return;
  std::ofstream(folder_ / "last_query.txt", std::ios::app) << plan << "\n";
  std::ofstream(folder_ / "queries.log", std::ios::app) << plan << "\n" << Stamp() << "done\n";
}

// A failure is written to the log only, stamped.
void TQueryLog::Failed(std::string_view text) {
  if (folder_.empty()) return;
  std::ofstream(folder_ / "queries.log", std::ios::app) << Stamp() << "failed " << text << "\n";
}

// Returns the first exact match, or -1 when there is none.
int TReportTable::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The text is logged before preparing, so a query that fails keeps its text in the files. Totals
// results are recognised by their first column, TOTAL_COUNT, which both totals builders put first.
// Unknown columns use their field name for both fields of TColumnInfo.
TReportQuery::TReportQuery(db::TTransaction& transaction, const std::vector<std::string>& lines,
                           TQueryLog* log)
    : statement_(transaction, QueryText(lines)) {
  if (log) log->Opening(lines);
  statement_.Prepare();
  plan_ = statement_.Plan();
  statement_.Execute();
  if (log) log->Opened(plan_);
  // Every column of a totals result is shown.
  const bool totals = statement_.FieldCount() > 0 && statement_.FieldName(0) == "TOTAL_COUNT";
  for (int i = 0; i < statement_.FieldCount(); ++i) {
    const TColumnInfo* known = FindColumn(statement_.FieldName(i));
    columns_.push_back(known ? *known : TColumnInfo{statement_.FieldName(i), statement_.FieldName(i)});
    if (totals) columns_.back().visible = true;
  }
}

// count 0 means no limit. Once the end is reached, atEnd_ makes later calls return 0. The cancel
// flag is checked before each row. Returns the number of rows appended.
std::size_t TReportQuery::Fetch(std::vector<TRow>& rows, std::size_t count,
                                const std::atomic<bool>* cancel) {
  std::size_t fetched = 0;
  while (!atEnd_ && (count == 0 || fetched < count)) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    if (!statement_.Fetch()) {
      atEnd_ = true;
      break;
    }
    TRow row(static_cast<std::size_t>(statement_.FieldCount()));
    for (int i = 0; i < statement_.FieldCount(); ++i) row[static_cast<std::size_t>(i)] = statement_.Field(i);
    rows.push_back(std::move(row));
    ++fetched;
  }
  return fetched;
}

// ---------------------------------------------------------------------------

TReportTable FindInconsistencies(const TReportTable& details, const TInconsistencyOptions& options,
                                 TUnexpected unexpected) {
  // Expects rows sorted by the equality column and then by start, as BuildInconsistencyQuery
  // orders them. Each row r is paired with the later rows of the same key that start at least the
  // minimum overlap before r ends; a "different" column, when set, skips pairs that agree on it.
  // Output per group is r, its partners, then an all-null separator row, so a row may appear in
  // several groups.
  TReportTable result;
  result.columns = details.columns;
  const char* equalName = TInconsistencyOptions::ColumnOf(options.Equal());
  const int e = equalName ? details.ColumnIndex(equalName) : -1;
  // Without the equality column, the result has the columns but no rows.
  if (e < 0) {
    if (unexpected) unexpected("Null equality field.");
    return result;
  }
  const char* differentName = TInconsistencyOptions::ColumnOf(options.Different());
  const int d = differentName ? details.ColumnIndex(differentName) : -1;
  const int start = details.ColumnIndex("START_DATETIME");
  const int end = details.ColumnIndex("DATETIME");
  // Seconds become fractions of a day. Example: 10 s gives about 0.000116, so with r ending at
  // 45000.5 a partner must start at or before about 45000.49988.
  const double margin = options.MinimumOverlap() / common::kSecondsPerDay;
  const auto& rows = details.rows;
  auto text = [](const TRow& row, int column) { return db::AsString(row[static_cast<std::size_t>(column)]); };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string key = text(rows[r], e);
    // A key whose text is empty is skipped unless IncludeNull is set.
    if (key.empty() && !options.IncludeNull()) continue;
    const double x = db::AsDouble(rows[r][static_cast<std::size_t>(end)]).value_or(0);
    bool any = false;
    for (std::size_t s = r + 1; s < rows.size(); ++s) {
      // Sorting by key and start lets the scan stop at the first row with another key or a start
      // that is too late.
      if (text(rows[s], e) != key) break;
      const double sStart = db::AsDouble(rows[s][static_cast<std::size_t>(start)]).value_or(0);
      if (sStart > x - margin) break;
      if (d >= 0 && text(rows[s], d) == text(rows[r], d)) continue;
      if (!any) result.rows.push_back(rows[r]);
      any = true;
      result.rows.push_back(rows[s]);
    }
    if (any) result.rows.emplace_back(details.columns.size());
  }
  return result;
}

void TTotals::Add(const TTotals& other) {
  count += other.count;
  duration += other.duration;
  rawCharge += other.rawCharge;
  vat += other.vat;
  charge += other.charge;
  pulses += other.pulses;
}

// Missing columns and null values count as 0.
TTotals RowTotals(const TReportTable& table, const TRow& row, TReportType type) {
  TTotals totals;
  auto value = [&](std::string_view name) -> const db::TValue* {
    const int index = table.ColumnIndex(name);
    return index < 0 ? nullptr : &row[static_cast<std::size_t>(index)];
  };
  auto integer = [&](std::string_view name) {
    const db::TValue* v = value(name);
    return v ? db::AsInteger(*v).value_or(0) : 0;
  };
  auto money = [&](std::string_view name) {
    const db::TValue* v = value(name);
    return v ? db::AsDouble(*v).value_or(0) : 0.0;
  };
  if (type == TReportType::kTotals) {
    totals.count = integer("TOTAL_COUNT");
    totals.duration = integer("TOTAL_DURATION");
    totals.rawCharge = money("TOTAL_RAW_CHARGE");
    totals.vat = money("TOTAL_VAT");
    totals.charge = money("TOTAL_CHARGE");
    totals.pulses = integer("TOTAL_PULSES");
    return totals;
  }
  const db::TValue* end = value("DATETIME");
  // A detail row counts 1 only when it has an end time, so the blank separator rows of an
  // inconsistency result add nothing.
  totals.count = end && !db::IsNull(*end) ? 1 : 0;
  totals.duration = integer("DURATION");
  totals.rawCharge = money("RAW_CHARGE");
  totals.vat = money("VAT");
  totals.charge = money("CHARGE");
  totals.pulses = integer("PULSES");
  return totals;
}

// Example layout: "Totals: 3;  <duration>;  <raw> + <VAT> = <charge>;  12 pls.".
std::string TotalsText(const TTotals& totals) {
  return "Totals: " + std::to_string(totals.count) + ";  " + TimeSpanText(totals.duration) + ";  " +
         MoneyNumber(totals.rawCharge) + " + " + MoneyNumber(totals.vat) + " = " +
         MoneyText(totals.charge) + ";  " + std::to_string(totals.pulses) + " pls.";
}

// Null gives an empty cell. Decimals are rounded to three places first, so 1.23456 prints from
// 1.235.
std::string CellText(const TColumnInfo& column, const db::TValue& value, const TDisplayFormats& formats) {
  if (db::IsNull(value)) return {};
  switch (column.kind) {
    case TColumnKind::kDateTime:
      return FormatDateTimePattern(formats.dateTime.empty() ? kDefaultDateTimeFormat : formats.dateTime,
                                   db::AsDouble(value).value_or(0));
    case TColumnKind::kDuration: return FormatDuration(formats.timeSpan, db::AsInteger(value).value_or(0));
    case TColumnKind::kMoney: return MoneyText(db::AsDouble(value).value_or(0));
    case TColumnKind::kInteger: return std::to_string(db::AsInteger(value).value_or(0));
    case TColumnKind::kText: return db::AsString(value);
    case TColumnKind::kDecimal: return FormatDecimal(std::round(db::AsDouble(value).value_or(0) * 1000) / 1000);
  }
  return db::AsString(value);
}

namespace {
// A field is quoted only if it holds a comma, quote, CR or LF, with inner quotes doubled: a"b
// becomes "a""b".
std::string CsvField(std::string field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}
}  // namespace

// The header row holds the column names, and lines end in CRLF. Null cells stay empty. Date/times
// are formatted and doubles are written unquoted; other values are quoted as needed. Each row is
// read for as many cells as there are columns.
std::string CsvText(const TReportTable& table) {
  std::string out;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(table.columns[i].name);
  }
  out += "\r\n";
  for (const TRow& row : table.rows) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) out += ',';
      const db::TValue& value = row[i];
      if (db::IsNull(value)) continue;
      if (table.columns[i].kind == TColumnKind::kDateTime) {
        out += common::FormatDateTime(db::AsDouble(value).value_or(0));
      } else if (const double* number = std::get_if<double>(&value)) {
        out += FormatDecimal(*number);
      } else {
        out += CsvField(db::AsString(value));
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace reports
