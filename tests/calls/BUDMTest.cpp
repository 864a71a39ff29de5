// Limit management on a real database with a pinned clock.
#include <gtest/gtest.h>

#include <cmath>

#include "calls/BUDM.h"
#include "common/Clock.h"
#include "pbx/CodeDescriber.h"
#include "pbx/ModemDM.h"
#include "runtime/SchedulerThread.h"
#include "tests/calls/InserterFixture.h"

namespace calls::test {
namespace {

// One second as a fraction of a day: clock values count days, so now + 1 is one day ahead and
// shows up as 86400000 ms pending.
constexpr double kSecond = 1.0 / 86400;

// A queue that behaves like a driver's idle queue.
class TListQueue final : public ICommandQueue {
 public:
  // Stores the command and its retry count as one string, so a test compares both in a single
  // vector; the middle argument is ignored. onAdd runs after the entry is stored, so a call made
  // from inside it already sees the new entry.
  void AddCommand(const std::string& command, std::string_view, int retries) override {
    commands.push_back(command + " " + std::to_string(retries));
    if (onAdd) onAdd();
  }
  // Drops every entry whose text before the first space equals command exactly, e.g. "a105"
  // removes "a105 2" but leaves "a1050 2".
  void DeleteOutdated(const std::string& command) override {
    std::erase_if(commands, [&](const std::string& entry) { return entry.substr(0, entry.find(' ')) == command; });
  }
  // at() throws std::out_of_range on a bad index before anything is erased.
  std::string RemoveCommand(int index, std::string_view) override {
    std::string command = commands.at(static_cast<std::size_t>(index));
    commands.erase(commands.begin() + index);
    return command;
  }
  int Count() const override { return static_cast<int>(commands.size()); }
  // Compares against the bare command without the retry suffix, e.g. "a105".
  bool IsExecuting(const std::string& command) const override { return command == executing; }
  std::vector<std::string> commands;
  std::string executing;  // the command a driver would be sending
  std::function<void()> onAdd;  // a driver may run the event loop while it opens its channel
};

// Each test gets a fresh rig database, a fixed clock and a group row named 'G', which is the group
// every AddCode row names.
class BUDMTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so rig exists before the clock and scoped starts after
  // clock is built.
  BUDMTest() : clock(*common::EncodeDateTime({2026, 6, 1, 12, 0, 0, 0})), scoped(clock) {
    rig.Execute("insert into GROUPS (NAME) values ('G')");
  }

  // The two lambdas read terminal and pinThroughModem at each call, so a test can change either
  // member after Make and the TBUDM sees the change. Calling Make again destroys the earlier
  // TBUDM.
  TBUDM& Make() {
    limits = std::make_unique<TBUDM>(TBUDMLinks{.database = rig.main,
                                                .scheduler = rig.scheduler,
                                                .messages = rig.messages,
                                                .settings = &*rig.settings,
                                                .modem = &modem,
                                                .activeTerminal = [this] { return terminal; },
                                                .pinThroughModem = [this] { return pinThroughModem; }});
    return *limits;
  }
  // MONEY_LIMIT is always 10, the interval and last reset are in days, and MONEY_LEFT defaults to
  // 5. The table name is spliced into the SQL, but the code and numbers are bound parameters, so a
  // code containing a quote is stored as written.
  void AddCode(const char* table, const std::string& code, double interval, double lastReset, double moneyLeft = 5) {
    db::TTransaction transaction(rig.query, db::kReadCommitted);
    db::TStatement insert(transaction, std::string("insert into ") + table +
                                           " (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                                           "LAST_RESET) values (:CODE, 'n', 'G', :LEFT, 10, :INTERVAL, :LAST)");
    insert.Set("CODE", code).Set("LEFT", moneyLeft).Set("INTERVAL", interval).Set("LAST", lastReset);
    insert.Execute();
    transaction.Commit();
  }
  double LastReset(const char* table, const std::string& code) {
    // The code is spliced into a quoted literal as given, so a code containing a quote is read
    // with its own query with the quote doubled. at(0) throws when no row matches.
    return std::stod(rig.Rows(std::string("select LAST_RESET from ") + table + " where CODE = '" + code + "'").at(0));
  }
  double MoneyLeft(const char* table, const std::string& code) {
    return std::stod(rig.Rows(std::string("select MONEY_LEFT from ") + table + " where CODE = '" + code + "'").at(0));
  }
  int InconsistentMessages() {
    int n = 0;
    // Counts only entries exactly equal to kInconsistentTimeText; entries with extra text do not
    // count.
    for (const std::string& message : rig.sink.LiveLog()) n += message == kInconsistentTimeText;
    return n;
  }

  TInserterRig rig;
  common::TFixedClock clock;
  common::TScopedClock scoped;
  TListQueue modem;
  TListQueue terminalQueue;
  // Setting this to nullptr models having no active terminal.
  ICommandQueue* terminal = &terminalQueue;
  bool pinThroughModem = false;
  // Declared last so it is destroyed first, before the queues and the rig it refers to.
  std::unique_ptr<TBUDM> limits;
};

TEST_F(BUDMTest, FirstCheckTenSecondsAfterCreation) {
  Make();
  // Creating the TBUDM schedules the first check 10000 ms ahead, and destroying it removes that
  // event.
  EXPECT_EQ(rig.scheduler.PendingMs(kResetLimitsEvent), 10000);
  limits.reset();
  EXPECT_FALSE(rig.scheduler.PendingMs(kResetLimitsEvent));
}

TEST_F(BUDMTest, SevenDayCodeIsResetOnceAtTheLastWholeInterval) {
  const double now = clock.Now();
  // Interval 7 days with the last reset 15 days ago: two whole intervals (14 days) have passed, so
  // one reset moves LAST_RESET to now - 15 + 14 = now - 1.
  AddCode("EXTENSION", "105", 7, now - 15, 0);
  // A negative balance marks the code as exhausted, so the reset must also unblock it.
  rig.Execute("update EXTENSION set MONEY_LEFT = -3 where CODE = '105'");
  rig.settings->WriteBool("ChargeAndBlock", "extension_blocking", true);
  Make();
  ASSERT_TRUE(rig.scheduler.Fire(kResetLimitsEvent));
  EXPECT_NEAR(LastReset("EXTENSION", "105"), now - 1, 1e-9);
  // The reset refills MONEY_LEFT to MONEY_LIMIT, which is 10.
  EXPECT_EQ(MoneyLeft("EXTENSION", "105"), 10);
  ASSERT_TRUE(limits->NextCheckTime());
  // The next reset is due at now - 1 + 7 = now + 6, but the next check is held to at most one day
  // ahead, so it is now + 1.
  EXPECT_NEAR(*limits->NextCheckTime(), now + 1, 1e-9);  // never more than a day ahead
  EXPECT_EQ(rig.scheduler.PendingMs(kResetLimitsEvent), 86400000);
  // "b105 2" is the unblock for extension 105 with 2 retries; it is queued only because blocking
  // is on and the money was exhausted.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"b105 2"}));
  // The next reset is due at last reset + 21 days, not before.
  clock.Set(now + 6 - kSecond);
  ASSERT_TRUE(limits->CheckLimits());
  EXPECT_NEAR(LastReset("EXTENSION", "105"), now - 1, 1e-9);
  EXPECT_NEAR(*limits->NextCheckTime(), now + 6, 1e-9);
  // At now + 6 exactly, the code is reset and LAST_RESET becomes now + 6.
  clock.Set(now + 6);
  ASSERT_TRUE(limits->CheckLimits());
  EXPECT_NEAR(LastReset("EXTENSION", "105"), now + 6, 1e-9);
  EXPECT_EQ(modem.commands.size(), 1u);  // the money was not exhausted this time
}

TEST_F(BUDMTest, UnblockOnlyWithBlockingOnAndWhenTheCodeWasBlocked) {
  const double now = clock.Now();
  // All three codes have a 1-day interval with the last reset 2 days ago, so each is due for a
  // reset.
  AddCode("EXTENSION", "201", 1, now - 2, 0);   // exhausted: unblock when on
  AddCode("EXTENSION", "202", 1, now - 2, 4);   // money left: no unblock
  AddCode("PIN_CODE", "4711", 1, now - 2, 0);   // exhausted, code blocking off
  rig.settings->WriteBool("ChargeAndBlock", "extension_blocking", true);
  Make();
  ASSERT_TRUE(limits->CheckLimits());
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"b201 2"}));
  // The PIN code was exhausted, but no PIN setting is written here, so nothing goes to the
  // terminal even though its money is refilled.
  EXPECT_TRUE(terminalQueue.commands.empty());
  EXPECT_EQ(MoneyLeft("PIN_CODE", "4711"), 10);
}

TEST_F(BUDMTest, OverlappingCheckIsRefused) {
  const double now = clock.Now();
  AddCode("EXTENSION", "201", 1, now - 2, 0);
  rig.settings->WriteBool("ChargeAndBlock", "extension_blocking", true);
  Make();
  std::optional<bool> inner;
  // Starts a check from inside the first check's AddCommand, as a driver running the event loop
  // would do.
  modem.onAdd = [&] { inner = limits->CheckLimits(); };
  ASSERT_TRUE(limits->CheckLimits());
  // The nested call is refused and returns false, while the outer check completes with its single
  // unblock.
  EXPECT_EQ(inner, false);
  const std::vector<std::string> live = rig.sink.LiveLog();
  ASSERT_EQ(live.size(), 1u);
  // The refusal logs exactly one live-log entry: the unexpected-condition header, a newline and
  // the busy text.
  EXPECT_EQ(live[0], std::string(runtime::kUnexpectedConditionText) + "\n" + std::string(kLimitCheckBusyText));
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"b201 2"}));
}

TEST_F(BUDMTest, ZeroIntervalActsAsOneSecond) {
  const double now = clock.Now();
  // Interval 0 with the last reset one hour ago: the interval is treated as one second, so
  // LAST_RESET lands within one second at or before now.
  AddCode("PIN_CODE", "77", 0, now - 3600 * kSecond);
  Make();
  ASSERT_TRUE(limits->CheckLimits());
  const double last = LastReset("PIN_CODE", "77");
  EXPECT_LE(last, now + 1e-9);
  // The 1.01 factor allows for rounding in double day fractions.
  EXPECT_GE(last, now - 1.01 * kSecond);
  EXPECT_GT(*limits->NextCheckTime(), now);
  EXPECT_LE(*limits->NextCheckTime(), now + 1.01 * kSecond);
}

TEST_F(BUDMTest, LastResetInTheFutureIsCorrectedOncePerTable) {
  const double now = clock.Now();
  // The last reset is two hours in the future.
  AddCode("EXTENSION", "1", 7, now + 2.0 / 24);
  AddCode("EXTENSION", "2'x", 7, now + 1);  // a quote is data like any other character
  AddCode("EXTENSION", "3", 7, now - 1);
  // Only the future values are pulled back to now, and MONEY_LEFT is left alone. There is one
  // inconsistent-time message for each table that has any future row, so EXTENSION's two rows give
  // a single message.
  AddCode("PIN_CODE", "9", 7, now + 2.0 / 24);
  Make();
  ASSERT_TRUE(limits->CheckLimits());
  EXPECT_NEAR(LastReset("EXTENSION", "1"), now, 1e-9);
  // The quote is doubled inside the SQL literal to reach the stored code 2'x.
  EXPECT_NEAR(std::stod(rig.Rows("select LAST_RESET from EXTENSION where CODE = '2''x'").at(0)), now, 1e-9);
  EXPECT_NEAR(LastReset("EXTENSION", "3"), now - 1, 1e-9);
  EXPECT_NEAR(LastReset("PIN_CODE", "9"), now, 1e-9);
  EXPECT_EQ(InconsistentMessages(), 2);  // one per table
  EXPECT_EQ(MoneyLeft("EXTENSION", "1"), 5);  // corrected, not reset
  // Code 3 is due at now + 6 and the corrected codes at now + 7, so the one-day cap decides: now +
  // 1.
  EXPECT_NEAR(*limits->NextCheckTime(), now + 1, 1e-9);
}

TEST_F(BUDMTest, NoCodesChecksAgainOneDayLater) {
  // With no codes at all, the check still succeeds and plans the next one a day later.
  Make();
  ASSERT_TRUE(rig.scheduler.Fire(kResetLimitsEvent));
  EXPECT_NEAR(*limits->NextCheckTime(), clock.Now() + 1, 1e-9);
  EXPECT_EQ(rig.scheduler.PendingMs(kResetLimitsEvent), 86400000);
}

TEST_F(BUDMTest, FailedCheckIsRetriedAfterAPause) {
  // A separate connection that the TBUDM uses while the rig keeps its own.
  db::TDatabase lost = rig.temp.Connect();
  limits = std::make_unique<TBUDM>(TBUDMLinks{.database = lost,
                                              .scheduler = rig.scheduler,
                                              .messages = rig.messages,
                                              .settings = &*rig.settings,
                                              .modem = &modem,
                                              .activeTerminal = {},
                                              .pinThroughModem = {}});
  // Creation only schedules the check, so closing the connection afterwards makes the first check
  // fail.
  lost.Close();  // every statement now fails
  ASSERT_TRUE(rig.scheduler.Fire(kResetLimitsEvent));
  // A failed check leaves no next check time, schedules a retry in 60000 ms and writes nothing to
  // the live log. The retry fails the same way and is rescheduled the same way.
  EXPECT_FALSE(limits->NextCheckTime());
  EXPECT_EQ(rig.scheduler.PendingMs(kResetLimitsEvent), 60000);
  EXPECT_TRUE(rig.sink.LiveLog().empty());
  ASSERT_TRUE(rig.scheduler.Fire(kResetLimitsEvent));
  EXPECT_EQ(rig.scheduler.PendingMs(kResetLimitsEvent), 60000);
}

// The real scheduler thread hands the check to the main thread and plans the next.
TEST_F(BUDMTest, ScheduledCheckRunsOnTheMainThreadAndPlansTheNext) {
  // A real scheduler thread adapted by TSchedulerEvents; the check is posted back to the test
  // thread, which LoopUntil drives.
  runtime::TSchedulerThread scheduler;
  scheduler.Start();
  TSchedulerEvents events(scheduler);
  const double now = clock.Now();
  // The last reset was 8 days ago with a 7-day interval, so the check moves it to now - 1.
  AddCode("EXTENSION", "105", 7, now - 8, 0);
  limits = std::make_unique<TBUDM>(TBUDMLinks{.database = rig.main,
                                              .scheduler = events,
                                              .messages = rig.messages,
                                              .settings = &*rig.settings,
                                              .modem = &modem,
                                              .activeTerminal = {},
                                              .pinThroughModem = {}});
  // A check due at now, i.e. at once.
  limits->ScheduleLimitCheck(now);
  ASSERT_TRUE(LoopUntil([&] { return limits->NextCheckTime().has_value(); }));
  EXPECT_NEAR(LastReset("EXTENSION", "105"), now - 1, 1e-9);
  ASSERT_TRUE(LoopUntil([&] { return scheduler.PendingDueTimes(kResetLimitsEvent).size() == 1; }));
  // The tolerance is looser here because the real scheduler keeps its own due time.
  EXPECT_NEAR(scheduler.PendingDueTimes(kResetLimitsEvent)[0], now + 1, 1e-6);
  limits.reset();
  // Destroying the TBUDM removes its pending event from the real scheduler before the thread is
  // stopped.
  EXPECT_TRUE(scheduler.PendingDueTimes(kResetLimitsEvent).empty());
  scheduler.StopAndJoin();
}

TEST_F(BUDMTest, BlockAndUnblockReplaceOutdatedCommands) {
  Make();
  // Each call removes the code's earlier queued entries before adding its own, so the list ends as
  // a106, then a single a105; the b105 is gone.
  limits->UnblockExtension("105");
  limits->BlockExtension("106");
  limits->BlockExtension("105");
  limits->BlockExtension("105");
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"a106 2", "a105 2"}));
  // Through the terminal without an erase list, the unblock replaces the block, leaving only "p42
  // 2".
  limits->BlockPinCode("42", false);
  limits->UnblockPinCode("42", false);
  EXPECT_EQ(terminalQueue.commands, (std::vector<std::string>{"p42 2"}));
  // With PINs routed through the modem, a block is "c" and an unblock is "d". The erase flag is
  // ignored there, and "d42" replaces "c42", so the modem holds three entries.
  pinThroughModem = true;
  limits->BlockPinCode("42", false);
  EXPECT_EQ(modem.commands.back(), "c42 2");
  limits->UnblockPinCode("42", true);  // no erase list through the modem
  EXPECT_EQ(modem.commands.back(), "d42 2");
  EXPECT_EQ(modem.commands.size(), 3u);
}

TEST_F(BUDMTest, EraseListQueuesEraseOrAdd) {
  Make();
  limits->BlockPinCode("42", false);
  // A block with an erase list replaces the earlier block without one, and the unblock with an
  // erase list then replaces it with "q42 2".
  limits->BlockPinCode("42", true);
  EXPECT_EQ(terminalQueue.commands, (std::vector<std::string>{"r42 2"}));
  limits->UnblockPinCode("42", true);
  EXPECT_EQ(terminalQueue.commands, (std::vector<std::string>{"q42 2"}));
  // With no active terminal, PIN commands are dropped rather than queued anywhere.
  terminal = nullptr;
  limits->BlockPinCode("43", true);  // no active terminal: nothing happens
  EXPECT_EQ(terminalQueue.commands.size(), 1u);
}

// A charge while the block is being sent must not queue it again; an erase
// list then still replaces only what it queued itself.
TEST_F(BUDMTest, CommandBeingSentIsNotQueuedAgain) {
  Make();
  // The block for 105 is already being sent, so BlockExtension queues nothing. The unblock is a
  // different command and is queued.
  modem.executing = "a105";
  limits->BlockExtension("105");
  EXPECT_TRUE(modem.commands.empty());
  limits->UnblockExtension("105");
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"b105 2"}));
  // An unrelated entry survives the erase-list block. The executing "o42" differs from "r42", so
  // "r42" is still queued.
  terminalQueue.commands = {"x1 2"};
  terminalQueue.executing = "o42";
  limits->BlockPinCode("42", true);
  EXPECT_EQ(terminalQueue.commands, (std::vector<std::string>{"x1 2", "r42 2"}));
}

// The inserter's hand-off reaches the real modem queue: one pending block.
TEST_F(BUDMTest, ChargeThatExhaustsALimitQueuesOneBlock) {
  rig.settings->WriteBool("ChargeAndBlock", "extension_blocking", true);
  // Keeps the driver's commands in its queue so the test can inspect them.
  rig.settings->WriteString("Modem", "queue_halted", "1");
  pbx::TDatabaseDescriber describer(rig.main);
  const std::filesystem::path logs = rig.temp.Folder() / "logs";
  std::filesystem::create_directories(logs);
  pbx::TModemDM driver(pbx::TCDMLinks{.database = rig.main, .settings = *rig.settings, .messages = rig.messages,
                                      .describer = describer, .logFolder = logs.string()});
  // A pending unblock for 105 that the block from the charges must replace.
  driver.AddCommand("b105", "", 2);
  limits = std::make_unique<TBUDM>(TBUDMLinks{.database = rig.main, .scheduler = rig.scheduler,
                                              .messages = rig.messages, .settings = &*rig.settings,
                                              .modem = &driver,
                                              .activeTerminal = {},
                                              .pinThroughModem = {}});
  // The rig's own blocker is switched off; this inserter reports to limits instead.
  rig.blocker.extensionBlocking = false;
  rig.inserter = std::make_unique<TIDM>(TInserterLinks{.mainDatabase = rig.main,
                                                       .scheduler = rig.scheduler,
                                                       .messages = rig.messages,
                                                       .settings = &*rig.settings,
                                                       .blocker = limits.get(),
                                                       .dumpFolder = rig.dump.string()});
  rig.inserter->UseTariffScript(kTwoPerCallScript);
  // The code starts with 5 money and is reset at now, so the four calls charged below exhaust it
  // without a reset in between.
  AddCode("EXTENSION", "105", 7, clock.Now(), 5);
  for (int i = 0; i < 4; ++i) rig.inserter->Append(MakeCall(i, "105"));
  rig.inserter->Flush();
  ASSERT_EQ(driver.Queue().size(), 1u);
  // Only one entry is left: the block "a105" with 2 retries, which replaced the earlier "b105".
  EXPECT_EQ(driver.Queue()[0], (pbx::TQueueEntry{"a105", 2}));
  // Drops the inserter while the local driver and describer are still alive.
  rig.inserter.reset();
}

}  // namespace
}  // namespace calls::test
