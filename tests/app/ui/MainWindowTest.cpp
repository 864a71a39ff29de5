// The main window offscreen: access levels and their dialog, the close rules,
// the access table, one window per action, the live panes and the languages.
#include "app/ui/MainWindow.h"

#include <gtest/gtest.h>
#include <QTextBrowser>
#include <QListWidget>
#include "app/ui/HelpWindow.h"
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/LanguageChoice.h"
#include "app/ui/OperatorText.h"
#include "app/ui/AccessLevelDialog.h"
#include "app/ui/LivePane.h"
#include "app/ui/WindowQuestions.h"
#include "runtime/Executor.h"
#include "runtime/Log.h"
#include "common/Clock.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "runtime/TextDigest.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

// One QApplication serves every test in the binary and is built on the first call. argc and argv
// are static because Qt keeps references to them for the application's whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "MainWindowTest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The offscreen platform lets the windows run without a display. A platform already chosen in
    // the environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Reads the whole file as bytes. If the file cannot be opened, nothing is streamed and the result
// is an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An in-memory password store. Reading a key never written gives an empty string, and writing
// replaces any earlier value.
class TMapStore final : public IAccessStore {
 public:
  std::string Read(std::string_view key) override {
    const auto found = values.find(std::string(key));
    return found == values.end() ? std::string() : found->second;
  }
  void Write(std::string_view key, std::string_view value) override {
    values[std::string(key)] = value;
  }
  // Public so that tests can seed passwords before Attach and inspect the stored digests
  // afterwards.
  std::map<std::string, std::string> values;
};

// A child window of the tests only, registered like a real one.
class TTestChild final : public QWidget {
 public:
  // The object name makes this child window findable like a real one.
  explicit TTestChild(QWidget* parent) : QWidget(parent) { setObjectName("TTestChild"); }
};

// Each test gets its own temporary folder holding errors.log and application.log. The main form is
// built in SetUp, but its services are attached only when a test calls Attach.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char pattern[] = "/tmp/dt-window-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable char array
    // rather than a literal.
    folder_ = ::mkdtemp(pattern);
    messages_ = std::make_unique<runtime::TOperatorMessages>((folder_ / "errors.log").string());
    executor_ = std::make_unique<runtime::TExecutor>(messages_.get());
    applicationLog_ = std::make_unique<runtime::TLog>((folder_ / "application.log").string(), true);
    // The help index path lies inside the temporary folder, and only the help test creates a file
    // there.
    form_ = std::make_unique<TMainForm>(*messages_, questions_, folder_ / "help" / "index.html");
  }
  void TearDown() override {
    // The form is destroyed before the executor and the messages object it was given a reference
    // to, and the folder is removed last.
    form_.reset();
    executor_.reset();
    messages_.reset();
    fs::remove_all(folder_);
  }

  // The services answer with fixed values captured by each lambda. reporter selects exactly one of
  // the two roles, so by default the program acts as the receiver. Calls to clear all data are
  // counted in cleared_.
  void Attach(int minimumLevel = 2, bool confirmExit = true, bool reporter = false) {
    TMainFormServices services;
    services.accessStore = &store_;
    services.applicationLog = applicationLog_.get();
    services.minimumAccessLevel = [minimumLevel] { return minimumLevel; };
    services.confirmExit = [confirmExit] { return confirmExit; };
    services.isReceiver = [reporter] { return !reporter; };
    services.isReporter = [reporter] { return reporter; };
    services.clearAllData = [this] { ++cleared_; };
    form_->AttachServices(std::move(services));
    // EndStartup comes after the services are attached. Before it the form stays disabled, as the
    // start-up test shows.
    form_->EndStartup();
  }

  // Looks the action up by object name and returns nullptr when no such action exists.
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

  // Runs the access-level action and, inside its modal dialog, fn.
  void WithAccessDialog(const std::function<void(TDlgFormAccessLevel&)>& fn) {
    // The zero-delay timer fires inside the modal dialog's own event loop, once trigger has opened
    // it. If the dialog is not the active modal widget, the timer falls back to searching the
    // form's children.
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TDlgFormAccessLevel*>(QApplication::activeModalWidget());
      if (!dialog) dialog = form_->findChild<TDlgFormAccessLevel*>();
      ASSERT_NE(dialog, nullptr);
      ran = true;
      fn(*dialog);
      // The dialog is rejected if fn left it open, so that trigger returns and the test can
      // continue.
      if (dialog->isVisible()) dialog->reject();
    });
    Action("aAccessLevel")->trigger();
    // ran proves the timer actually fired inside the dialog, rather than the dialog never opening.
    EXPECT_TRUE(ran);
  }

  // Selects the level, types the password and presses OK, as an operator would.
  static void Choose(TDlgFormAccessLevel& dialog, const char* level, const QString& password) {
    dialog.findChild<QRadioButton*>(level)->click();
    dialog.findChild<QLineEdit*>("edPassword")->setText(password);
    dialog.findChild<QPushButton*>("btnOK")->click();
  }

  fs::path folder_;
  std::unique_ptr<runtime::TOperatorMessages> messages_;
  std::unique_ptr<runtime::TExecutor> executor_;
  std::unique_ptr<runtime::TLog> applicationLog_;
  // Holds the scripted answers queued with Push and records every question asked, with its kind
  // and text.
  runtime::TScriptedQuestions questions_;
  TMapStore store_;
  int cleared_ = 0;
  std::unique_ptr<TMainForm> form_;
};

// With an empty store the program starts locked, and an empty password is enough for the user
// level.
TEST_F(MainWindowTest, FreshInstallationOpensLockedAndTheEmptyPasswordOpensUser) {
  Attach();
  EXPECT_EQ(form_->Access(), TAccess::kLocked);
  EXPECT_EQ(CurrentAccess(), TAccess::kLocked);
  EXPECT_EQ(form_->findChild<QLabel*>("pnlAccessLevel")->text(), "Locked mode");

  WithAccessDialog([&](TDlgFormAccessLevel& dialog) {
    // The password tab exists only when the dialog is opened at the administrator level.
    EXPECT_FALSE(dialog.findChild<QWidget*>("tsChangePassword")) << "only for the administrator";
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbLock")->isChecked());
    dialog.findChild<QRadioButton*>("rbUser")->click();
    EXPECT_TRUE(dialog.PasswordWanted());
    Choose(dialog, "rbUser", "");
  });
  EXPECT_EQ(form_->Access(), TAccess::kUser);
  EXPECT_EQ(form_->findChild<QLabel*>("pnlAccessLevel")->text(), "User mode");
  // No question is asked when the user level is taken with the empty password.
  EXPECT_TRUE(questions_.Asked().empty());
  const std::string log = ReadFile(folder_ / "errors.log");
  const std::string warning = "The administrator password is empty";
  ASSERT_NE(log.find(warning), std::string::npos);
  // A second search that starts past the first hit must find nothing, so the empty-password
  // warning is logged exactly once.
  EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "said once";
}

TEST_F(MainWindowTest, AdministratorFromUserAsksForItsPassword) {
  // Storing a hash of "boss" means the administrator level now needs that password, and the
  // empty-password warning is not logged.
  store_.values["admin"] = HashAccessPassword("boss", 1000);
  Attach();
  form_->SetAccess(TAccess::kUser);
  EXPECT_EQ(ReadFile(folder_ / "errors.log").find("password is empty"), std::string::npos);

  // A wrong password leaves the level at user and raises one error question.
  WithAccessDialog([](TDlgFormAccessLevel& dialog) { Choose(dialog, "rbAdmin", "wrong"); });
  EXPECT_EQ(form_->Access(), TAccess::kUser);
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(questions_.Asked()[0].text, "Invalid password.");

  WithAccessDialog([](TDlgFormAccessLevel& dialog) {
    dialog.findChild<QRadioButton*>("rbAdmin")->click();
    // Choosing the administrator level from the user level reveals the password field.
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("edPassword")->isVisibleTo(&dialog));
    Choose(dialog, "rbAdmin", "boss");
  });
  EXPECT_EQ(form_->Access(), TAccess::kAdmin);

  // From the administrator level any level is chosen without a password.
  WithAccessDialog([](TDlgFormAccessLevel& dialog) {
    dialog.findChild<QRadioButton*>("rbUser")->click();
    EXPECT_FALSE(dialog.PasswordWanted());
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("edPassword")->isVisibleTo(&dialog));
    dialog.findChild<QPushButton*>("btnOK")->click();
  });
  EXPECT_EQ(form_->Access(), TAccess::kUser);
}

TEST_F(MainWindowTest, ChangingPasswords) {
  store_.values["admin"] = runtime::TextDigest("old");  // an older installation's digest
  Attach();
  form_->SetAccess(TAccess::kAdmin);
  // Opens the dialog as administrator and fills the password tab. Apply stays disabled until an
  // account is chosen, and also while the new and confirmed passwords differ. After a change the
  // fields are cleared and the account choice is unchecked.
  auto change = [&](const char* account, const char* current, const char* next,
                    const char* confirm) {
    WithAccessDialog([&](TDlgFormAccessLevel& dialog) {
      ASSERT_TRUE(dialog.findChild<QWidget*>("tsChangePassword"));
      auto* apply = dialog.findChild<QPushButton*>("btnApply");
      EXPECT_FALSE(apply->isEnabled()) << "no account chosen";
      dialog.findChild<QRadioButton*>(account)->click();
      dialog.findChild<QLineEdit*>("edCurrentPassword")->setText(current);
      dialog.findChild<QLineEdit*>("edNewPassword")->setText(next);
      dialog.findChild<QLineEdit*>("edConfirmPassword")->setText(confirm);
      if (std::string(next) != confirm) {
        EXPECT_FALSE(apply->isEnabled());
        return;
      }
      ASSERT_TRUE(apply->isEnabled());
      apply->click();
      EXPECT_TRUE(dialog.findChild<QLineEdit*>("edNewPassword")->text().isEmpty());
      EXPECT_EQ(dialog.findChild<QRadioButton*>(account)->isChecked(), false);
    });
  };

  // The confirmation does not match, so Apply never runs and the stored digest is unchanged.
  change("rbPasswordAdmin", "old", "new", "typo");
  EXPECT_EQ(store_.values["admin"], runtime::TextDigest("old"));

  // Queues a yes for the confirmation question. After the change the stored value is a
  // current-format hash that matches "new", and the level stays administrator.
  questions_.Push(true);
  change("rbPasswordAdmin", "old", "new", "new");
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, "Change administrator password?");
  EXPECT_FALSE(IsLegacyDigest(store_.values["admin"])) << "the old digest is replaced";
  EXPECT_TRUE(AccessPasswordMatches(store_.values["admin"], "new"));
  EXPECT_EQ(form_->Access(), TAccess::kAdmin);

  // Queues a no, so nothing is written under "user" even though the fields were valid.
  questions_.Push(false);
  change("rbPasswordUser", "", "u", "u");
  EXPECT_EQ(questions_.Asked().back().text, "Change password for standard user?");
  EXPECT_FALSE(store_.values.count("user")) << "answered no";

  // A wrong current password drops the program to the user level.
  change("rbPasswordAdmin", "old", "x", "x");
  // "old" no longer matches once the password is "new". The error is shown, the level drops, and
  // the stored password stays "new".
  EXPECT_EQ(questions_.Asked().back().text, "Invalid password.");
  EXPECT_EQ(form_->Access(), TAccess::kUser);
  EXPECT_TRUE(AccessPasswordMatches(store_.values["admin"], "new"));
  // The scripted answers report no mismatches.
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(MainWindowTest, CloseRules) {
  // The level index is 0 for locked, 1 for user and 2 for administrator, as the panel-text table
  // below shows. With a minimum of 2, the user level (1) may not close the program.
  Attach(/*minimumLevel=*/2);
  form_->SetAccess(TAccess::kUser);
  int closed = 0;
  QObject::connect(form_.get(), &TMainForm::Closed, [&] { ++closed; });

  // close returns false and Closed is not emitted. The refusal is written to both logs before any
  // question is asked.
  EXPECT_FALSE(form_->close());
  EXPECT_EQ(closed, 0);
  EXPECT_NE(ReadFile(folder_ / "errors.log")
                .find("Insufficient privileges to close program.\r\nChange access level first. "
                      "Also check shutdown settings."),
            std::string::npos);
  EXPECT_NE(ReadFile(folder_ / "application.log").find("Shutdown denied due to insufficient privileges."),
            std::string::npos);
  EXPECT_TRUE(questions_.Asked().empty()) << "refused before asking";
  // The live log is hidden while locked: the status bar says why.
  QCoreApplication::processEvents();
  EXPECT_NE(messages_->ProgressText().find("Exit is not allowed at this access level"), std::string::npos)
      << messages_->ProgressText();

  // At the administrator level confirmExit is true, so the close question is asked. Answering no
  // keeps the window open and answering yes closes it, with Closed emitted once.
  form_->SetAccess(TAccess::kAdmin);
  questions_.Push(false);
  EXPECT_FALSE(form_->close());
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, "Are you sure you want to close Dialtrove?");
  questions_.Push(true);
  form_->show();
  EXPECT_TRUE(form_->close());
  EXPECT_EQ(closed, 1);
}

// The form is still locked, since Attach does not set a level. CloseForShutdown closes it anyway,
// with no question and no denial in the application log.
TEST_F(MainWindowTest, AServiceStopClosesAtAnyLevel) {
  Attach(/*minimumLevel=*/2);
  form_->show();
  int closed = 0;
  QObject::connect(form_.get(), &TMainForm::Closed, [&] { ++closed; });
  form_->CloseForShutdown();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(questions_.Asked().empty());
  EXPECT_EQ(ReadFile(folder_ / "application.log").find("Shutdown denied"), std::string::npos);
}

// No services are attached here. During start-up the whole form and its actions are disabled, and
// close succeeds without asking anything.
TEST_F(MainWindowTest, BeforeStartUpEndsTheWindowClosesWithoutQuestions) {
  form_->BeginStartup();
  EXPECT_FALSE(form_->isEnabled());
  EXPECT_FALSE(Action("aAccessLevel")->isEnabled()) << "no action runs during start-up";
  EXPECT_TRUE(form_->close());
  EXPECT_TRUE(questions_.Asked().empty());
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

TEST_F(MainWindowTest, EachLevelShowsExactlyItsElements) {
  // reporter is true, so the reporter role is on and the receiver role is off. This decides the
  // enabling checks at the end of the test.
  Attach(2, true, /*reporter=*/true);
  auto factory = [](QWidget* parent) -> QWidget* { return new TTestChild(parent); };
  form_->AddChildWindowAction("aCalls", "Calls...", "Call reports", Qt::Key_F2, factory);
  form_->AddCommandAction("aManualSend", "Send Manually...", "", {}, [] {});
  // A command action whose name has no known place in the menus is refused with logic_error.
  EXPECT_THROW(form_->AddCommandAction("aNoSuchPlace", "x", "", {}, [] {}), std::logic_error);

  const std::set<std::string> always = {"aAccessLevel", "aMainHelp", "aHelpBrowser", "aAbout", "aFileExit"};
  const std::set<std::string> user = {"aCalls", "aClearLiveLog", "aClearRawInput",
                                      "aWindowCascade", "aWindowTileHorizontal",
                                      "aWindowTileVertical", "aWindowMinimizeAll"};
  const std::set<std::string> admin = {"aManualSend", "aComPortReceiver", "aSocketReceiver",
                                       "aClearAllData"};
  auto menuShown = [&](const char* name) {
    return form_->findChild<QMenu*>(name)->menuAction()->isVisible();
  };
  // Locked appears again at the end to check that going down a level hides again what the higher
  // levels showed.
  for (TAccess level : {TAccess::kLocked, TAccess::kUser, TAccess::kAdmin, TAccess::kLocked}) {
    SCOPED_TRACE(static_cast<int>(level));
    form_->SetAccess(level);
    std::set<std::string> expected = always;
    if (level != TAccess::kLocked) expected.insert(user.begin(), user.end());
    if (level == TAccess::kAdmin) expected.insert(admin.begin(), admin.end());
    std::set<std::string> shown;
    // Only the form's own named actions are compared. Unnamed ones, such as separators, are
    // skipped.
    for (QAction* action : form_->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (action->objectName().isEmpty()) continue;
      if (action->isVisible()) shown.insert(action->objectName().toStdString());
      // A hidden action must also be disabled, so its shortcut cannot run it.
      if (!action->isVisible()) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
      }
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(menuShown("mCommand"), level == TAccess::kAdmin);
    EXPECT_EQ(menuShown("mReceiver"), level == TAccess::kAdmin);
    EXPECT_EQ(menuShown("mClear"), level == TAccess::kAdmin);
    EXPECT_EQ(menuShown("mWindow"), level != TAccess::kLocked);
    EXPECT_EQ(form_->LiveLogPane().isVisibleTo(form_.get()), level != TAccess::kLocked);
    // The table is indexed by the level's integer value, so its order must follow the enum.
    static const char* kTexts[] = {"Locked mode", "User mode", "Admin mode"};
    EXPECT_EQ(form_->findChild<QLabel*>("pnlAccessLevel")->text(), kTexts[static_cast<int>(level)]);
    // No separator stands first, last or beside another one.
    for (QMenu* menu : form_->findChildren<QMenu*>()) {
      // Starting as true makes a separator at the very top of a menu count as a fault.
      bool previousSeparator = true;
      QAction* last = nullptr;
      for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        EXPECT_FALSE(previousSeparator && action->isSeparator())
            << menu->objectName().toStdString();
        previousSeparator = action->isSeparator();
        last = action;
      }
      if (last) {
        EXPECT_FALSE(last->isSeparator()) << menu->objectName().toStdString();
      }
    }
  }
  // Enabling rules: "Clear All Data" needs the reporter role; the receivers the receiver role.
  form_->SetAccess(TAccess::kAdmin);
  EXPECT_TRUE(Action("aClearAllData")->isEnabled());
  EXPECT_FALSE(Action("aComPortReceiver")->isEnabled());
  Action("aClearAllData")->trigger();
  // Triggering the action reaches the clearAllData service exactly once.
  EXPECT_EQ(cleared_, 1);
}

// Child windows, closed ones waiting for their deferred delete among them,
// are freed at once: before the modules go and when the main window goes.
TEST_F(MainWindowTest, ChildWindowsAreFreedBeforeTheModulesAndWithTheWindow) {
  Attach();
  form_->SetAccess(TAccess::kUser);
  std::vector<QPointer<QWidget>> made;
  auto factory = [&](QWidget* parent) -> QWidget* {
    made.emplace_back(new TTestChild(parent));
    return made.back();
  };
  QAction* calls = form_->AddChildWindowAction("aCalls", "Calls...", "", Qt::Key_F2, factory);
  QAction* codes = form_->AddChildWindowAction("aCodes", "Personal codes...", "", Qt::Key_F4, factory);
  form_->show();
  calls->trigger();
  codes->trigger();
  ASSERT_EQ(made.size(), 2u);
  // The window is closed, but it is deleted only later. DestroyChildWindows must also free this
  // pending window at once.
  form_->ChildOf(calls)->close();  // freed later, by the event loop
  form_->DestroyChildWindows();
  EXPECT_EQ(made[0], nullptr);
  EXPECT_EQ(made[1], nullptr);
  EXPECT_EQ(form_->ChildOf(codes), nullptr);
  // Once its window is gone, the action's checked state is cleared.
  EXPECT_FALSE(codes->isChecked());
  // Again, and the main window goes with a closed child still waiting.
  codes->trigger();
  ASSERT_EQ(made.size(), 3u);
  // CloseChildWindows only closes the windows. Deletion is deferred and would normally wait for
  // the event loop.
  form_->CloseChildWindows();
  ASSERT_NE(made[2], nullptr) << "the deferred delete has not run yet";
  form_.reset();
  // Destroying the main form frees the child whose deletion was still pending.
  EXPECT_EQ(made[2], nullptr);
}

// Each action keeps at most one window. Triggering it again restores and activates the window it
// already has.
TEST_F(MainWindowTest, AnActionOpenedTwiceBringsItsWindowToFront) {
  Attach();
  form_->SetAccess(TAccess::kUser);
  int made = 0;
  QAction* first = form_->AddChildWindowAction("aCalls", "Calls...", "", Qt::Key_F2,
                                               [&](QWidget* parent) -> QWidget* {
                                                 ++made;
                                                 return new TTestChild(parent);
                                               });
  QAction* second = form_->AddChildWindowAction("aExtensions", "Extensions...", "", Qt::Key_F3,
                                                [&](QWidget* parent) -> QWidget* {
                                                  ++made;
                                                  return new TTestChild(parent);
                                                });
  form_->show();
  first->trigger();
  QMdiSubWindow* calls = form_->ChildOf(first);
  ASSERT_NE(calls, nullptr);
  // The action stays checked while its window exists.
  EXPECT_TRUE(first->isChecked()) << "its button stays pressed";
  second->trigger();
  EXPECT_EQ(form_->MdiArea().activeSubWindow(), form_->ChildOf(second));
  calls->showMinimized();
  first->trigger();
  // The first action was triggered twice, but its factory ran only once.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(form_->ChildOf(first), calls);
  EXPECT_EQ(form_->MdiArea().activeSubWindow(), calls);
  EXPECT_FALSE(calls->isMinimized());

  // Closing frees it; the next opening makes a new one.
  QPointer<QMdiSubWindow> closed = calls;
  calls->close();
  // Runs the deferred delete that the close queued, so the window is really freed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
  EXPECT_FALSE(first->isChecked());
  first->trigger();
  EXPECT_EQ(made, 3);

  // Another access level closes every child window.
  form_->SetAccess(TAccess::kAdmin);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_->MdiArea().subWindowList().isEmpty());
  EXPECT_EQ(form_->ChildOf(first), nullptr);
}

// A dialog action is checked while its callback runs, gets the main form as owner, and is
// unchecked again afterwards.
TEST_F(MainWindowTest, ADialogActionShowsCheckedWhileItsDialogIsOpen) {
  Attach();
  form_->SetAccess(TAccess::kAdmin);
  bool checkedMeanwhile = false;
  QWidget* parent = nullptr;
  QAction* settings = form_->AddDialogAction("aSettings", "Settings...", "General settings", {},
                                             [&](QWidget* owner) {
                                               parent = owner;
                                               checkedMeanwhile = form_->findChild<QAction*>(
                                                   "aSettings")->isChecked();
                                             });
  EXPECT_TRUE(settings->isVisible());
  settings->trigger();
  EXPECT_TRUE(checkedMeanwhile);
  EXPECT_EQ(parent, form_.get());
  EXPECT_FALSE(settings->isChecked());
  form_->SetAccess(TAccess::kUser);
  // After the drop to the user level the administrator action is hidden.
  EXPECT_FALSE(settings->isVisible()) << "an administrator's action";

  // A failing action is told to the person who chose it; nothing escapes.
  form_->SetAccess(TAccess::kAdmin);
  // An exception thrown by a command is caught and shown to the operator as an error question
  // carrying the exception's text.
  QAction* failing = form_->AddCommandAction("aQueue", "View Queue", "", {}, [] {
    throw std::runtime_error("The queue file cannot be read.");
  });
  failing->trigger();
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(questions_.Asked()[0].text, "The queue file cannot be read.");
}

// A child that will not close (unsaved work, say).
class TStubbornChild final : public QWidget {
 public:
  explicit TStubbornChild(QWidget* parent) : QWidget(parent) {}
  bool refuse = true;

 protected:
  // While refuse is set, every close request is ignored.
  void closeEvent(QCloseEvent* event) override {
    if (refuse) {
      event->ignore();
    } else {
      event->accept();
    }
  }
};

TEST_F(MainWindowTest, AChildThatWillNotCloseIsAnUnexpectedCondition) {
  Attach();
  form_->SetAccess(TAccess::kUser);
  TStubbornChild* child = nullptr;
  QAction* action = form_->AddChildWindowAction("aTariffs", "Tariffs...", "", Qt::Key_F5,
                                                [&](QWidget* parent) -> QWidget* {
                                                  child = new TStubbornChild(parent);
                                                  return child;
                                                });
  form_->show();
  action->trigger();
  ASSERT_NE(child, nullptr);
  // The stubborn child blocks the close that a level change performs. The failure is logged and
  // the level changes anyway.
  form_->SetAccess(TAccess::kAdmin);
  EXPECT_NE(ReadFile(folder_ / "errors.log").find("KillForm: Could not close form."),
            std::string::npos);
  EXPECT_EQ(form_->Access(), TAccess::kAdmin) << "the level changes all the same";
  child->refuse = false;
  // With refuse cleared, the child accepts the close and is deleted after the posted events run.
  form_->CloseChildWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_->MdiArea().subWindowList().isEmpty());
}

// A pane limited to 1000 characters drops text from the start. 1000 characters plus 200 more
// leaves the last 800 of the first text followed by the 200 new ones, with the caret at position
// 1000.
TEST(LivePaneTest, AFullPaneDropsFromTheStart) {
  App();
  TLivePane pane(1000);
  QString full;
  for (int i = 0; i < 1000; ++i) full += QChar('a' + i % 26);
  pane.Append(full);
  ASSERT_EQ(pane.Length(), 1000);
  const QString more(200, QChar('#'));
  pane.Append(more);
  EXPECT_EQ(pane.Length(), 1000);
  EXPECT_EQ(pane.toPlainText(), full.mid(200) + more);
  EXPECT_EQ(pane.textCursor().position(), 1000) << "caret at the end";

  // The real limit, with line breaks counting one each.
  TLivePane big;
  // The default limit is 128000.
  EXPECT_EQ(big.Limit(), 128000);
  QString lines;
  while (lines.size() < 128000) lines += QStringLiteral("0123456789abcdef\n");
  lines.truncate(128000);
  big.Append(lines);
  ASSERT_EQ(big.Length(), 128000);
  big.Append(QString(200, QChar('x')));
  EXPECT_EQ(big.Length(), 128000);
  EXPECT_EQ(big.toPlainText(), lines.mid(200) + QString(200, QChar('x')));
}

// A message logged from another thread is written to the file at once. It reaches the pane only
// when the main thread's event loop next runs, which is why there is a wait.
TEST_F(MainWindowTest, WorkerThreadLiveLogReachesTheFileAtOnceAndThePaneOnTheNextTurn) {
  std::thread worker([this] {
    messages_->LiveLog("Line from a worker");
    messages_->RawData("RAW\xE9");
  });
  worker.join();
  EXPECT_NE(ReadFile(folder_ / "errors.log").find("Line from a worker"), std::string::npos);
  EXPECT_FALSE(form_->LiveLogPane().toPlainText().contains("Line from a worker"));
  QTest::qWait(50);
  const QString pane = form_->LiveLogPane().toPlainText();
  EXPECT_TRUE(pane.contains("Line from a worker")) << pane.toStdString();
  EXPECT_TRUE(pane.startsWith("\n")) << "a line break, the time, a line break, the message";
  // The byte 0xE9 appears in the raw pane as one Latin-1 character.
  EXPECT_EQ(form_->RawPane().toPlainText(), QString::fromLatin1("RAW\xE9"));

  messages_->AddProgress("One");
  // AddProgress returns a token. Texts still held are joined with single spaces, and
  // RemoveProgress removes one text by its token.
  const int two = messages_->AddProgress("Two");
  EXPECT_EQ(form_->findChild<QLabel*>("pnlProgress")->text(), "One Two");
  messages_->RemoveProgress(two);
  EXPECT_EQ(form_->findChild<QLabel*>("pnlProgress")->text(), "One");
  std::thread([this] { messages_->SetLineStatus("Receiver is off"); }).join();
  QTest::qWait(50);
  EXPECT_EQ(form_->findChild<QLabel*>("pnlLineStatus")->text(), "Receiver is off");

  // Clearing is allowed only from the user level upward. While locked, the clear actions are
  // hidden and therefore disabled.
  form_->SetAccess(TAccess::kUser);
  form_->findChild<QAction*>("aClearLiveLog")->trigger();
  form_->findChild<QAction*>("aClearRawInput")->trigger();
  QTest::qWait(50);
  EXPECT_TRUE(form_->LiveLogPane().toPlainText().isEmpty());
  EXPECT_TRUE(form_->RawPane().toPlainText().isEmpty());
}

TEST_F(MainWindowTest, InputBufferGauge) {
  auto* gauge = form_->findChild<QProgressBar*>("pbInputBuffer");
  EXPECT_EQ(gauge->toolTip(), "Input buffer. Prevents data overflow.");
  // ShowInputBuffer sets the gauge's maximum and value, and writes the given colour into its style
  // sheet as rgb(r, g, b).
  form_->ShowInputBuffer(65536, 16384, calls::GaugeColour(16384, 65536));
  EXPECT_EQ(gauge->maximum(), 65536);
  EXPECT_EQ(gauge->value(), 16384);
  const calls::TGaugeColour colour = calls::GaugeColour(16384, 65536);
  EXPECT_TRUE(gauge->styleSheet().contains(
      QString("rgb(%1, %2, %3)").arg(colour.red).arg(colour.green).arg(colour.blue)));
}

// Pipe-separated description and pattern pairs become Qt name filters, and "*.*" becomes "*". A
// description with no pattern in parentheses gets its pattern appended in parentheses. Empty text
// gives no filters.
TEST(WindowQuestionsTest, FiltersBecomeQtNameFilters) {
  App();
  EXPECT_EQ(QtNameFilters("Archives (*.dtz)|*.dtz|All files (*.*)|*.*"),
            QStringList({"Archives (*.dtz)", "All files (*)"}));
  EXPECT_EQ(QtNameFilters("FBSetup.exe|FBSetup.exe"), QStringList({"FBSetup.exe (FBSetup.exe)"}));
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

TEST(WindowQuestionsTest, MessageBoxesAndFileDialogsShowTheirTexts) {
  App();
  TWindowQuestions questions;
  // Schedules a timer that records the active message box's text and title, then presses the
  // button with the given label.
  auto answer = [](const char* button, QString* text, QString* title) {
    QTimer::singleShot(0, [=] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      *text = box->text();
      *title = box->windowTitle();
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == button) b->click();
      }
    });
  };
  QString text, title;
  answer("&Yes", &text, &title);
  EXPECT_TRUE(questions.YesNo("You have requested TOTAL DATA DESTRUCTION!\r\nPerhaps?", false));
  // The \r\n line break reaches the box as \n.
  EXPECT_EQ(text, "You have requested TOTAL DATA DESTRUCTION!\nPerhaps?");
  EXPECT_EQ(title, "Confirm");
  answer("&No", &text, &title);
  EXPECT_FALSE(questions.YesNo("Change administrator password?", true));
  answer("OK", &text, &title);
  questions.Error("Database not found.");
  EXPECT_EQ(text, "Database not found.");
  EXPECT_EQ(title, "Error");

  char pattern[] = "/tmp/dt-files-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  std::ofstream(folder / "a.dtz") << "x";
  QStringList filters;
  QString dialogTitle;
  // Inside the file dialog the timer records the title and filters, selects the file and accepts
  // the dialog as if OK had been pressed.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialogTitle = dialog->windowTitle();
    filters = dialog->nameFilters();
    dialog->selectFile(QString::fromStdString((folder / "a.dtz").string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  runtime::TFileQuestion question;
  question.title = "Import archive";
  question.filter = "Archives (*.dtz)|*.dtz|All files (*.*)|*.*";
  question.initialFolder = folder.string();
  const std::optional<std::string> chosen = questions.OpenFile(question, std::nullopt);
  EXPECT_EQ(dialogTitle, "Import archive");
  EXPECT_EQ(filters, QStringList({"Archives (*.dtz)", "All files (*)"}));
  // OpenFile returns the selected path as a std::string.
  EXPECT_EQ(chosen, (folder / "a.dtz").string());
  fs::remove_all(folder);
}

// One ini file holds the language choice of each program path. A path with no entry, or a file
// that does not exist yet, reads as English.
TEST(LanguageChoiceTest, StoredPerProgramFile) {
  char pattern[] = "/tmp/dt-lang-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  const fs::path file = folder / "Locales.ini";
  EXPECT_EQ(ReadLanguageChoice("/opt/a/dialtrove", file), TLanguage::kEnglish);
  WriteLanguageChoice("/opt/a/dialtrove", TLanguage::kBulgarian, file);
  WriteLanguageChoice("/opt/b/dialtrove", TLanguage::kEnglish, file);
  EXPECT_EQ(ReadLanguageChoice("/opt/a/dialtrove", file), TLanguage::kBulgarian);
  EXPECT_EQ(ReadLanguageChoice("/opt/b/dialtrove", file), TLanguage::kEnglish);
  EXPECT_EQ(ReadLanguageChoice("/opt/c/dialtrove", file), TLanguage::kEnglish);
  // The Bulgarian choice is stored as the text "BGR".
  EXPECT_NE(ReadFile(file).find("BGR"), std::string::npos);
  fs::remove_all(folder);
}

// The texts the program keeps in Bulgarian (the database server's questions)
// read in English in the English interface, in the window and in the
// service's log, and stay as they are in the Bulgarian one.
TEST_F(MainWindowTest, TextsKeptInBulgarianReadInTheInterfaceLanguage) {
  const std::string question =
      "Не мога да се свържа с InterBase сървъра,\r\nвероятно защото е спрян. Да опитам ли да го пусна?";
  // With the English translator installed, OperatorText translates the stored texts and turns \r\n
  // into \n.
  QTranslator english;
  ASSERT_TRUE(english.load("dialtrove_en", DT_BUILD_DIR "/translations"));
  QCoreApplication::installTranslator(&english);
  EXPECT_EQ(app::ui::OperatorText(question).toStdString(),
            "Cannot connect to the InterBase server,\nprobably because it is stopped. Shall I try to start it?");
  EXPECT_EQ(app::ui::OperatorText("Моля, посочете къде се намира fbcontrol").toStdString(),
            "Please show where this is: fbcontrol");
  // This sink keeps only live-log messages, so that the headless question's log line can be
  // checked on its own.
  struct TLines final : runtime::IOperatorSink {
    void LiveLogMessage(common::TDateTime, std::string_view message) override { lines.emplace_back(message); }
    void RawData(std::string_view) override {}
    void ProgressText(std::string_view) override {}
    void LineStatus(std::string_view) override {}
    void AccessLevelText(std::string_view) override {}
    void ClearLiveLog() override {}
    void ClearRawData() override {}
    std::vector<std::string> lines;
  } sink;
  runtime::TOperatorMessages messages;
  messages.AddSink(&sink);
  // THeadlessQuestions runs each text through OperatorText and then logs the question. Here it
  // returns true and logs one line with the translated question and the answer.
  runtime::THeadlessQuestions headless(
      messages, [](std::string_view text) { return app::ui::OperatorText(text).toStdString(); });
  EXPECT_TRUE(headless.YesNo("Нямам право да регистрирам потребител.\r\nИмате ли администраторски акаунт за InterBase?",
                             true));
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0],
            "Question (yes/no): I have no right to register a user.\nDo you have an administrator account for "
            "InterBase? - answered: Yes");
  messages.RemoveSink(&sink);
  QCoreApplication::removeTranslator(&english);
  // After the translator is removed, the text comes back unchanged.
  EXPECT_EQ(app::ui::OperatorText("Посочете къде е инсталиран InterBase или Firebird").toStdString(),
            "Посочете къде е инсталиран InterBase или Firebird");
}

// Renders the main window at each level in both languages (the PNGs under
// /tmp are for looking at) and checks that Bulgarian really replaces texts.
TEST_F(MainWindowTest, RendersInBothLanguages) {
  // For each language the form is rebuilt after the translator is installed, so that its texts are
  // created translated. Screenshots of each level, the access dialog and the About box are saved.
  for (const char* language : {"en", "bg"}) {
    QTranslator translator;
    if (std::string(language) == "bg") {
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    form_.reset();
    form_ = std::make_unique<TMainForm>(*messages_, questions_, folder_ / "help" / "index.html");
    Attach();
    form_->resize(1000, 640);
    form_->show();
    messages_->SetLineStatus("Receiver is off");
    messages_->LiveLog("Insufficient privileges to close program.\r\nChange access level first. "
                       "Also check shutdown settings.");
    messages_->RawData("0105 12:03 00:01:25 0888123456 101\r\n");
    // Progress texts joined in the panel, one with a blank of its own.
    const int building = messages_->AddProgress("Building archive...");
    const int writing = messages_->AddProgress("Writing...");
    // "45 %" has no translation, so it stays the same in both languages.
    const int percent = messages_->AddProgress("45 %");
    for (TAccess level : {TAccess::kLocked, TAccess::kUser, TAccess::kAdmin}) {
      form_->SetAccess(level);
      QTest::qWait(20);
      const QPixmap shot = form_->grab();
      ASSERT_FALSE(shot.isNull());
      shot.save(QString("/tmp/dialtrove-main-%1-%2.png").arg(language).arg(static_cast<int>(level)));
    }
    {
      TAccessPasswords passwords(store_);
      TDlgFormAccessLevel dialog(TAccess::kUser, passwords, questions_, form_.get());
      dialog.show();
      dialog.findChild<QRadioButton*>("rbAdmin")->click();
      QTest::qWait(20);
      dialog.grab().save(QString("/tmp/dialtrove-access-%1-level.png").arg(language));
      TDlgFormAccessLevel admin(TAccess::kAdmin, passwords, questions_, form_.get());
      admin.show();
      admin.findChild<QTabWidget*>("pcAccess")->setCurrentIndex(1);
      QTest::qWait(20);
      admin.grab().save(QString("/tmp/dialtrove-access-%1-password.png").arg(language));
    }
    QString version;
    // The About box is modal. While it is open, the timer checks that its action is checked, reads
    // the version label and closes the box.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->objectName(), "TAboutBox");
      EXPECT_TRUE(form_->findChild<QAction*>("aAbout")->isChecked()) << "checked while open";
      version = box->findChild<QLabel*>("lblVersion")->text();
      box->grab().save(QString("/tmp/dialtrove-about-%1.png").arg(language));
      box->close();
    });
    form_->findChild<QAction*>("aAbout")->trigger();
    EXPECT_FALSE(form_->findChild<QAction*>("aAbout")->isChecked());
    EXPECT_TRUE(version.endsWith(" 2.42")) << version.toStdString();
    const QString caption = form_->findChild<QAction*>("aAccessLevel")->text();
    const QString panel = form_->findChild<QLabel*>("pnlAccessLevel")->text();
    const QString log = form_->LiveLogPane().toPlainText();
    // Lets the queued progress update reach the panel before it is read.
    QTest::qWait(20);
    const QString progress = form_->findChild<QLabel*>("pnlProgress")->text();
    // The tokens are removed so that the next language starts with an empty progress panel.
    for (int token : {building, writing, percent}) messages_->RemoveProgress(token);
    if (std::string(language) == "bg") {
      EXPECT_EQ(progress, QCoreApplication::translate("Operator", "Building archive...") + " " +
                              QCoreApplication::translate("Operator", "Writing...") + " 45 %");
      EXPECT_FALSE(progress.contains("Writing")) << progress.toStdString();
      EXPECT_NE(caption, "Access Level...");
      EXPECT_NE(panel, "Admin mode");
      EXPECT_FALSE(log.contains("Insufficient privileges")) << log.toStdString();
      // Takes the second space-separated word of the formatted time and drops its last character,
      // the comma. Its untranslated form must be absent from the log, and its "Operator"
      // translation must be present.
      const QString month = QString::fromStdString(runtime::FormatLiveLogTime(common::Now())).section(' ', 1, 1).chopped(1);
      EXPECT_FALSE(log.contains(" " + month + ",")) << log.toStdString();
      EXPECT_TRUE(log.contains(" " + QCoreApplication::translate("Operator", month.toUtf8().constData()) + ","))
          << log.toStdString();
      QCoreApplication::removeTranslator(&translator);
    } else {
      EXPECT_EQ(progress, "Building archive... Writing... 45 %");
      EXPECT_EQ(caption, "Access Level...");
      EXPECT_EQ(panel, "Admin mode");
    }
    form_.reset();
  }
}

}  // namespace
}  // namespace app::ui

namespace app::ui {
namespace {

// The manual in the program: its index by title, a search over the pages'
// text, the pages shown in the window's browser, one window however often
// it is asked for.
TEST_F(MainWindowTest, HelpOpensInTheProgramWithIndexAndSearch) {
  // Three pages are written into the help folder. The index appears first in the list, and the
  // other pages follow ordered by title.
  fs::create_directories(folder_ / "help");
  std::ofstream(folder_ / "help" / "index.html")
      << "<html><head><title>Dialtrove Help</title></head><body><h1>Contents</h1>"
         "<a href=\"tariffs.html\">Writing a tariff</a></body></html>";
  std::ofstream(folder_ / "help" / "tariffs.html")
      << "<html><head><title>Writing a tariff</title></head><body>The first rule that fits prices "
         "the call.</body></html>";
  std::ofstream(folder_ / "help" / "archives.html")
      << "<html><head><title>Archives</title></head><body>Old calls go to archive files.</body></html>";
  Attach();
  form_->show();
  EXPECT_EQ(form_->HelpWindow(), nullptr);
  form_->findChild<QAction*>("aMainHelp")->trigger();
  THelpWindow* help = form_->HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->Browser()->source().toLocalFile().endsWith("index.html"));
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Contents"));
  auto* list = help->findChild<QListWidget*>("lbHelpPages");
  ASSERT_NE(list, nullptr);
  QStringList titles;
  for (int i = 0; i < list->count(); ++i) titles << list->item(i)->text();
  EXPECT_EQ(titles, (QStringList{"Dialtrove Help", "Archives", "Writing a tariff"}));
  // Every word, case ignored, in the text or the title.
  EXPECT_EQ(help->Search("FIRST rule"), QStringList{"tariffs.html"});
  EXPECT_EQ(help->Search("calls"), (QStringList{"archives.html"}));
  EXPECT_EQ(help->Search("nowhere"), QStringList{});
  // Typing into the search box narrows the list to the matching pages, and choosing a row shows
  // that page.
  help->findChild<QLineEdit*>("edHelpSearch")->setText("archive files");
  ASSERT_EQ(list->count(), 1);
  list->setCurrentRow(0);
  EXPECT_TRUE(help->Browser()->source().toLocalFile().endsWith("archives.html"));
  // Links between pages stay in the window.
  EXPECT_TRUE(help->ShowPage("index.html"));
  // ShowPage returns false for a file that does not exist.
  EXPECT_FALSE(help->ShowPage("missing.html"));
  form_->findChild<QAction*>("aMainHelp")->trigger();
  // Asking for help again returns the window that already exists.
  EXPECT_EQ(form_->HelpWindow(), help) << "one help window";
  EXPECT_TRUE(form_->findChild<QAction*>("aHelpBrowser") != nullptr);
  help->resize(900, 600);
  help->grab().save("/tmp/dialtrove-help-window.png");
}

}  // namespace
}  // namespace app::ui
