// The archives window, offscreen: create for an interval, comment, import, delete.
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "archive/ADM.h"
#include "archive/ui/ArchivesWindow.h"
#include "calls/Inserter.h"
#include "common/Clock.h"
#include "reports/Formats.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/db/TempDatabase.h"

namespace archive {
namespace {

using runtime::TQuestionKind;

constexpr common::TDateTime kMarch10 = 46091;  // 2026-03-10

std::int64_t Count(db::TDatabase& database, const std::string& sql) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, sql);
  select.Execute();
  select.Fetch();
  const std::int64_t n = *db::AsInteger(select.Field(0));
  transaction.Commit();
  return n;
}

class ArchivesWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so temp_ exists before database_ connects to it. The
  // fixed clock reads 09:36 on 10 March (0.4 of a day), and scopedClock_ installs it so the
  // window's proposed dates see that day.
  ArchivesWindowTest() : database_(temp_.Connect()), clock_(kMarch10 + 0.4), scopedClock_(clock_) {
    // The logs folder handed to TADM below is made up front. The archives folder is left for the
    // code under test.
    std::filesystem::create_directories(folder_.Path() / "logs");
    db::TTransaction transaction(database_, db::kReadCommitted);
    // Both statements are prepared once and reused for every call the loop inserts, all inside one
    // transaction committed after the loop.
    db::TStatement extension(transaction, calls::kForceExtensionSql);
    db::TStatement insert(transaction, calls::kInsertCallSql);
    // One call a day from 1 to 10 March.
    for (int day = 0; day < 10; ++day) {
      calls::TCallData call;
      // Day 0 gives noon on 1 March and day 9 gives noon on 10 March, so each calendar day holds
      // exactly one call of 120 s.
      call.DateTime = kMarch10 - 9 + day + 0.5;
      call.Duration = 120;
      call.Extension = "101";
      call.RawCharge = 0.5;
      call.Vat = 0.1;
      calls::ForceCode(extension, call.Extension, "Sales", "Reception");
      calls::BindCallParams(insert, call);
      insert.Execute();
    }
    transaction.Commit();
    // postToMain runs the work at once, so an action's result is in LastResult() by the time
    // trigger() or the click returns. isReporter reads reporter_ on each call, so a test can
    // change the role later.
    adm_ = std::make_unique<TADM>(TADMLinks{.database = database_,
                                            .messages = messages_,
                                            .questions = questions_,
                                            .isReporter = [this] { return reporter_; },
                                            .receivers = nullptr,
                                            .scheduler = nullptr,
                                            .settings = nullptr,
                                            .archivesFolder = folder_ / "archives",
                                            .logsFolder = folder_ / "logs",
                                            .postToMain = [](std::function<void()> work) { work(); },
                                            .processEvents = {},
                                            .listChanged = {}});
    // Role and access level reach the window as lambdas over the fixture fields, so changing
    // reporter_ or accessLevel_ takes effect at the next UpdateActions().
    window_ = std::make_unique<TChildFormArchives>(TArchivesWindowLinks{
        *adm_, questions_, [this] { return reporter_; }, [this] { return accessLevel_; }});
    // This is set only after window_ exists, because the lambda dereferences it. The checksum
    // passed on is the one the first test expects the window to select.
    adm_->SetListChanged([this](const std::string& checksum) { window_->Refresh(checksum); });
    window_->show();
  }

  template <typename T>
  T* Find(const char* name) {
    // The miss is recorded with EXPECT, not ASSERT, so the test goes on and a missing widget fails
    // again as a null pointer where it is used.
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTableView* Grid() { return Find<QTableView>("grdArchives"); }

  dbtest::TTempDatabase temp_;
  archivetest::TScratchFolder folder_;
  db::TDatabase database_;
  common::TFixedClock clock_;
  common::TScopedClock scopedClock_;
  runtime::TOperatorMessages messages_;
  runtime::TScriptedQuestions questions_;
  bool reporter_ = false;
  int accessLevel_ = 2;
  std::unique_ptr<TADM> adm_;
  std::unique_ptr<TChildFormArchives> window_;
};

TEST_F(ArchivesWindowTest, CreateCommentImportAndDelete) {
  auto* aNew = Find<QAction>("aNew");
  auto* aEdit = Find<QAction>("aEdit");
  auto* aDelete = Find<QAction>("aDelete");
  auto* aImport = Find<QAction>("aImport");
  EXPECT_TRUE(aNew->isEnabled());
  EXPECT_FALSE(aEdit->isEnabled());
  EXPECT_FALSE(aDelete->isEnabled());
  EXPECT_FALSE(aImport->isEnabled());  // receiver role, nothing selected

  // A new archive proposed on 10 March covers 3 March 00:00 to 11 March 00:00.
  aNew->trigger();
  auto* from = Find<QDateEdit>("dtpFrom");
  auto* to = Find<QDateEdit>("dtpTo");
  auto* comment = Find<QLineEdit>("edComment");
  auto* post = Find<QPushButton>("btnPost");
  EXPECT_EQ(from->date(), QDate(2026, 3, 3));
  EXPECT_EQ(to->date(), QDate(2026, 3, 10));
  EXPECT_EQ(to->maximumDate(), QDate(2026, 3, 10));
  EXPECT_EQ(comment->text(), "2026-03-03 00-00-00 -- 2026-03-11 00-00-00");
  // A date change follows in the proposed comment; a typed one stays.
  from->setDate(QDate(2026, 3, 4));
  EXPECT_EQ(comment->text(), "2026-03-04 00-00-00 -- 2026-03-11 00-00-00");
  comment->clear();
  // An empty comment keeps Post disabled. Typing text enables it again.
  EXPECT_FALSE(post->isEnabled());
  QTest::keyClicks(comment, "Early March");
  EXPECT_TRUE(post->isEnabled());
  // Once the comment has been typed by hand, a date change no longer rewrites it.
  to->setDate(QDate(2026, 3, 6));
  EXPECT_EQ(comment->text(), "Early March");
  QApplication::processEvents();
  window_->grab().save("/tmp/dialtrove-archives-window-new.png");

  const std::string file = folder_ / "early.dtz";
  // The scripted answers are used in order: first the file to save to, then a yes to the
  // confirmation.
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  QTest::mouseClick(post, Qt::LeftButton);
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  // With To set to 6 March the interval ends at 7 March 00:00, so the noon calls of 4, 5 and 6
  // March go, leaving 10 - 3 = 7 in CALL.
  EXPECT_EQ(adm_->LastResult().calls, 3);  // 4, 5 and 6 March
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 7);
  ASSERT_EQ(Grid()->model()->rowCount(), 1);
  EXPECT_EQ(Grid()->model()->index(0, 1).data().toString(), "Early March");
  // Column 3 shows the start and column 4 the end of the interval, the end being the midnight
  // after the To day.
  EXPECT_EQ(Grid()->model()->index(0, 3).data().toString(), "04/03/26 00:00:00");
  EXPECT_EQ(Grid()->model()->index(0, 4).data().toString(), "07/03/26 00:00:00");
  EXPECT_EQ(Grid()->model()->index(0, 5).data().toString(), "3");
  // The total duration of 3 × 120 s = 360 s shows as 6m.
  EXPECT_EQ(Grid()->model()->index(0, 6).data().toString(), "6m");
  EXPECT_EQ(window_->SelectedChecksum(), adm_->LastResult().checksum);

  // Comment.
  EXPECT_TRUE(aEdit->isEnabled());
  aEdit->trigger();
  // Editing only changes the comment, so the date pickers are disabled.
  EXPECT_FALSE(from->isEnabled());
  comment->setText("Early March, reception");
  QTest::mouseClick(post, Qt::LeftButton);
  EXPECT_EQ(adm_->Rows().at(0).comment, "Early March, reception");
  EXPECT_EQ(Grid()->model()->index(0, 1).data().toString(), "Early March, reception");

  // Import the selected row's file back, then delete its history row.
  EXPECT_TRUE(aImport->isEnabled());
  // With a row selected, Import is enabled even in the receiver role. Delete stays disabled until
  // the archive has been imported.
  EXPECT_FALSE(aDelete->isEnabled());
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  aImport->trigger();
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  // Import puts the 3 archived calls back: 7 + 3 = 10.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 10);
  // After the import the actions swap, and column 2 of the row is no longer empty.
  EXPECT_FALSE(aImport->isEnabled());
  EXPECT_TRUE(aDelete->isEnabled());
  EXPECT_FALSE(Grid()->model()->index(0, 2).data().toString().isEmpty());

  QApplication::processEvents();
  window_->grab().save("/tmp/dialtrove-archives-window.png");

  // One yes answers the delete question. The loop below checks that it was asked with the updated
  // comment in its text.
  questions_.Push(true);
  aDelete->trigger();
  EXPECT_EQ(Grid()->model()->rowCount(), 0);
  const auto asked = questions_.Asked();
  bool deleteAsked = false;
  for (const auto& q : asked) {
    if (q.kind == TQuestionKind::kYesNo && q.text == "Delete entry for imported archive \"Early March, reception\"?")
      deleteAsked = true;
  }
  EXPECT_TRUE(deleteAsked);
  // Zero mismatches means no question found an answer of the wrong kind waiting in the script.
  EXPECT_EQ(questions_.Mismatches(), 0);
}

// The filter columns describe the stored states in words, the totals are
// money texts of the program's money format, and null shows as empty.
TEST_F(ArchivesWindowTest, RowShowsFiltersInWordsAndTotalsAsMoney) {
  // The program-wide money format is changed for this test and put back at its end.
  const reports::TMoneyFormat saved = reports::MoneyFormat();
  // The currency text follows after a space and ',' is the decimal separator, so 1.5 shows as "1,5
  // лв".
  reports::SetMoneyFormat({"лв", reports::TMoneyFormat::kAfterSpace, ','});
  TArchiveFilters filters;
  const char* const states[kFilterCount] = {
      "True,0,True,False,101,102",          // extensions
      "True,0,True,True,9001",              // PIN codes
      "True,True,2,+08,-09",                // phone prefix
      "True,False,2,+L,+N",                 // call type
      "True,False,1,+3",                    // circuit
      "True,False,2,+1,-2",                 // trunk
      "-1,1,0.5,2,False,0,0,0,False,2",     // charge
      "-1,0,420,0,False,0,0,0,False",       // duration
      "-1,2,10,0,True,0,0,0,False"};        // pulses
  // Each filter gets its state text and the condition "1 = 1", except the extensions filter, which
  // gets a real condition.
  for (int i = 0; i < kFilterCount; ++i) filters[static_cast<std::size_t>(i)] = {states[i], "1 = 1"};
  filters[0].condition = "EXT_CODE = '101'";
  // The interval runs from 1 March 00:00 to 4 March 06:00, so it takes the noon calls of 1, 2 and
  // 3 March. Their charges are 3 × 0.5 = 1.5 raw and 3 × 0.1 = 0.3 VAT, 1.8 in total.
  ASSERT_TRUE(adm_->CreateArchive("every filter", true, kMarch10 - 9, kMarch10 - 6 + 0.25, filters,
                                  folder_ / "every.dtz"));
  ASSERT_TRUE(adm_->LastResult().ok) << adm_->LastResult().message;
  ASSERT_EQ(Grid()->model()->rowCount(), 1);
  auto cell = [this](int column) { return Grid()->model()->index(0, column).data().toString().toStdString(); };
  EXPECT_EQ(cell(3), "01/03/26 00:00:00");
  EXPECT_EQ(cell(4), "04/03/26 06:00:00");
  EXPECT_EQ(cell(5), "3");
  EXPECT_EQ(cell(6), "6m");
  EXPECT_EQ(cell(7), "1,5 лв");
  EXPECT_EQ(cell(8), "0,3 лв");
  EXPECT_EQ(cell(9), "1,8 лв");
  EXPECT_EQ(cell(10), "0");
  const char* const described[kFilterCount] = {"101,102", "9001",      "null,08",          "L,N",
                                               "3",       "1",         "between 0,5 лв and 2 лв",
                                               "at least 7m", "at most 10 + null"};
  for (int i = 0; i < kFilterCount; ++i) {
    EXPECT_EQ(cell(11 + i), described[i]) << Grid()->model()->headerData(11 + i, Qt::Horizontal).toString().toStdString();
  }
  // Column 17 is 11 + 6, the seventh filter, which is charge.
  EXPECT_EQ(Grid()->model()->headerData(17, Qt::Horizontal).toString(), "Charge filter");

  // A filter that names no codes (the state of "all") and null values show empty.
  {
    db::TTransaction transaction(database_, db::kReadCommitted);
    // The row sets only some columns, so the total, filter and import columns stay null. Its
    // extensions filter state names no codes.
    db::TStatement(transaction,
                   "insert into ARCHIVE (CREATED, COMMENT, CHECKSUM, FILE_SIZE, FROM_DATE, TO_DATE, "
                   "FILTER_EXTENSION, CALL_COUNT, DURATION) values (46000, 'old', 'ABCDEFGHIJKLMNOPQRSTUVWXY', "
                   "10, 45990, 45991, 'True,0,True,False,+', 0, 0)")
        .Execute();
    transaction.Commit();
  }
  window_->Refresh();
  ASSERT_EQ(Grid()->model()->rowCount(), 2);
  // The test does not rely on the order of the rows in the grid.
  const int row = Grid()->model()->index(0, 1).data().toString() == "old" ? 0 : 1;
  for (int column : {2, 7, 8, 9, 10, 11, 12, 19}) {
    EXPECT_EQ(Grid()->model()->index(row, column).data().toString(), "") << column;
  }
  // A zero duration is still shown, as "0s", unlike the null columns.
  EXPECT_EQ(Grid()->model()->index(row, 6).data().toString(), "0s");
  QApplication::processEvents();
  window_->grab().save("/tmp/dialtrove-archives-window-filters.png");
  reports::SetMoneyFormat(saved);
}

// The role and access level are read only when UpdateActions() runs, so it is called after each
// change. The reporter role enables Import with nothing selected, and access level 1 both hides
// and disables it.
TEST_F(ArchivesWindowTest, ImportFollowsRoleAndAccessLevel) {
  auto* aImport = Find<QAction>("aImport");
  reporter_ = true;
  window_->UpdateActions();
  EXPECT_TRUE(aImport->isEnabled());
  EXPECT_TRUE(aImport->isVisible());
  accessLevel_ = 1;
  window_->UpdateActions();
  EXPECT_FALSE(aImport->isVisible());
  EXPECT_FALSE(aImport->isEnabled());
}

}  // namespace
}  // namespace archive

int main(int argc, char** argv) {
  // The QApplication must exist before any fixture creates widgets, so it is built before the
  // tests run.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
