// Alert rules over calls stored by the real inserter in a real database: the
// worker hears of each committed batch, checks it and writes what fired.
#include "alerts/AlertWorker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/Clock.h"
#include "tests/calls/InserterFixture.h"

namespace alerts {
namespace {

using calls::test::LoopUntil;
using Rows = std::vector<std::string>;

// 17 March 2026 (a Tuesday) 12:00.
const common::TDateTime kNow = *common::EncodeDateTime({2026, 3, 17, 12, 0, 0, 0});
// Each call costs a unit a minute before VAT (20 %): 60 s cost 1.20.
const char* const kPerMinuteScript = "if\r\nthen\r\n  rawcharge = duration / 60;\r\nendif\r\n";

// One call as a test writes it. The call's start is its end minus its duration: ending 19:00:59
// after 60 s means it started 18:59:59, and the rules judge hours and days by that start. An empty
// extension, pin or type leaves that field of the call unset.
struct TCallSpec {
  const char* ended;  // "yyyy-mm-dd hh:nn:ss"
  int duration;
  const char* phone;
  const char* extension;  // "" none
  const char* pin = "";
  const char* type = "";
};

// Copies only the non-empty optional fields, so the other fields keep the defaults of TCallData.
// Each call's raw string carries its running number n, so no two stored calls share a raw line.
calls::TCallData MakeCall(const TCallSpec& spec, int n) {
  calls::TCallData call;
  call.DateTime = *common::ParseDateTime(spec.ended);
  call.Duration = spec.duration;
  call.Phone = spec.phone;
  if (*spec.extension) call.Extension = spec.extension;
  if (*spec.pin) call.PinCode = spec.pin;
  if (*spec.type) call.CallType = spec.type;
  call.RawString = "call " + std::to_string(n) + "\r\n";
  return call;
}

// Each test gets its own rig and database. The constructor swaps the Tariff script for a
// per-minute one, so a charge is duration / 60 plus 20 % VAT: 90 s cost 1.5 × 1.2 = 1.80.
class AlertWorkerTest : public ::testing::Test {
 protected:
  AlertWorkerTest() {
    // The script is spliced into the SQL text as a literal; it has no quote in it, so it goes in
    // as written.
    rig_.Execute("update SCRIPT set TEXT = '" + std::string(kPerMinuteScript) + "' where NAME = 'Tariff'");
  }
  // Stop runs before the members are destroyed, so the inserter goes first and the worker's thread
  // is joined while the rig it uses still exists.
  ~AlertWorkerTest() override { Stop(); }

  // The rule text is written to the settings and the file is flushed. A worker started afterwards,
  // or one told to ReloadRules, sees the new text.
  void SetRules(const std::string& text) {
    rig_.settings->WriteString(kAlertsSection, kRulesKey, text);
    rig_.settings->UpdateFile();
  }
  // Joins the live log into one string, so a test can search it for a message whatever line it
  // landed on.
  std::string LiveText() const {
    std::string text;
    for (const std::string& line : rig_.sink.LiveLog()) text += line + "\n";
    return text;
  }
  std::filesystem::path AlertsLog() const { return rig_.temp.Folder() / "alerts.log"; }

  // The worker is built first because the inserter is handed worker_.get() as the listener for
  // each committed batch. mailQueued counts each time the worker says a mail was queued.
  void Start() {
    worker_ = std::make_unique<TAlertWorker>(TAlertLinks{.params = rig_.temp.Params(),
                                                         .messages = rig_.messages,
                                                         .alertsLogPath = AlertsLog().string(),
                                                         .blocker = &rig_.blocker,
                                                         .mailQueued = [this] { ++mailWakes_; }});
    worker_->Begin();
    inserter_ = std::make_unique<calls::TIDM>(calls::TInserterLinks{.mainDatabase = rig_.main,
                                                                    .scheduler = rig_.scheduler,
                                                                    .messages = rig_.messages,
                                                                    .settings = &*rig_.settings,
                                                                    .blocker = &rig_.blocker,
                                                                    .dumpFolder = rig_.dump.string(),
                                                                    .committed = worker_.get()});
    inserter_->SetExtensionCharging(2);
  }
  // Order matters. The inserter is reset first so no commit can reach the worker, then the
  // worker's thread is stopped and joined, then the blocker is detached. It can be called twice:
  // each case calls it and so does the destructor, and a null worker_ is skipped.
  void Stop() {
    inserter_.reset();
    if (worker_) {
      worker_->StopAndJoin();
      worker_->DetachBlocker();
    }
    worker_.reset();
  }
  // Stores the calls (in batches as the inserter makes them) and waits until
  // the worker has checked them all.
  void Store(const std::vector<TCallSpec>& specs) {
    // n_ keeps counting across Store calls and cases, so raw strings stay distinct. Flush stores
    // what is still pending, and StoredCount is the total the worker must reach.
    for (const TCallSpec& spec : specs) inserter_->Append(MakeCall(spec, ++n_));
    inserter_->Flush();
    const std::int64_t stored = inserter_->StoredCount();
    // Waits until the worker has checked as many calls as the inserter stored. On a timeout the
    // message shows how far it got.
    ASSERT_TRUE(LoopUntil([&] { return worker_->Checked() == stored; })) << worker_->Checked() << " of " << stored;
  }
  // The charge is rounded to numeric(18, 2) and cast to text, so a stored 1.2 compares as "1.20".
  // Rows come in ID order, which is firing order.
  Rows Alerts() {
    return rig_.Rows(
        "select RULE_NAME, PER_KIND, CODE, CALL_COUNT, cast(cast(CHARGE as numeric(18, 2)) as varchar(20)), TEL_NUMBER from ALERT "
        "order by ID");
  }

  // The fixed clock is installed for the fixture's whole life. Both members are declared before
  // rig_, so the clock is in place before the rig is built and is removed only after the rig is
  // gone.
  common::TFixedClock clock_{kNow};
  common::TScopedClock scopedClock_{clock_};
  calls::test::TInserterRig rig_;
  std::unique_ptr<TAlertWorker> worker_;
  std::unique_ptr<calls::TIDM> inserter_;
  // Running call number for MakeCall.
  int n_ = 0;
  // Bumped by the worker's mailQueued callback.
  int mailWakes_ = 0;
};

// Each case uses one rule named r. The calls are checked against it, and the alerts that fire must
// match the expected rows exactly and in order.
TEST_F(AlertWorkerTest, EachRuleFieldWindowsAndOneAlertPerCodePerWindow) {
  struct TCase {
    const char* name;
    const char* rules;
    std::vector<TCallSpec> calls;
    Rows alerts;  // RULE|PER|CODE|COUNT|CHARGE|LAST NUMBER
  };
  // Worked cases. The 61 s call ending 07:00 started 06:58:59, inside 19:00-07:00, and costs 61/60
  // × 1.2 = 1.22. A 240 s call costs 4.80 and misses min_charge 5, while 250 s costs 5.00. In the
  // count case, 202's 10:00 call falls outside (10:00, 10:10], so 202 has only two calls. Three
  // 180 s calls cost 3 × 3.60 = 10.80, which reaches the total of 10.
  const TCase cases[] = {
      {"phone prefixes; empty numbers never match a prefix",
       "[r]\nphone = 00, 0900\n",
       {{"2026-03-17 10:00:00", 60, "0888123456", "201"},
        {"2026-03-17 10:01:00", 60, "00441234", "201"},
        {"2026-03-17 10:02:00", 60, "0900123", "202"},
        {"2026-03-17 10:03:00", 60, "", "203"}},
       {"r|extension|201|1|1.20|00441234", "r|extension|202|1|1.20|0900123"}},
      {"call types",
       "[r]\ntype = I, O\n",
       {{"2026-03-17 10:00:00", 60, "1", "201", "", "X"},
        {"2026-03-17 10:01:00", 60, "2", "202", "", "O"},
        {"2026-03-17 10:02:00", 60, "3", "203"}},
       {"r|extension|202|1|1.20|2"}},
      {"hours across midnight, by the call's start",
       "[r]\nhours = 19:00-07:00\n",
       {{"2026-03-17 19:00:59", 60, "1", "201"},    // started 18:59:59
        {"2026-03-17 19:01:00", 60, "2", "202"},    // started 19:00
        {"2026-03-18 07:00:00", 61, "3", "203"},    // started 06:58:59
        {"2026-03-18 07:01:00", 60, "4", "204"},    // started 07:00
        {"2026-03-18 02:00:00", 60, "5", "205"}},
       {"r|extension|202|1|1.20|2", "r|extension|203|1|1.22|3", "r|extension|205|1|1.20|5"}},
      {"hours within a day",
       "[r]\nhours = 08:30-17:00\n",
       {{"2026-03-17 08:30:00", 60, "1", "201"},  // started 08:29
        {"2026-03-17 08:31:00", 60, "2", "202"},
        {"2026-03-17 17:00:30", 60, "3", "203"},  // started 16:59:30
        {"2026-03-17 17:01:00", 60, "4", "204"}},
       {"r|extension|202|1|1.20|2", "r|extension|203|1|1.20|3"}},
      {"days, a span and a single day; the start's day counts",
       "[r]\ndays = sat-sun, wed\n",
       {{"2026-03-17 10:00:00", 60, "1", "201"},   // Tuesday
        {"2026-03-18 00:00:30", 60, "2", "202"},   // started Tuesday 23:59:30
        {"2026-03-18 10:00:00", 60, "3", "203"},   // Wednesday
        {"2026-03-21 10:00:00", 60, "4", "204"},   // Saturday
        {"2026-03-22 23:59:00", 60, "5", "205"},   // Sunday
        {"2026-03-23 00:00:30", 60, "6", "206"}},  // started Sunday 23:59:30
       {"r|extension|203|1|1.20|3", "r|extension|204|1|1.20|4", "r|extension|205|1|1.20|5",
        "r|extension|206|1|1.20|6"}},
      {"minimum duration",
       "[r]\nmin_duration = 300\n",
       {{"2026-03-17 10:00:00", 299, "1", "201"}, {"2026-03-17 10:01:00", 300, "2", "202"}},
       {"r|extension|202|1|6.00|2"}},
      {"minimum charge with VAT",
       "[r]\nmin_charge = 5\n",
       {{"2026-03-17 10:00:00", 240, "1", "201"}, {"2026-03-17 10:01:00", 250, "2", "202"}},
       {"r|extension|202|1|5.00|2"}},
      {"a count within a window; calls that ended before it do not count",
       "[r]\ncount = 3\nwindow = 10\n",
       {{"2026-03-17 10:00:00", 60, "1", "201"},
        {"2026-03-17 10:00:00", 60, "1", "202"},
        {"2026-03-17 10:04:00", 60, "2", "201"},
        {"2026-03-17 10:05:00", 60, "2", "202"},
        {"2026-03-17 10:09:59", 60, "3", "201"},
        {"2026-03-17 10:10:00", 60, "3", "202"}},  // 10:00 is out of (10:00, 10:10]
       {"r|extension|201|3|3.60|3"}},
      {"a total charge within a window",
       "[r]\ntotal_charge = 10\nwindow = 60\n",
       {{"2026-03-17 10:00:00", 180, "1", "201"},
        {"2026-03-17 10:20:00", 180, "2", "201"},
        {"2026-03-17 10:40:00", 180, "3", "201"},
        {"2026-03-17 10:41:00", 180, "4", "202"}},
       {"r|extension|201|3|10.80|3"}},
      {"one alert per code per window, then again",
       "[r]\ncount = 2\nwindow = 10\n",
       {{"2026-03-17 10:00:00", 60, "1", "201"},
        {"2026-03-17 10:01:00", 60, "2", "201"},   // fires
        {"2026-03-17 10:02:00", 60, "3", "201"},   // within 10 minutes of the alert
        {"2026-03-17 10:05:00", 60, "4", "201"},
        {"2026-03-17 10:11:00", 60, "5", "201"}},  // fires again: 10:02, 10:05 and 10:11
       {"r|extension|201|2|2.40|2", "r|extension|201|3|3.60|5"}},
      {"a window of 0: each call on its own, again only after an hour",
       "[r]\nphone = 00\n",
       {{"2026-03-17 10:00:00", 60, "001", "201"},
        {"2026-03-17 10:30:00", 60, "002", "201"},
        {"2026-03-17 10:59:59", 60, "003", "201"},
        {"2026-03-17 11:00:00", 60, "004", "201"}},
       {"r|extension|201|1|1.20|001", "r|extension|201|1|1.20|004"}},
      {"per PIN code: one code's calls from several extensions count together",
       "[r]\nper = pin\ncount = 2\nwindow = 60\n",
       {{"2026-03-17 10:00:00", 60, "1", "201", "77"},
        {"2026-03-17 10:01:00", 60, "2", "202"},
        {"2026-03-17 10:02:00", 60, "3", "202", "77"}},
       {"r|pin|77|2|2.40|3"}},
      {"per extension: the same PIN code from two extensions does not add up",
       "[r]\ncount = 2\nwindow = 60\n",
       {{"2026-03-17 10:00:00", 60, "1", "201", "77"}, {"2026-03-17 10:01:00", 60, "2", "202", "77"}},
       {}},
      {"several rules fire on one call, each once",
       "[abroad]\nphone = 00\n[long]\nmin_duration = 600\n",
       {{"2026-03-17 10:00:00", 600, "0049", "201"}},
       {"abroad|extension|201|1|12.00|0049", "long|extension|201|1|12.00|0049"}},
  };
  // Both tables are emptied and a new worker started for each case. The restart test shows the
  // worker takes its windows back from stored data, so leftovers from the previous case would
  // change the result.
  for (const TCase& c : cases) {
    // Failures name the case they came from.
    SCOPED_TRACE(c.name);
    rig_.Execute("delete from ALERT");
    rig_.Execute("delete from CALL");
    SetRules(c.rules);
    Start();
    Store(c.calls);
    EXPECT_EQ(Alerts(), c.alerts);
    Stop();
  }
}

TEST_F(AlertWorkerTest, AnAlertIsLoggedStoredWithItsCallsMailedAndBlocksTheCodeOnce) {
  rig_.Execute("insert into GROUPS (NAME) values ('Staff')");
  // Extension 201 has 50 of a 100 limit, so a block shows as its money going to 0.
  rig_.Execute(
      "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET) "
      "values ('201', 'Sales', 'Staff', 50, 100, 7, 46000)");
  SetRules("[Night calls abroad]\nphone = 00\ncount = 2\nwindow = 30\naction = mail, block\n");
  Start();
  // Worked: 22:00 (1.20) and 22:10 (2.40) make two calls in 30 minutes, so the rule fires with
  // 3.60. At 22:50 the window (22:20, 22:50] holds one call. 22:51 makes two, with 2.40, and is
  // more than 30 minutes after the first alert.
  Store({{"2026-03-17 22:00:00", 60, "0044111", "201"},
         {"2026-03-17 22:10:00", 120, "0044222", "201"},
         {"2026-03-17 22:50:00", 60, "0044333", "201"},
         {"2026-03-17 22:51:00", 60, "0044444", "201"}});
  EXPECT_EQ(Alerts(), (Rows{"Night calls abroad|extension|201|2|3.60|0044222",
                            "Night calls abroad|extension|201|2|2.40|0044444"}));
  // The lowest alert ID is subtracted, so the rows read 0 and 1 whatever IDs the database hands
  // out. Each alert keeps the calls that were counted for it.
  EXPECT_EQ(rig_.Rows("select a.ID - (select min(ID) from ALERT), c.DURATION, c.TEL_NUMBER, c.EXT_CODE "
                      "from ALERT_CALL c join ALERT a on a.ID = c.ALERT_ID order by a.ID, c.DATETIME"),
            (Rows{"0|60|0044111|201", "0|120|0044222|201", "1|60|0044333|201", "1|60|0044444|201"}));
  // The alerts log line is tab-separated, begins with the firing call's time and ends in CRLF.
  const std::string log = calls::test::ReadFile(AlertsLog());
  EXPECT_NE(log.find("2026-03-17 22:10:00\tNight calls abroad\textension\t201\t2\t3.60\t0044222\r\n"),
            std::string::npos)
      << log;
  // The block waits for the main thread; the first alert takes the money to
  // 0, so the second finds the code blocked already and queues nothing.
  ASSERT_TRUE(LoopUntil([&] { return !rig_.blocker.requests.empty(); }));
  // The condition is never true, so this only waits out its timeout. A second block request, if
  // one were queued, would have time to arrive before the check below.
  LoopUntil([] { return false; }, 300);
  EXPECT_EQ(rig_.blocker.requests, (Rows{"extension 201"}));
  EXPECT_EQ(rig_.Rows("select MONEY_LEFT from EXTENSION where CODE = '201'"), (Rows{"0"}))
      << "out of money, so the next limit reset unblocks it";
  // Both mails are queued with the alert, in its transaction.
  const Rows mails = rig_.Rows("select ORIGIN, SUBJECT, RECIPIENTS from MAIL_QUEUE order by ID");
  EXPECT_EQ(mails, (Rows{"alert|Dialtrove alert: Night calls abroad \xE2\x80\x94 extension 201|\\N",
                         "alert|Dialtrove alert: Night calls abroad \xE2\x80\x94 extension 201|\\N"}));
  // One wake per queued mail: the two alerts each queue one mail.
  EXPECT_EQ(mailWakes_, 2);
  const std::string live = LiveText();
  EXPECT_NE(live.find("Alert: Night calls abroad"), std::string::npos) << live;
}

// A rule text with an error must not replace the one in force.
TEST_F(AlertWorkerTest, ABrokenRuleTextIsRefusedAndTheRulesInForceStay) {
  SetRules("[abroad]\nphone = 00\n");
  Start();
  Store({{"2026-03-17 10:00:00", 60, "001", "201"}});
  // Hour 25 does not exist, so parsing stops at the hours line of [night].
  SetRules("[abroad]\nphone = 00\n[night]\nhours = 25:00-07:00\n");
  // The reload is handled by the worker. The test waits for its refusal in the live log before
  // storing more calls.
  worker_->ReloadRules();
  ASSERT_TRUE(LoopUntil([&] { return LiveText().find("the rules in force stay") != std::string::npos; }));
  EXPECT_NE(LiveText().find("line 4: hours"), std::string::npos) << LiveText();
  // 202's call abroad still fires under the old rule. The 03:00 call to "5" would match [night]
  // only if the broken text had been applied, so no alert for 203 shows it was not.
  Store({{"2026-03-17 10:00:00", 60, "002", "202"}, {"2026-03-17 03:00:00", 60, "5", "203"}});
  EXPECT_EQ(Alerts(), (Rows{"abroad|extension|201|1|1.20|001", "abroad|extension|202|1|1.20|002"}));
}

// Window contents and the time of each code's last alert must survive stopping and starting the
// worker.
TEST_F(AlertWorkerTest, ARestartRemembersTheWindowsAndTheLastAlerts) {
  SetRules("[burst]\ncount = 3\nwindow = 60\n[abroad]\nphone = 00\n");
  Start();
  // Before the restart, 201 makes two calls (10:00 and 10:10) and 202 fires Abroad at 10:11.
  Store({{"2026-03-17 10:00:00", 60, "1", "201"},
         {"2026-03-17 10:10:00", 60, "2", "201"},
         {"2026-03-17 10:11:00", 60, "001", "202"}});
  Stop();
  Start();
  // The third call of 201 within the hour, and 202 abroad again within the hour.
  Store({{"2026-03-17 10:20:00", 60, "3", "201"}, {"2026-03-17 10:30:00", 60, "002", "202"}});
  // After the restart, 201's 10:20 call is its third within 60 minutes and fires burst with 3 ×
  // 1.20 = 3.60. 202's 10:30 call comes within an hour of its 10:11 alert, so no second Abroad
  // alert fires.
  EXPECT_EQ(Alerts(), (Rows{"abroad|extension|202|1|1.20|001", "burst|extension|201|3|3.60|3"}));
}

}  // namespace
}  // namespace alerts
