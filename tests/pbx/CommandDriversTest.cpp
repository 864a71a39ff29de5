// The active terminal: chosen at start-up, changed only with an empty queue,
// the one given up halted with its queue saved; limit management's PIN code
// commands reach it.
#include <gtest/gtest.h>

#include "calls/BUDM.h"
#include "pbx/CommandDrivers.h"
#include "tests/pbx/TerminalRig.h"

namespace pbx::test {
namespace {

class TDriversRig : public TTerminalRig {
 public:
  TDriversRig() {
    // Neither terminal can reach a PBX here: the queues stay as queued.
    settings->WriteString(std::string(kDefinitySection), "queue_halted", "1");
    settings->WriteString(std::string(kSiemensSection), "queue_halted", "1");
    settings->WriteString("Modem", "queue_halted", "1");
  }
  ~TDriversRig() { drivers.reset(); }
  TCommandDrivers& Make(int pbxType) {
    drivers = std::make_unique<TCommandDrivers>(Links(), TTerminalLinks{&receivers, kTestKey}, pbxType);
    return *drivers;
  }
  std::unique_ptr<TCommandDrivers> drivers;
};

TEST(CommandDriversTest, ActiveTerminalChangesOnlyWithAnEmptyQueue) {
  TDriversRig rig;
  rig.Execute("insert into COMMAND (COMMAND) values ('o1234 2')");
  auto& drivers = rig.Make(kDefinityTerminal);
  EXPECT_EQ(drivers.ActiveTerminalType(), 0);
  EXPECT_EQ(drivers.Definity().Count(), 1);
  EXPECT_EQ(drivers.Siemens().Count(), 0);  // the stored row is the active terminal's only
  EXPECT_TRUE(drivers.Siemens().Halted());

  EXPECT_FALSE(drivers.SetActiveTerminal(kSiemensTerminal));
  EXPECT_TRUE(rig.LiveLogHas("Cannot change PBX type while there are pending commands."));
  EXPECT_EQ(drivers.ActiveTerminalType(), 0);

  drivers.Definity().RemoveCommand(0, "");
  EXPECT_TRUE(drivers.SetActiveTerminal(kSiemensTerminal));
  EXPECT_EQ(drivers.ActiveTerminalType(), 1);
  EXPECT_TRUE(drivers.Definity().Halted());
  EXPECT_TRUE(rig.Rows("select COMMAND from COMMAND").empty());  // the (empty) queue was saved

  drivers.Siemens().AddCommand("q777", "", 2);
  EXPECT_TRUE(drivers.SetActiveTerminal(kNoTerminal));  // none is never refused
  EXPECT_EQ(drivers.ActiveTerminalType(), -1);
  EXPECT_EQ(drivers.ActiveTerminal(), nullptr);
  EXPECT_EQ(rig.Rows("select COMMAND from COMMAND"), std::vector<std::string>{"q777 2"});
  EXPECT_TRUE(drivers.SetActiveTerminal(kSiemensTerminal));
  EXPECT_EQ(drivers.Siemens().Count(), 1);  // read back from COMMAND
}

TEST(CommandDriversTest, LimitManagementSendsPinCodesToTheActiveTerminal) {
  TDriversRig rig;
  auto& drivers = rig.Make(kSiemensTerminal);
  calls::test::TFakeScheduler scheduler;
  calls::TBUDM limits(calls::TBUDMLinks{.database = rig.main,
                                        .scheduler = scheduler,
                                        .messages = rig.messages,
                                        .settings = &*rig.settings,
                                        .modem = &drivers.Modem(),
                                        .activeTerminal = [&drivers]() -> calls::ICommandQueue* {
                                          return drivers.ActiveTerminal();
                                        },
                                        .pinThroughModem = [&drivers] { return drivers.Modem().PinThroughModem(); },
                                        .applicationLog = nullptr});
  limits.BlockPinCode("1234", false);
  limits.BlockPinCode("4321", true);  // erase instead of block
  ASSERT_EQ(drivers.Siemens().Count(), 2);
  EXPECT_EQ(drivers.Siemens().Queue()[0].command, "o1234");
  EXPECT_EQ(drivers.Siemens().Queue()[1].command, "r4321");
  EXPECT_EQ(drivers.Definity().Count(), 0);
  EXPECT_EQ(drivers.Modem().Count(), 0);
}

}  // namespace
}  // namespace pbx::test
