/*
 * Implements report filters that keep operator choices, turn them into SQL condition text, save
 * and restore them as comma text, and describe them in words. The free helpers build list
 * conditions: MakeListCondition quotes values through QuoteLiteral, and MakeInCondition switches
 * to a temporary-table subselect for long lists. TDateTimeSelect keeps From, To and the span
 * position consistent by calling Recompute after each setter. TExtsCodesSelect keeps per-group
 * counters in step with the row check flags, so SetDirectory must load the rows before any check
 * call. TQuantityDoubleLimit pairs two TQuantityLimit objects, and TChargeLimit and TCountLimit
 * change its column or its conditions.
 */
#include "reports/Filters.h"

#include <cmath>

namespace reports {

namespace {

// Returns a lower-cased copy of the text, used for case-insensitive sorting and for matching
// duplicate list values.
std::string Lower(std::string_view text) {
  std::string lower(text);
  // Each char is passed to tolower as unsigned char, because a negative char value would be
  // undefined behaviour for std::tolower.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

// An empty condition gives an empty string, so callers can append the result without testing it
// first.
std::string AndClause(std::string_view condition) {
  if (condition.empty()) return {};
  return "and (" + std::string(condition) + ")";
}

// No values give an empty string and one value gives an equality test; for example, EXT_CODE with
// {"12","34"} gives EXT_CODE in ('12','34') with each value quoted by QuoteLiteral.
std::string MakeListCondition(std::string_view column, const std::vector<std::string>& values) {
  if (values.empty()) return {};
  if (values.size() == 1) return std::string(column) + " = " + QuoteLiteral(values[0]);
  std::string result = std::string(column) + " in (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) result += ',';
    result += QuoteLiteral(values[i]);
  }
  return result + ")";
}

std::string MakeInCondition(std::string_view column, ITempTables* tables, std::string_view table,
                            unsigned threshold, const std::vector<std::string>& values) {
  // Only the low 16 bits of threshold are compared. With threshold 3, four values go to the
  // temporary table and three values stay a literal list; a null writer always gives the list
  // form.
  if (tables && values.size() > (threshold & 0xFFFFu)) {
    // The table is filled before the condition is returned, so the rows are in place before the
    // caller runs the query. Any database error from Fill propagates.
    tables->Fill(table, values);
    return std::string(column) + " in (select DATA from " + std::string(table) + ")";
  }
  return MakeListCondition(column, values);
}

// ---------------------------------------------------------------------------

TDateTimeSelect::TDateTimeSelect(TUnexpected unexpected) : unexpected_(std::move(unexpected)) {
  // With the default kComputeSpan mode, Recompute derives spanPosition_ from the default one-day
  // interval of from_ 0 and to_ 1.
  Recompute();
}

// In kComputeFrom mode, a new From is overwritten by Recompute from To and the span; in the other
// two modes it is kept.
void TDateTimeSelect::SetFrom(common::TDateTime from) {
  from_ = from;
  Recompute();
}

// In kComputeTo mode, a new To is replaced by From plus the span; in kComputeSpan mode the span
// position follows the new end.
void TDateTimeSelect::SetTo(common::TDateTime to) {
  to_ = to;
  Recompute();
}

void TDateTimeSelect::SetSpanPosition(int position) {
  // The position is clamped to 0..kMaxSpanPosition before it is turned into a span, so every
  // position maps to a value on the time-span scale.
  spanPosition_ = std::clamp(position, 0, kMaxSpanPosition);
  Recompute();
}

void TDateTimeSelect::SetMode(int mode) {
  // An out-of-range mode is reported and ignored, and the interval is left as it was.
  if (mode < 0 || mode > 2) {
    if (unexpected_) unexpected_("rgResult index out of bounds.");
    return;
  }
  mode_ = mode;
  Recompute();
}

void TDateTimeSelect::SetApplyTo(int applyTo) {
  if (applyTo < 0 || applyTo > 1) {
    if (unexpected_) unexpected_("rgStartOrEnd index out of bounds.");
    return;
  }
  // ApplyTo only chooses the column in Column(), so the interval is not recomputed.
  applyTo_ = applyTo;
}

// Both ends are kept exactly as given and only the span position is derived from them. Reversed
// ends work because of fabs: from 10.0 and to 9.5 give half a day's worth of seconds.
void TDateTimeSelect::SetInterval(common::TDateTime from, common::TDateTime to) {
  from_ = from;
  to_ = to;
  // The position comes from the scale and may stand for a slightly different span than the exact
  // ends, but the ends are not changed to match it.
  spanPosition_ = std::clamp(
      ValueToPosition(TScaleKind::kTimeSpan, std::fabs(to_ - from_) * common::kSecondsPerDay), 0,
      kMaxSpanPosition);
}

void TDateTimeSelect::Recompute() {
  // The span position is turned into seconds on the time-span scale, then divided by seconds per
  // day so it can be added to a day-based TDateTime.
  const double span = PositionToValue(TScaleKind::kTimeSpan, spanPosition_) / common::kSecondsPerDay;
  switch (mode_) {
    // For example, a position that stands for 3600 seconds puts From at To minus
    // 3600/kSecondsPerDay days.
    case kComputeFrom: from_ = to_ - span; break;
    case kComputeSpan: SetInterval(from_, to_); break;
    case kComputeTo: to_ = from_ + span; break;
    // SetMode and LoadState keep mode_ within 0..2, so this branch only reports an unexpected
    // state.
    default:
      if (unexpected_) unexpected_("rgResult invalid index.");
      break;
  }
}

// kStart filters on the call's start column; any other value filters on DATETIME.
const char* TDateTimeSelect::Column() const { return applyTo_ == kStart ? "START_DATETIME" : "DATETIME"; }

// Lower and Upper put the ends in order, so a reversed From and To still give a valid between.
std::string TDateTimeSelect::GetCondition() const {
  return "(" + std::string(Column()) + " between " + FormatDecimal(Lower()) + " and " +
         FormatDecimal(Upper()) + ")";
}

// The saved order is lower, upper, mode, applyTo. The span position is not saved because LoadState
// rebuilds it through SetInterval.
std::string TDateTimeSelect::SaveState() const {
  return JoinCommaText({FormatDecimal(Lower()), FormatDecimal(Upper()), std::to_string(mode_),
                        std::to_string(applyTo_)});
}

// Short or missing state gives a one-day interval from today's midnight to the next, in
// compute-span mode, applied to the end column.
void TDateTimeSelect::LoadState(std::string_view state, double maxLengthDays,
                                common::TDateTime today) {
  const std::vector<std::string> items = SplitCommaText(state);
  if (items.size() < 4) {
    mode_ = kComputeSpan;
    applyTo_ = kEnd;
    SetInterval(today, today + 1);
    return;
  }
  // An unreadable To falls back to tomorrow's midnight. For example, with To 100 and maxLengthDays
  // 31, a saved From of 50 comes back as 69.
  const double to = ParseDecimal(items[1]).value_or(today + 1);
  // From may lie after To (the report takes the lower end first); either way
  // the interval comes back at most maxLengthDays long.
  const double from = std::clamp(ParseDecimal(items[0]).value_or(today), to - maxLengthDays, to + maxLengthDays);
  // Unreadable values default to 1 (kComputeSpan for the mode, kEnd for applyTo), and out-of-range
  // values are clamped rather than rejected.
  mode_ = static_cast<int>(std::clamp<long long>(ParseInteger(items[2]).value_or(1), 0, 2));
  applyTo_ = static_cast<int>(std::clamp<long long>(ParseInteger(items[3]).value_or(1), 0, 1));
  // SetInterval is used instead of Recompute, so the loaded ends stay exact whatever the mode is.
  SetInterval(from, to);
}

std::string TDateTimeSelect::Describe() const {
  return FormatDateTimePattern("yyyy-mm-dd hh-nn-ss", Lower()) + " -- " +
         FormatDateTimePattern("yyyy-mm-dd hh-nn-ss", Upper());
}

// ---------------------------------------------------------------------------

TExtsCodesSelect::TExtsCodesSelect(std::string codeColumn, std::string groupColumn,
                                   std::string tempTable, TUnexpected unexpected)
    : codeColumn_(std::move(codeColumn)),
      groupColumn_(std::move(groupColumn)),
      tempTable_(std::move(tempTable)),
      unexpected_(std::move(unexpected)) {}

// Groups are rebuilt with zero counters and every row starts checked. Each row takes the index of
// the first group with its name; a row with an unknown group keeps index 0 after it is reported.
void TExtsCodesSelect::SetDirectory(std::vector<std::string> groups,
                                    const std::vector<TCodeRow>& rows) {
  groups_.clear();
  for (std::string& name : groups) groups_.push_back({std::move(name), 0, 0});
  rows_.clear();
  for (const TCodeRow& row : rows) {
    TRow added{row.code, row.name, row.group, 0, true};
    auto found = std::find_if(groups_.begin(), groups_.end(),
                              [&](const TGroup& group) { return group.name == row.group; });
    if (found == groups_.end()) {
      if (unexpected_) unexpected_("LoadListView: Group not found.");
      // When no groups were given, a group is created here so that index 0 exists for Recount and
      // SetChecked.
      if (groups_.empty()) groups_.push_back({row.group, 0, 0});
    } else {
      added.groupIndex = static_cast<int>(found - groups_.begin());
    }
    rows_.push_back(std::move(added));
  }
  // Recount must run before Resort and before any check call, because SetChecked only adjusts the
  // counters incrementally.
  Recount();
  Resort();
}

// Rebuilds each group's member and checked counts from scratch; it relies on every groupIndex
// being a valid index into groups_.
void TExtsCodesSelect::Recount() {
  for (TGroup& group : groups_) group.members = group.checked = 0;
  for (const TRow& row : rows_) {
    TGroup& group = groups_[static_cast<std::size_t>(row.groupIndex)];
    ++group.members;
    if (row.checked) ++group.checked;
  }
}

// at() throws std::out_of_range for a bad index. A group with no members is reported unchecked,
// and a group with 2 of 3 members checked is grayed.
TExtsCodesSelect::TGroupState TExtsCodesSelect::GroupState(int group) const {
  const TGroup& g = groups_.at(static_cast<std::size_t>(group));
  if (g.members > 0 && g.checked == g.members) return kChecked;
  if (g.checked == 0) return kUnchecked;
  return kGrayed;
}

void TExtsCodesSelect::SortBy(int column) {
  // Columns outside 0..2 are ignored without changing the sort.
  if (column < 0 || column > 2) return;
  if (column == sortColumn_) ascending_ = !ascending_;
  else {
    sortColumn_ = column;
    ascending_ = true;
  }
  Resort();
}

// The sort is case-insensitive and stable, so sorting by group after sorting by code leaves the
// codes in order within each group.
void TExtsCodesSelect::Resort() {
  auto key = [this](const TRow& row) -> const std::string& {
    // Column 1 sorts by name, column 2 by group, and any other value by code.
    return sortColumn_ == 1 ? row.name : sortColumn_ == 2 ? row.group : row.code;
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const TRow& a, const TRow& b) {
    const std::string ka = Lower(key(a)), kb = Lower(key(b));
    return ascending_ ? ka < kb : kb < ka;
  });
}

void TExtsCodesSelect::SetChecked(std::size_t row, bool checked) {
  TRow& r = rows_.at(row);
  // Returning early when nothing changes keeps the group counter from counting the same row twice.
  if (r.checked == checked) return;
  r.checked = checked;
  groups_[static_cast<std::size_t>(r.groupIndex)].checked += checked ? 1 : -1;
}

void TExtsCodesSelect::SetGroupChecked(int group, bool checked) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Rows are matched by groupIndex, not by position, because Resort reorders rows_ while
    // groupIndex stays the same.
    if (rows_[i].groupIndex == group) SetChecked(i, checked);
  }
}

// For example, a grayed group with 2 of 3 members checked becomes fully checked, and a fully
// checked group becomes empty.
void TExtsCodesSelect::ClickGroup(int group) {
  // unchecked -> grayed -> checked -> unchecked: the first two select all.
  SetGroupChecked(group, GroupState(group) != kChecked);
}

void TExtsCodesSelect::SelectAll(bool checked) {
  for (std::size_t i = 0; i < rows_.size(); ++i) SetChecked(i, checked);
}

// The match is exact and case-sensitive, and only the first row with the code is changed.
bool TExtsCodesSelect::CheckCode(std::string_view code, bool checked) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].code == code) {
      SetChecked(i, checked);
      return true;
    }
  }
  return false;
}

int TExtsCodesSelect::CheckedCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const TRow& r) { return r.checked; }));
}

std::string TExtsCodesSelect::CounterText() const {
  const int checked = CheckedCount();
  const int all = static_cast<int>(rows_.size());
  // An empty directory also gives "None", because the zero test comes before the all test; 2 of 5
  // checked gives "2/5".
  if (checked == 0) return "None";
  if (checked == all) return "All " + std::to_string(all);
  return std::to_string(checked) + "/" + std::to_string(all);
}

// Codes come out in the current display order, not in byte order.
std::vector<std::string> TExtsCodesSelect::CheckedCodes() const {
  std::vector<std::string> codes;
  for (const TRow& row : rows_) {
    if (row.checked) codes.push_back(row.code);
  }
  return codes;
}

// Builds three parts joined by or: a group list for fully checked groups, between ranges for runs
// of adjacent checked codes, and a list or temporary table for the remaining codes.
std::string TExtsCodesSelect::SelectionCondition(ITempTables* tables) const {
  // Full groups stand for their members.
  std::vector<std::string> fullGroups;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (GroupState(static_cast<int>(g)) == kChecked) fullGroups.push_back(groups_[g].name);
  }
  const std::string gc = MakeListCondition(groupColumn_, fullGroups);

  // Byte order, the order in which the database compares the codes, so a
  // "between" of two codes holds exactly the codes listed between them.
  std::vector<std::string> all;
  std::vector<std::string> scattered;
  for (const TRow& row : rows_) {
    all.push_back(row.code);
    // Codes of fully checked groups are left out here because the group condition already covers
    // them.
    if (row.checked && GroupState(row.groupIndex) != kChecked) scattered.push_back(row.code);
  }
  // std::sort on std::string compares bytes, which is the comparison the between ranges rely on.
  std::sort(all.begin(), all.end());
  std::sort(scattered.begin(), scattered.end());

  std::string ic;
  // A run is a stretch of scattered codes that are also next to each other in all. For example,
  // with all {10,11,12,20} and scattered {10,11,20}, the run 10..11 becomes a between and 20 stays
  // in the list.
  if (intervals_ && scattered.size() >= 2) {
    std::vector<std::string> rest;
    std::size_t s = 0;
    while (s < scattered.size()) {
      auto at = std::lower_bound(all.begin(), all.end(), scattered[s]);
      std::size_t run = 1;
      // The bound test comes before the index, so a run ending at the last code in all never reads
      // past the end.
      while (s + run < scattered.size() && at + static_cast<long>(run) < all.end() &&
             all[static_cast<std::size_t>(at - all.begin()) + run] == scattered[s + run]) {
        ++run;
      }
      // A single code gives no range and goes back to the plain list.
      if (run >= 2) {
        if (!ic.empty()) ic += " or ";
        ic += "(" + codeColumn_ + " between " + QuoteLiteral(scattered[s]) + " and " +
              QuoteLiteral(scattered[s + run - 1]) + ")";
      } else {
        rest.push_back(scattered[s]);
      }
      s += run;
    }
    scattered = std::move(rest);
  }
  // The leftover codes use the temporary table only when there are more than threshold_ of them
  // and a writer is given.
  const std::string lc = MakeInCondition(codeColumn_, tables, tempTable_,
                                         static_cast<unsigned>(threshold_), scattered);

  // Each non-empty part is parenthesised and joined by or; when all three parts are empty the
  // result is empty.
  if (gc.empty() && ic.empty()) return lc;
  if (gc.empty()) return lc.empty() ? ic : ic + " or (" + lc + ")";
  if (ic.empty()) return lc.empty() ? gc : "(" + gc + ") or (" + lc + ")";
  std::string result = "(" + gc + ") or " + ic;
  if (!lc.empty()) result += " or (" + lc + ")";
  return result;
}

// When the filter is off, no condition is returned.
std::string TExtsCodesSelect::GetCondition(ITempTables* tables) const {
  if (!on_) return {};
  const int checked = CheckedCount();
  const bool all = checked == static_cast<int>(rows_.size());
  // With include null, no codes checked means only null rows, and all codes checked means no
  // restriction at all.
  if (includeNull_) {
    if (checked == 0) return codeColumn_ + " is null";
    if (all) return {};
    return "(" + codeColumn_ + " is null) or (" + SelectionCondition(tables) + ")";
  }
  // Without include null, no codes checked gives no restriction, and all codes checked gives every
  // non-null code.
  if (checked == 0) return {};
  if (all) return "not " + codeColumn_ + " is null";
  return SelectionCondition(tables);
}

std::string TExtsCodesSelect::SaveState() const {
  std::vector<std::string> items{BoolText(on_), std::to_string(sortColumn_), BoolText(ascending_),
                                 BoolText(includeNull_)};
  const int checked = CheckedCount();
  // Item 4 is "+" when all codes are checked, "-" when none are checked (including an empty
  // directory), and otherwise the list of checked codes.
  if (!rows_.empty() && checked == static_cast<int>(rows_.size())) items.push_back("+");
  else if (checked == 0) items.push_back("-");
  else {
    for (const std::string& code : CheckedCodes()) items.push_back(code);
  }
  return JoinCommaText(items);
}

// Call this after SetDirectory, because the saved codes can only be checked on rows that are
// loaded; four items or fewer restore the defaults with every code checked.
void TExtsCodesSelect::LoadState(std::string_view state) {
  const std::vector<std::string> items = SplitCommaText(state);
  if (items.size() <= 4) {
    on_ = false;
    sortColumn_ = 0;
    ascending_ = true;
    includeNull_ = true;
    SelectAll(true);
    Resort();
    return;
  }
  on_ = ParseBool(items[0]).value_or(false);
  const long long column = ParseInteger(items[1]).value_or(0);
  // An out-of-range sort column falls back to 0 instead of being clamped.
  sortColumn_ = column >= 0 && column <= 2 ? static_cast<int>(column) : 0;
  ascending_ = ParseBool(items[2]).value_or(true);
  includeNull_ = ParseBool(items[3]).value_or(true);
  if (items[4] == "+") SelectAll(true);
  else if (items[4] == "-") SelectAll(false);
  else {
    SelectAll(false);
    // Saved codes that are no longer in the directory are skipped without notice.
    for (std::size_t i = 4; i < items.size(); ++i) CheckCode(items[i], true);
  }
  Resort();
}

// Returns an empty string for a filter that is off, or one saved as all or none. Otherwise it
// returns the codes from item 4 onward, joined again as comma text.
std::string TExtsCodesSelect::Describe(std::string_view state) {
  const std::vector<std::string> items = SplitCommaText(state);
  if (items.size() < 5 || !ParseBool(items[0]).value_or(false) || items[4] == "+" || items[4] == "-") {
    return {};
  }
  return JoinCommaText(std::vector<std::string>(items.begin() + 4, items.end()));
}

void TExtsCodesSelect::LoadSelection(const std::vector<std::string>& codes) {
  SelectAll(false);
  // Codes that are not loaded are ignored, so only known codes end up checked.
  for (const std::string& code : codes) CheckCode(code, true);
}

// ---------------------------------------------------------------------------

TListChoice::TListChoice(TKind kind, std::string column, std::string tempTable)
    : kind_(kind), column_(std::move(column)), tempTable_(std::move(tempTable)) {}

bool TListChoice::Accepts(std::string_view value) const {
  // Only integer lists check their values; prefix and text lists accept any text.
  return kind_ != kInteger || ParseInteger(value).has_value();
}

std::vector<std::string> TListChoice::Add(std::string_view entry, int before) {
  std::vector<std::string> refused;
  for (std::string& value : SplitCommaText(entry)) {
    // Only the exact lower-case word null switches on include null, and it never becomes an item.
    if (value == "null") {
      includeNull_ = true;
      continue;
    }
    if (value.empty()) continue;
    if (!Accepts(value)) {
      refused.push_back(value);
      continue;
    }
    auto known = std::find_if(items_.begin(), items_.end(),
                              [&](const TItem& item) { return Lower(item.value) == Lower(value); });
    // A duplicate keeps its existing spelling and position and is only checked again; this also
    // applies to a repeat within the same entry.
    if (known != items_.end()) {
      known->checked = true;
      continue;
    }
    if (before >= 0 && before < static_cast<int>(items_.size())) {
      items_.insert(items_.begin() + before, TItem{std::move(value), true});
      // Moving before forward keeps several new values in entry order: items {a,b} with entry
      // "x,y" and before 1 give {a,x,y,b}.
      ++before;
    } else {
      items_.push_back(TItem{std::move(value), true});
    }
  }
  return refused;
}

std::string TListChoice::Delete(std::size_t index) {
  // at() throws for a bad index, and the value is copied before the erase removes it.
  std::string value = items_.at(index).value;
  items_.erase(items_.begin() + static_cast<long>(index));
  return value;
}

void TListChoice::SetChecked(std::size_t index, bool checked) { items_.at(index).checked = checked; }
void TListChoice::CheckAll() {
  for (TItem& item : items_) item.checked = true;
}
void TListChoice::CheckNone() {
  for (TItem& item : items_) item.checked = false;
}
void TListChoice::Invert() {
  for (TItem& item : items_) item.checked = !item.checked;
}

std::vector<std::string> TListChoice::CheckedValues() const {
  std::vector<std::string> values;
  for (const TItem& item : items_) {
    if (item.checked) values.push_back(item.value);
  }
  return values;
}

std::string TListChoice::GetCondition(ITempTables* tables) const {
  if (!on_) return {};
  std::string condition;
  // Each checked prefix becomes a like test on prefix followed by "%", and the tests are joined by
  // or.
  if (kind_ == kPhonePrefix) {
    for (const std::string& prefix : CheckedValues()) {
      if (!condition.empty()) condition += " or ";
      // A prefix is literal text: "%" and "_" typed by the operator match
      // themselves, not any characters.
      const bool wild = prefix.find_first_of("%_\\") != std::string::npos;
      std::string pattern;
      for (char c : prefix) {
        // When escaping is needed, the backslash itself is escaped too. For example, "12_3"
        // becomes the pattern "12\_3%" with escape '\'.
        if (wild && (c == '%' || c == '_' || c == '\\')) pattern += '\\';
        pattern += c;
      }
      condition += "(" + column_ + " like " + QuoteLiteral(pattern + "%") +
                   (wild ? " escape '\\'" : "") + ")";
    }
  } else {
    // A threshold of 2 sends three or more checked values to the temporary table.
    condition = MakeInCondition(column_, tables, tempTable_, 2, CheckedValues());
  }
  if (includeNull_) {
    // When no values are checked, only null rows match.
    if (condition.empty()) return column_ + " is null";
    return condition + " or (" + column_ + " is null)";
  }
  return condition;
}

std::string TListChoice::SaveState() const {
  std::vector<std::string> items{BoolText(on_), BoolText(includeNull_), std::to_string(items_.size())};
  // Each item is saved with a "+" or "-" prefix for its check flag. For example, a checked "12"
  // and an unchecked "34" after the count 2 give +12,-34.
  for (const TItem& item : items_) items.push_back((item.checked ? "+" : "-") + item.value);
  return JoinCommaText(items);
}

void TListChoice::LoadState(std::string_view state) {
  items_.clear();
  const std::vector<std::string> items = SplitCommaText(state);
  // Items are cleared first, so short state leaves an empty list that is off and excludes nulls.
  if (items.size() <= 2) {
    on_ = false;
    includeNull_ = false;
    return;
  }
  on_ = ParseBool(items[0]).value_or(false);
  includeNull_ = ParseBool(items[1]).value_or(false);
  const long long count = ParseInteger(items[2]).value_or(-1);
  // A bad count, or fewer items than the count promises, keeps the on and null flags but loads no
  // items.
  if (count < 0 || items.size() < static_cast<std::size_t>(count) + 3) return;
  for (std::size_t i = 3; i < static_cast<std::size_t>(count) + 3; ++i) {
    const std::string& item = items[i];
    // An entry needs a prefix character and at least one value character; any prefix other than
    // "+" loads the value unchecked.
    if (item.size() < 2) continue;
    std::string value = item.substr(1);
    if (!Accepts(value)) continue;
    items_.push_back(TItem{std::move(value), item[0] == '+'});
  }
}

std::string TListChoice::Describe() const {
  // Unchecked items are left out of the description, and "null" comes first when include null is
  // set.
  if (!on_ || (items_.empty() && !includeNull_)) return {};
  std::vector<std::string> values;
  if (includeNull_) values.push_back("null");
  for (std::string& value : CheckedValues()) values.push_back(std::move(value));
  return JoinCommaText(values);
}

// ---------------------------------------------------------------------------

std::string TQuantityLimit::ValueText(double value) const {
  switch (kind_) {
    case TScaleKind::kMoney: return MoneyText(value);
    case TScaleKind::kCount: return CountText(value);
    // A time span is rounded to the nearest whole number before it is formatted.
    case TScaleKind::kTimeSpan: return TimeSpanText(std::llround(value));
  }
  return {};
}

double TQuantityLimit::ValueFromText(std::string_view text, double oldValue, bool* error) const {
  // The error flag is cleared first; only the money parser can set it again.
  if (error) *error = false;
  switch (kind_) {
    case TScaleKind::kMoney: return MoneyFromText(text, oldValue, error);
    case TScaleKind::kCount: return CountFromText(text, oldValue);
    case TScaleKind::kTimeSpan: return TimeSpanFromText(text, oldValue);
  }
  return oldValue;
}

// Between puts the values in order, so 5 and 2 on CHARGE give CHARGE between 2 and 5; kAtLeast and
// any other mode use >=.
std::string TQuantityLimit::Condition(std::string_view expression) const {
  const std::string x(expression);
  std::string condition;
  switch (mode_) {
    case kBetween:
      condition = x + " between " + FormatDecimal(std::min(value1_, value2_)) + " and " +
                  FormatDecimal(std::max(value1_, value2_));
      break;
    case kAtMost: condition = x + " <= " + FormatDecimal(value1_); break;
    default: condition = x + " >= " + FormatDecimal(value1_); break;
  }
  if (includeNull_) return "(" + condition + ") or (" + x + " is null)";
  return condition;
}

// Four items in the order that LoadItems and DescribeItems read them.
void TQuantityLimit::SaveItems(std::vector<std::string>& items) const {
  items.push_back(std::to_string(mode_));
  items.push_back(FormatDecimal(value1_));
  items.push_back(FormatDecimal(value2_));
  items.push_back(BoolText(includeNull_));
}

void TQuantityLimit::LoadItems(const std::vector<std::string>& items, std::size_t first) {
  if (items.size() < first + 4) {
    mode_ = kAtLeast;
    value1_ = value2_ = 0;
    includeNull_ = false;
    return;
  }
  const long long mode = ParseInteger(items[first]).value_or(0);
  mode_ = mode >= 0 && mode <= 2 ? static_cast<int>(mode) : kAtLeast;
  // Each parsed value passes through a slider position clamped to plus or minus kMaxPosition, so
  // it comes back as a point on the scale within slider range; an unparsed value becomes 0.
  auto value = [&](std::size_t index) {
    const auto read = ParseDecimal(items[index]);
    return read ? PositionToValue(kind_, std::clamp(ValueToPosition(kind_, *read), -kMaxPosition,
                                                    kMaxPosition))
                : 0.0;
  };
  value1_ = value(first + 1);
  value2_ = value(first + 2);
  includeNull_ = ParseBool(items[first + 3]).value_or(false);
}

// Reads the saved items rather than the fields. Negative or unreadable values give no range text,
// and at least 0 gives none because it limits nothing.
std::string TQuantityLimit::DescribeItems(const std::vector<std::string>& items,
                                          std::size_t first) const {
  if (items.size() < first + 4) return {};
  const auto mode = ParseInteger(items[first]);
  const auto v1 = ParseDecimal(items[first + 1]);
  const auto v2 = ParseDecimal(items[first + 2]);
  std::string text;
  if (mode && v1 && v2 && *v1 >= 0 && *v2 >= 0) {
    if (*mode == kBetween) text = "between " + ValueText(*v1) + " and " + ValueText(*v2);
    else if (*mode == kAtMost) text = "at most " + ValueText(*v1);
    else if (*mode == kAtLeast && *v1 > 0) text = "at least " + ValueText(*v1);
  }
  // Include null adds "null" on its own, or " + null" after the range text.
  if (ParseBool(items[first + 3]).value_or(false)) text = text.empty() ? "null" : text + " + null";
  return text;
}

TQuantityDoubleLimit::TQuantityDoubleLimit(TScaleKind kind, std::string column)
    : column_(std::move(column)), single_(kind), frameTotals_(kind) {}

std::string TQuantityDoubleLimit::GetCondition() const {
  if (!on_) return {};
  // Column() is virtual, so TChargeLimit's chosen field is used here.
  return single_.Condition(Column());
}

std::string TQuantityDoubleLimit::GetTotalsCondition() const {
  // The totals condition is given only when the filter is on and the report is a totals report.
  if (!on_ || !totals_) return {};
  return frameTotals_.Condition("sum(" + Column() + ")");
}

std::vector<std::string> TQuantityDoubleLimit::StateItems() const {
  // Layout: item 0 is on, items 1 to 4 are the single limit, and items 5 to 8 are the totals
  // limit.
  std::vector<std::string> items{BoolNumber(on_)};
  single_.SaveItems(items);
  frameTotals_.SaveItems(items);
  return items;
}

std::string TQuantityDoubleLimit::SaveState() const { return JoinCommaText(StateItems()); }

void TQuantityDoubleLimit::LoadState(std::string_view state) {
  const std::vector<std::string> items = SplitCommaText(state);
  // Each half falls back to its own defaults when its four items are missing.
  on_ = !items.empty() && ParseBool(items[0]).value_or(false);
  single_.LoadItems(items, 1);
  frameTotals_.LoadItems(items, 5);
}

std::string TQuantityDoubleLimit::Describe(std::string_view singlePrefix,
                                           std::string_view totalsPrefix) const {
  // The own state is serialised again and described through DescribeItems, so the text matches
  // what SaveState would store.
  const std::vector<std::string> items = SplitCommaText(SaveState());
  if (!on_ || items.size() < 7) return {};
  std::string result;
  const std::string single = single_.DescribeItems(items, 1);
  if (!single.empty()) result = std::string(singlePrefix) + single;
  // The totals limit applies only to the totals report.
  const std::string totals = totals_ ? frameTotals_.DescribeItems(items, 5) : std::string();
  // An empty totals prefix leaves out the totals part, and the two parts are separated by a
  // semicolon and two spaces.
  if (!totalsPrefix.empty() && !totals.empty()) {
    if (!result.empty()) result += ";  ";
    result += std::string(totalsPrefix) + totals;
  }
  return result;
}

TChargeLimit::TChargeLimit(TUnexpected unexpected)
    : TQuantityDoubleLimit(TScaleKind::kMoney, "RAW_CHARGE"), unexpected_(std::move(unexpected)) {}

void TChargeLimit::SetChargeField(int field) {
  // An out-of-range field is reported and the previous field is kept.
  if (field < 0 || field > 2) {
    if (unexpected_) unexpected_("TFrameChargeLimit: Invalid field to apply filter to.");
    return;
  }
  field_ = field;
}

std::string TChargeLimit::Column() const {
  static const char* const kColumns[] = {"RAW_CHARGE", "VAT", "CHARGE"};
  // SetChargeField keeps field_ within 0..2, so this index stays inside the table.
  return kColumns[field_];
}

std::string TChargeLimit::SaveState() const {
  // The field is appended as one more item after the base items.
  return TQuantityDoubleLimit::SaveState() + "," + std::to_string(field_);
}

void TChargeLimit::LoadState(std::string_view state) {
  TQuantityDoubleLimit::LoadState(state);
  // The field is read from the text after the last comma; empty state or a trailing comma leaves
  // it unchanged.
  if (state.empty() || state.back() == ',') return;
  const std::size_t comma = state.rfind(',');
  if (comma == std::string_view::npos) return;
  // An unreadable field defaults to 2 (CHARGE), and an out-of-range one is reported and ignored.
  SetChargeField(static_cast<int>(ParseInteger(state.substr(comma + 1)).value_or(2)));
}

TCountLimit::TCountLimit() : TQuantityDoubleLimit(TScaleKind::kCount, "count(*)") {}

std::string TCountLimit::GetTotalsCondition() const {
  if (!On() || !Totals()) return "count(*) >= 0";
  // Only the totals limit applies, on count(*); the single limit never produces a condition.
  return FrameTotals().Condition("count(*)");
}

// ---------------------------------------------------------------------------

const char* TInconsistencyOptions::ColumnOf(int index) {
  static const char* const kColumns[] = {"PIN_CODE", "EXT_CODE", "TEL_NUMBER"};
  // Index 3 ("-", no column) and any other index outside 0..2 give nullptr.
  return index >= 0 && index <= 2 ? kColumns[index] : nullptr;
}

const char* TInconsistencyOptions::NameOf(int index) {
  static const char* const kNames[] = {"Pin", "Ext.", "Phone number", "-"};
  // An out-of-range index gives an empty name, not null.
  return index >= 0 && index <= 3 ? kNames[index] : "";
}

std::string TInconsistencyOptions::SaveState() const {
  return JoinCommaText({std::to_string(equal_), std::to_string(different_), BoolText(includeNull_),
                        std::to_string(minimumOverlap_)});
}

// Missing items restore the defaults, and loaded values are clamped to the same ranges as the
// setters, for example an overlap between -32400 and 32400 seconds.
void TInconsistencyOptions::LoadState(std::string_view state) {
  const std::vector<std::string> items = SplitCommaText(state);
  if (items.size() < 4) {
    equal_ = 0;
    different_ = 1;
    includeNull_ = false;
    minimumOverlap_ = 0;
    return;
  }
  equal_ = static_cast<int>(std::clamp<long long>(ParseInteger(items[0]).value_or(0), 0, 2));
  different_ = static_cast<int>(std::clamp<long long>(ParseInteger(items[1]).value_or(1), 0, 3));
  includeNull_ = ParseBool(items[2]).value_or(false);
  minimumOverlap_ =
      static_cast<int>(std::clamp<long long>(ParseInteger(items[3]).value_or(0), -32400, 32400));
}

}  // namespace reports
