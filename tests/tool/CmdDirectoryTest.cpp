// dialtrove-tool directory export / import, run as the program it is.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/reports/DirectoryFixture.h"
#include "tests/tool/RunTool.h"

namespace {

// Each test gets its own temporary database, filled by FillDirectory before any run of the tool.
class CmdDirectory : public ::testing::Test {
 protected:
  CmdDirectory() {
    db::TDatabase database = temp_.Connect();
    directorytest::FillDirectory(database);
  }
  // Prepends the subcommand and --db, runs the tool in the database's folder so relative file
  // names land there, and feeds input to standard input.
  tooltest::TRun Tool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"directory", "--db", temp_.Path()});
    return tooltest::RunProgram(DIALTROVE_TOOL, std::move(args), temp_.Folder(), input);
  }
  std::string Query(const std::string& sql) {
    db::TDatabase database = temp_.Connect();
    return directorytest::Scalar(database, sql);
  }
  dbtest::TTempDatabase temp_;
};

TEST_F(CmdDirectory, ExportEditImportRoundTrips) {
  // "-" stands for standard output on export and for standard input on import. Rows are written
  // with CRLF endings.
  const tooltest::TRun exported = Tool({"export", "--pin", "codes.csv"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = tooltest::ReadFile(temp_.Folder() / "codes.csv");
  EXPECT_EQ(csv,
            "code,name,group,money limit,money left,reset interval\r\n"
            "5001,Ann Lee,Office,10,3,7\r\n"
            "5002,Bob Ray,Office,10,3,7\r\n"
            "6001,Cy Sales,Sales,10,3,7\r\n");
  // Standard output gives the same text.
  EXPECT_EQ(Tool({"export", "--pin", "-"}).out, csv);

  // The exported rows come back unchanged, plus one new code whose quoted name holds a comma. The
  // three existing codes count as updated and the new one as added, and its new group is created
  // exactly once.
  const tooltest::TRun imported =
      Tool({"import", "--pin", "-"}, csv + "7001,\"Lee, Dan\",Warehouse,50,50,30\r\n");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "1 added, 3 updated\n");
  EXPECT_EQ(Query("select NAME || '|' || GROUP_NAME from PIN_CODE where CODE = '7001'"), "Lee, Dan|Warehouse");
  EXPECT_EQ(Query("select count(*) from GROUPS where NAME = 'Warehouse'"), "1");
  // Extensions stay as they were.
  EXPECT_EQ(Query("select count(*) from EXTENSION"), "3");
}

TEST_F(CmdDirectory, ABadRowChangesNothingAndNamesItsLine) {
  std::ofstream(temp_.Folder() / "bad.csv")
      << "code,name,group,money limit,money left,reset interval\n"
         "101,Renamed,Office,10,5,7\n"
         "900,New,Office,lots,5,7\n";
  const tooltest::TRun run = Tool({"import", "bad.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.csv: line 3: the money limit \"lots\" is not a number"), std::string::npos)
      << run.err;
  EXPECT_EQ(Query("select NAME from EXTENSION where CODE = '101'"), "Reception");
  EXPECT_EQ(Query("select count(*) from EXTENSION"), "3");
  // No file named is a usage error (2); a file that cannot be opened gives 1.
  EXPECT_EQ(Tool({"import"}).status, 2);
  EXPECT_EQ(Tool({"import", "missing.csv"}).status, 1);
}

TEST_F(CmdDirectory, HostileFilesAreRefusedByTheirFirstBadLine) {
  const std::string header = "code,name,group,money limit,money left,reset interval\n";
  struct TCase {
    std::string text;
    const char* message;
  };
  // 8 << 20 is 8388608 commas. With no newline they form one line over the 4096-byte limit; after
  // a short header row, the wrong header is reported first instead.
  const TCase cases[] = {
      // Megabytes of commas: no header, and no line that long.
      {std::string(8 << 20, ','), "line 1: the line is longer than 4096 bytes"},
      {"code,name\n" + std::string(8 << 20, ','), "line 1: the header row must be"},
      // A NUL inside a cell was stored with the name.
      {header + "101,Recep" + std::string(1, '\0') + "tion,Office,10,5,7\n", "line 2: a control character (0x00)"},
  };
  for (const TCase& c : cases) {
    // Binary mode keeps the NUL byte. Each case is then tried both as a file and on standard
    // input, and both must give the same message and import nothing.
    std::ofstream(temp_.Folder() / "hostile.csv", std::ios::binary) << c.text;
    for (const tooltest::TRun& run : {Tool({"import", "hostile.csv"}), Tool({"import", "-"}, c.text)}) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    }
  }
  // The row with the NUL left extension 101 as the fixture had it.
  EXPECT_EQ(Query("select NAME from EXTENSION where CODE = '101'"), "Reception");
}

}  // namespace
