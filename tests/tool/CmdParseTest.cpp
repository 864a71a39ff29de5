// Runs the built dialtrove-tool parse on captured streams.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tool/RunTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tooltest::ReadFile;
using tooltest::TRun;

// The text after a log's "Log created" line.
std::string AfterCreatedLine(const std::filesystem::path& path) {
  // 13 is the length of "Log created\r\n". A text without that marker yields "<no file>", which no
  // expected value equals.
  const std::string text = ReadFile(path);
  const std::size_t end = text.find("Log created\r\n");
  return end == std::string::npos ? std::string("<no file>") : text.substr(end + 13);
}

// Returns the first file in the dump folder other than invalid.txt, or an empty path when there is
// none.
std::filesystem::path DayFile(const std::filesystem::path& dump) {
  for (const auto& entry : std::filesystem::directory_iterator(dump)) {
    if (entry.path().filename() != "invalid.txt") return entry.path();
  }
  return {};
}

class CmdParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests from sharing a folder;
    // TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("dt-cmdparse-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the tool in dir_ with input on standard input.
  TRun Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "parse");
    return tooltest::RunProgram(DIALTROVE_TOOL, std::move(args), dir_, input);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

// Line gives a record in the default fixed-width schema for number. Record gives the tab-separated
// line with 11 fields that parse prints for it.
std::string Line(const std::string& number) {
  return "160326  1430  0123              " + number + "         201      5  2            4 1\r\n";
}
std::string Record(const std::string& number) {
  return "2026-03-16 14:30:00\t738\t" + number + "\t\\N\t\\N\t201\t\\N\t4\t5\t2\t1\n";
}

TEST_F(CmdParseTest, StandardInputIntoTheDefaultDumpFolder) {
  // The noise and the unterminated tail are not records, and the clock stamp between them is taken
  // as a stamp, not as noise.
  const std::string input = Line("0888123456") + "noise" + "08:05 17/03\r\n" + Line("0888654321") + "tail";
  TRun run = Run({}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Record("0888123456") + Record("0888654321"));
  EXPECT_EQ(run.err, "");
  const std::filesystem::path dump = dir_ / "dump";
  const std::string invalid = AfterCreatedLine(dump / "invalid.txt");
  ASSERT_GE(invalid.size(), 20u);
  // invalid.txt gets the noise, with a line end added, after a 20-character stamp. The day file
  // keeps the input byte for byte.
  EXPECT_EQ(invalid.substr(20), "noise\r\n");  // after the time stamp
  EXPECT_EQ(AfterCreatedLine(DayFile(dump)), input);
}

TEST_F(CmdParseTest, FilesInOrderAsOneStream) {
  // 5000 lines cross many chunks; one line is split between the two files.
  std::string first;
  std::string expected;
  // Numbers 1000000000 to 1000004999 give each line a distinct number of the same width.
  for (int n = 0; n < 5000; ++n) {
    const std::string number = std::to_string(1000000000 + n);
    first += Line(number);
    expected += Record(number);
  }
  const std::string last = Line("0888000000");
  // The last line is cut after 30 bytes, so its record only parses if both files are read as one
  // stream.
  Write("a.txt", first + last.substr(0, 30));
  Write("b.txt", last.substr(30));
  TRun run = Run({"--dump", "captured", "a.txt", "b.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected + Record("0888000000"));
  EXPECT_EQ(AfterCreatedLine(DayFile(dir_ / "captured")), first + last);
  // No invalid bytes were seen, so no invalid.txt is created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "captured" / "invalid.txt"));
}

TEST_F(CmdParseTest, SchemaOptionAndFailures) {
  TRun custom = Run({"--schema", "(PHONE:5)\\n"}, "12345\n67890\n");
  EXPECT_EQ(custom.status, 0) << custom.err;
  std::vector<std::string> phones;
  std::istringstream lines(custom.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    // rest starts at the first tab: \t, \N and \t fill positions 0 to 3, so the five-digit phone
    // sits at 4. The eight fields after it are all NULL, giving 11 in all.
    const std::string rest = line.substr(tab);
    EXPECT_EQ(rest.substr(9), "\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N");
    phones.push_back(rest.substr(4, 5));
  }
  EXPECT_EQ(phones, (std::vector<std::string>{"12345", "67890"}));

  // An unknown field name and an empty schema both exit 1, with nothing on standard output and
  // exactly this message.
  for (const char* bad : {"(foo:2)", ""}) {
    TRun refused = Run({"--schema", bad}, Line("0888123456"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Invalid call string schema.\n");
  }

  // A file that cannot be opened fails the run and is named in the error.
  TRun missing = Run({"--dump", "captured", "no-such-file.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no-such-file.txt"), std::string::npos);
}

}  // namespace
