// Runs the built dialtrove-tool check-records: record lines read back from
// standard input, bad lines reported by number and skipped.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tool/RunTool.h"

namespace {

TEST(CmdRecordTest, OverlongAndMalformedLinesAreReportedAndTheRestRead) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dt-cmdrecord-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Eleven fields. The first copy ends in CRLF and is still read; the last has no line end at all.
  const std::string good = "2026-12-16 14:05:09\t738\t0888123456\t\\N\t\\N\t201\t\\N\t4\t5\t2\t1";
  const std::string input = good + "\r\n" + std::string(100000, '\t') + "\n" + std::string(70000, 'x') +
                            "\n\nnot a record\n" + good;
  const tooltest::TRun run = tooltest::RunProgram(DIALTROVE_TOOL, {"check-records"}, folder, input);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, good + "\n" + good + "\n");
  EXPECT_EQ(run.err,
            "line 2: longer than 65536 bytes\n"
            "line 3: longer than 65536 bytes\n"
            "line 5: expected 11 tab-separated fields, found 1\n");
}

}  // namespace
