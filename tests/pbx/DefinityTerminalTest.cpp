// The Definity terminal driver against a simulated administration port: the
// whole dialogue of block and unblock, the COR synchronisation, the halts on
// unexpected pages, and the pause of the receivers while in command mode.
#include <gtest/gtest.h>

#include "tests/pbx/TerminalRig.h"

namespace pbx::test {
namespace {

TEST(DefinityCorParserTest, ReadsRecordsAfterLineEnds) {
  EXPECT_EQ(ParseDefinityCors("f0001ff00\t0002ff00\rd1234\t3\rd*#99\t12\rt\r"),
            (std::vector<TDefinityCor>{{"1234", 3}, {"*#99", 12}}));
  // A record without a COR gets 0 and does not take the next code as its COR;
  // a code running to the end of the buffer is unfinished.
  EXPECT_EQ(ParseDefinityCors("x\rd555\rd777\t4\rd88"), (std::vector<TDefinityCor>{{"555", 0}, {"777", 4}}));
  EXPECT_TRUE(ParseDefinityCors("d1234\t3\r").empty());  // no line end before the first d
}

TEST(DefinityTerminalTest, BlockAndUnblockGoThroughTheWholeDialogue) {
  TTerminalRig rig;
  rig.AddCode("1234", 2, -1, "");
  rig.AddCode("555", 5, 7, "99555");  // known by its PBX form
  TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
  pbx.cors = {{"1234", 2}, {"99555", 1}};
  auto& driver = rig.MakeDefinity();
  driver.AddCommand("o1234", "Queued command %s.", 2);
  driver.AddCommand("p555", "Queued command %s.", 2);
  // Paused from the opening of the port, before the login.
  EXPECT_EQ(driver.Stage(), 1);
  EXPECT_EQ(rig.receivers.paused.count(&driver), 1u);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 3; }));
  EXPECT_EQ(rig.receivers.paused.count(&driver), 1u);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_TRUE(driver.Queue().empty());
  EXPECT_TRUE(rig.receivers.paused.empty());

  EXPECT_EQ(pbx.lines.at(0), "dadmin");
  EXPECT_EQ(pbx.lines.at(1), "s3cret");
  EXPECT_EQ(pbx.lines.at(2), "ossis3");
  EXPECT_EQ(pbx.commands, (std::vector<std::string>{"clist authorization-code", "cchange authorization-code 1234",
                                                    "cchange authorization-code 99555", "clogoff"}));
  // Block: the blocking COR 1, the old one kept. Unblock: the COR before the
  // block (7) comes back and the synchronised one (1) is remembered.
  EXPECT_EQ(pbx.cors["1234"], 1);
  EXPECT_EQ(pbx.cors["99555"], 7);
  EXPECT_EQ(rig.CodeRow("1234"), "1234 1 2 1234|Staff");
  EXPECT_EQ(rig.CodeRow("555"), "555 7 1 99555|Staff");
  // 555's COR was 5 in the table and 1 on the PBX: changed outside.
  EXPECT_TRUE(rig.LiveLogHas("Warning: COR for code 555 has been changed from outside the program!"));
  EXPECT_FALSE(rig.LiveLogHas("Warning: COR for code 1234"));
  EXPECT_FALSE(rig.LiveLogHas("Warning: Code"));
  const std::string log = rig.CommandsLog();
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_NE(log.find("Command completed successfully"), std::string::npos);
}

TEST(DefinityTerminalTest, SynchronisationAddsUnknownCodesAndWarnsOfOutsideChanges) {
  TTerminalRig rig;
  rig.AddCode("42", 3, -1, "");         // found by suffix: the PBX knows it as 7742
  rig.AddCode("600", 4, -1, "1600");    // the PBX now shows 2600 ... found as 600, code changed outside
  TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
  pbx.cors = {{"7742", 3}, {"2600", 4}, {"9001", 6}};
  auto& driver = rig.MakeDefinity();
  driver.AddCommand("o9001", "", 0);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0 && driver.Queue().empty(); }));
  EXPECT_EQ(rig.CodeRow("42"), "42 3 -1 7742|Staff");
  EXPECT_EQ(rig.CodeRow("600"), "600 4 -1 2600|Staff");
  EXPECT_EQ(rig.CodeRow("9001"), "9001 1 6 9001|<PBX>");
  EXPECT_EQ(rig.Rows("select NAME from PIN_CODE where CODE = '9001'"), std::vector<std::string>{"Noname pin code"});
  EXPECT_TRUE(rig.LiveLogHas("Warning: Code 600 has been changed from outside the program!"));
  EXPECT_FALSE(rig.LiveLogHas("Warning: Code 42 "));
  EXPECT_FALSE(rig.LiveLogHas("Warning: COR"));
  EXPECT_EQ(pbx.cors["9001"], 1);
}

TEST(DefinityTerminalTest, UnblockWithoutAKnownOldCorGivesTheUnblockingCor) {
  TTerminalRig rig;
  rig.AddCode("1234", 1, -1, "1234");
  TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
  pbx.cors = {{"1234", 1}};
  auto& driver = rig.MakeDefinity();
  driver.AddCommand("p1234", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0 && driver.Queue().empty(); }));
  EXPECT_EQ(pbx.cors["1234"], 2);
  EXPECT_EQ(rig.CodeRow("1234"), "1234 -1 1 1234|Staff");  // corrected at the next synchronisation
}

TEST(DefinityTerminalTest, ExtensionCommandsHaveNoFormAndAreRejectedAfterTheirRetries) {
  TTerminalRig rig;
  TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
  auto& driver = rig.MakeDefinity();
  driver.AddCommand("m105", "", 1);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));
  EXPECT_EQ(std::count(pbx.lines.begin(), pbx.lines.end(), ""), 2);
  EXPECT_TRUE(rig.LiveLogHas("Command rejected."));
  EXPECT_FALSE(driver.Halted());
}

struct THaltCase {
  const char* name;
  std::function<void(TSimulatedDefinity&)> arrange;
  const char* text;
  bool loggedOut;  // the halt came in command mode
};

TEST(DefinityTerminalTest, UnexpectedPagesHaltTheQueueWithTheirTexts) {
  const std::vector<THaltCase> cases = {
      {"silence", [](TSimulatedDefinity& p) { p.greeting = ""; }, "No response from PBX.", false},
      {"no login prompt", [](TSimulatedDefinity& p) { p.greeting = "\r\nWelcome\r\n"; }, "Bad response from PBX.",
       false},
      {"wrong name", [](TSimulatedDefinity& p) { p.loginName = "other"; }, "Username was not accepted.", false},
      {"wrong password", [](TSimulatedDefinity& p) { p.password = "other"; }, "Password was not accepted.", false},
      {"terminal type", [](TSimulatedDefinity& p) { p.acceptTerminalType = false; }, "Could not set direct command mode.",
       true},
      {"no list", [](TSimulatedDefinity& p) { p.answerList = false; }, "Could not retrieve CORs from PBX.", true},
  };
  for (const THaltCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTerminalRig rig;
    TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
    c.arrange(pbx);
    auto& driver = rig.MakeDefinity();
    driver.AddCommand("o1234", "", 2);
    ASSERT_TRUE(LoopUntil([&] { return driver.Halted() && driver.Stage() == 0; }));
    EXPECT_TRUE(rig.LiveLogHas(std::string(c.text) + "\r\nQueue halted."));
    EXPECT_EQ(driver.Queue().size(), 1u);
    EXPECT_EQ(std::count(pbx.lines.begin(), pbx.lines.end(), "clogoff"), c.loggedOut ? 1 : 0);
    EXPECT_TRUE(rig.receivers.paused.empty());
  }
}

TEST(DefinityTerminalTest, HaltInCommandModeLogsOutAndKeepsTheCommands) {
  TTerminalRig rig;
  rig.SetTerm("command_delay", "500");
  TSimulatedDefinity pbx(rig.line, [&rig] { return rig.definity ? rig.definity->Stage() : 0; });
  pbx.cors = {{"1234", 2}};
  auto& driver = rig.MakeDefinity();
  driver.AddCommand("o1234", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 3 && !pbx.commands.empty(); }));
  driver.SetHalted(true);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_EQ(pbx.commands.back(), "clogoff");
  EXPECT_EQ(driver.Queue().size(), 1u);
  EXPECT_TRUE(rig.receivers.paused.empty());
  EXPECT_FALSE(rig.LiveLogHas("Logout failed."));
  // Resuming logs in again and finishes the block.
  driver.SetHalted(false);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0 && driver.Queue().empty(); }));
  EXPECT_EQ(pbx.cors["1234"], 1);
  EXPECT_EQ(pbx.logins, 2);
}

TEST(DefinityTerminalTest, ClearStoredPasswordIsSealedAtStartAndStaysSealed) {
  TTerminalRig rig;
  rig.SetTerm("login_pass", "plain-old");
  auto& driver = rig.MakeDefinity();
  EXPECT_EQ(driver.LoginPassword(), "plain-old");
  // Sealed by the start alone, without a save from the settings dialog.
  const std::string stored = rig.settings->ReadString(std::string(kDefinitySection), "login_pass", "");
  EXPECT_TRUE(IsSealed(stored));
  EXPECT_EQ(stored.find("plain-old"), std::string::npos);
  EXPECT_EQ(OpenSecret(stored, kTestKey), std::optional<std::string>("plain-old"));
  EXPECT_FALSE(OpenSecret(stored, MakeSecretKey()).has_value());
  driver.SaveSettings();
  const std::string saved = rig.settings->ReadString(std::string(kDefinitySection), "login_pass", "");
  EXPECT_TRUE(IsSealed(saved));
  EXPECT_EQ(OpenSecret(saved, kTestKey), std::optional<std::string>("plain-old"));
}

}  // namespace
}  // namespace pbx::test
