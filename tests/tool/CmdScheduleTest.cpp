// dialtrove-tool schedule, run as the program it is: add, list, run with
// --now into the installation's reports/out folder and reports.log, remove.
#include <gtest/gtest.h>

#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"

namespace {

class CmdScheduleTest : public ::testing::Test {
 protected:
  // The connection is closed before any tool run. The preset is copied so that "summed:Totals by
  // extension" resolves inside the installation's reports folder.
  void SetUp() override {
    db::TDatabase database = temp_.Connect();
    reportstest::FillFixture(database);
    database.Close();
    std::filesystem::create_directories(temp_.Folder() / "reports");
    std::filesystem::copy_file(std::filesystem::path(DT_PRESETS_DIR) / "Totals by extension.rpc",
                               temp_.Folder() / "reports" / "Totals by extension.rpc");
  }
  // Every call becomes "schedule --db <path> ..."; the temporary folder is the working directory,
  // so reports/out and logs are created inside it.
  tooltest::TRun Schedule(std::vector<std::string> args) {
    args.insert(args.begin(), {"schedule", "--db", temp_.Path()});
    return tooltest::RunProgram(DT_TOOL, args, temp_.Folder());
  }
  dbtest::TTempDatabase temp_;
};

TEST_F(CmdScheduleTest, AddListRunRemove) {
  tooltest::TRun run = Schedule({"add", "Week by extension", "--report", "summed:Totals by extension", "--period",
                                 "last-week", "--format", "txt", "--at", "weekly Monday 07:00"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Schedule({"add", "Day", "--report", "details", "--filter", "call_type=1,0,1,+L", "--period", "yesterday",
                  "--format", "csv", "--at", "daily 06:00", "--to", "a@example.com", "--no-folder"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Schedule({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Entries are listed by name even though Day was added second. "weekly Monday 07:00" is stored
  // in short form as "weekly mon 07:00". The last two columns stay "-" until a run.
  EXPECT_EQ(run.out,
            "Day\tdetails\tyesterday\tcsv\tdaily 06:00\ta@example.com\tno folder\t-\t-\n"
            "Week by extension\tsummed:Totals by extension\tlast-week\ttxt\tweekly mon 07:00\t-\tfolder\t-\t-\n");

  struct TBad {
    std::vector<std::string> args;
    const char* message;
  };
  // Each refused add must exit 2 and name its reason on stderr. The first case repeats an existing
  // name.
  for (const TBad& bad :
       {TBad{{"add", "Day", "--report", "details", "--period", "today", "--format", "csv", "--at", "daily 06:00"},
             "another schedule is called Day"},
        TBad{{"add", "X", "--report", "preset:Nothing", "--period", "today", "--format", "csv", "--at", "daily 06:00"},
             "no preset Nothing"},
        TBad{{"add", "X", "--report", "details", "--period", "today", "--format", "csv", "--at", "hourly"},
             "when: expected daily"},
        TBad{{"add", "X", "--report", "details", "--period", "today", "--format", "csv"}, "--at is required"},
        TBad{{"add", "X", "--report", "details", "--filter", "colour=red", "--period", "today", "--format", "csv",
              "--at", "daily 06:00"},
             "unknown filter: colour"}}) {
    run = Schedule(bad.args);
    EXPECT_EQ(run.status, 2) << bad.message;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  }

  // A run on Monday 9 March at 07:00 makes last-week cover Monday 2 March to Sunday 8 March. That
  // week appears in the file name, which reports 7 rows.
  run = Schedule({"run", "Week by extension", "--now", "2026-03-09 07:00:00"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Week by extension 2026-03-02 2026-03-08.txt\t7\tdone\n");
  const std::string text =
      tooltest::ReadFile(temp_.Folder() / "reports" / "out" / "Week by extension 2026-03-02 2026-03-08.txt");
  // rfind at position 0 tests that the text starts with the quoted title line. That title is
  // followed by CRLF and the interval in day/month/year form.
  EXPECT_EQ(text.rfind("\"Week by extension\"\r\n\"Interval: 02/03/26 00:00:00 - 08/03/26 23:59:59\"", 0), 0u) << text;
  const std::string log = tooltest::ReadFile(temp_.Folder() / "logs" / "reports.log");
  EXPECT_NE(log.find("schedule \"Week by extension\"; period last-week 2026-03-02..2026-03-08; rows 7; "),
            std::string::npos)
      << log;

  // The mail goes into the program's mail queue with the file attached; no folder copy.
  run = Schedule({"run", "Day", "--now", "2026-03-03 06:00:00"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Day 2026-03-02 2026-03-02.csv\t5\tdone; mail queued\n");
  EXPECT_FALSE(std::filesystem::exists(temp_.Folder() / "reports" / "out" / "Day 2026-03-02 2026-03-02.csv"));
  {
    db::TDatabase database = temp_.Connect();
    db::TTransaction tr(database, db::kReadCommitted);
    // Exactly one queued mail is expected, holding the attachment's name.
    db::TStatement queued(tr, "select ORIGIN, RECIPIENTS, SUBJECT, CONTENT from MAIL_QUEUE");
    queued.Execute();
    ASSERT_TRUE(queued.Fetch());
    EXPECT_EQ(db::AsString(queued.Field("ORIGIN")), "schedule");
    EXPECT_EQ(db::AsString(queued.Field("RECIPIENTS")), "a@example.com");
    EXPECT_EQ(db::AsString(queued.Field("SUBJECT")), "Dialtrove report: Day 2026-03-02 - 2026-03-02");
    EXPECT_NE(db::AsString(queued.Field("CONTENT")).find("Day 2026-03-02 2026-03-02.csv"), std::string::npos);
    EXPECT_FALSE(queued.Fetch());
    tr.Commit();
    database.Close();
  }

  run = Schedule({"list"});
  // The weekly entry still writes to the folder, and the list now shows a run as done.
  EXPECT_NE(run.out.find("\tfolder\t"), std::string::npos);
  EXPECT_NE(run.out.find("\tdone\n"), std::string::npos) << run.out;
  EXPECT_EQ(Schedule({"remove", "Day"}).status, 0);
  // Removing a name that no longer exists exits 1 and says so.
  run = Schedule({"remove", "Day"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no schedule Day"), std::string::npos);
  EXPECT_EQ(Schedule({"list"}).out.find("Day\t"), std::string::npos);
}

}  // namespace
