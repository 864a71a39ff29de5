// The modem driver against a modem played on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include "tests/pbx/ModemRig.h"

namespace pbx::test {
namespace {

// With default settings the letters a and b both fill the same template with the number, c dials
// the number alone and x passes the rest of the command unchanged. A template holding both N and n
// fills each with the number (a7 under "#N*n#" gives "#7*7#"), and one holding neither is dialled
// as written. A bare letter or an unknown letter yields an empty string with the reason left in
// error.
TEST(ModemCommandTest, TemplatesAndLetters) {
  TModemSettings settings;
  std::string error;
  EXPECT_EQ(ModemCommandFor(settings, "a105", error), "*4,1,105");
  EXPECT_EQ(ModemCommandFor(settings, "b105", error), "*4,1,105");
  EXPECT_EQ(ModemCommandFor(settings, "c4711", error), "4711");
  EXPECT_EQ(ModemCommandFor(settings, "xatz 1", error), "atz 1");
  EXPECT_TRUE(error.empty());
  settings.blockExtCommand = "#N*n#";
  EXPECT_EQ(ModemCommandFor(settings, "a7", error), "#7*7#");
  settings.blockExtCommand = "*99";
  EXPECT_EQ(ModemCommandFor(settings, "a7", error), "*99");
  EXPECT_EQ(ModemCommandFor(settings, "a", error), "");
  EXPECT_EQ(error, "Modem command too short.");
  EXPECT_EQ(ModemCommandFor(settings, "o105", error), "");
  EXPECT_EQ(error, "Modem command abbr code o");
}

// The answer is matched against the roger ("OK" by default), success ("BUSY" by default) and
// failure strings. NO CARRIER falls into kOther, text matching nothing is kNone, and an answer
// holding both roger and success is kAmbiguous. Clearing the roger string leaves the success match
// as it was.
TEST(ModemCommandTest, AnswerClasses) {
  TModemSettings settings;
  settings.answerFailure = "ERROR";
  EXPECT_EQ(ClassifyModemAnswer(settings, "\rOK\r"), TModemAnswer::kRoger);
  EXPECT_EQ(ClassifyModemAnswer(settings, "BUSY\r"), TModemAnswer::kSuccess);
  EXPECT_EQ(ClassifyModemAnswer(settings, "ERROR\r"), TModemAnswer::kFailure);
  EXPECT_EQ(ClassifyModemAnswer(settings, "NO CARRIER"), TModemAnswer::kOther);
  EXPECT_EQ(ClassifyModemAnswer(settings, "RING"), TModemAnswer::kNone);
  EXPECT_EQ(ClassifyModemAnswer(settings, "OK\rBUSY\r"), TModemAnswer::kAmbiguous);
  settings.answerRoger.clear();
  EXPECT_EQ(ClassifyModemAnswer(settings, "BUSY"), TModemAnswer::kSuccess);
}

// One command dialled against each kind of answer.
struct TAnswerCase {
  // Serves both as the generated test name and as the PrintTo output, so it must be a unique
  // identifier made only of letters, digits and underscores.
  const char* name;
  std::vector<std::string> answers;  // per dial
  const char* answerSuccess;         // nullptr: default
  const char* answerFailure;
  // Passed to AddCommand; with 2 retries a command that keeps failing is dialled three times
  // before it is rejected, as the ErrorRejectedOnThirdFailure row counts.
  int retries;
  int dials;             // dial lines the modem saw
  bool rejected;         // "Command rejected." in the live log
  const char* logText;   // in commands.log
  const char* liveText;  // in the live log ("" = none expected)
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TAnswerCase& c, std::ostream* out) { *out << c.name; }

class ModemAnswerTest : public ::testing::TestWithParam<TAnswerCase> {};

// Each case gets a fresh rig and modem. Once the queue is empty and the stage is back at 0, the
// modem must have seen one init line, the expected number of dials, all with the same dial string,
// and ath as its last line.
TEST_P(ModemAnswerTest, CommandOutcome) {
  const TAnswerCase& c = GetParam();
  TModemRig rig;
  // A null pointer leaves the key as the rig set it, while "" is written and stores an empty
  // answer; the SilenceWithoutSuccessAnswerIsDone row relies on that.
  if (c.answerSuccess) rig.Set("answer_success", c.answerSuccess);
  if (c.answerFailure) rig.Set("answer_failure", c.answerFailure);
  TSimulatedModem modem(rig.line);
  // Answers are used one per dial line, in order; once the deque runs out, the simulated modem
  // stays silent.
  for (const std::string& answer : c.answers) modem.dialAnswers.push_back(answer);
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "Queued command %s.", c.retries);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));
  EXPECT_EQ(modem.Count("atx3"), 1);
  EXPECT_EQ(static_cast<int>(modem.Dialled().size()), c.dials);
  for (const std::string& dialled : modem.Dialled()) EXPECT_EQ(dialled, "*4,1,105");
  // Every outcome, rejection included, ends the session with the stop line.
  EXPECT_EQ(modem.lines.back(), "ath");
  EXPECT_EQ(rig.LiveLogHas("Command rejected."), c.rejected);
  EXPECT_NE(rig.CommandsLog().find(c.logText), std::string::npos) << rig.CommandsLog();
  // An empty liveText skips the check, because searching for "" would match any message.
  if (*c.liveText) {
    EXPECT_TRUE(rig.LiveLogHas(c.liveText));
  }
  // Only a rejected command goes without a success record; reserved and ambiguous answers still
  // count as completed.
  if (!c.rejected) {
    EXPECT_NE(rig.CommandsLog().find("Command completed successfully"), std::string::npos);
  }
  // No answer class halts the queue; only the command itself is rescheduled or rejected.
  EXPECT_FALSE(driver.Halted());
}

// With 2 retries, silence under the default success answer fails three times and is rejected,
// silence then BUSY completes on the second dial, and with the success answer emptied a single
// silence counts as done.
INSTANTIATE_TEST_SUITE_P(
    Answers, ModemAnswerTest,
    ::testing::Values(
        TAnswerCase{"Busy", {"BUSY"}, nullptr, nullptr, 2, 1, false, "Queued command Block extension 105", ""},
        TAnswerCase{"Ok", {"OK"}, nullptr, nullptr, 2, 1, false, "Command completed successfully", ""},
        TAnswerCase{"NoCarrierIsReserved", {"NO CARRIER"}, nullptr, nullptr, 2, 1, false,
                    "Reserved answer returned to command Block extension 105",
                    "\"Reserved\" answer received.\r\nResponse not yet implemented."},
        TAnswerCase{"Ambiguous", {"OK\r\nBUSY"}, nullptr, nullptr, 2, 1, false,
                    "Modem responded ambiguously to command Block extension 105", "Ambiguous answer.\r\n"},
        // Silence while a success answer is expected: failed, retried, rejected.
        TAnswerCase{"SilenceRejectedAfterRetries", {"", "", ""}, nullptr, nullptr, 2, 3, true,
                    "Modem did not respond to command Block extension 105",
                    "Unknown or no answer.\r\nTry increasing answer timeout\r\nor changing answer strings.\r\n"},
        TAnswerCase{"SilenceThenBusy", {"", "BUSY"}, nullptr, nullptr, 2, 2, false,
                    "Command Block extension 105 failed and rescheduled.", ""},
        TAnswerCase{"SilenceWithoutSuccessAnswerIsDone", {""}, "", nullptr, 2, 1, false,
                    "Command completed successfully", ""},
        TAnswerCase{"ErrorRejectedOnThirdFailure", {"ERROR", "ERROR", "ERROR"}, nullptr, "ERROR", 2, 3, true,
                    "Command Block extension 105 failed and rescheduled.", "Block extension 105\r\nCommand rejected."},
        TAnswerCase{"ErrorWithNoRetriesRejectedAtOnce", {"ERROR"}, nullptr, "ERROR", 0, 1, true,
                    "Command rejected.", ""}),
    [](const ::testing::TestParamInfo<TAnswerCase>& param) { return std::string(param.param.name); });

// A code from the call stream such as "1\rATZ\r" would end the dial line and
// have the modem run a command of its own: the modem never sees a control
// character other than the line ends the driver puts there.
TEST(ModemDMTest, CommandsWithControlCharactersAreRefusedAndNeverReachTheModem) {
  TModemRig rig;
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"BUSY"};
  TModemDM& driver = rig.Make();
  // Halting first stores all six commands before anything is dialled, so the refusals and the one
  // valid dial happen in a single run of the queue.
  driver.SetHalted(true);
  // The commands hold CR, LF, ESC, DEL and NUL; the last is built with an explicit length so the
  // NUL stays in the string instead of ending it.
  const std::string hostile[] = {std::string("a1\rATZ\r"), std::string("b7\n"), std::string("xath\x1b"),
                                 std::string("c12\x7f"), std::string("d\x00", 2)};
  for (const std::string& command : hostile) driver.AddCommand(command, "Queued command %s.", 2);
  driver.AddCommand("a105", "Queued command %s.", 2);
  driver.SetHalted(false);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));

  // Only the clean command is dialled; the refused ones leave the queue without retries, because
  // the loop above waited for an empty queue.
  EXPECT_EQ(modem.Dialled(), std::vector<std::string>{"*4,1,105"});
  std::string between = modem.received;
  // Strips the line ends the driver adds, so any byte below 0x20, or DEL, that is left could only
  // have come from a command.
  for (std::size_t at; (at = between.find("\r\n")) != std::string::npos;) between.erase(at, 2);
  for (const char c : between) {
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << "byte " << int(c) << " in " << between;
  }
  // One refusal per hostile command: five in all.
  EXPECT_EQ(rig.LiveLogCount("\r\nCommand refused: it holds a control character."), 5);
  // The live log shows each CR escaped as \x0D, so the refused text cannot break the message's own
  // lines.
  EXPECT_TRUE(rig.LiveLogHas("Block extension 1\\x0DATZ\\x0D\r\nCommand refused"));
  EXPECT_NE(rig.CommandsLog().find("Command completed successfully"), std::string::npos);
}

TEST(ModemDMTest, SilenceIsNotRecordedAsDone) {
  TModemRig rig;
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"", ""};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "Queued command %s.", 2);
  // After the second silent dial the retries have dropped from 2 to 0, and neither silence has
  // been logged as a success.
  ASSERT_TRUE(LoopUntil([&] { return modem.Dialled().size() == 2 && driver.Queue().front().retries == 0; }));
  EXPECT_EQ(rig.CommandsLog().find("Command completed successfully"), std::string::npos);
  // Halts the queue before the rig is torn down, with the command still waiting on its last try.
  driver.SetHalted(true);
}

TEST(ModemDMTest, EarlyAnswerEndsTheWait) {
  TModemRig rig;
  // A 20 s answer time-out against an 8 s loop limit: the test passes only if each BUSY ends its
  // wait as soon as it arrives.
  rig.Set("answer_timeout", "20000");
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"BUSY", "BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  driver.AddCommand("b106", "", 2);
  // Far less than one answer time-out for both.
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }, 8000));
  EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"*4,1,105", "*4,1,106"}));
  // init, dial, recover, dial, recover, stop: one session for both commands.
  EXPECT_EQ(modem.lines, (std::vector<std::string>{"atx3", "atdt*4,1,105", "at", "atdt*4,1,106", "at", "ath"}));
}

TEST(ModemDMTest, InitNotConfirmedHaltsTheQueue) {
  TModemRig rig;
  TSimulatedModem modem(rig.line);
  // Only atx3 goes unanswered; every other non-dial line would still get OK.
  modem.answerInit = false;
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return driver.Halted() && driver.Stage() == 0; }));
  EXPECT_TRUE(rig.LiveLogHas("Initialization failed.\r\nTry increasing confirmation delay,\r\nchanging init string or"
                             "\r\ntweaking port settings.\r\nQueue halted."));
  EXPECT_EQ(modem.Dialled().size(), 0u);
  // The command was never dialled, so it stays queued with both retries.
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2"}));
}

TEST(ModemDMTest, EmptyRogerAnswerSkipsTheChecks) {
  TModemRig rig;
  // With no roger string there is nothing to wait for, so the silent init, recover and stop lines
  // below pass without a halt or a warning.
  rig.Set("answer_roger", "");
  TSimulatedModem modem(rig.line);
  modem.answerInit = false;
  modem.okAnswer = "";
  modem.dialAnswers = {"BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));
  EXPECT_FALSE(driver.Halted());
  EXPECT_FALSE(rig.LiveLogHas("Finalization failed."));
}

TEST(ModemDMTest, StopNotConfirmedOnlyWarns) {
  TModemRig rig;
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  // Count("at") also matches atx3 and the atdt line, so 3 means the recover line has arrived and
  // been answered; only the ath after it goes unanswered.
  ASSERT_TRUE(LoopUntil([&] { return modem.Count("at") >= 3; }));
  modem.okAnswer = "";  // the stop line goes unanswered
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_TRUE(rig.LiveLogHas("Finalization failed.\r\nTry increasing recovery or confirmation\r\ndelay or changing "
                             "the stop string.\r\nContinuing anyway."));
  EXPECT_FALSE(driver.Halted());
}

TEST(ModemDMTest, PortThatCannotOpenHaltsAndTheCommandSurvivesRestart) {
  TModemRig rig;
  // The port does not exist, so the open fails inside AddCommand and the halt is already in place,
  // with stage 0, when it returns.
  rig.Set("terminal", "/dev/dialtrove-no-such-port,9600,3,0,0,0,0,0,-1");
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "Queued command %s.", 2);
  EXPECT_TRUE(driver.Halted());
  EXPECT_EQ(driver.Stage(), 0);
  EXPECT_TRUE(rig.LiveLogHas("Could not connect to serial port.\r\nPlease, check port settings and try again."
                             "\r\nQueue halted."));
  // Restart saves the queue first; both the halt and the command with its 2 retries carry over to
  // the new driver.
  TModemDM& again = rig.Restart();
  EXPECT_TRUE(again.Halted());
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2"}));
}

TEST(ModemDMTest, HaltedQueueOnlyStoresAndResumeDials) {
  TModemRig rig;
  // Starting halted, AddCommand only stores, so nothing reaches the modem during the 200 ms wait.
  rig.Set("queue_halted", "1");
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  Wait(200);
  EXPECT_EQ(driver.Stage(), 0);
  EXPECT_TRUE(modem.lines.empty());
  driver.SetHalted(false);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));
  EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"*4,1,105"}));
}

// Halting in each stage winds the dialogue down; the command stays queued
// with its retries.
TEST(ModemDMTest, HaltWhileConnectingClosesThePort) {
  TModemRig rig;
  // A 5 s connect delay holds the driver in stage 1 long enough to halt it there; the halt drops
  // it straight to stage 0 and no line is ever sent.
  rig.Set("connect_delay", "5000");
  TSimulatedModem modem(rig.line);
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  EXPECT_EQ(driver.Stage(), 1);
  driver.SetHalted(true);
  EXPECT_EQ(driver.Stage(), 0);
  Wait(200);
  EXPECT_TRUE(modem.lines.empty());
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2"}));
}

TEST(ModemDMTest, HaltWhileInitialisingStopsTheModem) {
  TModemRig rig;
  // A 3 s roger time-out keeps the driver waiting in stage 2 after the init; halting there moves
  // it at once to stage 4, which sends only ath.
  rig.Set("roger_timeout", "3000");
  TSimulatedModem modem(rig.line);
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 2 && modem.Count("atx3") == 1; }));
  driver.SetHalted(true);
  EXPECT_EQ(driver.Stage(), 4);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_EQ(modem.lines, (std::vector<std::string>{"atx3", "ath"}));
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2"}));
}

TEST(ModemDMTest, HaltWhileDiallingRecoversAndStops) {
  TModemRig rig;
  rig.Set("answer_timeout", "20000");
  TSimulatedModem modem(rig.line);
  // The silent dial, with a 20 s time-out, leaves the driver waiting. Halting sends the recover
  // line and then the stop line, and no failure is logged because the wait was cut short rather
  // than timed out.
  modem.dialAnswers = {""};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return modem.Dialled().size() == 1; }));
  driver.SetHalted(true);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_EQ(modem.lines, (std::vector<std::string>{"atx3", "atdt*4,1,105", "at", "ath"}));
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2"}));
  EXPECT_EQ(rig.CommandsLog().find("failed"), std::string::npos);
}

TEST(ModemDMTest, HaltWhileStoppingKeepsThePortAndResumeDialsFromThere) {
  TModemRig rig;
  rig.Set("roger_timeout", "3000");
  rig.Set("answer_roger", "");  // the init needs no confirmation; the stop wait is long
  TSimulatedModem modem(rig.line);
  modem.dialAnswers = {"BUSY", "BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  // Waits up to 15 s for the first stop line, after which the driver sits in stage 4 for the long
  // stop wait.
  ASSERT_TRUE(LoopUntil([&] { return modem.Count("ath") == 1; }, 15000));
  EXPECT_EQ(driver.Stage(), 4);
  driver.SetHalted(true);
  Wait(100);
  // Halting in stage 4 neither closes the port nor changes the stage, even 100 ms later.
  EXPECT_EQ(driver.Stage(), 4);
  driver.AddCommand("b105", "", 2);
  EXPECT_EQ(driver.Stage(), 4);  // halted: only stored
  driver.SetHalted(false);
  // Resuming goes straight to dialling the command that was added while halted.
  ASSERT_TRUE(LoopUntil([&] { return modem.Dialled().size() == 2; }));
  EXPECT_EQ(modem.Count("atx3"), 1);  // dialled again without a new init
  // Halts again so the driver stops before the rig is destroyed.
  driver.SetHalted(true);
}

TEST(ModemDMTest, SettingsRoundTrip) {
  TModemRig rig;
  TModemDM& driver = rig.Make();
  // Defaults come from the rig's Modem section: success answer BUSY, the 600 ms answer time-out
  // the rig set, and pin codes not sent through the modem.
  TModemSettings settings = driver.ModemSettings();
  EXPECT_EQ(settings.answerSuccess, "BUSY");
  EXPECT_EQ(settings.answerTimeout, 600);
  EXPECT_FALSE(settings.pinThroughModem);
  settings.pinThroughModem = true;
  settings.blockExtCommand = "*7n";
  driver.SetModemSettings(settings);
  driver.SetConnectDelay(321);
  // SaveSettings writes every value, including the init string atx3 that the rig never set, so it
  // is found in the store after the restart.
  driver.SaveSettings();
  TModemDM& again = rig.Restart();
  EXPECT_TRUE(again.PinThroughModem());
  EXPECT_EQ(again.ModemSettings().blockExtCommand, "*7n");
  EXPECT_EQ(again.ConnectDelay(), 321);
  EXPECT_EQ(rig.settings->ReadString("Modem", "cmd_init", ""), "atx3");
}

}  // namespace
}  // namespace pbx::test
