// A call inserter on a real database file: the database, a main connection
// with its settings store, an executor on a real Qt event loop, operator
// messages recorded, limit management recorded, and helpers that read what
// reached the database.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/Inserter.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/db/TempDatabase.h"
#include "tests/support/EventLoop.h"

namespace calls::test {

inline void StartQt() {
  static int argc = 1;
  static char name[] = "InserterTest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

using dttest::LoopUntil;

class TRecordingBlocker final : public ILimitBlocker {
 public:
  bool ExtensionBlockingOn() const override { return extensionBlocking; }
  bool CodeBlockingOn() const override { return codeBlocking; }
  void BlockExtension(const std::string& code) override { requests.push_back("extension " + code); }
  void BlockPinCode(const std::string& code, bool eraseList) override {
    requests.push_back("pin " + code + (eraseList ? " erase" : ""));
  }
  bool extensionBlocking = true;
  bool codeBlocking = true;
  std::vector<std::string> requests;  // main thread only
};

// A call ending on 17 March 2026 n minutes after 10:00, with a phone number
// that orders the rows by n; its call string is "call <n>\r\n".
inline TCallData MakeCall(int n, std::optional<std::string> extension,
                          std::optional<std::string> pinCode = std::nullopt) {
  TCallData call;
  call.DateTime = *common::EncodeDateTime({2026, 3, 17, 10, 0, 0, 0}) + n / 1440.0;
  call.Duration = 60;
  call.Phone = "0888" + std::to_string(100000 + n);
  call.Extension = std::move(extension);
  call.PinCode = std::move(pinCode);
  call.RawString = "call " + std::to_string(n) + "\r\n";
  return call;
}

inline const char* const kTwoPerCallScript = "if\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n";

class TInserterRig {
 public:
  TInserterRig()
      : main(temp.Connect()), query(temp.Connect()), dump(temp.Folder() / "dump") {
    StartQt();
    std::filesystem::create_directories(dump);
    messages.AddSink(&sink);
    executor.emplace(&messages);
    settings.emplace(main);
  }
  ~TInserterRig() {
    inserter.reset();
    settings.reset();
    executor.reset();
    messages.RemoveSink(&sink);
  }
  TInserterRig(const TInserterRig&) = delete;
  TInserterRig& operator=(const TInserterRig&) = delete;

  TIDM& Make(IEventScheduler& events) {
    inserter = std::make_unique<TIDM>(TInserterLinks{.mainDatabase = main,
                                                     .scheduler = events,
                                                     .messages = messages,
                                                     .settings = &*settings,
                                                     .blocker = &blocker,
                                                     .dumpFolder = dump.string()});
    return *inserter;
  }
  TIDM& Make() { return Make(scheduler); }

  // Every row of the query, fields joined by "|", a null as \N; read in a
  // transaction of its own, so it shows what is committed.
  std::vector<std::string> Rows(std::string_view sql) {
    db::TTransaction transaction(query, db::kReadCommitted);
    db::TStatement statement(transaction, sql);
    statement.Execute();
    std::vector<std::string> rows;
    while (statement.Fetch()) {
      std::string row;
      for (int i = 0; i < statement.FieldCount(); ++i) {
        row += (i ? "|" : "") +
               (db::IsNull(statement.Field(i)) ? std::string("\\N") : db::AsString(statement.Field(i)));
      }
      rows.push_back(row);
    }
    transaction.Commit();
    return rows;
  }
  std::size_t CallCount() { return Rows("select 1 from CALL").size(); }
  void Execute(std::string_view sql) {
    db::TTransaction transaction(query, db::kReadCommitted);
    db::ExecuteImmediate(transaction, sql);
    transaction.Commit();
  }
  // What the inserter wrote to "invalid.txt", without the time stamp and
  // the file's "Log created" line.
  std::string InvalidText() const {
    const std::string text = ReadFile(dump / "invalid.txt");
    const std::size_t created = text.find("\r\n");
    if (created == std::string::npos) return {};
    // Each write that starts a line carries "yyyy-mm-dd hh:nn:ss ".
    return text.substr(created + 2 + 20);
  }

  dbtest::TTempDatabase temp;
  db::TDatabase main;
  db::TDatabase query;
  std::filesystem::path dump;
  runtime::TOperatorMessages messages;
  TRecordingSink sink;
  std::optional<runtime::TExecutor> executor;
  std::optional<runtime::TIBIniFile> settings;
  TFakeScheduler scheduler;
  TRecordingBlocker blocker;
  std::unique_ptr<TIDM> inserter;
};

}  // namespace calls::test
