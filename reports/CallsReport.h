// The calls report without windows: the filter set, the sort and group
// setups, the query templates with their replaced lines, running a query
// with its log, the overlapping-calls search and the totals of a result.
// The report window, dialtrove-tool and the benchmark all go through here.
//
// Failures: database errors throw db::TDbError; file errors of the query log
// are dropped (the log is a help, never a reason for a report to fail).
// Not thread-safe: one report on one thread at a time; a report that runs off
// the main thread has its own connection.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "db/Database.h"
#include "reports/Filters.h"
#include "reports/ReportSetup.h"

namespace reports {

// ---------------------------------------------------------------------------
// The query templates with their lines replaced for the current filters.
std::vector<std::string> DetailsTemplate();
std::vector<std::string> TotalsTemplate();
std::vector<std::string> BuildDetailsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                           const std::string& orderBy);
// With dayTotals, totals the daily totals can serve are read from them
// (BuildDayTotalsQuery); others still sum CALL.
std::vector<std::string> BuildTotalsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                          const TSortGroupSetup& totals, bool dayTotals = false);
// Calls and their charge per day of the end date/time, over the details'
// filters: the day-by-day chart beside the details.
struct TDayFigures {
  std::int64_t day = 0;  // day number (common/), midnight of the day
  std::int64_t calls = 0;
  double charge = 0;
};
std::vector<std::string> BuildDailyQuery(const TCallsReportFilters& filters, ITempTables* tables);
// Runs the daily query (one row per day with calls, in day order).
std::vector<TDayFigures> ReadDailyFigures(db::TTransaction& transaction, const TCallsReportFilters& filters,
                                          ITempTables* tables);
std::vector<std::string> BuildInconsistencyQuery(const TCallsReportFilters& filters,
                                                 ITempTables* tables);
// The query of a report type: details ordered by the details setup,
// totals summed, grouped and ordered by the totals setup, or the details
// in the order the overlapping-calls search needs.
std::vector<std::string> BuildReportQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                          TReportType type, const TSortGroupSetup& details,
                                          const TSortGroupSetup& totals, bool dayTotals = false);

// ---------------------------------------------------------------------------
// Daily totals by extension (table CALL_DAY_TOTALS, with the changes the
// trigger on CALL appends to CALL_DAY_DELTA):
// a month's totals read a few thousand rows instead of every call of the month.
// They serve totals summed by nothing, "Extension" or "Ext. Group", over an
// interval of the end date/time from one midnight to another, filtered at most
// by extensions; the result is the same as from CALL (the calls ending exactly
// at the upper midnight are read from CALL).
bool DayTotalsServe(const TCallsReportFilters& filters, const TSortGroupSetup& totals);
std::vector<std::string> BuildDayTotalsQuery(const TCallsReportFilters& filters, ITempTables* tables,
                                             const TSortGroupSetup& totals);
// Whether the database has the daily totals (schema 008 and later).
bool HasDayTotals(db::TDatabase& database);
// Adds the changes the trigger appended into the daily totals (days
// fromDay..toDay, all when not given). Another compaction at the same time
// makes it fail at once with a database error; nothing is lost then.
void CompactDayTotals(db::TDatabase& database, std::optional<int> fromDay = {},
                      std::optional<int> toDay = {});
// For a report about to run: true when its totals (the totals report, or the
// totals line of details) can come from the daily totals; their rows of the
// interval are compacted first, as far as no writer holds them.
bool PrepareDayTotals(db::TDatabase& database, const TCallsReportFilters& filters,
                      const TSortGroupSetup& totals);
// The non-empty lines joined by line breaks.
std::string QueryText(const std::vector<std::string>& lines);

// Fills the temporary tables of one connection (they hold rows per
// connection, so two reports never see each other's lists).
class TDbTempTables final : public ITempTables {
 public:
  explicit TDbTempTables(db::TDatabase& database) : database_(database) {}
  void Fill(std::string_view table, const std::vector<std::string>& values) override;

 private:
  db::TDatabase& database_;
};

// Recomputes the selectivity of every index of CALL. The engine computes it
// only when an index is made, so a database that grew from empty keeps the
// figures of an empty table and the optimizer picks poor plans. Takes a few
// seconds on millions of calls; run it after large imports.
void UpdateCallIndexStatistics(db::TDatabase& database);

// After a bulk change of CALL (an archive import or creation, a large
// repricing): compacts the daily totals (as far as no writer holds them) and
// recomputes the index statistics. Takes seconds on millions of calls; run it
// off the main thread on a connection of its own. Throws db::TDbError.
void RefreshReportData(db::TDatabase& database);

// A bulk writer of CALL (an archive import, an archive's delete) sums its
// calls per end day and extension itself and adds the sums to CALL_DAY_DELTA
// once, instead of the trigger appending a row per call (which costs an
// import about 40%).
// SuspendDayTotalsTrigger switches the trigger off for the calling
// transaction only; the sums must then go in through Write in that same
// transaction, covering every call it stored.
void SuspendDayTotalsTrigger(db::TTransaction& transaction);

class TDayTotalsSum {
 public:
  void Add(const calls::TCallData& call);
  // Appends one delta row per day and extension: the sums as they are for
  // stored calls, negated for deleted ones. Throws db::TDbError.
  void Write(db::TTransaction& transaction, bool deleted = false) const;

 private:
  struct TSums {
    std::int64_t calls = 0;
    std::int64_t duration = 0, durationCalls = 0;
    double rawCharge = 0, vat = 0, charge = 0;
    std::int64_t rawChargeCalls = 0, vatCalls = 0, chargeCalls = 0;
    std::int64_t pulses = 0, pulsesCalls = 0;
  };
  std::map<std::pair<std::int64_t, std::optional<std::string>>, TSums> sums_;
};

// The groups and the codes of the directory for the selection filters.
void LoadDirectory(db::TTransaction& transaction, bool pinCodes, TExtsCodesSelect& select);

// "queries.log" (time-stamped) and "last_query.txt" in a folder; none when
// the folder is empty.
class TQueryLog {
 public:
  explicit TQueryLog(std::filesystem::path folder = {});
  void Opening(const std::vector<std::string>& lines);
  void Opened(const std::string& plan);
  void Failed(std::string_view text);

 private:
  std::filesystem::path folder_;
};

using TRow = std::vector<db::TValue>;

struct TReportTable {
  std::vector<TColumnInfo> columns;
  std::vector<TRow> rows;
  int ColumnIndex(std::string_view name) const;
};

// An open report query: fetch its rows in pages.
class TReportQuery {
 public:
  // Opens the cursor (logging the query and its plan); throws db::TDbError.
  TReportQuery(db::TTransaction& transaction, const std::vector<std::string>& lines,
               TQueryLog* log = nullptr);
  const std::vector<TColumnInfo>& Columns() const { return columns_; }
  const std::string& Plan() const { return plan_; }
  bool AtEnd() const { return atEnd_; }
  // Appends up to `count` rows (all with count 0); stops early when cancel
  // becomes true. Returns the number appended.
  std::size_t Fetch(std::vector<TRow>& rows, std::size_t count,
                    const std::atomic<bool>* cancel = nullptr);

 private:
  db::TStatement statement_;
  std::vector<TColumnInfo> columns_;
  std::string plan_;
  bool atEnd_ = false;
};

// Runs a report to the end in its own read-committed transaction: the rows
// of the query, or for inconsistencies the result of the search. Stops early
// (with the rows so far) when cancel becomes true; progress gets the rows
// fetched so far.
TReportTable RunReport(db::TDatabase& database, const TCallsReportFilters& filters, TReportType type,
                       const TSortGroupSetup& details, const TSortGroupSetup& totals,
                       TQueryLog* log = nullptr, const std::atomic<bool>* cancel = nullptr,
                       TUnexpected unexpected = {});

// Overlapping calls of the details rows (ordered by the equality column,
// start, end): each call R followed by the calls it overlaps, then an empty
// row. Reports "Null equality field." without an equality column.
TReportTable FindInconsistencies(const TReportTable& details, const TInconsistencyOptions& options,
                                 TUnexpected unexpected = {});

// Sums over rows: 64-bit for duration and pulses.
struct TTotals {
  std::int64_t count = 0;
  std::int64_t duration = 0;
  double rawCharge = 0, vat = 0, charge = 0;
  std::int64_t pulses = 0;
  void Add(const TTotals& other);
};
// One row's share: details rows count 1 (an empty separator row counts 0),
// totals rows add their aggregates.
TTotals RowTotals(const TReportTable& table, const TRow& row, TReportType type);
// "Totals: 3;  1h,2m;  1.5 + 0.3 = 1.8;  12 pls."
std::string TotalsText(const TTotals& totals);

// The grid's text forms of values.
struct TDisplayFormats {
  std::string dateTime{kDefaultDateTimeFormat};
  std::string timeSpan;  // empty: time-span text
};
std::string CellText(const TColumnInfo& column, const db::TValue& value, const TDisplayFormats& formats);

// RFC 4180 CSV: a header of column names, numbers with ".", date-times as
// yyyy-mm-dd hh:nn:ss, null as an empty field.
std::string CsvText(const TReportTable& table);

}  // namespace reports
