// The Alerts window and the Mail settings page, offscreen: the rules editor
// refuses a text with errors and applies a good one, alerts show with their
// calls and are acknowledged; both are drawn to PNGs in English and
// Bulgarian for looking at ($DIALTROVE_SCREENSHOTS, else /tmp/dialtrove-alerts-shots).
#include "alerts/ui/AlertsWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>

#include <cstdlib>
#include <filesystem>

#include "alerts/AlertStore.h"
#include "app/ui/SettingsDialog.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorQuestions.h"
#include "tests/db/TempDatabase.h"

namespace alerts {
namespace {

// The folder is created when missing; create_directories does nothing when it is already there.
std::filesystem::path ShotFolder() {
  const char* folder = std::getenv("DIALTROVE_SCREENSHOTS");
  std::filesystem::path path = folder ? folder : "/tmp/dialtrove-alerts-shots";
  std::filesystem::create_directories(path);
  return path;
}

// argc and argv are static because QApplication keeps references to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "AlertsWindowTest";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics go first, and a QApplication
  // destroyed after them crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Every test starts from a new temporary database with two alerts. Only alert 1 has calls. FIRED
// is a day number with a time fraction, so alert 2 (46332.4) is newer than alert 1 (46331.9).
class AlertsWindowTest : public ::testing::Test {
 protected:
  // db_ is declared before database_, so the temporary database exists before it is connected to.
  // App() runs before any widget is made.
  AlertsWindowTest() : database_(db_.Connect()) {
    App();
    db::TTransaction tr(database_, db::kReadCommitted);
    db::ExecuteImmediate(tr,
                         "insert into ALERT (ID, FIRED, RULE_NAME, PER_KIND, CODE, CALL_COUNT, CHARGE, TEL_NUMBER, "
                         "ACTIONS) values (1, 46331.9, 'Нощни разговори в чужбина', 'extension', '201', 2, 14.4, "
                         "'00441234567', 'alert,mail,block')");
    db::ExecuteImmediate(tr,
                         "insert into ALERT (ID, FIRED, RULE_NAME, PER_KIND, CODE, CALL_COUNT, CHARGE, TEL_NUMBER, "
                         "ACTIONS) values (2, 46332.4, 'PIN code busy', 'pin', '7781', 20, 61.25, '0888123456', "
                         "'alert,mail')");
    db::ExecuteImmediate(tr,
                         "insert into ALERT_CALL (ALERT_ID, DATETIME, DURATION, TEL_NUMBER, CHARGE, EXT_CODE, "
                         "CALL_TYPE) values (1, 46331.85, 600, '00441111111', 7.2, '201', 'O')");
    db::ExecuteImmediate(tr,
                         "insert into ALERT_CALL (ALERT_ID, DATETIME, DURATION, TEL_NUMBER, CHARGE, EXT_CODE, "
                         "CALL_TYPE) values (1, 46331.9, 600, '00441234567', 7.2, '201', 'O')");
    tr.Commit();
  }
  // Each window gets the shared connection and scripted questions. Its applied callback counts
  // each time rules are applied.
  std::unique_ptr<ui::TChildFormAlerts> Make() {
    return std::make_unique<ui::TChildFormAlerts>(
        ui::TAlertsWindowLinks{database_, questions_, [this] { ++applied_; }});
  }

  dbtest::TTempDatabase db_;
  db::TDatabase database_;
  runtime::TScriptedQuestions questions_;
  int applied_ = 0;
};

TEST_F(AlertsWindowTest, RulesAreCheckedAppliedOnlyWhenGoodAndAlertsAcknowledged) {
  auto window = Make();
  auto* rules = window->findChild<QPlainTextEdit*>("memRules");
  auto* status = window->findChild<QLabel*>("lblRulesStatus");
  auto* alerts = window->findChild<QTableWidget*>("grdAlerts");
  auto* calls = window->findChild<QTableWidget*>("grdAlertCalls");
  ASSERT_TRUE(rules && status && alerts && calls);

  rules->setPlainText("[Night]\nphone = 00\nhours = 25:00-07:00\n");
  window->findChild<QPushButton*>("btnApply")->click();
  EXPECT_TRUE(status->text().contains("Line 3")) << status->text().toStdString();
  // A fresh database holds no rule text, so the stored text must still be empty.
  EXPECT_EQ(LoadRulesText(database_), "") << "a text with errors is not applied";
  EXPECT_EQ(applied_, 0);
  EXPECT_EQ(rules->textCursor().blockNumber(), 2) << "the cursor is on the faulty line";

  rules->setPlainText("[Night]\nphone = 00\nhours = 19:00-07:00\naction = mail, block\n");
  // Check only validates. Apply is what stores the text and calls the applied callback.
  window->findChild<QPushButton*>("btnCheck")->click();
  EXPECT_TRUE(status->text().contains("No errors")) << status->text().toStdString();
  window->findChild<QPushButton*>("btnApply")->click();
  EXPECT_EQ(LoadRulesText(database_), "[Night]\nphone = 00\nhours = 19:00-07:00\naction = mail, block\n");
  EXPECT_EQ(applied_, 1);

  // Newest first; the calls of the selected one below.
  ASSERT_EQ(alerts->rowCount(), 2);
  EXPECT_EQ(alerts->item(0, 1)->text(), "PIN code busy");
  // Row 1 is the older alert, whose two calls fill the lower grid. The 600 s duration shows as
  // 0:10:00.
  alerts->selectRow(1);
  ASSERT_EQ(calls->rowCount(), 2);
  EXPECT_EQ(calls->item(1, 2)->text(), "00441234567");
  EXPECT_EQ(calls->item(1, 1)->text(), "0:10:00");
  // Acknowledges the selected older alert. Filtering to open alerts then leaves only the PIN
  // alert, both in the grid and in the database.
  window->findChild<QPushButton*>("btnAcknowledge")->click();
  window->findChild<QCheckBox*>("cbOpenOnly")->setChecked(true);
  ASSERT_EQ(alerts->rowCount(), 1);
  EXPECT_EQ(alerts->item(0, 1)->text(), "PIN code busy");
  EXPECT_EQ(ListAlerts(database_, true).size(), 1u);
  // The scripted questions recorded one question in the whole test: the warning when the faulty
  // text was applied.
  EXPECT_TRUE(questions_.Asked().size() == 1) << "the one warning about the faulty text";
}

TEST_F(AlertsWindowTest, DrawnInEnglishAndBulgarian) {
  {
    // Rules and mail settings are committed before any window is made, so both the window and the
    // settings dialog load them.
    db::TTransaction tr(database_, db::kReadCommitted);
    runtime::TDBIniFile store(tr);
    store.WriteString("Alerts", "rules",
                      "; fraud watch\n[Нощни разговори в чужбина]\nphone = 00\nhours = 19:00-07:00\naction = mail, block\n\n"
                      "[PIN code busy]\nper = pin\ncount = 20\nwindow = 60\naction = mail\n");
    store.WriteString("Mail", "host", "mail.example.com");
    store.WriteString("Mail", "port", "587");
    store.WriteString("Mail", "security", "starttls");
    store.WriteString("Mail", "from", "dialtrove@example.com");
    store.WriteString("Mail", "to", "fraud-desk@example.com, it@example.com");
    tr.Commit();
  }
  // Each pass draws the window and the Mail page. The translator lives only for one pass and is
  // removed at its end, before it is destroyed.
  for (const char* language : {"en", "bg"}) {
    QTranslator translator;
    if (std::string(language) == "bg") {
      // DT_BUILD_DIR comes from the build and points at the compiled translations.
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    auto window = Make();
    window->resize(900, 680);
    window->show();
    // Selecting the older alert puts its calls in the lower grid of the picture.
    window->findChild<QTableWidget*>("grdAlerts")->selectRow(1);
    // Lets layout and painting happen before grab.
    QApplication::processEvents();
    const QString shot = QString::fromStdString((ShotFolder() / ("alerts-window-" + std::string(language) + ".png")).string());
    EXPECT_TRUE(window->grab().save(shot));
    if (std::string(language) == "bg") {
      EXPECT_EQ(window->windowTitle(), "Сигнали");
      EXPECT_EQ(window->findChild<QPushButton*>("btnApply")->text(), "Приложи");
    }

    runtime::TIBIniFile store(database_);
    app::TSettingsOwners owners;
    owners.store = &store;
    owners.questions = &questions_;
    owners.settingsKey = std::string(64, 'a');
    app::TDlgFormSettings dialog(owners);
    // The Mail page is found by object name and made current, so the grab shows it.
    auto* tabs = dialog.findChild<QTabWidget*>("pcSettings");
    ASSERT_NE(tabs, nullptr);
    auto* page = dialog.findChild<QWidget*>("tsMail");
    ASSERT_NE(page, nullptr);
    tabs->setCurrentWidget(page);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edMailHost")->text(), "mail.example.com");
    dialog.resize(520, 420);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(
        QString::fromStdString((ShotFolder() / ("mail-settings-" + std::string(language) + ".png")).string())));
    QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace alerts
