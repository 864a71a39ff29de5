// Runs the built dialtrove-tool: schema, parse-line, render, schema-help.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tool/RunTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calls/CallString.h"

namespace {

using tooltest::ReadFile;
using tooltest::TRun;

class CmdSchemaTest : public ::testing::Test {
 protected:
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

const std::string kSchema(calls::kDefaultCallStringSchema);
const std::string kLine =
    "160326  1430  0123              0888123456         201      5  2            4 1\r\n";
const std::string kRecord =
    "\t738\t0888123456\t\\N\t\\N\t201\t\\N\t4\t5\t2\t1";

TEST_F(CmdSchemaTest, SchemaPrintsCanonicalTextAndRecordLengthOrRefuses) {
  TRun run = Run({"schema", "(Year)[number:17)\\r\\n"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "(YEAR:2)[phone:17)\\r\\n\n21\n");
  run = Run({"schema", "(year:3)"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Invalid call string schema.\n");
}

TEST_F(CmdSchemaTest, ParseLineAndRenderRoundTrip) {
  TRun parsed = Run({"parse-line", kSchema}, kLine);
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  ASSERT_EQ(parsed.out.substr(0, 20), "2026-03-16 14:30:00\t");
  EXPECT_EQ(parsed.out.substr(19), kRecord + "\n");

  TRun rendered = Run({"render", kSchema}, parsed.out + parsed.out);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out, kLine + kLine);

  TRun noMatch = Run({"parse-line", kSchema}, "x" + kLine);
  EXPECT_EQ(noMatch.status, 1);
  EXPECT_EQ(noMatch.out, "");
  EXPECT_EQ(noMatch.err, "no match\n");

  TRun badRecord = Run({"render", kSchema}, "2026-03-16 14:30:00\tx\n");
  EXPECT_EQ(badRecord.status, 1);
  EXPECT_NE(badRecord.err.find("line 1:"), std::string::npos);
}

TEST_F(CmdSchemaTest, SchemaHelpPrintsTheReferenceText) {
  TRun run = Run({"schema-help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, calls::CallStringSchemaHelpText());
}

}  // namespace
