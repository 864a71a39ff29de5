#include "reports/TrafficReport.h"

#include <algorithm>
#include <cmath>

#include "reports/Formats.h"

namespace reports {

namespace {

// Calls are read half a second beyond the periods on each side: the day
// numbers of the database are rounded to whole seconds here, and the sweep
// clips every call to the periods exactly.
constexpr double kMargin = 0.5 / 86400.0;

// The periods of the interval in seconds.
std::pair<std::int64_t, std::int64_t> Periods(const TCallsReportFilters& filters, TTrafficPeriod period) {
  return TrafficSpan(period, DayNumberSeconds(filters.FrameDateTime.Lower()),
                     DayNumberSeconds(filters.FrameDateTime.Upper()));
}

}  // namespace

std::vector<std::string> BuildTrafficQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                           const TTrafficRequest& request, bool longCalls) {
  const auto [from, to] = Periods(filters, request.period);
  const std::string lower = FormatDecimal(static_cast<double>(from) / 86400.0 - kMargin);
  const std::string upper = FormatDecimal(static_cast<double>(to) / 86400.0 + kMargin);
  const std::string dayAfter = FormatDecimal(static_cast<double>(to) / 86400.0 + 1.0);
  const bool split = request.fromBound && request.toBound;
  std::vector<std::string> parts;
  if (split && longCalls) {
    parts.push_back("DATETIME >= " + dayAfter);
  } else if (split) {
    parts.push_back("DATETIME >= " + lower);
    parts.push_back("DATETIME < " + dayAfter);
  } else if (request.fromBound) {
    parts.push_back("DATETIME >= " + lower);
  }
  // "+ 0" keeps the start index out: from its beginning it would hold every
  // call ever stored before the interval's end.
  if (request.toBound) {
    parts.push_back((split && !longCalls ? "START_DATETIME + 0 < " : "START_DATETIME < ") + upper);
  }
  std::string interval;
  for (const std::string& part : parts) interval += (interval.empty() ? "" : " and ") + part;
  std::vector<std::string> lines = {"select", "DATETIME, DURATION, TRUNK", "from CALL where",
                                    interval.empty() ? std::string("1 = 1") : "(" + interval + ")"};
  for (std::string& condition : filters.WrappedConditions(tables)) lines.push_back(std::move(condition));
  // The long calls' two ranges (ends after, starts before) are each most of
  // an old database: only the rows in both are read, whatever the optimizer
  // would guess.
  if (split && longCalls) lines.emplace_back("plan sort (CALL index (IX_CALL_DATETIME, IX_CALL_START_DATETIME))");
  // "+ 0": sorted after the end range has found the calls, not by walking
  // the start index from its beginning.
  lines.emplace_back(request.fromBound ? "order by START_DATETIME + 0" : "order by START_DATETIME");
  return lines;
}

TTrafficResult RunTraffic(db::TDatabase& database, const TCallsReportFilters& filters,
                          const TTrafficRequest& request, TQueryLog* log, const std::atomic<bool>* cancel) {
  TDbTempTables tables(database);
  const auto [from, to] = Periods(filters, request.period);
  TTrafficCounter counter(request.period, request.byTrunk,
                          request.fromBound ? std::optional<std::int64_t>(from) : std::nullopt,
                          request.toBound ? std::optional<std::int64_t>(to) : std::nullopt);
  struct TCallSpan {
    std::int64_t start, end;
    std::optional<std::int64_t> trunk;
  };
  auto add = [&counter](TCallSpan call) {
    // The database orders by its own day number of the start; two starts in
    // the same second may come a rounding apart in the other order.
    if (counter.LastStart() && call.start < *counter.LastStart()) call.start = *counter.LastStart();
    counter.Add(call.start, std::max(call.start, call.end), call.trunk);
  };
  db::TTransaction transaction(database, db::kReadCommitted);
  auto open = [&](db::TStatement& statement, const std::vector<std::string>& lines) {
    try {
      if (log) log->Opening(lines);
      statement.Prepare();
      const std::string plan = statement.Plan();
      statement.Execute();
      if (log) log->Opened(plan);
    } catch (const db::TDbError&) {
      if (log) log->Failed("Error opening traffic query.");
      throw;
    }
  };
  auto read = [](db::TStatement& statement) {
    const std::int64_t end = DayNumberSeconds(db::AsDouble(statement.Field(0)).value_or(0));
    const std::int64_t duration = std::max<std::int64_t>(0, db::AsInteger(statement.Field(1)).value_or(0));
    return TCallSpan{end - duration, end, db::AsInteger(statement.Field(2))};
  };
  // The few calls that end more than a day after the interval, in order of
  // start; merged into the main stream where their starts belong.
  std::vector<TCallSpan> longCalls;
  if (request.fromBound && request.toBound) {
    const std::vector<std::string> lines = BuildTrafficQuery(filters, &tables, request, true);
    db::TStatement statement(transaction, QueryText(lines));
    open(statement, lines);
    while (statement.Fetch()) longCalls.push_back(read(statement));
    statement.Close();
  }
  auto nextLong = longCalls.begin();
  const std::vector<std::string> lines = BuildTrafficQuery(filters, &tables, request);
  db::TStatement statement(transaction, QueryText(lines));
  open(statement, lines);
  while (statement.Fetch()) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    const TCallSpan call = read(statement);
    for (; nextLong != longCalls.end() && nextLong->start <= call.start; ++nextLong) add(*nextLong);
    add(call);
  }
  statement.Close();
  if (!(cancel && cancel->load(std::memory_order_relaxed))) {
    for (; nextLong != longCalls.end(); ++nextLong) add(*nextLong);
  }
  transaction.Commit();
  return counter.Finish();
}

std::string TrafficTitle(const TTrafficRequest& request) {
  std::string title = request.period == TTrafficPeriod::kHour  ? "Traffic by hour"
                      : request.period == TTrafficPeriod::kDay ? "Traffic by day"
                                                               : "Traffic by hour of the day";
  if (request.byTrunk) title += ", by trunk";
  return title;
}

double RoundErlang(double erlang) { return std::round(erlang * 1000.0) / 1000.0; }

TReportTable TrafficTable(const TTrafficResult& result) {
  TReportTable table;
  if (result.byTrunk) table.columns.push_back({"TRUNK", "Trk.", 3, true, TColumnKind::kInteger});
  const int periodWidth = result.period == TTrafficPeriod::kHourOfDay ? 4 : 16;
  table.columns.push_back({"PERIOD", "Period", periodWidth, true, TColumnKind::kText});
  table.columns.push_back({"CALLS", "Calls", 6, true, TColumnKind::kInteger});
  table.columns.push_back({"DURATION", "Duration", 10, true, TColumnKind::kDuration});
  table.columns.push_back({"ERLANG", "Erlang", 6, true, TColumnKind::kDecimal});
  table.columns.push_back({"PEAK", "Peak", 5, true, TColumnKind::kInteger});
  table.rows.reserve(result.rows.size());
  for (const TTrafficRow& row : result.rows) {
    TRow values;
    if (result.byTrunk) values.push_back(row.trunk ? db::TValue(*row.trunk) : db::TValue());
    values.emplace_back(TrafficPeriodText(result.period, row.start));
    values.emplace_back(row.calls);
    values.emplace_back(row.duration);
    values.emplace_back(RoundErlang(row.Erlang()));
    values.emplace_back(row.peak);
    table.rows.push_back(std::move(values));
  }
  return table;
}

std::string TrafficTotalsText(const TTrafficResult& result) {
  const TTrafficRow& totals = result.totals;
  const std::string busy =
      result.busyHour >= 0 ? TrafficPeriodText(TTrafficPeriod::kHourOfDay, result.busyHour) : std::string("none");
  std::string text = "Totals: " + std::to_string(totals.calls) + " calls;  " + TimeSpanText(totals.duration) +
                     ";  " + FormatDecimal(RoundErlang(totals.Erlang())) + " Erl;  peak " +
                     std::to_string(totals.peak) + ";  busy hour " + busy;
  if (result.busyHour >= 0) text += " (" + FormatDecimal(RoundErlang(result.busyHourErlang)) + " Erl)";
  return text;
}

}  // namespace reports
