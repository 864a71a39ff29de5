// The installed headless program delivers a scheduled report that came due
// while it was stopped: once at the next start, as a PDF in reports/out/ and
// as a mail with that PDF attached to a real SMTP server on 127.0.0.1; a
// second start sends nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/DateTime.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "mail/MailMessage.h"
#include "tests/support/InstalledProgram.h"
#include "tests/support/SmtpSink.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::WaitUntil;

// Each test gets a fresh installation under a mkdtemp folder; pid_ holds the running headless
// program, or -1 when none, so TearDown can end a program an assertion left running.
class ScheduledReportsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, hence a writable array and not a string literal.
    char pattern[] = "/tmp/dialtrove-schedules-XXXXXX";
    home_ = ::mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(testsupport::InstallProgram(home_, &output), 0) << output;
  }
  void TearDown() override {
    testsupport::KillProgram(pid_);
    fs::remove_all(home_);
  }
  // Runs the installed command-line tool in home_ and fails the test on a non-zero exit, with the
  // tool's output attached.
  std::string Tool(const std::vector<std::string>& args) {
    std::string output;
    EXPECT_EQ(testsupport::RunInstalledTool(home_, args, &output), 0) << output;
    return output;
  }
  // Settings and schedules are written into this file before the program's first start.
  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }
  std::vector<fs::path> OutFiles() const {
    std::vector<fs::path> files;
    // The folder may not exist before the first report; that counts as no files.
    if (!fs::exists(home_ / "reports" / "out")) return files;
    for (const auto& entry : fs::directory_iterator(home_ / "reports" / "out")) files.push_back(entry.path());
    return files;
  }
  int LogRuns() const {
    const std::string log = ReadFile(home_ / "logs" / "reports.log");
    int runs = 0;
    // Counts every occurrence of `schedule "`; ++at steps past each match so it is not found
    // again. Example: a log with two run lines gives 2.
    for (std::size_t at = 0; (at = log.find("schedule \"", at)) != std::string::npos; ++at) ++runs;
    return runs;
  }

  fs::path home_;
  pid_t pid_ = -1;
};

TEST_F(ScheduledReportsEndToEndTest, MissedScheduleLandsInTheFolderAndArrivesByMailOnce) {
  // The sink listens on a free port, and that port goes into the Mail settings below.
  testsupport::TSmtpSink smtp(home_ / "smtp", testsupport::TSmtpSink::FreePort());
  smtp.Start();
  const std::string db = NewDatabase().string();
  Tool({"setting", "--db", db, "Mail", "host", "127.0.0.1"});
  Tool({"setting", "--db", db, "Mail", "port", std::to_string(smtp.Port())});
  Tool({"setting", "--db", db, "Mail", "security", "none"});
  Tool({"setting", "--db", db, "Mail", "from", "dialtrove@example.com"});
  // One schedule: every Monday at 07:00, last week's totals per EXT_CODE as a PDF, sent to one
  // recipient.
  Tool({"schedule", "--db", db, "add", "Weekly by extension", "--report", "totals:EXT_CODE", "--period", "last-week",
        "--format", "pdf", "--at", "weekly mon 07:00", "--to", "boss@example.com"});
  // The program was stopped for two more Mondays; a few calls in the week
  // before the last of them.
  common::TDateTime lastDue = 0;
  {
    // The engine is prepared before this process opens the database file directly.
    db::PrepareEmbeddedEngine();
    db::TDatabase database({db, "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    db::TStatement read(tr, "select LAST_DUE from REPORT_SCHEDULE");
    read.Execute();
    ASSERT_TRUE(read.Fetch());
    // lastDue keeps the value read before the shift; moving LAST_DUE back 14 days (time values
    // here are in days) leaves two Mondays passed while the program was stopped.
    lastDue = *db::AsDouble(read.Field(0));
    db::TStatement(tr, "update REPORT_SCHEDULE set LAST_DUE = LAST_DUE - 14").Execute();
    db::TStatement(tr, "insert into GROUPS (NAME) values ('Office')").Execute();
    for (const char* code : {"101", "102", "103", "999"}) {
      db::TStatement(tr, "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                         "LAST_RESET) values (:C, :C, 'Office', 0, 0, 7, 0)")
          .Set("C", code)
          .Execute();
    }
    db::TStatement insert(tr, "insert into CALL (DATETIME, DURATION, EXT_CODE, RAW_CHARGE, VAT) values (:D, 60, :E, 1, 0.2)");
    // One call on each of the three days before lastDue, for extensions 101, 102 and 103, all
    // inside the reported week.
    for (int day = 1; day <= 3; ++day) insert.Set("D", lastDue - day).Set("E", "10" + std::to_string(day)).Execute();
    insert.Set("D", lastDue - 10).Set("E", "999").Execute();  // two weeks back: not in the report
    tr.Commit();
    database.Close();
  }
  // If DateOf(lastDue) is day D, the reported week runs from D-7 to D-1 (weekStart + 6). Calls at
  // lastDue-1 to lastDue-3 fall in it and the one at lastDue-10 does not, hence "rows 3" in the
  // log.
  const common::TDateTime weekStart = common::DateOf(lastDue) - 7;
  // The file name is the schedule name, the first ten characters of both formatted dates, and
  // .pdf.
  const std::string fileName = "Weekly by extension " + common::FormatDateTime(weekStart).substr(0, 10) + " " +
                               common::FormatDateTime(weekStart + 6).substr(0, 10) + ".pdf";

  pid_ = testsupport::StartHeadless(home_);
  // Both the mail and the file must show up; on timeout, the program's stderr and error log go
  // into the failure message.
  ASSERT_TRUE(WaitUntil([&] { return smtp.Mails().size() >= 1 && !OutFiles().empty(); }, 90s))
      << ReadFile(home_ / "stderr.txt") << ReadFile(home_ / "logs" / "errors.log");
  // Time for a second run or a second mail to show, had there been one.
  std::this_thread::sleep_for(5s);
  // There is one file although two due times passed: the missed runs are delivered once.
  ASSERT_EQ(OutFiles().size(), 1u);
  EXPECT_EQ(OutFiles().front().filename().string(), fileName);
  const std::string pdf = ReadFile(OutFiles().front());
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  const std::vector<std::string> mails = smtp.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("boss@example.com"), std::string::npos);
  EXPECT_NE(mails[0].find(fileName), std::string::npos);
  EXPECT_NE(mails[0].find("application/pdf"), std::string::npos);
  // The attachment is the file, byte for byte (base64 in lines of 76).
  std::string unwrapped;
  for (const char c : mails[0]) {
    if (c != '\r' && c != '\n') unwrapped += c;
  }
  // The mail is searched with its line breaks removed, so the whole base64 text of the PDF must
  // appear as one run.
  EXPECT_NE(unwrapped.find(mail::Base64(pdf)), std::string::npos);
  // The log shows exactly one schedule run.
  EXPECT_EQ(LogRuns(), 1);
  const std::string log = ReadFile(home_ / "logs" / "reports.log");
  EXPECT_NE(log.find("rows 3; file \"" + fileName + "\"; recipients boss@example.com; done; mail queued"),
            std::string::npos)
      << log;
  // pid_ is reset after a clean stop, so TearDown does not kill a finished process.
  EXPECT_EQ(testsupport::StopProgram(pid_, 60s), 0);
  pid_ = -1;

  // The next start finds nothing due and sends nothing again.
  pid_ = testsupport::StartHeadless(home_);
  // The log keeps the first start's line, so the second start is complete when the count reaches
  // 2.
  const auto startsDone = [&] {
    const std::string log = ReadFile(home_ / "logs" / "application.log");
    int count = 0;
    for (std::size_t at = 0; (at = log.find("Application starting... done", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return startsDone() >= 2; }, 60s)) << ReadFile(home_ / "logs" / "application.log");
  // This pause gives a due run time to show after the second start; mails, runs and files must all
  // still be 1.
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(smtp.Mails().size(), 1u);
  EXPECT_EQ(LogRuns(), 1);
  EXPECT_EQ(OutFiles().size(), 1u);
  EXPECT_EQ(testsupport::StopProgram(pid_, 60s), 0);
  pid_ = -1;
}

}  // namespace
