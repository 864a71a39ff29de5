// The Scheduled Reports window offscreen on a real database: a schedule
// made in the panel is stored as the schedules read it, a bad one is
// refused with its reason, "Run now" reaches the runner, the filters come
// from the calls report window's saved state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTranslator>

#include "reports/CallsReport.h"
#include "reports/CallsWindowState.h"
#include "reports/ReportPreset.h"
#include "reports/ui/ScheduledReportsWindow.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorQuestions.h"
#include "tests/reports/CallsFixture.h"

namespace reports {
namespace {

// Each test starts from a fresh temporary database filled by the calls fixture, with a settings
// store kept in that database, scripted operator questions, and `asked_`, which collects every
// schedule name the window hands to its "run now" callback.
class ScheduledReportsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
    settings_ = std::make_unique<runtime::TIBIniFile>(database_);
  }
  // The settings store is built on the database connection, so it is released before the
  // connection is closed.
  void TearDown() override {
    settings_.reset();
    database_.Close();
  }
  std::unique_ptr<TChildFormScheduledReports> Open() {
    // The lambda stands in for the runner: "Run now" only appends the schedule's name to `asked_`,
    // so the test checks what reached it without running a report.
    auto window = std::make_unique<TChildFormScheduledReports>(
        TScheduledReportsLinks{database_, *settings_, questions_, DT_PRESETS_DIR,
                               [this](const std::string& name) { asked_.push_back(name); }});
    // With delete-on-close off, closing the window cannot delete it behind the `unique_ptr`, which
    // stays its only owner.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(900, 620);
    window->show();
    // Lets the event loop lay out the shown window before a test reads sizes or contents.
    QTest::qWait(20);
    return window;
  }
  template <typename T>
  static T* Find(QWidget& window, const char* name) {
    // A missing name counts as a test failure but does not stop the test; the pointer is null in
    // that case.
    T* widget = window.findChild<T*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
  std::unique_ptr<runtime::TIBIniFile> settings_;
  runtime::TScriptedQuestions questions_;
  std::vector<std::string> asked_;
};

TEST_F(ScheduledReportsWindowTest, MakesRunsAndRefusesSchedules) {
  // The calls report window was last closed with extension 101 chosen.
  {
    TCallsReportFilters filters;
    db::TTransaction tr(database_, db::kReadCommitted);
    // The extension frame must be filled from the database before a code can be checked in it.
    LoadDirectory(tr, false, filters.FrameExtensions);
    tr.Commit();
    filters.FrameExtensions.SetOn(true);
    filters.FrameExtensions.SetIncludeNull(false);
    filters.FrameExtensions.SelectAll(false);
    filters.FrameExtensions.CheckCode("101", true);
    TSettingsLayoutStore store(*settings_);
    // Stored under the calls window's state in the settings; "Take filters" reads it back from
    // there.
    WriteFilterStates(filters, "", store);
  }
  auto window = Open();
  EXPECT_EQ(window->objectName(), "TChildFormScheduledReports");
  auto* list = Find<QTableWidget>(*window, "lvSchedules");
  EXPECT_EQ(list->rowCount(), 0);
  // With no schedules and no row chosen, there is nothing to run.
  EXPECT_FALSE(Find<QPushButton>(*window, "btnRunNow")->isEnabled());

  Find<QLineEdit>(*window, "edName")->setText("Weekly by extension");
  auto* kind = Find<QComboBox>(*window, "cbReportKind");
  kind->setCurrentIndex(kind->findData("totals"));
  auto* sumBy = Find<QListWidget>(*window, "clbSumBy");
  // The "Extension" check is what makes the stored report "totals:EXT_CODE".
  sumBy->item(1)->setCheckState(Qt::Checked);  // Extension
  Find<QPushButton>(*window, "btnTakeFilters")->click();
  // On failure this prints both the panel's filter text and the label, so a mismatch shows which
  // side is wrong.
  EXPECT_NE(Find<QLabel>(*window, "lblFilters")->text().indexOf("Extensions: 101"), -1) << window->ReadControls().filters
      << Find<QLabel>(*window, "lblFilters")->text().toStdString();
  auto* when = Find<QComboBox>(*window, "cbWhen");
  when->setCurrentIndex(when->findData("weekly"));
  // Week day index 0 is stored as "mon" in the run time.
  Find<QComboBox>(*window, "cbWeekDay")->setCurrentIndex(0);
  Find<QTimeEdit>(*window, "dtpTime")->setTime(QTime(7, 30));
  Find<QLineEdit>(*window, "edRecipients")->setText("boss@example.com");
  // Period, format and the folder copy are left as the panel opened them: last week, PDF and on.
  Find<QPushButton>(*window, "btnSave")->click();
  EXPECT_EQ(list->rowCount(), 1);
  const auto stored = FindSchedule(database_, "Weekly by extension");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->report, "totals:EXT_CODE");
  EXPECT_EQ(stored->runAt, "weekly mon 07:30");
  EXPECT_EQ(stored->period, "last-week");
  EXPECT_EQ(stored->format, "pdf");
  EXPECT_EQ(stored->recipients, "boss@example.com");
  EXPECT_TRUE(stored->toFolder);
  EXPECT_NE(stored->filters.find("extension="), std::string::npos);

  auto* runNow = Find<QPushButton>(*window, "btnRunNow");
  EXPECT_TRUE(runNow->isEnabled());
  runNow->click();
  EXPECT_EQ(asked_, std::vector<std::string>{"Weekly by extension"});

  // A preset laid out as its totals, monthly.
  Find<QPushButton>(*window, "btnNew")->click();
  Find<QLineEdit>(*window, "edName")->setText("Month");
  // A summed report on a preset is stored as "summed:" followed by the preset's file name; monthly
  // with no day chosen is stored as day 1 at the default 07:00.
  kind->setCurrentIndex(kind->findData("summed"));
  auto* preset = Find<QComboBox>(*window, "cbPreset");
  preset->setCurrentIndex(preset->findData("Totals by extension.rpc"));
  when->setCurrentIndex(when->findData("monthly"));
  Find<QComboBox>(*window, "cbPeriod")->setCurrentIndex(Find<QComboBox>(*window, "cbPeriod")->findData("last-month"));
  Find<QPushButton>(*window, "btnSave")->click();
  EXPECT_EQ(FindSchedule(database_, "Month")->report, "summed:Totals by extension.rpc");
  EXPECT_EQ(FindSchedule(database_, "Month")->runAt, "monthly 1 07:00");
  EXPECT_EQ(list->rowCount(), 2);

  // A bad address is refused with the reason; nothing is stored.
  Find<QPushButton>(*window, "btnNew")->click();
  Find<QLineEdit>(*window, "edName")->setText("Bad");
  Find<QLineEdit>(*window, "edRecipients")->setText("nobody");
  // `Save()` returns false and puts the reason to the operator as exactly one question, beginning
  // with the field that was refused.
  EXPECT_FALSE(window->Save());
  EXPECT_FALSE(FindSchedule(database_, "Bad"));
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked().front().text,
            "The schedule was not saved: recipients: not a mail address: nobody");

  // Choosing a row shows it in the panel.
  list->selectRow(1);
  // "Month" sorts before it, so the first schedule now sits in row 1.
  EXPECT_EQ(Find<QLineEdit>(*window, "edName")->text(), "Weekly by extension");
  EXPECT_EQ(sumBy->item(1)->checkState(), Qt::Checked);
  QTest::qWait(50);
  // The image is only written out to look at; nothing checks it.
  window->grab().save("/tmp/dialtrove-scheduled-reports.png");
}

// In Bulgarian every text of the panel is translated and fits.
TEST_F(ScheduledReportsWindowTest, BulgarianTexts) {
  QTranslator translator;
  // The compiled Bulgarian translation is loaded from the build tree and installed for this test
  // only.
  ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
  QCoreApplication::installTranslator(&translator);
  {
    // The window lives only inside this block, so it is gone before the translator is removed.
    auto window = Open();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Отчети по график"));
    EXPECT_EQ(Find<QPushButton>(*window, "btnRunNow")->text(), QString::fromUtf8("Изпълни сега"));
    EXPECT_EQ(Find<QComboBox>(*window, "cbPeriod")->currentText(), QString::fromUtf8("Миналата седмица"));
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      // A button narrower than its size hint would clip its translated text.
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    window->grab().save("/tmp/dialtrove-scheduled-reports-bg.png");
  }
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace reports

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
