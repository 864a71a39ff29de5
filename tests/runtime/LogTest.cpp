/*
 * Tests for TLog, which appends text to a log file and stamps each line with the time that Now
 * gives, here a fixed clock. The fixture installs that clock through TScopedClock and makes a
 * fresh folder named from the process id and the test name. Each test writes through one or more
 * TLog objects and then reads the whole file back. A Write whose second argument is false leaves
 * its line open, so the next text goes on the same line. The tests cover the creation line,
 * recreating a deleted file, switching file names, retrying with injected sleeps, failure notices,
 * threads sharing a file, file permissions and a daily byte budget.
 */
#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the "\r\n" line ends exactly as written, so the tests can compare them.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A temporary folder and a fixed clock at 2026-12-16 10:20:30.
class LogTest : public ::testing::Test {
 protected:
  // scope_ is built from clock_, and members are initialised in declaration order, so clock_ must
  // stay declared before scope_.
  LogTest()
      : clock_(*common::ParseDateTime("2026-12-16 10:20:30")),
        scope_(clock_),
        dir_(fs::temp_directory_path() /
             ("dt-log-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Removing first clears anything an earlier run with the same process id and test name left
    // behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~LogTest() override { fs::remove_all(dir_); }

  // Sleeps recorded instead of slept.
  TLogSleep Recorder() {
    // Records each requested delay instead of waiting, so retry tests run at once and can check
    // the delays.
    return [this](milliseconds ms) { sleeps_.push_back(static_cast<int>(ms.count())); };
  }

  common::TFixedClock clock_;
  common::TScopedClock scope_;
  fs::path dir_;
  std::vector<int> sleeps_;
};

constexpr std::string_view kStamp = "2026-12-16 10:20:30";

// The stamp is taken when a line begins: "still " is written after Advance(5) yet joins the
// 10:20:30 line, and only the next line shows 10:20:35.
TEST_F(LogTest, FirstWriteCreatesTheFileAndStampsLines) {
  const fs::path file = dir_ / "application.log";
  TLog log(file.string(), true);
  EXPECT_TRUE(log.Write("Application starting... ", false));
  clock_.Advance(5);
  EXPECT_TRUE(log.Write("still ", false));
  EXPECT_TRUE(log.Write("done"));
  EXPECT_TRUE(log.Write("Application shutting down... "));
  EXPECT_EQ(ReadFile(file),
            "2026-12-16 10:20:30 Log created\r\n"
            "2026-12-16 10:20:30 Application starting... still done\r\n"
            "2026-12-16 10:20:35 Application shutting down... \r\n");
}

TEST_F(LogTest, WithoutTimeStampsOnlyTheCreationLineIsStamped) {
  const fs::path file = dir_ / "2026_12_16.txt";
  // With false as the second argument the written lines get no stamp, but "Log created" still
  // does.
  TLog log(file.string(), false);
  EXPECT_TRUE(log.Write("RAW", false));
  EXPECT_TRUE(log.Write("DATA"));
  EXPECT_EQ(ReadFile(file), std::string(kStamp) + " Log created\r\nRAWDATA\r\n");
}

TEST_F(LogTest, ADeletedFileIsCreatedAgain) {
  const fs::path file = dir_ / "errors.log";
  TLog log(file.string(), true);
  EXPECT_TRUE(log.Write("first"));
  fs::remove(file);
  // The writer notices that its file is gone and makes it again, with a new creation line.
  EXPECT_TRUE(log.Write("second"));
  EXPECT_EQ(ReadFile(file), std::string(kStamp) + " Log created\r\n" + std::string(kStamp) +
                                " second\r\n");
}

TEST_F(LogTest, ANewFileNameStartsANewLine) {
  const fs::path first = dir_ / "a.log";
  const fs::path second = dir_ / "b.log";
  TLog log(first.string(), true);
  log.Write("open ", false);
  // Setting the current name again keeps the open line; the line left open in a.log stays without
  // a line end once b.log is used.
  log.SetFileName(first.string());  // same name: the line goes on
  log.Write("line ", false);
  log.SetFileName(second.string());
  log.Write("fresh");
  EXPECT_EQ(ReadFile(first), std::string(kStamp) + " Log created\r\n" + std::string(kStamp) +
                                 " open line ");
  EXPECT_EQ(ReadFile(second), std::string(kStamp) + " Log created\r\n" + std::string(kStamp) +
                                  " fresh\r\n");
}

// A path whose folder is a plain file can be neither created nor opened,
// whoever runs the test (root ignores permission bits).
TEST_F(LogTest, AFileThatCannotBeOpenedIsTriedFiveTimesAndTheWriteFails) {
  // A plain file named "logs" stands where the folder should be, so every attempt to open the log
  // fails.
  std::ofstream(dir_ / "logs") << "not a folder";
  TLog log((dir_ / "logs" / "errors.log").string(), true, Recorder());
  bool result = true;
  EXPECT_NO_THROW(result = log.Write("lost"));
  EXPECT_FALSE(result);
  // Five more attempts follow the first, with the wait growing by 100 ms each time, and the failed
  // Write returns false rather than throwing.
  EXPECT_EQ(sleeps_, (std::vector<int>{200, 300, 400, 500, 600}));
}

TEST_F(LogTest, TheFailureTextOfARetriedAttemptPrecedesTheNextText) {
  // The folder appears while the writer waits after its first attempt.
  const fs::path folder = dir_ / "logs";
  std::ofstream(folder) << "not a folder";
  // The sleep function repairs the folder on its first call, so the second attempt succeeds and
  // only one delay of 200 ms is recorded.
  TLog log((folder / "errors.log").string(), true, [&](milliseconds ms) {
    sleeps_.push_back(static_cast<int>(ms.count()));
    fs::remove(folder);
    fs::create_directory(folder);
  });
  EXPECT_TRUE(log.Write("got through"));
  EXPECT_TRUE(log.Write("next"));  // the failure text is written once only
  EXPECT_EQ(sleeps_, std::vector<int>{200});
  // The failure notice is written to the file before the next stamped text, with no line end after
  // its closing "***".
  EXPECT_EQ(ReadFile(folder / "errors.log"),
            std::string(kStamp) + " Log created\r\n" +
                "***Error opening file.\r\nDisk full or write-protected?***" + std::string(kStamp) +
                " got through\r\n" + std::string(kStamp) + " next\r\n");
}

TEST_F(LogTest, AFailureTextOutlivesAWriteThatFailedCompletely) {
  const fs::path folder = dir_ / "logs";
  std::ofstream(folder) << "not a folder";
  // Five failed attempts are recorded here, but the test only checks that the notice survives
  // until the next write succeeds.
  TLog log((folder / "commands.log").string(), true, Recorder());
  EXPECT_FALSE(log.Write("lost"));
  fs::remove(folder);
  fs::create_directory(folder);
  EXPECT_TRUE(log.Write("kept"));
  EXPECT_EQ(ReadFile(folder / "commands.log"),
            std::string(kStamp) + " Log created\r\n" +
                "***Error opening file.\r\nDisk full or write-protected?***" + std::string(kStamp) +
                " kept\r\n");
}

// Threads with their own writers on one file, the file deleted before each
// round: the creation of the file and every line stay whole.
TEST_F(LogTest, SeveralThreadsNeverMixLines) {
  const fs::path file = dir_ / "errors.log";
  constexpr int kThreads = 6;
  constexpr int kLines = 40;
  constexpr int kRounds = 20;
  // Odd-numbered lines go through this single writer from every thread and even-numbered lines
  // through each thread's own writer, so both sharing cases are exercised together.
  TLog shared(file.string(), true);  // one writer used by every thread too
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(file);
    std::vector<std::thread> threads;
    // The file is removed before the latch releases, so every thread's first write finds the file
    // missing, and the test expects exactly one creation line per round.
    std::latch start(kThreads);  // every thread's first write meets the missing file
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        TLog own(file.string(), true);
        start.arrive_and_wait();
        for (int i = 0; i < kLines; ++i) {
          // Thread t writes 50 + 7t copies of the letter 'a' + t, so any line mixed from two
          // threads fails either the regex or the length check.
          const std::string text = "T" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                                   std::string(static_cast<std::size_t>(50 + 7 * t), 'a' + t);
          (i % 2 ? shared : own).Write(text);
        }
      });
    }
    for (auto& thread : threads) thread.join();

    const std::string content = ReadFile(file);
    const std::regex line(R"(2026-12-16 10:20:30 T(\d)-(\d+)-([a-z]+))");
    std::istringstream lines(content);
    std::string text;
    std::map<int, int> perThread;
    int created = 0;
    while (std::getline(lines, text)) {
      ASSERT_FALSE(text.empty());
      // Each line read by getline must still end in '\r', which proves it ended with "\r\n".
      ASSERT_EQ(text.back(), '\r') << text;
      text.pop_back();
      if (text == std::string(kStamp) + " Log created") {
        ++created;
        continue;
      }
      std::smatch m;
      ASSERT_TRUE(std::regex_match(text, m, line)) << text;
      const int t = std::stoi(m[1]);
      ASSERT_EQ(m[3].str(), std::string(static_cast<std::size_t>(50 + 7 * t), 'a' + t)) << text;
      ++perThread[t];
    }
    EXPECT_EQ(created, 1) << "round " << round;
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[t], kLines) << "thread " << t;
  }
}

TEST_F(LogTest, FilesAreReadableByTheOwnerAndItsGroupOnly) {
  const fs::path file = dir_ / "errors.log";
  TLog log(file.string(), true);
  ASSERT_TRUE(log.Write("x"));
  // Only owner read and write and group read are expected, that is mode 0640.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// "invalid.txt" takes whatever any sender sends: a day's budget, shared by
// every writer of the file, and one line about what was dropped.
TEST_F(LogTest, DailyLimitDropsTheRestOfTheDayAndSaysHowMuchOnce) {
  const fs::path file = dir_ / "invalid.txt";
  const std::string created = std::string(kStamp) + " Log created\r\n";
  {
    TLog processor(file.string(), true);
    TLog inserter(file.string(), true);
    // The limit is set on one writer only, yet it also stops the other writer of the same file.
    // Only the message text counts: 10 + 8 = 18 bytes.
    processor.SetDailyLimit(20);
    EXPECT_TRUE(processor.Write("0123456789"));
    EXPECT_TRUE(inserter.Write("abcdefgh", false));  // 18 of 20
    // 18 + 3 = 21 exceeds 20, so "XYZ" is dropped; after that every write that day is dropped,
    // whatever its size.
    EXPECT_FALSE(processor.Write("XYZ"));            // would pass the budget
    EXPECT_FALSE(inserter.Write("z"));               // the rest of the day goes too
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(processor.Write(std::string(100, 'n')));
    EXPECT_EQ(ReadFile(file), created + std::string(kStamp) + " 0123456789\r\n" + std::string(kStamp) + " abcdefgh");

    clock_.Advance(86400);  // the next day: a budget of its own
    EXPECT_TRUE(processor.Write("new day"));
    // The dropped total is 3 + 1 + 1000 × 100 = 100004. The report closes the line "abcdefgh" had
    // left open and comes, stamped with the new day, before the first text of that day.
    EXPECT_EQ(ReadFile(file), created + std::string(kStamp) + " 0123456789\r\n" + std::string(kStamp) +
                                  " abcdefgh\r\n2026-12-17 10:20:30 100004 bytes dropped on 2026-12-16 over the daily "
                                  "limit of 20 bytes.\r\n2026-12-17 10:20:30 new day\r\n");
    EXPECT_TRUE(inserter.Write("0123456789AB"));
    // The new day has used 7 + 12 = 19 bytes, so "CD" and "E" are dropped, 3 bytes in all.
    EXPECT_FALSE(inserter.Write("CD"));  // 19 + 2 would pass 20
    EXPECT_FALSE(processor.Write("E"));
  }
  // The writers going, the day's count is told then.
  const std::string content = ReadFile(file);
  // The closing report is the last 85 bytes of the file; it is written when the writers are
  // destroyed at the end of the block.
  EXPECT_EQ(content.substr(content.size() - 85),
            "2026-12-17 10:20:30 3 bytes dropped on 2026-12-17 over the daily limit of 20 bytes.\r\n");
  // Two writers are destroyed, but no "dropped" appears after the first report, so the report is
  // written once.
  EXPECT_EQ(content.find("dropped", content.find("3 bytes dropped") + 20), std::string::npos) << "once";

  // Without a budget nothing is dropped.
  TLog plain((dir_ / "errors.log").string(), true);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(plain.Write(std::string(1000, 'p')));
}

}  // namespace
}  // namespace runtime
