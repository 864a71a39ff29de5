// A modem driver on a real database and a modem played by the test on a
// pseudo-terminal pair: the modem answers the init, recover and stop lines
// with "OK" and each dial line with the next scripted answer ("" = silence).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pbx/CodeDescriber.h"
#include "pbx/ModemDM.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/db/TempDatabase.h"
#include "tests/support/EventLoop.h"

namespace pbx::test {

using dttest::LoopUntil;

inline void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The modem end of the line: collects the lines the driver sends and answers them.
class TSimulatedModem {
 public:
  explicit TSimulatedModem(calls::testing::TPseudoTerminal& line)
      : line_(line) {
    // Polled: the master end reports a hang-up whenever the driver has the
    // port closed, which would wake a notifier without end.
    QObject::connect(&poll_, &QTimer::timeout, [this] { Read(); });
    poll_.start(5);
  }

  std::deque<std::string> dialAnswers;  // one per dial line; "" is silence
  std::string okAnswer = "OK\r\n";       // to init, recover and stop lines
  bool answerInit = true;
  std::vector<std::string> lines;       // every line received, without CR LF
  std::string received;                 // every byte received

  int Count(std::string_view prefix) const {
    int n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> Dialled() const {
    std::vector<std::string> dialled;
    for (const std::string& line : lines) {
      if (line.rfind("atdt", 0) == 0) dialled.push_back(line.substr(4));
    }
    return dialled;
  }

 private:
  void Read() {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(line_.Master(), buffer, sizeof buffer)) > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      received.append(buffer, static_cast<size_t>(n));
    }
    std::size_t end;
    while ((end = pending_.find("\r\n")) != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      lines.push_back(line);
      Answer(line);
    }
  }
  void Answer(const std::string& line) {
    if (line.rfind("atdt", 0) == 0) {
      std::string answer;
      if (!dialAnswers.empty()) {
        answer = dialAnswers.front();
        dialAnswers.pop_front();
      }
      if (!answer.empty()) line_.Send(answer + "\r\n");
    } else if (line == "atx3" && !answerInit) {
      // silent
    } else {
      line_.Send(okAnswer);
    }
  }

  calls::testing::TPseudoTerminal& line_;
  QTimer poll_;
  std::string pending_;
};

class TModemRig {
 public:
  TModemRig() : main(temp.Connect()), query(temp.Connect()), logs(temp.Folder() / "logs") {
    calls::testing::TestApp();
    std::filesystem::create_directories(logs);
    messages.AddSink(&sink);
    settings.emplace(main);
    settings->SetAutoUpdate(true);
    // Quick timings; the line is a pseudo-terminal without status lines.
    Set("terminal", line.SlavePath() + ",9600,3,0,0,0,0,0,-1");
    Set("queue_halted", "0");
    Set("connect_delay", "20");
    Set("roger_timeout", "500");
    Set("answer_timeout", "600");
    Set("recover_delay", "60");
  }
  ~TModemRig() {
    modem.reset();
    settings.reset();
    messages.RemoveSink(&sink);
  }

  void Set(const std::string& key, const std::string& value) { settings->WriteString("Modem", key, value); }

  TModemDM& Make() {
    modem = std::make_unique<TModemDM>(
        TCDMLinks{.database = main, .settings = *settings, .messages = messages, .describer = describer,
                  .questions = nullptr, .logFolder = logs.string()});
    return *modem;
  }
  // Shut-down and start-up again on the same database.
  TModemDM& Restart() {
    modem->SaveQueue();
    modem.reset();
    return Make();
  }

  std::vector<std::string> Rows(std::string_view sql) {
    db::TTransaction transaction(query, db::kReadCommitted);
    db::TStatement statement(transaction, sql);
    statement.Execute();
    std::vector<std::string> rows;
    while (statement.Fetch()) rows.push_back(db::AsString(statement.Field(0)));
    transaction.Commit();
    return rows;
  }
  void Execute(std::string_view sql) {
    db::TTransaction transaction(query, db::kReadCommitted);
    db::ExecuteImmediate(transaction, sql);
    transaction.Commit();
  }
  std::string CommandsLog() const {
    std::ifstream in(logs / "commands.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool LiveLogHas(std::string_view text) const {
    for (const std::string& message : sink.LiveLog()) {
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int LiveLogCount(std::string_view text) const {
    int n = 0;
    for (const std::string& message : sink.LiveLog()) n += message.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> QueuedCommands() const {
    std::vector<std::string> commands;
    for (const TQueueEntry& entry : modem->Queue()) commands.push_back(entry.command + " " + std::to_string(entry.retries));
    return commands;
  }

  dbtest::TTempDatabase temp;
  db::TDatabase main;
  db::TDatabase query;
  std::filesystem::path logs;
  calls::testing::TPseudoTerminal line;
  runtime::TOperatorMessages messages;
  calls::test::TRecordingSink sink;
  std::optional<runtime::TIBIniFile> settings;
  TDatabaseDescriber describer{main};
  std::unique_ptr<TModemDM> modem;
};

}  // namespace pbx::test
