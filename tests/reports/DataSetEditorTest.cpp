// The editing cycle and the directory editors on a real database, no display.
#include "reports/DataSetEditor.h"

#include <gtest/gtest.h>

#include "reports/Directory.h"
#include "runtime/SchedulerThread.h"
#include "tests/reports/DirectoryFixture.h"

namespace {

using directorytest::Exec;
using directorytest::kNow;
using directorytest::Scalar;
using directorytest::ShownCodes;
using directorytest::TWindowData;
using reports::TDirectoryKind;
using runtime::TQuestionKind;

// Fixture giving each test a fresh temporary database filled by FillDirectory, a fixed clock at
// kNow, and a live log attached to the operator messages, so tests can check both what was asked
// and what was logged.
class DirectoryEditors : public ::testing::Test {
 protected:
  // clock_ is declared before scopedClock_, so it is built first and can be handed to it; the
  // scoped clock makes kNow the current time seen by the code under test, which the LAST_RESET
  // defaults and corrections are measured against.
  DirectoryEditors() : clock_(kNow), scopedClock_(clock_) {
    directorytest::FillDirectory(database_);
    messages_.AddSink(&liveLog_);
  }
  // The destructor body runs before members are destroyed, and liveLog_ is destroyed before
  // messages_, so the sink is removed here to keep messages_ from holding a pointer to a dead log.
  ~DirectoryEditors() override { messages_.RemoveSink(&liveLog_); }

  // Opens a window on the fixture's database, messages and scripted questions, with the extensions
  // directory and a default-constructed limit-check callback unless a test passes others.
  TWindowData Window(TDirectoryKind kind = TDirectoryKind::kExtensions,
                     reports::TScheduleLimitCheck schedule = {}) {
    return TWindowData(database_, kind, messages_, questions_, std::move(schedule));
  }
  // Writes straight into the editor's field buffer by column name; at() turns an index outside the
  // field list into an exception instead of a stray write.
  void SetField(reports::TDataSetEditor& editor, const char* column, db::TValue value) {
    editor.Fields().at(editor.FieldIndex(column)).value = std::move(value);
  }
  // Returns only the texts of the questions asked so far, in asking order, so whole sequences can
  // be compared.
  std::vector<std::string> AskedTexts() const {
    std::vector<std::string> texts;
    for (const auto& asked : questions_.Asked()) texts.push_back(asked.text);
    return texts;
  }

  common::TFixedClock clock_;
  common::TScopedClock scopedClock_;
  dbtest::TTempDatabase temp_;
  // database_ is initialized from temp_, so temp_ must stay declared above it.
  db::TDatabase database_ = temp_.Connect();
  runtime::TOperatorMessages messages_;
  // Answers queued with Push are handed out in order to the questions the editors ask.
  runtime::TScriptedQuestions questions_;
  directorytest::TLiveLog liveLog_;
};

TEST_F(DirectoryEditors, NewRecordTakesDefaultsAndIsSavedAndShownInItsGroup) {
  TWindowData window = Window();
  EXPECT_EQ(window.groups.CurrentGroup(), "Office");
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"101", "102"}));
  EXPECT_EQ(window.codes.Status(), "Extensions in group Office");

  // New enters edit with defaults: code "1", a placeholder name, money left 10, a 7-day reset
  // interval, last reset at the fixed kNow and the group currently selected, Office.
  window.codes.New();
  EXPECT_TRUE(window.codes.IsEditing());
  EXPECT_EQ(window.codes.Status(), "New extension");
  // While editing the list is not filtered.
  EXPECT_EQ(window.codesTable->RowCount(), 3);
  const auto& fields = window.codes.Fields();
  EXPECT_EQ(db::AsString(fields[window.codes.CodeField()].value), "1");
  EXPECT_EQ(db::AsString(fields[window.codes.NameField()].value), "<New extension>");
  EXPECT_EQ(db::AsDouble(fields[window.codes.MoneyLeftField()].value), 10);
  EXPECT_EQ(db::AsDouble(fields[window.codes.ResetIntervalField()].value), 7);
  EXPECT_EQ(db::AsDouble(fields[window.codes.LastResetField()].value), kNow);
  EXPECT_EQ(db::AsString(fields[window.codes.GroupField()].value), "Office");

  SetField(window.codes, "CODE", std::string("103"));
  SetField(window.codes, "NAME", std::string("Store room"));
  // A successful Confirm returns true, leaves edit and restores the group status text.
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_FALSE(window.codes.IsEditing());
  EXPECT_EQ(window.codes.Status(), "Extensions in group Office");
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"101", "102", "103"}));
  // The saved record becomes the current row of the codes table.
  EXPECT_EQ(db::AsString(*window.codesTable->CurrentKey()), "103");
  EXPECT_EQ(window.codes.CountCaption(), "3 Extensions");
  // Committed: another connection sees it.
  db::TDatabase other = temp_.Connect();
  EXPECT_EQ(Scalar(other, "select NAME || '/' || GROUP_NAME from EXTENSION where CODE = '103'"),
            "Store room/Office");
  // The stored limit is 10, the same value as the money-left default seen before the save.
  EXPECT_EQ(Scalar(other, "select MONEY_LIMIT from EXTENSION where CODE = '103'"), "10");
}

TEST_F(DirectoryEditors, EditKeepsTheKeyAndNamesAndGroupsReachTheCalls) {
  TWindowData window = Window();
  // Locate makes 101 the current row, and Edit works on the current row.
  window.codesTable->Locate(std::string("101"));
  window.codes.Edit();
  EXPECT_EQ(window.codes.Status(), "Edit extension Reception");
  SetField(window.codes, "NAME", std::string("Front desk"));
  // The key exists (it is this record's own): no refusal.
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_TRUE(questions_.Asked().empty());
  // The rename is written through to the name kept on the call as well.
  EXPECT_EQ(Scalar(database_, "select EXT_NAME from CALL"), "Front desk");
  // A group rename reaches the extension and its calls.
  window.groupsTable->Locate(std::string("Office"));
  window.groups.Edit();
  SetField(window.groups, "NAME", std::string("Head office"));
  ASSERT_TRUE(window.groups.Confirm());
  // The current group follows the rename.
  EXPECT_EQ(window.groups.CurrentGroup(), "Head office");
  EXPECT_EQ(Scalar(database_, "select GROUP_NAME from EXTENSION where CODE = '101'"), "Head office");
  // Both the extension group and the PIN group stored on the call take the new name.
  EXPECT_EQ(Scalar(database_, "select EXT_GROUP || '/' || PIN_GROUP from CALL"), "Head office/Head office");
}

TEST_F(DirectoryEditors, DuplicateKeysAreRefusedAndTheRecordStaysInEdit) {
  TWindowData window = Window();
  window.codes.New();
  SetField(window.codes, "CODE", std::string("201"));  // in another group, not shown before
  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_TRUE(window.codes.IsEditing());
  // RefusedField points at the code field, telling the caller where the refusal belongs.
  EXPECT_EQ(window.codes.RefusedField(), window.codes.CodeField());
  EXPECT_EQ(AskedTexts(), (std::vector<std::string>{"Extension number already registered."}));

  // A key another user added after the table was read is refused too.
  Exec(database_, "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
                  " values ('300', 'Elsewhere', 'Sales', 0, 0, 7, 46000)");
  SetField(window.codes, "CODE", std::string("300"));
  EXPECT_FALSE(window.codes.Confirm());
  // The second refusal shows the check reads the database at Confirm time, not the rows loaded
  // when the window opened.
  EXPECT_EQ(questions_.Asked().size(), 2u);

  // Groups: renaming to an existing name is refused; cancel goes back to the record edited.
  window.codes.Cancel();
  window.groupsTable->Locate(std::string("Office"));
  window.groups.Edit();
  SetField(window.groups, "NAME", std::string("Sales"));
  window.groupsTable->SetCurrent(1);  // the user clicked another row meanwhile
  EXPECT_FALSE(window.groups.Confirm());
  // back() is used because the two extension refusals are still recorded in questions_.
  EXPECT_EQ(AskedTexts().back(), "Group already exists!");
  window.groups.Cancel();
  EXPECT_EQ(window.groups.CurrentGroup(), "Office");
  // Exactly one Office row remains: the refused rename neither renamed nor duplicated it.
  EXPECT_EQ(Scalar(database_, "select count(*) from GROUPS where NAME = 'Office'"), "1");
}

TEST_F(DirectoryEditors, CancelLeavesTheDatabaseAlone) {
  TWindowData window = Window();
  window.codesTable->Locate(std::string("102"));
  window.codes.Edit();
  SetField(window.codes, "NAME", std::string("Changed"));
  window.codes.Cancel();
  EXPECT_FALSE(window.codes.IsEditing());
  // After Cancel the cancelled record is still the current row.
  EXPECT_EQ(db::AsString(*window.codesTable->CurrentKey()), "102");
  // The stored name is still the fixture's "Accounts".
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '102'"), "Accounts");
  EXPECT_EQ(window.codes.Status(), "Extensions in group Office");
}

TEST_F(DirectoryEditors, MoneyAndLastResetAreCorrectedOrRefused) {
  TWindowData window = Window();
  window.codesTable->Locate(std::string("102"));
  // Money left 50 above a limit of 20: Cancel refuses with the focus on money left.
  window.codes.Edit();
  SetField(window.codes, "MONEY_LEFT", 50.0);
  SetField(window.codes, "MONEY_LIMIT", 20.0);
  // false answers the coming question with Cancel, so Confirm fails and stays in edit.
  questions_.Push(false);
  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_EQ(window.codes.RefusedField(), window.codes.MoneyLeftField());
  // OK stores the limit; a last reset 10 days ago with a 7-day interval becomes 7 days ago.
  SetField(window.codes, "LAST_RESET", kNow - 10);
  // Two Yes answers are queued: the money question is asked again because 50 is still above 20,
  // then the last-reset question.
  questions_.Push(true);
  questions_.Push(true);
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_EQ(AskedTexts(), (std::vector<std::string>{
                              "More money left than its limit.\r\nValue will be decreased to money limit!",
                              "More money left than its limit.\r\nValue will be decreased to money limit!",
                              "Inconsistent value for \"last reset\".\r\nIt will be corrected to closest valid."}));
  // Money left 50 was lowered to the limit of 20; last reset kNow - 10 is more than the 7-day
  // interval back, so it is pulled to kNow - 7.
  EXPECT_EQ(Scalar(database_, "select MONEY_LEFT from EXTENSION where CODE = '102'"), "20");
  EXPECT_EQ(Scalar(database_, "select LAST_RESET from EXTENSION where CODE = '102'"),
            db::AsString(db::TValue(kNow - 7)));

  // A last reset in the future becomes now; Cancel keeps the user in edit with the focus on the date.
  window.codes.Edit();
  // kNow + 1 is one day ahead, since a date unit is a day (one second is 1/86400 below).
  SetField(window.codes, "LAST_RESET", kNow + 1);
  questions_.Push(false);
  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_EQ(window.codes.RefusedField(), window.codes.LastResetField());
  questions_.Push(true);
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_EQ(Scalar(database_, "select LAST_RESET from EXTENSION where CODE = '102'"),
            db::AsString(db::TValue(kNow)));
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(DirectoryEditors, ASavedChangeSchedulesTheLimitCheckOneSecondAhead) {
  runtime::TSchedulerThread scheduler;
  // The callback hands the due time to a real scheduler under the name "reset_limits" with an
  // empty job, so the test can read back what was scheduled.
  TWindowData window = Window(TDirectoryKind::kExtensions, [&](common::TDateTime due) {
    scheduler.Schedule("reset_limits", due, [] {});
  });
  window.codes.Edit();
  SetField(window.codes, "MONEY_LIMIT", 12.0);
  ASSERT_TRUE(window.codes.Confirm());
  const std::vector<common::TDateTime> due = scheduler.PendingDueTimes("reset_limits");
  ASSERT_EQ(due.size(), 1u);
  // One second is 1/86400 of a day, so the check is due at kNow plus one second, within 1e-9 days.
  EXPECT_NEAR(due[0], kNow + 1.0 / 86400, 1e-9);
  // A refused save schedules nothing new.
  scheduler.Cancel("reset_limits");
  window.codes.New();
  // "102" already exists, so this save is refused as a duplicate.
  SetField(window.codes, "CODE", std::string("102"));
  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_TRUE(scheduler.PendingDueTimes("reset_limits").empty());
}

TEST_F(DirectoryEditors, AnotherUsersCommittedChangeIsNeverOverwritten) {
  TWindowData window = Window();
  window.codesTable->Locate(std::string("102"));
  window.codes.Edit();
  SetField(window.codes, "NAME", std::string("Mine"));

  db::TDatabase other = temp_.Connect();
  // The other connection commits its change before Confirm runs.
  Exec(other, "update EXTENSION set NAME = 'Theirs' where CODE = '102'");

  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_TRUE(window.codes.IsEditing());
  // The user's unsaved value stays in the field buffer.
  EXPECT_EQ(db::AsString(window.codes.Fields()[window.codes.NameField()].value), "Mine");
  // The reported text is the database error prefix followed by the record-changed text.
  const std::string expected = std::string(reports::kDatabaseErrorText) + std::string(reports::kRecordChangedText);
  ASSERT_EQ(AskedTexts(), std::vector<std::string>{expected});
  // The message is asked as an error, and the same text reaches the live log through messages_.
  EXPECT_EQ(questions_.Asked()[0].kind, TQuestionKind::kError);
  ASSERT_EQ(liveLog_.lines, std::vector<std::string>{expected});
  EXPECT_EQ(Scalar(other, "select NAME from EXTENSION where CODE = '102'"), "Theirs");

  // A charge to money left meanwhile does not stop a rename, and is kept.
  window.codes.Cancel();
  // Refresh rereads the rows so the next Edit starts from the other user's committed version.
  window.codes.Refresh();
  window.codes.Edit();
  SetField(window.codes, "NAME", std::string("Mine"));
  Exec(other, "update EXTENSION set MONEY_LEFT = 4 where CODE = '102'");
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_EQ(Scalar(other, "select NAME from EXTENSION where CODE = '102'"), "Mine");
  // The money charged by the other connection is kept: the rename does not write back the old
  // money left.
  EXPECT_EQ(Scalar(other, "select MONEY_LEFT from EXTENSION where CODE = '102'"), "4");
}

TEST_F(DirectoryEditors, AConflictWithAnUncommittedChangeIsReportedAndNothingIsLost) {
  TWindowData window = Window();
  window.codesTable->Locate(std::string("101"));
  window.codes.Edit();
  SetField(window.codes, "NAME", std::string("Mine"));

  db::TDatabase other = temp_.Connect();
  // This transaction updates the row and stays uncommitted while Confirm runs.
  db::TTransaction pending(other, db::kReadCommitted);
  db::ExecuteImmediate(pending, "update EXTENSION set NAME = 'Theirs' where CODE = '101'");

  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_TRUE(window.codes.IsEditing());
  ASSERT_EQ(liveLog_.lines.size(), 1u);
  // rfind with position 0 returns 0 only when the line begins with the database error prefix.
  EXPECT_EQ(liveLog_.lines[0].rfind(std::string(reports::kDatabaseErrorText), 0), 0u) << liveLog_.lines[0];
  // The database's own conflict message is passed through in the log line.
  EXPECT_NE(liveLog_.lines[0].find("update conflicts with concurrent update"), std::string::npos)
      << liveLog_.lines[0];
  pending.Commit();
  EXPECT_EQ(Scalar(database_, "select NAME from EXTENSION where CODE = '101'"), "Theirs");
  // The call's name also changes, though only EXTENSION was updated in the pending transaction.
  EXPECT_EQ(Scalar(database_, "select EXT_NAME from CALL"), "Theirs");
  // The window's transaction works on.
  window.codes.Cancel();
  // Refresh succeeding shows the window's own transaction is still usable after the failed save.
  EXPECT_TRUE(window.codes.Refresh());
  window.codes.Edit();
  EXPECT_EQ(db::AsString(window.codes.Fields()[window.codes.NameField()].value), "Theirs");
}

TEST_F(DirectoryEditors, AConstraintFailureKeepsTheNewRecordInEditAndStoresNothing) {
  TWindowData window = Window();
  window.codes.New();
  SetField(window.codes, "CODE", std::string("104"));
  // The group was deleted by another user meanwhile.
  SetField(window.codes, "GROUP_NAME", std::string("Gone"));
  // Saving into a group that does not exist fails on the foreign key, reported in the log.
  EXPECT_FALSE(window.codes.Confirm());
  EXPECT_TRUE(window.codes.IsEditing());
  // The record stays new, so the next Confirm still inserts it.
  EXPECT_TRUE(window.codes.IsNew());
  ASSERT_EQ(liveLog_.lines.size(), 1u);
  EXPECT_NE(liveLog_.lines[0].find("FK_EXTENSION_GROUP"), std::string::npos) << liveLog_.lines[0];
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where CODE = '104'"), "0");
  // With a real group the same new record saves.
  SetField(window.codes, "GROUP_NAME", std::string("Sales"));
  ASSERT_TRUE(window.codes.Confirm());
  EXPECT_EQ(Scalar(database_, "select GROUP_NAME from EXTENSION where CODE = '104'"), "Sales");
}

TEST_F(DirectoryEditors, CodesWithCallsAreNotDeleted) {
  struct TCase {
    TDirectoryKind kind;
    const char* code;
    bool hasCalls;
    const char* question;
    const char* refusal;
  };
  const TCase cases[] = {
      {TDirectoryKind::kExtensions, "101", true, "Delete extension \"Reception\"?",
       "Cannot delete extension \"Reception\"\r\nbecause calls have been made from it."},
      {TDirectoryKind::kExtensions, "102", false, "Delete extension \"Accounts\"?", nullptr},
      {TDirectoryKind::kPinCodes, "5001", true, "Delete code record for Ann Lee?",
       "Cannot delete the code for \"Ann Lee\"\r\nbecause calls have been made with it."},
      {TDirectoryKind::kPinCodes, "5002", false, "Delete code record for Bob Ray?", nullptr},
  };
  for (const TCase& c : cases) {
    // Each case has its own question source answering Yes once; a refused delete adds a second
    // question, a warning.
    runtime::TScriptedQuestions questions({true});
    // A separate window per case uses that local question source.
    TWindowData window(database_, c.kind, messages_, questions);
    ASSERT_TRUE(window.codesTable->Locate(std::string(c.code))) << c.code;
    EXPECT_EQ(window.codes.Delete(), !c.hasCalls) << c.code;
    const auto asked = questions.Asked();
    // One question when the delete proceeds, two when calls make it refuse.
    ASSERT_EQ(asked.size(), c.hasCalls ? 2u : 1u) << c.code;
    EXPECT_EQ(asked[0].text, c.question);
    if (c.hasCalls) {
      EXPECT_EQ(asked[1].kind, TQuestionKind::kWarning);
      EXPECT_EQ(asked[1].text, c.refusal);
    }
    const std::string table = c.kind == TDirectoryKind::kExtensions ? "EXTENSION" : "PIN_CODE";
    // The row is kept only when calls refer to it.
    EXPECT_EQ(Scalar(database_, "select count(*) from " + table + " where CODE = '" + c.code + "'"),
              c.hasCalls ? "1" : "0");
  }
  // Answering No deletes nothing.
  runtime::TScriptedQuestions no({false});
  TWindowData window(database_, TDirectoryKind::kExtensions, messages_, no);
  // 201 is in Sales and hidden under the Office filter, so Locate needs ShowAll.
  window.codes.SetShowAll(true);
  ASSERT_TRUE(window.codesTable->Locate(std::string("201")));
  // Answering No makes Delete return false.
  EXPECT_FALSE(window.codes.Delete());
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where CODE = '201'"), "1");
}

TEST_F(DirectoryEditors, DeletingAGroupTakesItsCodesUnlessCallsReferToIt) {
  TWindowData window = Window();
  // Office has calls: refused, nothing deleted.
  questions_.Push(true);
  window.groupsTable->Locate(std::string("Office"));
  EXPECT_FALSE(window.groups.Delete());
  EXPECT_EQ(AskedTexts(), (std::vector<std::string>{
                              "Delete group \"Office\"\r\nAND ALL ITS EXTENSIONS AND CODE RECORDS?",
                              "Cannot delete group because calls have been made\r\nfrom extensions or with codes belonging to it."}));
  // Both groups remain after the refusal.
  EXPECT_EQ(Scalar(database_, "select count(*) from GROUPS"), "2");

  // Sales has an extension and a PIN code but no calls: all three go.
  bool changed = false;
  // The callback is set only now, and checked only after the successful delete.
  window.groups.onGroupsChanged = [&] { changed = true; };
  questions_.Push(true);
  window.groupsTable->Locate(std::string("Sales"));
  EXPECT_TRUE(window.groups.Delete());
  EXPECT_TRUE(changed);
  EXPECT_EQ(Scalar(database_, "select count(*) from GROUPS where NAME = 'Sales'"), "0");
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where GROUP_NAME = 'Sales'"), "0");
  EXPECT_EQ(Scalar(database_, "select count(*) from PIN_CODE where GROUP_NAME = 'Sales'"), "0");
  // Only the two Office extensions remain.
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION"), "2");
  // The groups table drops the deleted row, leaving one.
  EXPECT_EQ(window.groupsTable->RowCount(), 1);
}

TEST_F(DirectoryEditors, MovingACodeChangesItsGroupAndItsCallsGroup) {
  TWindowData window = Window();
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"101", "102"}));
  // MoveToGroup returns true and updates both the extension and the group stored on its call.
  ASSERT_TRUE(window.codes.MoveToGroup("101", "Sales"));
  EXPECT_EQ(Scalar(database_, "select GROUP_NAME from EXTENSION where CODE = '101'"), "Sales");
  EXPECT_EQ(Scalar(database_, "select EXT_GROUP from CALL"), "Sales");
  // Filtered by Office, it leaves the list.
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"102"}));
  // A code with a quote in it reaches SQL only as a parameter.
  EXPECT_TRUE(window.codes.MoveToGroup("1' or '1'='1", "Sales"));
  // Sales had 201 and gained 101, so 2: the quoted string matched no code, while an injected
  // condition would have moved 102 too, giving 3.
  EXPECT_EQ(Scalar(database_, "select count(*) from EXTENSION where GROUP_NAME = 'Sales'"), "2");
}

TEST_F(DirectoryEditors, ShowAllAndGroupSelectionDriveTheFilter) {
  TWindowData window = Window(TDirectoryKind::kPinCodes);
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"5001", "5002"}));  // by owner
  EXPECT_EQ(window.codes.Status(), "PIN codes in group Office");
  window.codes.SetShowAll(true);
  // Showing all clears the filter and the group suffix of the status.
  EXPECT_FALSE(window.codes.Filtered());
  EXPECT_EQ(window.codes.Status(), "PIN codes");
  EXPECT_EQ(window.codesTable->RowCount(), 3);
  window.codes.SetShowAll(false);
  // With ShowAll off again the selected group filters the list.
  window.codes.SetSelectedGroup("Sales");
  EXPECT_EQ(ShownCodes(*window.codesTable), (std::vector<std::string>{"6001"}));
  // No selected group lifts the filter: all three codes show.
  window.codes.SetSelectedGroup(std::nullopt);
  EXPECT_EQ(window.codesTable->RowCount(), 3);
  // With no group selected New is not offered and the edit caption ends with an empty name.
  EXPECT_FALSE(window.codes.CanNew());
  EXPECT_EQ(window.codes.EditCaption(), "Edit code for ");
}

TEST_F(DirectoryEditors, UsersBelowAdministratorReadNoMoneyColumns) {
  // The trailing 1 is the user level, below administrator.
  TWindowData window(database_, TDirectoryKind::kPinCodes, messages_, questions_, {}, 1);
  // The query reads no money columns at this level.
  EXPECT_EQ(window.codesTable->Columns(), (std::vector<std::string>{"CODE", "NAME", "GROUP_NAME"}));
  EXPECT_FALSE(window.codes.CanNew());
  // MoveToGroup is refused and the database keeps Office.
  EXPECT_FALSE(window.codes.MoveToGroup("5001", "Sales"));
  EXPECT_EQ(Scalar(database_, "select GROUP_NAME from PIN_CODE where CODE = '5001'"), "Office");
}

TEST(DirectoryTexts, LimitCorAndTimeSpans) {
  // Limit 10 with a 7-day interval.
  EXPECT_EQ(reports::LimitText(10, 7), "10 / 7d");
  // 1.5 days plus one second reads 1d,12h,1s.
  EXPECT_EQ(reports::LimitText(12.5, 1.5 + 1.0 / 86400), "12.5 / 1d,12h,1s");
  // A limit of 0 reads "Unmanaged".
  EXPECT_EQ(reports::LimitText(0, 7), "Unmanaged");
  // A negative value reads "?" and a null reads empty.
  EXPECT_EQ(reports::CorText(db::TValue(std::int64_t{-1})), "?");
  EXPECT_EQ(reports::CorText(db::TValue()), "");
  EXPECT_EQ(reports::CorText(db::TValue(std::int64_t{12})), "12");
  // 3725 = 3600 + 2·60 + 5.
  EXPECT_EQ(reports::TimeSpanText(3725), "1h,2m,5s");
  // One day plus 3661 seconds, each unit listed.
  EXPECT_EQ(reports::TimeSpanText(86400 + 3661), "1d,1h,1m,1s");
  // Zero still reads "0s" rather than an empty string.
  EXPECT_EQ(reports::TimeSpanText(0), "0s");
  // 3600 + 30·60 = 5400.
  EXPECT_EQ(reports::ReadTimeSpanText("1h,30m"), 5400);
  // 2 · 86400 = 172800.
  EXPECT_EQ(reports::ReadTimeSpanText("2d"), 172800);
  // Unreadable text gives nullopt.
  EXPECT_EQ(reports::ReadTimeSpanText("abc"), std::nullopt);
  // The reset interval's range: 1 second to 365 days.
  EXPECT_EQ(reports::TimeSpanSeconds(reports::kResetIntervalMinPosition), 1);
  EXPECT_EQ(reports::TimeSpanSeconds(reports::kResetIntervalMaxPosition), 365 * 86400);
  // Converting each listed position to seconds and back gives the same position.
  for (int position : {1, 10, 11, 20, 21, 28, 29, 38, 39, 47, 48, 57, 58, 219, 8811}) {
    EXPECT_EQ(reports::TimeSpanPosition(reports::TimeSpanSeconds(position)), position) << position;
  }
  // A comma is read as the decimal separator; unreadable text gives 0.
  EXPECT_EQ(reports::ReadAmount("12,5"), 12.5);
  EXPECT_EQ(reports::ReadAmount("x"), 0);
}

}  // namespace
