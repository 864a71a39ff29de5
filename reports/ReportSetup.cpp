/*
 * Holds the report column table, the calls report filters and the sort, group and "Sum by" setup.
 * AllColumns is the one column table: the details list is its first 17 entries, and the totals
 * list is its ten key columns followed by the aggregates. TSortGroupSetup keeps three disjoint
 * lists (available, sort and group) and moves column names between them; for totals, the "Sum by"
 * items decide which key columns are in those lists at all. TCallsReportFilters turns its filter
 * frames into SQL condition pieces and report header lines.
 */
#include "reports/ReportSetup.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

using K = TColumnKind;

// The first 17 entries are the details columns in display order, and DetailsColumns and
// DetailsCriteria rely on that count and order; the TOTAL_ entries are outside the details list.
const std::vector<TColumnInfo>& AllColumns() {
  static const std::vector<TColumnInfo> columns = {
      {"DATETIME", "End date/time", 13, true, K::kDateTime},
      {"DURATION", "Duration", 6, true, K::kDuration},
      {"START_DATETIME", "Start date/time", 13, true, K::kDateTime},
      {"TEL_NUMBER", "Phone number", 12, true, K::kText},
      {"RAW_CHARGE", "Raw charge", 6, true, K::kMoney},
      {"VAT", "VAT", 6, true, K::kMoney},
      {"CHARGE", "Charge", 6, true, K::kMoney},
      {"EXT_CODE", "Ext.", 4, true, K::kText},
      {"EXT_NAME", "Ext. name", 14, true, K::kText},
      {"EXT_GROUP", "Ext. group", 9, false, K::kText},
      {"PIN_CODE", "Pin", 4, true, K::kText},
      {"PIN_NAME", "Pin owner", 14, true, K::kText},
      {"PIN_GROUP", "Pin group", 9, false, K::kText},
      {"PULSES", "Pulses", 3, true, K::kInteger},
      {"CIRCUIT", "Crt.", 3, false, K::kInteger},
      {"TRUNK", "Trk.", 3, false, K::kInteger},
      {"CALL_TYPE", "Type", 3, true, K::kText},
      {"TOTAL_COUNT", "Count", 6, true, K::kInteger},
      {"TOTAL_DURATION", "Total duration", 12, true, K::kDuration},
      {"TOTAL_RAW_CHARGE", "Total raw charge", 12, true, K::kMoney},
      {"TOTAL_VAT", "Total VAT", 12, true, K::kMoney},
      {"TOTAL_CHARGE", "Total charge", 12, true, K::kMoney},
      {"TOTAL_PULSES", "Total pulses", 12, true, K::kInteger},
  };
  return columns;
}

// The ten columns a report can group on; their order matches kItems in SumByItemOf and the first
// ten entries of TotalsCriteria.
constexpr std::array<std::string_view, 10> kTotalsKeyColumns = {
    "TEL_NUMBER", "EXT_CODE", "EXT_NAME", "EXT_GROUP", "PIN_CODE",
    "PIN_NAME",   "PIN_GROUP", "CIRCUIT", "TRUNK",     "CALL_TYPE"};

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Removes the first match only and reports whether there was one, so calls can be chained with ||
// to stop at the list that held the name.
bool Erase(std::vector<std::string>& list, std::string_view name) {
  auto at = std::find(list.begin(), list.end(), name);
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

// Linear search by exact, case-sensitive name; it returns nullptr for an unknown name, and the
// pointer stays valid because the table is a function static.
const TColumnInfo* FindColumn(std::string_view name) {
  for (const TColumnInfo& column : AllColumns()) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

const std::vector<TColumnInfo>& DetailsColumns() {
  static const std::vector<TColumnInfo> columns(AllColumns().begin(), AllColumns().begin() + 17);
  return columns;
}

const std::vector<TColumnInfo>& TotalsColumns() {
  static const std::vector<TColumnInfo> columns = [] {
    std::vector<TColumnInfo> list;
    for (std::string_view name : kTotalsKeyColumns) {
      // Key columns are forced visible in the totals list, while the details list hides EXT_GROUP,
      // PIN_GROUP, CIRCUIT and TRUNK by default.
      TColumnInfo column = *FindColumn(name);
      column.visible = true;
      list.push_back(column);
    }
    for (std::string_view name : kAggregateColumns) list.push_back(*FindColumn(name));
    return list;
  }();
  return columns;
}

// ---------------------------------------------------------------------------

TCallsReportFilters::TCallsReportFilters(TUnexpected unexpected)
    : FrameDateTime(unexpected),
      FrameExtensions("EXT_CODE", "EXT_GROUP", "TEMP_EXT_CODE", unexpected),
      FramePinCodes("PIN_CODE", "PIN_GROUP", "TEMP_PIN_CODE", unexpected),
      FramePhonePrefix(TListChoice::kPhonePrefix, "TEL_NUMBER", "<no temp table>"),
      FrameCallType(TListChoice::kText, "CALL_TYPE", "TEMP_CALL_TYPE"),
      FrameCircuit(TListChoice::kInteger, "CIRCUIT", "TEMP_CIRCUIT"),
      FrameTrunk(TListChoice::kInteger, "TRUNK", "TEMP_TRUNK"),
      FrameCharge(unexpected),
      FrameDuration(TScaleKind::kTimeSpan, "DURATION"),
      FramePulses(TScaleKind::kCount, "PULSES") {}

void TCallsReportFilters::SetReportType(TReportType type) {
  const bool totals = type == TReportType::kTotals;
  // Only the four quantity filters switch between per-call and total limits; the list filters are
  // the same for every report type.
  FrameCallCount.SetTotals(totals);
  FrameCharge.SetTotals(totals);
  FrameDuration.SetTotals(totals);
  FramePulses.SetTotals(totals);
}

std::string TCallsReportFilters::RestrictionCondition(ITempTables* tables) const {
  // No visible groups means no restriction; otherwise a call passes when its extension group or
  // its pin group is one of them.
  if (VisibleGroups.empty()) return {};
  std::string inGroups;
  if (tables) {
    // With temp tables the groups go into TEMP_GROUP_NAME and the condition reads them through a
    // subquery; without tables the list is written into the text.
    tables->Fill("TEMP_GROUP_NAME", VisibleGroups);
    inGroups = " in (select DATA from TEMP_GROUP_NAME)";
  } else {
    // Never a single "=": the list form reads the same for one group or many.
    const std::string list = MakeListCondition("X", VisibleGroups);
    // The part after the placeholder column "X" is cut from MakeListCondition's text, and a single
    // group is still put in an "in (...)" list.
    inGroups = VisibleGroups.size() == 1 ? " in (" + list.substr(4) + ")" : list.substr(1);
  }
  return "(EXT_GROUP" + inGroups + " or PIN_GROUP" + inGroups + ")";
}

std::vector<std::string> TCallsReportFilters::WrappedConditions(ITempTables* tables) const {
  // The group restriction is joined onto the extensions clause, so the list keeps one entry per
  // filter frame.
  return {AndClause(FrameExtensions.GetCondition(tables)) + AndClause(RestrictionCondition(tables)), AndClause(FramePinCodes.GetCondition(tables)),
          AndClause(FramePhonePrefix.GetCondition(tables)), AndClause(FrameCallType.GetCondition(tables)),
          AndClause(FrameCircuit.GetCondition(tables)),    AndClause(FrameTrunk.GetCondition(tables)),
          AndClause(FrameCharge.GetCondition()),           AndClause(FrameDuration.GetCondition()),
          AndClause(FramePulses.GetCondition())};
}

// False when a code selection or list filter is switched on but admits nothing: no value selected
// and calls without one left out. The quantity filters are not checked.
bool TCallsReportFilters::CanRefresh() const {
  auto selectionEmpty = [](const TExtsCodesSelect& select) {
    return select.On() && select.NothingSelected() && !select.IncludeNull();
  };
  auto listEmpty = [](const TListChoice& list) {
    return list.On() && list.Items().empty() && !list.IncludeNull();
  };
  return !selectionEmpty(FrameExtensions) && !selectionEmpty(FramePinCodes) &&
         !listEmpty(FramePhonePrefix) && !listEmpty(FrameCallType) && !listEmpty(FrameCircuit) &&
         !listEmpty(FrameTrunk);
}

namespace {
// The date part of a date-time pattern: up to the first hour letter.
std::string DatePart(std::string_view pattern) {
  std::string date;
  char quote = 0;
  // Quoted text is copied whole, so an "h" inside quotes does not end the date; the first unquoted
  // "h" or "H" does, and "dd/mm/yyyy hh:nn" gives "dd/mm/yyyy " before the trailing cut.
  for (char c : pattern) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == 'h' || c == 'H') {
      break;
    }
    date += c;
  }
  while (!date.empty() && std::string_view(" ,;-:T").find(date.back()) != std::string_view::npos) date.pop_back();
  // After the separators left before the time are cut, a pattern that starts with the hour is
  // empty and falls back to "dd/mm/yy".
  return date.empty() ? std::string("dd/mm/yy") : date;
}

bool IsMidnight(common::TDateTime value) {
  // Date-times are day numbers, so the fraction times 86400 is the distance in seconds from the
  // nearest midnight; within half a second counts as midnight.
  return std::abs(value - std::round(value)) * 86400.0 < 0.5;
}

// An interval's end at midnight or in the second before it (23:59:59, as
// the interval editors and the report periods end a day) closes a whole day.
bool EndsADay(common::TDateTime value) {
  const double seconds = (value - std::round(value)) * 86400.0;
  // The window runs from 1.5 s before midnight to 0.5 s after: 23:59:59 is -1 s and passes, while
  // 23:59:58 is -2 s and does not.
  return seconds > -1.5 && seconds < 0.5;
}
}  // namespace

const char* ReportTypeName(TReportType type) {
  switch (type) {
    case TReportType::kDetails: return "Separate calls";
    case TReportType::kTotals: return "Totals";
    case TReportType::kInconsistencies: return "Overlapping calls";
    case TReportType::kTraffic: return "Traffic";
  }
  // An enum value outside the four cases gives an empty name.
  return "";
}

std::string IntervalTitle(common::TDateTime lower, common::TDateTime upper, std::string_view dateTimePattern) {
  if (dateTimePattern.empty()) dateTimePattern = kDefaultDateTimeFormat;
  static constexpr std::string_view kDash = " \u2013 ";
  // The interval is shown as whole days only when it starts at midnight, ends at or just before
  // another midnight and covers at least one day.
  if (IsMidnight(lower) && EndsADay(upper) && std::round(upper) > std::round(lower)) {
    const std::string date = DatePart(dateTimePattern);
    // The rounded upper end is the midnight after the last day, so one less is the last day
    // itself: with lower at day 100 00:00 and upper at day 106 23:59:59, upper rounds to 107 and
    // the last day is 106; an upper end of day 100 23:59:59 gives a single date.
    const common::TDateTime last = std::round(upper) - 1;
    if (last <= std::round(lower)) return FormatDateTimePattern(date, std::round(lower));
    return FormatDateTimePattern(date, std::round(lower)) + std::string(kDash) + FormatDateTimePattern(date, last);
  }
  // Any other interval shows both ends with the full pattern.
  return FormatDateTimePattern(dateTimePattern, lower) + std::string(kDash) +
         FormatDateTimePattern(dateTimePattern, upper);
}

std::vector<std::string> TCallsReportFilters::HeaderLines(std::string_view customTitle,
                                                          std::string_view dateTimePattern) const {
  std::vector<std::string> lines;
  auto add = [&](std::string line) {
    if (!line.empty()) lines.push_back(std::move(line));
  };
  add(std::string(customTitle));
  // Without a pattern the interval uses the default format and a plain hyphen, with both ends in
  // full; a pattern gives the shorter IntervalTitle form.
  if (dateTimePattern.empty()) {
    add("Interval: " + FormatDateTimePattern(kDefaultDateTimeFormat, FrameDateTime.Lower()) + " - " +
        FormatDateTimePattern(kDefaultDateTimeFormat, FrameDateTime.Upper()));
  } else {
    add("Interval: " + IntervalTitle(FrameDateTime.Lower(), FrameDateTime.Upper(), dateTimePattern));
  }
  // A filter with an empty description adds no line.
  auto described = [&](std::string_view prefix, const TListChoice& list) {
    const std::string text = list.Describe();
    add(text.empty() ? std::string() : std::string(prefix) + text);
  };
  described("Phone prefix: ", FramePhonePrefix);
  described("Call type: ", FrameCallType);
  described("Circuit: ", FrameCircuit);
  described("Trunk: ", FrameTrunk);
  add(FrameCallCount.Describe("", "Call count "));
  add(FrameCharge.Describe("Single calls charged ", "Total charge "));
  add(FrameDuration.Describe("Single calls take ", "Total duration "));
  add(FramePulses.Describe("Pulses for each call ", "Total pulses "));
  return lines;
}

// ---------------------------------------------------------------------------

TSortGroupSetup::TSortGroupSetup(bool totals) : totals_(totals) { Reset(); }

void TSortGroupSetup::Reset() {
  available_.clear();
  sort_.clear();
  group_.clear();
  sumBy_.fill(false);
  // A totals setup starts with only the aggregates available; key columns arrive when their "Sum
  // by" item is checked.
  if (totals_) {
    for (std::string_view name : kAggregateColumns) available_.emplace_back(name);
  } else {
    for (const TColumnInfo& column : DetailsColumns()) available_.push_back(column.name);
  }
}

// Only the ten key columns can be grouped, in a details setup as in a totals one.
bool TSortGroupSetup::CanGroup(std::string_view column) {
  return std::find(kTotalsKeyColumns.begin(), kTotalsKeyColumns.end(), column) != kTotalsKeyColumns.end();
}

bool TSortGroupSetup::AddSort(std::string_view column) {
  // Only a column in available_ can be added, so an unknown name or one already in sort or group
  // returns false; an added column joins the end of the sort list.
  if (!Erase(available_, column)) return false;
  sort_.emplace_back(column);
  return true;
}

bool TSortGroupSetup::RemoveSort(std::string_view column) {
  if (!Erase(sort_, column)) return false;
  available_.emplace_back(column);
  return true;
}

bool TSortGroupSetup::AddGroup(std::string_view column) {
  // A column reaches group_ only through sort_: it must be in the sort list, and it moves from
  // there.
  if (!CanGroup(column) || group_.size() >= kMaxGroups || !Contains(sort_, column)) return false;
  Erase(sort_, column);
  group_.emplace_back(column);
  return true;
}

bool TSortGroupSetup::RemoveGroup(std::string_view column) {
  // A removed group column goes back to the end of the sort list, not to available_.
  if (!Erase(group_, column)) return false;
  sort_.emplace_back(column);
  return true;
}

namespace {
bool Swap(std::vector<std::string>& list, std::string_view column, int step) {
  auto at = std::find(list.begin(), list.end(), column);
  if (at == list.end()) return false;
  const long index = at - list.begin();
  const long other = index + step;
  // A move past either end of the list does nothing and returns false.
  if (other < 0 || other >= static_cast<long>(list.size())) return false;
  std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(other)]);
  return true;
}
}  // namespace

bool TSortGroupSetup::MoveUp(std::string_view column) {
  // The lists are disjoint, so at most one swap can apply; the chain stops at the first list that
  // holds the column and has room to move it.
  return Swap(sort_, column, -1) || Swap(group_, column, -1) || Swap(available_, column, -1);
}

bool TSortGroupSetup::MoveDown(std::string_view column) {
  return Swap(sort_, column, 1) || Swap(group_, column, 1) || Swap(available_, column, 1);
}

std::string TSortGroupSetup::OrderBy() const {
  // Group columns sort first, then the sort columns.
  std::vector<std::string> keys = group_;
  keys.insert(keys.end(), sort_.begin(), sort_.end());
  if (keys.empty()) return {};
  if (totals_) {
    for (std::size_t a = 0; a < kAggregateColumns.size(); ++a) {
      auto at = std::find(keys.begin(), keys.end(), kAggregateColumns[a]);
      // In a totals setup each aggregate name becomes its 1-based position in kAggregateColumns,
      // so the second aggregate is ordered by as "2".
      if (at != keys.end()) *at = std::to_string(a + 1);
    }
  }
  return "order by " + Join(keys, ",");
}

const std::array<std::string_view, 8>& TSortGroupSetup::SumByNames() {
  static const std::array<std::string_view, 8> names = {
      "Phone Number", "Extension", "Ext. Group", "Pin Code", "Pin Group", "Circuit", "Trunk", "Call Type"};
  return names;
}

int TSortGroupSetup::SumByItemOf(std::string_view column) {
  // One item per key column: EXT_CODE and EXT_NAME share item 1, PIN_CODE and PIN_NAME share item
  // 3, and aggregates give -1.
  static constexpr std::array<int, 10> kItems = {0, 1, 1, 2, 3, 3, 4, 5, 6, 7};
  for (std::size_t i = 0; i < kTotalsKeyColumns.size(); ++i) {
    if (kTotalsKeyColumns[i] == column) return kItems[i];
  }
  return -1;
}

void TSortGroupSetup::SetSumByOne(int item, bool checked) {
  // at() throws std::out_of_range for an item outside 0..7; an unchanged state returns at once, so
  // a repeated call touches no list.
  if (sumBy_.at(static_cast<std::size_t>(item)) == checked) return;
  sumBy_[static_cast<std::size_t>(item)] = checked;
  for (std::string_view column : kTotalsKeyColumns) {
    if (SumByItemOf(column) != item) continue;
    if (checked) {
      // A newly checked item's columns join the end of available_ unless one of the lists already
      // holds them.
      if (!Contains(available_, column) && !Contains(sort_, column) && !Contains(group_, column)) {
        available_.emplace_back(column);
      }
    } else {
      // Unchecking takes each column out of whichever list holds it, sort and group included.
      Erase(available_, column) || Erase(sort_, column) || Erase(group_, column);
    }
  }
}

void TSortGroupSetup::SetSumBy(int item, bool checked) {
  // Ignored for a details setup and for items outside 0..7.
  if (!totals_ || item < 0 || item > 7) return;
  SetSumByOne(item, checked);
  // Linked items keep one rule: 2, 4 and 6 are checked whenever 1, 3 and 5 are. SetSumBy(1, true)
  // makes EXT_CODE, EXT_NAME and EXT_GROUP available, and SetSumBy(2, false) clears both items.
  if (checked) {
    if (item == 1) SetSumByOne(2, true);
    if (item == 3) SetSumByOne(4, true);
    if (item == 5) SetSumByOne(6, true);
  } else {
    if (item == 2) SetSumByOne(1, false);
    if (item == 4) SetSumByOne(3, false);
    if (item == 6) SetSumByOne(5, false);
  }
}

std::vector<std::string> TSortGroupSetup::SummedByColumns() const {
  std::vector<std::string> columns;
  for (std::string_view column : kTotalsKeyColumns) {
    // Columns come in kTotalsKeyColumns order, whatever order the items were checked in.
    if (sumBy_[static_cast<std::size_t>(SumByItemOf(column))]) columns.emplace_back(column);
  }
  return columns;
}

std::string TSortGroupSetup::SummedBy() const { return Join(SummedByColumns(), ","); }

std::string TSortGroupSetup::GroupByClause() const {
  const std::string list = SummedBy();
  // No summed column gives no clause at all rather than a bare "group by".
  return list.empty() ? std::string() : "group by " + list;
}

void DefaultSortGroup(TSortGroupSetup& setup) {
  if (!setup.IsTotals()) {
    // A details setup gets DATETIME only when it has neither sort nor group columns.
    if (setup.SortBy().empty() && setup.GroupBy().empty()) setup.AddSort("DATETIME");
    return;
  }
  // For totals, every summed column not yet sorted or grouped joins the sort list; AddSort refuses
  // the others.
  for (const std::string& column : setup.SummedByColumns()) setup.AddSort(column);
}

}  // namespace reports
