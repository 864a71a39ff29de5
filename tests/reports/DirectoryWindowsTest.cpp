// The directory windows offscreen over a real database: the editing cycle
// through the toolbar and the edit panel, groups, dragging codes, and a
// second user changing the same row.
#include "reports/ui/ChildFormDirectory.h"

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QTranslator>
#include <QLabel>

#include "reports/CallsReport.h"
#include "reports/ReportLayout.h"
#include "reports/ui/DirectoryQuestions.h"
#include "reports/ui/FrameExtsCodesModifier.h"
#include "reports/ui/FrameGroupsModifier.h"
#include "reports/ui/LUDEdit.h"
#include "reports/ui/ReportPrintLayout.h"
#include "tests/reports/DirectoryFixture.h"

namespace {

using directorytest::kNow;
using directorytest::Scalar;
using reports::TChildFormDirectory;

// The application is made once per process, on first use; every test calls this before making
// widgets.
QApplication& App() {
  // QApplication keeps references to argc and argv, so they are statics that outlive it.
  static int argc = 1;
  static char name[] = "DirectoryWindowsTest";
  static char* argv[] = {name, nullptr};
  // The offscreen platform is chosen only when none is set, so the environment can still ask for
  // another.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at exit it would outlive the platform plugin's statics.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Screenshots go to /tmp/dialtrove-directory, to be looked at.
void Shot(QWidget* window, const char* name) {
  QDir().mkpath("/tmp/dialtrove-directory");
  QCoreApplication::processEvents();  // scroll bars and layouts catch up
  window->grab().save(QString("/tmp/dialtrove-directory/") + name);
}

class DirectoryWindows : public ::testing::Test {
 protected:
  // clock_ is declared before scopedClock_, so the fixed clock at kNow exists before the scoped
  // clock is built from it.
  DirectoryWindows() : clock_(kNow), scopedClock_(clock_) {
    App();
    directorytest::FillDirectory(database_);
    // Messages reach liveLog_, which records live-log lines and progress texts for the checks.
    messages_.AddSink(&liveLog_);
  }
  // The sink is removed in the destructor body, before liveLog_ and messages_ themselves are
  // destroyed.
  ~DirectoryWindows() override { messages_.RemoveSink(&liveLog_); }

  std::unique_ptr<TChildFormDirectory> Open(reports::TDirectoryKind kind = reports::TDirectoryKind::kExtensions,
                                            int accessLevel = reports::kAdministrator) {
    // The window's scheduling requests are only recorded in scheduled_, so a test can count them.
    reports::TDirectoryServices services{database_, messages_, questions_,
                                         [this](common::TDateTime due) { scheduled_.push_back(due); },
                                         accessLevel};
    std::unique_ptr<TChildFormDirectory> window;
    // Extensions have their own window class; every other kind opens the codes window.
    if (kind == reports::TDirectoryKind::kExtensions) {
      window = std::make_unique<reports::TChildFormExtensions>(services);
    } else {
      window = std::make_unique<reports::TChildFormCodes>(services);
    }
    // Showing the window and waiting for it to be exposed lets visibility, focus and geometry
    // checks hold on the offscreen platform.
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  template <typename T>
  static T* Find(QWidget* parent, const char* name) {
    // Searches the whole widget tree by object name; a missing widget fails the test under that
    // name and yields null.
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Reads the model's display text, so values come out as formatted and in the grid's current
  // order.
  static QStringList Column(QTableView* grid, int column) {
    QStringList values;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      values << grid->model()->index(r, column).data().toString();
    }
    return values;
  }
  // Makes the first row whose text in the column matches the current row, which is the row the
  // actions work on.
  static void SelectRow(QTableView* grid, const QString& text, int column = 0) {
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      if (grid->model()->index(r, column).data().toString() == text) {
        grid->setCurrentIndex(grid->model()->index(r, column));
        return;
      }
    }
    ADD_FAILURE() << "no row " << text.toStdString();
  }
  // Selecting all first makes the typed text replace the field rather than append to it.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  common::TFixedClock clock_;
  common::TScopedClock scopedClock_;
  dbtest::TTempDatabase temp_;
  db::TDatabase database_ = temp_.Connect();
  runtime::TOperatorMessages messages_;
  runtime::TScriptedQuestions questions_;
  directorytest::TLiveLog liveLog_;
  // Due times passed to the window's scheduling callback, in call order.
  std::vector<common::TDateTime> scheduled_;
};

TEST_F(DirectoryWindows, NewEditCancelAndDeleteThroughTheFrame) {
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  QTableView* grid = codes->Grid();
  EXPECT_EQ(window->windowTitle(), "Extensions in group Office");
  // One progress text while loading, then an empty one that clears it.
  EXPECT_EQ(liveLog_.progress, (std::vector<std::string>{"Loading extensions...", ""}));
  EXPECT_EQ(Column(grid, 0), (QStringList{"101", "102"}));
  EXPECT_TRUE(grid->isColumnHidden(2));  // the group, while filtered
  EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), "Limit");
  // The limit column joins 101's money limit 10 with its reset interval of 7 days.
  EXPECT_EQ(grid->model()->index(0, 4).data().toString(), "10 / 7d");
  Shot(window.get(), "extensions.png");

  // New: the panel replaces the toolbar, the number can be typed.
  codes->aNew->trigger();
  EXPECT_TRUE(codes->EditPanel()->isVisible());
  EXPECT_FALSE(codes->ToolBar()->isVisible());
  EXPECT_EQ(window->windowTitle(), "New extension");
  auto* number = Find<QLineEdit>(window.get(), "edNumber");
  auto* name = Find<QLineEdit>(window.get(), "edName");
  // A new extension proposes number 1 and a placeholder name, with the focus on the name.
  EXPECT_EQ(number->text(), "1");
  EXPECT_EQ(name->text(), "<New extension>");
  EXPECT_TRUE(name->hasFocus());
  EXPECT_FALSE(number->isReadOnly());
  number->clear();
  EXPECT_FALSE(codes->aConfirm->isEnabled());  // no number, no OK
  Type(number, "103");
  Type(name, "Store room");
  Shot(window.get(), "extension-new.png");
  // A click on the panel's OK button rather than the action, so the button's wiring is covered
  // too.
  QTest::mouseClick(Find<QPushButton>(codes, "btnOK"), Qt::LeftButton);
  EXPECT_FALSE(codes->EditPanel()->isVisible());
  EXPECT_EQ(Column(grid, 0), (QStringList{"101", "102", "103"}));
  // The new extension joins the selected group.
  EXPECT_EQ(Scalar(database_, "select NAME || '/' || GROUP_NAME from EXTENSION where CODE = '103'"), "Store room/Office");
  // Saving the new extension asked for exactly one scheduling run.
  EXPECT_EQ(scheduled_.size(), 1u);

  // Edit shows the record, the number is read-only; Cancel changes nothing.
  SelectRow(grid, "102");
  codes->aEdit->trigger();
  EXPECT_EQ(window->windowTitle(), "Edit extension Accounts");
  // An existing number cannot be changed while editing.
  EXPECT_TRUE(number->isReadOnly());
  EXPECT_EQ(Find<QLineEdit>(window.get(), "edMoneyLimit")->text(), "10");
  // The picker shows the stored LAST_RESET of 102.
  EXPECT_EQ(Find<QDateTimeEdit>(window.get(), "dtpLastReset")->dateTime(), reports::ToQDateTime(45999.5));
  Type(name, "Changed");
  codes->aCancel->trigger();
  // Cancel drops the typed name; the database keeps the old one.
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '102'"), "Accounts");
  EXPECT_EQ(window->windowTitle(), "Extensions in group Office");

  // Edit and OK: the new name reaches the calls of the extension.
  SelectRow(grid, "101");
  codes->aEdit->trigger();
  Type(name, "Front desk");
  Shot(window.get(), "extension-edit.png");
  codes->aConfirm->trigger();
  // After OK the current row is still 101 and shows the new name.
  EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 1).data().toString(), "Front desk");

  // Delete after Yes.
  questions_.Push(true);
  SelectRow(grid, "103");
  // The Yes pushed above answers the delete confirmation; 103 has no calls, so the delete goes
  // through.
  codes->aDelete->trigger();
  EXPECT_EQ(Column(grid, 0), (QStringList{"101", "102"}));
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where CODE = '103'"), "0");
  // No error reached the live log during the whole cycle.
  EXPECT_TRUE(liveLog_.lines.empty());
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(DirectoryWindows, ADuplicateNumberIsRefusedWithTheFocusOnIt) {
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  // Ctrl+Insert with the focus in the groups list starts a new extension.
  window->activateWindow();
  window->Groups()->Grid()->setFocus();
  QTest::keyClick(window->Groups()->Grid(), Qt::Key_Insert, Qt::ControlModifier);
  ASSERT_TRUE(codes->EditPanel()->isVisible());
  auto* number = Find<QLineEdit>(window.get(), "edNumber");
  // 201 exists in Sales, so the number is checked across all groups, not just the selected one.
  Type(number, "201");
  codes->aConfirm->trigger();
  // The refusal is a single message shown through the questions interface.
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, "Extension number already registered.");
  EXPECT_TRUE(codes->EditPanel()->isVisible());
  // The panel stays open with the focus on the number to correct.
  EXPECT_TRUE(number->hasFocus());
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '201'"), "Sales desk");
}

TEST_F(DirectoryWindows, ASecondUserChangingTheRowGivesTheMessageAndLosesNothing) {
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  SelectRow(codes->Grid(), "102");
  codes->aEdit->trigger();
  auto* name = Find<QLineEdit>(window.get(), "edName");
  Type(name, "Mine");

  // A second connection commits its change of 102 while this window is editing that row.
  db::TDatabase other = temp_.Connect();
  directorytest::Exec(other, "update EXTENSION set NAME = 'Theirs' where CODE = '102'");

  // The save finds that the row changed since it was read.
  codes->aConfirm->trigger();
  // The message is the generic database error text followed by the record-changed text; the user
  // is shown it and the live log gets the same line.
  const std::string expected =
      std::string(reports::kDatabaseErrorText) + std::string(reports::kRecordChangedText);
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, expected);
  EXPECT_EQ(liveLog_.lines, std::vector<std::string>{expected});
  // Still editing, with what was typed; the other user's change stays.
  EXPECT_TRUE(codes->EditPanel()->isVisible());
  EXPECT_EQ(name->text(), "Mine");
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '102'"), "Theirs");
  // Cancel and edit again: the stored name shows, and now saves.
  codes->aCancel->trigger();
  // Refresh rereads the rows, so the next edit starts from the stored name and no longer
  // conflicts.
  codes->aRefresh->trigger();
  codes->aEdit->trigger();
  EXPECT_EQ(name->text(), "Theirs");
  Type(name, "Mine");
  codes->aConfirm->trigger();
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '102'"), "Mine");
}

TEST_F(DirectoryWindows, ACodeDraggedOrMovedToAnotherGroupTakesItsCallsAlong) {
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  QTableView* groups = window->Groups()->Grid();
  EXPECT_EQ(Column(groups, 0), (QStringList{"Office", "Sales"}));
  EXPECT_TRUE(groups->horizontalHeader()->isHidden());

  // The drag of 101 as the list makes it, dropped on the row "Sales".
  SelectRow(codes->Grid(), "101");
  // The drag data is what the codes model makes for row 0, which is 101 in Office.
  std::unique_ptr<QMimeData> drag(codes->Model()->mimeData({codes->Model()->index(0, 0)}));
  ASSERT_NE(drag, nullptr);
  // The drop point is the centre of row 1 of the groups grid, which holds Sales.
  const QPoint salesRow = groups->visualRect(groups->model()->index(1, 0)).center();
  QDragEnterEvent enter(salesRow, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(groups->viewport(), &enter);
  // The grid must accept the drag when it enters before a drop is sent.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(salesRow, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(groups->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Scalar(database_, "select GROUP_NAME from EXTENSION where CODE = '101'"), "Sales");
  // The fixture's only call came from 101, so its stored extension group moves along.
  EXPECT_EQ(Scalar(database_, "select EXT_GROUP from CALL"), "Sales");
  // The drop selected Sales: the list shows its extensions.
  EXPECT_EQ(window->windowTitle(), "Extensions in group Sales");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"101", "201"}));

  // Something else dropped is refused.
  QMimeData text;
  text.setText("101");
  // Plain text is refused even when it holds a valid code.
  QDropEvent foreign(salesRow, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(groups->viewport(), &foreign);
  EXPECT_FALSE(foreign.isAccepted());

  // The keyboard's way: the menu command moves the current code back.
  SelectRow(codes->Grid(), "101");
  QMenu* move = window->WindowMenu()->findChild<QMenu*>("mnuMoveToGroup");
  ASSERT_NE(move, nullptr);
  // The submenu builds its group actions when about to show, so the signal is emitted by hand
  // before they are read.
  emit move->aboutToShow();
  QAction* office = nullptr;
  for (QAction* action : move->actions()) {
    if (action->text() == "Office") office = action;
  }
  ASSERT_NE(office, nullptr);
  office->trigger();
  // Moving back restores the call's group and selects Office again.
  EXPECT_EQ(Scalar(database_, "select EXT_GROUP from CALL"), "Office");
  EXPECT_EQ(window->windowTitle(), "Extensions in group Office");
}

// What the calls report shows of the directory's calls: the details (name
// and group of each call) and the totals summed by extension group.
struct TReportView {
  std::map<std::string, std::string> nameGroup;  // EXT_CODE -> "EXT_NAME/EXT_GROUP"
  std::map<std::string, std::int64_t> byGroup;   // EXT_GROUP -> calls
  std::vector<std::string> headings;             // details grouped by EXT_NAME
};

// Runs the calls report twice over the same filters: details grouped by extension name, then
// totals summed by extension group.
TReportView RunCallsReport(db::TDatabase& database) {
  reports::TCallsReportFilters filters;
  {
    db::TTransaction transaction(database, db::kReadCommitted);
    // The extension and PIN code frames of the filters are loaded from the directory in one
    // committed transaction before any report runs.
    reports::LoadDirectory(transaction, false, filters.FrameExtensions);
    reports::LoadDirectory(transaction, true, filters.FramePinCodes);
    transaction.Commit();
  }
  // With kNow at 46000.5 the interval runs from 45998.5 to 46001.5, which covers the calls at
  // 45999.6 and 45999.7.
  filters.FrameDateTime.SetInterval(kNow - 2, kNow + 1);
  reports::TSortGroupSetup details(false), totals(true);
  reports::DefaultSortGroup(details);
  details.AddSort("EXT_NAME");
  // Grouping by EXT_NAME gives one group header per extension name, which BuildLayout turns into
  // the headings below.
  details.AddGroup("EXT_NAME");
  totals.SetSumBy(2, true);  // "Ext. Group"
  TReportView view;
  // The report type is set on the filters as well as passed to RunReport, to the same kind before
  // each run.
  filters.SetReportType(reports::TReportType::kDetails);
  const reports::TReportTable shown =
      reports::RunReport(database, filters, reports::TReportType::kDetails, details, totals);
  // Column positions are looked up by name, not assumed.
  const int code = shown.ColumnIndex("EXT_CODE"), name = shown.ColumnIndex("EXT_NAME");
  const int group = shown.ColumnIndex("EXT_GROUP");
  for (const reports::TRow& row : shown.rows) {
    // Keyed by code, so a later row of the same extension overwrites an earlier one.
    view.nameGroup[db::AsString(row[code])] = db::AsString(row[name]) + "/" + db::AsString(row[group]);
  }
  reports::TLayoutInput input;
  input.groupColumns = details.GroupBy();
  for (const reports::TBand& band : reports::BuildLayout(shown, input).bands) {
    // Only group headers are kept; their first cell holds the heading text.
    if (band.kind == reports::TBand::kGroupHeader) view.headings.push_back(band.cells.at(0));
  }
  filters.SetReportType(reports::TReportType::kTotals);
  const reports::TReportTable sums =
      reports::RunReport(database, filters, reports::TReportType::kTotals, details, totals);
  const int sumGroup = sums.ColumnIndex("EXT_GROUP"), count = sums.ColumnIndex("TOTAL_COUNT");
  for (const reports::TRow& row : sums.rows) {
    // Total rows are added up per group, with a missing count taken as 0.
    view.byGroup[db::AsString(row[sumGroup])] += db::AsInteger(row[count]).value_or(0);
  }
  return view;
}

TEST_F(DirectoryWindows, AnEditInTheWindowShowsInTheCallsReport) {
  // A second call, from 102, so Office holds two calls before anything moves.
  directorytest::Exec(database_,
                      "insert into CALL (DATETIME, DURATION, TEL_NUMBER, EXT_CODE) values (45999.7, 30, '5550000', '102')");
  TReportView before = RunCallsReport(database_);
  EXPECT_EQ(before.nameGroup["101"], "Reception/Office");
  EXPECT_EQ(before.byGroup, (std::map<std::string, std::int64_t>{{"Office", 2}}));

  // Rename 101 and move it to Sales (the menu command) in the window.
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  SelectRow(codes->Grid(), "101");
  codes->aEdit->trigger();
  Type(Find<QLineEdit>(window.get(), "edName"), "Front desk");
  codes->aConfirm->trigger();
  // Selected again so the move command works on 101 after the save.
  SelectRow(codes->Grid(), "101");
  QMenu* move = window->WindowMenu()->findChild<QMenu*>("mnuMoveToGroup");
  ASSERT_NE(move, nullptr);
  // As in the drag test, the submenu is filled only on show.
  emit move->aboutToShow();
  QAction* sales = nullptr;
  for (QAction* action : move->actions()) {
    if (action->text() == "Sales") sales = action;
  }
  ASSERT_NE(sales, nullptr);
  sales->trigger();

  TReportView after = RunCallsReport(database_);
  EXPECT_EQ(after.nameGroup["101"], "Front desk/Sales");
  EXPECT_EQ(after.nameGroup["102"], "Accounts/Office");
  // One call each: 102 stays in Office, and 101's call moved to Sales.
  EXPECT_EQ(after.byGroup, (std::map<std::string, std::int64_t>{{"Office", 1}, {"Sales", 1}}));
  // The details are sorted by name, so Accounts comes before Front desk; each heading uses the
  // current name, number and group.
  EXPECT_EQ(after.headings, (std::vector<std::string>{
                                "Extension \"Accounts\" (number 102 from \"Office\" group)",
                                "Extension \"Front desk\" (number 101 from \"Sales\" group)"}));
}

TEST_F(DirectoryWindows, DeletingGroupsFollowsTheCallsRule) {
  // The PIN codes window shows each code's owner in its first column.
  auto window = Open(reports::TDirectoryKind::kPinCodes);
  reports::TFrameGroupsModifier* groups = window->Groups();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  EXPECT_EQ(window->windowTitle(), "PIN codes in group Office");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"Ann Lee", "Bob Ray"}));  // owner first
  EXPECT_EQ(codes->Grid()->model()->index(0, 6).data().toString(), "?");      // COR -1
  // Show all is switched on only for the screenshot, then off again.
  codes->cbShowAll->setChecked(true);
  Shot(window.get(), "pin-codes.png");
  codes->cbShowAll->setChecked(false);

  // Office: calls were made with its codes.
  questions_.Push(true);
  // The Yes answers the confirmation; the refusal follows as a second question, because Office's
  // codes made the fixture's call.
  groups->aDelete->trigger();
  ASSERT_EQ(questions_.Asked().size(), 2u);
  EXPECT_EQ(questions_.Asked()[1].text,
            "Cannot delete group because calls have been made\r\nfrom extensions or with codes belonging to it.");
  // Both groups remain.
  EXPECT_EQ(Scalar(database_, "select count(*) from GROUPS"), "2");

  // Not while a code is being edited.
  SelectRow(groups->Grid(), "Sales");
  codes->aEdit->trigger();
  // With a code in the edit panel, delete asks nothing and does nothing.
  groups->aDelete->trigger();
  EXPECT_EQ(questions_.Asked().size(), 2u);
  codes->aCancel->trigger();

  // Sales: no calls, so its extension and PIN code go with it.
  questions_.Push(true);
  // Deleting Sales removes its codes of both kinds, extension 201 as well as PIN code 6001, though
  // this window lists only PIN codes.
  groups->aDelete->trigger();
  EXPECT_EQ(Column(groups->Grid(), 0), (QStringList{"Office"}));
  EXPECT_EQ(Scalar(database_, "select count(*) from PIN_CODE where CODE = '6001'"), "0");
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where CODE = '201'"), "0");
  // The selection falls back to the remaining group.
  EXPECT_EQ(window->windowTitle(), "PIN codes in group Office");

  // A renamed group: the list follows its new name.
  groups->aEdit->trigger();
  // The edit works on the current group, Office.
  Type(Find<QLineEdit>(window.get(), "edGroupName"), "Head office");
  groups->aConfirm->trigger();
  EXPECT_EQ(window->windowTitle(), "PIN codes in group Head office");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"Ann Lee", "Bob Ray"}));
  // The new name reaches the group stored on the call.
  EXPECT_EQ(Scalar(database_, "select PIN_GROUP from CALL"), "Head office");
}

TEST_F(DirectoryWindows, UsersBelowAdministratorOnlyBrowse) {
  // Access level 1 is below administrator.
  auto window = Open(reports::TDirectoryKind::kExtensions, 1);
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  EXPECT_FALSE(codes->aNew->isVisible());
  EXPECT_FALSE(codes->aEdit->isVisible());
  EXPECT_FALSE(codes->aDelete->isVisible());
  EXPECT_FALSE(window->Groups()->ToolBar()->isVisible());
  // A browsing user sees fewer columns.
  EXPECT_EQ(codes->Grid()->model()->columnCount(), 3);
  EXPECT_FALSE(codes->Grid()->dragEnabled());
  // The hidden action does nothing when triggered.
  codes->aNew->trigger();
  EXPECT_FALSE(codes->EditPanel()->isVisible());
}

TEST_F(DirectoryWindows, WithoutGroupsNewIsDisabledAndShowAllListsEverything) {
  // Calls and codes are emptied before the groups they name.
  directorytest::Exec(database_, "delete from CALL");
  directorytest::Exec(database_, "delete from EXTENSION");
  directorytest::Exec(database_, "delete from PIN_CODE");
  directorytest::Exec(database_, "delete from GROUPS");
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  EXPECT_FALSE(codes->aNew->isEnabled());
  EXPECT_FALSE(codes->aEdit->isEnabled());
  // With no rows, editing and printing are disabled as well.
  EXPECT_FALSE(codes->aPreviewPrint->isEnabled());
  // A group made in the panel enables New.
  window->Groups()->aNew->trigger();
  Type(Find<QLineEdit>(window.get(), "edGroupName"), "Office");
  window->Groups()->aConfirm->trigger();
  // The new group becomes selected, so New has a group to put a code in.
  EXPECT_TRUE(codes->aNew->isEnabled());
  codes->cbShowAll->setChecked(true);
  // Show all drops the group from the title.
  EXPECT_EQ(window->windowTitle(), "Extensions");
}

TEST_F(DirectoryWindows, DatesOutsideThePickerSortingAndThePrintedList) {
  directorytest::Exec(database_, "update EXTENSION set LAST_RESET = 32994 where CODE = '102'");  // 1990-05-01
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  SelectRow(codes->Grid(), "102");
  // Opening the edit on 102 checks its stored date against the picker's range.
  codes->aEdit->trigger();
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].kind, runtime::TQuestionKind::kWarning);
  EXPECT_EQ(questions_.Asked()[0].text, "Date corrected from 1990-05-01 00:00:00 to 2000-01-01 00:00:00!");
  // The date is raised to the picker's lowest value and a warning says so; the Cancel below leaves
  // the stored date as it was.
  EXPECT_EQ(Find<QDateTimeEdit>(window.get(), "dtpLastReset")->date(), QDate(2000, 1, 1));
  codes->aCancel->trigger();

  // A click on a title sorts by that column.
  codes->Grid()->sortByColumn(1, Qt::AscendingOrder);
  // Column 1 holds the names.
  EXPECT_EQ(Column(codes->Grid(), 1), (QStringList{"Accounts", "Reception"}));
  codes->Grid()->sortByColumn(1, Qt::DescendingOrder);
  EXPECT_EQ(Column(codes->Grid(), 1), (QStringList{"Reception", "Accounts"}));

  // The printed list: the report grid's columns as shown, its formats, the
  // count in place of the totals.
  const reports::TReportLayout layout = codes->PrintLayout();
  ASSERT_EQ(layout.headerLines.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(layout.headerLines[0]).startsWith("Extensions in group Office ("))
      << layout.headerLines[0];
  std::vector<std::string> printed;
  for (const reports::TColumnInfo& column : layout.columns) printed.push_back(column.name);
  // The group column is hidden while the list is filtered, so not printed.
  EXPECT_EQ(printed, (std::vector<std::string>{"CODE", "NAME", "MONEY_LEFT", "LIMIT", "LAST_RESET"}));
  EXPECT_EQ(layout.columns[1].width, 18);
  // One header band, one band per row and one summary band.
  ASSERT_EQ(layout.bands.size(), 4u);
  EXPECT_EQ(layout.bands[0].cells[1], "Name");
  EXPECT_EQ(layout.bands[1].cells[1], "Reception");
  // LAST_RESET is printed column 4 but grid column 5, because the hidden group column still counts
  // in the grid.
  EXPECT_EQ(layout.bands[1].cells[4], Column(codes->Grid(), 5)[0].toStdString());  // the grid keeps the hidden group column
  EXPECT_EQ(layout.bands[3].kind, reports::TBand::kSummary);
  // The summary holds the row count and the list's plural name.
  EXPECT_EQ(layout.bands[3].cells, (std::vector<std::string>{"2 Extensions"}));
  // One A4 page at 96 dpi, painted for looking at.
  reports::TReportPrintLayout paper(layout, reports::TPrintOptions{});
  // At this size both rows fit on one page.
  paper.Paginate(QSizeF(718, 1047), 96);
  EXPECT_EQ(paper.PageCount(), 1);
  QImage page(718, 1047, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    paper.PaintPage(painter, 0);
  }
  page.save("/tmp/dialtrove-directory/extensions-print.png");

  // Preview & Print opens the calls report's print preview over this list.
  QString previewTitle;
  // The preview dialog is modal, so the check runs from a zero timer that fires inside its event
  // loop; rejecting the dialog lets the trigger return.
  QTimer::singleShot(0, [&previewTitle] {
    if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
      previewTitle = preview->windowTitle();
      preview->reject();
    }
  });
  codes->aPreviewPrint->trigger();
  // The preview title is the list title behind a fixed prefix.
  EXPECT_TRUE(previewTitle.startsWith("Dialtrove: Extensions in group Office (")) << previewTitle.toStdString();
  // A column hidden from the column menu is left out of the printout too.
  codes->Grid()->setColumnHidden(4, true);
  codes->aRefresh->trigger();  // and stays hidden when the list is read again
  EXPECT_TRUE(codes->Grid()->isColumnHidden(4));
  // Of the five printed columns, the hidden Limit column is left out, leaving four.
  EXPECT_EQ(codes->PrintLayout().columns.size(), 4u);
}

TEST_F(DirectoryWindows, TheResetIntervalIsASteppedTimeSpan) {
  // 7.3 days falls between the editor's steps.
  directorytest::Exec(database_, "update EXTENSION set RESET_INTERVAL = 7.3 where CODE = '102'");
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  auto* interval = Find<reports::ui::TLUDEdit>(window.get(), "ludedtResetInterval");
  EXPECT_EQ(interval->Min(), 1);
  EXPECT_EQ(interval->Max(), 8811);

  // Untouched, an interval between two steps is kept as stored.
  SelectRow(codes->Grid(), "102");
  codes->aEdit->trigger();
  // The 0.3 day, 7.2 hours, shows as 7h, but the stored value is not replaced by the shown one.
  EXPECT_EQ(interval->text(), "7d,7h");
  codes->aConfirm->trigger();
  // Confirming without touching the editor writes 7.3 back unchanged.
  EXPECT_EQ(Scalar(database_, "select RESET_INTERVAL from EXTENSION where CODE = '102'"), "7.3");

  // A typed time span, one step up from a typed one, a span past the range.
  struct TCase {
    const char* typed;
    int steps;
    const char* shown;
    const char* stored;
  };
  // Intervals are stored in days: 1d,12h is 1.5; 2h stepped up once becomes 2h,30m, 150 of 1440
  // minutes, about 0.1041667; 400d is clamped to 365d.
  for (const TCase& c : {TCase{"1d,12h", 0, "1d,12h", "1.5"}, TCase{"2h", 1, "2h,30m", "0.104166666666667"},
                         TCase{"400d", 0, "365d", "365"}}) {
    SelectRow(codes->Grid(), "102");
    codes->aEdit->trigger();
    interval->selectAll();
    QTest::keyClicks(interval, c.typed);
    // A positive step moves to the next value up on the editor's scale.
    if (c.steps != 0) interval->stepBy(c.steps);
    QTest::keyClick(interval, Qt::Key_Return);  // the text is read and shown anew
    EXPECT_EQ(interval->text(), c.shown) << c.typed;
    codes->aConfirm->trigger();
    // Only the first eight characters are compared, so the text of the stored double may differ in
    // its last digits.
    EXPECT_EQ(Scalar(database_, "select RESET_INTERVAL from EXTENSION where CODE = '102'").substr(0, 8),
              std::string(c.stored).substr(0, 8))
        << c.typed;
  }
}

// The Bulgarian interface: titles, captions and the editors' questions (the
// PNGs are for looking at).
TEST_F(DirectoryWindows, InBulgarian) {
  QTranslator translator;
  // The compiled Bulgarian translation is loaded from the build's translations directory.
  ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
  // Installed for the whole application, so windows opened after this point use it.
  QCoreApplication::installTranslator(&translator);
  {
    // Each window lives in its own block, closed and destroyed before the translator is removed.
    auto window = Open();
    reports::TFrameExtsCodesModifier* codes = window->Codes();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Вътрешни номера в група Office"));
    EXPECT_EQ(Find<QLabel>(window.get(), "lblGroups")->text(), QString::fromUtf8("Групи"));
    EXPECT_EQ(codes->Grid()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Номер"));
    Shot(window.get(), "extensions-bg.png");

    codes->aNew->trigger();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Нов вътрешен номер"));
    EXPECT_EQ(Find<QLineEdit>(window.get(), "edName")->text(), QString::fromUtf8("<Нов вътрешен номер>"));
    Shot(window.get(), "extension-new-bg.png");
    codes->aCancel->trigger();

    // 101 has a call: the question and the refusal in Bulgarian, names as typed.
    questions_.Push(true);
    SelectRow(codes->Grid(), "101");
    codes->aDelete->trigger();
    ASSERT_EQ(questions_.Asked().size(), 2u);
    // The stored name keeps its own text inside the translated question.
    EXPECT_EQ(questions_.Asked()[0].text, "Да се изтрие ли вътрешен номер „Reception“?");
    // 101 made the fixture's call, so the confirmation is followed by a translated refusal.
    EXPECT_EQ(questions_.Asked()[1].text,
              "Вътрешен номер „Reception“ не може да се изтрие,\r\nзащото от него има проведени разговори.");
    // The printed summary count is translated too.
    EXPECT_EQ(codes->PrintLayout().bands.back().cells, (std::vector<std::string>{"2 Вътрешни номера"}));
    codes->cbShowAll->setChecked(true);
    SelectRow(codes->Grid(), "201");
    EXPECT_EQ(codes->Grid()->model()->index(codes->Grid()->currentIndex().row(), 4).data().toString(),
              QString::fromUtf8("Без лимит"));  // a money limit of 0
    Shot(window.get(), "extensions-all-bg.png");
    window->close();
  }
  {
    auto window = Open(reports::TDirectoryKind::kPinCodes);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("ПИН кодове в група Office"));
    Shot(window.get(), "pin-codes-bg.png");
    window->close();
  }
  // Removed before the translator goes out of scope at the end of the test.
  QCoreApplication::removeTranslator(&translator);
  // Untranslated, the editors' texts pass unchanged.
  EXPECT_EQ(reports::TDirectoryQuestions::Translate("Delete code record for Ann Lee?"),
            "Delete code record for Ann Lee?");
}

}  // namespace

namespace {

// The search box finds a number or a name in every group; clearing it gives
// the selected group's list back.
TEST_F(DirectoryWindows, SearchFindsNumbersAndNamesInEveryGroup) {
  auto window = Open();
  reports::TFrameExtsCodesModifier* codes = window->Codes();
  auto* search = Find<QLineEdit>(window.get(), "edSearch");
  // Before any search only the selected group's extensions show.
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"101", "102"}));  // the group Office
  // "SALES" matches the name "Sales desk" in another group.
  search->setText("SALES");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"201"})) << "by name, case ignored, from the group Sales";
  // The group column is found by name in the model.
  const int group = codes->Model()->ColumnByName("GROUP_NAME");
  ASSERT_GE(group, 0);
  EXPECT_FALSE(codes->Grid()->isColumnHidden(group)) << "the group shows while searching";
  // A number matches as part of a code: "10" finds both 101 and 102.
  search->setText("10");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"101", "102"}));
  search->setText("20");
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"201"}));
  search->setText("nobody");
  // No match leaves the grid empty.
  EXPECT_EQ(codes->Grid()->model()->rowCount(), 0);
  search->clear();
  EXPECT_EQ(Column(codes->Grid(), 0), (QStringList{"101", "102"}));
  // Clearing the search hides the group column again.
  EXPECT_TRUE(codes->Grid()->isColumnHidden(group));

  // A second window, for PIN codes, open at the same time as the first.
  auto pins = Open(reports::TDirectoryKind::kPinCodes);
  auto* pinSearch = Find<QLineEdit>(pins.get(), "edSearch");
  // "600" matches code 6001 even though the first column shows the owner's name.
  pinSearch->setText("600");
  EXPECT_EQ(Column(pins->Codes()->Grid(), 0), (QStringList{"Cy Sales"})) << "the owner of 6001";
  // Name matching ignores case here as well.
  pinSearch->setText("bob");
  EXPECT_EQ(Column(pins->Codes()->Grid(), 0), (QStringList{"Bob Ray"}));
  Shot(pins.get(), "search.png");
}

}  // namespace
