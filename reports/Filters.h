// The report filters as objects without windows: each owns its state, turns
// it into an SQL condition, saves and restores it as one state string, and
// describes itself in words. The report window shows them; the archiver and
// dialtrove-tool use them as they are.
//
// Operator values reach a condition only as literals with their quotes
// doubled (QuoteLiteral) or through a temporary table filled with parameters.
// Column and table names come from the program, never from the operator.
//
// Plain logic. Failures: none thrown except by the temporary-table writer
// (database errors propagate to the caller). Internal inconsistencies go to
// the unexpected-condition callback. Not thread-safe.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "reports/Formats.h"

namespace reports {

// Where list conditions put values that are too many for a literal list:
// the per-connection tables TEMP_EXT_CODE, TEMP_PIN_CODE, TEMP_CALL_TYPE,
// TEMP_CIRCUIT, TEMP_TRUNK.
class ITempTables {
 public:
  virtual ~ITempTables() = default;
  // Replaces the rows of the table by the values, in a transaction of its own.
  virtual void Fill(std::string_view table, const std::vector<std::string>& values) = 0;
};

// Reports an internal inconsistency (the text after the unexpected-condition
// line); the filter then goes on with a safe default.
using TUnexpected = std::function<void(std::string_view detail)>;

// "and (" condition ")" or empty.
std::string AndClause(std::string_view condition);
// Empty; column = 'v'; or column in ('a','b').
std::string MakeListCondition(std::string_view column, const std::vector<std::string>& values);
// More values than threshold: fills the table and reads it through a
// subselect; otherwise MakeListCondition. Without a writer the list form is used.
std::string MakeInCondition(std::string_view column, ITempTables* tables, std::string_view table,
                            unsigned threshold, const std::vector<std::string>& values);

// ---------------------------------------------------------------------------
// The interval on the call's start or end.
class TDateTimeSelect {
 public:
  enum TMode { kComputeFrom = 0, kComputeSpan = 1, kComputeTo = 2 };
  enum TApplyTo { kStart = 0, kEnd = 1 };
  static constexpr int kMaxSpanPosition = 32691;

  explicit TDateTimeSelect(TUnexpected unexpected = {});

  common::TDateTime From() const { return from_; }
  common::TDateTime To() const { return to_; }
  int SpanPosition() const { return spanPosition_; }
  int Mode() const { return mode_; }
  int ApplyTo() const { return applyTo_; }

  // Each change recomputes the computed field of the mode.
  void SetFrom(common::TDateTime from);
  void SetTo(common::TDateTime to);
  void SetSpanPosition(int position);
  void SetMode(int mode);
  void SetApplyTo(int applyTo);
  // Sets both ends as given, without recomputing (the tool, presets).
  void SetInterval(common::TDateTime from, common::TDateTime to);

  common::TDateTime Lower() const { return std::min(from_, to_); }
  common::TDateTime Upper() const { return std::max(from_, to_); }
  const char* Column() const;

  std::string GetCondition() const;
  std::string SaveState() const;
  // today: the local date at midnight; a restored interval is at most
  // maxLengthDays long and ends at the saved To.
  void LoadState(std::string_view state, double maxLengthDays, common::TDateTime today);
  std::string Describe() const;

 private:
  void Recompute();

  TUnexpected unexpected_;
  common::TDateTime from_ = 0, to_ = 1;
  int spanPosition_ = 0;
  int mode_ = kComputeSpan;
  int applyTo_ = kEnd;
};

// ---------------------------------------------------------------------------
// A selection of extensions or PIN codes, with their groups.
struct TCodeRow {
  std::string code, name, group;
};

class TExtsCodesSelect {
 public:
  struct TRow {
    std::string code, name, group;
    int groupIndex = 0;
    bool checked = true;
  };
  struct TGroup {
    std::string name;
    int members = 0;
    int checked = 0;
  };
  enum TGroupState { kUnchecked, kGrayed, kChecked };

  // codeColumn EXT_CODE or PIN_CODE, groupColumn EXT_GROUP or PIN_GROUP,
  // tempTable TEMP_EXT_CODE or TEMP_PIN_CODE.
  TExtsCodesSelect(std::string codeColumn, std::string groupColumn, std::string tempTable,
                   TUnexpected unexpected = {});

  // Loads the directory; every code starts checked. A row whose group is not
  // among the groups is attached to group 0 and reported.
  void SetDirectory(std::vector<std::string> groups, const std::vector<TCodeRow>& rows);

  const std::vector<TRow>& Rows() const { return rows_; }
  const std::vector<TGroup>& Groups() const { return groups_; }
  TGroupState GroupState(int group) const;

  bool On() const { return on_; }
  void SetOn(bool on) { on_ = on; }
  bool IncludeNull() const { return includeNull_; }
  void SetIncludeNull(bool includeNull) { includeNull_ = includeNull; }
  bool ExtractIntervals() const { return intervals_; }
  void SetExtractIntervals(bool on) { intervals_ = on; }
  int Threshold() const { return threshold_; }
  void SetThreshold(int threshold) { threshold_ = std::clamp(threshold, 0, 500); }
  int SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }
  // Header click 0..2: code, name, group; the same column again reverses.
  void SortBy(int column);

  void SetChecked(std::size_t row, bool checked);
  // Checking a group selects all its members, unchecking deselects them.
  void SetGroupChecked(int group, bool checked);
  // The group check box cycles unchecked -> grayed -> checked -> unchecked.
  void ClickGroup(int group);
  void SelectAll(bool checked);
  // False when the code is not loaded.
  bool CheckCode(std::string_view code, bool checked);

  int CheckedCount() const;
  bool NothingSelected() const { return CheckedCount() == 0; }
  bool EverythingSelected() const { return CheckedCount() == static_cast<int>(rows_.size()); }
  // "None", "All N" or "k/N".
  std::string CounterText() const;
  std::vector<std::string> CheckedCodes() const;

  std::string GetCondition(ITempTables* tables) const;
  std::string SaveState() const;
  void LoadState(std::string_view state);
  // The listed codes of a state string that is on and lists codes.
  static std::string Describe(std::string_view state);
  std::string Describe() const { return Describe(SaveState()); }

  // The checked codes to keep until the next opening; LoadSelection checks
  // exactly the given codes.
  std::vector<std::string> SaveSelection() const { return CheckedCodes(); }
  void LoadSelection(const std::vector<std::string>& codes);

 private:
  void Resort();
  std::string SelectionCondition(ITempTables* tables) const;
  void Recount();

  std::string codeColumn_, groupColumn_, tempTable_;
  TUnexpected unexpected_;
  std::vector<TGroup> groups_;
  std::vector<TRow> rows_;
  bool on_ = false;
  bool includeNull_ = true;
  bool intervals_ = true;
  int threshold_ = 3;
  int sortColumn_ = 0;
  bool ascending_ = true;
};

// ---------------------------------------------------------------------------
// A user-kept list of values: phone prefixes, call types, circuits, trunks.
class TListChoice {
 public:
  enum TKind { kPhonePrefix, kText, kInteger };
  struct TItem {
    std::string value;
    bool checked = true;
  };

  // kInteger lists accept only whole numbers (CIRCUIT and TRUNK are integer
  // columns: any other text would fail the whole query).
  TListChoice(TKind kind, std::string column, std::string tempTable);

  bool On() const { return on_; }
  void SetOn(bool on) { on_ = on; }
  bool IncludeNull() const { return includeNull_; }
  void SetIncludeNull(bool includeNull) { includeNull_ = includeNull; }
  const std::vector<TItem>& Items() const { return items_; }

  // Splits the entry as comma text: "null" switches include null on, a known
  // value (case-insensitive) is checked, a new one inserted before `before`
  // (appended when out of range) and checked. Returns the values refused
  // (not whole numbers in an integer list).
  std::vector<std::string> Add(std::string_view entry, int before = -1);
  // Removes an item and returns its text.
  std::string Delete(std::size_t index);
  void SetChecked(std::size_t index, bool checked);
  void CheckAll();
  void CheckNone();
  void Invert();
  std::vector<std::string> CheckedValues() const;

  std::string GetCondition(ITempTables* tables) const;
  std::string SaveState() const;
  void LoadState(std::string_view state);
  std::string Describe() const;

 private:
  bool Accepts(std::string_view value) const;

  TKind kind_;
  std::string column_, tempTable_;
  std::vector<TItem> items_;
  bool on_ = false;
  bool includeNull_ = false;
};

// ---------------------------------------------------------------------------
// One limit on a quantity: at least, between or at most.
class TQuantityLimit {
 public:
  enum TMode { kAtLeast = 0, kBetween = 1, kAtMost = 2 };
  static constexpr int kMaxPosition = 32040;

  explicit TQuantityLimit(TScaleKind kind) : kind_(kind) {}

  TScaleKind Kind() const { return kind_; }
  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode >= 0 && mode <= 2 ? mode : kAtLeast; }
  double Value1() const { return value1_; }
  double Value2() const { return value2_; }
  void SetValue1(double value) { value1_ = value; }
  void SetValue2(double value) { value2_ = value; }
  int Position1() const { return ValueToPosition(kind_, value1_); }
  int Position2() const { return ValueToPosition(kind_, value2_); }
  void SetPosition1(int position) { value1_ = PositionToValue(kind_, position); }
  void SetPosition2(int position) { value2_ = PositionToValue(kind_, position); }
  bool IncludeNull() const { return includeNull_; }
  void SetIncludeNull(bool includeNull) { includeNull_ = includeNull; }

  // The value in this limit's text form (money, count or time span) and back.
  std::string ValueText(double value) const;
  double ValueFromText(std::string_view text, double oldValue, bool* error = nullptr) const;

  std::string Condition(std::string_view expression) const;
  // mode, value 1, value 2, include null.
  void SaveItems(std::vector<std::string>& items) const;
  // Reads four items from `first`; too few give the defaults.
  void LoadItems(const std::vector<std::string>& items, std::size_t first);
  // "at least 7m", "between 1 and 2 + null", ... from four state items.
  std::string DescribeItems(const std::vector<std::string>& items, std::size_t first) const;

 private:
  TScaleKind kind_;
  int mode_ = kAtLeast;
  double value1_ = 0, value2_ = 0;
  bool includeNull_ = false;
};

// A quantity filter: a limit on single calls and a limit on totals.
class TQuantityDoubleLimit {
 public:
  TQuantityDoubleLimit(TScaleKind kind, std::string column);
  virtual ~TQuantityDoubleLimit() = default;

  bool On() const { return on_; }
  void SetOn(bool on) { on_ = on; }
  // Set by the report window whenever the report type changes.
  bool Totals() const { return totals_; }
  void SetTotals(bool totals) { totals_ = totals; }
  TQuantityLimit& Single() { return single_; }
  const TQuantityLimit& Single() const { return single_; }
  TQuantityLimit& FrameTotals() { return frameTotals_; }
  const TQuantityLimit& FrameTotals() const { return frameTotals_; }

  virtual std::string Column() const { return column_; }
  virtual std::string GetCondition() const;
  virtual std::string GetTotalsCondition() const;
  virtual std::string SaveState() const;
  virtual void LoadState(std::string_view state);
  std::string Describe(std::string_view singlePrefix, std::string_view totalsPrefix) const;

 protected:
  std::vector<std::string> StateItems() const;

 private:
  std::string column_;
  bool on_ = false;
  bool totals_ = false;
  TQuantityLimit single_;
  TQuantityLimit frameTotals_;
};

// Charge: applies to RAW_CHARGE, VAT or CHARGE.
class TChargeLimit final : public TQuantityDoubleLimit {
 public:
  explicit TChargeLimit(TUnexpected unexpected = {});
  int ChargeField() const { return field_; }
  void SetChargeField(int field);
  std::string Column() const override;
  std::string SaveState() const override;
  void LoadState(std::string_view state) override;

 private:
  TUnexpected unexpected_;
  int field_ = 0;
};

// Call count: totals only; "count(*) >= 0" when off, so the totals query's
// having clause always has a first condition.
class TCountLimit final : public TQuantityDoubleLimit {
 public:
  TCountLimit();
  std::string GetCondition() const override { return {}; }
  std::string GetTotalsCondition() const override;
};

// ---------------------------------------------------------------------------
// Options of the overlapping-calls search.
class TInconsistencyOptions {
 public:
  // Display names and columns: 0 "Pin" PIN_CODE, 1 "Ext." EXT_CODE,
  // 2 "Phone number" TEL_NUMBER; the different column has 3 "-" (none).
  static const char* ColumnOf(int index);
  static const char* NameOf(int index);

  int Equal() const { return equal_; }
  int Different() const { return different_; }
  bool IncludeNull() const { return includeNull_; }
  int MinimumOverlap() const { return minimumOverlap_; }
  void SetEqual(int index) { equal_ = std::clamp(index, 0, 2); }
  void SetDifferent(int index) { different_ = std::clamp(index, 0, 3); }
  void SetIncludeNull(bool on) { includeNull_ = on; }
  void SetMinimumOverlap(int seconds) { minimumOverlap_ = std::clamp(seconds, -32400, 32400); }

  std::string SaveState() const;
  void LoadState(std::string_view state);

 private:
  int equal_ = 0;
  int different_ = 1;
  bool includeNull_ = false;
  int minimumOverlap_ = 0;
};

}  // namespace reports
