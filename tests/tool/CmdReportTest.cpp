// dialtrove-tool report, run as the program it is, against sums computed
// here from the fixture's own list of calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "reports/Formats.h"
#include "reports/ReportPreset.h"

#include <fstream>
#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"

namespace {

using reportstest::FixtureCalls;
using reportstest::TFixtureCall;

// RFC 4180 records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Fields start with one empty entry, so a record always has at least one field. A record is
  // closed only by CRLF, so a final record without it is not returned, and a bare LF stays inside
  // the field.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote adds one quote and skips its twin, while a single quote
      // ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') fields.back() += text[i++];
      else if (c == '"') quoted = false;
      else fields.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.push_back(fields);
      fields.assign(1, "");
      ++i;
    } else {
      fields.back() += c;
    }
  }
  return records;
}

// Fields that both read as decimals compare within 1e-9, so the formatting of sums does not
// matter; all other fields must be equal as text.
void ExpectSameRecords(const std::vector<std::vector<std::string>>& got,
                       const std::vector<std::vector<std::string>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t r = 0; r < got.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << "record " << r;
    for (std::size_t f = 0; f < got[r].size(); ++f) {
      const auto a = reports::ParseDecimal(got[r][f]), b = reports::ParseDecimal(want[r][f]);
      if (a && b) EXPECT_NEAR(*a, *b, 1e-9) << "record " << r << " field " << f;
      else EXPECT_EQ(got[r][f], want[r][f]) << "record " << r << " field " << f;
    }
  }
}

class CmdReportTest : public ::testing::Test {
 protected:
  // The fixture's calls go into a fresh temporary database before each test.
  void SetUp() override {
    db::TDatabase database = temp_.Connect();
    reportstest::FillFixture(database);
    database.Close();
  }
  // Prepends report --db and runs in the database folder, so --out and --chart paths are relative
  // to it.
  tooltest::TRun Report(std::vector<std::string> args) {
    args.insert(args.begin(), {"report", "--db", temp_.Path()});
    return tooltest::RunProgram(DT_TOOL, args, temp_.Folder());
  }
  dbtest::TTempDatabase temp_;
};

// An absent value prints as an empty string, as a CSV cell of a NULL column does.
std::string Num(const std::optional<double>& v) { return v ? reports::FormatDecimal(*v) : ""; }
std::string Int(const std::optional<int>& v) { return v ? std::to_string(*v) : ""; }

TEST_F(CmdReportTest, DetailsCsvMatchesTheCalls) {
  // The null entry in --ext admits calls without an extension alongside 100 and 105, and
  // --duration 30: keeps durations of 30 seconds or more.
  const tooltest::TRun run = Report({"--from", "2026-03-02 00:00:00", "--to", "2026-03-03 00:00:00", "--ext",
                                     "100,105,null", "--duration", "30:", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::pair<double, std::vector<std::string>>> rows;
  const std::map<std::string, std::pair<std::string, std::string>> ext = {
      {"100", {"Anna", "A"}}, {"105", {"Eve, \"E\"", "B"}}};
  const std::map<std::string, std::pair<std::string, std::string>> pin = {
      {"9001", {"Pat", "A"}}, {"9002", {"Quinn", "B"}}, {"9'1", {"O'Neil", "Grp'Q"}}};
  for (const TFixtureCall& c : FixtureCalls()) {
    const double day = reportstest::Day();
    // The same filters applied by hand: the end time falls within the day, both bounds included;
    // the extension is 100, 105 or none; the duration is known and at least 30.
    if (c.End() < day || c.End() > day + 1) continue;
    if (c.ext && *c.ext != "100" && *c.ext != "105") continue;
    if (!c.duration || *c.duration < 30) continue;
    // Gives the name and group of a code from the map, or two empty strings for no code; at()
    // throws for any code the map lacks.
    auto dir = [](const auto& map, const std::optional<std::string>& code) {
      return code ? map.at(*code) : std::pair<std::string, std::string>();
    };
    rows.push_back({c.End(),
                    {common::FormatDateTime(c.End()), Int(c.duration), common::FormatDateTime(c.Start()),
                     c.tel.value_or(""), Num(c.raw), Num(c.vat), Num(c.Charge()), c.ext.value_or(""),
                     dir(ext, c.ext).first, dir(ext, c.ext).second, c.pin.value_or(""), dir(pin, c.pin).first,
                     dir(pin, c.pin).second, Int(c.pulses), Int(c.circuit), Int(c.trunk), c.type.value_or("")}});
  }
  // Sorting the pairs orders rows by end time first, which is the order expected from the tool.
  std::sort(rows.begin(), rows.end());
  std::vector<std::vector<std::string>> want = {
      {"DATETIME", "DURATION", "START_DATETIME", "TEL_NUMBER", "RAW_CHARGE", "VAT", "CHARGE", "EXT_CODE",
       "EXT_NAME", "EXT_GROUP", "PIN_CODE", "PIN_NAME", "PIN_GROUP", "PULSES", "CIRCUIT", "TRUNK", "CALL_TYPE"}};
  for (auto& row : rows) want.push_back(row.second);
  // More than a header and two rows, so the filters did select calls.
  ASSERT_GT(want.size(), 3u);
  ExpectSameRecords(ParseCsv(run.out), want);
}

TEST_F(CmdReportTest, TotalsCsvMatchesSumsPerExtension) {
  // The quoted "a,b" is one type value holding a comma, not two types.
  const tooltest::TRun run = Report({"--totals", "EXT_CODE", "--type", "L,N,\"a,b\"", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  struct TSums {
    long long count = 0, duration = 0, pulses = 0;
    double raw = 0, vat = 0;
    std::string name, group;
  };
  std::map<std::string, TSums> sums;  // "" (no extension) sorts first, as nulls do
  const std::map<std::string, std::pair<std::string, std::string>> ext = {
      {"100", {"Anna", "A"}}, {"101", {"Bob", "B"}}, {"102", {"Cid", "B"}},
      {"103", {"Dan", "A"}},  {"105", {"Eve, \"E\"", "B"}}, {"106", {"Fay", "B"}}};
  for (const TFixtureCall& c : FixtureCalls()) {
    if (c.type != "L" && c.type != "N" && c.type != "a,b") continue;
    TSums& s = sums[c.ext.value_or("")];
    s.count += 1;
    s.duration += c.duration.value_or(0);
    s.pulses += c.pulses.value_or(0);
    s.raw += c.raw.value_or(0);
    s.vat += c.vat.value_or(0);
    // Each extension's name and group; calls without an extension leave both empty.
    if (c.ext) std::tie(s.name, s.group) = ext.at(*c.ext);
  }
  std::vector<std::vector<std::string>> want = {{"TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_RAW_CHARGE", "TOTAL_VAT",
                                                 "TOTAL_CHARGE", "TOTAL_PULSES", "EXT_CODE", "EXT_NAME", "EXT_GROUP"}};
  // TOTAL_CHARGE is raw charge plus VAT; for example, raw 0.5 and VAT 0.1 give 0.6.
  for (const auto& [code, s] : sums) {
    want.push_back({std::to_string(s.count), std::to_string(s.duration), reports::FormatDecimal(s.raw),
                    reports::FormatDecimal(s.vat), reports::FormatDecimal(s.raw + s.vat), std::to_string(s.pulses),
                    code, s.name, s.group});
  }
  ExpectSameRecords(ParseCsv(run.out), want);
}

TEST_F(CmdReportTest, TextExportAndBadOptions) {
  // In the text export every cell is quoted and quotes inside the name are doubled. The totals
  // line sums the one listed call: 0.5 + 0.1 = 0.6.
  const tooltest::TRun run = Report({"--from", "2026-03-02 00:00:00", "--to", "2026-03-03 00:00:00", "--phone",
                                     "O'Hara%"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\"Interval: 02/03/26 00:00:00 - 03/03/26 00:00:00\"\r\n"
            "\"Phone prefix: O'Hara%\"\r\n"
            "\"End date/time\",\"Duration\",\"Start date/time\",\"Phone number\",\"Raw charge\",\"VAT\",\"Charge\","
            "\"Ext.\",\"Ext. name\",\"Pin\",\"Pin owner\",\"Pulses\",\"Type\"\r\n"
            "\"02/03/26 10:00:00\",\"30s\",\"02/03/26 09:59:30\",\"O'Hara%1\",\"0.5\",\"0.1\",\"0.6\",\"105\","
            "\"Eve, \"\"E\"\"\",\"9002\",\"Quinn\",\"1\",\"L\"\r\n"
            "\"Totals: 1;  30s;  0.5 + 0.1 = 0.6;  1 pls.\"\r\n");
  // Each bad option ends with status 2, names itself on standard error and prints no report.
  struct {
    std::vector<std::string> args;
    const char* option;
  } bad[] = {
      {{"--from", "2026-13-01"}, "--from"},   {{"--circuit", "1,x"}, "--circuit"},
      {{"--charge", "5"}, "--charge"},        {{"--pulses", "a:"}, "--pulses"},
      {{"--totals", "DURATION"}, "--totals"}, {{"--ext", "999"}, "--ext"},
      {{"--format", "xml"}, "--format"},      {{"--bogus"}, "--bogus"},
  };
  for (const auto& b : bad) {
    const tooltest::TRun failed = Report(b.args);
    EXPECT_EQ(failed.status, 2) << b.option;
    EXPECT_NE(failed.err.find(b.option), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out, "");
  }
}

}  // namespace

namespace {

// Path of a shipped preset file, given its name.
std::string Preset(const std::string& name) { return std::string(DT_PRESETS_DIR) + "/" + name + ".rpc"; }

TEST_F(CmdReportTest, PresetLaysOutTheReport) {
  // Totals summed, ordered and with the columns of the preset.
  tooltest::TRun run = Report({"--preset", Preset("Totals by PIN code"), "--summed", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto records = ParseCsv(run.out);
  // The rows are the heading, then the groups ordered by PIN name, with no PIN first.
  ASSERT_EQ(records.size(), 5u);  // heading, no PIN code, 9'1, 9001, 9002 by name
  EXPECT_EQ(records[0], (std::vector<std::string>{"TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_RAW_CHARGE", "TOTAL_VAT",
                                                  "TOTAL_CHARGE", "TOTAL_PULSES", "PIN_CODE", "PIN_NAME",
                                                  "PIN_GROUP"}));
  std::vector<std::string> names;
  // Column 7 is PIN_NAME in the heading above.
  for (std::size_t r = 1; r < records.size(); ++r) names.push_back(records[r].at(7));
  EXPECT_EQ(names, (std::vector<std::string>{"", "O'Neil", "Pat", "Quinn"}));

  // The text export shows the preset's columns in its order, hidden ones left out.
  run = Report({"--preset", Preset("Totals by extension"), "--summed"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"Ext.\",\"Ext. name\",\"Ext. group\",\"Count\",\"Total duration\",\"Total charge\","
                         "\"Total pulses\""),
            std::string::npos)
      << run.out;
  // Raw charge is among the totals but hidden by this preset, so its caption is absent.
  EXPECT_EQ(run.out.find("Total raw charge"), std::string::npos);

  // Details grouped by extension: one group heading per extension.
  run = Report({"--preset", Preset("Details grouped by extension")});
  // Details output from this preset is expected to carry a heading for each extension, checked
  // below for three of them.
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* heading : {"Extension 100", "Extension 101", "Extension 106"}) {
    EXPECT_NE(run.out.find(heading), std::string::npos) << heading << "\n" << run.out;
  }
  // --totals replaces the preset's "Sum by".
  run = Report({"--preset", Preset("Calls by trunk"), "--totals", "CALL_TYPE", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> heading = ParseCsv(run.out).at(0);
  // The column named by --totals ends the heading, and the preset's TRUNK grouping is gone.
  EXPECT_EQ(heading.back(), "CALL_TYPE");
  EXPECT_EQ(std::count(heading.begin(), heading.end(), "TRUNK"), 0);
}

TEST_F(CmdReportTest, EveryShippedPresetRuns) {
  // Every preset in the folder, run both as details and summed, must succeed and give more than a
  // header and two rows.
  for (const std::string& name : reports::PresetNames(DT_PRESETS_DIR)) {
    for (bool summed : {false, true}) {
      std::vector<std::string> args = {"--preset", Preset(name), "--format", "csv"};
      if (summed) args.push_back("--summed");
      const tooltest::TRun run = Report(args);
      EXPECT_EQ(run.status, 0) << name << ": " << run.err;
      EXPECT_GT(ParseCsv(run.out).size(), 3u) << name;
    }
  }
}

TEST_F(CmdReportTest, BadPresetIsRefusedWithItsName) {
  const std::filesystem::path bad = temp_.Folder() / "broken.rpc";
  // A preset whose field line the loader refuses; the second case names a file that does not
  // exist. Both give 2, with the file's name in the message.
  std::ofstream(bad) << "[DetailsReport]\nfield0=CHARGE,perhaps,9\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--preset", bad.string()}, {"--preset", (temp_.Folder() / "none.rpc").string()}}) {
    const tooltest::TRun run = Report(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Error loading preset."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::filesystem::path(args[1]).filename().string()), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  // --summed alone, without a preset, is refused as well.
  EXPECT_EQ(Report({"--summed"}).status, 2);
}

}  // namespace

namespace {

// The fixture's traffic counted second by second: calls kept by `keep`,
// periods of `unit` seconds from the fixture day on, per trunk when asked.
std::vector<std::vector<std::string>> TrafficByCounting(int periods, int unit, bool byTrunk,
                                                        const std::function<bool(const TFixtureCall&)>& keep) {
  // The fixture day's midnight in whole seconds. Call ends are rounded to seconds the same way, so
  // the offsets are exact.
  const std::int64_t day = std::llround(reportstest::Day() * 86400);
  std::map<std::optional<int>, std::vector<std::vector<int>>> open;  // trunk -> period -> open calls per second
  std::map<std::optional<int>, std::vector<int>> starts;
  std::set<std::optional<int>> trunks;
  for (const TFixtureCall& c : FixtureCalls()) {
    if (!keep(c)) continue;
    // Without --by trunk, every call falls under one nullopt key, giving a single series.
    const std::optional<int> trunk = byTrunk ? c.trunk : std::nullopt;
    trunks.insert(trunk);
    auto& perSecond = open[trunk];
    // resize never shrinks, so later calls on the same trunk keep the counts already made.
    perSecond.resize(static_cast<std::size_t>(periods), std::vector<int>(static_cast<std::size_t>(unit), 0));
    starts[trunk].resize(static_cast<std::size_t>(periods), 0);
    const std::int64_t end = std::llround(c.End() * 86400) - day;
    // A call with no duration starts at its end, so it counts as a start but adds no busy seconds.
    const std::int64_t start = end - c.duration.value_or(0);
    // A call is counted in the period of its start only if it started inside the range. A call
    // from the day before loads the first periods without being counted as a call there.
    if (start >= 0 && start < periods * unit) ++starts[trunk][static_cast<std::size_t>(start / unit)];
    // Each second a call is open, clipped to the range, adds one to that second's count. For
    // example, a call open from 23:30 to 00:30 adds 1 to each of the first 1800 seconds.
    for (std::int64_t t = std::max<std::int64_t>(start, 0); t < std::min<std::int64_t>(end, periods * unit); ++t) {
      ++perSecond[static_cast<std::size_t>(t / unit)][static_cast<std::size_t>(t % unit)];
    }
  }
  std::vector<std::vector<std::string>> records = {{"PERIOD", "CALLS", "DURATION", "ERLANG", "PEAK"}};
  if (byTrunk) records[0].insert(records[0].begin(), "TRUNK");
  for (int p = 0; p < periods; ++p) {
    for (const std::optional<int>& trunk : trunks) {
      const std::vector<int>& seconds = open[trunk][static_cast<std::size_t>(p)];
      long duration = 0;
      int peak = 0;
      // duration is the sum of open call-seconds in the period; peak is the most calls open in any
      // one second.
      for (int n : seconds) duration += n, peak = std::max(peak, n);
      const int calls = starts[trunk][static_cast<std::size_t>(p)];
      // Per trunk, a period with neither starts nor busy seconds is left out; without trunks,
      // every period is listed.
      if (byTrunk && calls == 0 && duration == 0) continue;
      // Erlang is busy seconds over the period length, rounded to three places: 1800 s in 3600
      // gives 0.5.
      std::vector<std::string> record = {
          common::FormatDateTime(reportstest::Day() + p * unit / 86400.0), std::to_string(calls),
          std::to_string(duration), reports::FormatDecimal(std::round(duration * 1000.0 / unit) / 1000),
          std::to_string(peak)};
      if (byTrunk) record.insert(record.begin(), Int(trunk));
      records.push_back(record);
    }
  }
  return records;
}

TEST_F(CmdReportTest, TrafficCsvMatchesCountingEverySecond) {
  const std::vector<std::string> day = {"--from", "2026-03-02 00:00:00", "--to", "2026-03-03 00:00:00",
                                        "--format", "csv"};
  // Appends the fixture day as the interval, and CSV as the format, to a case's own options.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), day.begin(), day.end());
    return more;
  };
  struct {
    const char* name;
    std::vector<std::string> args;
    int periods, unit;
    bool byTrunk;
    std::function<bool(const TFixtureCall&)> keep;
  } cases[] = {
      // The call from 23:30 the day before loads the first hour; the one of
      // the next day is left out; the call without duration only counts.
      {"by hour", with({"--traffic", "hour"}), 24, 3600, false, [](const TFixtureCall&) { return true; }},
      {"by day", with({"--traffic", "day"}), 1, 86400, false, [](const TFixtureCall&) { return true; }},
      {"by hour and trunk, with filters of the calls report",
       with({"--traffic", "hour", "--by", "trunk", "--trunk", "10,30", "--duration", "30:"}), 24, 3600, true,
       [](const TFixtureCall& c) {
         // The same filters as the tool's --trunk and --duration options, applied to the fixture
         // by hand.
         return (c.trunk == 10 || c.trunk == 30) && c.duration && *c.duration >= 30;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tooltest::TRun run = Report(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto want = TrafficByCounting(c.periods, c.unit, c.byTrunk, c.keep);
    // At least one data row besides the header, so the comparison is not vacuous.
    ASSERT_GT(want.size(), 1u);
    ExpectSameRecords(ParseCsv(run.out), want);
  }
}

TEST_F(CmdReportTest, TrafficTextNamesTheBusyHour) {
  // hour-of-day gives rows named by hour, and the totals line names the busy hour.
  const tooltest::TRun run = Report({"--traffic", "hour-of-day", "--from", "2026-03-02 00:00:00", "--to",
                                     "2026-03-03 00:00:00", "--trunk", "30"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Trunk 30: 23:30-00:30 across midnight and 12:58:30-13:00, so the busiest
  // hour of the day is 00 (half an hour of the interval).
  EXPECT_EQ(run.out.substr(0, run.out.find("\"00\"")),
            "\"Traffic by hour of the day\"\r\n"
            "\"Interval: 02/03/26 00:00:00 - 03/03/26 00:00:00\"\r\n"
            "\"Trunk: 30\"\r\n"
            "\"Period\",\"Calls\",\"Duration\",\"Erlang\",\"Peak\"\r\n");
  // Hour 00 holds the 1800 busy seconds after midnight of the call from the day before, but counts
  // 0 calls, because that call started before the interval.
  EXPECT_NE(run.out.find("\"00\",\"0\",\"30m\",\"0.5\",\"1\"\r\n"), std::string::npos) << run.out;
  // 90 seconds over 3600 is 0.025 Erl.
  EXPECT_NE(run.out.find("\"12\",\"1\",\"1m,30s\",\"0.025\",\"1\"\r\n"), std::string::npos) << run.out;
  // 1800 + 90 = 1890 seconds is 31m,30s; over 86400 seconds that is 0.021875, shown as 0.022. Only
  // the call that started inside the interval is counted.
  EXPECT_NE(run.out.find("\"Totals: 1 calls;  31m,30s;  0.022 Erl;  peak 1;  busy hour 00 (0.5 Erl)\"\r\n"),
            std::string::npos)
      << run.out;

  // Traffic options that do not fit together, and chart options used outside totals and traffic.
  struct {
    std::vector<std::string> args;
    const char* option;
  } bad[] = {
      {{"--traffic", "week"}, "--traffic"},
      {{"--traffic", "hour", "--by", "ext"}, "--by"},
      {{"--by", "trunk"}, "--by"},
      {{"--traffic", "day", "--totals", "EXT_CODE"}, "--totals"},
      {{"--traffic", "day", "--inconsistencies"}, "--inconsistencies"},
      {{"--chart", "out.png"}, "--chart"},  // separate calls have no chart
      {{"--totals", "EXT_CODE", "--chart", "out.png", "--chart-total", "DURATION"}, "--chart-total"},
      {{"--totals", "EXT_CODE", "--chart-total", "TOTAL_COUNT"}, "--chart-total"},
  };
  for (const auto& b : bad) {
    const tooltest::TRun failed = Report(b.args);
    EXPECT_EQ(failed.status, 2) << b.option;
    EXPECT_NE(failed.err.find(b.option), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out, "");
  }
}

}  // namespace

namespace {

TEST_F(CmdReportTest, ChartsArePngFilesBesideTheReport) {
  struct {
    std::vector<std::string> args;
    const char* file;
  } cases[] = {
      {{"--traffic", "hour", "--from", "2026-03-02 00:00:00", "--to", "2026-03-03 00:00:00", "--chart",
        "traffic.png"},
       "traffic.png"},
      {{"--totals", "EXT_CODE", "--chart", "totals.png", "--chart-total", "TOTAL_COUNT"}, "totals.png"},
  };
  for (const auto& c : cases) {
    const tooltest::TRun run = Report(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The chart is an extra file; the report text is still printed.
    EXPECT_NE(run.out.find("Totals: "), std::string::npos);  // the report itself still comes out
    const std::string png = tooltest::ReadFile(temp_.Folder() / c.file);
    ASSERT_GT(png.size(), 8u) << c.file;
    // The eight-byte PNG file signature.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.file;
  }
  // A chart path in a folder that does not exist is a run failure (1), not a usage error.
  const tooltest::TRun failed = Report({"--traffic", "day", "--chart", "no/such/folder/x.png"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("--chart: cannot write"), std::string::npos) << failed.err;
}

}  // namespace

namespace {

// --period picks the interval from midnight to just before midnight on the
// calls' end, counted from --now; the result is the report of that
// interval, to standard output or --out.
TEST_F(CmdReportTest, PeriodsAndOut) {
  // Counted from --now, yesterday runs from midnight to 23:59:59 of the previous day, so it gives
  // the same rows as those explicit bounds.
  const tooltest::TRun byPeriod = Report({"--period", "yesterday", "--now", "2026-03-03 00:30:00", "--format", "csv"});
  ASSERT_EQ(byPeriod.status, 0) << byPeriod.err;
  const tooltest::TRun byDates =
      Report({"--from", "2026-03-02 00:00:00", "--to", "2026-03-02 23:59:59", "--format", "csv"});
  ASSERT_EQ(byDates.status, 0) << byDates.err;
  EXPECT_EQ(byPeriod.out, byDates.out);
  // The day's calls but not the one of the night after (c10, 01:00 on the 3rd).
  EXPECT_EQ(ParseCsv(byPeriod.out).size(), 1 + FixtureCalls().size() - 1);

  // With --out, the report goes to the file and standard output stays empty.
  const tooltest::TRun week = Report({"--period", "this-week", "--now", "2026-03-08 23:00:00", "--totals",
                                      "EXT_CODE", "--format", "csv", "--out", "week.csv"});
  ASSERT_EQ(week.status, 0) << week.err;
  EXPECT_TRUE(week.out.empty());
  const auto records = ParseCsv(tooltest::ReadFile(temp_.Folder() / "week.csv"));
  ASSERT_FALSE(records.empty());
  // The count column is found by its heading; ASSERT_LT stops the test if it is missing.
  const std::size_t countColumn =
      static_cast<std::size_t>(std::find(records[0].begin(), records[0].end(), "TOTAL_COUNT") - records[0].begin());
  ASSERT_LT(countColumn, records[0].size());
  int calls = 0;
  for (std::size_t r = 1; r < records.size(); ++r) calls += std::stoi(records[r][countColumn]);
  // Every fixture call falls in this week, so the counts add up to all of them.
  EXPECT_EQ(calls, static_cast<int>(FixtureCalls().size()));
  const tooltest::TRun nextWeek = Report({"--period", "last-week", "--now", "2026-03-16 07:00:00", "--format", "csv"});
  ASSERT_EQ(nextWeek.status, 0) << nextWeek.err;
  // last-week, seen from the later --now, holds none of the calls, which leaves the header alone.
  EXPECT_EQ(ParseCsv(nextWeek.out).size(), 1u);  // the header alone

  struct TBad {
    std::vector<std::string> args;
    const char* message;
  };
  // Each refusal gives 2 with the given text: pdf needs --out, and xls is not a format.
  for (const TBad& bad : {TBad{{"--period", "last-year"}, "--period: expected"},
                          TBad{{"--period", "today", "--from", "2026-03-02"}, "--period: not with --from"},
                          TBad{{"--now", "2026-03-02 00:00:00"}, "--now: only with --period"},
                          TBad{{"--period", "today", "--now", "yesterday"}, "--now: expected"},
                          TBad{{"--format", "pdf"}, "--format pdf: only with --out"},
                          TBad{{"--format", "xls"}, "--format: expected txt, csv or pdf"}}) {
    const tooltest::TRun run = Report(bad.args);
    EXPECT_EQ(run.status, 2) << bad.message;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  }
}

}  // namespace
