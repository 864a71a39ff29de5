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

// A separate connection is opened and closed for each count, so only what the tool process
// committed is seen.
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
    // The setup connection is closed before the tool runs against the same database file.
    db::TDatabase database = temp.Connect();
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement extension(transaction, calls::kForceExtensionSql);
    db::TStatement insert(transaction, calls::kInsertCallSql);
    for (int i = 0; i < 40; ++i) {
      calls::TCallData call;
      // i / 10 puts ten calls at noon on each of 1 to 4 January, 40 calls in all.
      call.DateTime = *common::EncodeDate(2026, 1, 1 + i / 10) + 0.5;
      call.Duration = 60 + i;
      // The extensions cycle through 100, 101 and 102.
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

  // The interval 2 to 3 January takes only the ten noon calls of 2 January. The tool prints the
  // file and that count, and 40 - 10 = 30 calls remain.
  tooltest::TRun run = tooltest::RunProgram(
      DT_TOOL, {"archive", "--db", db, "create", "--from", "2026-01-02", "--to", "2026-01-03", "--comment",
                "January 2", "--file", file},
      folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, file + "\t10\n");
  EXPECT_EQ(CountCalls(temp), 30);

  // check reads the file alone and needs no --db. Its raw_charge is 10 × 0.25 = 2.5.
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
  // In the list line, the interval, count, comment and identity come first, and the last field is
  // \N because the archive has not been imported.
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

  // A file that is not a zip is refused by check with exit 1 and a one-line message.
  std::ofstream(folder / "bad.dtz") << "not a zip";
  run = tooltest::RunProgram(DT_TOOL, {"archive", "check", folder / "bad.dtz"}, folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "This is not an archive file.\n");

  // Exit status 2 marks a bad command line: a date that does not parse, or import with no file.
  EXPECT_EQ(tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "create", "--from", "x", "--to", "2027-01-02"},
                                 folder.Path()).status,
            2);
  EXPECT_EQ(tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "import"}, folder.Path()).status, 2);
}

// Texts from an archive reach the terminal escaped; a file whose records do
// not add up to its header fails the check.
TEST(CmdArchive, CheckAndListShowControlCharactersEscapedAndRefuseWhatDoesNotAddUp) {
  dbtest::TTempDatabase temp;
  {
    db::TDatabase database = temp.Connect();
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement insert(transaction, calls::kInsertCallSql);
    calls::TCallData call;
    // One call at noon on 2 January with a 61 s duration, inserted without ForceCode.
    call.DateTime = *common::EncodeDate(2026, 1, 2) + 0.5;
    call.Duration = 61;
    calls::BindCallParams(insert, call);
    insert.Execute();
    transaction.Commit();
    database.Close();
  }
  archivetest::TScratchFolder folder;
  const std::string db = temp.Path();
  const std::string file = folder / "esc.dtz";
  // The comment mixes terminal control sequences, a CR LF pair and a C1 control encoded in UTF-8.
  // shown is the escaped text both commands are expected to print instead.
  const std::string comment = "\x1b[2J\x1b]0;owned\x07 Иван\r\nnext\xc2\x9b";
  const std::string shown = "\\x1b[2J\\x1b]0;owned\\x07 Иван\\r\\nnext\\u009b";
  tooltest::TRun run = tooltest::RunProgram(
      DT_TOOL, {"archive", "--db", db, "create", "--from", "2026-01-02", "--to", "2026-01-03", "--comment", comment,
                "--file", file},
      folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;

  const tooltest::TRun check = tooltest::RunProgram(DT_TOOL, {"archive", "check", file}, folder.Path());
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("\ncomment\t" + shown + "\n"), std::string::npos) << check.out;
  const tooltest::TRun list = tooltest::RunProgram(DT_TOOL, {"archive", "--db", db, "list"}, folder.Path());
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\t1\t" + shown + "\t"), std::string::npos) << list.out;
  // Neither output may carry a raw ESC, CR or BEL byte.
  for (const std::string* out : {&check.out, &list.out}) {
    EXPECT_EQ(out->find_first_of("\x1b\r\x07"), std::string::npos) << *out;
  }

  // Ten records under a header that says none.
  std::vector<calls::TCallData> ten(10);
  for (int i = 0; i < 10; ++i) ten[i].DateTime = 46000 + i;
  archivetest::WriteRawArchive(folder / "ten.dtz", {{"CALL001", archivetest::CallRecords(ten)},
                                                    {"EXTENSION", ""},
                                                    {"PIN_CODE", ""},
                                                    {"config", archive::EncodeHeader(archivetest::HeaderOf({}))}});
  run = tooltest::RunProgram(DT_TOOL, {"archive", "check", folder / "ten.dtz"}, folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(archive::kCallsMismatchText) + "\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
