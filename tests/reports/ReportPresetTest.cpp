// Report presets: the layout written and read back, the reading rules for
// damaged and foreign files, and the shipped presets run on the fixture calls.
#include <gtest/gtest.h>

#include <fstream>

#include "reports/CallsReport.h"
#include "reports/CallsWindowState.h"
#include "reports/ReportPreset.h"
#include "runtime/IniFile.h"
#include "tests/reports/CallsFixture.h"

namespace {

using reports::TColumnInfo;
using reports::TReportLayoutSetup;
using Names = std::vector<std::string>;

// Column names in order, so layout comparisons are order-sensitive.
Names ColumnNames(const std::vector<TColumnInfo>& columns) {
  Names names;
  for (const TColumnInfo& column : columns) names.push_back(column.name);
  return names;
}

// Throws rather than returning a placeholder, so a missing column fails the test instead of
// reading through a bad reference.
const TColumnInfo& Column(const std::vector<TColumnInfo>& columns, const std::string& name) {
  for (const TColumnInfo& column : columns) {
    if (column.name == name) return column;
  }
  throw std::runtime_error("no column " + name);
}

// folder_ is declared after temp_ and is therefore initialised from the temporary database's
// folder only once that exists.
class ReportPresetTest : public ::testing::Test {
 protected:
  // Binary mode writes the text byte for byte, NULs and bare newlines included, replacing any
  // earlier file of that name.
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Loads and returns the messages of the load.
  Names Load(const std::filesystem::path& path, TReportLayoutSetup& layout, bool expectOk) {
    Names messages;
    const bool ok = reports::LoadPresetFile(path, layout, [&](std::string_view m) { messages.emplace_back(m); });
    EXPECT_EQ(ok, expectOk) << path;
    EXPECT_EQ(messages.empty(), expectOk);
    return messages;
  }
  dbtest::TTempDatabase temp_;
  std::filesystem::path folder_ = temp_.Folder();
};

// Builds a layout differing from the defaults in sort, group, summed-by items, column order,
// visibility and width, then saves and reloads it.
TEST_F(ReportPresetTest, SavedLayoutLoadsTheSame) {
  TReportLayoutSetup saved;
  saved.details.Reset();
  saved.details.AddSort("TEL_NUMBER");
  saved.details.AddSort("DURATION");
  saved.details.AddSort("EXT_CODE");
  saved.details.AddGroup("EXT_CODE");
  // Rotates the first eight details columns so the fourth comes first.
  std::rotate(saved.detailsColumns.begin(), saved.detailsColumns.begin() + 3, saved.detailsColumns.begin() + 8);
  saved.detailsColumns[2].visible = false;
  saved.detailsColumns[4].width = 33;
  saved.totals.SetSumBy(1, true);
  saved.totals.SetSumBy(6, true);
  saved.totals.SetSumBy(7, true);
  saved.totals.AddSort("TOTAL_CHARGE");
  saved.totals.AddSort("EXT_GROUP");
  saved.totals.AddGroup("EXT_GROUP");
  saved.totalsColumns = reports::ArrangeColumns({}, reports::TotalsColumns());
  saved.totalsColumns.erase(saved.totalsColumns.begin() + 4, saved.totalsColumns.begin() + 8);  // no PIN, circuit
  // Putting the last totals column first also tests that order is kept, not just membership.
  std::swap(saved.totalsColumns[0], saved.totalsColumns.back());
  saved.totalsColumns[1].visible = false;

  const std::filesystem::path path = folder_ / "round.rpc";
  reports::SavePresetFile(path, saved);
  TReportLayoutSetup loaded;
  Load(path, loaded, true);
  // Available criteria are compared as sets (both sorted first) since only sort, group and
  // summed-by carry an order that must survive.
  for (auto [a, b] : {std::pair{&saved.details, &loaded.details}, std::pair{&saved.totals, &loaded.totals}}) {
    EXPECT_EQ(b->SortBy(), a->SortBy());
    EXPECT_EQ(b->GroupBy(), a->GroupBy());
    EXPECT_EQ(b->SummedBy(), a->SummedBy());
    Names availableA = a->Available(), availableB = b->Available();
    std::sort(availableA.begin(), availableA.end());
    std::sort(availableB.begin(), availableB.end());
    EXPECT_EQ(availableB, availableA);
  }
  // Summing by items 1, 6 and 7 reads back as these five column names.
  EXPECT_EQ(loaded.totals.SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP,TRUNK,CALL_TYPE");
  for (auto [a, b] : {std::pair{&saved.detailsColumns, &loaded.detailsColumns},
                      std::pair{&saved.totalsColumns, &loaded.totalsColumns}}) {
    ASSERT_EQ(ColumnNames(*b), ColumnNames(*a));
    for (std::size_t i = 0; i < a->size(); ++i) {
      EXPECT_EQ((*b)[i].visible, (*a)[i].visible) << (*a)[i].name;
      EXPECT_EQ((*b)[i].width, (*a)[i].width) << (*a)[i].name;
    }
  }
}

// Each sort or group entry is an index into the details criteria separated by ';'. Repeats,
// out-of-range and non-numeric entries are dropped, spaces around a number are tolerated, and a
// criterion already sorted on is not added again as a group.
TEST_F(ReportPresetTest, SortAndGroupKeysFollowTheReadingRules) {
  struct TCase {
    const char* sort;
    const char* group;
    Names wantSort, wantGroup;
  } cases[] = {
      {"3;3;99;x;7", "", {"TEL_NUMBER", "EXT_CODE"}, {}},
      {"0;-1; 2 ;5", "", {"DATETIME", "START_DATETIME", "VAT"}, {}},
      {"0;", "1;7;", {"DATETIME", "DURATION"}, {"EXT_CODE"}},    // DURATION may not group
      {"", "7;3;9;10;14;", {"EXT_CODE"}, {"TEL_NUMBER", "EXT_GROUP", "PIN_CODE", "CIRCUIT"}},
      {"7;", "7;3;", {"EXT_CODE"}, {"TEL_NUMBER"}},  // already sorted: not grouped
  };
  for (const TCase& c : cases) {
    TReportLayoutSetup layout;
    // One fresh layout per case; the same file name is overwritten each time.
    Load(Write("s.rpc", std::string("[SortGroup]\nsort=") + c.sort + "\ngroup=" + c.group + "\n"), layout, true);
    EXPECT_EQ(layout.details.SortBy(), c.wantSort) << c.sort << " / " << c.group;
    EXPECT_EQ(layout.details.GroupBy(), c.wantGroup) << c.sort << " / " << c.group;
    // Every one of the 17 details criteria ends up in exactly one of available, sort or group.
    EXPECT_EQ(layout.details.Available().size() + c.wantSort.size() + c.wantGroup.size(), 17u);
    // Criteria left available keep their order in DetailsCriteria, compared by position in that
    // list.
    EXPECT_TRUE(std::is_sorted(layout.details.Available().begin(), layout.details.Available().end(),
                               [](const std::string& a, const std::string& b) {
                                 const Names& all = reports::DetailsCriteria();
                                 return std::find(all.begin(), all.end(), a) < std::find(all.begin(), all.end(), b);
                               }));
  }
}

// Summed-by entry 17 and "x" are skipped.
TEST_F(ReportPresetTest, SumByChecksItemsAndDropsCriteriaNotSummed) {
  TReportLayoutSetup layout;
  // TEL_NUMBER sorted but Phone Number not summed: it cannot stay a key.
  Load(Write("t.rpc", "[SortGroupSum]\nsort=0;14;\ngroup=1;\nsum=1;17;x;\n"), layout, true);
  EXPECT_EQ(layout.totals.SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP");
  EXPECT_EQ(layout.totals.SortBy(), (Names{"TOTAL_CHARGE"}));
  EXPECT_EQ(layout.totals.GroupBy(), (Names{"EXT_CODE"}));
  // The order clause lists the group key first and then the sort key.
  EXPECT_EQ(layout.totals.OrderBy(), "order by EXT_CODE,5");
}

TEST_F(ReportPresetTest, ColumnEntriesFollowTheReadingRules) {
  TReportLayoutSetup layout;
  // A line before any section, a non-numeric count, an unknown column, an entry with too many
  // parts, an unknown key and an unknown section are all ignored without failing the load.
  // Visibility "true" and "False" are accepted, and a negative or non-numeric width falls back to
  // the column's default.
  Load(Write("c.rpc",
             "junk before any section\n[DetailsReport]\ncount=abc\nfield0=NO_SUCH,-1,10\nfield1=CHARGE,0,40\n"
             "field2=TEL_NUMBER,true,-5\nfield3=DURATION,-1\nfield4=EXT_CODE,-1,12,extra\n"
             "field5=DATETIME,False,abc\nExtra=1\n[Unknown]\nx=y\n"),
       layout, true);
  const Names names = ColumnNames(layout.detailsColumns);
  ASSERT_EQ(names.size(), 17u);
  // EXT_CODE is not among the first four because its entry had a fourth part; the columns not
  // named follow, giving all 17.
  EXPECT_EQ(Names(names.begin(), names.begin() + 4), (Names{"CHARGE", "TEL_NUMBER", "DATETIME", "DURATION"}));
  const TColumnInfo& charge = Column(layout.detailsColumns, "CHARGE");
  EXPECT_FALSE(charge.visible);
  EXPECT_EQ(charge.width, 40);
  EXPECT_EQ(Column(layout.detailsColumns, "TEL_NUMBER").width, reports::FindColumn("TEL_NUMBER")->width);
  EXPECT_FALSE(Column(layout.detailsColumns, "DATETIME").visible);
  // Sections not in the file read as empty: no sort, the totals columns
  // only the aggregates (the summed-by columns come back at the next run).
  EXPECT_TRUE(layout.details.SortBy().empty());
  EXPECT_EQ(ColumnNames(layout.totalsColumns),
            (Names{"TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_RAW_CHARGE", "TOTAL_VAT", "TOTAL_CHARGE", "TOTAL_PULSES"}));

  // count limits the entries read.
  TReportLayoutSetup limited;
  // count=1 stops after field0, so VAT keeps its usual place and the next column is the first one
  // not named, here DATETIME.
  Load(Write("n.rpc", "[DetailsReport]\ncount=1\nfield0=CHARGE,-1,9\nfield1=VAT,-1,9\n"), limited, true);
  EXPECT_EQ(ColumnNames(limited.detailsColumns)[0], "CHARGE");
  EXPECT_EQ(ColumnNames(limited.detailsColumns)[1], "DATETIME");
}

// The totals columns named in the file come first, in file order, followed by the aggregate
// columns not placed.
TEST_F(ReportPresetTest, TotalsColumnsEndWithTheAggregatesNotPlaced) {
  TReportLayoutSetup layout;
  Load(Write("t.rpc",
             "[SortGroupSum]\nsum=0;\n[TotalsReport]\ncount=2\nfield0=TOTAL_CHARGE,-1,12\nfield1=TEL_NUMBER,-1,20\n"),
       layout, true);
  EXPECT_EQ(ColumnNames(layout.totalsColumns),
            (Names{"TOTAL_CHARGE", "TEL_NUMBER", "TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_RAW_CHARGE", "TOTAL_VAT",
                   "TOTAL_PULSES"}));
  // The result's columns the layout does not name follow the named ones.
  reports::TReportTable result;
  result.columns = {*reports::FindColumn("TEL_NUMBER"), *reports::FindColumn("TRUNK"),
                    *reports::FindColumn("TOTAL_COUNT"), *reports::FindColumn("TOTAL_CHARGE")};
  // Result columns follow the layout's order; TRUNK, not in the layout, goes last, and layout
  // columns absent from the result drop out.
  EXPECT_EQ(ColumnNames(reports::ArrangeColumns(layout.totalsColumns, result.columns)),
            (Names{"TOTAL_CHARGE", "TEL_NUMBER", "TOTAL_COUNT", "TRUNK"}));
}

// Any of these files refuses the whole load: exactly one message, beginning "Error loading
// preset." and naming the file, with sort, widths and column order left as before. A visibility of
// "maybe" is enough to reject the file, and so is an empty one.
TEST_F(ReportPresetTest, DamagedOrForeignFilesChangeNothingAndNameTheFile) {
  TReportLayoutSetup before;
  before.details.AddSort("EXT_CODE");
  before.detailsColumns[0].width = 77;
  struct TCase {
    const char* name;
    std::string text;
  } cases[] = {
      {"visibility.rpc", "[SortGroup]\nsort=3;\n[DetailsReport]\nfield0=CHARGE,-1,9\nfield1=VAT,maybe,9\n"},
      {"foreign.rpc", "<html><body>not a preset</body></html>\n"},
      {"binary.rpc", std::string("\x00\x01\xff[\x00]\n=\n", 9)},
      {"empty.rpc", ""},
  };
  for (const TCase& c : cases) {
    TReportLayoutSetup layout = before;
    const Names messages = Load(Write(c.name, c.text), layout, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error loading preset.", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(c.name), std::string::npos) << messages[0];
    EXPECT_EQ(layout.details.SortBy(), before.details.SortBy()) << c.name;
    EXPECT_EQ(layout.detailsColumns[0].width, 77) << c.name;
    EXPECT_EQ(ColumnNames(layout.detailsColumns), ColumnNames(before.detailsColumns)) << c.name;
  }
  TReportLayoutSetup layout;
  // A file that does not exist is reported with its name as well.
  const Names messages = Load(folder_ / "missing.rpc", layout, false);
  EXPECT_NE(messages.at(0).find("missing.rpc"), std::string::npos);
}

TEST_F(ReportPresetTest, PresetsBeyondTheKeyAndSectionCapsAreRefused) {
  TReportLayoutSetup saved;
  saved.details.AddSort("EXT_CODE");
  reports::TIniText ini;
  // Writing to an in-memory ini gives the preset text whose key count is taken from its '=' signs.
  reports::WriteLayout(saved, ini);
  const std::string preset = ini.Text();
  const auto keys = static_cast<std::size_t>(std::count(preset.begin(), preset.end(), '='));
  // Appends the given number of sections "Notes0", "Notes1"…, each with keysEach keys, after the
  // saved preset.
  auto padded = [&](std::size_t sections, std::size_t keysEach) {
    std::string text = preset;
    for (std::size_t s = 0; s < sections; ++s) {
      text += "[Notes" + std::to_string(s) + "]\n";
      for (std::size_t k = 0; k < keysEach; ++k) text += "n" + std::to_string(k) + "=x\n";
    }
    return text;
  };
  struct TCase {
    std::string text;
    const char* refusal;  // none: loads
  };
  // Four sections are taken as already used by the written preset, so this many more reaches the
  // section cap exactly.
  const std::size_t sectionsLeft = reports::kMaxPresetSections - 4;
  std::string repeated;
  // 2000 copies of one section and key in lower case, each adding a key to the count.
  for (int i = 0; i < 2000; ++i) repeated += "[sortgroup]\nsort=1;\n";
  const TCase cases[] = {
      {padded(1, reports::kMaxPresetKeys - keys), nullptr},
      {padded(1, reports::kMaxPresetKeys - keys + 1), "more than 1024 keys"},
      {padded(sectionsLeft, 0), nullptr},
      {padded(sectionsLeft + 1, 0), "more than 64 sections"},
      // About 1 MB: 100,000 keys in one section.
      {padded(1, 100000), "more than 1024 keys"},
      // The same key over and over counts every time.
      {preset + repeated, "more than 1024 keys"},
  };
  for (const TCase& c : cases) {
    // Every case's text stays below 1 MiB (1 << 20 bytes).
    ASSERT_LT(c.text.size(), std::size_t{1} << 20);
    TReportLayoutSetup layout;
    const Names messages = Load(Write("capped.rpc", c.text), layout, c.refusal == nullptr);
    // At the caps the file loads and its sort comes back; past them the layout keeps a fresh
    // layout's sort and the message names both the file and the cap.
    if (!c.refusal) {
      EXPECT_EQ(layout.details.SortBy(), saved.details.SortBy());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error loading preset.", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("capped.rpc"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(c.refusal), std::string::npos) << messages[0];
    EXPECT_EQ(layout.details.SortBy(), TReportLayoutSetup().details.SortBy());
  }
}

TEST_F(ReportPresetTest, PresetListHoldsTheRpcFilesSorted) {
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(reports::PresetNames(folder_ / "none").empty());
  Write("b totals.rpc", "");
  Write("A details.RPC", "");
  Write("notes.txt", "");
  std::filesystem::create_directory(folder_ / "dir.rpc");
  // Only regular files with the .rpc extension, in either case, are listed, by name without the
  // extension; the directory named dir.rpc and the .txt file are left out.
  EXPECT_EQ(reports::PresetNames(folder_), (Names{"A details", "b totals"}));
  // PresetPath appends ".rpc" to the name inside the folder.
  EXPECT_EQ(reports::PresetPath(folder_, "b totals"), folder_ / "b totals.rpc");
}

}  // namespace

namespace {

// The same WriteLayout and ReadLayout work over the settings database through
// TSettingsLayoutStore, in two transactions.
TEST_F(ReportPresetTest, SettingsStoreKeepsTheLayoutWithTheSameReader) {
  TReportLayoutSetup saved;
  saved.details.AddSort("PIN_CODE");
  saved.details.AddGroup("PIN_CODE");
  saved.detailsColumns[3].visible = false;
  saved.totals.SetSumBy(3, true);
  reports::DefaultSortGroup(saved.totals);
  db::TDatabase database = temp_.Connect();
  {
    db::TTransaction transaction(database, db::kReadCommitted);
    runtime::TDBIniFile ini(transaction);
    reports::TSettingsLayoutStore store(ini);
    // Entries of a longer layout written before are erased with their section.
    store.Write("DetailsReport", "field40", "CHARGE,0,3");
    reports::WriteLayout(saved, store);
    EXPECT_EQ(store.Read("DetailsReport", "field40"), std::nullopt);
    // Grouping by PIN_CODE is stored as its criterion index, "10;".
    EXPECT_EQ(store.Read("SortGroup", "group"), "10;");
    // Committed so the second transaction reads what was written.
    transaction.Commit();
  }
  db::TTransaction transaction(database, db::kReadCommitted);
  runtime::TDBIniFile ini(transaction);
  reports::TSettingsLayoutStore store(ini);
  TReportLayoutSetup loaded;
  ASSERT_TRUE(reports::ReadLayout(store, loaded));
  EXPECT_EQ(loaded.details.SortBy(), saved.details.SortBy());
  EXPECT_EQ(loaded.details.GroupBy(), (Names{"PIN_CODE"}));
  EXPECT_EQ(loaded.totals.SummedBy(), "PIN_CODE,PIN_NAME,PIN_GROUP");
  EXPECT_EQ(loaded.totals.SortBy(), saved.totals.SortBy());
  EXPECT_EQ(ColumnNames(loaded.detailsColumns), ColumnNames(saved.detailsColumns));
  EXPECT_FALSE(loaded.detailsColumns[3].visible);
  transaction.Commit();
}

// Each preset shipped with the program loads cleanly and gives a report
// laid out as its name says.
TEST_F(ReportPresetTest, ShippedPresetsRunOnTheFixtureCalls) {
  // The shipped preset folder comes from the build through DT_PRESETS_DIR; the list must hold
  // exactly these four names.
  const std::filesystem::path shipped = DT_PRESETS_DIR;
  const Names names = reports::PresetNames(shipped);
  ASSERT_EQ(names, (Names{"Calls by trunk", "Details grouped by extension", "Totals by PIN code",
                          "Totals by extension"}));
  db::TDatabase database = temp_.Connect();
  reportstest::FillFixture(database);
  struct TWant {
    std::string name;
    std::string detailsGroup, totalsKey;
    std::size_t totalsRows;  // distinct values of the key in the fixture (null included)
  } wants[] = {
      {"Calls by trunk", "TRUNK", "TRUNK", 4},
      {"Details grouped by extension", "EXT_CODE", "", 0},
      {"Totals by PIN code", "", "PIN_CODE", 4},
      {"Totals by extension", "", "EXT_CODE", 7},
  };
  for (const TWant& want : wants) {
    SCOPED_TRACE(want.name);
    TReportLayoutSetup layout;
    Load(reports::PresetPath(shipped, want.name), layout, true);
    reports::TCallsReportFilters filters;
    filters.FrameDateTime.SetInterval(0, 2958466.0);
    // Each preset is run as a details and as a totals report over the fixture calls; a preset with
    // no totals key runs only the details.
    for (reports::TReportType type : {reports::TReportType::kDetails, reports::TReportType::kTotals}) {
      if (type == reports::TReportType::kTotals && want.totalsKey.empty()) continue;
      filters.SetReportType(type);
      const reports::TReportTable table =
          reports::RunReport(database, filters, type, layout.details, layout.totals);
      const bool totals = type == reports::TReportType::kTotals;
      const std::string key = totals ? want.totalsKey : want.detailsGroup;
      // A details report has one row per fixture call and a totals report one row per distinct key
      // value.
      EXPECT_EQ(table.rows.size(), totals ? want.totalsRows : reportstest::FixtureCalls().size());
      if (key.empty()) continue;
      // Rows of one key value come together, in key order (nulls first or last).
      const int at = table.ColumnIndex(key);
      ASSERT_GE(at, 0) << key;
      // Runs of equal key text are collapsed into one entry each, with null read as empty text. If
      // any value showed up in two runs, the sorted list would hold a duplicate and std::unique
      // would not reach the end.
      Names keys;
      for (const reports::TRow& row : table.rows) {
        const db::TValue& value = row[static_cast<std::size_t>(at)];
        const std::string text = db::IsNull(value) ? std::string() : db::AsString(value);
        if (keys.empty() || keys.back() != text) keys.push_back(text);
      }
      Names sorted = keys;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << key << " rows not together";
      const std::vector<TColumnInfo> display = reports::ArrangeColumns(
          totals ? layout.totalsColumns : layout.detailsColumns, table.columns);
      // Arranging with the preset's columns keeps every result column.
      EXPECT_EQ(display.size(), table.columns.size());
    }
  }
}

}  // namespace

namespace {

TEST(CallsWindowStateTest, DamagedMainStateTakesDefaultsAndModesFallBack) {
  using reports::TCallsMainState;
  using reports::TReportMode;
  TCallsMainState written{2, 1, 4, 1, 3, 2, 2, true};
  reports::TIniText store;
  reports::WriteCallsMain(written, store);
  // A written main state reads back equal.
  EXPECT_EQ(reports::ReadCallsMain(store), written);

  const auto damaged = reports::TIniText::Parse(
      "[CallsMain]\nreport_type=7\nreport_mode=x\nmain_sheet=-1\next_pin_sheet= 1 \nselection_sheet=4\n"
      "traffic_period=3\ntraffic_by_trunk=yes\n");
  const TCallsMainState read = reports::ReadCallsMain(damaged);
  // Out-of-range or non-numeric values read as 0, " 1 " is trimmed and accepted, "yes" is not
  // taken as true, and the missing quantity key reads as 0.
  EXPECT_EQ(read.reportType, 0);
  EXPECT_EQ(read.reportMode, 0);
  EXPECT_EQ(read.mainSheet, 0);
  EXPECT_EQ(read.extPinSheet, 1);
  EXPECT_EQ(read.selectionSheet, 0);
  EXPECT_EQ(read.quantitySheet, 0);  // missing
  EXPECT_EQ(read.trafficPeriod, 0);
  EXPECT_FALSE(read.trafficByTrunk);

  struct {
    int stored;
    bool administrator;
    TReportMode mode;
  } const cases[] = {{0, false, TReportMode::kSimple},    {1, false, TReportMode::kAdvanced},
                     {2, false, TReportMode::kSimple},    {3, false, TReportMode::kSimple},
                     {2, true, TReportMode::kGenerator},  {3, true, TReportMode::kArchiver},
                     {4, true, TReportMode::kSimple},     {-1, true, TReportMode::kSimple}};
  // Stored modes 0 and 1 are kept for anyone, 2 and 3 only for an administrator, and anything else
  // falls back to simple.
  for (const auto& c : cases) {
    EXPECT_EQ(reports::RestoredMode(c.stored, c.administrator), c.mode) << c.stored << " " << c.administrator;
  }
}

TEST(CallsWindowStateTest, FilterStatesComeBackAndDamagedOnesTakeDefaults) {
  const double day = reportstest::Day();
  reports::TCallsReportFilters filters;
  // The extension directory is given before writing and again before reading, with the same
  // entries.
  filters.FrameExtensions.SetDirectory({"A"}, {{"100", "Ann", "A"}, {"101", "Bob", "A"}});
  filters.FrameExtensions.SetOn(true);
  filters.FrameExtensions.SelectAll(false);
  filters.FrameExtensions.CheckCode("101", true);
  filters.FrameCallType.SetOn(true);
  filters.FrameCallType.Add("L,N");
  filters.FrameDuration.SetOn(true);
  filters.FrameDuration.Single().SetValue1(300);
  filters.FrameDateTime.SetInterval(day + 0.25, day + 0.75);
  filters.FrameInconsistency.SetMinimumOverlap(-60);
  reports::TIniText store;
  reports::WriteFilterStates(filters, "print options", store);

  reports::TCallsReportFilters read;
  read.FrameExtensions.SetDirectory({"A"}, {{"100", "Ann", "A"}, {"101", "Bob", "A"}});
  // ReadFilterStates returns the extra text written alongside the filters, here the print options.
  EXPECT_EQ(reports::ReadFilterStates(store, read, day + 10), "print options");
  EXPECT_EQ(read.FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101"}));
  EXPECT_EQ(read.FrameCallType.CheckedValues(), (std::vector<std::string>{"L", "N"}));
  EXPECT_TRUE(read.FrameDuration.On());
  EXPECT_DOUBLE_EQ(read.FrameDuration.Single().Value1(), 300);
  // Date-times are compared within 1e-9 since they are doubles read back from text.
  EXPECT_NEAR(read.FrameDateTime.From(), day + 0.25, 1e-9);
  EXPECT_NEAR(read.FrameDateTime.To(), day + 0.75, 1e-9);
  EXPECT_EQ(read.FrameInconsistency.MinimumOverlap(), -60);

  // Garbage in every key: each filter its defaults.
  auto garbage = reports::TIniText::Parse(
      "[Calls]\ndatetime=x\nextension=True,7\ncall_type=\"\nduration=perhaps,x,y\ninconsistency=zz\n");
  reports::TCallsReportFilters fallback;
  fallback.FrameExtensions.SetDirectory({"A"}, {{"100", "Ann", "A"}});
  EXPECT_EQ(reports::ReadFilterStates(garbage, fallback, day), "");
  EXPECT_FALSE(fallback.FrameExtensions.On());
  EXPECT_FALSE(fallback.FrameCallType.On());
  EXPECT_FALSE(fallback.FrameDuration.On());
  EXPECT_EQ(fallback.FrameInconsistency.MinimumOverlap(), 0);
}

}  // namespace
