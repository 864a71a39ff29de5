// The calls report's "Advanced archiver" mode on a real database: the panel
// describes the report's filters, and the archive it makes holds exactly the
// calls the report showed, which leave CALL while the others stay.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <set>

#include "archive/ADM.h"
#include "archive/ui/ArchivesWindow.h"
#include "archive/ui/FrameArchiverSetup.h"
#include "reports/ui/CallsReportWindow.h"
#include "reports/ui/ReportGrid.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/reports/CallsFixture.h"

namespace archive {
namespace {

using reportstest::Day;
using reportstest::FixtureCalls;

// A call by its phone number and duration (unique in the fixture).
std::string Key(const db::TValue& phone, const db::TValue& duration) {
  return (db::IsNull(phone) ? "(none)" : db::AsString(phone)) + "/" +
         std::to_string(db::AsInteger(duration).value_or(-1));
}

std::multiset<std::string> Calls(db::TDatabase& database) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, "select TEL_NUMBER, DURATION from CALL");
  select.Execute();
  std::multiset<std::string> calls;
  while (select.Fetch()) calls.insert(Key(select.Field(0), select.Field(1)));
  transaction.Commit();
  return calls;
}

const reportstest::TFixtureCall& Call(std::string_view label) {
  for (const auto& call : FixtureCalls()) {
    if (call.label == label) return call;
  }
  throw std::logic_error("no such call");
}

class ArchiverPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
    settings_ = std::make_unique<runtime::TIBIniFile>(database_);
    std::filesystem::create_directories(folder_.Path() / "logs");
    adm_ = std::make_unique<TADM>(TADMLinks{.database = database_,
                                            .messages = messages_,
                                            .questions = questions_,
                                            .isReporter = [this] { return reporter_; },
                                            .archivesFolder = folder_ / "archives",
                                            .logsFolder = folder_ / "logs",
                                            .postToMain = [](std::function<void()> work) { work(); },
                                            .processEvents = {},
                                            .listChanged = {}});
  }
  void TearDown() override {
    window_.reset();
    adm_.reset();
    settings_.reset();
    database_.Close();
  }

  void Open(bool administrator = true) {
    window_ = std::make_unique<reports::TChildFormCallsInfo>(database_, *settings_, messages_, questions_,
                                                             folder_.Path() / "logs");
    window_->SetAdministrator(administrator);
    window_->SetArchives(adm_.get(), [this] { return reporter_; });
    window_->resize(1200, 700);
    window_->show();
    Wait();
    // The window opens in simple mode; these cases set the advanced filters.
    ASSERT_TRUE(window_->SetMode(reports::TReportMode::kAdvanced));
  }
  void Wait() {
    QTest::qWait(20);
    for (int i = 0; i < 1000 && window_->Busy(); ++i) QTest::qWait(10);
    ASSERT_FALSE(window_->Busy());
  }
  QAction* Action(const char* name) { return window_->findChild<QAction*>(name); }
  template <typename T>
  T* Find(const char* name) {
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  std::multiset<std::string> ReportCalls() {
    const reports::TReportTable& table = window_->Grid().Model().Table();
    const auto phone = static_cast<std::size_t>(table.ColumnIndex("TEL_NUMBER"));
    const auto duration = static_cast<std::size_t>(table.ColumnIndex("DURATION"));
    std::multiset<std::string> calls;
    for (const reports::TRow& row : table.rows) calls.insert(Key(row.at(phone), row.at(duration)));
    return calls;
  }

  dbtest::TTempDatabase temp_;
  archivetest::TScratchFolder folder_;
  db::TDatabase database_;
  std::unique_ptr<runtime::TIBIniFile> settings_;
  runtime::TOperatorMessages messages_;
  runtime::TScriptedQuestions questions_;
  bool reporter_ = false;
  std::unique_ptr<TADM> adm_;
  std::unique_ptr<reports::TChildFormCallsInfo> window_;
};

TEST_F(ArchiverPanelTest, ArchivesExactlyTheCallsOfTheReport) {
  Open();
  QAction* aArchiver = Action("aArchiver");
  ASSERT_NE(aArchiver, nullptr);
  EXPECT_TRUE(aArchiver->isVisible());
  EXPECT_EQ(aArchiver->text(), "Advanced archiver");
  EXPECT_EQ(aArchiver->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

  // Filters of every kind; extensions and call types go through temporary
  // tables, which must hold the lists on the archive's connection too.
  reports::TCallsReportFilters& f = window_->Filters();
  // Up to c11's end: in 15 digits that end lies just before the stored time,
  // so the report leaves c11 out, and the archive must too.
  f.FrameDateTime.SetInterval(Day(), Call("c11").End());
  f.FrameExtensions.SetOn(true);
  f.FrameExtensions.SetIncludeNull(false);
  f.FrameExtensions.SetExtractIntervals(false);
  f.FrameExtensions.SetThreshold(1);
  f.FrameExtensions.SelectAll(false);
  for (const char* code : {"100", "102", "105"}) f.FrameExtensions.CheckCode(code, true);
  f.FrameCallType.SetOn(true);
  f.FrameCallType.Add("L,I,N");
  f.FramePhonePrefix.SetOn(true);
  f.FramePhonePrefix.Add("0");
  f.FrameDuration.SetOn(true);
  f.FrameDuration.Single().SetMode(reports::TQuantityLimit::kAtMost);
  f.FrameDuration.Single().SetValue1(600);
  f.FrameCharge.SetOn(true);
  f.FrameCharge.SetChargeField(2);
  f.FrameCharge.Single().SetMode(reports::TQuantityLimit::kAtMost);
  f.FrameCharge.Single().SetValue1(6);
  f.FramePulses.SetOn(true);
  f.FramePulses.Single().SetValue1(1);
  window_->WriteControls();

  // Entering asks first; Cancel keeps the mode off.
  questions_.Push(false);
  aArchiver->trigger();
  EXPECT_EQ(window_->Archiver(), nullptr);
  EXPECT_FALSE(aArchiver->isChecked());
  questions_.Push(true);
  aArchiver->trigger();
  TFrameArchiverSetup* panel = window_->Archiver();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(window_->windowTitle(), "Calls Report Archiver");
  EXPECT_TRUE(aArchiver->isChecked());
  // The report type stays "separate calls" while archiving.
  window_->SetReportType(reports::TReportType::kTotals);
  EXPECT_EQ(window_->ReportType(), reports::TReportType::kDetails);
  Wait();

  window_->Refresh();
  Wait();
  const std::multiset<std::string> reported = ReportCalls();
  EXPECT_EQ(reported, (std::multiset<std::string>{"0123/60", "0200/600"}));  // c1 and c3; c11 is past the end

  auto text = [&](const char* name) { return Find<QLineEdit>(name)->text().toStdString(); };
  // In the report's date-time format (the default one here).
  EXPECT_EQ(text("edInterval"), "02/03/26 00:00:00 -- 02/03/26 10:00:20");
  EXPECT_EQ(text("edExtensions"), "100,102,105");
  EXPECT_EQ(text("edCodes"), "");
  EXPECT_EQ(text("edPhonePrefix"), "0");
  EXPECT_EQ(text("edCallType"), "L,I,N");
  EXPECT_EQ(text("edCircuit"), "");
  EXPECT_EQ(text("edCharge"), "at most 6");
  EXPECT_EQ(text("edDuration"), "at most 10m");
  EXPECT_EQ(text("edPulses"), "at least 1");
  EXPECT_TRUE(Find<QLineEdit>("edCharge")->isReadOnly());
  EXPECT_TRUE(Find<QLabel>("lblWarning")->isVisible());
  EXPECT_EQ(Find<QLabel>("lblWarning")->text(), "WARNING: Archived data will be deleted from the database!");

  // The button waits for a comment.
  auto* comment = Find<QLineEdit>("edComment");
  auto* create = Find<QPushButton>("btnCreateArchive");
  EXPECT_FALSE(create->isEnabled());
  QTest::keyClicks(comment, "Reception, morning");
  EXPECT_TRUE(create->isEnabled());
  QApplication::processEvents();
  window_->grab().save("/tmp/dialtrove-report-archiver.png");

  const std::string file = folder_ / "morning.dtz";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  QTest::mouseClick(create, Qt::LeftButton);
  Wait();
  for (int i = 0; i < 100 && !adm_->LastResult().ok; ++i) QTest::qWait(10);
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  Wait();  // the report refreshes after the archive
  EXPECT_TRUE(ReportCalls().empty());
  EXPECT_EQ(adm_->LastResult().calls, static_cast<std::int64_t>(reported.size()));
  EXPECT_EQ(comment->text(), "");
  EXPECT_FALSE(create->isEnabled());

  // The reported calls left CALL; every other call stayed.
  const std::multiset<std::string> all = Calls(database_);  // (after the import below: all again)
  std::multiset<std::string> expected;
  for (const auto& call : FixtureCalls()) {
    const db::TValue phone = call.tel ? db::TValue(*call.tel) : db::TValue();
    const db::TValue duration = call.duration ? db::TValue(std::int64_t{*call.duration}) : db::TValue();
    if (!reported.count(Key(phone, duration))) expected.insert(Key(phone, duration));
  }
  EXPECT_EQ(all, expected);
  EXPECT_EQ(all.count("0400/40"), 1u);  // c11

  // The history keeps the filters' states; filters that select nothing are none.
  const std::vector<TArchiveRow> rows = adm_->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].comment, "Reception, morning");
  EXPECT_EQ(rows[0].callCount, static_cast<std::int64_t>(reported.size()));
  EXPECT_EQ(rows[0].filters[0], f.FrameExtensions.SaveState());
  EXPECT_EQ(rows[0].filters[1], std::nullopt);
  EXPECT_EQ(rows[0].filters[3], f.FrameCallType.SaveState());
  EXPECT_EQ(rows[0].filters[4], std::nullopt);
  EXPECT_EQ(rows[0].filters[6], f.FrameCharge.SaveState());
  EXPECT_EQ(DescribeFilterState(7, *rows[0].filters[7]), "at most 10m");

  // The archive brings back exactly those calls.
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  adm_->SetSelectedChecksum(rows[0].checksum);
  ASSERT_TRUE(adm_->Import());
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  EXPECT_EQ(Calls(database_).size(), FixtureCalls().size());

  // Leaving the mode removes the panel and gives the report type back.
  aArchiver->trigger();
  EXPECT_EQ(window_->Archiver(), nullptr);
  EXPECT_NE(window_->windowTitle(), "Calls Report Archiver");
  window_->SetReportType(reports::TReportType::kTotals);
  EXPECT_EQ(window_->ReportType(), reports::TReportType::kTotals);
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(ArchiverPanelTest, OfferedToAdministratorsForSeparateCallsOnly) {
  Open(false);
  EXPECT_FALSE(Action("aArchiver")->isVisible());
  EXPECT_FALSE(window_->SetArchiverMode(true, false));
  window_->SetAdministrator(true);
  EXPECT_TRUE(Action("aArchiver")->isVisible());
  window_->SetReportType(reports::TReportType::kTotals);
  Wait();
  EXPECT_FALSE(Action("aArchiver")->isEnabled());
  window_->SetReportType(reports::TReportType::kDetails);
  Wait();
  EXPECT_TRUE(Action("aArchiver")->isEnabled());
  // A selection that can match nothing stops the report and the archiver.
  window_->Filters().FrameExtensions.SetOn(true);
  window_->Filters().FrameExtensions.SetIncludeNull(false);
  window_->Filters().FrameExtensions.SelectAll(false);
  window_->WriteControls();
  EXPECT_FALSE(Action("aArchiver")->isEnabled());
  window_->Filters().FrameExtensions.SelectAll(true);
  window_->WriteControls();

  // In the reporter role the calls stay, so there is no warning.
  reporter_ = true;
  ASSERT_TRUE(window_->SetArchiverMode(true, false));
  EXPECT_FALSE(Find<QLabel>("lblWarning")->isVisible());
  // An interval on the start of the calls would archive other calls than the report's.
  window_->Filters().FrameDateTime.SetApplyTo(reports::TDateTimeSelect::kStart);
  window_->WriteControls();
  Find<QLineEdit>("edComment")->setText("by start");
  EXPECT_FALSE(window_->Archiver()->CreateArchive());
  ASSERT_FALSE(questions_.Asked().empty());
  EXPECT_EQ(questions_.Asked().back().kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(Find<QLineEdit>("edComment")->text(), "by start");
  EXPECT_TRUE(adm_->Rows().empty());
  // A call type list too long for the history's column is refused before any file is made.
  window_->Filters().FrameDateTime.SetApplyTo(reports::TDateTimeSelect::kEnd);
  window_->Filters().FrameCallType.SetOn(true);
  window_->Filters().FrameCallType.Add("L,I,N,LOCAL,INTER,NATIO,MOBIL,FREE,PREM,SAT,OPER");
  window_->WriteControls();
  const std::size_t asked = questions_.Asked().size();
  EXPECT_FALSE(window_->Archiver()->CreateArchive());
  ASSERT_EQ(questions_.Asked().size(), asked + 1);
  EXPECT_EQ(questions_.Asked().back().kind, runtime::TQuestionKind::kError);
  EXPECT_NE(questions_.Asked().back().text.find("call type filter is too long"), std::string::npos);
  EXPECT_TRUE(adm_->Rows().empty());
  // Below the administrator level the mode ends.
  window_->SetAdministrator(false);
  EXPECT_EQ(window_->Archiver(), nullptr);
}

TEST_F(ArchiverPanelTest, Screenshots) {
  for (const char* language : {"en", "bg"}) {
    QTranslator translator;
    if (std::string(language) == "bg") {
      ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    Open();
    window_->Filters().FrameDateTime.SetInterval(Day(), Day() + 1);
    window_->Filters().FrameDuration.SetOn(true);
    window_->Filters().FrameDuration.Single().SetValue1(60);
    window_->WriteControls();
    ASSERT_TRUE(window_->SetArchiverMode(true, false));
    window_->Refresh();
    Wait();
    window_->findChild<TFrameArchiverSetup*>()->findChild<QLineEdit*>("edComment")->setText("Morning calls");
    QApplication::processEvents();
    window_->grab().save(QString("/tmp/dialtrove-report-archiver-%1.png").arg(language));
    window_.reset();

    // A history row with filters in words (an archive of each run's own calls).
    const bool english = std::string(language) == "en";
    TArchiveFilters filters;
    filters[7] = {"-1,0,60,0,False,0,0,0,False", "DURATION >= 60"};
    if (english) filters[0] = {"True,0,True,False,100,101,102", "EXT_CODE in ('100','101','102')"};
    const double from = english ? Day() : Day() + 0.5;
    ASSERT_TRUE(adm_->CreateArchive(std::string("Archive ") + language, true, from, from + 0.5, filters,
                                    folder_ / (std::string("m-") + language + ".dtz")));
    TChildFormArchives archives(TArchivesWindowLinks{*adm_, questions_, [] { return false; }, [] { return 2; }});
    archives.resize(1100, 360);
    archives.show();
    archives.Refresh();
    QApplication::processEvents();
    archives.grab().save(QString("/tmp/dialtrove-archives-%1.png").arg(language));
    // The filter columns, scrolled into view.
    auto* grid = archives.findChild<QTableView*>("grdArchives");
    grid->scrollTo(grid->model()->index(0, grid->model()->columnCount() - 1));
    QApplication::processEvents();
    archives.grab().save(QString("/tmp/dialtrove-archives-filters-%1.png").arg(language));
    QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace archive

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
