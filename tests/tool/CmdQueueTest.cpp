// dialtrove-tool queue, run as the program it is.
#include <gtest/gtest.h>

#include <string>

#include "db/Database.h"
#include "tests/db/TempDatabase.h"
#include "tests/tool/RunTool.h"

namespace {

TEST(CmdQueueTest, PrintsEachDriversStoredQueueWithDescriptions) {
  dbtest::TTempDatabase temp;
  {
    db::TDatabase database = temp.Connect();
    db::TTransaction tr(database, db::kReadCommitted);
    // Four stored commands in different forms; which of them each driver lists is what the test
    // checks.
    for (const char* sql : {
             "insert into GROUPS (NAME) values ('Sales')",
             "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET) "
             "values ('105', 'Reception', 'Sales', 0, 10, 7, 46000)",
             "insert into COMMAND (COMMAND) values ('a105 2')",
             "insert into COMMAND (COMMAND) values ('o4711 1')",
             "insert into COMMAND (COMMAND) values ('xatdt 12 -1')",
             "insert into COMMAND (COMMAND) values ('r4711')",
         }) {
      db::ExecuteImmediate(tr, sql);
    }
    tr.Commit();
    database.Close();
  }
  const std::filesystem::path folder = temp.Folder();
  const std::string path = (folder / "DIALTROVE.FDB").string();
  // Without --driver, only the a and x commands are listed. The extension is described by its name
  // and group, and the custom command by its text after x.
  tooltest::TRun modem = tooltest::RunProgram(DT_TOOL, {"queue", "--db", path}, folder);
  EXPECT_EQ(modem.status, 0) << modem.err;
  EXPECT_EQ(modem.out,
            "a105\t2\tBlock extension 105 (Reception from \"Sales\" group)\n"
            "xatdt 12\t-1\t<Custom command> atdt 12\n");
  tooltest::TRun definity =
      tooltest::RunProgram(DT_TOOL, {"queue", "--db", path, "--driver", "DefinitySerialTerminal"}, folder);
  // For DefinitySerialTerminal, only the o command is listed.
  EXPECT_EQ(definity.out, "o4711\t1\tBlock code 4711\n");
  // Options may come in any order. SiemensTcpTerminal also lists r, whose stored command has no
  // number, with 2 in the second column.
  tooltest::TRun siemens =
      tooltest::RunProgram(DT_TOOL, {"queue", "--driver", "SiemensTcpTerminal", "--db", path}, folder);
  EXPECT_EQ(siemens.out, "o4711\t1\tBlock code 4711\nr4711\t2\tErase code 4711\n");
}

TEST(CmdQueueTest, BadArgumentsAreRefused) {
  const std::filesystem::path folder = dbtest::MakeTempFolder();
  // No --db is a usage error.
  EXPECT_EQ(tooltest::RunProgram(DT_TOOL, {"queue"}, folder).status, 2);
  // An unknown driver gives 2 even though x.fdb does not exist, so the driver name is checked
  // before the database is opened.
  tooltest::TRun unknown = tooltest::RunProgram(DT_TOOL, {"queue", "--db", "x.fdb", "--driver", "Fax"}, folder);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown driver Fax"), std::string::npos);
  // A database that cannot be opened gives 1, with the database error text.
  tooltest::TRun missing = tooltest::RunProgram(DT_TOOL, {"queue", "--db", (folder / "none.fdb").string()}, folder);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Database error with message:"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
