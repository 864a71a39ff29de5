// The settings dialogs offscreen over real modules on a real database: what
// OK stores and hands over, what Cancel leaves alone, the validation
// messages, and a changed port reaching the running receiver.
#include <gtest/gtest.h>
#include "reports/Formats.h"

#include "reports/ui/LUDEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QGroupBox>
#include <QRegularExpression>
#include <QAbstractButton>
#include <QTest>
#include <QDateEdit>
#include <QLocale>
#include <QTimeEdit>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/LanguageChoice.h"
#include "app/ProgramRoleDM.h"
#include "archive/ADM.h"
#include "common/DateTime.h"
#include "app/SettingsPages.h"
#include "app/ui/AdvancedSettingsDialog.h"
#include "app/ui/SettingsDialog.h"
#include "calls/BUDM.h"
#include "calls/Inserter.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SocketReceiverDM.h"
#include "pbx/CodeDescriber.h"
#include "pbx/CommandDrivers.h"
#include "pbx/DefinitySerialTerminalDM.h"
#include "pbx/ModemDM.h"
#include "pbx/SiemensTcpTerminalDM.h"
#include "calls/SerialChannel.h"
#include "calls/TcpChannel.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/db/TempDatabase.h"
#include "tests/support/EventLoop.h"

namespace app {
namespace {

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Builds the one QApplication on the first call and returns it on every later call; it is never
// deleted. argc and argv are static because QApplication keeps references to them, and they must
// stay valid for as long as it lives. The fixture calls this first, so every test in the process
// shares one application and widgets can be built.
QApplication& App() {
  static int argc = 1;
  static char name[] = "SettingsDialogsTest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

using dttest::LoopUntil;

// Every key written, and whether any write went through outside a batch.
class TRecordingStore final : public runtime::TIBIniFile {
 public:
  using TIBIniFile::TIBIniFile;
  // Records "section/key" before handing the write on. A write made while AutoUpdate() is on goes
  // straight through, so it counts as outside a batch. The tests expect every dialog OK to write
  // with auto-update off, which leaves the flag false.
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override {
    written.insert(std::string(section) + "/" + std::string(key));
    if (AutoUpdate()) writtenOutsideBatch = true;
    TIBIniFile::WriteString(section, key, value);
  }
  // The fixture calls this after its own set-up writes, so Stored() shows only what a dialog wrote
  // afterwards.
  void Reset() {
    written.clear();
    writtenOutsideBatch = false;
  }
  // A set, so a key written several times during one save appears once and compares cleanly
  // against an expected set.
  std::set<std::string> written;
  bool writtenOutsideBatch = false;
};

// The global data module's four values, over the same store.
class TStoreGlobals final : public IGlobalSettings {
 public:
  // Holds a reference to the store, which is declared before this object in the fixture and
  // therefore outlives it.
  explicit TStoreGlobals(runtime::TIBIniFile& store) : store_(store) {}
  int Vat() const override { return vat; }
  bool ConfirmExit() const override { return confirmExit; }
  int MinimumAccessLevel() const override { return level; }
  int PbxType() const override { return pbxType; }
  // Only changes the fields. Nothing reaches the store until Save() runs.
  void Set(int v, bool c, int l, int p) override { vat = v, confirmExit = c, level = l, pbxType = p; }
  // Writes the four keys that kSettingsKeys expects from the global values, through whatever
  // batching the store is in at the time.
  void Save() override {
    store_.WriteInteger("Prices", "vat", vat);
    store_.WriteBool("Shutdown", "confirm_exit", confirmExit);
    store_.WriteInteger("Shutdown", "minimum_access_level", level);
    store_.WriteInteger("ChargeAndBlock", "pbx_type", pbxType);
  }
  // The dialog shows this per mille value as a percentage: 200 appears as "20%", and typing
  // "17.5%" comes back as 175.
  int vat = 200;
  bool confirmExit = true;
  int level = 2;
  // Matches the terminal type the command drivers start with in PbxTypeChoosesTheActiveTerminal.
  int pbxType = -1;

 private:
  runtime::TIBIniFile& store_;
};

// Appends every chunk a receiver pushes, in order. The tests clear it before sending and then poll
// until it equals the line they sent.
class TBytesSink final : public calls::IReceivedDataSink {
 public:
  void Push(std::string_view bytes) override { received += bytes; }
  std::string received;
};

class SettingsDialogsTest : public ::testing::Test {
 protected:
  // Member order matters here. temp_ is declared before main_, so the database exists before
  // Connect(), and store_ wraps main_ before globals_ takes the store.
  SettingsDialogsTest() : main_(temp_.Connect()), store_(main_), globals_(store_) {
    App();
    // The logs and dump folders must exist before the modules that are handed those paths are
    // built below.
    std::filesystem::create_directories(temp_.Folder() / "logs");
    std::filesystem::create_directories(temp_.Folder() / "dump");
    executor_.emplace(&messages_);
    // With auto-update on, each write below reaches the store at once. These are the starting
    // values the modules read when they are constructed next.
    store_.SetAutoUpdate(true);
    // All three command drivers start with their queues halted.
    store_.WriteBool("Modem", "queue_halted", true);
    store_.WriteBool("DefinitySerialTerminal", "queue_halted", true);
    store_.WriteBool("SiemensTcpTerminal", "queue_halted", true);
    // Blocking starts on, so NeverChargingClearsAutomaticBlocking opens with the box checked.
    store_.WriteBool("ChargeAndBlock", "extension_blocking", true);
    // The receiver's serial port is the pseudo-terminal's slave side at 9600 baud, the port name
    // and rate that ComPort() reports back in the tests. Marking it active makes serial_ running
    // from the start.
    store_.WriteString(calls::kReceiverSection, "com_port_info", line_.SlavePath() + ",9600,3,0,0,0,0,0,1");
    store_.WriteBool(calls::kReceiverSection, "com_port_active", true);
    store_.WriteString(calls::kReceiverSection, "socket_info", "127.0.0.1:6000");

    // The modules are built in dependency order. limits_ must exist before inserter_, which takes
    // it as its blocker.
    role_ = std::make_unique<TProgramRoleDM>(main_, store_, questions_);
    limits_ = std::make_unique<calls::TBUDM>(calls::TBUDMLinks{.database = main_,
                                                               .scheduler = rig_.scheduler,
                                                               .messages = messages_,
                                                               .settings = &store_,
                                                               .modem = nullptr,
                                                               .activeTerminal = {},
                                                               .pinThroughModem = {},
                                                               .applicationLog = nullptr});
    inserter_ = std::make_unique<calls::TIDM>(calls::TInserterLinks{.mainDatabase = main_,
                                                                    .scheduler = rig_.scheduler,
                                                                    .messages = messages_,
                                                                    .settings = &store_,
                                                                    .blocker = limits_.get(),
                                                                    .dumpFolder = (temp_.Folder() / "dump").string()});
    modem_ = std::make_unique<pbx::TModemDM>(pbx::TCDMLinks{.database = main_,
                                                            .settings = store_,
                                                            .messages = messages_,
                                                            .describer = describer_,
                                                            .logFolder = (temp_.Folder() / "logs").string()});
    // Each terminal module gets the same receivers_ object and the same key, and only the Definity
    // one gets a login password. AdvancedOkHandsOverAndStoresItsKeys checks that the stored
    // password is never shown back.
    definity_ = std::make_unique<pbx::TDefinitySerialTerminalDM>(
        pbx::TCDMLinks{.database = main_, .settings = store_, .messages = messages_, .describer = describer_,
                       .logFolder = (temp_.Folder() / "logs").string()},
        pbx::TTerminalLinks{&receivers_, kKey});
    definity_->SetLoginPassword("s3cret");
    siemens_ = std::make_unique<pbx::TSiemensTcpTerminalDM>(
        pbx::TCDMLinks{.database = main_, .settings = store_, .messages = messages_, .describer = describer_,
                       .logFolder = (temp_.Folder() / "logs").string()},
        pbx::TTerminalLinks{&receivers_, kKey});
    // Creates the rig's processor and monitor, which owners_ hands to the advanced dialog below.
    rig_.Make();
    // Both receivers push into sink_ and share receiverRole_. They are registered with receivers_
    // here, and receivers_ was already handed by pointer to the terminal modules above.
    serial_ = std::make_unique<calls::TRDM>(store_, messages_, sink_, receiverRole_);
    socket_ = std::make_unique<calls::TSocketReceiverDM>(store_, messages_, sink_, receiverRole_);
    receivers_.SetSerial(serial_.get());
    receivers_.SetSocket(socket_.get());
    // The archive module is told this is not a report program and gets no scheduler, so only its
    // settings and receiver link are exercised.
    archive_ = std::make_unique<archive::TADM>(archive::TADMLinks{.database = main_,
                                                                  .messages = messages_,
                                                                  .questions = questions_,
                                                                  .isReporter = [] { return false; },
                                                                  .receivers = &receivers_,
                                                                  .scheduler = nullptr,
                                                                  .settings = &store_,
                                                                  .archivesFolder = temp_.Folder().string(),
                                                                  .logsFolder = (temp_.Folder() / "logs").string(),
                                                                  .postToMain = {},
                                                                  .processEvents = {},
                                                                  .listChanged = {}});
    // The language choice goes to the user's configuration folder.
    ::setenv("XDG_CONFIG_HOME", temp_.Folder().c_str(), 1);
    // Forgets the set-up writes so that Stored() starts empty in every test.
    store_.Reset();

    // owners_ is the one bundle both dialogs read their current values from and hand their results
    // back to. Tests change or null single members to change which pages appear.
    owners_.store = &store_;
    owners_.messages = &messages_;
    owners_.questions = &questions_;
    owners_.global = &globals_;
    owners_.role = role_.get();
    owners_.inserter = inserter_.get();
    owners_.limits = limits_.get();
    owners_.serialReceiver = serial_.get();
    owners_.socketReceiver = socket_.get();
    owners_.processor = rig_.processor.get();
    owners_.monitor = rig_.monitor.get();
    owners_.modem = modem_.get();
    owners_.archive = archive_.get();
    owners_.definity = definity_.get();
    owners_.siemens = siemens_.get();
    // The language choice is written and read against this program path, as
    // ReadLanguageChoice(owners_.programFile) does in the first test.
    owners_.programFile = temp_.Folder() / "dialtrove";
  }
  // Tears down in reverse dependency order. The archive module goes first because it holds
  // &receivers_. receivers_ is detached before the receivers are destroyed, so it never keeps a
  // dangling pointer. The terminals go before the receivers, and inserter_ goes before limits_,
  // which it uses as its blocker.
  ~SettingsDialogsTest() override {
    archive_.reset();
    receivers_.SetSocket(nullptr);
    receivers_.SetSerial(nullptr);
    socket_.reset();
    serial_.reset();
    siemens_.reset();
    definity_.reset();
    modem_.reset();
    inserter_.reset();
    limits_.reset();
    role_.reset();
  }

  // Searches all descendants by object name. A miss records a failure that carries the name and
  // returns nullptr.
  template <typename T>
  static T* Find(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Returns an empty list when no tab widget of that name exists, so an absent page shows up as a
  // list mismatch in the comparison.
  static QStringList Tabs(QWidget& dialog, const char* name) {
    QStringList titles;
    if (auto* tabs = dialog.findChild<QTabWidget*>(name)) {
      for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    }
    return titles;
  }
  std::set<std::string> Stored() const { return store_.written; }

  // Two pseudo-terminals. The receiver starts on line_, and
  // ChangedReceiverPortReachesTheRunningReceiver moves it to otherLine_ and back, while
  // TestConnectionSaysWhatHappened opens the free one.
  calls::testing::TPseudoTerminal line_;
  calls::testing::TPseudoTerminal otherLine_;
  dbtest::TTempDatabase temp_;
  db::TDatabase main_;
  TRecordingStore store_;
  TStoreGlobals globals_;
  runtime::TOperatorMessages messages_;
  runtime::TScriptedQuestions questions_;
  // Optional, so it can be emplaced with &messages_ in the constructor body.
  std::optional<runtime::TExecutor> executor_;
  calls::test::TProcessorRig rig_;
  pbx::TDatabaseDescriber describer_{main_};
  calls::TReceiverRole receiverRole_;
  TBytesSink sink_;
  std::unique_ptr<TProgramRoleDM> role_;
  std::unique_ptr<calls::TBUDM> limits_;
  std::unique_ptr<calls::TIDM> inserter_;
  std::unique_ptr<pbx::TModemDM> modem_;
  std::unique_ptr<pbx::TDefinitySerialTerminalDM> definity_;
  std::unique_ptr<pbx::TSiemensTcpTerminalDM> siemens_;
  std::unique_ptr<calls::TRDM> serial_;
  std::unique_ptr<calls::TSocketReceiverDM> socket_;
  // The registry the terminals and the archive module point at. The destructor clears its two
  // receiver pointers before the receivers are reset.
  calls::TReceivers receivers_;
  std::unique_ptr<archive::TADM> archive_;
  // Filled in the constructor body once every module exists.
  TSettingsOwners owners_;
};

// Exactly the keys one OK of the settings dialog writes: the inserter's charging and batching
// keys, the two blocking switches, the four global values saved by TStoreGlobals::Save, and the
// archive keys.
const std::set<std::string> kSettingsKeys{
    "Inserter/extension_charging", "Inserter/code_charging",        "Inserter/max_record_count",
    "Inserter/max_interval",       "ChargeAndBlock/extension_blocking", "ChargeAndBlock/code_blocking",
    "ChargeAndBlock/pbx_type",     "Prices/vat",                    "Shutdown/confirm_exit",
    "Shutdown/minimum_access_level", "Archive/archive_period",     "Archive/keep_last",
    "Archive/next_archive",        "Archive/pause_receiver",        "Archive/auto_archive"};

// Expects the five tabs, where "&&" is how Qt writes a literal ampersand in a tab title. With no
// translator installed the English button is checked. Clicking the Bulgarian one is stored as the
// language choice, as the last check reads back, while the dialog stays on its first page.
TEST_F(SettingsDialogsTest, SettingsOkHandsOverAndStoresItsKeysInOneBatch) {
  TDlgFormSettings dialog(owners_);
  EXPECT_EQ(Tabs(dialog, "pcSettings"), (QStringList{"Program Role", "Charge && Block", "Archives", "Shutdown",
                                                     QString::fromUtf8("Language (Език)")}));
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rgLanguage_1")->isChecked());  // running untranslated
  Find<QRadioButton>(dialog, "rgLanguage_0")->click();
  EXPECT_EQ(dialog.findChild<QTabWidget*>("pcSettings")->currentIndex(), 0);
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rgProgramRole_0")->isChecked());
  EXPECT_EQ(Find<QSpinBox>(dialog, "edVat")->text(), "20%");

  // Each click maps to one stored or handed-over value checked below. Extension charging 2, code
  // charging off, PBX type 1 and shutdown level 0 are checked; the cleared confirm-exit box is
  // read back as false.
  Find<QRadioButton>(dialog, "rgChargeExtension_2")->click();
  Find<QRadioButton>(dialog, "rgChargeCode_0")->click();
  Find<QRadioButton>(dialog, "rgPbxType_1")->click();
  Find<QRadioButton>(dialog, "rgShutdownBy_0")->click();
  Find<QCheckBox>(dialog, "cbConfirmExit")->setChecked(false);
  // Types straight into the spin box's editor so the percentage text is parsed: "17.5%" becomes
  // 175 per mille in the store and in the inserter.
  Find<QSpinBox>(dialog, "edVat")->findChild<QLineEdit*>()->setText("17.5%");
  Find<QPushButton>(dialog, "btnOK")->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The key set must match exactly, with none written outside a batch, so the dialog writes each
  // of its own keys and nothing else in one batch.
  EXPECT_EQ(Stored(), kSettingsKeys);
  EXPECT_FALSE(store_.writtenOutsideBatch);
  EXPECT_EQ(store_.ReadInteger("Prices", "vat", 0), 175);
  EXPECT_EQ(inserter_->VatPerMille(), 175);
  EXPECT_EQ(inserter_->ExtensionCharging(), 2);
  EXPECT_FALSE(inserter_->CodeCharging());
  EXPECT_EQ(store_.ReadInteger("ChargeAndBlock", "pbx_type", -1), 1);
  EXPECT_EQ(store_.ReadInteger("Shutdown", "minimum_access_level", -1), 0);
  EXPECT_FALSE(store_.ReadBool("Shutdown", "confirm_exit", true));
  // Blocking codes never charged is off and stays so.
  EXPECT_FALSE(store_.ReadBool("ChargeAndBlock", "code_blocking", true));
  EXPECT_TRUE(store_.ReadBool("ChargeAndBlock", "extension_blocking", false));
  // No question was asked, so no validation message stopped the OK.
  EXPECT_TRUE(questions_.Asked().empty());
  EXPECT_EQ(ReadLanguageChoice(owners_.programFile), TLanguage::kBulgarian);
}

// The drivers start with terminal type -1. A first OK with PBX type 1 makes the Siemens terminal
// active. A second dialog, opened with the global value set to 1, must show that choice and switch
// back to Definity when type 0 is chosen. Each dialog sits in its own scope so it is gone before
// the next one opens.
TEST_F(SettingsDialogsTest, PbxTypeChoosesTheActiveTerminal) {
  pbx::TCommandDrivers drivers(pbx::TCDMLinks{.database = main_, .settings = store_, .messages = messages_,
                                              .describer = describer_,
                                              .logFolder = (temp_.Folder() / "logs").string()},
                               pbx::TTerminalLinks{&receivers_, kKey}, -1);
  owners_.drivers = &drivers;
  ASSERT_EQ(drivers.ActiveTerminalType(), -1);
  {
    TDlgFormSettings dialog(owners_);
    Find<QRadioButton>(dialog, "rgPbxType_1")->click();
    Find<QPushButton>(dialog, "btnOK")->click();
  }
  EXPECT_EQ(drivers.ActiveTerminalType(), 1);
  EXPECT_EQ(drivers.ActiveTerminal(), &drivers.Siemens());
  EXPECT_EQ(store_.ReadInteger("ChargeAndBlock", "pbx_type", -1), 1);
  globals_.pbxType = 1;
  {
    TDlgFormSettings dialog(owners_);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "rgPbxType_1")->isChecked());
    Find<QRadioButton>(dialog, "rgPbxType_0")->click();
    Find<QPushButton>(dialog, "btnOK")->click();
  }
  EXPECT_EQ(drivers.ActiveTerminal(), &drivers.Definity());
  EXPECT_EQ(store_.ReadInteger("ChargeAndBlock", "pbx_type", -1), 0);
}

// The period field is enabled only while automatic archiving is on. The span label runs from the
// due time minus keep-last minus the period up to the due time minus keep-last. With keep-last 0
// and a period of 10 seconds it is [due−10 s, due]. After keep-last moves to seven hours it is
// [due−25210 s, due−25200 s].
TEST_F(SettingsDialogsTest, ArchivePagePreviewsTheNextArchiveAndHandsItOver) {
  TDlgFormSettings dialog(owners_);
  auto* automatic = Find<QCheckBox>(dialog, "cbAutoArchive");
  auto* period = Find<reports::ui::TLUDEdit>(dialog, "seArchivePeriod");
  EXPECT_FALSE(automatic->isChecked());
  EXPECT_FALSE(period->isEnabled());
  automatic->setChecked(true);
  EXPECT_TRUE(period->isEnabled());

  Find<QDateEdit>(dialog, "dtNextArchiveDate")->setDate(QDate(2027, 1, 10));
  Find<QTimeEdit>(dialog, "dtNextArchiveTime")->setTime(QTime(5, 0, 0));
  period->SetPosition(10);  // ten seconds
  Find<reports::ui::TLUDEdit>(dialog, "seKeepLast")->SetPosition(0);
  const QLocale locale = QLocale::system();
  const QDateTime due(QDate(2027, 1, 10), QTime(5, 0, 0));
  EXPECT_EQ(Find<QLabel>(dialog, "lbNextArchiveSpan")->text(),
            locale.toString(due.addSecs(-10), QLocale::ShortFormat) + "  --  " +
                locale.toString(due, QLocale::ShortFormat));
  // Position 58 of the keep-last field stands for seven hours, that is 25200 seconds.
  Find<reports::ui::TLUDEdit>(dialog, "seKeepLast")->SetPosition(58);  // seven hours
  EXPECT_EQ(Find<QLabel>(dialog, "lbNextArchiveSpan")->text(),
            locale.toString(due.addSecs(-7 * 3600 - 10), QLocale::ShortFormat) + "  --  " +
                locale.toString(due.addSecs(-7 * 3600), QLocale::ShortFormat));
  Find<QPushButton>(dialog, "btnOK")->click();

  // Periods are handed over in days, so multiplying by 86400 gives back the 10 seconds and the
  // 25200 seconds chosen above. nextArchive is the encoded date-time of the chosen day and time.
  const archive::TArchiveSettings& s = archive_->Settings();
  EXPECT_TRUE(s.autoArchive);
  EXPECT_NEAR(s.archivePeriod * 86400, 10, 1e-6);
  EXPECT_NEAR(s.keepLast * 86400, 7 * 3600, 1e-6);
  EXPECT_NEAR(s.nextArchive, *common::EncodeDateTime({2027, 1, 10, 5, 0, 0, 0}), 1e-9);
  EXPECT_TRUE(store_.ReadBool("Archive", "auto_archive", false));
}

// Choosing never-charge both clears and disables automatic blocking. Going back to a charging
// choice enables the box again but leaves it unchecked. After OK the blocker reports blocking off,
// and the store holds the bool as the string "0".
TEST_F(SettingsDialogsTest, NeverChargingClearsAutomaticBlocking) {
  TDlgFormSettings dialog(owners_);
  auto* blocking = Find<QCheckBox>(dialog, "cbExtensionBlocking");
  ASSERT_TRUE(blocking->isChecked());
  Find<QRadioButton>(dialog, "rgChargeExtension_0")->click();
  EXPECT_FALSE(blocking->isChecked());
  EXPECT_FALSE(blocking->isEnabled());
  Find<QRadioButton>(dialog, "rgChargeExtension_1")->click();
  EXPECT_TRUE(blocking->isEnabled());
  EXPECT_FALSE(blocking->isChecked());
  Find<QRadioButton>(dialog, "rgChargeExtension_0")->click();
  Find<QPushButton>(dialog, "btnOK")->click();

  EXPECT_FALSE(limits_->ExtensionBlockingOn());
  EXPECT_EQ(inserter_->ExtensionCharging(), 0);
  EXPECT_EQ(store_.ReadString("ChargeAndBlock", "extension_blocking", ""), "0");
}

// Both dialogs are edited and cancelled, each in its own scope. Nothing may be written, and every
// module keeps its starting value: extension charging 1, VAT 200, 9600 baud, a pause buffer of 64
// KB and the modem init command "atx3". The fixture never wrote these, so they are the modules'
// own starting values.
TEST_F(SettingsDialogsTest, CancelStoresAndHandsOverNothing) {
  {
    TDlgFormSettings dialog(owners_);
    Find<QRadioButton>(dialog, "rgChargeExtension_0")->click();
    Find<QSpinBox>(dialog, "edVat")->findChild<QLineEdit*>()->setText("5%");
    Find<QPushButton>(dialog, "btnCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  {
    TDlgFormAdvancedSettings dialog(owners_);
    Find<QComboBox>(dialog, "ReceiverBaudRate")->setCurrentText("19200");
    Find<QSpinBox>(dialog, "sePauseBuffer")->setValue(200);
    Find<QLineEdit>(dialog, "edCmdInit")->setText("atz");
    Find<QPushButton>(dialog, "btnCancel")->click();
  }
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(inserter_->ExtensionCharging(), 1);
  EXPECT_TRUE(limits_->ExtensionBlockingOn());
  EXPECT_EQ(globals_.vat, 200);
  EXPECT_EQ(serial_->ComPort().BaudRateValue(), 9600u);
  EXPECT_EQ(rig_.monitor->GetPauseKB(), 64);
  EXPECT_EQ(modem_->ModemSettings().cmdInit, "atx3");
}

// Checks the four top-level tabs, a password field that starts empty and echoes masked, and a PIN
// command that is disabled until PIN-through-modem is chosen. A non-numeric unblocking value
// leaves the old value 2 in place.
TEST_F(SettingsDialogsTest, AdvancedOkHandsOverAndStoresItsKeys) {
  TDlgFormAdvancedSettings dialog(owners_);
  EXPECT_EQ(Tabs(dialog, "pcAdvancedSettings"),
            (QStringList{"Receiver", "Modem", "Definity Terminal", "Siemens Terminal"}));
  auto* password = Find<QLineEdit>(dialog, "edDefinityPassword");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(password->text().isEmpty());  // the stored password never comes back
  password->setText("n3w");
  Find<QLineEdit>(dialog, "edBlockingCor")->setText("7");
  Find<QLineEdit>(dialog, "edUnblockingCor")->setText("abc");  // not a number: the old value stays
  Find<QSpinBox>(dialog, "seDefinityLoginDelay")->setValue(900);
  Find<QComboBox>(dialog, "TerminalPortName")->setCurrentText("/dev/ttyUSB1");
  Find<QLineEdit>(dialog, "edSiemensAddress")->setText("10.0.0.9");
  Find<QSpinBox>(dialog, "seSiemensPort")->setValue(50000);
  Find<QLineEdit>(dialog, "edMaxListNumber")->setText("12");
  Find<QSpinBox>(dialog, "seSiemensIterationDelay")->setValue(250);
  EXPECT_EQ(Tabs(dialog, "pcReceiver"), (QStringList{"Serial Interface", "TCP/IP Interface", "Buffer", "Stability"}));
  EXPECT_EQ(Tabs(dialog, "pcModem"), (QStringList{"Block/Unblock Commands", "Serial Interface", "Subtle Settings"}));
  EXPECT_EQ(Find<QComboBox>(dialog, "ReceiverPortName")->currentText().toStdString(), line_.SlavePath());
  EXPECT_FALSE(Find<QLineEdit>(dialog, "edBlockPinCommand")->isEnabled());

  // The receiver's buffer, batching, restart and stability values, each checked below against the
  // monitor, inserter or processor that receives it.
  Find<QSpinBox>(dialog, "sePauseBuffer")->setValue(100);
  Find<QSpinBox>(dialog, "seResumeBuffer")->setValue(40);
  Find<QSpinBox>(dialog, "seMaxRecords")->setValue(50);
  Find<QSpinBox>(dialog, "seMaxDelay")->setValue(90);
  Find<reports::ui::TLUDEdit>(dialog, "seRestartReceiver")->SetPosition(10);  // position 10: ten seconds
  Find<QCheckBox>(dialog, "cbSyncSystemTime")->setChecked(true);
  EXPECT_EQ(Find<QSpinBox>(dialog, "seInvalidLimit")->value(), 10);
  EXPECT_EQ(Find<QSpinBox>(dialog, "seLowDisk")->value(), 1024);
  // The invalid-data limit is entered in MB and handed over as 3 × kMegabyte bytes. A low-disk
  // value of 0 reaches the processor as 0.
  Find<QSpinBox>(dialog, "seInvalidLimit")->setValue(3);
  Find<QSpinBox>(dialog, "seLowDisk")->setValue(0);  // no warning
  Find<QCheckBox>(dialog, "cbPauseReceiverForArchives")->setChecked(false);
  Find<QRadioButton>(dialog, "rbPinThroughModem")->click();
  EXPECT_TRUE(Find<QLineEdit>(dialog, "edBlockPinCommand")->isEnabled());
  Find<QLineEdit>(dialog, "edBlockPinCommand")->setText("*5n");
  Find<QSpinBox>(dialog, "seConnectDelay")->setValue(750);
  Find<QComboBox>(dialog, "ModemPortName")->setCurrentText("/dev/ttyUSB3");
  Find<QComboBox>(dialog, "ModemBaudRate")->setCurrentText("2400");
  // Client mode hides the connection count and shows the address. The hidden count is still edited
  // and still stored as max_connections 5.
  Find<QRadioButton>(dialog, "rbClient")->click();
  EXPECT_TRUE(Find<QSpinBox>(dialog, "seConnections")->isHidden());
  EXPECT_FALSE(Find<QLineEdit>(dialog, "edIpAddress")->isHidden());
  Find<QSpinBox>(dialog, "seConnections")->setValue(5);
  Find<QLineEdit>(dialog, "edIpAddress")->setText("10.0.0.7");
  Find<QSpinBox>(dialog, "sePort")->setValue(40000);  // above the old 32767 limit
  Find<QPushButton>(dialog, "btnOK")->click();

  // If validation refused the OK, the first question's text is shown as the failure message.
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << (questions_.Asked().empty() ? "" : questions_.Asked()[0].text);
  // The owners' own save functions: the modem driver also keeps its queue
  // state, the TCP/IP receiver its on/off switch.
  EXPECT_EQ(Stored(), (std::set<std::string>{
                          "Modem/answer_roger", "Modem/answer_success", "Modem/answer_failure",
                          "Modem/answer_other", "Modem/cmd_init", "Modem/cmd_send", "Modem/cmd_stop",
                          "Modem/cmd_recover", "Modem/roger_timeout", "Modem/answer_timeout",
                          "Modem/recover_delay", "Modem/block_ext_command", "Modem/unblock_ext_command",
                          "Modem/block_pin_command", "Modem/unblock_pin_command", "Modem/pin_through_modem",
                          "Modem/connect_delay", "Modem/queue_halted", "Modem/terminal",
                          "Receiver/pause_buffer_KB", "Receiver/resume_buffer_KB", "Inserter/extension_charging",
                          "Inserter/code_charging", "Inserter/max_record_count", "Inserter/max_interval",
                          "Receiver/com_port_info", "Receiver/restart_receiver", "Receiver/sync_system_time",
                          "Receiver/invalid_limit_MB", "Receiver/low_disk_MB",
                          "Receiver/socket_active", "Receiver/max_connections", "Receiver/app_is_server",
                          "Receiver/socket_info", "Receiver/allowed_hosts", "Receiver/replace_silent_after", "Archive/archive_period", "Archive/keep_last",
                          "Archive/next_archive", "Archive/pause_receiver", "Archive/auto_archive",
                          "DefinitySerialTerminal/queue_halted", "DefinitySerialTerminal/connect_delay",
                          "DefinitySerialTerminal/terminal", "DefinitySerialTerminal/login_delay",
                          "DefinitySerialTerminal/command_delay", "DefinitySerialTerminal/login_name",
                          "DefinitySerialTerminal/blocking_COR", "DefinitySerialTerminal/unblocking_COR",
                          "DefinitySerialTerminal/login_pass", "SiemensTcpTerminal/queue_halted",
                          "SiemensTcpTerminal/connect_delay", "SiemensTcpTerminal/terminal",
                          "SiemensTcpTerminal/login_delay", "SiemensTcpTerminal/command_delay",
                          "SiemensTcpTerminal/iteration_delay", "SiemensTcpTerminal/login_name",
                          "SiemensTcpTerminal/max_list_number", "SiemensTcpTerminal/login_pass"}));
  // The terminal gets the new password in plain form, but the stored login_pass must not contain
  // it as plain text.
  EXPECT_EQ(definity_->LoginPassword(), "n3w");
  EXPECT_EQ(store_.ReadString("DefinitySerialTerminal", "login_pass", "").find("n3w"), std::string::npos);
  EXPECT_EQ(definity_->DefinitySettings().blockingCor, 7);
  // 2 is the old value, kept because "abc" is not a number.
  EXPECT_EQ(definity_->DefinitySettings().unblockingCor, 2);
  EXPECT_EQ(definity_->DefinitySettings().loginDelay, 900);
  EXPECT_EQ(definity_->SerialChannel().Driver().PortName(), "/dev/ttyUSB1");
  EXPECT_EQ(siemens_->TcpChannel().Address(), "10.0.0.9");
  EXPECT_EQ(siemens_->TcpChannel().Port(), 50000);
  EXPECT_EQ(siemens_->SiemensSettings().maxListNumber, 12);
  EXPECT_EQ(siemens_->SiemensSettings().iterationDelay, 250);
  // The Siemens password was never set, so it stays empty even though its login_pass key is
  // written.
  EXPECT_EQ(siemens_->LoginPassword(), "");
  EXPECT_FALSE(store_.writtenOutsideBatch);
  EXPECT_EQ(rig_.monitor->GetPauseKB(), 100);
  EXPECT_EQ(rig_.monitor->GetResumeKB(), 40);
  EXPECT_EQ(inserter_->Capacity(), 50);
  EXPECT_EQ(inserter_->Interval(), 90);
  EXPECT_EQ(rig_.processor->RestartInterval(), 10);
  EXPECT_TRUE(rig_.processor->SyncSystemTime());
  EXPECT_EQ(rig_.processor->InvalidDailyLimit(), 3 * calls::kMegabyte);
  EXPECT_EQ(rig_.processor->LowDiskThreshold(), 0u);
  EXPECT_EQ(store_.ReadInteger(calls::kReceiverSection, "invalid_limit_MB", -1), 3);
  EXPECT_EQ(store_.ReadInteger(calls::kReceiverSection, "low_disk_MB", -1), 0);
  EXPECT_FALSE(archive_->Settings().pauseReceiver);
  EXPECT_TRUE(modem_->PinThroughModem());
  EXPECT_EQ(modem_->ModemSettings().blockPinCommand, "*5n");
  EXPECT_EQ(modem_->ConnectDelay(), 750);
  // The modem's terminal key starts with the port and baud: "/dev/ttyUSB3" is 12 characters and
  // ",2400," is 6, which makes 18.
  EXPECT_EQ(store_.ReadString("Modem", "terminal", "").substr(0, 18), "/dev/ttyUSB3,2400,");
  EXPECT_FALSE(socket_->ServerMode());
  EXPECT_EQ(socket_->Host(), "10.0.0.7");
  EXPECT_EQ(socket_->Port(), 40000);
  EXPECT_EQ(store_.ReadInteger(calls::kReceiverSection, "max_connections", 0), 5);
  EXPECT_EQ(store_.ReadString(calls::kReceiverSection, "socket_info", ""), "10.0.0.7:40000");
}

// Without a report window there is no Reports page. With one, and with every runtime module
// nulled, it is the only page. The money format is process-wide: it is saved before OK, checked at
// once, and restored before the store is read.
TEST_F(SettingsDialogsTest, ReportsPageOnlyWithTheReportWindowAndItStoresTheThreeKeys) {
  {
    TDlgFormAdvancedSettings dialog(owners_);
    EXPECT_FALSE(Tabs(dialog, "pcAdvancedSettings").contains("Reports"));
  }
  owners_.reportWindow = true;
  owners_.serialReceiver = nullptr;
  owners_.modem = nullptr;
  owners_.definity = nullptr;
  owners_.siemens = nullptr;
  owners_.socketReceiver = nullptr;
  owners_.processor = nullptr;
  owners_.monitor = nullptr;
  owners_.archive = nullptr;
  TDlgFormAdvancedSettings dialog(owners_);
  EXPECT_EQ(Tabs(dialog, "pcAdvancedSettings"), QStringList{"Reports"});
  // All four auto-refresh boxes start checked. Clearing 1 and 3 leaves boxes 0 and 2, stored as
  // the bit mask 1 + 4 = 5.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Find<QCheckBox>(dialog, ("cbAutoRefresh_" + std::to_string(i)).c_str())->isChecked());
  Find<QCheckBox>(dialog, "cbAutoRefresh_1")->setChecked(false);
  Find<QCheckBox>(dialog, "cbAutoRefresh_3")->setChecked(false);
  Find<QLineEdit>(dialog, "edDateTimeFormat")->setText("yyyy-mm-dd hh-nn-ss");
  // Money: two decimals and a symbol of one's own instead of the system's format.
  auto* decimals = Find<QComboBox>(dialog, "cbMoneyDecimals");
  // Decimals -1 stands for the system's currency format and disables the own-symbol field.
  // Choosing 2 decimals enables it and updates the example label.
  EXPECT_EQ(decimals->currentData().toInt(), -1) << "the system's currency format by default";
  EXPECT_FALSE(Find<QLineEdit>(dialog, "edCurrencySymbol")->isEnabled());
  decimals->setCurrentIndex(decimals->findData(2));
  Find<QLineEdit>(dialog, "edCurrencySymbol")->setText("EUR");
  EXPECT_EQ(Find<QLabel>(dialog, "lblMoneyExample")->text(), "Example: 1234.50 EUR");
  const reports::TMoneyFormat savedMoney = reports::MoneyFormat();
  Find<QPushButton>(dialog, "btnOK")->click();
  EXPECT_EQ(reports::MoneyText(31.5), "31.50 EUR") << "in force at once";
  reports::SetMoneyFormat(savedMoney);
  EXPECT_EQ(store_.ReadInteger("Report", "money_decimals", -5), 2);
  EXPECT_EQ(store_.ReadString("Report", "currency_symbol", ""), "EUR");
  EXPECT_EQ(Stored(), (std::set<std::string>{"Report/date_time_format", "Report/time_span_format", "Report/auto_refresh",
                                            "Report/money_decimals", "Report/currency_symbol"}));
  EXPECT_EQ(store_.ReadInteger("Report", "auto_refresh", 0), 1 + 4);
  EXPECT_EQ(store_.ReadString("Report", "date_time_format", ""), "yyyy-mm-dd hh-nn-ss");
  // The time-span format was never edited, yet it is written as an empty string, because the
  // default "x" is not returned.
  EXPECT_EQ(store_.ReadString("Report", "time_span_format", "x"), "");
}

// Each case makes OK ask exactly one question and keeps the dialog visible. Nothing is stored, and
// the monitor keeps 64 KB even though 300 was entered. The cases show the order of the checks: the
// blank modem port is reported before the empty terminal port and the bad baud rate, and the empty
// terminal port before the baud rate.
TEST_F(SettingsDialogsTest, BadSerialFieldsKeepTheDialogOpenAndTakeOverNothing) {
  struct TCase {
    const char* modemPort;
    const char* terminalPort;
    const char* receiverBaud;
    const char* message;
  };
  for (const TCase& c : std::initializer_list<TCase>{
           {"/dev/ttyS0", "/dev/ttyS1", "100", "Please, enter a valid baud rate. for receiver."},
           {"  ", "", "100", "Please, enter a valid port name for modem."},
           {"/dev/ttyS0", "", "100", "Please, enter a valid port name for terminal."},
           {"/dev/ttyS0", "/dev/ttyS1", "fast", "Please, enter a valid baud rate. for receiver."}}) {
    const size_t before = questions_.Asked().size();
    TDlgFormAdvancedSettings dialog(owners_);
    // Shown so that isVisible() tells whether OK closed the dialog.
    dialog.show();
    Find<QComboBox>(dialog, "ModemPortName")->setCurrentText(c.modemPort);
    Find<QComboBox>(dialog, "TerminalPortName")->setCurrentText(c.terminalPort);
    Find<QComboBox>(dialog, "ReceiverBaudRate")->setCurrentText(c.receiverBaud);
    Find<QSpinBox>(dialog, "sePauseBuffer")->setValue(300);
    Find<QPushButton>(dialog, "btnOK")->click();
    ASSERT_EQ(questions_.Asked().size(), before + 1);
    EXPECT_EQ(questions_.Asked().back().text, c.message);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(rig_.monitor->GetPauseKB(), 64);
  }
}

// Runs twice: first with an open settings session, which stops the serial receiver and halts the
// modem while it lasts, then without one. The first pass moves the receiver from line_ to
// otherLine_, and the second moves it back. After OK and the end of the session the modem is
// unhalted, and the receiver runs on the new port at 19200 baud and delivers bytes sent there.
TEST_F(SettingsDialogsTest, ChangedReceiverPortReachesTheRunningReceiver) {
  ASSERT_TRUE(serial_->Active());
  for (bool throughSession : {true, false}) {
    const std::string& from = throughSession ? line_.SlavePath() : otherLine_.SlavePath();
    const calls::testing::TPseudoTerminal& to = throughSession ? otherLine_ : line_;
    std::optional<TAdvancedSettingsSession> session;
    // The modem is unhalted first, so the check after the session shows it back in its state from
    // before.
    modem_->SetHalted(false);
    if (throughSession) {
      session.emplace(&receivers_, std::vector<pbx::TCDM*>{modem_.get(), nullptr});
      EXPECT_FALSE(serial_->Active());
      EXPECT_TRUE(modem_->Halted());
    }
    TDlgFormAdvancedSettings dialog(owners_);
    EXPECT_EQ(Find<QComboBox>(dialog, "ReceiverPortName")->currentText().toStdString(), from);
    Find<QComboBox>(dialog, "ReceiverPortName")->setCurrentText(QString::fromStdString(to.SlavePath()));
    Find<QComboBox>(dialog, "ReceiverBaudRate")->setCurrentText("19200");
    Find<QPushButton>(dialog, "btnOK")->click();
    session.reset();
    EXPECT_FALSE(modem_->Halted());
    EXPECT_TRUE(serial_->Active());
    EXPECT_EQ(serial_->ComPort().PortName(), to.SlavePath());
    EXPECT_EQ(serial_->ComPort().BaudRateValue(), 19200u);

    sink_.received.clear();
    // `to` is bound as const by the conditional above, while Send needs a mutable terminal.
    const_cast<calls::testing::TPseudoTerminal&>(to).Send("CALL 101\r\n");
    EXPECT_TRUE(LoopUntil([&] { return sink_.received == "CALL 101\r\n"; })) << sink_.received;
  }
}

// A free port on the loopback interface.
quint16 FreePort() {
  // Listening on port 0 lets the system choose a free port. The probe closes when it goes out of
  // scope, which releases the port for the receiver.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  return probe.serverPort();
}

TEST_F(SettingsDialogsTest, AllowedHostsAndPortAreCheckedThenReachTheListeningReceiver) {
  // A listening receiver with a PBX connected from 127.0.0.1, anyone allowed.
  const quint16 port = FreePort();
  // Rebuilds the socket receiver with socket receiving switched on and a known port, then points
  // receivers_ and owners_ at the new one. Reset() drops these set-up writes.
  receivers_.SetSocket(nullptr);
  socket_.reset();
  store_.WriteString(calls::kReceiverSection, "socket_info", "127.0.0.1:" + std::to_string(port));
  store_.WriteBool(calls::kReceiverSection, "socket_active", true);
  socket_ = std::make_unique<calls::TSocketReceiverDM>(store_, messages_, sink_, receiverRole_);
  receivers_.SetSocket(socket_.get());
  owners_.socketReceiver = socket_.get();
  store_.Reset();
  QTcpSocket pbx;
  pbx.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(LoopUntil([&] { return socket_->IsConnected(); }));

  // The session covers the whole dialog and is ended only after the second OK, so the new hosts
  // and port reach the running receiver when it closes.
  std::optional<TAdvancedSettingsSession> session(std::in_place, &receivers_, std::vector<pbx::TCDM*>{});
  TDlgFormAdvancedSettings dialog(owners_);
  dialog.show();
  auto* hosts = Find<QLineEdit>(dialog, "edAllowedHosts");
  auto* check = Find<QLabel>(dialog, "lbAllowedHostsCheck");
  EXPECT_TRUE(hosts->text().isEmpty());
  EXPECT_EQ(check->text(), "Anyone may connect.");
  // Valid entries pass silently. Each bad entry gets its own line, in the order it was entered,
  // and the same text follows the prefix of the question asked on OK.
  hosts->setText("10.0.0.0/8, pbx.example, 192.168.1.20, 10.0.0.0/40");
  const std::string problems =
      "\"pbx.example\" is neither an address nor a network.\n"
      "\"10.0.0.0/40\" has a prefix longer than its address (at most /32).";
  EXPECT_EQ(check->text().toStdString(), problems);
  Find<QPushButton>(dialog, "btnOK")->click();
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, "Please, correct the allowed hosts for receiver:\n" + problems);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(Stored().empty());
  // The refused OK changed nothing in the running receiver: anyone may still connect.
  EXPECT_TRUE(socket_->AllowedHosts().Anyone());

  // Hidden in client mode; the listening receiver is what it is for.
  Find<QRadioButton>(dialog, "rbClient")->click();
  EXPECT_TRUE(hosts->isHidden());
  Find<QRadioButton>(dialog, "rbServer")->click();
  EXPECT_FALSE(hosts->isHidden());
  // Leading and trailing spaces are trimmed before storing, as the stored value shows.
  hosts->setText("  10.0.0.0/8, 127.0.0.2, fd00::/8 ");
  EXPECT_EQ(check->text(), "Only these hosts may connect.");
  // A server listens at its address; it may replace a silent connection.
  EXPECT_FALSE(Find<QLineEdit>(dialog, "edIpAddress")->isHidden());
  EXPECT_EQ(Find<QLineEdit>(dialog, "edIpAddress")->text(), "127.0.0.1");
  auto* replace = Find<QSpinBox>(dialog, "seReplaceSilentAfter");
  EXPECT_FALSE(replace->isHidden());
  EXPECT_EQ(replace->value(), 60);
  replace->setValue(90);
  const quint16 newPort = FreePort();
  Find<QSpinBox>(dialog, "sePort")->setValue(newPort);
  Find<QPushButton>(dialog, "btnOK")->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  session.reset();
  // Still one question: the second OK passed validation silently.
  EXPECT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(store_.ReadString(calls::kReceiverSection, "allowed_hosts", ""), "10.0.0.0/8, 127.0.0.2, fd00::/8");
  EXPECT_EQ(store_.ReadString(calls::kReceiverSection, "socket_info", ""), "127.0.0.1:" + std::to_string(newPort));
  EXPECT_EQ(store_.ReadInteger(calls::kReceiverSection, "replace_silent_after", 0), 90);
  EXPECT_EQ(socket_->ListeningAddress(), QHostAddress(QHostAddress::LocalHost));
  // The PBX at 127.0.0.1 is no longer allowed: the running receiver lets it go.
  EXPECT_TRUE(LoopUntil([&] { return pbx.state() == QAbstractSocket::UnconnectedState; }));
  // One at an allowed address reaches the receiver on its new port.
  QTcpSocket allowed;
  // Binding to the second loopback address makes this client come from a host on the new list.
  ASSERT_TRUE(allowed.bind(QHostAddress("127.0.0.2")));
  allowed.connectToHost(QHostAddress::LocalHost, newPort);
  ASSERT_TRUE(LoopUntil([&] { return socket_->IsConnected(); }));
  allowed.write("CALL 102\r\n");
  EXPECT_TRUE(LoopUntil([&] { return sink_.received == "CALL 102\r\n"; })) << sink_.received;
}

// Each test button reports into its own label. The modem test opens the free pseudo-terminal at
// the stored 9600 baud. The receiver test cannot open the port the running receiver holds, and it
// leaves that receiver active. A TCP client test reaches a listening server, while a server test
// fails because that server holds the port. None of these tests store anything.
TEST_F(SettingsDialogsTest, TestConnectionSaysWhatHappened) {
  TDlgFormAdvancedSettings dialog(owners_);
  // The receiver holds its own port: the test opens a free one and leaves the receiver alone.
  Find<QComboBox>(dialog, "ModemPortName")->setCurrentText(QString::fromStdString(otherLine_.SlavePath()));
  Find<QPushButton>(dialog, "ModemTestConnection")->click();
  EXPECT_TRUE(Find<QLabel>(dialog, "ModemTestResult")->text().contains("opened at 9600 baud"))
      << Find<QLabel>(dialog, "ModemTestResult")->text().toStdString();
  Find<QPushButton>(dialog, "ReceiverTestConnection")->click();
  EXPECT_TRUE(Find<QLabel>(dialog, "ReceiverTestResult")->text().startsWith("Could not open"));
  EXPECT_TRUE(serial_->Active());
  Find<QComboBox>(dialog, "ModemPortName")->setCurrentText("/nonexistent/ttyS9");
  Find<QPushButton>(dialog, "ModemTestConnection")->click();
  EXPECT_TRUE(Find<QLabel>(dialog, "ModemTestResult")->text().startsWith("Could not open /nonexistent/ttyS9"));

  QTcpServer pbx;
  ASSERT_TRUE(pbx.listen(QHostAddress::LocalHost));
  Find<QRadioButton>(dialog, "rbClient")->click();
  Find<QLineEdit>(dialog, "edIpAddress")->setText("127.0.0.1");
  Find<QSpinBox>(dialog, "sePort")->setValue(pbx.serverPort());
  Find<QPushButton>(dialog, "ReceiverTcpTestConnection")->click();
  EXPECT_EQ(Find<QLabel>(dialog, "ReceiverTcpTestResult")->text(), QString("Connected to 127.0.0.1:%1.").arg(pbx.serverPort()));
  Find<QRadioButton>(dialog, "rbServer")->click();
  Find<QPushButton>(dialog, "ReceiverTcpTestConnection")->click();
  EXPECT_TRUE(Find<QLabel>(dialog, "ReceiverTcpTestResult")->text().startsWith("Cannot listen on port"));
  EXPECT_TRUE(Stored().empty());
}

// Every page and sub-page in both languages, for looking at:
// /tmp/dialtrove-settings-shots/<language>-<dialog>-<page>-<sub-page>.png.
// In Bulgarian every text a user reads must be translated; the names of
// PBXs and line protocols stay as they are.
TEST_F(SettingsDialogsTest, RendersEveryPageInBothLanguages) {
  const QString folder = QDir::tempPath() + "/dialtrove-settings-shots";
  QDir().mkpath(folder);
  const QRegularExpression cyrillic("[\\x{0400}-\\x{04FF}]");
  const QRegularExpression latinLetter("[A-Za-z]");
  const QStringList keptAsTheyAre{"Definity", "Siemens", "RTS/CTS", "XON/XOFF", "OK"};
  // Gathers the texts of labels, buttons, group boxes, tab titles and non-editable combo entries.
  // The archive span label holds system-formatted dates and is skipped. Duplicates are removed so
  // each leftover text is reported once.
  auto untranslated = [&](QDialog& dialog) {
    QStringList texts;
    for (auto* label : dialog.findChildren<QLabel*>()) {
      if (label->objectName() != "lbNextArchiveSpan") texts << label->text();  // dates in the system's format
    }
    for (auto* button : dialog.findChildren<QAbstractButton*>()) texts << button->text();
    for (auto* box : dialog.findChildren<QGroupBox*>()) texts << box->title();
    for (auto* tabs : dialog.findChildren<QTabWidget*>()) {
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    }
    for (auto* combo : dialog.findChildren<QComboBox*>()) {
      if (combo->isEditable()) continue;  // port names and rates
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    QStringList left;
    for (const QString& text : texts) {
      if (text.contains(latinLetter) && !text.contains(cyrillic) && !keptAsTheyAre.contains(text)) left << text;
    }
    left.removeDuplicates();
    return left;
  };
  // For page i it takes the first nested tab widget, if any, and shoots each of its pages j, or
  // one shot when there is none. processEvents() lets the page switch lay out before grab().
  auto shoot = [&](QDialog& dialog, const char* pagesName, const QString& prefix) {
    dialog.show();
    auto* pages = dialog.findChild<QTabWidget*>(pagesName);
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QList<QTabWidget*> subs = pages->widget(i)->findChildren<QTabWidget*>();
      // Only the first nested tab widget is walked. A page without one still gets a single shot
      // with j = 0.
      const int subCount = subs.isEmpty() ? 1 : subs[0]->count();
      for (int j = 0; j < subCount; ++j) {
        if (!subs.isEmpty()) subs[0]->setCurrentIndex(j);
        QApplication::processEvents();
        const QString file = QString("%1/%2-%3-%4.png").arg(folder, prefix).arg(i).arg(j);
        EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
      }
    }
  };
  // The Reports page is included, and every runtime module stays set, so the advanced dialog shows
  // all its pages.
  owners_.reportWindow = true;
  for (const QString language : {"en", "bg"}) {
    // The translator lives for one pass of the loop. It is installed only for Bulgarian and
    // removed after both dialogs have been destroyed at the end of the inner scope, before the
    // translator itself goes away.
    QTranslator translator;
    if (language == "bg") {
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    {
      TDlgFormSettings settings(owners_);
      shoot(settings, "pcSettings", language + "-settings");
      if (language == "bg") EXPECT_EQ(untranslated(settings), QStringList()) << "Settings";
      TDlgFormAdvancedSettings advanced(owners_);
      // The server settings with the allowed hosts, the client's address hidden.
      Find<QLineEdit>(advanced, "edAllowedHosts")->setText("192.168.1.20, 10.1.0.0/16, pbx");
      shoot(advanced, "pcAdvancedSettings", language + "-advanced");
      if (language == "bg") EXPECT_EQ(untranslated(advanced), QStringList()) << "Advanced Settings";
    }
    if (language == "bg") QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace app
