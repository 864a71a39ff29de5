// The command queue of a driver: persistence per driver's letters, outdated
// commands, clearing, attached views.
#include <gtest/gtest.h>

#include "runtime/OperatorQuestions.h"
#include "tests/pbx/ModemRig.h"

namespace pbx::test {
namespace {

// Keeps the rows a queue view is told about as "description | retries" strings. RowRemoved erases
// by position, so the rows stay correct only while the driver reports indices in its queue order.
class TRecordingView final : public IQueueView {
 public:
  void QueueCleared() override { rows.clear(); }
  void RowAppended(const std::string& description, int retries) override {
    rows.push_back(description + " | " + std::to_string(retries));
  }
  void RowRemoved(int index) override { rows.erase(rows.begin() + index); }
  std::vector<std::string> rows;
};

// Records every halted state shown, in order, so a test can check both how many calls came and
// their values.
class TRecordingHaltAction final : public IHaltAction {
 public:
  void ShowHalted(bool halted) override { shown.push_back(halted); }
  std::vector<bool> shown;
};

// A driver whose dialogue stops after connecting, so the test reads the
// answer buffer as a terminal driver would.
class TProbeDriver final : public TCDM {
 public:
  // The section name "Probe" matches the settings each test writes before building the driver.
  explicit TProbeDriver(TCDMLinks links) : TCDM(std::move(links)) {
    Initialize(TChannelType::kSerial, "y", "Probe");
  }
  ~TProbeDriver() override { Finish(); }
  bool EndsWith(std::string_view text) const { return AnswerEndsWith(text); }
  bool LastLineIs(std::string_view text) const { return LastAnswerLineIs(text); }
  void Send(const std::string& text) { SendText(text, 2, {}, 60000, "Probing..."); }
  std::string received;  // as delivered to DataReceived

 protected:
  // received keeps the raw text, line feeds included, while Answer() holds the driver's rewritten
  // buffer.
  void DataReceived(const std::string& text) override { received += text; }
  void PortConnected() override {}
};

TEST(CDMTest, AnswerBufferAndItsTests) {
  TModemRig rig;
  // Points the driver at the rig line's slave end at 9600; the other fields are used as written.
  rig.settings->WriteString("Probe", "terminal", rig.line.SlavePath() + ",9600,3,0,0,0,0,0,-1");
  rig.settings->WriteString("Probe", "queue_halted", "0");
  TProbeDriver probe(TCDMLinks{.database = rig.main, .settings = *rig.settings, .messages = rig.messages,
                               .describer = rig.describer, .questions = nullptr, .logFolder = rig.logs.string()});
  EXPECT_FALSE(probe.EndsWith("Login:"));
  // With an empty buffer, even an empty last line does not match.
  EXPECT_FALSE(probe.LastLineIs(""));
  // Because the queue is not halted, adding a command starts the dialogue, which reaches stage 1.
  probe.AddCommand("ydisplay", "", 0);
  ASSERT_EQ(probe.Stage(), 1);
  rig.line.Send("\r\nLogin: \r\n");
  ASSERT_TRUE(LoopUntil([&] { return probe.Answer().size() == 9; }));
  // Each CR LF pair collapses to one CR, so the 11 characters sent become 9.
  EXPECT_EQ(probe.Answer(), "\rLogin: \r");
  EXPECT_EQ(probe.received, "\r\nLogin: \r\n");
  EXPECT_TRUE(probe.EndsWith("Login:"));
  // EndsWith ignores the trailing blank and line ends, but LastLineIs compares the whole last line
  // "Login: ".
  EXPECT_FALSE(probe.LastLineIs("Login:"));  // the blank stays part of the line

  probe.Send("go\r\n");  // sending empties the buffer
  EXPECT_EQ(probe.Answer(), "");
  EXPECT_EQ(rig.line.Receive(4), "go\r\n");
  rig.line.Send("abc\nt\r\n");
  ASSERT_TRUE(LoopUntil([&] { return probe.Answer().size() == 6; }));
  // A lone LF also becomes CR, so "abc\nt\r\n" (7 characters) becomes "abc\rt\r" (6).
  EXPECT_EQ(probe.Answer(), "abc\rt\r");
  EXPECT_TRUE(probe.LastLineIs("t"));
  EXPECT_TRUE(probe.EndsWith("t"));
  // The text must begin at a line start: "c\rt" starts in the middle of "abc", whereas "abc\rt"
  // below covers whole lines.
  EXPECT_FALSE(probe.LastLineIs("c\rt"));
  EXPECT_TRUE(probe.LastLineIs("abc\rt"));

  probe.Send("again");
  // The CR LF collapses, which leaves blank, tab and CR: 3 characters.
  rig.line.Send(" \t\r\n");
  ASSERT_TRUE(LoopUntil([&] { return probe.Answer().size() == 3; }));
  EXPECT_FALSE(probe.EndsWith(""));  // only blanks and line ends
  probe.SetHalted(true);
}

TEST(CDMTest, LoadsOnlyItsLettersAndSavingLeavesTheOthers) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  rig.Execute("insert into COMMAND (COMMAND) values ('b105')");
  rig.Execute("insert into COMMAND (COMMAND) values ('a106 -5')");
  rig.Execute("insert into COMMAND (COMMAND) values ('o4711 2')");
  rig.Execute("insert into COMMAND (COMMAND) values ('y display 1')");
  TModemDM& driver = rig.Make();
  // Only rows starting with the driver's letters are loaded. A missing retry count becomes 2 and
  // -5 is clamped to -1, while the o and y rows are left alone.
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"b105 2", "a106 -1"}));
  driver.AddCommand("xatz", "", 0);
  // Saving writes the queue back and empties it. Rows with other letters stay, and "xatz" is
  // stored with its retry count, 0.
  driver.SaveQueue();
  EXPECT_TRUE(driver.Queue().empty());
  auto rows = rig.Rows("select COMMAND from COMMAND");
  // Sorted because the select imposes no order.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"a106 -1", "b105 2", "o4711 2", "xatz 0", "y display 1"}));
  EXPECT_NE(rig.CommandsLog().find("Command queue loaded."), std::string::npos);
  EXPECT_NE(rig.CommandsLog().find("Command queue saved."), std::string::npos);
}

TEST(CDMTest, QueueSurvivesRestartInOrder) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "Queued command %s.", 2);
  driver.AddCommand("b106", "Queued command %s.", -1);
  driver.AddCommand("xatz", "Queued command %s.", 1);
  // The restart keeps both the order and the retry counts, including the unlimited -1.
  rig.Restart();
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a105 2", "b106 -1", "xatz 1"}));
  EXPECT_TRUE(rig.modem->Halted());
}

TEST(CDMTest, DescriptionsComeFromTheDirectory) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  rig.Execute("insert into GROUPS (NAME) values ('Sales')");
  rig.Execute(
      "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET) "
      "values ('105', 'Reception', 'Sales', 1, 10, 7, 46000)");
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "Queued command %s.", 2);
  driver.AddCommand("b999", "Queued command %s.", 2);
  const std::string log = rig.CommandsLog();
  // A known extension is described with its name and group, while the unknown 999 is shown by its
  // code alone.
  EXPECT_NE(log.find("Queued command Block extension 105 (Reception from \"Sales\" group)."), std::string::npos);
  EXPECT_NE(log.find("Queued command Unblock extension 999."), std::string::npos);
}

TEST(CDMTest, DeleteOutdatedSparesTheCommandBeingExecuted) {
  TModemRig rig;
  rig.Set("answer_timeout", "20000");
  TSimulatedModem modem(rig.line);
  // The single empty dial answer keeps the first command in execution while the test removes
  // entries.
  modem.dialAnswers = {""};
  TModemDM& driver = rig.Make();
  driver.AddCommand("b105", "", 2);
  driver.AddCommand("a106", "", 2);
  driver.AddCommand("b105", "", 2);
  ASSERT_TRUE(LoopUntil([&] { return modem.Dialled().size() == 1; }));
  // Only the later b105 is deleted, because the first one is being executed.
  driver.DeleteOutdated("b105");
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"b105 2", "a106 2"}));
  EXPECT_NE(rig.CommandsLog().find("Deleted outdated command Unblock extension 105."), std::string::npos);
  driver.SetHalted(true);
  // Once halted, the driver finishes its dialogue and returns to stage 0 asynchronously, hence the
  // wait.
  ASSERT_TRUE(LoopUntil([&] { return driver.Stage() == 0; }));
  driver.DeleteOutdated("b105");  // idle: the first entry goes as well
  EXPECT_EQ(rig.QueuedCommands(), (std::vector<std::string>{"a106 2"}));
}

TEST(CDMTest, UnlimitedRetriesNeverReject) {
  TModemRig rig;
  rig.Set("answer_failure", "ERROR");
  TSimulatedModem modem(rig.line);
  // With only "ERROR" counted as failure, four failures are retried and BUSY then completes the
  // command. Retries of -1 allow all five dials with no rejection.
  modem.dialAnswers = {"ERROR", "ERROR", "ERROR", "ERROR", "BUSY"};
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", -1);
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }, 15000));
  EXPECT_EQ(modem.Dialled().size(), 5u);
  EXPECT_FALSE(rig.LiveLogHas("Command rejected."));
}

TEST(CDMTest, FailedCommandGoesToTheEnd) {
  TModemRig rig;
  rig.Set("answer_failure", "ERROR");
  TSimulatedModem modem(rig.line);
  // a105 fails once and moves behind a106, giving the dial order 105, 106, 105. "BUSY" is not a
  // failure answer here.
  modem.dialAnswers = {"ERROR", "BUSY", "BUSY"};
  TModemDM& driver = rig.Make();
  TRecordingView view;
  driver.AttachQueueView(&view);
  driver.AddCommand("a105", "", 2);
  driver.AddCommand("a106", "", 2);
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Block extension 105 | 2", "Block extension 106 | 2"}));
  ASSERT_TRUE(LoopUntil([&] { return driver.Queue().empty() && driver.Stage() == 0; }));
  EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"*4,1,105", "*4,1,106", "*4,1,105"}));
  // Each completed command removes its row, so the view ends up empty along with the queue.
  EXPECT_TRUE(view.rows.empty());
}

TEST(CDMTest, ViewMirrorsTheQueue) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  TModemDM& driver = rig.Make();
  driver.AddCommand("a105", "", 2);
  TRecordingView view;
  driver.AttachQueueView(&view);
  // Attaching a view replays the queue as it stands.
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Block extension 105 | 2"}));
  driver.AddCommand("xatz", "", 1);
  // RemoveCommand returns the removed command's text and drops row 0 from the view.
  EXPECT_EQ(driver.RemoveCommand(0, "Deleted command %s."), "a105");
  EXPECT_EQ(view.rows, (std::vector<std::string>{"<Custom command> atz | 1"}));
  // After detaching, additions no longer reach the view.
  driver.AttachQueueView(nullptr);
  driver.AddCommand("a1", "", 1);
  EXPECT_EQ(view.rows.size(), 1u);
}

TEST(CDMTest, ClearQueueAsksAndKeepsTheHaltedState) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  // The first question is answered no and the second yes.
  runtime::TScriptedQuestions questions({false, true});
  TModemDM& driver = rig.Make();
  rig.modem.reset();
  TModemDM cleared(TCDMLinks{.database = rig.main, .settings = *rig.settings, .messages = rig.messages,
                             .describer = rig.describer, .questions = &questions, .logFolder = rig.logs.string()});
  TRecordingHaltAction action;
  cleared.AttachHaltAction(&action);
  cleared.AddCommand("a105", "", 2);
  cleared.AddCommand("a106", "", 2);
  cleared.ClearQueue(false);  // answered no
  EXPECT_EQ(cleared.Count(), 2);
  cleared.ClearQueue(false);  // answered yes
  EXPECT_EQ(cleared.Count(), 0);
  EXPECT_TRUE(cleared.Halted());
  // Two notifications, both halted: clearing leaves the halted state as it was.
  EXPECT_EQ(action.shown, (std::vector<bool>{true, true}));
  ASSERT_EQ(questions.Asked().size(), 2u);
  EXPECT_EQ(questions.Asked()[0].text, "Delete ALL pending commands?");
  // Clearing logs each deleted command.
  EXPECT_NE(rig.CommandsLog().find("Deleted command Block extension 106."), std::string::npos);
  (void)driver;
}

TEST(CDMTest, HaltedFlagIsStored) {
  TModemRig rig;
  rig.Set("queue_halted", "1");
  TModemDM& driver = rig.Make();
  driver.SetHalted(false);
  driver.StoreHalted();
  // StoreHalted writes the current state under the "Modem" section.
  EXPECT_EQ(rig.settings->ReadString("Modem", "queue_halted", ""), "0");
  driver.SetHalted(true);
  rig.modem.reset();  // destruction writes it as well
  // Destroying the driver stores the halted state too.
  EXPECT_NE(rig.settings->ReadString("Modem", "queue_halted", ""), "0");
}

}  // namespace
}  // namespace pbx::test
