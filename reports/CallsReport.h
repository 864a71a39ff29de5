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

namespace reports {

// 3 is kept by the window's saved state for "no type chosen".
enum class TReportType { kDetails = 0, kTotals = 1, kInconsistencies = 2, kTraffic = 4 };

enum class TColumnKind { kDateTime, kDuration, kMoney, kInteger, kText, kDecimal };

struct TColumnInfo {
  std::string name;
  std::string caption;
  int width = 6;  // display width in characters
  bool visible = true;
  TColumnKind kind = TColumnKind::kText;
};

// The result columns a report can show, by name (details and totals).
const TColumnInfo* FindColumn(std::string_view name);
// The 17 details columns in query order.
const std::vector<TColumnInfo>& DetailsColumns();
// The ten columns totals can be summed by, then the six aggregates.
const std::vector<TColumnInfo>& TotalsColumns();
inline constexpr std::array<std::string_view, 6> kAggregateColumns = {
    "TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_RAW_CHARGE", "TOTAL_VAT", "TOTAL_CHARGE", "TOTAL_PULSES"};

// ---------------------------------------------------------------------------
// Every filter of the report window, under the names the window gives them.
struct TCallsReportFilters {
  explicit TCallsReportFilters(TUnexpected unexpected = {});

  TDateTimeSelect FrameDateTime;
  TExtsCodesSelect FrameExtensions;
  TExtsCodesSelect FramePinCodes;
  TListChoice FramePhonePrefix;
  TListChoice FrameCallType;
  TListChoice FrameCircuit;
  TListChoice FrameTrunk;
  TCountLimit FrameCallCount;
  TChargeLimit FrameCharge;
  TQuantityDoubleLimit FrameDuration;
  TQuantityDoubleLimit FramePulses;
  TInconsistencyOptions FrameInconsistency;

  // Tells the quantity filters whether totals are shown.
  void SetReportType(TReportType type);
  // The nine single-call conditions in template order, wrapped with AndClause.
  std::vector<std::string> WrappedConditions(ITempTables* tables) const;
  // Refresh is refused while a selection filter can match nothing.
  bool CanRefresh() const;
  // The header lines of the printout and the export (custom title first).
  std::vector<std::string> HeaderLines(std::string_view customTitle) const;
};

// ---------------------------------------------------------------------------
// Sort and group criteria: available, "Sort by:" and "Group by:" lists of
// column names. A group column is always a leading sort key; at most four.
class TSortGroupSetup {
 public:
  static constexpr std::size_t kMaxGroups = 4;
  explicit TSortGroupSetup(bool totals);
  virtual ~TSortGroupSetup() = default;

  bool IsTotals() const { return totals_; }
  virtual void Reset();
  const std::vector<std::string>& Available() const { return available_; }
  const std::vector<std::string>& SortBy() const { return sort_; }
  const std::vector<std::string>& GroupBy() const { return group_; }
  static bool CanGroup(std::string_view column);

  // Each returns false when the move is not allowed.
  bool AddSort(std::string_view column);     // available -> end of sort
  bool RemoveSort(std::string_view column);  // sort -> available
  bool AddGroup(std::string_view column);    // sort -> end of group
  bool RemoveGroup(std::string_view column); // group -> end of sort
  bool MoveUp(std::string_view column);      // within its list
  bool MoveDown(std::string_view column);

  // "order by A,B" or empty; the totals' aggregates by position.
  std::string OrderBy() const;

  // "Sum by" items (totals): 0 "Phone Number" .. 7 "Call Type".
  static const std::array<std::string_view, 8>& SumByNames();
  bool SumBy(int item) const { return sumBy_.at(static_cast<std::size_t>(item)); }
  // Linked items follow (Extension <-> Ext. Group, ...).
  void SetSumBy(int item, bool checked);
  // The checked columns in totals column order, joined by ",".
  std::string SummedBy() const;
  std::vector<std::string> SummedByColumns() const;
  std::string GroupByClause() const;

 private:
  static int SumByItemOf(std::string_view column);
  void SetSumByOne(int item, bool checked);

  bool totals_;
  std::vector<std::string> available_, sort_, group_;
  std::array<bool, 8> sumBy_{};
};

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
// The setups a new report starts with: details by end date/time, totals by
// the summed-by columns.
void DefaultSortGroup(TSortGroupSetup& setup);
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
