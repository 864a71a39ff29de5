// The two command windows, offscreen: the manual window's enabling rules and
// its erase box, and the queue views following the drivers' queues.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "calls/BUDM.h"
#include "pbx/CommandDrivers.h"
#include "pbx/ui/ChildFormCommand.h"
#include "pbx/ui/ChildFormQueue.h"
#include "tests/pbx/SiemensMenu.h"
#include "tests/pbx/TerminalRig.h"

namespace pbx::test {
namespace {

// One QApplication serves the whole test binary: it is created on the first call and never
// deleted. argc and argv are static because QApplication keeps referring to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "dialtrove-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class TWindowsRig : public TTerminalRig {
 public:
  TWindowsRig() : TTerminalRig(std::string(kSiemensSection)) {
    // Points the terminal at the local menu server's port.
    SetTerm("terminal", "127.0.0.1:" + std::to_string(menu.Port()));
    // All queues start halted, so added commands stay queued for the checks.
    for (const char* section : {"Modem", "DefinitySerialTerminal", "SiemensTcpTerminal"}) {
      settings->WriteString(section, "queue_halted", "1");
    }
    Execute("insert into GROUPS (NAME) values ('Sales')");
    Execute("insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET) "
            "values ('105', 'Reception', 'Sales', 1, 1, 7, 46000)");
    AddCode("1234", 0, -1, "1234");
  }
  // limits goes first because it holds the modem driver's address and lambdas that reach into
  // drivers.
  ~TWindowsRig() {
    limits.reset();
    drivers.reset();
  }
  void Make(int pbxType) {
    drivers = std::make_unique<TCommandDrivers>(Links(), TTerminalLinks{&receivers, kTestKey}, pbxType);
    limits = std::make_unique<calls::TBUDM>(calls::TBUDMLinks{
        .database = main,
        .scheduler = scheduler,
        .messages = messages,
        .settings = &*settings,
        .modem = &drivers->Modem(),
        .activeTerminal = [this]() -> calls::ICommandQueue* { return drivers->ActiveTerminal(); },
        .pinThroughModem = [this] { return drivers->Modem().PinThroughModem(); },
        .applicationLog = nullptr});
  }
  // Renders entries as "command retries", the same shape as the stored form.
  static std::vector<std::string> Commands(const TCDM& driver) {
    std::vector<std::string> commands;
    for (const TQueueEntry& entry : driver.Queue()) commands.push_back(entry.command + " " + std::to_string(entry.retries));
    return commands;
  }

  TSiemensMenu menu;
  calls::test::TFakeScheduler scheduler;
  std::unique_ptr<TCommandDrivers> drivers;
  std::unique_ptr<calls::TBUDM> limits;
};

template <typename T>
T* Find(QWidget& window, const char* name) {
  // A missing widget fails the test under its name, and null is still returned to the caller.
  T* widget = window.findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

TEST(CommandWindowsTest, ManualWindowEnablesStepByStepAndTheEraseBoxErasesOnTheSiemens) {
  App();
  TWindowsRig rig;
  rig.Make(kSiemensTerminal);
  TChildFormCommand window(TManualCommandServices{rig.main, *rig.limits, *rig.drivers, rig.messages});
  window.show();
  auto* choice = Find<QComboBox>(window, "cbBlockUnblock");
  auto* kind = Find<QComboBox>(window, "cbExtCode");
  auto* extensions = Find<QComboBox>(window, "cbExtensions");
  auto* codes = Find<QComboBox>(window, "cbCodes");
  auto* erase = Find<QCheckBox>(window, "cbErasePinCode");
  auto* button = Find<QPushButton>(window, "btnBlockUnblock");
  ASSERT_EQ(codes->count(), 1);
  EXPECT_EQ(codes->itemText(0), "1234 (Owner 1234 from \"Staff\" group)");
  EXPECT_EQ(extensions->itemText(0), "105 (Reception from \"Sales\" group)");
  // Until a choice is made, every dependent control is disabled and the erase box is hidden.
  EXPECT_FALSE(extensions->isEnabled());
  EXPECT_FALSE(codes->isEnabled());
  EXPECT_FALSE(erase->isVisible());
  EXPECT_FALSE(button->isEnabled());

  choice->setCurrentIndex(0);
  EXPECT_EQ(button->text(), "Block");
  EXPECT_FALSE(button->isEnabled());
  // Index 1 picks codes: the code list shows and the extension list hides. The erase box appears
  // but stays disabled until a code is chosen.
  kind->setCurrentIndex(1);
  EXPECT_TRUE(codes->isVisible() && codes->isEnabled());
  EXPECT_FALSE(extensions->isVisible());
  EXPECT_TRUE(erase->isVisible());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(erase->isEnabled());
  codes->setCurrentIndex(0);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(erase->isEnabled());
  erase->setChecked(true);
  choice->setCurrentIndex(1);  // Unblock: no erase box, and it was reset
  EXPECT_EQ(button->text(), "Unblock");
  EXPECT_FALSE(erase->isVisible());
  EXPECT_FALSE(erase->isChecked());
  choice->setCurrentIndex(0);
  EXPECT_TRUE(erase->isVisible());
  EXPECT_FALSE(erase->isChecked());
  erase->setChecked(true);
  QImage shot = window.grab().toImage();
  shot.save("/tmp/manual-command-window.png");
  button->click();
  // Block with the erase box checked queues an "r" command on the active terminal. After the
  // click, the form resets every choice.
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Siemens()), std::vector<std::string>{"r1234 2"});
  EXPECT_EQ(choice->currentIndex(), -1);
  EXPECT_EQ(kind->currentIndex(), -1);
  EXPECT_FALSE(codes->isEnabled());
  EXPECT_FALSE(button->isEnabled());

  // Unblocking on the Siemens adds the code back into a list.
  choice->setCurrentIndex(1);
  kind->setCurrentIndex(1);
  codes->setCurrentIndex(0);
  button->click();
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Siemens()), std::vector<std::string>{"q1234 2"});

  choice->setCurrentIndex(0);
  kind->setCurrentIndex(0);
  EXPECT_TRUE(extensions->isVisible() && extensions->isEnabled());
  EXPECT_FALSE(erase->isVisible());
  extensions->setCurrentIndex(0);
  button->click();
  // Extension commands go to the modem queue, not the terminal's.
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Modem()), std::vector<std::string>{"a105 2"});
}

TEST(CommandWindowsTest, ManualWindowPostsCustomModemCommandsAndHidesTheEraseBoxOnTheDefinity) {
  App();
  TWindowsRig rig;
  rig.Make(kDefinityTerminal);
  TChildFormCommand window(TManualCommandServices{rig.main, *rig.limits, *rig.drivers, rig.messages});
  window.show();
  Find<QComboBox>(window, "cbBlockUnblock")->setCurrentIndex(0);
  Find<QComboBox>(window, "cbExtCode")->setCurrentIndex(1);
  Find<QComboBox>(window, "cbCodes")->setCurrentIndex(0);
  // The erase box stays hidden on this terminal type, and Block queues an "o" command.
  EXPECT_FALSE(Find<QCheckBox>(window, "cbErasePinCode")->isVisible());
  Find<QPushButton>(window, "btnBlockUnblock")->click();
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Definity()), std::vector<std::string>{"o1234 2"});

  auto* edit = Find<QLineEdit>(window, "edtCustomCommand");
  auto* post = Find<QPushButton>(window, "btnPost");
  edit->setText("   ");
  // A text of blanks only keeps Post disabled.
  EXPECT_FALSE(post->isEnabled());
  edit->setText(" atz ");
  EXPECT_TRUE(post->isEnabled());
  post->click();
  // The text is posted untrimmed after an "x" with 1 retry: "x" + " atz " + " 1".
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Modem()), std::vector<std::string>{"x atz  1"});
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_FALSE(post->isEnabled());
}

TEST(CommandWindowsTest, QueueViewsFollowTheDriversAndSpareTheCommandBeingExecuted) {
  App();
  TWindowsRig rig;
  rig.SetTerm("connect_delay", "20");
  // A short connect delay and a long login delay hold the terminal driver at its login while the
  // checks run.
  rig.SetTerm("login_delay", "60000");  // the driver stays at the login while the test looks
  rig.Make(kSiemensTerminal);
  rig.drivers->Modem().AddCommand("a105", "", 2);
  rig.drivers->Siemens().AddCommand("o1234", "", 2);
  rig.drivers->Siemens().AddCommand("p1234", "", 2);
  auto* window = new TChildFormQueue(*rig.drivers);
  window->show();
  QTreeWidget* modem = window->ModemView();
  QTreeWidget* term = window->TerminalView();
  auto* deleteModem = Find<QAction>(*window, "aDeleteModem");
  auto* clearModem = Find<QAction>(*window, "aClearModem");
  auto* deleteTerm = Find<QAction>(*window, "aDeleteTerm");
  auto* clearTerm = Find<QAction>(*window, "aClearTerm");
  ASSERT_EQ(modem->topLevelItemCount(), 1);
  EXPECT_EQ(modem->topLevelItem(0)->text(0), "Block extension 105 (Reception from \"Sales\" group)");
  EXPECT_EQ(modem->topLevelItem(0)->text(1), "2");
  ASSERT_EQ(term->topLevelItemCount(), 2);
  // Delete needs a selected row, while Clear needs only a non-empty queue.
  EXPECT_FALSE(deleteModem->isEnabled());  // nothing selected
  EXPECT_TRUE(clearModem->isEnabled());
  EXPECT_TRUE(clearTerm->isEnabled());

  rig.drivers->Modem().AddCommand("b105", "", 1);
  // The view follows additions as they happen.
  ASSERT_EQ(modem->topLevelItemCount(), 2);
  modem->setCurrentItem(modem->topLevelItem(0));
  EXPECT_TRUE(deleteModem->isEnabled());  // the modem is idle
  deleteModem->trigger();
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Modem()), std::vector<std::string>{"b105 1"});
  EXPECT_EQ(modem->topLevelItemCount(), 1);

  // The terminal works on its first command: only later rows can go.
  rig.drivers->Siemens().SetHalted(false);
  // The driver reaches stage 2 with its first command in execution.
  ASSERT_TRUE(LoopUntil([&] { return rig.drivers->Siemens().Stage() == 2; }));
  term->setCurrentItem(term->topLevelItem(0));
  // The row being executed cannot be deleted, and triggering the action anyway leaves the count at
  // 2.
  EXPECT_FALSE(deleteTerm->isEnabled());
  deleteTerm->trigger();
  EXPECT_EQ(rig.drivers->Siemens().Count(), 2);
  term->setCurrentItem(term->topLevelItem(1));
  EXPECT_TRUE(deleteTerm->isEnabled());
  window->grab().toImage().save("/tmp/command-queues-window.png");
  deleteTerm->trigger();
  EXPECT_EQ(TWindowsRig::Commands(rig.drivers->Siemens()), std::vector<std::string>{"o1234 2"});
  rig.drivers->Siemens().SetHalted(true);
  term->setCurrentItem(term->topLevelItem(0));
  // After halting, the driver becomes idle asynchronously, so the action is re-enabled within the
  // wait.
  EXPECT_TRUE(LoopUntil([&] { return deleteTerm->isEnabled(); }, 2000));  // idle again

  window->close();  // detaches from the drivers
  QCoreApplication::processEvents();
  rig.drivers->Modem().AddCommand("a106", "", 2);
  // Commands added after closing still reach the driver's queue.
  EXPECT_EQ(rig.drivers->Modem().Count(), 2);
}

TEST(CommandWindowsTest, WithoutAnActiveTerminalItsViewStaysEmptyAndDisabled) {
  App();
  TWindowsRig rig;
  rig.Execute("insert into COMMAND (COMMAND) values ('o1234 2')");
  // -1 selects no terminal, so the stored "o1234" row is loaded by no queue.
  rig.Make(-1);
  TChildFormQueue window(*rig.drivers);
  window.show();
  EXPECT_EQ(window.TerminalView()->topLevelItemCount(), 0);
  EXPECT_FALSE(Find<QAction>(window, "aDeleteTerm")->isEnabled());
  EXPECT_FALSE(Find<QAction>(window, "aClearTerm")->isEnabled());
  rig.limits->BlockPinCode("1234", false);  // no terminal: nothing queued
  // The code command does not fall back to the modem either.
  EXPECT_EQ(rig.drivers->Modem().Count(), 0);
}

}  // namespace
}  // namespace pbx::test
