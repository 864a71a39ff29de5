// The report's queries on a real database: every filter against a small day
// of calls, totals with their conditions and 64-bit sums, the overlapping-
// calls search and the per-connection selection tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "reports/CallsReport.h"
#include "reports/ReportLayout.h"
#include "reports/TrafficReport.h"
#include "tests/reports/CallsFixture.h"

namespace reports {
namespace {

using reportstest::FixtureCalls;
using reportstest::TFixtureCall;

// Each test gets a fresh temporary database filled with the fixture calls, the extension and
// PIN-code directories loaded into the filters, and an interval from reportstest::Day() to the
// next midnight.
class CallsReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directories must be loaded after FillFixture, since the selections' codes and groups
    // come from the stored directory rows.
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
    db::TTransaction tr(database_, db::kReadCommitted);
    LoadDirectory(tr, false, filters_.FrameExtensions);
    LoadDirectory(tr, true, filters_.FramePinCodes);
    tr.Commit();
    filters_.FrameDateTime.SetInterval(reportstest::Day(), reportstest::Day() + 1);
    // Details are sorted by DATETIME so their rows come back in end order, the order in which the
    // tests build their expected labels.
    details_.AddSort("DATETIME");
  }

  TReportTable Run(TReportType type) {
    // The filters get the same type that RunReport is given. Every detail reported through the
    // callback lands in unexpected_.
    filters_.SetReportType(type);
    return RunReport(database_, filters_, type, details_, totals_, nullptr, nullptr,
                     [this](std::string_view detail) { unexpected_.emplace_back(detail); });
  }

  // The labels of the fixture calls in the rows (an empty row gives "-").
  static std::vector<std::string> Labels(const TReportTable& table) {
    // Rows are matched to fixture calls by end time, within 1e-8, and by telephone number, where a
    // call without a number matches an empty string. A row that matches no fixture call adds no
    // label, and one that matches two adds both, so either case makes the list differ from the
    // expected one.
    const int end = table.ColumnIndex("DATETIME");
    const int tel = table.ColumnIndex("TEL_NUMBER");
    std::vector<std::string> labels;
    for (const TRow& row : table.rows) {
      const auto value = db::AsDouble(row[static_cast<std::size_t>(end)]);
      // A row with no end gives "-", as between the pairs in the overlapping-calls cases below.
      if (!value) {
        labels.push_back("-");
        continue;
      }
      for (const TFixtureCall& call : FixtureCalls()) {
        if (std::fabs(call.End() - *value) < 1e-8 &&
            call.tel.value_or("") == db::AsString(row[static_cast<std::size_t>(tel)])) {
          labels.push_back(call.label);
        }
      }
    }
    return labels;
  }

  // temp_ is declared before database_, so it is built first and destroyed last, outliving the
  // connection made in SetUp.
  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
  std::vector<std::string> unexpected_;
  // The callback appends to unexpected_, which is declared above filters_ and so is built before
  // it.
  TCallsReportFilters filters_{[this](std::string_view detail) { unexpected_.emplace_back(detail); }};
  // details_ orders the detail rows, while totals_ carries the sum-by columns and sorts of the
  // totals.
  TSortGroupSetup details_{false};
  TSortGroupSetup totals_{true};
};

// A missing text never matches, and a text shorter than the prefix compares unequal, so only texts
// that begin with the whole prefix pass.
bool StartsWith(const std::optional<std::string>& text, std::string_view prefix) {
  return text && text->compare(0, prefix.size(), prefix) == 0;
}

TEST_F(CallsReportTest, EveryFilterSelectsTheRightCalls) {
  const double day = reportstest::Day();
  // Each case changes the filters and gives the predicate the selected fixture calls must meet.
  // The expected labels are derived from FixtureCalls rather than written out.
  struct TCase {
    const char* name;
    std::function<void(TCallsReportFilters&)> setup;
    std::function<bool(const TFixtureCall&)> expected;
  };
  // The interval includes both midnights, so a call ending exactly at day + 1 still belongs to the
  // day.
  auto inDay = [day](const TFixtureCall& c) { return c.End() >= day && c.End() <= day + 1; };
  const TCase cases[] = {
      {"interval on the end", [](TCallsReportFilters&) {}, inDay},
      {"interval on the start",
       [](TCallsReportFilters& f) { f.FrameDateTime.SetApplyTo(TDateTimeSelect::kStart); },
       [day](const TFixtureCall& c) { return c.Start() >= day && c.Start() <= day + 1; }},
      {"prefix", [](TCallsReportFilters& f) { f.FramePhonePrefix.SetOn(true); f.FramePhonePrefix.Add("012"); },
       [&](const TFixtureCall& c) { return inDay(c) && StartsWith(c.tel, "012"); }},
      {"prefix with quote and percent",
       [](TCallsReportFilters& f) { f.FramePhonePrefix.SetOn(true); f.FramePhonePrefix.Add("O'Hara%"); },
       [&](const TFixtureCall& c) { return inDay(c) && StartsWith(c.tel, "O'Hara%"); }},
      {"percent is no wildcard",
       [](TCallsReportFilters& f) { f.FramePhonePrefix.SetOn(true); f.FramePhonePrefix.Add("12%"); },
       [&](const TFixtureCall& c) { return inDay(c) && StartsWith(c.tel, "12%"); }},
      {"prefix or null",
       [](TCallsReportFilters& f) { f.FramePhonePrefix.SetOn(true); f.FramePhonePrefix.Add("012,null"); },
       [&](const TFixtureCall& c) { return inDay(c) && (!c.tel || StartsWith(c.tel, "012")); }},
      {"two call types", [](TCallsReportFilters& f) { f.FrameCallType.SetOn(true); f.FrameCallType.Add("L,N"); },
       [&](const TFixtureCall& c) { return inDay(c) && (c.type == "L" || c.type == "N"); }},
      {"three call types through the table, one with a comma",
       [](TCallsReportFilters& f) { f.FrameCallType.SetOn(true); f.FrameCallType.Add("L,N,\"a,b\""); },
       [&](const TFixtureCall& c) { return inDay(c) && (c.type == "L" || c.type == "N" || c.type == "a,b"); }},
      {"call type with a quote matches nothing",
       [](TCallsReportFilters& f) { f.FrameCallType.SetOn(true); f.FrameCallType.Add("\"L'\""); },
       [](const TFixtureCall&) { return false; }},
      {"circuits through the table or null",
       [](TCallsReportFilters& f) { f.FrameCircuit.SetOn(true); f.FrameCircuit.Add("1,3,4,null"); },
       [&](const TFixtureCall& c) { return inDay(c) && (!c.circuit || *c.circuit != 2); }},
      {"one trunk", [](TCallsReportFilters& f) { f.FrameTrunk.SetOn(true); f.FrameTrunk.Add("20"); },
       [&](const TFixtureCall& c) { return inDay(c) && c.trunk == 20; }},
      {"extensions as interval and single code",
       [](TCallsReportFilters& f) {
         auto& e = f.FrameExtensions;
         e.SetOn(true);
         e.SetIncludeNull(false);
         e.SelectAll(false);
         // "100" to "102" are consecutive, so with interval extraction as loaded they can form a
         // range beside the single "105".
         for (const char* code : {"100", "101", "102", "105"}) e.CheckCode(code, true);
       },
       [&](const TFixtureCall& c) {
         return inDay(c) && (c.ext == "100" || c.ext == "101" || c.ext == "102" || c.ext == "105");
       }},
      {"extensions through the table",
       [](TCallsReportFilters& f) {
         auto& e = f.FrameExtensions;
         e.SetOn(true);
         e.SetIncludeNull(false);
         // Same four codes as the previous case, but with extraction off they go through the
         // selection table instead.
         e.SetExtractIntervals(false);
         e.SelectAll(false);
         for (const char* code : {"100", "101", "102", "105"}) e.CheckCode(code, true);
       },
       [&](const TFixtureCall& c) {
         return inDay(c) && (c.ext == "100" || c.ext == "101" || c.ext == "102" || c.ext == "105");
       }},
      {"a full group and null",
       [](TCallsReportFilters& f) {
         auto& e = f.FrameExtensions;
         e.SetOn(true);
         // Include-null is left as loaded, so calls without an extension are expected too.
         e.SelectAll(false);
         e.SetGroupChecked(0, true);  // A: 100, 103
       },
       [&](const TFixtureCall& c) { return inDay(c) && (!c.ext || c.ext == "100" || c.ext == "103"); }},
      {"all extensions, no null",
       [](TCallsReportFilters& f) { f.FrameExtensions.SetOn(true); f.FrameExtensions.SetIncludeNull(false); },
       [&](const TFixtureCall& c) { return inDay(c) && c.ext.has_value(); }},
      {"PIN code with a quote in a group with a quote",
       [](TCallsReportFilters& f) {
         auto& p = f.FramePinCodes;
         p.SetOn(true);
         p.SetIncludeNull(false);
         p.SelectAll(false);
         // Both the code and its group hold a quote, so each must be escaped in the query.
         p.CheckCode("9'1", true);
         p.CheckCode("9001", true);
       },
       [&](const TFixtureCall& c) { return inDay(c) && (c.pin == "9'1" || c.pin == "9001"); }},
      {"charge with VAT at least 1.1",
       [](TCallsReportFilters& f) {
         f.FrameCharge.SetOn(true);
         // The selected field is compared with c.Charge(), which the case name calls the charge
         // with VAT. The default limit mode takes values of at least Value1.
         f.FrameCharge.SetChargeField(2);
         f.FrameCharge.Single().SetValue1(1.1);
       },
       [&](const TFixtureCall& c) { return inDay(c) && c.Charge() && *c.Charge() >= 1.1; }},
      {"duration at least 7 minutes",
       [](TCallsReportFilters& f) { f.FrameDuration.SetOn(true); f.FrameDuration.Single().SetValue1(420); },
       [&](const TFixtureCall& c) { return inDay(c) && c.duration && *c.duration >= 420; }},
      {"duration at most a minute or null",
       [](TCallsReportFilters& f) {
         f.FrameDuration.SetOn(true);
         f.FrameDuration.Single().SetMode(TQuantityLimit::kAtMost);
         f.FrameDuration.Single().SetValue1(60);
         // With include-null on, calls without a duration pass the at-most limit as well.
         f.FrameDuration.Single().SetIncludeNull(true);
       },
       [&](const TFixtureCall& c) { return inDay(c) && (!c.duration || *c.duration <= 60); }},
      {"pulses between 4 and 2",
       [](TCallsReportFilters& f) {
         f.FramePulses.SetOn(true);
         f.FramePulses.Single().SetMode(TQuantityLimit::kBetween);
         // Value1 is above Value2, yet the expected calls are those from 2 to 4, so the between
         // limit accepts its bounds in either order.
         f.FramePulses.Single().SetValue1(4);
         f.FramePulses.Single().SetValue2(2);
       },
       [&](const TFixtureCall& c) { return inDay(c) && c.pulses && *c.pulses >= 2 && *c.pulses <= 4; }},
      {"restricted to a group: its extensions' calls or its PIN codes'",
       [](TCallsReportFilters& f) { f.VisibleGroups = {"A"}; },  // 100, 103; 9001
       [&](const TFixtureCall& c) {
         return inDay(c) && (c.ext == "100" || c.ext == "103" || c.pin == "9001");
       }},
      {"restricted to a group with a quote, and a selection outside it",
       [](TCallsReportFilters& f) {
         // The restriction and the extension selection both apply: of the calls from 106 or 100,
         // only those with PIN "9'1" remain.
         f.VisibleGroups = {"Grp'Q", "nothing"};
         f.FrameExtensions.SetOn(true);
         f.FrameExtensions.SelectAll(false);
         f.FrameExtensions.CheckCode("106", true);
         f.FrameExtensions.CheckCode("100", true);
       },
       [&](const TFixtureCall& c) { return inDay(c) && c.pin == "9'1" && (c.ext == "106" || c.ext == "100"); }},
  };
  for (const TCase& c : cases) {
    // Each case starts from the SetUp filters. The copy is restored after the run so that no
    // selection leaks into the next case.
    TCallsReportFilters saved = filters_;
    c.setup(filters_);
    std::vector<std::pair<double, std::string>> expected;
    for (const TFixtureCall& call : FixtureCalls()) {
      if (c.expected(call)) expected.emplace_back(call.End(), call.label);
    }
    // Sorting the pairs puts the labels in end order, the order the DATETIME sort gives the rows;
    // for equal ends the label decides.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> labels;
    for (const auto& e : expected) labels.push_back(e.second);
    EXPECT_EQ(Labels(Run(TReportType::kDetails)), labels) << c.name;
    filters_ = saved;
  }
  // No case may have reported a detail through the callbacks.
  EXPECT_TRUE(unexpected_.empty());
}

TEST_F(CallsReportTest, TotalsWithSumByAndConditions) {
  // Nothing summed by: one row over all filtered calls.
  std::vector<std::string> lines = BuildTotalsQuery(filters_, nullptr, totals_);
  // With no sum-by, entries 7 and 19 of the query are empty, and entry 21 holds a condition that
  // every group meets.
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[21], "count(*) >= 0");
  TReportTable all = Run(TReportType::kTotals);
  ASSERT_EQ(all.rows.size(), 1u);
  // TValue is a std::variant, as holds_alternative below shows, so this equality also requires the
  // count to come back as a 64-bit integer.
  EXPECT_EQ(all.rows[0][0], db::TValue(std::int64_t{11}));

  totals_.SetSumBy(1, true);  // Extension, with Ext. Group
  // Summing by extension brings in its code, name and group columns.
  EXPECT_EQ(totals_.SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP");
  totals_.AddSort("TOTAL_CHARGE");
  // The sort becomes a column position: TOTAL_CHARGE is column 5, which the loop reads as row[4],
  // zero-based, and checks ascending.
  EXPECT_EQ(totals_.OrderBy(), "order by 5");
  filters_.FrameDuration.SetOn(true);
  // FrameTotals limits the sums rather than single calls: at least 600 seconds of total duration
  // and at least 2 calls per extension.
  filters_.FrameDuration.FrameTotals().SetValue1(600);
  filters_.FrameCallCount.SetOn(true);
  filters_.FrameCallCount.FrameTotals().SetValue1(2);
  const TReportTable table = Run(TReportType::kTotals);
  // Per extension in the day: count >= 2 and total duration >= 600.
  std::map<std::string, std::pair<int, int>> expected;
  for (const TFixtureCall& c : FixtureCalls()) {
    // This mirrors the query: calls ending within the day, inclusive at both midnights, that have
    // an extension. A null duration adds 0.
    if (c.End() < reportstest::Day() || c.End() > reportstest::Day() + 1 || !c.ext) continue;
    expected[*c.ext].first += 1;
    expected[*c.ext].second += c.duration.value_or(0);
  }
  std::set<std::string> want;
  for (const auto& [ext, sums] : expected) {
    if (sums.first >= 2 && sums.second >= 600) want.insert(ext);
  }
  std::set<std::string> got;
  const int ext = table.ColumnIndex("EXT_CODE");
  ASSERT_GE(ext, 0);
  // -1 is below any charge, so the first row always passes; a null charge counts as 0.
  double lastCharge = -1;
  for (const TRow& row : table.rows) {
    got.insert(db::AsString(row[static_cast<std::size_t>(ext)]));
    const std::string code = db::AsString(row[static_cast<std::size_t>(ext)]);
    // Column 1 holds the extension's total duration.
    EXPECT_EQ(db::AsInteger(row[1]), expected[code].second);
    const double charge = db::AsDouble(row[4]).value_or(0);
    EXPECT_GE(charge, lastCharge);
    lastCharge = charge;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(table.columns.size(), 9u);
}

TEST_F(CallsReportTest, TotalsSumDurationAndPulsesIn64Bits) {
  db::TTransaction tr(database_, db::kReadCommitted);
  for (int i = 0; i < 3; ++i) {
    // Each value fits a 32-bit integer, but three of them sum to 6,000,000,000, past
    // 2,147,483,647, so the sums must be taken in 64 bits.
    db::TStatement s(tr, "insert into CALL (DATETIME, DURATION, PULSES) values (:D, 2000000000, 2000000000)");
    // Day() + 0.9 ends inside the SetUp interval.
    s.Set("D", reportstest::Day() + 0.9).Execute();
  }
  tr.Commit();
  filters_.FrameDuration.SetOn(true);
  // Only calls of at least 1,000,000,000 seconds remain, so the single totals row sums just the
  // three inserted here.
  filters_.FrameDuration.Single().SetValue1(1000000000);
  const TReportTable table = Run(TReportType::kTotals);
  ASSERT_EQ(table.rows.size(), 1u);
  // Columns 1 and 5 hold the summed duration and pulses.
  EXPECT_EQ(db::AsInteger(table.rows[0][1]), 6000000000LL);
  EXPECT_EQ(db::AsInteger(table.rows[0][5]), 6000000000LL);
  // RowTotals must carry the 64-bit sum through to its pulses field unchanged.
  const TTotals sums = RowTotals(table, table.rows[0], TReportType::kTotals);
  EXPECT_EQ(sums.pulses, 6000000000LL);
}

// The daily totals must give the totals of CALL whatever happened to the
// calls: inserts (one exactly at midnight), repricing, a move to another day
// or extension, directory renames and regrouping, deletes as archiving does
// them, before and after compaction.
TEST_F(CallsReportTest, DayTotalsAgreeWithCalls) {
  const double day = reportstest::Day();
  // Each setup is built into fresh filters, so the SetUp filters_ play no part here.
  struct TSetup {
    double from, to;
    int sumBy;  // -1 none, 1 Extension, 2 Ext. Group
    int filter;  // 0 off, 1 some extensions, 2 some and null, 3 a group, 4 at least 2 calls
  };
  const TSetup setups[] = {
      {day, day + 1, -1, 0}, {day, day + 1, 1, 0}, {day - 1, day + 2, 1, 0}, {day, day + 2, 2, 0},
      {day, day + 2, 1, 1},  {day, day + 2, 1, 2}, {day, day + 2, 2, 3},     {day - 1, day + 2, 1, 4},
      {day, day + 2, -1, 4},
  };
  // Runs a query's lines in their own transaction and returns the rows with their columns.
  auto totalsOf = [this](const std::vector<std::string>& lines) {
    db::TTransaction tr(database_, db::kReadCommitted);
    TReportQuery query(tr, lines);
    TReportTable table{query.Columns(), {}};
    query.Fetch(table.rows, 0);
    tr.Commit();
    return table;
  };
  const TDisplayFormats formats;
  // For each setup, the totals query is built twice from the same filters and totals setup, once
  // through CALL_DAY_TOTALS and once over CALL, and the two are compared row by row in position.
  auto check = [&](const std::string& step) {
    for (const TSetup& setup : setups) {
      TCallsReportFilters filters;
      {
        db::TTransaction tr(database_, db::kReadCommitted);
        LoadDirectory(tr, false, filters.FrameExtensions);
        tr.Commit();
      }
      filters.FrameDateTime.SetInterval(setup.from, setup.to);
      TSortGroupSetup totals(true);
      if (setup.sumBy >= 0) totals.SetSumBy(setup.sumBy, true);
      DefaultSortGroup(totals);
      TExtsCodesSelect& ext = filters.FrameExtensions;
      if (setup.filter >= 1 && setup.filter <= 3) {
        ext.SetOn(true);
        ext.SetIncludeNull(setup.filter == 2);
        ext.SelectAll(false);
        if (setup.filter == 3) {
          ext.SetGroupChecked(0, true);
        } else {
          ext.CheckCode("100", true);
          ext.CheckCode("105", true);
          ext.CheckCode("106", true);
        }
      }
      if (setup.filter == 4) {
        filters.FrameCallCount.SetOn(true);
        filters.FrameCallCount.FrameTotals().SetValue1(2);
      }
      filters.SetReportType(TReportType::kTotals);
      // Every setup here must be one the daily totals can serve; otherwise the fast query would
      // not exercise them.
      ASSERT_TRUE(DayTotalsServe(filters, totals));
      TDbTempTables tables(database_);
      const std::vector<std::string> fast = BuildTotalsQuery(filters, &tables, totals, true);
      // This checks that the fast form really reads the daily table; otherwise both queries could
      // read CALL and agree without testing anything.
      ASSERT_NE(QueryText(fast).find("CALL_DAY_TOTALS"), std::string::npos);
      const TReportTable want = totalsOf(BuildTotalsQuery(filters, &tables, totals, false));
      const TReportTable got = totalsOf(fast);
      // The setup's index is its distance from the array start, so the third setup prints "setup
      // 2".
      const std::string where = step + ", setup " + std::to_string(&setup - setups);
      ASSERT_EQ(got.rows.size(), want.rows.size()) << where;
      ASSERT_EQ(got.columns.size(), want.columns.size()) << where;
      for (std::size_t r = 0; r < want.rows.size(); ++r) {
        for (std::size_t c = 0; c < want.columns.size(); ++c) {
          const db::TValue& w = want.rows[r][c];
          const db::TValue& g = got.rows[r][c];
          // Cells are compared as displayed, and doubles also within 1e-9, since sums taken in a
          // different order may differ in the last bits. Other values must be equal, type
          // included.
          EXPECT_EQ(CellText(want.columns[c], g, formats), CellText(want.columns[c], w, formats))
              << where << " row " << r << " " << want.columns[c].name;
          if (std::holds_alternative<double>(w)) {
            EXPECT_NEAR(db::AsDouble(g).value_or(-1e9), std::get<double>(w), 1e-9) << where;
          } else {
            EXPECT_EQ(g, w) << where << " row " << r << " " << want.columns[c].name;
          }
        }
      }
    }
  };
  // Runs one statement in its own committed transaction; bind, when given, sets the parameters
  // first.
  auto execute = [this](const std::string& sql, std::function<void(db::TStatement&)> bind = {}) {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement statement(tr, sql);
    if (bind) bind(statement);
    statement.Execute();
    tr.Commit();
  };
  check("fixture");
  // Inserts: exactly at the upper midnight, without quantities, the day before.
  for (double at : {day + 1, day + 1, day - 0.5, day + 1.5}) {
    execute("insert into CALL (DATETIME, DURATION, RAW_CHARGE, VAT, EXT_CODE, PULSES) values (:D, 30, 0.75, 0.25, "
            "'105', 3)",
            [&](db::TStatement& s) { s.Set("D", at); });
  }
  // This call has an extension but no duration, charge or pulses, so the sums must skip nulls.
  execute("insert into CALL (DATETIME, EXT_CODE) values (:D, '102')", [&](db::TStatement& s) { s.Set("D", day + 0.5); });
  check("inserted");
  // Part of the days compacted: later changes are added into existing totals.
  CompactDayTotals(database_, static_cast<int>(day) - 1, static_cast<int>(day));
  check("partly compacted");
  // Repricing, a call moved to another day and extension, a quantity removed.
  execute("update CALL set RAW_CHARGE = RAW_CHARGE * 2, VAT = VAT * 2 where EXT_CODE = '100'");
  // Calls to 0200 move one day later and to extension 101, so the totals of both the old and the
  // new day and extension must change.
  execute("update CALL set DATETIME = DATETIME + 1, EXT_CODE = '101' where TEL_NUMBER = '0200'");
  execute("update CALL set DURATION = null where TEL_NUMBER = '0125'");
  // Renames and a new group reach CALL through the directory triggers.
  execute("update EXTENSION set NAME = 'Annabel', GROUP_NAME = 'B' where CODE = '100'");
  execute("update EXTENSION set GROUP_NAME = 'Grp''Q' where CODE = '106'");
  check("updated");
  // Deletes: every call of one extension in the interval, then the oldest calls.
  execute("delete from CALL where EXT_CODE = '103'");
  // Removes every call ending before day + 0.45, across several days.
  execute("delete from CALL where DATETIME < :D", [&](db::TStatement& s) { s.Set("D", day + 0.45); });
  check("deleted");
  CompactDayTotals(database_);
  {
    db::TTransaction tr(database_, db::kReadCommitted);
    // Any fetched row would be a day and extension left with more than one row.
    db::TStatement rows(tr, "select count(*) from CALL_DAY_TOTALS group by CALL_DAY, EXT_CODE having count(*) > 1");
    rows.Execute();
    EXPECT_FALSE(rows.Fetch()) << "compaction leaves one row per day and extension";
    rows.Close();
    db::TStatement changes(tr, "select count(*) from CALL_DAY_DELTA");
    changes.Execute();
    ASSERT_TRUE(changes.Fetch());
    // After full compaction no pending change may remain in CALL_DAY_DELTA.
    EXPECT_EQ(db::AsInteger(changes.Field(0)), 0);
    changes.Close();
    tr.Commit();
  }
  check("compacted");
  // After the refresh, the daily totals must still agree.
  RefreshReportData(database_);
  check("refreshed");
}

TEST_F(CallsReportTest, DayTotalsServeOnlyWhatTheyKeep) {
  const double day = reportstest::Day();
  // Asks whether the daily totals can answer the current filters and totals setup.
  auto serves = [this] { return DayTotalsServe(filters_, totals_); };
  totals_.SetSumBy(1, true);
  filters_.SetReportType(TReportType::kTotals);
  EXPECT_TRUE(serves());
  filters_.FrameDateTime.SetInterval(day + 0.25, day + 1);  // not from midnight
  EXPECT_FALSE(serves());
  filters_.FrameDateTime.SetInterval(day, day + 1);
  // An interval on the start cannot be served, only one on the end.
  filters_.FrameDateTime.SetApplyTo(TDateTimeSelect::kStart);
  EXPECT_FALSE(serves());
  filters_.FrameDateTime.SetApplyTo(TDateTimeSelect::kEnd);
  totals_.SetSumBy(3, true);  // Pin Code
  EXPECT_FALSE(serves());
  // With the Pin Code sum-by dropped again, the setup is served.
  totals_.SetSumBy(3, false);
  totals_.SetSumBy(4, false);
  EXPECT_TRUE(serves());
  filters_.FrameDuration.SetOn(true);  // a limit on single calls
  EXPECT_FALSE(serves());
  filters_.FrameDuration.SetOn(false);
  filters_.FramePinCodes.SetOn(true);
  // A PIN-code selection is refused even when only null is included and no code is checked.
  filters_.FramePinCodes.SetIncludeNull(true);
  filters_.FramePinCodes.SelectAll(false);
  EXPECT_FALSE(serves());
  filters_.FramePinCodes.SetOn(false);
  EXPECT_TRUE(serves());
  filters_.VisibleGroups = {"A"};  // the daily rows know no PIN group
  EXPECT_FALSE(serves());
  filters_.VisibleGroups.clear();
  EXPECT_TRUE(serves());
  // The report itself goes through them when it can.
  EXPECT_TRUE(HasDayTotals(database_));
  // For a served setup, PrepareDayTotals succeeds.
  EXPECT_TRUE(PrepareDayTotals(database_, filters_, totals_));
}

// The details' day-by-day chart: the calls and charge of each end day, as
// the details rows of the same filters add up.
TEST_F(CallsReportTest, DailyFiguresAddUpTheDetailsPerDay) {
  const double day = reportstest::Day();
  const std::function<void(TCallsReportFilters&)> setups[] = {
      [](TCallsReportFilters&) {},
      [](TCallsReportFilters& f) { f.FramePhonePrefix.SetOn(true); f.FramePhonePrefix.Add("012,O'Hara%"); },
      [](TCallsReportFilters& f) { f.FrameTrunk.SetOn(true); f.FrameTrunk.Add("20"); },
  };
  for (std::size_t s = 0; s < std::size(setups); ++s) {
    SCOPED_TRACE(s);
    // Fresh filters for each setup, so the directories loaded in SetUp are not part of them.
    filters_ = TCallsReportFilters([this](std::string_view detail) { unexpected_.emplace_back(detail); });
    filters_.FrameDateTime.SetInterval(day - 1, day + 2);
    setups[s](filters_);
    const TReportTable details = Run(TReportType::kDetails);
    const int end = details.ColumnIndex("DATETIME");
    const int charge = details.ColumnIndex("CHARGE");
    std::map<std::int64_t, std::pair<std::int64_t, double>> expected;
    for (const TRow& row : details.rows) {
      // Each detail row counts under its end day, the floor of DATETIME: day + 0.9 falls under
      // day. The map keeps the days ascending, the order the daily figures must match.
      auto& [calls, sum] = expected[static_cast<std::int64_t>(std::floor(*db::AsDouble(row[end])))];
      ++calls;
      sum += db::AsDouble(row[charge]).value_or(0);
    }
    ASSERT_FALSE(expected.empty());
    db::TTransaction tr(database_, db::kReadCommitted);
    TDbTempTables tables(database_);
    const std::vector<TDayFigures> days = ReadDailyFigures(tr, filters_, &tables);
    tr.Commit();
    ASSERT_EQ(days.size(), expected.size());
    auto want = expected.begin();
    // The days are compared pairwise in order, so a missing or extra day fails on the sizes above.
    for (const TDayFigures& figures : days) {
      EXPECT_EQ(figures.day, want->first);
      EXPECT_EQ(figures.calls, want->second.first);
      EXPECT_NEAR(figures.charge, want->second.second, 1e-9);
      ++want;
    }
  }
}

// Calls far longer than a day still count where they run, and the calls are
// reached through the end index, not by walking the start index from the
// first call ever stored.
TEST_F(CallsReportTest, TrafficFindsCallsLongerThanADayWithoutWalkingEveryCall) {
  const double day = reportstest::Day();
  {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement insert(tr, "insert into CALL (DATETIME, DURATION, TRUNK) values (:DATETIME, :DURATION, :TRUNK)");
    const struct {
      double end;
      int duration, trunk;
    } longCalls[] = {{day + 4.5, 3 * 86400, 10}, {day + 6, 8 * 86400, 20}, {day + 1.25, 2 * 86400, 30}};
    for (const auto& call : longCalls) {
      insert.Set("DATETIME", call.end).Set("DURATION", call.duration).Set("TRUNK", call.trunk).Execute();
    }
    tr.Commit();
  }
  filters_.FrameDateTime.SetInterval(day, day + 2);
  for (const bool byTrunk : {false, true}) {
    SCOPED_TRACE(byTrunk);
    // By trunk, a list long enough to go through a selection table.
    filters_.FrameTrunk.SetOn(byTrunk);
    // On the first pass nothing is added, so the list holds just these four trunks.
    if (byTrunk) filters_.FrameTrunk.Add("10,20,30,40");
    TTrafficRequest request;
    request.period = TTrafficPeriod::kHour;
    request.byTrunk = byTrunk;
    const TTrafficResult result = RunTraffic(database_, filters_, request);
    // Every stored call, in order of start, counted over the same periods.
    const std::int64_t from = DayNumberSeconds(day);
    // The counter covers the same two days as the filter interval, in seconds.
    TTrafficCounter counter(request.period, byTrunk, from, from + 2 * 86400);
    {
      db::TTransaction tr(database_, db::kReadCommitted);
      db::TStatement all(tr, std::string("select DATETIME, DURATION, TRUNK from CALL ") +
                                 (byTrunk ? "where TRUNK in (10, 20, 30, 40) " : "") + "order by START_DATETIME");
      all.Execute();
      while (all.Fetch()) {
        const std::int64_t end = DayNumberSeconds(*db::AsDouble(all.Field(0)));
        counter.Add(end - db::AsInteger(all.Field(1)).value_or(0), end, db::AsInteger(all.Field(2)));
      }
      tr.Commit();
    }
    const TTrafficResult expected = counter.Finish();
    EXPECT_EQ(TrafficTable(result).rows, TrafficTable(expected).rows);
    EXPECT_EQ(result.totals.duration, expected.totals.duration);
    EXPECT_EQ(result.totals.peak, expected.totals.peak);
    EXPECT_GE(result.totals.peak, 3);  // the two long ones and c7 at midnight
  }
  // After the loop the trunk filter is still on with its four trunks, so the planned queries
  // include the selection table.
  db::TTransaction tr(database_, db::kReadCommitted);
  TDbTempTables tables(database_);
  // The calls of the interval through their end alone; the long ones may
  // add the start index to the end's, never walk it in order.
  for (const bool longCalls : {false, true}) {
    db::TStatement query(tr, QueryText(BuildTrafficQuery(filters_, &tables, TTrafficRequest{}, longCalls)));
    query.Prepare();
    const std::string plan = query.Plan();
    // The plan must use the end index and must contain no ORDER. Only the long-call form may add
    // the start index.
    EXPECT_NE(plan.find("IX_CALL_DATETIME"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("ORDER"), std::string::npos) << plan;
    if (!longCalls) EXPECT_EQ(plan.find("IX_CALL_START_DATETIME"), std::string::npos) << plan;
  }
  tr.Commit();
}

// Without a temporary-table writer the restriction is a literal list, its
// quotes doubled; it selects what the table form selects.
TEST_F(CallsReportTest, RestrictionWithoutTablesIsALiteralList) {
  filters_.VisibleGroups = {"Grp'Q"};
  // The quote in the group name is doubled inside the literal.
  EXPECT_EQ(filters_.RestrictionCondition(nullptr), "(EXT_GROUP in ('Grp''Q') or PIN_GROUP in ('Grp''Q'))");
  filters_.VisibleGroups = {"A", "Grp'Q"};
  EXPECT_EQ(filters_.RestrictionCondition(nullptr),
            "(EXT_GROUP in ('A','Grp''Q') or PIN_GROUP in ('A','Grp''Q'))");
  db::TTransaction tr(database_, db::kReadCommitted);
  // With a null tables writer, the restriction goes into the query as the literal list checked
  // above.
  TReportQuery query(tr, BuildDetailsQuery(filters_, nullptr, "order by DATETIME"));
  TReportTable table;
  table.columns = query.Columns();
  query.Fetch(table.rows, 0);
  tr.Commit();
  EXPECT_EQ(Labels(table), (std::vector<std::string>{"c7", "c1", "c2", "c3", "c12", "c6", "c8", "c9"}));
}

TEST_F(CallsReportTest, OverlappingCalls) {
  struct TCase {
    int equal, different, overlap;
    bool includeNull;
    std::vector<std::string> labels;
  } cases[] = {
      // Same PIN code from different extensions: c3 runs 07:55-08:05, c2 07:58:30-08:00:30.
      {0, 1, 0, false, {"c3", "c2", "-"}},
      // Without the different column also c11 overlapping c4 from the same extension.
      {0, 3, 0, false, {"c3", "c2", "-", "c4", "c11", "-"}},
      // Up to a minute after the end: c12 starts 40 s after c11 ends, 50 s after c4.
      {0, 1, -60, false, {"c3", "c2", "-", "c4", "c12", "-", "c11", "c12", "-"}},
  };
  // Each case sets all four settings, so nothing carries over from the previous case.
  for (const TCase& c : cases) {
    filters_.FrameInconsistency.SetEqual(c.equal);
    filters_.FrameInconsistency.SetDifferent(c.different);
    filters_.FrameInconsistency.SetMinimumOverlap(c.overlap);
    filters_.FrameInconsistency.SetIncludeNull(c.includeNull);
    EXPECT_EQ(Labels(Run(TReportType::kInconsistencies)), c.labels) << c.different << " " << c.overlap;
  }
  // After the last case, entry 28 of the query is its order by: PIN code, then start, then end.
  EXPECT_EQ(BuildInconsistencyQuery(filters_, nullptr)[28],
            "order by \"PIN_CODE\", \"START_DATETIME\", \"DATETIME\"");
}

TEST_F(CallsReportTest, IndexStatisticsFollowTheData) {
  // Reads the stored selectivity of IX_CALL_EXT_DATETIME from the Firebird system table
  // RDB$INDICES; a null reads as -1.
  auto selectivity = [this] {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement s(tr, "select RDB$STATISTICS from RDB$INDICES where RDB$INDEX_NAME = 'IX_CALL_EXT_DATETIME'");
    s.Execute();
    EXPECT_TRUE(s.Fetch());
    const double value = db::AsDouble(s.Field(0)).value_or(-1);
    tr.Commit();
    return value;
  };
  const double before = selectivity();
  UpdateCallIndexStatistics(database_);
  const double after = selectivity();
  // Once recomputed over the filled table, the statistic must have changed and be positive.
  EXPECT_NE(before, after);
  EXPECT_GT(after, 0);
}

TEST_F(CallsReportTest, SelectionTablesBelongToTheirConnection) {
  // A second connection to the same database.
  db::TDatabase other = temp_.Connect();
  TDbTempTables mine(database_), theirs(other);
  mine.Fill("TEMP_EXT_CODE", {"100", "101"});
  theirs.Fill("TEMP_EXT_CODE", {"9'9"});
  auto read = [](db::TDatabase& database) {
    db::TTransaction tr(database, db::kReadCommitted);
    db::TStatement s(tr, "select DATA from TEMP_EXT_CODE order by DATA");
    s.Execute();
    std::vector<std::string> values;
    while (s.Fetch()) values.push_back(db::AsString(s.Field(0)));
    tr.Commit();
    return values;
  };
  // Each connection sees only the rows it filled itself, though both use the same table name.
  EXPECT_EQ(read(database_), (std::vector<std::string>{"100", "101"}));
  EXPECT_EQ(read(other), std::vector<std::string>{"9'9"});
}

TEST_F(CallsReportTest, LayoutGroupsAndTotals) {
  details_.AddSort("EXT_CODE");
  ASSERT_TRUE(details_.AddGroup("EXT_CODE"));
  // EXT_CODE was sorted first, so the order by lists it before DATETIME.
  EXPECT_EQ(details_.OrderBy(), "order by EXT_CODE,DATETIME");
  // DURATION is refused as a group, so only EXT_CODE groups appear in the layout.
  EXPECT_FALSE(details_.AddGroup("DURATION"));
  filters_.FrameExtensions.SetOn(true);
  // Extension 105 plus the calls without an extension make the two groups expected below.
  filters_.FrameExtensions.SetIncludeNull(true);
  filters_.FrameExtensions.SelectAll(false);
  filters_.FrameExtensions.CheckCode("105", true);
  const TReportTable table = Run(TReportType::kDetails);
  TLayoutInput input;
  input.groupColumns = details_.GroupBy();
  input.headerLines = filters_.HeaderLines("Calls of \"Eve\"");
  const TReportLayout layout = BuildLayout(table, input);
  std::vector<std::string> kinds;
  for (const TBand& band : layout.bands) {
    // Each band becomes a short tag, headers, footers and the summary with their first cell; any
    // other kind gives "C".
    kinds.push_back(band.kind == TBand::kGroupHeader ? "H:" + band.cells[0]
                    : band.kind == TBand::kGroupFooter ? "F:" + band.cells[0]
                    : band.kind == TBand::kSummary     ? "S:" + band.cells[0]
                    : band.kind == TBand::kDetail      ? "D"
                                                       : "C");
  }
  const std::vector<std::string> expected = {
      "C",  // nulls sort first
      "H:Unknown number ()",
      "D",
      "F:Totals: 1;  0s;  0 + 0 = 0;  0 pls.",
      "H:Extension 105 (\"Eve, \"E\"\" from \"B\" group)",
      "D",
      "D",
      "F:Totals: 2;  1m,10s;  0.9 + 0.18 = 1.08;  3 pls.",
      "S:Totals: 3;  1m,10s;  0.9 + 0.18 = 1.08;  3 pls.",
  };
  EXPECT_EQ(kinds, expected);
  // The group column is not printed; invisible columns neither.
  for (const TColumnInfo& column : layout.columns) {
    EXPECT_NE(column.name, "EXT_CODE");
    EXPECT_TRUE(column.visible);
  }
  const std::string text = ExportText(layout);
  // The export's first line is the header in quotes, with its own quotes doubled.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "\"Calls of \"\"Eve\"\"\"");
  // The SetUp interval is printed as a line of its own.
  EXPECT_NE(text.find("\"Interval: 02/03/26 00:00:00 - 03/03/26 00:00:00\"\r\n"), std::string::npos);
}

}  // namespace
}  // namespace reports
