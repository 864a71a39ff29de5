// The traffic report on the database: the calls of the report's filters read
// in order of start and swept by TTrafficCounter, and the result as a report
// table (grid, text export, CSV) with its totals line.
//
// The interval filter gives the periods: every call that occupies a line
// inside them, or starts in them, is read, whichever end of the call the
// interval applies to in the other reports (a call that began before the
// first hour still loads it). The other filters narrow the calls as in the
// calls report, through the same conditions.
//
// Failures: database errors throw db::TDbError. Not thread-safe: one report
// on one connection at a time.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/Traffic.h"

namespace reports {

struct TTrafficRequest {
  TTrafficPeriod period = TTrafficPeriod::kHour;
  bool byTrunk = false;
  // Without a bound on a side the periods follow the calls there (the
  // tool without --from or --to).
  bool fromBound = true, toBound = true;
};

// The queries of the calls: DATETIME, DURATION and TRUNK in order of start.
// With both bounds, the calls are found through their end, which lies
// within the interval and a day after it for all but the longest calls: the
// `longCalls` query reads those (ending later still) and the sweep merges
// both. Without the end range, the only index that orders by start is walked
// from the first call ever stored.
std::vector<std::string> BuildTrafficQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                           const TTrafficRequest& request, bool longCalls = false);

// Reads and sweeps the calls in a read-committed transaction of its own.
// Stops early (with what was read) when cancel becomes true.
TTrafficResult RunTraffic(db::TDatabase& database, const TCallsReportFilters& filters,
                          const TTrafficRequest& request, TQueryLog* log = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

// Columns [TRUNK,] PERIOD, CALLS, DURATION, ERLANG (three decimals), PEAK.
TReportTable TrafficTable(const TTrafficResult& result);
// "Totals: 120 calls;  3h,20m;  0.139 Erl;  peak 3;  busy hour 09 (0.542 Erl)";
// without traffic the busy hour is "none".
std::string TrafficTotalsText(const TTrafficResult& result);
// "Traffic by hour", "Traffic by day, by trunk", ...: the report's title.
std::string TrafficTitle(const TTrafficRequest& request);
// Erlang as shown: three decimals, shortest form.
double RoundErlang(double erlang);

}  // namespace reports
