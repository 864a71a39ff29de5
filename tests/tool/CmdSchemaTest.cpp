// Runs the built dialtrove-tool: schema, parse-line, render, schema-help.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tool/RunTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "calls/CallString.h"
#include "calls/FormatPresets.h"

namespace {

using tooltest::ReadFile;
using tooltest::TRun;

class CmdSchemaTest : public ::testing::Test {
 protected:
  // The folder name carries the process id and the test name, so concurrent test processes and
  // tests never share a folder.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dt-cmdschema-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  TRun Run(std::vector<std::string> args, const std::string& input = "") {
    return tooltest::RunProgram(DIALTROVE_TOOL, std::move(args), dir_, input);
  }

  std::filesystem::path dir_;
};

// kLine and kRecord are written for this default schema.
const std::string kSchema(calls::kDefaultCallStringSchema);
// One fixed-width exchange line, ending in CRLF, as the default schema reads it.
const std::string kLine =
    "160326  1430  0123              0888123456         201      5  2            4 1\r\n";
// The record that follows the date-time column: tab-separated fields, with \N in three places.
const std::string kRecord =
    "\t738\t0888123456\t\\N\t\\N\t201\t\\N\t4\t5\t2\t1";

TEST_F(CmdSchemaTest, SchemaPrintsCanonicalTextAndRecordLengthOrRefuses) {
  // The schema is printed in canonical form: the field name in upper case with its width, and
  // "number" becomes "phone". The record length follows on the next line: 2 + 17 + the 2-byte CRLF
  // = 21.
  TRun run = Run({"schema", "(Year)[number:17)\\r\\n"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "(YEAR:2)[phone:17)\\r\\n\n21\n");
  // A width of 3 for the year makes the whole schema invalid; nothing goes to stdout.
  run = Run({"schema", "(year:3)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Invalid call string schema.\n");
}

TEST_F(CmdSchemaTest, ParseLineAndRenderRoundTrip) {
  TRun parsed = Run({"parse-line", kSchema}, kLine);
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  // "160326 1430" reads as day, month, year, then hour and minute.
  ASSERT_EQ(parsed.out.substr(0, 20), "2026-03-16 14:30:00\t");
  // Offset 19 keeps the tab, so the rest must equal kRecord.
  EXPECT_EQ(parsed.out.substr(19), kRecord + "\n");

  // Two parsed records render back into two copies of the original line.
  TRun rendered = Run({"render", kSchema}, parsed.out + parsed.out);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out, kLine + kLine);

  // A leading character breaks the fixed-width match.
  TRun noMatch = Run({"parse-line", kSchema}, "x" + kLine);
  EXPECT_EQ(noMatch.status, 1);
  EXPECT_EQ(noMatch.out, "");
  EXPECT_EQ(noMatch.err, "no match\n");

  // An unreadable record is reported with its 1-based input line.
  TRun badRecord = Run({"render", kSchema}, "2026-03-16 14:30:00\tx\n");
  EXPECT_EQ(badRecord.status, 1);
  EXPECT_NE(badRecord.err.find("line 1:"), std::string::npos);
}

// A day file of a Strata CTX: the manual's example call, each followed by the
// second line the exchange prints for caller ID data; and one of a Mitel.
TEST_F(CmdSchemaTest, MatchListsEveryReadyFormatBestFirst) {
  // The call line is padded to its full width with 21 spaces before CRLF.
  const std::string toshibaCall =
      "N 001 00     DN1234  T000001 06/28 12:10:50 00:10:30.0 12134567890" + std::string(21, ' ') +
      "\r\n";
  const std::string toshibaSecond =
      " &C2135551234       DISA               5551000 DN1234         \r\n";
  // The log-created header and the repeated pairs make the file look like a real day file rather
  // than a single line.
  std::string day = "2026-12-17 08:00:00 Log created\r\n";
  for (int i = 0; i < 3; ++i) day += toshibaCall + toshibaSecond;
  std::ofstream(dir_ / "toshiba.txt", std::ios::binary) << day;
  const std::string mitelCall =
      " 06/28 02:35P 00:12:05 2201      918005551234              A            "
      "4711         001  \r\n";
  std::ofstream(dir_ / "mitel.txt", std::ios::binary) << mitelCall + mitelCall;

  // For each file, the expected best format and its score are given as "score<TAB>name".
  const struct {
    std::string file;
    std::string first;
  } cases[] = {
      {"toshiba.txt", "50.0\tToshiba Strata CTX SMDR (release 1.02 or lower)"},
      {"mitel.txt", "100.0\tMitel MiVoice Business/3300 SMDR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TRun run = Run({"schema", "--match", c.file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, c.first);
    // Every output line must hold a tab, and the names after it must be exactly the ready formats,
    // each once.
    do {
      const std::size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      names.push_back(line.substr(tab + 1));
    } while (std::getline(lines, line));
    std::vector<std::string> presets;
    for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
      presets.emplace_back(preset.name);
    }
    std::sort(names.begin(), names.end());
    std::sort(presets.begin(), presets.end());
    EXPECT_EQ(names, presets);
  }

  // A missing file exits 1 with the system's error text and prints no list.
  TRun missing = Run({"schema", "--match", "missing.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Cannot read missing.txt: No such file or directory.\n");
  // --match without a file must fail and print nothing to stdout.
  TRun noFile = Run({"schema", "--match"});
  EXPECT_NE(noFile.status, 0);
  EXPECT_EQ(noFile.out, "");
}

TEST_F(CmdSchemaTest, SchemaHelpPrintsTheReferenceText) {
  TRun run = Run({"schema-help"});
  EXPECT_EQ(run.status, 0);
  // The printed help must be exactly the library's reference text.
  EXPECT_EQ(run.out, calls::CallStringSchemaHelpText());
}

}  // namespace
