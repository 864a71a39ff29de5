// Ranking raw-data formats on the start of a capture: which lines count, how
// far the sample reaches, and the order of the list.
#include "calls/FormatMatch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace calls {
namespace {

// The writer's first line, which matching skips.
constexpr std::string_view kDayFileHeader = "2026-12-17 08:00:00 Log created\r\n";
const std::string kDayHour = "(DAY:2)-(HOUR:2)";  // five columns, no line end of its own

std::string Repeat(const std::string& line, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// Returns an empty match when the list is empty, so a failed size check does not also read front()
// of an empty vector.
TFormatMatch MatchOne(const std::string& capture, const std::string& schema) {
  const std::vector<TFormatMatch> matches = MatchFormats(capture, {{"format", schema}});
  EXPECT_EQ(matches.size(), 1u);
  return matches.empty() ? TFormatMatch{} : matches.front();
}

TEST(FormatMatch, CountsTheLinesInWhichTheScanFindsACall) {
  // In the run-on case each line is "10\r\n" followed by three NULs that begin the next line; the
  // schema needs those three bytes after the line end, so the call of the 200th counted line ends
  // in the 201st.
  const struct {
    std::string why;
    std::string capture;
    std::string schema;
    // lines counts the non-blank lines scanned after the header, at most 200 and only whole lines
    // inside the byte bound: 70 lines of 1000 bytes (5 + 993 spaces + CRLF) leave 65 whole and the
    // 66th cut off; parsed counts those with a call.
    std::size_t parsed, lines;
    // parsed over lines in percent, one decimal, rounded down: 1 of 3 gives 33.3, 199 of 200 gives
    // 99.5.
    std::string share;
  } cases[] = {
      {"the day file's first line, blank lines and line ends of every kind",
       std::string(kDayFileHeader) + "01-10\r\n\r\n  \r\ngarbage\n02-11\r03-12", kDayHour, 3, 4,
       "75.0"},
      {"a call further on in a line, as the stream processor would find it",
       "x01-10\r\nnone\r\n", kDayHour, 1, 2, "50.0"},
      {"two calls in one line count once", "01-1002-11\r\nnone\r\nnone\r\n", kDayHour, 1, 3,
       "33.3"},
      {"only the first 200 lines count",
       Repeat("01-10\r\n", 150) + Repeat("none\r\n", 100) + Repeat("01-10\r\n", 100), kDayHour,
       150, 200, "75.0"},
      {"a line cut off by the byte bound is left out",
       Repeat("01-10" + std::string(993, ' ') + "\r\n", 70), kDayHour, 65, 65, "100.0"},
      {"a call may run on into the line after the last one counted",
       Repeat("10\r\n" + std::string(3, '\0'), 201), "(HOUR:2)\\r\\n\\?\\?\\?", 200, 200, "100.0"},
      {"rounded down: only a full match shows 100",
       Repeat("01-10\r\n", 199) + "none\r\n", kDayHour, 199, 200, "99.5"},
      {"an empty capture", "", kDayHour, 0, 0, "0.0"},
      {"a capture of blank lines", "\r\n \r\n\t\r\n", kDayHour, 0, 0, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const TFormatMatch match = MatchOne(c.capture, c.schema);
    EXPECT_TRUE(match.valid);
    EXPECT_EQ(match.parsedLines, c.parsed);
    EXPECT_EQ(match.lines, c.lines);
    EXPECT_EQ(ShareText(match), c.share);
  }
}

TEST(FormatMatch, ListsTheBestFirstThenByNameAndAnInvalidFormatParsesNothing) {
  const std::string capture = "01-10\r\n02-11\r\n10:30\r\n";
  // The two formats with the same schema tie on 2 lines and are ordered by name; at 0 lines the
  // invalid one sorts before "nothing" by name too.
  const std::vector<TFormatMatch> matches =
      MatchFormats(capture, {{"b day and hour", kDayHour},
                             {"time", "(HOUR:2):(MIN:2)"},
                             {"invalid", "(year:3)"},
                             {"a day and hour", kDayHour},
                             {"nothing", "(YEAR:4)"}});
  std::vector<std::string> order;
  for (const TFormatMatch& match : matches) order.push_back(match.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a day and hour", "b day and hour", "time",
                                             "invalid", "nothing"}));
  EXPECT_EQ(matches[0].parsedLines, 2u);
  EXPECT_EQ(matches[2].parsedLines, 1u);
  // The invalid schema stays in the list with valid false and no parsed lines, while a valid one
  // that matches nothing stays valid.
  EXPECT_FALSE(matches[3].valid);
  EXPECT_EQ(matches[3].parsedLines, 0u);
  EXPECT_TRUE(matches[4].valid);
  // Every entry scans the same 3 lines, valid or not.
  for (const TFormatMatch& match : matches) EXPECT_EQ(match.lines, 3u);
}

TEST(FormatMatch, ReadsTheStartOfAFileOrSaysWhyNot) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dt-formatmatch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string big = Repeat("0123456789abcdef", 5000);  // 80,000 bytes
  std::ofstream(dir / "big.txt", std::ios::binary) << big;
  std::ofstream(dir / "small.txt", std::ios::binary) << "01-10\r\n";

  TMatchSample sample = ReadMatchSample((dir / "big.txt").string());
  EXPECT_EQ(sample.error, "");
  // The sample is cut at kMatchSampleBytes, shorter than the 80,000 bytes written.
  EXPECT_EQ(sample.text, big.substr(0, kMatchSampleBytes));
  sample = ReadMatchSample((dir / "small.txt").string());
  EXPECT_EQ(sample.text, "01-10\r\n");
  sample = ReadMatchSample((dir / "missing.txt").string());
  // Failures give the system error text and an empty sample, for a missing file and a directory
  // alike.
  EXPECT_EQ(sample.error, "No such file or directory");
  EXPECT_EQ(sample.text, "");
  sample = ReadMatchSample(dir.string());
  EXPECT_EQ(sample.error, "Is a directory");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calls
