#include "calls/Inserter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "runtime/SchedulerThread.h"
#include "tests/calls/InserterFixture.h"

namespace calls::test {
namespace {

using Rows = std::vector<std::string>;

// 17 March 2026 12:00, the clock of every test here.
const common::TDateTime kNow = *common::EncodeDateTime({2026, 3, 17, 12, 0, 0, 0});

class InserterTest : public ::testing::Test {
 protected:
  common::TFixedClock clock_{kNow};
  common::TScopedClock scopedClock_{clock_};
  TInserterRig rig_;
};

TEST_F(InserterTest, WritesFiveCallsAtOnceAndFewerWhenTheirEventFires) {
  TIDM& inserter = rig_.Make();
  for (int n = 1; n <= 4; ++n) inserter.Append(MakeCall(n, "201"));
  EXPECT_EQ(rig_.CallCount(), 0u);
  EXPECT_EQ(inserter.PendingCount(), 4);
  // Scheduled once, by the first pending call, 5 s ahead.
  EXPECT_EQ(rig_.scheduler.ScheduledCount(kFlushCallsEvent), 1);
  EXPECT_EQ(rig_.scheduler.PendingMs(kFlushCallsEvent), 5000);

  inserter.Append(MakeCall(5, "201"));
  EXPECT_EQ(rig_.CallCount(), 5u);
  EXPECT_EQ(inserter.PendingCount(), 0);
  // The event still pending finds nothing to write.
  EXPECT_TRUE(rig_.scheduler.Fire(kFlushCallsEvent));
  EXPECT_EQ(rig_.CallCount(), 5u);

  // The next batch schedules its own event, which writes what is pending.
  inserter.Append(MakeCall(6, "201"));
  inserter.Append(MakeCall(7, "201"));
  EXPECT_EQ(rig_.scheduler.ScheduledCount(kFlushCallsEvent), 2);
  EXPECT_TRUE(rig_.scheduler.Fire(kFlushCallsEvent));
  EXPECT_EQ(rig_.Rows("select TEL_NUMBER from CALL order by TEL_NUMBER"),
            (Rows{"0888100001", "0888100002", "0888100003", "0888100004", "0888100005",
                  "0888100006", "0888100007"}));
  EXPECT_EQ(inserter.StoredCount(), 7);
}

TEST_F(InserterTest, TheSchedulerThreadWritesPendingCallsWhenTheirIntervalHasPassed) {
  runtime::TSchedulerThread schedulerThread;
  schedulerThread.Start();
  TSchedulerEvents events(schedulerThread);
  rig_.settings->WriteInteger("Inserter", "max_interval", 3);
  TIDM& inserter = rig_.Make(events);
  inserter.Append(MakeCall(1, "201"));
  inserter.Append(MakeCall(2, "201"));

  // The clock stands still: the event is not due, however long we wait.
  LoopUntil([] { return false; }, 1500);
  EXPECT_EQ(rig_.CallCount(), 0u);

  clock_.Advance(3);
  schedulerThread.Recheck();
  EXPECT_TRUE(LoopUntil([&] { return rig_.CallCount() == 2; }));
  EXPECT_EQ(inserter.PendingCount(), 0);
  rig_.inserter.reset();
  EXPECT_TRUE(schedulerThread.Stop(5000));
}

TEST_F(InserterTest, NewCodesAreRegisteredWithTheDefaultsAndKnownOnesStayAsTheyAre) {
  rig_.Execute("insert into GROUPS (NAME) values ('Front')");
  rig_.Execute(
      "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
      "LAST_RESET) values ('216', 'Reception', 'Front', 12, 50, 30, 46000)");
  TIDM& inserter = rig_.Make();
  inserter.Append(MakeCall(1, "215", "4711"));
  inserter.Append(MakeCall(2, "216"));
  inserter.Append(MakeCall(3, std::nullopt));  // nothing to register
  inserter.Flush();

  const std::string now = db::AsString(db::TValue(kNow));
  EXPECT_EQ(rig_.Rows("select CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                      "LAST_RESET from EXTENSION order by CODE"),
            (Rows{"215|Noname extension|<New>|0|100|7|" + now, "216|Reception|Front|12|50|30|46000"}));
  EXPECT_EQ(rig_.Rows("select CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                      "LAST_RESET from PIN_CODE"),
            (Rows{"4711|Noname pin code|<New>|0|100|7|" + now}));
  EXPECT_EQ(rig_.Rows("select TEL_NUMBER, EXT_CODE, EXT_NAME, EXT_GROUP, PIN_CODE, PIN_NAME "
                      "from CALL order by TEL_NUMBER"),
            (Rows{"0888100001|215|Noname extension|<New>|4711|Noname pin code",
                  "0888100002|216|Reception|Front|\\N|\\N", "0888100003|\\N|\\N|\\N|\\N|\\N"}));
  EXPECT_TRUE(rig_.sink.LiveLog().empty());
}

TEST_F(InserterTest, EveryStoredFieldReachesItsColumnAndPbxBytesBecomeCharacters) {
  TIDM& inserter = rig_.Make();
  TCallData call = MakeCall(1, "201", "99");
  call.Duration = 75;
  call.Phone = "00\xE9" "1";  // a byte above 127 from the PBX
  call.Pulses = 4;
  call.Circuit = 23;
  call.Trunk = 85;
  call.CallType = "A";
  inserter.Append(call);
  TCallData bare = MakeCall(2, std::nullopt);
  bare.Duration.reset();
  bare.Phone.reset();
  inserter.Append(bare);
  inserter.Flush();
  const std::string day1 = db::AsString(db::TValue(call.DateTime));
  const std::string day2 = db::AsString(db::TValue(bare.DateTime));
  EXPECT_EQ(rig_.Rows("select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, "
                      "PULSES, CIRCUIT, TRUNK, CALL_TYPE from CALL order by DATETIME"),
            (Rows{day1 + "|75|00\xC3\xA9" "1|\\N|\\N|201|99|4|23|85|A",
                  day2 + "|\\N|\\N|\\N|\\N|\\N|\\N|\\N|\\N|\\N|\\N"}));
}

// Extension 201 and PIN code 1234 start with 50 left; each call costs 2 before
// tax (0.4 VAT) when the script prices it.
TEST_F(InserterTest, ChargesFollowTheChargingModes) {
  struct TCase {
    const char* name;
    int extensionCharging;
    bool codeCharging;
    bool withPinCode;
    bool priced;
    double extensionLeft;
    double pinCodeLeft;
  };
  const TCase cases[] = {
      {"mode 0 never charges the extension", 0, true, false, true, 50, 50},
      {"mode 0, the PIN code still pays", 0, true, true, true, 50, 48},
      {"mode 1 charges the extension without a PIN code", 1, true, false, true, 48, 50},
      {"mode 1 with a PIN code charges only the code", 1, true, true, true, 50, 48},
      {"mode 1 with a PIN code and code charging off charges nobody", 1, false, true, true, 50, 50},
      {"mode 2 charges both", 2, true, true, true, 48, 48},
      {"mode 2 with code charging off charges the extension", 2, false, true, true, 48, 50},
      {"an unpriced call charges nothing", 2, true, true, false, 50, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.Execute("delete from CALL");
    rig_.Execute("delete from EXTENSION");
    rig_.Execute("delete from PIN_CODE");
    rig_.Execute("delete from GROUPS");
    rig_.Execute("insert into GROUPS (NAME) values ('Staff')");
    rig_.Execute(
        "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
        "LAST_RESET) values ('201', 'Sales', 'Staff', 50, 100, 7, 46000)");
    rig_.Execute(
        "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
        "LAST_RESET, COR, OLDCOR, FULL_CODE) values ('1234', 'Ann', 'Staff', 50, 100, 7, 46000, "
        "-1, -1, '')");
    rig_.Execute(std::string("update SCRIPT set TEXT = '") + (c.priced ? kTwoPerCallScript : "") +
                 "' where NAME = 'Tariff'");
    TIDM& inserter = rig_.Make();
    inserter.SetExtensionCharging(c.extensionCharging);
    inserter.SetCodeCharging(c.codeCharging);
    inserter.Append(MakeCall(1, "201", c.withPinCode ? std::optional<std::string>("1234") : std::nullopt));
    inserter.Flush();
    EXPECT_EQ(rig_.Rows("select RAW_CHARGE, VAT from CALL"),
              (Rows{c.priced ? "2|0.4" : "\\N|\\N"}));
    EXPECT_EQ(rig_.Rows("select MONEY_LEFT from EXTENSION"),
              (Rows{db::AsString(db::TValue(c.extensionLeft))}));
    EXPECT_EQ(rig_.Rows("select MONEY_LEFT from PIN_CODE"),
              (Rows{db::AsString(db::TValue(c.pinCodeLeft))}));
    EXPECT_TRUE(rig_.blocker.requests.empty());
    rig_.inserter.reset();
  }
}

TEST_F(InserterTest, AChargeThatExhaustsALimitAsksForABlockWhenAutomaticBlockingIsOn) {
  rig_.Execute("insert into GROUPS (NAME) values ('Staff')");
  rig_.Execute("update SCRIPT set TEXT = '" + std::string(kTwoPerCallScript) + "'");
  rig_.Execute(
      "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
      "LAST_RESET) values ('201', 'Sales', 'Staff', 3, 100, 7, 46000)");
  rig_.Execute(
      "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
      "LAST_RESET, COR, OLDCOR, FULL_CODE) values ('1234', 'Ann', 'Staff', 3, 100, 7, 46000, -1, "
      "-1, '')");
  TIDM& inserter = rig_.Make();
  inserter.SetExtensionCharging(2);
  inserter.Append(MakeCall(1, "201", "1234"));  // 3 -> 1: no block
  inserter.Append(MakeCall(2, "201", "1234"));  // 1 -> -1: block both
  inserter.Flush();
  EXPECT_EQ(rig_.blocker.requests, (Rows{"extension 201", "pin 1234"}));

  // With automatic blocking off the money still goes, but nobody is blocked.
  rig_.blocker.requests.clear();
  rig_.blocker.extensionBlocking = false;
  rig_.blocker.codeBlocking = false;
  inserter.Append(MakeCall(3, "201", "1234"));
  inserter.Flush();
  EXPECT_TRUE(rig_.blocker.requests.empty());
  EXPECT_EQ(rig_.Rows("select MONEY_LEFT from EXTENSION union all select MONEY_LEFT from PIN_CODE"),
            (Rows{"-3", "-3"}));
}

// A code such as "1\rATZ\r" in the call stream must never be charged:
// exhausted, its block command would carry the CR to the modem. The call is
// stored with the code as it came; the code is registered (calls refer to
// the directory) without a money limit, so it is never blocked or unblocked.
TEST_F(InserterTest, CodesWithControlCharactersAreStoredButNeverChargedOrBlocked) {
  rig_.Execute("update SCRIPT set TEXT = '" + std::string(kTwoPerCallScript) + "'");
  TIDM& inserter = rig_.Make();
  inserter.SetExtensionCharging(2);
  inserter.SetCodeCharging(true);
  // One by one, and in a backlog, whose calls are stored many per statement.
  for (const bool backlog : {false, true}) {
    SCOPED_TRACE(backlog ? "backlog" : "one by one");
    rig_.Execute("delete from CALL");
    rig_.Execute("delete from EXTENSION");
    rig_.Execute("delete from PIN_CODE");
    rig_.blocker.requests.clear();
    inserter.SetBacklog(backlog);
    inserter.Append(MakeCall(1, "1\rATZ\r", "12\x7f"));
    inserter.Append(MakeCall(2, "7\x1b", "4711"));
    inserter.Append(MakeCall(3, "201", std::string("9\t9")));
    for (int n = 4; backlog && n < 4 + static_cast<int>(kStoreBlockCalls); ++n) inserter.Append(MakeCall(n, "202"));
    inserter.Flush();

    const Rows calls = rig_.Rows("select EXT_CODE, PIN_CODE from CALL order by TEL_NUMBER");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Rows(calls.begin(), calls.begin() + 3), (Rows{"1\rATZ\r|12\x7f", "7\x1b|4711", "201|9\t9"}));
    EXPECT_EQ(rig_.Rows("select CODE, MONEY_LEFT, MONEY_LIMIT from EXTENSION where CODE <> '202' order by CODE"),
              (Rows{"1\rATZ\r|0|0", "201|-2|100", "7\x1b|0|0"}));
    EXPECT_EQ(rig_.Rows("select CODE, MONEY_LEFT, MONEY_LIMIT from PIN_CODE order by CODE"),
              (Rows{"12\x7f|0|0", "4711|-2|100", "9\t9|0|0"}));
    // New codes start with nothing left: the plain ones are charged and blocked.
    const Rows requests(rig_.blocker.requests.begin(),
                        rig_.blocker.requests.begin() + std::min<std::size_t>(2, rig_.blocker.requests.size()));
    EXPECT_EQ(requests, (Rows{"pin 4711", "extension 201"}));
    for (const std::string& request : rig_.blocker.requests) {
      EXPECT_TRUE(request == "pin 4711" || request == "extension 201" || request == "extension 202") << request;
    }
  }
  EXPECT_TRUE(rig_.sink.LiveLog().empty());
}

TEST_F(InserterTest, ARefusedCallInABatchOfFiveLeavesTheOtherFourStored) {
  TIDM& inserter = rig_.Make();
  for (int n = 1; n <= 5; ++n) {
    TCallData call = MakeCall(n, "20" + std::to_string(n));
    if (n == 3) call.Phone = std::string(25, '7');  // TEL_NUMBER holds 20
    inserter.Append(call);
  }
  EXPECT_EQ(rig_.Rows("select EXT_CODE from CALL order by EXT_CODE"),
            (Rows{"201", "202", "204", "205"}));
  // What the failing call wrote before the insert stays.
  EXPECT_EQ(rig_.Rows("select CODE from EXTENSION where CODE = '203'"), (Rows{"203"}));
  EXPECT_EQ(rig_.InvalidText(), "call 3\r\n");
  const Rows messages = rig_.sink.LiveLog();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Database error with message:\n", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("truncation"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].substr(messages[0].size() - 9), "\ncall 3\r\n");
  EXPECT_EQ(inserter.StoredCount(), 4);
}

TEST_F(InserterTest, ChangingTheCapacityOrIntervalWritesThePendingCallsFirst) {
  TIDM& inserter = rig_.Make();
  for (int n = 1; n <= 3; ++n) inserter.Append(MakeCall(n, "201"));
  inserter.SetCapacity(2);
  EXPECT_EQ(rig_.CallCount(), 3u);
  EXPECT_EQ(inserter.Capacity(), 2);
  inserter.Append(MakeCall(4, "201"));
  EXPECT_EQ(rig_.CallCount(), 3u);
  inserter.Append(MakeCall(5, "201"));  // the new capacity is reached
  EXPECT_EQ(rig_.CallCount(), 5u);

  inserter.Append(MakeCall(6, "201"));
  inserter.SetInterval(9);
  EXPECT_EQ(rig_.CallCount(), 6u);
  inserter.Append(MakeCall(7, "201"));
  EXPECT_EQ(rig_.scheduler.PendingMs(kFlushCallsEvent), 9000);
}

TEST_F(InserterTest, SettingsAreReadAtCreationKeptInRangeAndWrittenBackAtDestruction) {
  rig_.settings->WriteInteger("Inserter", "extension_charging", 2);
  rig_.settings->WriteBool("Inserter", "code_charging", false);
  rig_.settings->WriteInteger("Inserter", "max_record_count", 0);
  rig_.settings->WriteInteger("Inserter", "max_interval", 40000);
  rig_.settings->WriteInteger("Prices", "vat", 100);
  TIDM& inserter = rig_.Make();
  const TInserterSettings read = inserter.Settings();
  EXPECT_EQ(read.extensionCharging, 2);
  EXPECT_FALSE(read.codeCharging);
  EXPECT_EQ(read.maxRecordCount, 1);
  EXPECT_EQ(read.maxInterval, 32000);
  EXPECT_EQ(read.vatPerMille, 100);

  inserter.SetCapacity(7);
  inserter.SetExtensionCharging(0);
  rig_.inserter.reset();
  EXPECT_EQ(rig_.settings->ReadInteger("Inserter", "max_record_count", -1), 7);
  EXPECT_EQ(rig_.settings->ReadInteger("Inserter", "extension_charging", -1), 0);
  EXPECT_EQ(rig_.settings->ReadInteger("Inserter", "max_interval", -1), 32000);
  EXPECT_FALSE(rig_.settings->ReadBool("Inserter", "code_charging", true));

  // Nothing stored: the defaults.
  rig_.settings->EraseSection("Inserter");
  rig_.settings->EraseSection("Prices");
  const TInserterSettings defaults = rig_.Make().Settings();
  EXPECT_EQ(defaults.extensionCharging, 1);
  EXPECT_TRUE(defaults.codeCharging);
  EXPECT_EQ(defaults.maxRecordCount, 5);
  EXPECT_EQ(defaults.maxInterval, 5);
  EXPECT_EQ(defaults.vatPerMille, 200);
}

TEST_F(InserterTest, TheStoredScriptPricesCallsAndAnAppliedOneIsSavedInItsCanonicalForm) {
  rig_.Execute("insert into SCRIPT (NAME, TEXT) values ('Other', 'kept')");
  rig_.Execute("update SCRIPT set TEXT = '" + std::string(kTwoPerCallScript) +
               "' where NAME = 'Tariff'");
  TIDM& inserter = rig_.Make();
  EXPECT_EQ(inserter.LoadTariffScript(), kTwoPerCallScript);
  inserter.Append(MakeCall(1, "201"));

  inserter.ApplyTariffScript("{cheap}if phon: 088; then rawcharge = 0.5; endif");
  const std::string canonical = "{ cheap }\r\nif\r\nthen\r\n  rawcharge = 0.5;\r\nendif\r\n\r\n";
  EXPECT_EQ(inserter.LoadTariffScript(), canonical);
  EXPECT_EQ(rig_.Rows("select NAME, TEXT from SCRIPT order by NAME"),
            (Rows{"Other|kept", "Tariff|" + canonical}));
  inserter.Append(MakeCall(2, "201"));

  // A script used for pricing only is not saved.
  inserter.UseTariffScript("");
  inserter.Append(MakeCall(3, "201"));
  inserter.Flush();
  EXPECT_EQ(rig_.Rows("select RAW_CHARGE, VAT from CALL order by TEL_NUMBER"),
            (Rows{"2|0.4", "0.5|0.1", "\\N|\\N"}));
  EXPECT_EQ(inserter.LoadTariffScript(), canonical);

  // A database without the row gets it.
  rig_.Execute("delete from SCRIPT where NAME = 'Tariff'");
  EXPECT_EQ(inserter.LoadTariffScript(), "");
  inserter.ApplyTariffScript(kTwoPerCallScript);
  EXPECT_EQ(inserter.LoadTariffScript(), std::string(kTwoPerCallScript) + "\r\n");
}

TEST_F(InserterTest, DestructionWritesThePendingCallsAndCancelsTheirEvent) {
  TIDM& inserter = rig_.Make();
  for (int n = 1; n <= 3; ++n) inserter.Append(MakeCall(n, "201"));
  ASSERT_TRUE(rig_.scheduler.PendingMs(kFlushCallsEvent));
  rig_.inserter.reset();
  EXPECT_EQ(rig_.CallCount(), 3u);
  EXPECT_FALSE(rig_.scheduler.PendingMs(kFlushCallsEvent));
}

TEST_F(InserterTest, AnEventThatFiresAfterDestructionDoesNothing) {
  // A callback already taken by the scheduler when the inserter went away.
  class TKeepingScheduler final : public IEventScheduler {
   public:
    void ScheduleIn(std::string_view, std::int64_t, std::function<void()> callback) override {
      kept = std::move(callback);
    }
    void Cancel(std::string_view) override {}
    std::function<void()> kept;
  } keeping;
  rig_.Make(keeping).Append(MakeCall(1, "201"));
  rig_.inserter.reset();
  ASSERT_TRUE(keeping.kept);
  keeping.kept();
  EXPECT_EQ(rig_.CallCount(), 1u);
}

TEST_F(InserterTest, WithoutAnExecutorAnotherThreadWritesTheBatchItself) {
  rig_.executor.reset();
  TIDM& inserter = rig_.Make();
  std::thread processor([&] {
    for (int n = 1; n <= 5; ++n) inserter.Append(MakeCall(n, "201"));
  });
  processor.join();
  EXPECT_EQ(rig_.CallCount(), 5u);
}


// Another writer holding the extension's row makes the database refuse the
// charge for now: the same answer a database that is away gives. The batch
// must wait whole, be tried again on a growing delay, and be stored and
// charged exactly once when the row is free.
TEST_F(InserterTest, ABatchTheDatabaseCannotTakeNowWaitsWholeAndIsStoredOnceLater) {
  TIDM& inserter = rig_.Make();
  inserter.UseTariffScript(kTwoPerCallScript);
  inserter.Append(MakeCall(0, "201"));
  inserter.Flush();
  db::TTransaction holder(rig_.query, db::kReadCommitted);
  db::ExecuteImmediate(holder, "update EXTENSION set MONEY_LEFT = MONEY_LEFT where CODE = '201'");

  for (int n = 1; n <= 5; ++n) inserter.Append(MakeCall(n, "201"));
  EXPECT_EQ(rig_.CallCount(), 1u);
  EXPECT_EQ(inserter.PendingCount(), 5);
  EXPECT_TRUE(inserter.DatabaseUnavailable());
  EXPECT_EQ(rig_.InvalidText(), "");
  for (const std::int64_t delay : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    EXPECT_EQ(rig_.scheduler.PendingMs(kFlushCallsEvent), delay);
    ASSERT_TRUE(rig_.scheduler.Fire(kFlushCallsEvent));
  }
  EXPECT_EQ(inserter.PendingCount(), 5);
  Rows lines = rig_.sink.LiveLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("The database is unavailable:\n", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - kCallsKeptText.size()), kCallsKeptText);

  holder.Commit();
  ASSERT_TRUE(rig_.scheduler.Fire(kFlushCallsEvent));
  EXPECT_FALSE(inserter.DatabaseUnavailable());
  EXPECT_EQ(rig_.Rows("select TEL_NUMBER from CALL order by TEL_NUMBER"),
            (Rows{"0888100000", "0888100001", "0888100002", "0888100003", "0888100004", "0888100005"}));
  EXPECT_EQ(rig_.Rows("select MONEY_LEFT from EXTENSION"), (Rows{"-12"}));
  lines = rig_.sink.LiveLog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "The database is back. Calls stored: 5");
  EXPECT_EQ(inserter.StoredCount(), 6);
  EXPECT_EQ(rig_.InvalidText(), "");

  // Storing goes on as before.
  for (int n = 6; n <= 10; ++n) inserter.Append(MakeCall(n, "201"));
  EXPECT_EQ(rig_.CallCount(), 11u);
}

// A full buffer while the database is away holds the appending thread (the
// processor), which tries again itself when a try is due; a stop lets it go.
TEST_F(InserterTest, AFullBufferHoldsTheAppendingThreadUntilTheDatabaseTakesTheBatchOrTheProgramStops) {
  TIDM& inserter = rig_.Make();
  inserter.UseTariffScript(kTwoPerCallScript);
  inserter.SetCapacity(2);
  inserter.Append(MakeCall(0, "201"));
  inserter.Flush();
  auto holder = std::make_unique<db::TTransaction>(rig_.query, db::kReadCommitted);
  db::ExecuteImmediate(*holder, "update EXTENSION set MONEY_LEFT = MONEY_LEFT where CODE = '201'");
  inserter.Append(MakeCall(1, "201"));
  inserter.Append(MakeCall(2, "201"));
  ASSERT_TRUE(inserter.DatabaseUnavailable());

  std::atomic<bool> returned{false};
  std::thread processor([&] {
    inserter.Append(MakeCall(3, "201"));
    returned.store(true);
  });
  // Its own try, a second after the first, fails too: it is still held.
  EXPECT_FALSE(LoopUntil([&] { return returned.load(); }, 1500));
  holder->Commit();
  EXPECT_TRUE(LoopUntil([&] { return returned.load(); }, 10000));
  processor.join();
  inserter.Flush();
  EXPECT_EQ(rig_.Rows("select TEL_NUMBER from CALL order by TEL_NUMBER"),
            (Rows{"0888100000", "0888100001", "0888100002", "0888100003"}));

  holder = std::make_unique<db::TTransaction>(rig_.query, db::kReadCommitted);
  db::ExecuteImmediate(*holder, "update EXTENSION set MONEY_LEFT = MONEY_LEFT where CODE = '201'");
  inserter.Append(MakeCall(4, "201"));
  inserter.Append(MakeCall(5, "201"));
  returned.store(false);
  std::thread held([&] {
    inserter.Append(MakeCall(6, "201"));
    returned.store(true);
  });
  inserter.StopWaiting();
  EXPECT_TRUE(LoopUntil([&] { return returned.load(); }, 5000));
  held.join();
  // Without day files of its own (the tool's case) nothing is lost: the
  // call strings of what could not be stored are kept.
  rig_.inserter.reset();
  holder->Commit();
  EXPECT_EQ(rig_.CallCount(), 4u);
  EXPECT_EQ(rig_.InvalidText(), "call 6\r\ncall 4\r\ncall 5\r\n");
}


// Large batches go through a statement that stores many calls at once; it
// must leave exactly what storing each call on its own leaves: the rows, the
// directory, the money, the blocks asked for in the same order, and a call
// the database refuses alone in "invalid.txt" (here every ninth call, and
// one more with a number too long). The same calls run once one
// per batch and once in batches of 100 (three blocks and single calls).
TEST(InserterBlockTest, ABatchStoredInBlocksLeavesWhatStoringEachCallLeaves) {
  common::TFixedClock clock{kNow};
  common::TScopedClock scopedClock{clock};
  struct TOutcome {
    Rows calls, directory, blocks, liveLog;
    std::string invalid;
  };
  const auto run = [](int capacity, bool refuseOne) {
    TInserterRig rig;
    rig.Execute("insert into GROUPS (NAME) values ('Staff')");
    rig.Execute("update SCRIPT set TEXT = '" + std::string(kTwoPerCallScript) + "'");
    // 201 runs out after a few calls; 1234 likewise; the others are new.
    rig.Execute(
        "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
        "LAST_RESET) values ('201', 'Sales', 'Staff', 9, 100, 7, 46000)");
    rig.Execute(
        "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
        "LAST_RESET, COR, OLDCOR, FULL_CODE) values ('1234', 'Ann', 'Staff', 5, 100, 7, 46000, -1, -1, '')");
    TIDM& inserter = rig.Make();
    inserter.SetCapacity(capacity);
    for (int n = 0; n < 100; ++n) {
      TCallData call = MakeCall(n, n % 7 == 6 ? std::nullopt : std::optional<std::string>("20" + std::to_string(1 + n % 4)),
                                n % 5 == 0 ? std::optional<std::string>(n % 10 == 0 ? "1234" : "77" + std::to_string(n % 3))
                                           : std::nullopt);
      // An empty extension is never registered, so the database refuses the
      // call: a refusal in every block.
      if (n % 9 == 0) call.Extension = "";
      if (refuseOne && n == 47) call.Phone = std::string(25, '7');  // TEL_NUMBER holds 20
      inserter.Append(call);
    }
    inserter.Flush();
    TOutcome outcome;
    outcome.calls = rig.Rows(
        "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, EXT_NAME, EXT_GROUP, PIN_NAME "
        "from CALL order by TEL_NUMBER");
    outcome.directory = rig.Rows(
        "select 'e' || CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET from EXTENSION "
        "union all select 'p' || CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET "
        "from PIN_CODE order by 1");
    outcome.blocks = rig.blocker.requests;
    outcome.liveLog = rig.sink.LiveLog();
    outcome.invalid = rig.InvalidText();
    EXPECT_EQ(inserter.StoredCount(), refuseOne ? 87 : 88);
    return outcome;
  };
  for (const bool refuseOne : {false, true}) {
    SCOPED_TRACE(refuseOne ? "one call refused" : "every call stored");
    const TOutcome single = run(1, refuseOne);
    const TOutcome blocks = run(100, refuseOne);
    EXPECT_EQ(blocks.calls.size(), refuseOne ? 87u : 88u);
    EXPECT_EQ(blocks.calls, single.calls);
    EXPECT_EQ(blocks.directory, single.directory);
    EXPECT_FALSE(single.blocks.empty());
    EXPECT_EQ(blocks.blocks, single.blocks);
    EXPECT_EQ(blocks.liveLog, single.liveLog);
    EXPECT_EQ(blocks.invalid, single.invalid);
    EXPECT_EQ(blocks.liveLog.size(), refuseOne ? 13u : 12u);
    EXPECT_EQ(blocks.invalid.find("call 47\r\n") != std::string::npos, refuseOne);
  }
}

// The processor says when more calls wait behind the one it hands over:
// they gather beyond the set size into one batch, which a short delay writes
// when the backlog ends without another call.
TEST_F(InserterTest, CallsWaitingBehindEachOtherGatherIntoOneBatch) {
  TIDM& inserter = rig_.Make();
  inserter.SetBacklog(true);
  for (int n = 1; n <= 40; ++n) inserter.Append(MakeCall(n, "201"));
  EXPECT_EQ(rig_.CallCount(), 0u);
  EXPECT_EQ(inserter.PendingCount(), 40);
  EXPECT_EQ(rig_.scheduler.PendingMs(kFlushCallsEvent), kBacklogFlushMs);
  // The last of the backlog writes them all at once.
  inserter.SetBacklog(false);
  inserter.Append(MakeCall(41, "201"));
  EXPECT_EQ(rig_.CallCount(), 41u);

  inserter.SetBacklog(true);
  for (int n = 42; n <= 50; ++n) inserter.Append(MakeCall(n, "201"));
  EXPECT_EQ(rig_.CallCount(), 41u);
  ASSERT_TRUE(rig_.scheduler.Fire(kFlushCallsEvent));
  EXPECT_EQ(rig_.CallCount(), 50u);
  EXPECT_EQ(inserter.StoredCount(), 50);
}

}  // namespace
}  // namespace calls::test
