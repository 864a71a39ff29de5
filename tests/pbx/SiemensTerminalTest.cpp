// The Siemens terminal driver against a simulated service menu on loopback
// TCP: login, the list walk and its synchronisation into PIN_CODE, block,
// unblock, add and erase, a refused change with menu re-entry, the halts on
// unexpected pages and the rollback of a halted walk.
#include <gtest/gtest.h>

#include "tests/pbx/SiemensMenu.h"
#include "tests/pbx/TerminalRig.h"

namespace pbx::test {
namespace {

// A rig set to the menu driver's settings section whose terminal points at the simulated menu on
// loopback TCP, with shorter delays than the base rig's serial defaults.
class TSiemensRig : public TTerminalRig {
 public:
  // The base constructor writes its serial-line defaults first; the body overwrites them and can
  // read menu.Port() because members are built before the body runs.
  TSiemensRig() : TTerminalRig(std::string(kSiemensSection)) {
    SetTerm("terminal", "127.0.0.1:" + std::to_string(menu.Port()));
    SetTerm("connect_delay", "60");
    SetTerm("login_delay", "80");
    SetTerm("command_delay", "80");
    SetTerm("iteration_delay", "80");
  }
  // What the menu received after logging in, chunk by chunk.
  std::vector<std::string> MenuKeys() const {
    // Only a chunk equal to "131" as a whole matches, so a later "$$%131" chunk stays among the
    // returned keys; if "131" never arrived the result is empty.
    auto at = std::find(menu.received.begin(), menu.received.end(), "131");
    return at == menu.received.end() ? std::vector<std::string>{}
                                     : std::vector<std::string>(at + 1, menu.received.end());
  }
  // The menu the tests arrange: its lists, locked lists, greeting, password and pages are set
  // before the driver is made.
  TSiemensMenu menu;
};

// Checks the page helpers: the entry is the text after "List n: " up to the next "\r".
TEST(SiemensPageTest, EntriesAndPages) {
  const std::string page = "\rAccount Code Lists\rList 12: 0815\rSelect List (#nn)\r";
  EXPECT_EQ(SiemensListEntry(page, 12), "0815");
  EXPECT_EQ(SiemensListEntry(page, 1), "");
  // An empty entry also reads as "", so SiemensListEntry alone cannot tell an empty list from one
  // missing on the page.
  EXPECT_EQ(SiemensListEntry("List 3: \r", 3), "");
  EXPECT_TRUE(SiemensPageShows(page, 12, "0815"));
  EXPECT_FALSE(SiemensPageShows(page, 2, ""));  // "List 12: " is not list 2's
  // The page holds "0815" for list 12, so asking for an empty entry there fails: the shown text
  // must equal the expected one.
  EXPECT_FALSE(SiemensPageShows("List 12: 0815\r", 12, ""));
}

// Five lists (0 to 4) are walked and compared with the PIN_CODE rows before the queued block runs.
TEST(SiemensTerminalTest, WalkSynchronisesTheListsAndBlockEmptiesTheEntry) {
  TSiemensRig rig;
  rig.SetTerm("max_list_number", "4");
  // Listed nowhere in the table, but the PBX holds 1234 in list 0, so the walk gives it list 0 and
  // full code 1234.
  rig.AddCode("1234", -1, -1, "");
  rig.AddCode("555", 5, -1, "");         // the PBX holds it as 99555 in list 2
  rig.AddCode("4321", 0, -1, "4321");    // list 0 now holds 1234
  rig.AddCode("777", 1, -1, "777");      // list 1 is empty on the PBX: kept
  rig.menu.lists = {{0, "1234"}, {1, "-"}, {2, "99555"}, {3, ""}, {4, "8888"}};
  auto& driver = rig.MakeSiemens();
  // The last argument sets the retries; a command given 1 shows 0 after one spent attempt.
  driver.AddCommand("o1234", "Queued command %s.", 2);
  // The driver pauses the receivers for its session and must release the pause once it returns to
  // stage 0.
  ASSERT_TRUE(LoopUntil([&] { return rig.receivers.paused.count(&driver) == 1; }));
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  EXPECT_TRUE(driver.Queue().empty());
  EXPECT_TRUE(rig.receivers.paused.empty());
  ASSERT_TRUE(LoopUntil([&] { return rig.menu.disconnects == 1; }));

  // Login comes first: a space, "*95", then the user name and the password, each of the last two
  // ended by CRLF.
  EXPECT_EQ(rig.menu.received.at(0), " ");
  EXPECT_EQ(rig.menu.received.at(1), "*95");
  EXPECT_EQ(rig.menu.received.at(2), "58207\r\n");
  EXPECT_EQ(rig.menu.received.at(3), "s3cret\r\n");
  // One "+" per walked list 0 to 4, then list 0 is selected, its entry sent empty with "*\r\n" and
  // confirmed.
  EXPECT_EQ(rig.MenuKeys(), (std::vector<std::string>{"+", "+", "+", "+", "+", "#0\r\n", "*\r\n", "\r\n"}));
  EXPECT_EQ(rig.menu.lists[0], "-");
  EXPECT_EQ(rig.CodeRow("1234"), "1234 0 -1 1234|Staff");  // blocked, its list remembered
  EXPECT_EQ(rig.CodeRow("555"), "555 2 -1 99555|Staff");
  EXPECT_EQ(rig.CodeRow("4321"), "4321 -1 -1 4321|Staff");
  EXPECT_EQ(rig.CodeRow("777"), "777 1 -1 777|Staff");
  EXPECT_EQ(rig.CodeRow("8888"), "8888 4 -1 8888|<PBX>");
  EXPECT_TRUE(rig.LiveLogHas("Warning: List for code 555 has been changed from outside the program!"));
  // List 3's entry reads as "", which the driver reports as a failed update instead of treating
  // the list as empty.
  EXPECT_TRUE(rig.LiveLogHas("Failed updating code for list 3. Try increasing list iteration delay."));
  // Moving 4321 out of list 0 and adding 1234 to it pass without a warning; only 555's list change
  // is warned about.
  EXPECT_FALSE(rig.LiveLogHas("Warning: Code"));
  EXPECT_FALSE(rig.LiveLogHas("Warning: List for code 1234"));
  // The unsealed password went to the menu but must never reach the commands log.
  EXPECT_EQ(rig.CommandsLog().find("s3cret"), std::string::npos);
}

// Unblock writes the remembered full code back into the code's list, erase empties the list, and
// the add takes the freed list.
TEST(SiemensTerminalTest, UnblockEraseAndAddReuseAndFreeLists) {
  TSiemensRig rig;
  rig.SetTerm("max_list_number", "2");
  rig.AddCode("1234", 0, -1, "01234");
  rig.AddCode("4321", 1, -1, "4321");
  rig.menu.lists = {{0, "-"}, {1, "4321"}, {2, "-"}};
  auto& driver = rig.MakeSiemens();
  // Halting while queueing keeps the driver idle until all three commands wait, so they follow a
  // single walk.
  driver.SetHalted(true);
  driver.AddCommand("p1234", "", 2);
  driver.AddCommand("r4321", "", 2);
  driver.AddCommand("q777", "", 2);
  driver.SetHalted(false);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0 && driver.Queue().empty(); }));
  EXPECT_EQ(rig.MenuKeys(), (std::vector<std::string>{"+", "+", "+", "#0\r\n", "*01234", "\r\n", "#1\r\n", "*\r\n",
                                                     "\r\n", "#1\r\n", "*777", "\r\n"}));
  // List 1, freed by the erase, took 777, while list 2 stayed empty.
  EXPECT_EQ(rig.menu.lists, (std::map<int, std::string>{{0, "01234"}, {1, "777"}, {2, "-"}}));
  EXPECT_EQ(rig.CodeRow("1234"), "1234 0 -1 01234|Staff");
  EXPECT_EQ(rig.CodeRow("4321"), "4321 -1 -1 4321|Staff");
  EXPECT_EQ(rig.CodeRow("777"), "777 1 -1 777|<PBX>");
}

// A one-attempt add is refused by a locked list, the menu is re-entered with "$$%131", and the
// following commands still run.
TEST(SiemensTerminalTest, RefusedChangeIsRolledBackRetriedFromTheMenuAndRejected) {
  TSiemensRig rig;
  rig.SetTerm("max_list_number", "1");
  rig.AddCode("1234", 0, -1, "1234");
  rig.AddCode("555", -1, -1, "");
  rig.menu.lists = {{0, "1234"}, {1, "-"}};
  rig.menu.locked = {1};
  auto& driver = rig.MakeSiemens();
  driver.SetHalted(true);
  driver.AddCommand("q555", "", 0);   // takes list 1, which refuses the change
  driver.AddCommand("o5555", "", 0);  // in no list
  driver.AddCommand("o1234", "", 2);
  driver.SetHalted(false);
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0 && driver.Queue().empty(); }));
  // The unknown code 5555 sends no keys; list 0 is blanked for 1234 after the menu re-entry.
  EXPECT_EQ(rig.MenuKeys(), (std::vector<std::string>{"+", "+", "#1\r\n", "*555", "\r\n", "$$%131", "#0\r\n",
                                                     "*\r\n", "\r\n"}));
  EXPECT_EQ(rig.CodeRow("555"), "555 -1 -1 |Staff");  // the list given for the add is undone
  EXPECT_EQ(rig.menu.lists[0], "-");
  EXPECT_TRUE(rig.LiveLogHas("List for pin code 5555 unknown."));
  // Both commands queued with 0 retries are rejected at once; rejections do not halt the queue.
  EXPECT_EQ(rig.LiveLogCount("Command rejected."), 2);
  EXPECT_FALSE(driver.Halted());
}

// One halt case: its trace name, the change made to the menu or the settings before the driver
// exists, and the log text expected.
struct TMenuHalt {
  const char* name;
  std::function<void(TSiemensMenu&, TSiemensRig&)> arrange;
  const char* text;
};

TEST(SiemensTerminalTest, UnexpectedPagesHaltAndDropTheConnection) {
  const std::vector<TMenuHalt> cases = {
      {"silence", [](TSiemensMenu& m, TSiemensRig&) { m.greeting = ""; }, "No response from PBX."},
      {"no user prompt", [](TSiemensMenu& m, TSiemensRig&) { m.userPrompt = "\r\nMenu locked\r\n"; },
       "Bad response from PBX."},
      {"unknown user", [](TSiemensMenu&, TSiemensRig& r) { r.SetTerm("login_name", "11111"); },
       "Username was not accepted."},
      {"wrong password", [](TSiemensMenu& m, TSiemensRig&) { m.password = "other"; },
       "Username or password was not accepted."},
      {"no code menu", [](TSiemensMenu& m, TSiemensRig&) { m.codeMenu = false; }, "Code entries submenu not found."},
  };
  for (const TMenuHalt& c : cases) {
    SCOPED_TRACE(c.name);
    TSiemensRig rig;
    // The change is made before the driver is made, so the driver reads the changed settings and
    // meets the changed menu.
    c.arrange(rig.menu, rig);
    auto& driver = rig.MakeSiemens();
    driver.AddCommand("o1234", "", 2);
    ASSERT_TRUE(LoopUntil([&] { return driver.Halted() && driver.Stage() == 0; }));
    // The reason and "Queue halted." are logged as one entry joined by CRLF.
    EXPECT_TRUE(rig.LiveLogHas(std::string(c.text) + "\r\nQueue halted."));
    // A halt keeps the command queued for a later attempt.
    EXPECT_EQ(driver.Queue().size(), 1u);
    EXPECT_TRUE(LoopUntil([&] { return rig.menu.disconnects == 1; }));
    EXPECT_TRUE(rig.receivers.paused.empty());
  }
}

// The long iteration delay lets the test halt after list 0 is read; what the walk learned is then
// not written to PIN_CODE.
TEST(SiemensTerminalTest, HaltDuringTheWalkRollsBackItsChanges) {
  TSiemensRig rig;
  rig.SetTerm("max_list_number", "2");
  rig.SetTerm("iteration_delay", "800");
  rig.AddCode("1234", -1, -1, "");
  rig.menu.lists = {{0, "1234"}, {1, "4321"}, {2, "-"}};
  auto& driver = rig.MakeSiemens();
  driver.AddCommand("o1234", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return rig.MenuKeys().size() == 1; }));  // list 0 read, "+" sent
  driver.SetHalted(true);
  // Stage is already 0 when SetHalted returns.
  EXPECT_EQ(driver.Stage(), 0);
  ASSERT_TRUE(LoopUntil([&] { return rig.menu.disconnects == 1; }));
  // The walk had matched 1234 to list 0, yet its row keeps list -1 and an empty full code.
  EXPECT_EQ(rig.CodeRow("1234"), "1234 -1 -1 |Staff");
  EXPECT_TRUE(rig.Rows("select CODE from PIN_CODE where CODE = '4321'").empty());
  EXPECT_TRUE(rig.receivers.paused.empty());
  EXPECT_EQ(driver.Queue().size(), 1u);
}

// When the menu stops answering after the confirm, the attempt ends with the missing-submenu
// message and a halt.
TEST(SiemensTerminalTest, PeerFallingSilentFailsTheCommandAndEndsTheAttempt) {
  TSiemensRig rig;
  rig.AddCode("1234", 0, -1, "1234");
  rig.menu.lists = {{0, "1234"}};
  rig.menu.silentAfterConfirm = true;
  auto& driver = rig.MakeSiemens();
  driver.AddCommand("o1234", "", 1);
  ASSERT_TRUE(LoopUntil([&] { return driver.Halted() && driver.Stage() == 0; }));
  EXPECT_TRUE(rig.LiveLogHas("Code entries submenu not found.\r\nQueue halted."));
  ASSERT_EQ(driver.Queue().size(), 1u);
  EXPECT_EQ(driver.Queue().front().retries, 0);  // one attempt spent
  EXPECT_TRUE(LoopUntil([&] { return rig.menu.disconnects == 1; }));
}

}  // namespace
}  // namespace pbx::test
