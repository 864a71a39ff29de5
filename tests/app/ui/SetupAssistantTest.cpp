// The setup assistant offscreen, from a fresh installation to a stored call:
// the program's own start-up (a copy of "cmake --install") with its real
// receiver, processor, inserter and database; a PBX on 127.0.0.1 that prints
// Panasonic SMDR lines, which the built-in default does not read. Every page
// is also saved as a picture, in English and in Bulgarian.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTranslator>
#include <filesystem>

#include "app/AccessLevel.h"
#include "app/Application.h"
#include "app/GDM.h"
#include "app/ui/SetupAssistant.h"
#include "calls/ActiveFormat.h"
#include "calls/Inserter.h"
#include "calls/ui/CallStringSchemaWindow.h"
#include "db/Database.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tariff/ui/TariffScriptWindow.h"
#include "tests/support/InstalledProgram.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

// Builds one QApplication for the whole process on first call and never deletes it; argc and argv
// are static because QApplication keeps referring to them for its lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "SetupAssistantTest";
  static char* argv[] = {name, nullptr};
  // The platform must be set before the QApplication is constructed, so only the first call's
  // environment counts; a platform already set outside the test is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Pumps Qt events in slices of up to 10 ms until the condition holds, so sockets and timers can
// fire; returns false once more than limitMs has passed.
template <typename Condition>
bool LoopUntil(Condition condition, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A Panasonic KX-TDA SMDR line (day first) for a call to phone.
std::string PanasonicLine(int day, const std::string& extension, const std::string& phone, int seconds) {
  // Lines longer than 160 bytes would be cut by snprintf; the extension is padded to 5 columns and
  // the phone to 25.
  char line[160];
  // The day is reused as the minute, and seconds become minutes and seconds: PanasonicLine(14,
  // "201", "0888100001", 66) gives time 10:14AM and duration 00:01'06.
  std::snprintf(line, sizeof line, "%02d/03/26 10:%02dAM %-5s 01 %-25s ???? 00:%02d'%02d %-10s %-3s\r\n", day,
                day, extension.c_str(), phone.c_str(), seconds / 60, seconds % 60, "", "");
  return line;
}

// Keeps access passwords in the "AccessLevel" section of the program's settings; every Write
// flushes the INI file at once.
class TSettingsAccessStore final : public IAccessStore {
 public:
  explicit TSettingsAccessStore(runtime::TIBIniFile& settings) : settings_(settings) {}
  std::string Read(std::string_view key) override { return settings_.ReadString("AccessLevel", key, ""); }
  void Write(std::string_view key, std::string_view value) override {
    settings_.WriteString("AccessLevel", key, value);
    settings_.UpdateFile();
  }

 private:
  runtime::TIBIniFile& settings_;
};

// Runs once per language code; the code picks the translation and ends each picture's file name.
class SetupAssistantTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps parallel runs from sharing one installation folder.
    installed_ = fs::temp_directory_path() / ("dialtrove-assistant-" + std::to_string(::getpid()));
    std::string output;
    // The installation is made once per suite; its output is printed only when it fails.
    ASSERT_EQ(testsupport::InstallProgram(installed_, &output), 0) << output;
  }
  static void TearDownTestSuite() { fs::remove_all(installed_); }

  void SetUp() override {
    App();
    // mkdtemp fills the X's in place, so the pattern must be a writable array; each test gets its
    // own fresh copy of the installation, named in DIALTROVE_HOME.
    char pattern[] = "/tmp/dialtrove-assistant-home-XXXXXX";
    home_ = ::mkdtemp(pattern);
    fs::copy(installed_, home_, fs::copy_options::recursive);
    ::setenv("DIALTROVE_HOME", home_.c_str(), 1);
    if (std::string(GetParam()) == "bg") {
      translator_ = std::make_unique<QTranslator>();
      // A failed load ends SetUp, so the Bulgarian run never goes on with untranslated text.
      ASSERT_TRUE(translator_->load("dialtrove_bg", QString::fromStdString((home_ / "translations").string())));
      QCoreApplication::installTranslator(translator_.get());
    }
  }
  void TearDown() override {
    // The translator is removed before the member that owns it is destroyed, so the application
    // never keeps a pointer to a deleted translator.
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    ::unsetenv("DIALTROVE_HOME");
    fs::remove_all(home_);
  }

  void Picture(QWidget& widget, const std::string& name) {
    // Pending events are processed first so layout and text changes reach the grabbed image, e.g.
    // "/tmp/dialtrove-assistant-1-welcome-en.png".
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString("/tmp/dialtrove-assistant-" + name + "-" + GetParam() + ".png"));
  }

  // Shared by every test of the suite; each test copies it into home_.
  static inline fs::path installed_;
  fs::path home_;
  std::unique_ptr<QTranslator> translator_;
};

TEST_P(SetupAssistantTest, FromAFreshInstallationToTheFirstStoredCall) {
  const TAppPaths paths = LocateInstallation();
  paths.CreateWritableFolders();
  runtime::TLog applicationLog((paths.Logs() / "application.log").string(), true);
  runtime::TOperatorMessages messages((paths.Logs() / "errors.log").string());
  runtime::TExecutor executor(&messages);
  runtime::TScriptedQuestions questions;
  // The application gets the same log, messages and scripted questions that the assistant is given
  // below.
  TApplication application(paths, TCommandLine{}, messages, questions, applicationLog);
  ASSERT_TRUE(application.Start());
  {
    TGDM& gdm = *application.GDM();
    TSettingsAccessStore accessStore(gdm.Settings());
    TAccessPasswords passwords(accessStore, 1000);
    tariff::TInserterTariffScript tariffHolder(*application.Inserter());
    calls::TProcessorSchemaHolder schemaHolder(*application.Processor());
    // A fresh installation: the assistant opens at start.
    ASSERT_TRUE(ShowAtStart(gdm.Settings(), gdm.Database(), passwords.AdminPasswordEmpty()));
    // Before the assistant runs, the built-in default format is active; it does not read the
    // Panasonic lines.
    EXPECT_EQ(application.ActiveFormat().kind, calls::TActiveFormat::TKind::kBuiltInDefault);

    // The links hand the assistant the running application's own objects, so each page's choices
    // act on the live receiver, processor, inserter and database.
    TSetupAssistantLinks links;
    links.database = &gdm.Database();
    links.settings = &gdm.Settings();
    links.messages = &messages;
    links.questions = &questions;
    links.receivers = application.Receivers();
    links.serial = application.SerialReceiver();
    links.socket = application.SocketReceiver();
    links.schemaHolder = &schemaHolder;
    links.tariffHolder = &tariffHolder;
    links.inserter = application.Inserter();
    links.passwords = &passwords;
    TSetupAssistant assistant(links);
    assistant.show();
    Picture(assistant, "1-welcome");
    assistant.next();
    ASSERT_EQ(assistant.currentId(), TSetupAssistant::kConnectionPage);

    // The connection: this computer listens on a loopback port; the PBX
    // connects and prints three calls in its own layout.
    const int port = testsupport::FreePort();
    assistant.findChild<QRadioButton*>("rbTcp")->setChecked(true);
    assistant.findChild<QComboBox*>("cbTcpMode")->setCurrentIndex(0);
    assistant.findChild<QLineEdit*>("edtHost")->setText("127.0.0.1");
    assistant.findChild<QSpinBox*>("sePort")->setValue(port);
    // The connection page stays incomplete until something has been received.
    EXPECT_FALSE(assistant.currentPage()->isComplete());
    // Pressing the button sets up the connection; ConnectWithin pumps events so the assistant's
    // side can accept while the test connects.
    assistant.findChild<QPushButton*>("btnTestConnection")->click();
    const auto pump = [] { QApplication::processEvents(QEventLoop::AllEvents, 10); };
    // pbx is the PBX side's socket; a negative value means no connection within 10 seconds.
    const int pbx = testsupport::ConnectWithin(port, std::chrono::seconds(10), pump);
    ASSERT_GE(pbx, 0);
    const std::string lines = PanasonicLine(14, "201", "0888100001", 66) + PanasonicLine(15, "202", "0888100002", 5) +
                              PanasonicLine(16, "203", "029100003", 125);
    // All three lines go out in one write; a short write fails the test.
    ASSERT_EQ(::write(pbx, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(LoopUntil([&] { return assistant.currentPage()->isComplete(); }));
    // Received must equal the sent bytes exactly, so no line may be lost or changed.
    ASSERT_TRUE(LoopUntil([&] { return assistant.Received() == lines; }));
    // The condition is never true, so this just waits 400 ms for the status label to refresh.
    LoopUntil([] { return false; }, 400);  // the status follows within a refresh
    // The label text is only checked in English, since the Bulgarian run shows translated text.
    if (std::string(GetParam()) == "en") {
      EXPECT_TRUE(assistant.findChild<QLabel*>("lblConnectionStatus")->text().contains("Lines received: 3."));
    }
    Picture(assistant, "2-connection");

    // The format: every format tried on the three lines; the day-first
    // Panasonic layout reads all of them and comes first.
    assistant.next();
    ASSERT_EQ(assistant.currentId(), TSetupAssistant::kFormatPage);
    auto* matches = assistant.findChild<QTableWidget*>("tblMatches");
    // More than five rows show that many formats were tried; row 0 holds the best match, which
    // read all three lines.
    ASSERT_GT(matches->rowCount(), 5);
    EXPECT_EQ(matches->item(0, 1)->text().toStdString(), "Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)");
    EXPECT_EQ(matches->item(0, 0)->text().toStdString(), "100.0 %");
    EXPECT_EQ(matches->currentRow(), 0);
    auto* parsed = assistant.findChild<QTableWidget*>("tblParsed");
    // Column 2 holds the phone and column 3 the extension, so row 2 shows the third line's "203".
    ASSERT_EQ(parsed->rowCount(), 3);
    EXPECT_EQ(parsed->item(0, 2)->text().toStdString(), "0888100001");
    EXPECT_EQ(parsed->item(2, 3)->text().toStdString(), "203");
    EXPECT_TRUE(assistant.currentPage()->isComplete());
    Picture(assistant, "3-format");
    // By hand: a text that reads nothing holds the page; a good one frees it.
    assistant.findChild<QRadioButton*>("rbHandFormat")->setChecked(true);
    auto* handText = assistant.findChild<QLineEdit*>("edtFormatText");
    handText->setText("(DAY:2).(MONTH:2).(YEAR:2)\\r\\n");
    // setText does not emit textEdited, so the signal is emitted by hand to act like typing.
    emit handText->textEdited(handText->text());
    EXPECT_EQ(parsed->rowCount(), 0);
    EXPECT_FALSE(assistant.currentPage()->isComplete());
    // Covers date, time, extension, trunk and phone, which is enough to read all three lines.
    handText->setText("(DAY:2)/(MONTH:2)/(YEAR:2) (HOUR:2):(MIN:2)(AMPM:2) (EXTENSION:5) (trunk:2) (phone:25)");
    emit handText->textEdited(handText->text());
    EXPECT_EQ(parsed->rowCount(), 3);
    Picture(assistant, "3-format-by-hand");
    // Going back to the known format brings back its three parsed rows; leaving the page makes
    // that format the application's active one.
    assistant.findChild<QRadioButton*>("rbKnownFormat")->setChecked(true);
    EXPECT_EQ(parsed->rowCount(), 3);
    assistant.next();
    ASSERT_EQ(assistant.currentId(), TSetupAssistant::kTariffPage);
    EXPECT_EQ(application.ActiveFormat().name, "Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)");

    // The tariff: empty warns that calls go unpriced; the template is taken.
    auto* warning = assistant.findChild<QLabel*>("lblUnpricedWarning");
    // An empty tariff shows the unpriced warning; choosing the template hides it again.
    assistant.findChild<QRadioButton*>("rbEmptyTariff")->setChecked(true);
    EXPECT_TRUE(warning->isVisible());
    Picture(assistant, "4-tariff-empty");
    assistant.findChild<QRadioButton*>("rbTemplateTariff")->setChecked(true);
    EXPECT_FALSE(warning->isVisible());
    assistant.next();
    ASSERT_EQ(assistant.currentId(), TSetupAssistant::kPasswordPage);
    // Leaving the page with the template stores a non-empty tariff script through the inserter's
    // holder.
    EXPECT_FALSE(tariffHolder.LoadTariffScript().empty());

    // The administrator password, typed twice.
    EXPECT_FALSE(assistant.currentPage()->isComplete());
    assistant.findChild<QLineEdit*>("edtNewPassword")->setText("adm1n");
    assistant.findChild<QLineEdit*>("edtConfirmPassword")->setText("adm1x");
    // Different confirmation text keeps the page incomplete.
    EXPECT_FALSE(assistant.currentPage()->isComplete());
    assistant.findChild<QLineEdit*>("edtConfirmPassword")->setText("adm1n");
    EXPECT_TRUE(assistant.currentPage()->isComplete());
    Picture(assistant, "5-password");
    assistant.next();
    ASSERT_EQ(assistant.currentId(), TSetupAssistant::kFirstCallPage);
    // Leaving the page stores the password through passwords, which writes it to the settings via
    // accessStore.
    EXPECT_TRUE(passwords.Check(TAccess::kAdmin, "adm1n"));
    EXPECT_FALSE(passwords.AdminPasswordEmpty());

    // The first call: the page waits until a line has been stored as a call.
    EXPECT_FALSE(assistant.currentPage()->isComplete());
    Picture(assistant, "6-waiting");
    // A fourth line after the format has been chosen: day 17, duration 42 seconds, printed as
    // 00:00'42.
    const std::string call = PanasonicLine(17, "204", "0888100004", 42);
    ASSERT_EQ(::write(pbx, call.data(), call.size()), static_cast<ssize_t>(call.size()));
    // Thirty seconds are allowed because the line must pass through the processor and inserter
    // into the database.
    ASSERT_TRUE(LoopUntil([&] { return assistant.currentPage()->isComplete(); }, 30000));
    EXPECT_EQ(assistant.FirstCall().Phone, "0888100004");
    EXPECT_EQ(assistant.FirstCall().Extension, "204");
    EXPECT_EQ(assistant.FirstCall().Duration, 42);
    // The template's example rule does not match it: stored unpriced, and said so.
    EXPECT_FALSE(assistant.FirstCall().RawCharge.has_value());
    if (std::string(GetParam()) == "en") {
      EXPECT_TRUE(assistant.findChild<QLabel*>("lblFirstCallState")->text().contains("unpriced"));
    }
    auto* shown = assistant.findChild<QTableWidget*>("tblFirstCall");
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->item(0, 2)->text().toStdString(), "0888100004");
    Picture(assistant, "6-first-call");
    {
      // Read-committed sees the inserted row; the second Fetch must fail, so CALL holds exactly
      // this one call.
      db::TTransaction transaction(gdm.Database(), db::kReadCommitted);
      db::TStatement select(transaction, "select TEL_NUMBER, EXT_CODE, DURATION from CALL");
      select.Execute();
      ASSERT_TRUE(select.Fetch());
      EXPECT_EQ(db::AsString(select.Field(0)), "0888100004");
      EXPECT_EQ(db::AsString(select.Field(1)), "204");
      EXPECT_FALSE(select.Fetch());
      transaction.Commit();
    }
    // Accepting finishes the assistant, which sets the done key in the settings.
    assistant.accept();
    ::close(pbx);
    // Finished: it does not open at the next start.
    EXPECT_TRUE(gdm.Settings().ReadBool(kSetupSection, kAssistantDoneKey, false));
    // Even with the admin-password-empty argument true, the done key keeps the assistant from
    // opening.
    EXPECT_FALSE(ShowAtStart(gdm.Settings(), gdm.Database(), true));
    // The scripted questions must report no mismatches across the whole run.
    EXPECT_EQ(questions.Mismatches(), 0);
  }
  // Shutdown runs only after every object that refers to the application has gone.
  application.Shutdown();
}

// Each language becomes its own test, named with the suffix "en" or "bg".
INSTANTIATE_TEST_SUITE_P(Languages, SetupAssistantTest, ::testing::Values("en", "bg"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
}  // namespace app::ui
