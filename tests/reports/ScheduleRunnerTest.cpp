// Scheduled reports on a real database: storing and checking schedules, the
// runner on its own thread and connection with an injected clock (a
// schedule missed while stopped runs once), the folder copy, the mail handed
// to the queue inside the run's transaction, "reports.log".
#include "reports/ScheduleRunner.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <thread>

#include "common/Clock.h"
#include "reports/ReportFile.h"
#include "reports/Schedules.h"
#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"

namespace reports {
namespace {

common::TDateTime At(const char* text) { return *common::ParseDateTime(text); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class ScheduleRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
    context_.reportsFolder = temp_.Folder() / "reports";
    context_.logsFolder = temp_.Folder() / "logs";
    std::filesystem::create_directories(context_.reportsFolder);
    std::filesystem::create_directories(context_.logsFolder);
  }
  void TearDown() override { database_.Close(); }
  TSchedule Weekly(const std::string& name) {
    TSchedule schedule;
    schedule.name = name;
    schedule.report = "totals:EXT_CODE";
    schedule.period = "last-week";
    schedule.format = "csv";
    schedule.runAt = "weekly mon 07:00";
    return schedule;
  }
  std::vector<std::string> LogLines() { return Lines(tooltest::ReadFile(context_.logsFolder / "reports.log")); }
  // Waits (bounded) until the runner has done `runs` runs.
  static bool WaitForRuns(const TScheduleRunner& runner, int runs) {
    for (int i = 0; i < 1000 && runner.RunsDone() < runs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return runner.RunsDone() >= runs;
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
  TScheduleRunContext context_;
};

TEST_F(ScheduleRunnerTest, StoresChecksAndRemovesSchedules) {
  TSchedule schedule = Weekly("By extension");
  schedule.recipients = "boss@example.com, team@example.com";
  schedule.filters = "extension=" + TCallsReportFilters().FrameExtensions.SaveState() + "\n";
  const std::int64_t id = SaveSchedule(database_, schedule, At("2026-03-04 12:00:00"));
  EXPECT_GT(id, 0);
  const auto stored = FindSchedule(database_, "By extension");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->recipients, "boss@example.com,team@example.com");
  EXPECT_EQ(stored->filters, schedule.filters);
  EXPECT_TRUE(stored->toFolder);
  // A new schedule starts from the due time before it was made: nothing due yet.
  EXPECT_EQ(common::FormatDateTime(*stored->lastDue), "2026-03-02 07:00:00");
  EXPECT_TRUE(DueSchedules(database_, At("2026-03-09 06:59:00")).empty());
  EXPECT_EQ(DueSchedules(database_, At("2026-03-09 07:00:00")).size(), 1u);
  // A second one of the same name is refused, as is every malformed field.
  EXPECT_THROW(SaveSchedule(database_, Weekly("By extension"), At("2026-03-04 12:00:00")), TScheduleError);
  struct TBad {
    const char* field;
    std::function<void(TSchedule&)> spoil;
  };
  for (const TBad& bad : std::vector<TBad>{
           {"name", [](TSchedule& s) { s.name = " "; }},
           {"report", [](TSchedule& s) { s.report = "totals:DURATION"; }},
           {"report", [](TSchedule& s) { s.report = "preset:../x.rpc"; }},
           {"report", [](TSchedule& s) { s.filters = "colour=red"; }},
           {"period", [](TSchedule& s) { s.period = "last-year"; }},
           {"format", [](TSchedule& s) { s.format = "xls"; }},
           {"when", [](TSchedule& s) { s.runAt = "monthly 31 07:00"; }},
           {"recipients", [](TSchedule& s) { s.recipients = "boss"; }},
           {"recipients", [](TSchedule& s) { s.toFolder = false; }},
       }) {
    TSchedule spoiled = Weekly("Other");
    bad.spoil(spoiled);
    try {
      SaveSchedule(database_, spoiled, At("2026-03-04 12:00:00"));
      ADD_FAILURE() << bad.field << " accepted";
    } catch (const TScheduleError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(bad.field, 0), 0u) << error.what();
    }
  }
  EXPECT_EQ(LoadSchedules(database_).size(), 1u);
  EXPECT_TRUE(RemoveSchedule(database_, "By extension"));
  EXPECT_FALSE(RemoveSchedule(database_, "By extension"));
  EXPECT_TRUE(LoadSchedules(database_).empty());
}

// Made on Wednesday 4 March; the program then stays stopped over three
// Monday mornings and starts on Wednesday 25 March: the schedule runs once,
// for the last of them (the week of 16 to 22 March), and not again until
// the next Monday 07:00.
TEST_F(ScheduleRunnerTest, ScheduleMissedWhileStoppedRunsOnce) {
  SaveSchedule(database_, Weekly("Weekly"), At("2026-03-04 12:00:00"));
  // A call of that week, and one of the week before that the report must leave out.
  {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement insert(tr, "insert into CALL (DATETIME, DURATION, EXT_CODE, RAW_CHARGE, VAT) values (:D, 60, :E, 1, 0.2)");
    insert.Set("D", At("2026-03-18 10:00:00")).Set("E", "101").Execute();
    insert.Set("D", At("2026-03-16 00:00:00")).Set("E", "102").Execute();  // Monday's first moment: in the week
    insert.Set("D", At("2026-03-23 00:00:00")).Set("E", "103").Execute();  // next Monday's midnight: not in it
    tr.Commit();
  }
  common::TFixedClock clock(At("2026-03-25 09:00:00"));
  common::TScopedClock scoped(clock);
  {
    TScheduleRunner runner(database_.Params(), context_);
    runner.Start();
    ASSERT_TRUE(WaitForRuns(runner, 1));
    // Looking again finds nothing due.
    runner.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runner.RunsDone(), 1);
    runner.StopAndJoin();
    EXPECT_EQ(runner.FailureText(), "");
  }
  const std::filesystem::path file = context_.reportsFolder / "out" / "Weekly 2026-03-16 2026-03-22.csv";
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string csv = tooltest::ReadFile(file);
  EXPECT_NE(csv.find(",101,Bob,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",102,Cid,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(",103,"), std::string::npos) << csv;
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 2u);  // "Log created" and the run
  EXPECT_NE(log[1].find("schedule \"Weekly\"; period last-week 2026-03-16..2026-03-22; rows 2; file \"Weekly "
                        "2026-03-16 2026-03-22.csv\"; recipients -; done"),
            std::string::npos)
      << log[1];
  auto stored = FindSchedule(database_, "Weekly");
  EXPECT_EQ(common::FormatDateTime(*stored->lastDue), "2026-03-23 07:00:00");
  EXPECT_EQ(common::FormatDateTime(*stored->lastRun), "2026-03-25 09:00:00");
  EXPECT_EQ(stored->lastResult, "done");

  // A restart before the next Monday runs nothing; the Monday after runs it once more.
  clock.Set(At("2026-03-30 06:59:59"));
  {
    TScheduleRunner runner(database_.Params(), context_);
    runner.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runner.RunsDone(), 0);
    clock.Set(At("2026-03-30 07:00:00"));
    runner.Wake();
    ASSERT_TRUE(WaitForRuns(runner, 1));
  }
  EXPECT_TRUE(std::filesystem::exists(context_.reportsFolder / "out" / "Weekly 2026-03-23 2026-03-29.csv"));
  EXPECT_EQ(LogLines().size(), 3u);
}

// The mail goes into the queue in the transaction that notes the run, with
// the report file as its attachment; a failing report is noted and logged,
// and the other schedule of the same moment still runs.
TEST_F(ScheduleRunnerTest, MailsTheFileAndGoesOnAfterAFailure) {
  TSchedule mailed = Weekly("Mailed");
  mailed.format = "pdf";
  mailed.recipients = "boss@example.com";
  SaveSchedule(database_, mailed, At("2026-03-04 12:00:00"));
  TSchedule broken = Weekly("Broken");
  broken.report = "preset:Missing.rpc";
  SaveSchedule(database_, broken, At("2026-03-04 12:00:00"));

  std::vector<TScheduleMail> mails;
  context_.mail = [&](db::TTransaction& transaction, const TScheduleMail& mail) {
    // Inside the run's transaction: the run is not noted yet for others.
    db::TStatement count(transaction, "select count(*) from REPORT_SCHEDULE where LAST_RESULT is not null");
    count.Execute();
    count.Fetch();
    EXPECT_EQ(db::AsInteger(count.Field(0)), 1);  // the broken one, noted before
    mails.push_back(mail);
  };
  common::TFixedClock clock(At("2026-03-09 07:00:10"));
  common::TScopedClock scoped(clock);
  for (const TDueSchedule& due : DueSchedules(database_, common::Now())) {
    RunSchedule(database_, due.schedule, due.due, due.due, context_);
  }
  ASSERT_EQ(mails.size(), 1u);
  const TScheduleMail& mail = mails.front();
  EXPECT_EQ(mail.to, std::vector<std::string>{"boss@example.com"});
  EXPECT_EQ(mail.fileName, "Mailed 2026-03-02 2026-03-08.pdf");
  EXPECT_EQ(mail.contentType, "application/pdf");
  EXPECT_EQ(mail.data.substr(0, 5), "%PDF-");
  EXPECT_EQ(mail.data, tooltest::ReadFile(context_.reportsFolder / "out" / mail.fileName));
  EXPECT_NE(mail.subject.find("Mailed"), std::string::npos);
  EXPECT_EQ(FindSchedule(database_, "Mailed")->lastResult, "done; mail queued");
  const auto failed = FindSchedule(database_, "Broken");
  EXPECT_EQ(failed->lastResult.rfind("failed: ", 0), 0u) << failed->lastResult;
  // The failed run is answered too: it does not run again and again.
  EXPECT_TRUE(DueSchedules(database_, common::Now()).empty());
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[1].find("schedule \"Broken\";"), std::string::npos);
  EXPECT_NE(log[1].find("; failed: "), std::string::npos);
  EXPECT_NE(log[2].find("recipients boss@example.com; done; mail queued"), std::string::npos) << log[2];

  // Without a mail queue a schedule with recipients still makes its file and says it was not mailed.
  context_.mail = nullptr;
  const TRunOutcome outcome = RunSchedule(database_, *FindSchedule(database_, "Mailed"), At("2026-03-09 08:00:00"),
                                          std::nullopt, context_);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.result, "done; not mailed: this program has no mail queue");
}

}  // namespace
}  // namespace reports

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
