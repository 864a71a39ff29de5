// What a calls report is laid out by, without the database: the result
// columns, the filter set of the report window, and the sort, group and
// "Sum by" setups. Presets and the window's saved state read into these.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  // The groups a restricted reader (a web viewer) may see: only calls whose
  // extension or PIN code is in one of them; empty: every call. Not a filter
  // of the window: no state, no description, applied in every query.
  std::vector<std::string> VisibleGroups;

  // Tells the quantity filters whether totals are shown.
  void SetReportType(TReportType type);
  // The nine single-call conditions in template order, wrapped with AndClause;
  // the restriction to VisibleGroups rides on the first.
  std::vector<std::string> WrappedConditions(ITempTables* tables) const;
  // "(EXT_GROUP in (...) or PIN_GROUP in (...))" or empty. With a writer the
  // groups go into TEMP_GROUP_NAME through parameters; without one they are
  // literals with their quotes doubled.
  std::string RestrictionCondition(ITempTables* tables) const;
  // Refresh is refused while a selection filter can match nothing.
  bool CanRefresh() const;
  // The header lines of the printout and the export (custom title first).
  // With a date-time pattern the interval reads as chosen (IntervalTitle);
  // without, as the text export has always written it.
  std::vector<std::string> HeaderLines(std::string_view customTitle, std::string_view dateTimePattern = {}) const;
};

// The interval for a title, in the report's date-time pattern: whole days
// as "11/12/26 – 17/12/26" (the end midnight belongs to the day before it
// for the reader), anything else as both date-times.
std::string IntervalTitle(common::TDateTime lower, common::TDateTime upper, std::string_view dateTimePattern);
// The name a printout gives a report of a type when no preset or custom
// title names it (the window shows it translated).
const char* ReportTypeName(TReportType type);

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

// The setups a new report starts with: details by end date/time, totals by
// the summed-by columns.
void DefaultSortGroup(TSortGroupSetup& setup);

}  // namespace reports
