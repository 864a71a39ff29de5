// The modules' windows (calls report, directory, tariffs, archives, raw
// data formats, modem queue) opened from the main window on a real database: each
// action opens its own window once, the access table hides them, the modem
// queue's Halt/Resume follows the driver; and a rendering with windows open.
#include "app/ui/ModuleWindows.h"

#include <gtest/gtest.h>
#include "common/Clock.h"
#include "pbx/ui/ChildFormCommand.h"
#include "reports/Formats.h"
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QToolButton>
#include <QToolBar>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDialog>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/ui/MainWindow.h"
#include "archive/ADM.h"
#include "calls/Repricer.h"
#include "calls/ui/CallStringSchemaWindow.h"
#include "pbx/CodeDescriber.h"
#include "app/ui/AdvancedSettingsDialog.h"
#include "app/ui/SettingsDialog.h"
#include "app/ui/SettingsWidgets.h"
#include "calls/BUDM.h"
#include "calls/Receivers.h"
#include "pbx/CommandDrivers.h"
#include "pbx/ModemDM.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/OperatorQuestions.h"
#include "reports/ui/CallsReportWindow.h"
#include "tariff/ui/TariffScriptWindow.h"
#include "tests/db/TempDatabase.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

// Creates one QApplication for the whole test program on first call and returns the same object
// afterwards, so every fixture and the plain test share it. argc and argv are static because
// QApplication keeps references to them beyond its constructor. The offscreen platform is forced
// only when QT_QPA_PLATFORM is not already set, so a caller can still pick a real display. The
// object is never deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ModuleWindowsTest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Access store that keeps nothing: every Write is dropped and every Read returns a
// default-constructed string, so the main form never finds stored access settings.
class TMapStore final : public IAccessStore {
 public:
  std::string Read(std::string_view) override { return {}; }
  void Write(std::string_view, std::string_view) override {}
};

// In-memory tariff holder: ApplyTariffScript replaces the text that LoadTariffScript returns next,
// starting from the one-line script below; pricing options are default-constructed.
class TTariffHolder final : public tariff::ITariffScriptHolder {
 public:
  std::string LoadTariffScript() override { return script; }
  void ApplyTariffScript(std::string_view text) override { script = text; }
  calls::TRepriceOptions PricingOptions() override { return {}; }
  std::string script = "// Office tariff\n";
};

// In-memory schema holder that accepts any text, ignores the flag and reports success, so the raw
// data formats window can save without a real parser behind it.
class TSchemaHolder final : public calls::ISchemaHolder {
 public:
  bool SetSchema(std::string_view text, bool) override {
    schema = text;
    return true;
  }
  std::string GetSchemaText() const override { return schema; }
  std::string schema;
};

// Scheduler that never runs what it is given, so nothing the limits module schedules fires during
// a test.
class TNoScheduler final : public calls::IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

class ModuleWindowsTest : public ::testing::Test {
 protected:
  // The comma expression calls App() before temp_.Connect(), so the QApplication exists before the
  // database connection and before every later member that is built from it (describer_,
  // receivers_ and the rest). temp_ is declared before database_, so it is already constructed
  // here.
  ModuleWindowsTest() : database_((App(), temp_.Connect())) {}

  // Builds the dependency chain in the order each piece needs the previous ones: messages,
  // executor and log, then settings from the database, then drivers that read settings and
  // messages, then the modem pointer from the drivers, the limits module, the settings owners and
  // the archive module, and finally the form through MakeForm.
  void SetUp() override {
    folder_ = temp_.Folder();
    fs::create_directories(folder_ / "logs");
    fs::create_directories(folder_ / "archives");
    messages_ = std::make_unique<runtime::TOperatorMessages>((folder_ / "errors.log").string());
    executor_ = std::make_unique<runtime::TExecutor>(messages_.get());
    applicationLog_ = std::make_unique<runtime::TLog>((folder_ / "application.log").string(), true);
    // Held in an optional so TearDown can destroy the settings at a chosen point, after the
    // drivers that reference them and before the messages.
    settings_.emplace(database_);
    settings_->SetAutoUpdate(true);
    // No modem line here: the queue stays empty, so resuming dials nothing.
    for (const char* section : {"Modem", "DefinitySerialTerminal", "SiemensTcpTerminal"}) {
      // Written before the drivers are created so every queue starts halted;
      // HaltModemFollowsTheDriver and AManualCommandIntoAHaltedQueueSaysItWaits assert this
      // starting state, and the terminal tests expect their first label to be Resume.
      settings_->WriteString(section, "queue_halted", "1");
    }
    // The drivers get no question source, so nothing they do can ask the operator during a test.
    drivers_ = std::make_unique<pbx::TCommandDrivers>(pbx::TCDMLinks{.database = database_,
                                                                     .settings = *settings_,
                                                                     .messages = *messages_,
                                                                     .describer = describer_,
                                                                     .questions = nullptr,
                                                                     .logFolder = (folder_ / "logs").string()});
    // Non-owning: the modem driver belongs to drivers_ and lives exactly as long as it.
    modem_ = &drivers_->Modem();
    // activeTerminal reads drivers_ on each call rather than capturing a terminal now, so it
    // follows later SetActiveTerminal calls in the tests.
    limits_ = std::make_unique<calls::TBUDM>(calls::TBUDMLinks{
        .database = database_,
        .scheduler = scheduler_,
        .messages = *messages_,
        .settings = &*settings_,
        .modem = modem_,
        .activeTerminal = [this]() -> calls::ICommandQueue* { return drivers_->ActiveTerminal(); },
        .pinThroughModem = [this] { return modem_->PinThroughModem(); },
        .applicationLog = nullptr});
    // The settings dialogs reach the store, messages, questions, modem and drivers through these
    // plain pointers into fixture members, so owners_ must not outlive them.
    owners_.store = &*settings_;
    owners_.messages = messages_.get();
    owners_.questions = &questions_;
    owners_.modem = modem_;
    owners_.drivers = drivers_.get();
    // postToMain runs the work at once on the calling thread, so CreateArchive called from the
    // test updates the open archives window before it returns;
    // AnArchiveMadeElsewhereShowsInTheOpenArchivesWindow checks the new row without waiting.
    adm_ = std::make_unique<archive::TADM>(archive::TADMLinks{
        .database = database_, .messages = *messages_, .questions = questions_,
        .isReporter = [] { return true; }, .receivers = nullptr, .scheduler = nullptr,
        .settings = nullptr, .archivesFolder = (folder_ / "archives").string(),
        .logsFolder = (folder_ / "logs").string(),
        .postToMain = [](std::function<void()> work) { work(); }, .processEvents = {},
        .listChanged = {}});
    MakeForm();
  }

  // Tears down in reverse dependency order: child windows are closed while everything they use is
  // still alive, then the window registry and form go before the archive, limits and driver
  // modules, the settings after the drivers that read them, and messages last because almost every
  // object holds a pointer to it.
  void TearDown() override {
    if (form_) form_->CloseChildWindows();
    windows_.reset();
    form_.reset();
    adm_.reset();
    limits_.reset();
    drivers_.reset();
    settings_.reset();
    executor_.reset();
    messages_.reset();
  }

  // Can be called more than once (the language tests rebuild the form after installing a
  // translator). The old form's children are closed and windows_ is dropped before form_ is
  // replaced, since TModuleWindows is built on a reference to the form.
  void MakeForm() {
    if (form_) form_->CloseChildWindows();
    windows_.reset();
    form_ = std::make_unique<TMainForm>(*messages_, questions_, folder_ / "help" / "index.html");
    TMainFormServices services;
    services.accessStore = &store_;
    services.applicationLog = applicationLog_.get();
    services.isReporter = [] { return true; };
    form_->AttachServices(std::move(services));
    TModuleWindowLinks links;
    links.database = &database_;
    links.connectParams = temp_.Params();
    links.messages = messages_.get();
    links.questions = &questions_;
    links.applicationLog = applicationLog_.get();
    links.settings = &*settings_;
    links.logFolder = folder_ / "logs";
    links.reportsFolder = folder_ / "reports";
    links.isReporter = [] { return true; };
    // Counts the requested limit checks instead of scheduling them.
    links.scheduleLimitCheck = [this](common::TDateTime) { ++limitChecks_; };
    links.adm = adm_.get();
    links.tariffHolder = &tariff_;
    links.schemaHolder = &schema_;
    links.modem = modem_;
    links.drivers = drivers_.get();
    links.limits = limits_.get();
    links.receivers = &receivers_;
    links.settingsOwners = &owners_;
    windows_ = std::make_unique<TModuleWindows>(*form_, std::move(links));
    // Called only after TModuleWindows has added its actions and windows to the form.
    form_->EndStartup();
  }

  // Finds an action by object name anywhere under the form; yields nullptr when the form has no
  // such action, as in the no-modem test.
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

  // Declaration order is construction order: temp_ comes before database_ because database_ is
  // connected through it, and describer_ further down is built from database_, which must already
  // exist.
  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
  fs::path folder_;
  std::unique_ptr<runtime::TOperatorMessages> messages_;
  std::unique_ptr<runtime::TExecutor> executor_;
  std::unique_ptr<runtime::TLog> applicationLog_;
  runtime::TScriptedQuestions questions_;
  TMapStore store_;
  std::optional<runtime::TIBIniFile> settings_;
  pbx::TDatabaseDescriber describer_{database_};
  TNoScheduler scheduler_;
  calls::TReceivers receivers_;
  std::unique_ptr<pbx::TCommandDrivers> drivers_;
  pbx::TModemDM* modem_ = nullptr;
  std::unique_ptr<calls::TBUDM> limits_;
  TSettingsOwners owners_;
  std::unique_ptr<archive::TADM> adm_;
  TTariffHolder tariff_;
  TSchemaHolder schema_;
  int limitChecks_ = 0;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TModuleWindows> windows_;
};

// One row per window action: its object name, menu text, status tip, shortcut (empty for Archives)
// and the object name the opened sub-window's widget must carry.
struct TWindowCase {
  const char* action;
  const char* caption;
  const char* hint;
  QKeySequence key;
  const char* window;  // the child's object name
};

// The order matters to the reopen loop in the first test, which minimizes the window at index 2
// (aCodes) before triggering its action again.
const TWindowCase kWindows[] = {
    {"aCalls", "Calls...", "Call reports - view, print, export...", QKeySequence(Qt::Key_F2),
     "TChildFormCallsInfo"},
    {"aExtensions", "Extensions...", "View/Edit extensions...", QKeySequence(Qt::Key_F3),
     "TChildFormExtensions"},
    {"aCodes", "Personal codes...", "View/Edit personal codes...", QKeySequence(Qt::Key_F4),
     "TChildFormCodes"},
    {"aTariffs", "Tariffs...", "View/Edit tariff rules...", QKeySequence(Qt::Key_F5),
     "TChildFormTariffScript"},
    {"aArchives", "Archives...", "Create and import archives.", QKeySequence(),
     "TChildFormArchives"},
    {"aCallStringSchema", "Raw data formats...",
     "Teach Dialtrove the format of the data received from the PBX.", QKeySequence(Qt::Key_F11),
     "TChildFormCallStringSchema"},
    {"aManualSend", "Send Manually...", "Execute a command manually.", QKeySequence(Qt::Key_F6),
     "TChildFormCommand"},
    {"aQueue", "View Queue", "View command queue.", QKeySequence(Qt::Key_F7), "TChildFormQueue"},
};
// Shown from the standard user level on; the rest only to the administrator.
bool UserLevel(const char* action) {
  // Exactly aManualSend and aQueue are administrator-only; every other case counts as user level.
  return std::string(action) != "aManualSend" && std::string(action) != "aQueue";
}

// Opens every window at administrator level, then checks that triggering again reuses and
// activates the same window, that the active window's own menu joins the menu bar, and that
// closing frees a window so the next trigger opens a new one.
TEST_F(ModuleWindowsTest, EachActionOpensItsOwnWindowOnceAndBringsItToFront) {
  form_->SetAccess(TAccess::kAdmin);
  form_->resize(1000, 700);
  form_->show();
  std::vector<QMdiSubWindow*> opened;
  for (const TWindowCase& c : kWindows) {
    SCOPED_TRACE(c.action);
    QAction* action = Action(c.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(action->statusTip(), c.hint);
    EXPECT_EQ(action->shortcut(), c.key);
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isEnabled());
    // Triggering opens the window; ChildOf then returns the sub-window bound to that action, and
    // the action stays checked while its window is open.
    action->trigger();
    QMdiSubWindow* window = form_->ChildOf(action);
    ASSERT_NE(window, nullptr) << "the window did not open";
    ASSERT_NE(window->widget(), nullptr);
    EXPECT_EQ(window->widget()->objectName(), c.window);
    EXPECT_TRUE(action->isChecked());
    opened.push_back(window);
  }
  // One sub-window per case (eight here), so no action opened a second window.
  ASSERT_EQ(form_->MdiArea().subWindowList().size(), static_cast<qsizetype>(std::size(kWindows)));
  // Again, in order: the same windows come to front, none is added.
  for (std::size_t i = 0; i < std::size(kWindows); ++i) {
    SCOPED_TRACE(kWindows[i].action);
    // Minimizes the aCodes window first so the trigger must also restore it, not only activate it.
    if (i == 2) opened[i]->showMinimized();
    Action(kWindows[i].action)->trigger();
    EXPECT_EQ(form_->ChildOf(Action(kWindows[i].action)), opened[i]);
    EXPECT_EQ(form_->MdiArea().activeSubWindow(), opened[i]);
    EXPECT_FALSE(opened[i]->isMinimized());
  }
  EXPECT_EQ(form_->MdiArea().subWindowList().size(), static_cast<qsizetype>(std::size(kWindows)));
  // The active window's own menu stands in the menu bar before "Window".
  auto barTitles = [this] {
    QStringList titles;
    for (QAction* action : form_->menuBar()->actions()) {
      if (action->isVisible()) titles << action->text();
    }
    return titles;
  };
  Action("aArchives")->trigger();
  // Archives and Extensions each add their own menu in front of &Window, while the Tariffs window
  // adds none, so after it the bar is back to the base menus.
  EXPECT_EQ(barTitles().join('|'), "&Database|&Command|&Receiver|&Tools|Archives|&Window|&Help");
  Action("aExtensions")->trigger();
  EXPECT_EQ(barTitles().join('|'), "&Database|&Command|&Receiver|&Tools|Extensions|&Window|&Help");
  Action("aTariffs")->trigger();
  EXPECT_EQ(barTitles().join('|'), "&Database|&Command|&Receiver|&Tools|&Window|&Help");
  // A closed window is freed and the action opens a new one.
  QAction* codes = Action("aCodes");
  form_->ChildOf(codes)->close();
  // close() leaves the sub-window for deferred deletion; flushing DeferredDelete events destroys
  // it now, so ChildOf can report nullptr and the action is unchecked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form_->ChildOf(codes), nullptr);
  EXPECT_FALSE(codes->isChecked());
  codes->trigger();
  EXPECT_NE(form_->ChildOf(codes), nullptr);
  // googletest evaluates the streamed message only when the expectation fails, that is when
  // Asked() is not empty, so indexing [0] cannot go out of range.
  EXPECT_TRUE(questions_.Asked().empty()) << questions_.Asked()[0].text;
}

// Walks the three access levels and checks visibility and enabled state of every window action and
// of the administrator-only commands.
TEST_F(ModuleWindowsTest, TheAccessTableHidesTheActions) {
  for (TAccess level : {TAccess::kLocked, TAccess::kUser, TAccess::kAdmin}) {
    SCOPED_TRACE(static_cast<int>(level));
    form_->SetAccess(level);
    for (const TWindowCase& c : kWindows) {
      // User-level actions show at kUser and kAdmin, the rest only at kAdmin; for example aQueue
      // at kUser gives false, aCalls at kUser gives true.
      const bool shown = UserLevel(c.action) ? level != TAccess::kLocked : level == TAccess::kAdmin;
      EXPECT_EQ(Action(c.action)->isVisible(), shown) << c.action;
      EXPECT_EQ(Action(c.action)->isEnabled(), shown) << c.action;
    }
    for (const char* name : {"aHaltModem", "aSettings", "aAdvancedSettings"}) {
      EXPECT_EQ(Action(name)->isVisible(), level == TAccess::kAdmin) << name;
      EXPECT_EQ(Action(name)->isEnabled(), level == TAccess::kAdmin) << name;
    }
    // No terminal is active: its Halt/Resume is shown to the administrator but disabled.
    EXPECT_EQ(Action("aHaltTerm")->isVisible(), level == TAccess::kAdmin);
    // Disabled at every level, because SetUp makes no terminal active.
    EXPECT_FALSE(Action("aHaltTerm")->isEnabled());
  }
  // A hidden action opens nothing, even by its key's slot.
  form_->SetAccess(TAccess::kLocked);
  // A QAction that is disabled ignores trigger(), so at the locked level no window may appear.
  Action("aExtensions")->trigger();
  EXPECT_TRUE(form_->MdiArea().subWindowList().isEmpty());
}

// Checks that a window takes the access level in force when it opens and that a level change
// closes the open windows, so reopening picks up the new level.
TEST_F(ModuleWindowsTest, AWindowOpensAtTheLevelInForceAndClosesWithALevelChange) {
  form_->SetAccess(TAccess::kUser);
  form_->show();
  QAction* tariffs = Action("aTariffs");
  tariffs->trigger();
  ASSERT_NE(form_->ChildOf(tariffs), nullptr);
  // The user sees the rules but has no editing command.
  QAction* edit = form_->ChildOf(tariffs)->findChild<QAction*>("aEditRules");
  // Passes when the user-level window has no editing action at all or has it disabled.
  EXPECT_TRUE(!edit || !edit->isEnabled());
  form_->SetAccess(TAccess::kAdmin);
  // The level change closes the children; flushing deferred deletes lets the sub-window list be
  // checked as empty right away.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_->MdiArea().subWindowList().isEmpty());
  tariffs->trigger();
  ASSERT_NE(form_->ChildOf(tariffs), nullptr);
  edit = form_->ChildOf(tariffs)->findChild<QAction*>("aEditRules");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isEnabled());
}

// Creates an archive while the archives and calls report windows are open and checks that both
// react: the grid gains a row and the report runs its query again.
TEST_F(ModuleWindowsTest, AnArchiveMadeElsewhereShowsInTheOpenArchivesWindow) {
  {
    // Seeds one group, one extension and one call at 45999.6, inside the 45999 to 46000 range
    // later passed to CreateArchive, so the archive has something to take.
    db::TTransaction transaction(database_, db::kReadCommitted);
    db::ExecuteImmediate(transaction, "insert into GROUPS (NAME) values ('Office')");
    db::ExecuteImmediate(transaction,
                         "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
                         " values ('101', 'Reception', 'Office', 5, 10, 7, 45999.5)");
    db::ExecuteImmediate(transaction,
                         "insert into CALL (DATETIME, DURATION, TEL_NUMBER, EXT_CODE) values (45999.6, 60, '5551234', '101')");
    transaction.Commit();
  }
  form_->SetAccess(TAccess::kAdmin);
  form_->show();
  QAction* archives = Action("aArchives");
  archives->trigger();
  ASSERT_NE(form_->ChildOf(archives), nullptr);
  auto* grid = form_->ChildOf(archives)->findChild<QAbstractItemView*>("grdArchives");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 0);
  // As the automatic archiving does: silent, from the scheduler's side.
  // An open calls report runs its query again once the archive is made.
  QAction* calls = Action("aCalls");
  calls->trigger();
  auto* report = form_->ChildOf(calls)->findChild<reports::TChildFormCallsInfo*>();
  ASSERT_NE(report, nullptr);
  // Counts the lines ending in " done" in queries.log; the count rising is how the test sees that
  // the report ran another query.
  auto queries = [&] {
    std::ifstream in(folder_ / "logs" / "queries.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = 0;
    for (std::size_t at = text.find(" done\n"); at != std::string::npos; at = text.find(" done\n", at + 1)) ++count;
    return count;
  };
  // Polls up to 500 times with 10 ms waits (about five seconds) until the report is idle and at
  // least one query has been logged.
  for (int i = 0; i < 500 && (report->Busy() || queries() == 0); ++i) QTest::qWait(10);
  const int before = queries();
  ASSERT_GT(before, 0) << "the report refreshed when it opened";
  ASSERT_TRUE(adm_->CreateArchive("nightly", true, 45999, 46000));
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  // Already one row on return, because postToMain runs the work inline.
  EXPECT_EQ(grid->model()->rowCount(), 1);
  for (int i = 0; i < 500 && queries() == before; ++i) QTest::qWait(10);
  EXPECT_GT(queries(), before) << "the open report refreshed after the archive";
  // Lets the refresh finish so the report is idle before its window is closed.
  for (int i = 0; i < 500 && report->Busy(); ++i) QTest::qWait(10);
  // Closed, the window hears nothing more and nothing breaks.
  form_->CloseChildWindows();
  form_->DestroyChildWindows();
  ASSERT_TRUE(adm_->CreateArchive("again", true, 45999, 46000));
}

// The action's text names what a press would do: Resume while the driver is halted, Halt while it
// runs, and the action is checked only while the queue runs.
TEST_F(ModuleWindowsTest, HaltModemFollowsTheDriver) {
  form_->SetAccess(TAccess::kAdmin);
  QAction* halt = Action("aHaltModem");
  ASSERT_NE(halt, nullptr);
  EXPECT_EQ(halt->statusTip(), "Halt/resume processing of modem command queue.");
  ASSERT_TRUE(modem_->Halted());
  EXPECT_EQ(halt->text(), "Resume");
  EXPECT_FALSE(halt->isChecked());
  halt->trigger();
  EXPECT_FALSE(modem_->Halted());
  EXPECT_EQ(halt->text(), "Halt");
  EXPECT_TRUE(halt->isChecked()) << "pressed while the queue runs";
  // The driver halting by itself (a failed line, say) shows too.
  modem_->SetHalted(true);
  EXPECT_EQ(halt->text(), "Resume");
  EXPECT_FALSE(halt->isChecked());
}

// Unlike the halted state, a change of active terminal reaches the action only through
// UpdateActions, which is called after each SetActiveTerminal.
TEST_F(ModuleWindowsTest, HaltTerminalFollowsTheActiveTerminal) {
  form_->SetAccess(TAccess::kAdmin);
  QAction* halt = Action("aHaltTerm");
  ASSERT_NE(halt, nullptr);
  EXPECT_EQ(halt->statusTip(), "Halt/resume processing of terminal command queue.");
  form_->UpdateActions();
  EXPECT_FALSE(halt->isEnabled()) << "no terminal is active";
  ASSERT_TRUE(drivers_->SetActiveTerminal(1));
  form_->UpdateActions();
  ASSERT_TRUE(halt->isEnabled());
  // The terminal made active starts halted from the queue_halted entries written in SetUp, hence
  // the Resume text before the first press.
  pbx::TCDM& siemens = *drivers_->ActiveTerminal();
  EXPECT_EQ(halt->text(), "Resume");
  halt->trigger();
  EXPECT_FALSE(siemens.Halted());
  EXPECT_EQ(halt->text(), "Halt");
  EXPECT_TRUE(halt->isChecked());
  siemens.SetHalted(true);
  EXPECT_EQ(halt->text(), "Resume");
  // Back to no terminal: the action lets go of it.
  ASSERT_TRUE(drivers_->SetActiveTerminal(255));
  form_->UpdateActions();
  EXPECT_FALSE(halt->isEnabled());
}

// The timer is queued before trigger(): trigger() runs the dialog modally and the dialog's own
// event loop fires the timer while it is up. The lambda records the dialog class, the modem's
// halted state and the checked state, saves a screenshot and rejects the dialog so trigger()
// returns. An ASSERT inside the lambda leaves only the lambda.
TEST_F(ModuleWindowsTest, SettingsDialogsOpenModallyAndTheAdvancedOneHaltsTheQueuesMeanwhile) {
  form_->SetAccess(TAccess::kAdmin);
  form_->show();
  // Starts with the modem running so the test can tell whether a dialog halts it.
  modem_->SetHalted(false);
  for (const char* name : {"aSettings", "aAdvancedSettings"}) {
    SCOPED_TRACE(name);
    QString shown;
    bool modemHalted = false, checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      shown = dialog->metaObject()->className();
      modemHalted = modem_->Halted();
      checked = Action(name)->isChecked();
      dialog->grab().save(QString("/tmp/dialtrove-modules-%1.png").arg(name));
      qobject_cast<QDialog*>(dialog)->reject();
    });
    Action(name)->trigger();
    // className() returns the namespace-qualified name.
    EXPECT_EQ(shown, std::string(name) == "aSettings" ? "app::TDlgFormSettings" : "app::TDlgFormAdvancedSettings");
    EXPECT_TRUE(checked) << "checked while open";
    EXPECT_FALSE(Action(name)->isChecked());
    // Only the advanced dialog halts the modem while open; afterwards the queue must run again in
    // both cases.
    EXPECT_EQ(modemHalted, std::string(name) == "aAdvancedSettings");
    EXPECT_FALSE(modem_->Halted()) << "the queue runs again afterwards";
  }
}

// With all module links left empty the halt action still exists for the administrator but stays
// disabled, and the window actions are never created. App() is called first so a QApplication
// exists before the form.
TEST(ModuleWindowsNoModemTest, HaltModemIsDisabledWithoutADriver) {
  App();
  runtime::TOperatorMessages messages("/dev/null");
  runtime::TScriptedQuestions questions;
  TMapStore store;
  TMainForm form(messages, questions, "/nonexistent/index.html");
  TMainFormServices services;
  services.accessStore = &store;
  form.AttachServices(std::move(services));
  // Default-constructed links: no database, modem or drivers.
  TModuleWindows windows(form, TModuleWindowLinks{});
  form.EndStartup();
  form.SetAccess(TAccess::kAdmin);
  QAction* halt = form.findChild<QAction*>("aHaltModem");
  ASSERT_NE(halt, nullptr);
  EXPECT_TRUE(halt->isVisible());
  EXPECT_FALSE(halt->isEnabled());
  // Without their modules the windows' actions are not offered at all.
  EXPECT_EQ(form.findChild<QAction*>("aExtensions"), nullptr);
}

// The calls report lists the installation's presets; only administrators may
// save one, and only they reopen it in the generator.
TEST_F(ModuleWindowsTest, CallsReportListsTheInstalledPresetsAndSavesThemForAdministrators) {
  // The preset list shows the file name without its .rpc extension, hence the "By trunk" entry
  // checked below.
  fs::create_directories(folder_ / "reports");
  std::ofstream(folder_ / "reports" / "By trunk.rpc") << "[SortGroupSum]\nsum=6;\n";
  form_->resize(1200, 800);
  form_->show();
  // Administrator first, then user; each round closes the children so the next trigger opens a
  // fresh window at the new level.
  for (TAccess level : {TAccess::kAdmin, TAccess::kUser}) {
    SCOPED_TRACE(static_cast<int>(level));
    form_->SetAccess(level);
    Action("aCalls")->trigger();
    QMdiSubWindow* child = form_->ChildOf(Action("aCalls"));
    ASSERT_NE(child, nullptr);
    auto* window = qobject_cast<reports::TChildFormCallsInfo*>(child->widget());
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    // Waits up to about five seconds for the report to finish loading before reading the preset
    // list.
    for (int i = 0; i < 500 && window->Busy(); ++i) QTest::qWait(10);
    auto* list = window->findChild<QAbstractItemView*>("lbReports");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "By trunk");
    if (level == TAccess::kUser) EXPECT_EQ(window->Mode(), reports::TReportMode::kSimple);
    // Its "Calls" menu joins the main menu bar.
    ASSERT_NE(window->Menu(), nullptr);
    EXPECT_TRUE(form_->menuBar()->actions().contains(window->Menu()->menuAction()));
    EXPECT_TRUE(window->Menu()->actions().contains(window->findChild<QAction*>("aGenerator")));
    // In generator mode the save command is visible only to the administrator.
    ASSERT_TRUE(window->SetMode(reports::TReportMode::kGenerator));
    EXPECT_EQ(window->findChild<QAction*>("aSaveConfiguration")->isVisible(), level == TAccess::kAdmin);
    form_->CloseChildWindows();
  }
}

// The main window with two windows open, in both languages (the PNGs under
// /tmp are for looking at).
// The face at 1366x768: the program's icon on every window, theme icons on
// the toolbar that fits, the two Resume buttons told apart, the report's
// totals line in view; screenshots at 1600x1000 and 1366x768 in both
// languages go to /tmp/dialtrove-face/.
TEST_F(ModuleWindowsTest, IconsAndSizesFitTheScreen) {
  // Seeds two extensions and 40 calls, then for each language rebuilds the form, checks icons on
  // the window, toolbar and menus, and at two window sizes checks that the toolbar does not
  // overflow, the report's totals stay in view and the directory window takes most of the area.
  QDir().mkpath("/tmp/dialtrove-face");
  {
    db::TTransaction transaction(database_, db::kReadCommitted);
    db::ExecuteImmediate(transaction, "insert into GROUPS (NAME) values ('Office')");
    db::ExecuteImmediate(transaction,
                         "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                         "LAST_RESET) values ('101', 'Reception', 'Office', 5, 10, 7, 45999.5)");
    db::ExecuteImmediate(transaction,
                         "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                         "LAST_RESET) values ('102', 'Accounts', 'Office', 10, 10, 7, 45999.5)");
    const double today = common::Today();
    // Calls start at 08:00 today and are 611 s apart: i = 39 gives 28800 + 23829 = 52629 s, about
    // 14:37, so all stay within today. Odd i goes to 101 and even i to 102; durations run from 30
    // to 693 s.
    for (int i = 0; i < 40; ++i) {
      db::TStatement insert(transaction,
                            "insert into CALL (DATETIME, DURATION, TEL_NUMBER, EXT_CODE, RAW_CHARGE, VAT, PULSES) "
                            "values (:D, :S, :T, :E, :R, :V, :P)");
      insert.Set("D", today + (8 * 3600 + i * 611) / 86400.0)
          .Set("S", 30 + i * 17)
          .Set("T", "08812345" + std::to_string(10 + i))
          .Set("E", i % 2 ? "101" : "102")
          .Set("R", 0.11 * (i + 1))
          .Set("V", 0.022 * (i + 1))
          .Set("P", i + 1)
          .Execute();
    }
    transaction.Commit();
  }
  // The money format is global; it is replaced for this test and put back at the end.
  const reports::TMoneyFormat savedMoney = reports::MoneyFormat();
  reports::SetMoneyFormat(reports::MoneyFormatOfSettings(2, "", reports::TLocaleMoney{}));
  // MakeForm runs after the translator is installed so the new form's texts are built in that
  // language.
  for (const char* language : {"en", "bg"}) {
    SCOPED_TRACE(language);
    QTranslator translator;
    if (std::string(language) == "bg") {
      // The translation is loaded from the build tree and installed only for the bg round; it is
      // removed at the end of each iteration, before the local translator is destroyed.
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    MakeForm();
    form_->SetAccess(TAccess::kAdmin);
    ASSERT_TRUE(drivers_->SetActiveTerminal(1));
    form_->UpdateActions();
    EXPECT_FALSE(form_->windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), ApplicationIcon().cacheKey());
    auto* toolbar = form_->findChild<QToolBar*>("tbMain");
    ASSERT_NE(toolbar, nullptr);
    // Every visible, non-separator toolbar action must carry an icon.
    for (QAction* action : toolbar->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
    }
    // The two Resume buttons: one text, two icons and two tooltips.
    QAction* haltModem = Action("aHaltModem");
    QAction* haltTerm = Action("aHaltTerm");
    // Both queues are halted here, so both actions read Resume; icons and tooltips must still tell
    // them apart.
    EXPECT_EQ(haltModem->text(), haltTerm->text());
    EXPECT_NE(haltModem->icon().cacheKey(), haltTerm->icon().cacheKey());
    EXPECT_NE(haltModem->toolTip(), haltTerm->toolTip());

    // The menus: icons, no empty check boxes for plain commands.
    for (const char* name : {"mDatabase", "mTools", "mCommand", "mHelp"}) {
      auto* menu = form_->findChild<QMenu*>(name);
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        // Separators, submenu entries and hidden actions are skipped.
        if (action->isSeparator() || action->menu() || !action->isVisible()) continue;
        EXPECT_FALSE(action->icon().isNull()) << name << ": " << action->objectName().toStdString();
      }
      // The menu is shown and given time to appear before it is grabbed.
      menu->popup(QPoint(0, 0));
      QTest::qWait(30);
      menu->grab().save(QString("/tmp/dialtrove-face/menu-%1-%2.png").arg(name).arg(language));
      menu->hide();
    }
    for (const QSize size : {QSize(1600, 1000), QSize(1366, 768)}) {
      const QString tag = QString("%1-%2x%3").arg(language).arg(size.width()).arg(size.height());
      form_->showNormal();
      form_->resize(size);
      QTest::qWait(50);
      // Everything on the toolbar fits: no extension button.
      auto* extension = toolbar->findChild<QToolButton*>("qt_toolbar_ext_button");
      if (size.width() == 1366) {
        EXPECT_TRUE(!extension || !extension->isVisible()) << "the toolbar overflows at " << tag.toStdString();
      }
      form_->grab().save("/tmp/dialtrove-face/main-" + tag + ".png");

      QAction* calls = Action("aCalls");
      calls->trigger();
      QMdiSubWindow* report = form_->ChildOf(calls);
      ASSERT_NE(report, nullptr);
      auto* reportWindow = report->findChild<reports::TChildFormCallsInfo*>();
      // Polled twice: after opening and again after maximizing plus a 100 ms wait, so the layout
      // is measured with the report idle.
      for (int i = 0; i < 500 && reportWindow->Busy(); ++i) QTest::qWait(10);
      report->showMaximized();
      QTest::qWait(100);
      for (int i = 0; i < 500 && reportWindow->Busy(); ++i) QTest::qWait(10);
      EXPECT_EQ(report->windowIcon().cacheKey(), ApplicationIcon().cacheKey());
      // The totals line is inside the visible area of the main window.
      auto* totals = reportWindow->findChild<QLabel*>("lblTotals");
      ASSERT_NE(totals, nullptr);
      EXPECT_TRUE(totals->isVisible());
      // bottom is one row past the label's last row, mapped into form coordinates. QRect::bottom()
      // is top + height - 1, so allowing bottom() + 1 means the label's last row lies inside the
      // MDI area.
      const QPoint bottom = totals->mapTo(form_.get(), QPoint(0, totals->height()));
      const QRect area(form_->MdiArea().mapTo(form_.get(), QPoint(0, 0)), form_->MdiArea().size());
      EXPECT_LE(bottom.y(), area.bottom() + 1) << tag.toStdString();
      EXPECT_FALSE(totals->visibleRegion().isEmpty()) << tag.toStdString();
      form_->grab().save("/tmp/dialtrove-face/report-" + tag + ".png");
      form_->CloseChildWindows();

      QAction* extensions = Action("aExtensions");
      extensions->trigger();
      QMdiSubWindow* directory = form_->ChildOf(extensions);
      ASSERT_NE(directory, nullptr);
      QTest::qWait(50);
      // A useful size: most of the area, not more.
      EXPECT_LE(directory->width(), form_->MdiArea().viewport()->width());
      // Integer arithmetic: a 1300-pixel viewport allows widths from 1040 to 1300.
      EXPECT_GE(directory->width(), form_->MdiArea().viewport()->width() * 8 / 10);
      form_->grab().save("/tmp/dialtrove-face/directory-" + tag + ".png");
      form_->CloseChildWindows();
    }
    QCoreApplication::removeTranslator(&translator);
  }
  reports::SetMoneyFormat(savedMoney);
}

// A command queued while its queue is halted says so in the window and the status bar.
TEST_F(ModuleWindowsTest, AManualCommandIntoAHaltedQueueSaysItWaits) {
  // The modem queue starts halted from SetUp, so a posted command has to wait.
  form_->SetAccess(TAccess::kAdmin);
  form_->show();
  ASSERT_TRUE(modem_->Halted());
  QAction* manual = Action("aManualSend");
  manual->trigger();
  ASSERT_NE(form_->ChildOf(manual), nullptr);
  QWidget* window = form_->ChildOf(manual)->widget();
  auto* label = window->findChild<QLabel*>("lblQueueHalted");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isVisible());
  window->findChild<QLineEdit*>()->setText("ATZ");
  // Posts ATZ from the command window's first line edit; the hidden label must then show and the
  // progress text must mention the halted queue.
  static_cast<pbx::TChildFormCommand*>(window)->Post();
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "The command is queued, but the modem command queue is halted: it waits until the queue "
                           "is resumed (Command, Resume).");
  EXPECT_NE(messages_->ProgressText().find("modem command queue is halted"), std::string::npos);
}

// Renders two sets of windows in each language for screenshots, cascading the first set and tiling
// the second, and for bg checks that action texts and window titles are translated.
TEST_F(ModuleWindowsTest, RendersWithWindowsOpen) {
  for (const char* language : {"en", "bg"}) {
    QTranslator translator;
    if (std::string(language) == "bg") {
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    MakeForm();
    form_->showNormal();
    form_->resize(1280, 800);
    form_->SetAccess(TAccess::kAdmin);
    // The report window is too wide to tile with others: the rest cascade over it.
    Action("aCalls")->trigger();
    Action("aExtensions")->trigger();
    Action("aTariffs")->trigger();
    // Cascaded rather than tiled, and given 300 ms to settle before the grab.
    form_->MdiArea().cascadeSubWindows();
    QTest::qWait(300);
    const QPixmap shot = form_->grab();
    ASSERT_FALSE(shot.isNull());
    shot.save(QString("/tmp/dialtrove-modules-%1.png").arg(language));
    form_->CloseChildWindows();
    Action("aArchives")->trigger();
    Action("aCallStringSchema")->trigger();
    form_->MdiArea().tileSubWindows();
    QTest::qWait(30);
    form_->grab().save(QString("/tmp/dialtrove-modules-%1-b.png").arg(language));
    if (std::string(language) == "bg") {
      // In the bg round these English texts must no longer appear, and exactly one open window
      // must carry the Bulgarian title of the raw data formats window.
      EXPECT_NE(Action("aExtensions")->text(), "Extensions...") << "no Bulgarian text";
      EXPECT_NE(Action("aHaltModem")->text(), "Resume") << "no Bulgarian text";
      QStringList titles;
      for (QMdiSubWindow* window : form_->MdiArea().subWindowList()) titles << window->windowTitle();
      EXPECT_EQ(titles.filter("Raw Data Formats").size(), 0) << titles.join(" | ").toStdString();
      EXPECT_EQ(titles.filter("Формати на суровите данни").size(), 1) << titles.join(" | ").toStdString();
    }
    form_->CloseChildWindows();
    QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace app::ui
