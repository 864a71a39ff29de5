/*
 * Tests for TOperatorMessages, which passes operator-facing texts to every added IOperatorSink and
 * also writes its live-log messages to errors.log. The fixture uses a fixed clock, a fresh folder
 * and a recording sink that turns each call into one text, so a test can compare the whole
 * sequence of calls. Progress texts are held under integer tokens and joined, and each change
 * sends the joined text to the sinks. Further tests cover the console sink, the short live-log
 * time format, many threads reporting at once, and the two question objects: THeadlessQuestions,
 * which answers with the caller's default, and TScriptedQuestions, which takes its answers from a
 * list.
 */
#include "runtime/OperatorMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/OperatorQuestions.h"
#include "common/Clock.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// Records every call as one text, e.g. "live 10:20:30|text".
class TRecordingSink final : public IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime time, std::string_view message) override {
    // Each override stores one text that starts with a tag, so the order of all calls can be
    // checked in one comparison.
    Add("live " + common::FormatDateTime(time) + "|" + std::string(message));
  }
  void RawData(std::string_view text) override { Add("raw|" + std::string(text)); }
  void ProgressText(std::string_view joined) override { Add("progress|" + std::string(joined)); }
  void LineStatus(std::string_view text) override { Add("line|" + std::string(text)); }
  void AccessLevelText(std::string_view text) override { Add("access|" + std::string(text)); }
  void ClearLiveLog() override { Add("clear live"); }
  void ClearRawData() override { Add("clear raw"); }

  std::vector<std::string> Calls() const {
    // Returns a copy under the lock, so the test can read while worker threads are still adding
    // calls.
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OperatorMessagesTest : public ::testing::Test {
 protected:
  // messages_ is built in the initialiser list, before the body runs, so the comma expression
  // creates the folder before the log path is passed in.
  OperatorMessagesTest()
      : clock_(*common::ParseDateTime("2026-03-05 07:08:09")),
        scope_(clock_),
        dir_(fs::temp_directory_path() /
             ("dt-messages-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        messages_((fs::create_directories(dir_), (dir_ / "errors.log").string())) {
    messages_.AddSink(&sink_);
  }
  ~OperatorMessagesTest() override { fs::remove_all(dir_); }

  common::TFixedClock clock_;
  common::TScopedClock scope_;
  fs::path dir_;
  TOperatorMessages messages_;
  TRecordingSink sink_;
};

TEST_F(OperatorMessagesTest, LiveLogGoesToErrorsLogAndTheSinks) {
  messages_.LiveLog("Serial port COM1 could not be opened.");
  // Without an argument a fixed text is sent; with one, the given text follows it after a newline.
  messages_.UnexpectedCondition();
  messages_.UnexpectedCondition("No busy section to end.");
  EXPECT_EQ(sink_.Calls(),
            (std::vector<std::string>{
                "live 2026-03-05 07:08:09|Serial port COM1 could not be opened.",
                "live 2026-03-05 07:08:09|Unexpected condition! Please, isolate and report this bug.",
                "live 2026-03-05 07:08:09|Unexpected condition! Please, isolate and report this "
                "bug.\nNo busy section to end.",
            }));
  // The file gets the same texts with a stamp; a "\n" inside a message is kept as it is, and only
  // the end of each message gets "\r\n".
  EXPECT_EQ(ReadFile(dir_ / "errors.log"),
            "2026-03-05 07:08:09 Log created\r\n"
            "2026-03-05 07:08:09 Serial port COM1 could not be opened.\r\n"
            "2026-03-05 07:08:09 Unexpected condition! Please, isolate and report this bug.\r\n"
            "2026-03-05 07:08:09 Unexpected condition! Please, isolate and report this bug.\n"
            "No busy section to end.\r\n");
}

TEST_F(OperatorMessagesTest, ProgressTextsJoinInTheOrderAdded) {
  // Tokens are consecutive integers. The joined text puts a single space between entries, in the
  // order they were added.
  const int first = messages_.AddProgress("Initializing...");
  const int second = messages_.AddProgress("!");
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(messages_.ProgressText(), "Initializing... !");
  // An unknown token and an already-removed token both return false.
  EXPECT_FALSE(messages_.RemoveProgress(second + 100));
  EXPECT_TRUE(messages_.RemoveProgress(first));
  EXPECT_FALSE(messages_.RemoveProgress(first));
  EXPECT_EQ(messages_.ProgressText(), "!");
  // An unknown token leaves the panel alone: no call for it.
  EXPECT_EQ(sink_.Calls(), (std::vector<std::string>{"progress|Initializing...",
                                                     "progress|Initializing... !", "progress|!"}));
}

TEST_F(OperatorMessagesTest, PanelsRawDataAndClearingPassThrough) {
  messages_.SetLineStatus("COM1: 9600,8,N,1");
  messages_.SetAccessLevelText("Administrator");
  messages_.RawData("0815 12:01 \r\n");
  messages_.ClearLiveLog();
  messages_.ClearRawData();
  EXPECT_EQ(messages_.LineStatus(), "COM1: 9600,8,N,1");
  EXPECT_EQ(messages_.AccessLevelText(), "Administrator");
  // Raw data goes only to the sinks; the getters return the last status and access texts that were
  // set.
  EXPECT_EQ(sink_.Calls(),
            (std::vector<std::string>{"line|COM1: 9600,8,N,1", "access|Administrator",
                                      "raw|0815 12:01 \r\n", "clear live", "clear raw"}));
  messages_.RemoveSink(&sink_);
  messages_.LiveLog("unseen");
  // After RemoveSink the sink receives nothing more, so it still holds exactly its five earlier
  // calls.
  EXPECT_EQ(sink_.Calls().size(), 5u);
}

// The console sink writes live-log messages as the full stamp, a space and the text; it writes
// progress and line status only when showProgress is true, and it never writes raw data.
TEST_F(OperatorMessagesTest, ConsoleSinkShowsLiveLogAndProgressWhenAsked) {
  struct Case {
    bool showProgress;
    std::string expected;
  };
  const Case cases[] = {
      {false, "2026-03-05 07:08:09 Database error with message:\nlock conflict\n"},
      {true,
       "progress: Checking limits...\nline: Connected\n"
       "2026-03-05 07:08:09 Database error with message:\nlock conflict\nprogress: \n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    TConsoleSink console(out, c.showProgress);
    TOperatorMessages messages;
    messages.AddSink(&console);
    const int token = messages.AddProgress("Checking limits...");
    messages.SetLineStatus("Connected");
    messages.RawData("never shown");
    messages.LiveLog("Database error with message:\nlock conflict");
    messages.RemoveProgress(token);
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST_F(OperatorMessagesTest, LiveLogTimeForm) {
  // The day has two digits and the month an English three-letter name, followed by a comma and the
  // time.
  EXPECT_EQ(FormatLiveLogTime(*common::ParseDateTime("2026-03-05 07:08:09")), "05 Mar, 07:08:09");
  EXPECT_EQ(FormatLiveLogTime(*common::ParseDateTime("2026-12-31 23:59:59")), "31 Dec, 23:59:59");
}

// Workers report at once; every message reaches the file and the sink whole.
TEST_F(OperatorMessagesTest, ManyThreadsReportAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Every token taken in a thread is removed there, so once all threads have joined the progress
    // text is empty.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int token = messages_.AddProgress("T" + std::to_string(t));
        messages_.LiveLog("worker " + std::to_string(t) + " message " + std::to_string(i));
        EXPECT_TRUE(messages_.RemoveProgress(token));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(messages_.ProgressText(), "");
  int live = 0;
  // rfind with position 0 matches only calls that begin with "live ".
  for (const std::string& call : sink_.Calls()) live += call.rfind("live ", 0) == 0;
  EXPECT_EQ(live, kThreads * kEach);
  const std::string file = ReadFile(dir_ / "errors.log");
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string line = "2026-03-05 07:08:09 worker " + std::to_string(t) + " message " +
                               std::to_string(i) + "\r\n";
      EXPECT_NE(file.find(line), std::string::npos) << line;
    }
  }
}

// --- questions ---

TEST_F(OperatorMessagesTest, HeadlessQuestionsTakeTheCallersDefaultAndLogIt) {
  // Each question is logged through messages_ as a live-log line naming its kind, its text and the
  // answer given; message boxes are answered OK.
  THeadlessQuestions questions(messages_);
  TFileQuestion archive{"Import archive", "Archives (*.dtz)|*.dtz", "/srv/archives", "", "dtz"};
  questions.Error("Archive file is corrupted!");
  questions.Warning("Access denied!");
  questions.Information("Archive created.");
  EXPECT_TRUE(questions.YesNo("Delete preset?", true));
  EXPECT_FALSE(questions.YesNo("Clear all data?", false));
  EXPECT_FALSE(questions.OkCancel("Reset limits?", false));
  // A default of nullopt answers a file question with Cancel, and a path answer is logged in
  // quotes.
  EXPECT_EQ(questions.OpenFile(archive, std::nullopt), std::nullopt);
  EXPECT_EQ(questions.SaveFile(archive, "/srv/archives/a.dtz"), "/srv/archives/a.dtz");
  EXPECT_EQ(questions.ChooseFolder({"Folder", "", "", "", ""}, "/tmp"), "/tmp");
  const std::string prefix = "live 2026-03-05 07:08:09|Question (";
  EXPECT_EQ(sink_.Calls(), (std::vector<std::string>{
                               prefix + "error): Archive file is corrupted! - answered: OK",
                               prefix + "warning): Access denied! - answered: OK",
                               prefix + "information): Archive created. - answered: OK",
                               prefix + "yes/no): Delete preset? - answered: Yes",
                               prefix + "yes/no): Clear all data? - answered: No",
                               prefix + "OK/cancel): Reset limits? - answered: Cancel",
                               prefix + "open file): Import archive - answered: Cancel",
                               prefix + "save file): Import archive - answered: \"/srv/archives/a.dtz\"",
                               prefix + "choose folder): Folder - answered: \"/tmp\"",
                           }));
}

TEST(ScriptedQuestionsTest, AnswersInOrderAndCountsWhatTheScriptDidNotExpect) {
  // The answers are used in order, only by questions that take an answer: Warning uses none, YesNo
  // takes true and OpenFile takes the path.
  TScriptedQuestions questions({true, std::optional<std::string>("/data/x.dtz"), false});
  questions.Warning("Not enough money!");
  EXPECT_TRUE(questions.YesNo("Block extension 101?", false));
  EXPECT_EQ(questions.OpenFile({"Open", "", "", "", ""}, std::nullopt), "/data/x.dtz");
  // The script says false, but a path question comes: the default answers.
  EXPECT_EQ(questions.SaveFile({"Save", "", "", "x", "dtz"}, "/def"), "/def");
  EXPECT_EQ(questions.Mismatches(), 1);
  EXPECT_FALSE(questions.OkCancel("Proceed?", true));
  // The list is now empty, so the default answers and the second mismatch is counted.
  EXPECT_TRUE(questions.YesNo("Script used up?", true));
  EXPECT_EQ(questions.Mismatches(), 2);
  EXPECT_EQ(questions.AnswersLeft(), 0u);

  // Asked records every question, message boxes included, with its kind and text; for file
  // questions the text is the title.
  const auto asked = questions.Asked();
  ASSERT_EQ(asked.size(), 6u);
  const std::pair<TQuestionKind, std::string> expected[] = {
      {TQuestionKind::kWarning, "Not enough money!"}, {TQuestionKind::kYesNo, "Block extension 101?"},
      {TQuestionKind::kOpenFile, "Open"},             {TQuestionKind::kSaveFile, "Save"},
      {TQuestionKind::kOkCancel, "Proceed?"},         {TQuestionKind::kYesNo, "Script used up?"},
  };
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].kind, expected[i].first) << i;
    EXPECT_EQ(asked[i].text, expected[i].second) << i;
  }
  // The full file question is kept with the record, so its default extension can be read back.
  EXPECT_EQ(asked[3].file.defaultExtension, "dtz");
}

}  // namespace
}  // namespace runtime
