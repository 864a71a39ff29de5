// Finishing the day files at start-up: from the place the last stored batch
// recorded on, through a later day file, each call once.
#include "calls/CaptureRecovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "calls/Inserter.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/db/TempDatabase.h"

namespace calls {
namespace {

namespace fs = std::filesystem;

// Renders call n through the default call-string schema as one raw line: dated 2026-11-03 plus n
// minutes (n/1440 of a day), 60 s long, extension 201, and a phone of "08" followed by 10000000+n,
// so n=10 gives "0810000010" and each n gives its own number.
std::string Line(int n) {
  TCallString schema;
  schema.LoadSchema(kDefaultCallStringSchema);
  TCallData call;
  call.DateTime = *common::EncodeDate(2026, 11, 3) + n / 1440.0;
  call.Duration = 60;
  call.Phone = "08" + std::to_string(10000000 + n);
  call.Extension = "201";
  return schema.Render(call);
}

// The writer's first line of a day file: it counts in stored places but never in replayed bytes or
// calls.
constexpr const char* kHeader = "2026-11-03 08:00:00 Log created\r\n";

// Reads the phones of all stored calls sorted, so the checks do not depend on insertion order and
// a call stored twice shows as a repeated entry.
std::vector<std::string> StoredPhones(db::TDatabase& database) {
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement select(tr, "select TEL_NUMBER from CALL order by TEL_NUMBER");
  select.Execute();
  std::vector<std::string> phones;
  while (select.Fetch()) phones.push_back(db::AsString(select.Field(0)));
  return phones;
}

// A scheduler that drops every request and cancel, so no timed work runs during recovery and the
// results depend only on the day files.
class TNoEvents final : public IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

TEST(CaptureRecoveryTest, TheRestOfTheDayFilesIsStoredOnceFromThePlaceOfTheLastBatch) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  const fs::path dump = temp.Folder() / "dump";
  fs::create_directories(dump);
  // Yesterday: calls 0-9 stored, the run died with 10 and 11 unstored and
  // noise after them; today's file goes on with 12 and a half line.
  std::string yesterday = kHeader;
  for (int n = 0; n < 10; ++n) yesterday += Line(n);
  // place is the byte offset right after call 9, where a batch ending there would have recorded
  // it; everything after it is unstored.
  const std::uint64_t place = yesterday.size();
  // The noise between calls 10 and 11 must be skipped by the scan without losing 11.
  yesterday += Line(10) + "#noise#" + Line(11);
  std::ofstream(dump / "2026_11_03.txt", std::ios::binary) << yesterday;
  // Today's file ends with only the first 40 bytes of call 13, a line the recovery cannot finish.
  std::ofstream(dump / "2026_11_04.txt", std::ios::binary) << kHeader << Line(12) << Line(13).substr(0, 40);
  // Named for a day before the stored place's file, so recovery does not read it; the phone of
  // call 99 must not appear.
  std::ofstream(dump / "2026_11_02.txt", std::ios::binary) << kHeader << Line(99);  // long finished
  {
    db::TTransaction tr(database, db::kReadCommitted);
    // The stored place names yesterday's file and the offset inside it; recovery begins there.
    StoreCapturePosition(tr, {"2026_11_03.txt", place});
    tr.Commit();
  }

  // Builds a fresh inserter and processor on every call, so the second run shares nothing with the
  // first but the database and the dump folder.
  const auto recover = [&] {
    runtime::TOperatorMessages messages;
    TNoEvents events;
    TIDM inserter({.mainDatabase = database,
                   .scheduler = events,
                   .messages = messages,
                   .settings = nullptr,
                   .blocker = nullptr,
                   .dumpFolder = dump.string(),
                   .capturePosition = true});
    test::TFakeReceivers receivers;
    // The posting lambda runs work at once on the caller's thread, so the whole recovery is
    // synchronous.
    TInputBufferMonitor monitor(1, 1, receivers, [](std::function<void()> work) { work(); });
    test::TFakeSystemTime clock;
    TCallStreamProcessor processor({.monitor = monitor,
                                    .receivers = receivers,
                                    .consumer = inserter,
                                    .scheduler = events,
                                    .systemTime = clock,
                                    .messages = messages,
                                    .postToMain = [](std::function<void()> work) { work(); },
                                    .storeSchemaText = {},
                                    .serveWhileStopping = {}},
                                   {.dumpFolder = dump.string()});
    // A 1 KB buffer: the files go through it in many pieces.
    return RecoverDayFiles(database, dump, processor, inserter);
  };
  const TRecoveryResult first = recover();
  EXPECT_EQ(first.calls, 3);
  // Bytes counted: yesterday's tail after place (call 10, the noise, call 11) plus today's file
  // without its header line, that is call 12 and the 40-byte half line.
  EXPECT_EQ(first.bytes, yesterday.size() - place + Line(12).size() + 40);
  // Calls 0-9 were never replayed and call 99 was never read; 10, 11 and 12 appear once each.
  EXPECT_EQ(StoredPhones(database), (std::vector<std::string>{"0810000010", "0810000011", "0810000012"}));
  {
    db::TTransaction tr(database, db::kReadCommitted);
    // The new place is the end of call 12 in today's file, not the end of the file: the half line
    // stays unconsumed for a later run.
    EXPECT_EQ(LoadCapturePosition(tr),
              (TDayFilePosition{"2026_11_04.txt", std::string(kHeader).size() + Line(12).size()}));
  }

  // Started again at once: only the half line is left, nothing is stored twice.
  const TRecoveryResult second = recover();
  // The second run resumes at that place, reads just the 40 half-line bytes, finds no call and
  // stores nothing.
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(second.bytes, 40u);
  EXPECT_EQ(StoredPhones(database).size(), 3u);
}

TEST(CaptureRecoveryTest, ADatabaseWithoutAPlaceStartsAtTheEndOfTodaysFile) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  const fs::path dump = temp.Folder() / "dump";
  fs::create_directories(dump);
  // The file is named for the real current day, so recovery treats it as today's file.
  const std::string today = DayFileName(common::Today());
  std::ofstream(dump / today, std::ios::binary) << kHeader << Line(1) << Line(2);
  runtime::TOperatorMessages messages;
  TNoEvents events;
  TIDM inserter({.mainDatabase = database, .scheduler = events, .messages = messages,
                 .settings = nullptr, .blocker = nullptr, .dumpFolder = dump.string(),
                 .capturePosition = true});
  test::TFakeReceivers receivers;
  TInputBufferMonitor monitor(64, 32, receivers, [](std::function<void()> work) { work(); });
  test::TFakeSystemTime clock;
  TCallStreamProcessor processor({.monitor = monitor, .receivers = receivers, .consumer = inserter,
                                  .scheduler = events, .systemTime = clock, .messages = messages,
                                  .postToMain = [](std::function<void()> work) { work(); },
                                  .storeSchemaText = {}, .serveWhileStopping = {}},
                                 {.dumpFolder = dump.string()});
  // History from before this database is not imported.
  EXPECT_EQ(RecoverDayFiles(database, dump, processor, inserter).calls, 0);
  EXPECT_TRUE(StoredPhones(database).empty());
  db::TTransaction tr(database, db::kReadCommitted);
  // Although nothing was stored, a place is written: today's file at its full size, the header
  // plus both lines, so the next start resumes after them.
  EXPECT_EQ(LoadCapturePosition(tr), (TDayFilePosition{today, std::string(kHeader).size() + 2 * Line(1).size()}));
}

}  // namespace
}  // namespace calls
