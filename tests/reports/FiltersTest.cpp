// Formats, scales and the filters' state strings, conditions and
// descriptions, without a database.
#include <gtest/gtest.h>

#include "reports/Filters.h"
#include "reports/Formats.h"
#include "reports/ReportSetup.h"

#include <algorithm>

namespace reports {
namespace {

// Each case is checked in both directions: joining the items must give the text, and splitting the
// text must give the items back. An item holding a space, comma or double quote is wrapped in
// double quotes, with any inner quote doubled. A lone empty item is written as "" so that it
// differs from the empty list, which joins to empty text.
TEST(ReportFiltersCommaText, WritesAndReadsBack) {
  struct {
    std::vector<std::string> items;
    std::string text;
  } cases[] = {
      {{"a", "b"}, "a,b"},
      {{"a b", "c,d", "say \"hi\""}, "\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
      {{"O'Neil", "12%3"}, "O'Neil,12%3"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinCommaText(c.items), c.text);
    EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
  }
  // Splitting also treats an unquoted space as a separator, and a trailing comma yields a final
  // empty item, so "a b,c," gives four items.
  EXPECT_EQ(SplitCommaText("a b,c,"), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST(ReportFiltersFormats, DecimalsAndTexts) {
  EXPECT_EQ(FormatDecimal(420), "420");
  EXPECT_EQ(FormatDecimal(0.1), "0.1");
  EXPECT_EQ(FormatDecimal(46083.5), "46083.5");
  // 3725 seconds is 3600 + 120 + 5, hence 1h,2m,5s. Units that come to zero are left out, so 3600
  // gives just 1h, but a zero span still prints 0s.
  EXPECT_EQ(TimeSpanText(3725), "1h,2m,5s");
  EXPECT_EQ(TimeSpanText(86400 + 3661), "1d,1h,1m,1s");
  EXPECT_EQ(TimeSpanText(3600), "1h");
  EXPECT_EQ(TimeSpanText(0), "0s");
  EXPECT_EQ(TimeSpanText(93784), "1d,2h,3m,4s");
  // Parsing sums the units, so 1h,30m is 3600 + 1800 = 5400. Text it cannot read returns the given
  // default, here 5.
  EXPECT_EQ(TimeSpanFromText("1h,30m", 5), 5400);
  EXPECT_EQ(TimeSpanFromText("2d", 5), 172800);
  EXPECT_EQ(TimeSpanFromText("xyz", 5), 5);
  // Without a day field the hours carry the whole span, so 93784 seconds is 26h 3m 4s. With d, the
  // day takes 24 of those hours. An empty pattern falls back to the TimeSpanText form, and quoted
  // text is copied literally.
  EXPECT_EQ(FormatDuration("hh:nn:ss", 93784), "26:03:04");
  EXPECT_EQ(FormatDuration("d hh:nn:ss", 93784), "1 02:03:04");
  EXPECT_EQ(FormatDuration("", 93784), "1d,2h,3m,4s");
  EXPECT_EQ(FormatDuration("'min' n", 125), "min 2");
  // Leading spaces are skipped and the number ends at the first non-digit. Text with no digits at
  // all gives the default.
  EXPECT_EQ(CountFromText("  42 calls", 1), 42);
  EXPECT_EQ(CountFromText("calls", 1), 1);
  // The flag reports a parse failure, in which case the default comes back. A later successful
  // parse clears it.
  bool error = false;
  EXPECT_EQ(MoneyFromText("abc", 3, &error), 3);
  EXPECT_TRUE(error);
  EXPECT_EQ(MoneyFromText("2.5", 3, &error), 2.5);
  EXPECT_FALSE(error);
  // ASSERT_TRUE stops the test if the encoding fails, so the value is never dereferenced when
  // empty.
  const auto day = common::EncodeDateTime({2026, 3, 2, 14, 5, 9, 0});
  ASSERT_TRUE(day);
  // The nn token is the minutes, which leaves mm for the month; the default pattern writes a
  // two-digit year.
  EXPECT_EQ(FormatDateTimePattern(kDefaultDateTimeFormat, *day), "02/03/26 14:05:09");
  EXPECT_EQ(FormatDateTimePattern("yyyy-mm-dd hh-nn-ss", *day), "2026-03-02 14-05-09");
}

// Each scale maps an integer slider position to a value, with steps that are not uniform; for
// example, timespan position 11 is 15 seconds, five more than position 10. Negative positions
// mirror positive ones, so money -100 is -1.0.
TEST(ReportFiltersScales, PositionsAndValues) {
  struct {
    TScaleKind kind;
    int position;
    double value;
  } cases[] = {
      {TScaleKind::kMoney, 100, 1.0},     {TScaleKind::kMoney, 101, 1.05},  {TScaleKind::kMoney, 280, 10},
      {TScaleKind::kMoney, 380, 20},      {TScaleKind::kMoney, 540, 100},   {TScaleKind::kMoney, 541, 101},
      {TScaleKind::kMoney, 1441, 1010},   {TScaleKind::kMoney, 3241, 101000},
      {TScaleKind::kMoney, -100, -1.0},   {TScaleKind::kCount, 101, 105},   {TScaleKind::kCount, 541, 10100},
      {TScaleKind::kCount, 1441, 101000}, {TScaleKind::kCount, 2341, 1010000},
      {TScaleKind::kTimeSpan, 10, 10},    {TScaleKind::kTimeSpan, 11, 15},  {TScaleKind::kTimeSpan, 20, 60},
      {TScaleKind::kTimeSpan, 21, 90},    {TScaleKind::kTimeSpan, 28, 300}, {TScaleKind::kTimeSpan, 29, 360},
      {TScaleKind::kTimeSpan, 30, 420},   {TScaleKind::kTimeSpan, 39, 1200}, {TScaleKind::kTimeSpan, 48, 5400},
      {TScaleKind::kTimeSpan, 58, 25200},
  };
  // Both directions must hold exactly for every case, and the streamed position or value names the
  // failing case.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(PositionToValue(c.kind, c.position), c.value) << c.position;
    EXPECT_EQ(ValueToPosition(c.kind, c.value), c.position) << c.value;
  }
  // Between two steps the position of the lower one.
  EXPECT_EQ(ValueToPosition(TScaleKind::kMoney, 1.07), 101);
  // Values beyond the scale clamp to ±32767, the widest position either way.
  EXPECT_EQ(ValueToPosition(TScaleKind::kCount, 1e12), 32767);
  EXPECT_EQ(ValueToPosition(TScaleKind::kCount, -1e12), -32767);
}

TEST(ReportFiltersDateTimeSelect, ConditionStateAndModes) {
  const double day = *common::EncodeDate(2026, 3, 2);
  TDateTimeSelect select;
  // The condition puts the earlier bound first even though From was set later than To.
  select.SetInterval(day + 1, day);  // From later than To
  EXPECT_EQ(select.GetCondition(), "(DATETIME between " + FormatDecimal(day) + " and " +
                                       FormatDecimal(day + 1) + ")");
  // kStart moves the condition to the START_DATETIME column instead of DATETIME.
  select.SetApplyTo(TDateTimeSelect::kStart);
  EXPECT_NE(select.GetCondition().find("START_DATETIME between"), std::string::npos);

  // A saved interval of three days comes back as one day ending at the saved To.
  TDateTimeSelect restored;
  // With 1.0 passed, the three-day interval comes back one day long, and the stored items also
  // restore ApplyTo as kStart.
  restored.LoadState(JoinCommaText({FormatDecimal(day - 3), FormatDecimal(day), "1", "0"}), 1.0, day + 10);
  EXPECT_DOUBLE_EQ(restored.Lower(), day - 1);
  EXPECT_DOUBLE_EQ(restored.Upper(), day);
  EXPECT_EQ(restored.ApplyTo(), TDateTimeSelect::kStart);
  // So does one whose From lies three days after its To.
  restored.LoadState(JoinCommaText({FormatDecimal(day + 3), FormatDecimal(day), "1", "0"}), 1.0, day + 10);
  EXPECT_DOUBLE_EQ(restored.Lower(), day);
  EXPECT_DOUBLE_EQ(restored.Upper(), day + 1);
  // An empty state gives one day starting at the third argument, and apply-to falls back to kEnd.
  restored.LoadState("", 1.0, day);
  EXPECT_DOUBLE_EQ(restored.Lower(), day);
  EXPECT_DOUBLE_EQ(restored.Upper(), day + 1);
  EXPECT_EQ(restored.ApplyTo(), TDateTimeSelect::kEnd);
  // Describe uses its own pattern, with dashes between the time parts, rather than the default
  // date-time pattern.
  EXPECT_EQ(restored.Describe(), "2026-03-02 00-00-00 -- 2026-03-03 00-00-00");

  // Mode 2 computes To from From and the span.
  restored.SetMode(TDateTimeSelect::kComputeTo);
  // The span goes through the timespan scale, so 3600 seconds becomes a position. Since date-times
  // count in days, Upper becomes Lower plus 1/24.
  restored.SetSpanPosition(ValueToPosition(TScaleKind::kTimeSpan, 3600));
  EXPECT_NEAR(restored.Upper(), day + 1.0 / 24, 1e-9);
  std::string reported;
  // Mode 5 and apply-to 7 are out of range and leave the settings unchanged; the mode stays
  // kComputeTo.
  restored.SetMode(5);
  restored.SetApplyTo(7);
  EXPECT_EQ(restored.Mode(), TDateTimeSelect::kComputeTo);
}

// Builds a filter over six codes in two groups, A holding 100 and 103, and B holding 101, 102, 105
// and 106. Each directory row is code, name and group. Every code starts checked, and the filter
// is switched on with nulls excluded.
TExtsCodesSelect Extensions() {
  TExtsCodesSelect select("EXT_CODE", "EXT_GROUP", "TEMP_EXT_CODE");
  select.SetDirectory({"A", "B"}, {{"100", "Anna", "A"}, {"101", "Bob", "B"}, {"102", "Cid", "B"},
                                   {"103", "Dan", "A"}, {"105", "Eve", "B"}, {"106", "Fay", "B"}});
  select.SetOn(true);
  select.SetIncludeNull(false);
  return select;
}

// Logs the name of each table filled but keeps only the latest values, so a test can tell whether
// a condition went through a temporary table and with what data.
struct TRecordingTables final : ITempTables {
  void Fill(std::string_view table, const std::vector<std::string>& values) override {
    filled.emplace_back(table);
    last = values;
  }
  std::vector<std::string> filled;
  std::vector<std::string> last;
};

TEST(ReportFiltersExtsCodesSelect, Conditions) {
  TRecordingTables tables;
  TExtsCodesSelect select = Extensions();
  // Unchecking these leaves 100, 102 and 105 checked.
  for (const char* code : {"101", "103", "106"}) select.CheckCode(code, false);
  // Checked 100, 102, 105: none consecutive in the list of all codes.
  // As many as the threshold: still a literal list.
  EXPECT_EQ(select.GetCondition(&tables), "EXT_CODE in ('100','102','105')");
  // A literal list needs no temporary table.
  EXPECT_TRUE(tables.filled.empty());

  // 100 to 102 are now adjacent in the code list and collapse into a between range, while the
  // isolated 105 becomes an equality.
  select.CheckCode("101", true);  // 100, 101, 102, 105
  EXPECT_EQ(select.GetCondition(&tables),
            "(EXT_CODE between '100' and '102') or (EXT_CODE = '105')");
  // Without interval extraction, four codes are too many for a literal list. The codes go to the
  // temporary table in list order.
  select.SetExtractIntervals(false);
  tables.filled.clear();
  EXPECT_EQ(select.GetCondition(&tables), "EXT_CODE in (select DATA from TEMP_EXT_CODE)");
  EXPECT_EQ(tables.filled, std::vector<std::string>{"TEMP_EXT_CODE"});
  EXPECT_EQ(tables.last, (std::vector<std::string>{"100", "101", "102", "105"}));

  select.SetExtractIntervals(true);
  select.CheckCode("106", true);  // group B full, 100 scattered
  // Once all of group B is checked, one group test replaces its four codes, leaving only 100 to
  // name.
  EXPECT_EQ(select.GetCondition(&tables), "(EXT_GROUP = 'B') or (EXT_CODE = '100')");
  select.CheckCode("103", true);
  // With every code checked, the only test left is excluding nulls; once nulls are included too,
  // no condition remains.
  EXPECT_EQ(select.GetCondition(&tables), "not EXT_CODE is null");
  select.SetIncludeNull(true);
  EXPECT_EQ(select.GetCondition(&tables), "");
  // Nothing checked but nulls included gives just the null test; with neither, the condition is
  // empty.
  select.SelectAll(false);
  EXPECT_EQ(select.GetCondition(&tables), "EXT_CODE is null");
  select.SetIncludeNull(false);
  EXPECT_EQ(select.GetCondition(&tables), "");
  // A filter that is off gives no condition, whatever is checked.
  select.SetOn(false);
  select.CheckCode("100", true);
  EXPECT_EQ(select.GetCondition(&tables), "");
}

TEST(ReportFiltersExtsCodesSelect, GroupsCounterAndState) {
  TExtsCodesSelect select = Extensions();
  // The counter reads "All N" when everything is checked, "checked/total" otherwise, and "None"
  // when nothing is.
  EXPECT_EQ(select.CounterText(), "All 6");
  // Group 1 is B with four codes, so unchecking it leaves 2 of 6.
  select.ClickGroup(1);  // checked -> unchecked
  EXPECT_EQ(select.GroupState(1), TExtsCodesSelect::kUnchecked);
  EXPECT_EQ(select.CounterText(), "2/6");
  select.CheckCode("101", true);
  // A partly checked group is grayed.
  EXPECT_EQ(select.GroupState(1), TExtsCodesSelect::kGrayed);
  // The state is the on flag, sort column, ascending order and a fourth flag, followed by the
  // checked codes. Describe keeps only the codes.
  EXPECT_EQ(select.SaveState(), "True,0,True,False,100,101,103");
  EXPECT_EQ(TExtsCodesSelect::Describe(select.SaveState()), "100,101,103");

  TExtsCodesSelect other = Extensions();
  other.LoadState(select.SaveState());
  EXPECT_EQ(other.CheckedCodes(), (std::vector<std::string>{"100", "101", "103"}));
  // The bad sort column 9 resets to 0 and "x" reads as ascending. A "-" in place of codes means
  // none are checked, and it is written back the same way.
  other.LoadState("False,9,x,0,-");
  EXPECT_FALSE(other.On());
  EXPECT_EQ(other.SortColumn(), 0);
  EXPECT_TRUE(other.Ascending());
  EXPECT_EQ(other.CounterText(), "None");
  EXPECT_EQ(other.SaveState(), "False,0,True,False,-");
  // A state this short switches the filter off with everything selected.
  other.LoadState("True,0");
  EXPECT_FALSE(other.On());
  EXPECT_TRUE(other.EverythingSelected());

  std::vector<std::string> unexpected;
  // The optional callback receives reports of unexpected directory data.
  TExtsCodesSelect orphan("EXT_CODE", "EXT_GROUP", "TEMP_EXT_CODE",
                          [&](std::string_view detail) { unexpected.emplace_back(detail); });
  // The row's group Z is not among the groups, so it is reported once and the row falls into group
  // 0.
  orphan.SetDirectory({"A"}, {{"1", "x", "Z"}});
  EXPECT_EQ(unexpected, std::vector<std::string>{"LoadListView: Group not found."});
  EXPECT_EQ(orphan.Rows()[0].groupIndex, 0);
}

TEST(ReportFiltersListChoice, ConditionsWithHostileText) {
  TRecordingTables tables;
  // Each prefix becomes a like pattern with a trailing %. A quote is doubled, and a literal % is
  // escaped with a backslash, which also adds the escape clause.
  TListChoice prefix(TListChoice::kPhonePrefix, "TEL_NUMBER", "<no temp table>");
  prefix.SetOn(true);
  prefix.Add("012,\"O'Hara%\"");
  EXPECT_EQ(prefix.GetCondition(&tables),
            "(TEL_NUMBER like '012%') or (TEL_NUMBER like 'O''Hara\\%%' escape '\\')");
  // "null" sets include-null instead of adding an item, and Describe lists it first.
  prefix.Add("null");
  EXPECT_TRUE(prefix.IncludeNull());
  EXPECT_EQ(prefix.Describe(), "null,012,O'Hara%");

  TListChoice types(TListChoice::kText, "CALL_TYPE", "TEMP_CALL_TYPE");
  types.SetOn(true);
  types.Add("a,b");
  EXPECT_EQ(types.GetCondition(&tables), "CALL_TYPE in ('a','b')");
  // The quoted item keeps its comma and quote as one value. With a third item the condition
  // switches to the temporary table.
  types.Add("\"x'y,z\"");
  EXPECT_EQ(types.GetCondition(&tables), "CALL_TYPE in (select DATA from TEMP_CALL_TYPE)");
  EXPECT_EQ(tables.last, (std::vector<std::string>{"a", "b", "x'y,z"}));
  // With no item checked and no null, the condition is empty. Null alone gives the null test, and
  // one checked item adds an equality before it.
  types.CheckNone();
  EXPECT_EQ(types.GetCondition(&tables), "");
  types.SetIncludeNull(true);
  EXPECT_EQ(types.GetCondition(&tables), "CALL_TYPE is null");
  types.SetChecked(0, true);
  EXPECT_EQ(types.GetCondition(&tables), "CALL_TYPE = 'a' or (CALL_TYPE is null)");

  TListChoice circuits(TListChoice::kInteger, "CIRCUIT", "TEMP_CIRCUIT");
  // Items that do not parse as integers are returned and not added; the rest are kept.
  EXPECT_EQ(circuits.Add("1,x,2"), std::vector<std::string>{"x"});
  EXPECT_EQ(circuits.Items().size(), 2u);
}

TEST(ReportFiltersListChoice, StateRoundTrip) {
  TListChoice types(TListChoice::kText, "CALL_TYPE", "TEMP_CALL_TYPE");
  types.SetOn(true);
  // The quoted item stays whole, comma and quote included.
  types.Add("a,\"q'1,2\",B");
  types.SetChecked(1, false);
  // "b" matches the existing "B" regardless of case, so nothing is added.
  types.Add("b");  // known, case-insensitive
  const std::string state = types.SaveState();
  // After two flags comes the item count, then each item prefixed with + if checked or - if not,
  // quoted when it needs to be.
  EXPECT_EQ(state, "True,False,3,+a,\"-q'1,2\",+B");
  TListChoice restored(TListChoice::kText, "CALL_TYPE", "TEMP_CALL_TYPE");
  restored.LoadState(state);
  EXPECT_EQ(restored.SaveState(), state);
  // Describe lists only the checked items.
  EXPECT_EQ(restored.Describe(), "a,B");
  // A count of 5 with one item present drops the whole list.
  restored.LoadState("True,True,5,+a");  // too few items for N
  EXPECT_TRUE(restored.Items().empty());
  // A state of one item switches the filter off.
  restored.LoadState("True");
  EXPECT_FALSE(restored.On());
}

TEST(ReportFiltersQuantityFilters, ConditionsStatesDescriptions) {
  TQuantityDoubleLimit duration(TScaleKind::kTimeSpan, "DURATION");
  duration.SetOn(true);
  duration.Single().SetValue1(420);
  EXPECT_EQ(duration.GetCondition(), "DURATION >= 420");
  // 420 seconds is shown in timespan text as 7m.
  EXPECT_EQ(duration.Describe("Single calls take ", "Total duration "), "Single calls take at least 7m");
  // No totals condition is produced while totals are off.
  EXPECT_EQ(duration.GetTotalsCondition(), "");
  duration.SetTotals(true);
  duration.FrameTotals().SetMode(TQuantityLimit::kBetween);
  duration.FrameTotals().SetValue1(3600);
  // The values are entered in reverse order. The condition still puts the lower one first, while
  // the description keeps the entry order.
  duration.FrameTotals().SetValue2(600);
  duration.FrameTotals().SetIncludeNull(true);
  EXPECT_EQ(duration.GetTotalsCondition(), "(sum(DURATION) between 600 and 3600) or (sum(DURATION) is null)");
  EXPECT_EQ(duration.Describe("Single calls take ", "Total duration "),
            "Single calls take at least 7m;  Total duration between 1h and 10m + null");
  // After the leading item come four values per limit: mode, first value, second value and null
  // flag, first for the single limit and then for totals.
  EXPECT_EQ(duration.SaveState(), "-1,0,420,0,False,1,3600,600,True");

  TQuantityDoubleLimit restored(TScaleKind::kTimeSpan, "DURATION");
  // 107 seconds lies between scale steps and snaps down to 90. The missing totals items leave
  // totals at kAtLeast.
  restored.LoadState("-1,2,1.07e2,0,True");  // totals items missing
  EXPECT_EQ(restored.Single().Mode(), TQuantityLimit::kAtMost);
  EXPECT_EQ(restored.Single().Value1(), 90);  // through the scale's steps
  EXPECT_EQ(restored.GetCondition(), "(DURATION <= 90) or (DURATION is null)");
  EXPECT_EQ(restored.FrameTotals().Mode(), TQuantityLimit::kAtLeast);

  TCountLimit count;
  // The totals condition exists even while the filter is off. A count has no per-call condition,
  // so GetCondition stays empty.
  EXPECT_EQ(count.GetTotalsCondition(), "count(*) >= 0");
  count.SetOn(true);
  count.SetTotals(true);
  count.FrameTotals().SetValue1(5);
  EXPECT_EQ(count.GetTotalsCondition(), "count(*) >= 5");
  EXPECT_EQ(count.GetCondition(), "");
  EXPECT_EQ(count.Describe("", "Call count "), "Call count at least 5");

  std::vector<std::string> unexpected;
  // The column starts as RAW_CHARGE. Field 2 selects CHARGE and field 1 selects VAT.
  TChargeLimit charge([&](std::string_view detail) { unexpected.emplace_back(detail); });
  charge.SetOn(true);
  charge.Single().SetValue1(1.5);
  EXPECT_EQ(charge.GetCondition(), "RAW_CHARGE >= 1.5");
  charge.SetChargeField(2);
  // The state ends with the field number.
  EXPECT_EQ(charge.SaveState(), "-1,0,1.5,0,False,0,0,0,False,2");
  TChargeLimit other;
  other.SetChargeField(1);
  // An empty field item leaves the current column in place.
  other.LoadState("-1,0,1.5,0,False,0,0,0,False,");  // keeps the column
  EXPECT_EQ(other.Column(), "VAT");
  other.LoadState(charge.SaveState());
  EXPECT_EQ(other.GetCondition(), "CHARGE >= 1.5");
  // Field 3 is reported as invalid, and the column stays CHARGE.
  charge.SetChargeField(3);
  EXPECT_EQ(unexpected, std::vector<std::string>{"TFrameChargeLimit: Invalid field to apply filter to."});
  EXPECT_EQ(charge.Column(), "CHARGE");
}

TEST(ReportFiltersInconsistencyOptions, State) {
  TInconsistencyOptions options;
  EXPECT_EQ(options.SaveState(), "0,1,False,0");
  // Different is read as 3 from the stored 9.
  options.LoadState("2,9,True,-60");
  EXPECT_EQ(options.Equal(), 2);
  EXPECT_EQ(options.Different(), 3);
  EXPECT_TRUE(options.IncludeNull());
  EXPECT_EQ(options.MinimumOverlap(), -60);
  // A two-item state restores every default.
  options.LoadState("1,2");
  EXPECT_EQ(options.SaveState(), "0,1,False,0");
}

TEST(ReportFiltersHelpers, ListConditions) {
  // AndClause prefixes "and" and adds brackets, but leaves empty text empty. A single value
  // becomes an equality with its quote doubled.
  EXPECT_EQ(AndClause(""), "");
  EXPECT_EQ(AndClause("X = 1"), "and (X = 1)");
  EXPECT_EQ(MakeListCondition("C", {}), "");
  EXPECT_EQ(MakeListCondition("C", {"it's"}), "C = 'it''s'");
  EXPECT_EQ(MakeListCondition("C", {"a", "b"}), "C in ('a','b')");
  TRecordingTables tables;
  // A threshold of 2 allows a literal list of two values; three go through table T.
  EXPECT_EQ(MakeInCondition("C", &tables, "T", 2, {"a", "b"}), "C in ('a','b')");
  EXPECT_EQ(MakeInCondition("C", &tables, "T", 2, {"a", "b", "c"}), "C in (select DATA from T)");
  // The threshold compares as an unsigned 16-bit number.
  EXPECT_EQ(MakeInCondition("C", &tables, "T", 0x10001u, {"a", "b"}), "C in (select DATA from T)");
}

}  // namespace
}  // namespace reports

namespace reports {
namespace {

// Money text in the money format: the system's conventions, or decimals and
// a symbol of one's own; a machine without a currency format gets two
// decimals so amounts in one column line up (not 31.5 beside 22.332).
TEST(ReportFiltersMoney, FormatsOfLocalesAndSettings) {
  // The fields are symbol, decimal separator, decimals, whether the symbol comes first, and
  // whether a space separates it, as the American and Swiss cases show.
  const TLocaleMoney cLocale;  // C/POSIX: frac_digits CHAR_MAX
  const TLocaleMoney bulgarian{"лв.", ",", 2, 0, 1};
  const TLocaleMoney american{"$", ".", 2, 1, 0};
  const TLocaleMoney japanese{"￥", ".", 0, 1, 0};
  const TLocaleMoney swiss{"CHF", ".", 2, 1, 1};
  struct TCase {
    const char* what;
    TMoneyFormat format;
    double amount;
    const char* text;
    const char* number;
  };
  // Amounts round half up, and a result of zero drops its minus sign. Settings with -1 decimals
  // use the locale's whole format, including its symbol. Otherwise the given symbol is trimmed and
  // placed after the number, and the decimals are capped at four. The default format writes the
  // shortest form with up to four decimals.
  const TCase cases[] = {
      {"C locale", MoneyFormatOfLocale(cLocale), 31.5, "31.50", "31.50"},
      {"C locale, more decimals", MoneyFormatOfLocale(cLocale), 22.332, "22.33", "22.33"},
      {"C locale, rounding half up", MoneyFormatOfLocale(cLocale), 0.125, "0.13", "0.13"},
      {"no minus on a zero", MoneyFormatOfLocale(cLocale), -0.001, "0.00", "0.00"},
      {"negative", MoneyFormatOfLocale(cLocale), -12.5, "-12.50", "-12.50"},
      {"Bulgarian", MoneyFormatOfLocale(bulgarian), 1234.5, "1234,50 лв.", "1234,50"},
      {"American", MoneyFormatOfLocale(american), 7, "$7.00", "7.00"},
      {"Japanese, no decimals", MoneyFormatOfLocale(japanese), 1234.6, "￥1235", "1235"},
      {"symbol before with a space", MoneyFormatOfLocale(swiss), 3.1, "CHF 3.10", "3.10"},
      {"settings: system's", MoneyFormatOfSettings(-1, "EUR", bulgarian), 2, "2,00 лв.", "2,00"},
      {"settings: 3 decimals and a symbol", MoneyFormatOfSettings(3, " EUR ", bulgarian), 2.5, "2,500 EUR", "2,500"},
      {"settings: no symbol", MoneyFormatOfSettings(0, "", cLocale), 2.5, "3", "3"},
      {"settings: more than four", MoneyFormatOfSettings(9, "", cLocale), 1.123456, "1.1235", "1.1235"},
      {"shortest form (the old one)", TMoneyFormat{}, 31.5, "31.5", "31.5"},
      {"shortest form, four decimals", TMoneyFormat{}, 22.33249, "22.3325", "22.3325"},
  };
  // The money format is global, so it is saved here and restored after the loop for other tests.
  const TMoneyFormat saved = MoneyFormat();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetMoneyFormat(c.format);
    EXPECT_EQ(MoneyText(c.amount), c.text);
    EXPECT_EQ(MoneyNumber(c.amount), c.number);
    // What is shown reads back as the amount shown.
    std::string shown = MoneyNumber(c.amount);
    // A comma decimal becomes a dot so std::stod reads the shown number whatever the separator.
    std::replace(shown.begin(), shown.end(), ',', '.');
    // The flag starts true, so the check below proves MoneyFromText clears it.
    bool error = true;
    // The full text, symbol included, must parse back to the shown amount.
    EXPECT_DOUBLE_EQ(MoneyFromText(MoneyText(c.amount), -1, &error), std::stod(shown));
    EXPECT_FALSE(error);
  }
  SetMoneyFormat(saved);
}

// The interval of a title as chosen: whole days end the day before the end
// midnight; anything else shows both date-times.
TEST(ReportFiltersTitle, IntervalAsChosen) {
  auto at = [](int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return *common::EncodeDateTime({y, m, d, h, n, s, 0});
  };
  struct TCase {
    common::TDateTime lower, upper;
    const char* pattern;
    const char* text;
  };
  // An upper bound at midnight, or at 23:59:59, marks whole days: the end shows as the previous
  // day, and a single day shows one date. Whole-day text drops the time parts of the pattern, and
  // an empty pattern falls back to dd/mm/yy. Any other bound, such as 23:59:58, 08:00 or equal
  // bounds, shows both full date-times.
  const TCase cases[] = {
      {at(2026, 12, 11), at(2026, 12, 18), "dd/mm/yy hh:nn:ss", "11/12/26 \u2013 17/12/26"},
      {at(2026, 12, 17), at(2026, 12, 18), "dd/mm/yy hh:nn:ss", "17/12/26"},
      {at(2026, 12, 11), at(2026, 12, 17, 23, 59, 59), "dd/mm/yy hh:nn:ss", "11/12/26 \u2013 17/12/26"},
      {at(2026, 12, 11), at(2026, 12, 17, 23, 59, 58), "dd/mm/yy hh:nn:ss",
       "11/12/26 00:00:00 \u2013 17/12/26 23:59:58"},
      {at(2026, 12, 11), at(2026, 12, 18), "yyyy-mm-dd hh-nn-ss", "2026-12-11 \u2013 2026-12-17"},
      {at(2026, 12, 11), at(2026, 12, 18), "dd.mmm.yyyy", "11.Dec.2026 \u2013 17.Dec.2026"},
      {at(2026, 12, 11, 8), at(2026, 12, 17, 18, 30), "dd/mm/yy hh:nn:ss",
       "11/12/26 08:00:00 \u2013 17/12/26 18:30:00"},
      {at(2026, 12, 11), at(2026, 12, 11), "dd/mm/yy hh:nn:ss", "11/12/26 00:00:00 \u2013 11/12/26 00:00:00"},
      {at(2026, 12, 11), at(2026, 12, 18), "", "11/12/26 \u2013 17/12/26"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IntervalTitle(c.lower, c.upper, c.pattern), c.text);
  }
  // The printout's header takes it; the text export keeps its old line.
  TCallsReportFilters filters;
  filters.FrameDateTime.SetInterval(at(2026, 12, 11), at(2026, 12, 18));
  EXPECT_EQ(filters.HeaderLines("Separate calls", "dd/mm/yy hh:nn:ss"),
            (std::vector<std::string>{"Separate calls", "Interval: 11/12/26 \u2013 17/12/26"}));
  EXPECT_EQ(filters.HeaderLines("")[0], "Interval: 11/12/26 00:00:00 - 18/12/26 00:00:00");
}

}  // namespace
}  // namespace reports
