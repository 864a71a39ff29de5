// dialtrove-tool archive, run as the program it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/ArchiveFile.h"
#include "calls/Inserter.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/db/TempDatabase.h"
#include "tests/tool/RunTool.h"

namespace {

std::int64_t CountCalls(const dbtest::TTempDatabase& temp) {
  db::TDatabase database = temp.Connect();
  std::int64_t n = 0;
  {
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement select(transaction, "select count(*) from CALL");
    select.Execute();
    select.Fetch();
    n = *db::AsInteger(select.Field(0));
    transaction.Commit();
  }
  database.Close();
  return n;
}

TEST(CmdArchive, CreateListImportAndCheck) {
  dbtest::TTempDatabase temp;
  {
    db::TDatabase database = temp.Connect();
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement extension(transaction, calls::kForceExtensionSql);
    db::TStatement insert(transaction, calls::kInsertCallSql);
    for (int i = 0; i < 40; ++i) {
      calls::TCallData call;
      call.DateTime = *common::EncodeDate(2026, 1, 1 + i / 10) + 0.5;
      call.Duration = 60 + i;
      call.Extension = "10" + std::to_string(i % 3);
      call.RawCharge = 0.25;
      calls::ForceCode(extension, call.Extension, "<New>", "");
      calls::BindCallParams(insert, call);
      insert.Execute();
    }
    transaction.Commit();
    database.Close();
  }
  archivetest::TScratchFolder folder;
  const std::string db = temp.Path();
  const std::string file = folder / "jan2.dtz";

  tooltest::TRun run = tooltest::RunProgram(
      DT_TOOL, {"archive", "--db", db, "create", "--from", "2026-01-02", "--to", "2026-01-03", "--comment",
                "January 2", "--file", file},
      folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, file + "\t10\n");
  EXPECT_EQ(CountCalls(temp), 30);

  run = tooltest::RunProgram(DT_TOOL, {"archive", "check", file}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string identity = archive::ArchiveIdentity(file);
  EXPECT_NE(run.out.find("version\t002\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("calls\t10\n"), std::string::npos);
  EXPECT_NE(run.out.find("raw_charge\t2.5\n"), std::string::npos);
  EXPECT_NE(run.out.find("comment\tJanuary 2\n"), std::string::npos);
  EXPECT_NE(run.out.find("identity\t" + identity + "\n"), std::string::npos);

  run = tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "list"}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\t2026-01-02 00:00:00\t2026-01-03 00:00:00\t10\tJanuary 2\t" + identity + "\t\\N\n"),
            std::string::npos)
      << run.out;

  run = tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "import", file}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, file + "\t10\n");
  EXPECT_EQ(CountCalls(temp), 40);
  // Imported once: the second time is refused.
  run = tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "import", file}, folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("It has already been imported on"), std::string::npos) << run.err;
  EXPECT_EQ(CountCalls(temp), 40);

  // Nothing in the interval: no file, exit 1 with the reason.
  run = tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "create", "--from", "2027-01-01", "--to",
                                       "2027-01-02", "--file", folder / "none.dtz"},
                             folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Nothing to archive."), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "none.dtz"));

  std::ofstream(folder / "bad.dtz") << "not a zip";
  run = tooltest::RunProgram(DT_TOOL, {"archive", "check", folder / "bad.dtz"}, folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "This is not an archive file.\n");

  EXPECT_EQ(tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "create", "--from", "x", "--to", "2027-01-02"},
                                 folder.Path()).status,
            2);
  EXPECT_EQ(tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "import"}, folder.Path()).status, 2);
}

}  // namespace
