// The program role on real databases: what counts as empty, the switch rules
// and "Clear All Data".
#include "app/ProgramRoleDM.h"

#include <gtest/gtest.h>

#include "runtime/OperatorQuestions.h"
#include "runtime/IniFile.h"
#include "tests/db/TempDatabase.h"

namespace app {
namespace {

// Expected text when SwitchRole(1) to the reporter is refused; it is compared verbatim, line
// breaks included, so any change to the message must be made here too.
constexpr const char* kRefusedToReporter =
    "Program roles can only be switched while the database is empty.\n"
    "You can empty the database by creating an archive of all calls\r\n"
    "and then deleting all groups and imported archives history.";
// Expected text when the way back to the receiver is refused; this one points at "Clear all data"
// instead of archiving.
constexpr const char* kRefusedToReceiver =
    "Program roles can only be switched while the database is empty.\n"
    "You can \"Clear all data\" from the Tools menu.";

class ProgramRoleTest : public ::testing::Test {
 protected:
  // Each statement runs and commits in its own read-committed transaction, so it is committed
  // before the next role check reads the tables.
  void Execute(const std::string& sql) {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::ExecuteImmediate(tr, sql);
    tr.Commit();
  }
  // Returns the row count of the given table; the name is pasted into the SQL, so it must be a
  // plain table name.
  std::int64_t Count(const std::string& table) {
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement count(tr, "select count(*) from " + table);
    count.Execute();
    count.Fetch();
    return *db::AsInteger(count.Field(0));
  }

  // Declaration order matters: database_ is built from temp_ and settings_ from database_, and
  // members are initialised in this order.
  dbtest::TTempDatabase temp_;
  db::TDatabase database_ = temp_.Connect();
  runtime::TIBIniFile settings_{database_};
  runtime::TScriptedQuestions questions_;
  int switchedOff_ = 0;
  // The first hook counts switch-offs, so a test can tell whether a switch went through; the
  // second is left empty.
  TProgramRoleDM::THooks hooks_{[this] { ++switchedOff_; }, {}};
};

TEST_F(ProgramRoleTest, NewDatabaseIsAnEmptyReceiver) {
  TProgramRoleDM role(database_, settings_, questions_, hooks_);
  EXPECT_EQ(role.Role(), TProgramRole::kReceiver);
  EXPECT_TRUE(role.IsDatabaseEmpty());
  // The default "none" tells a missing key apart from the stored "0" of a receiver.
  EXPECT_EQ(settings_.ReadString("ProgramRole", "current_role", "none"), "0");
}

TEST_F(ProgramRoleTest, EmptinessIgnoresArchivesMadeHere) {
  TProgramRoleDM role(database_, settings_, questions_, hooks_);
  // An archive row with IMPORTED left at its default was made on this database and keeps it empty.
  Execute("insert into ARCHIVE (CREATED, COMMENT, CHECKSUM, FILE_SIZE, FROM_DATE, TO_DATE, "
          "CALL_COUNT, DURATION) values (1, 'a', 'ABCDEFGHJKMNPQRSTVWXYZ012', 1, 1, 2, 0, 0)");
  EXPECT_TRUE(role.IsDatabaseEmpty());
  // Once IMPORTED is set, the archive counts as imported history and the database is no longer
  // empty.
  Execute("update ARCHIVE set IMPORTED = 3");
  EXPECT_FALSE(role.IsDatabaseEmpty());
}

TEST_F(ProgramRoleTest, SwitchIsRefusedUntilTheGroupIsGone) {
  TProgramRoleDM role(database_, settings_, questions_, hooks_);
  Execute("insert into GROUPS (NAME) values ('Sales')");
  // Refused: the group makes the database non-empty, so the role stays, one question carries the
  // reporter message and the hook does not run.
  role.SwitchRole(1);
  EXPECT_EQ(role.Role(), TProgramRole::kReceiver);
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].text, kRefusedToReporter);
  EXPECT_EQ(switchedOff_, 0);

  Execute("delete from GROUPS");
  // With GROUPS empty the switch goes through: the hook runs once and the role is stored as 1.
  role.SwitchRole(1);
  EXPECT_EQ(role.Role(), TProgramRole::kReporter);
  EXPECT_EQ(switchedOff_, 1);
  EXPECT_EQ(settings_.ReadInteger("ProgramRole", "current_role", -1), 1);

  // The stored role comes back at the next start, without asking.
  TProgramRoleDM again(database_, settings_, questions_, hooks_);
  EXPECT_EQ(again.Role(), TProgramRole::kReporter);

  // A group again blocks the way back, and the object keeps the reporter role.
  Execute("insert into GROUPS (NAME) values ('Sales')");
  again.SwitchRole(0);
  EXPECT_EQ(again.Role(), TProgramRole::kReporter);
  EXPECT_EQ(questions_.Asked().back().text, kRefusedToReceiver);
}

TEST_F(ProgramRoleTest, StoredValueOfNeitherRoleIsNotAccepted) {
  settings_.WriteString("ProgramRole", "current_role", "7");
  TProgramRoleDM role(database_, settings_, questions_, hooks_);
  // Any stored value other than the two roles leaves the role at kLoading.
  EXPECT_EQ(role.Role(), TProgramRole::kLoading);
  EXPECT_FALSE(role.IsReceiver());
  EXPECT_FALSE(role.IsReporter());
}

TEST_F(ProgramRoleTest, ClearAllDataAsksTwiceAndDeletesOnlyAsAReporter) {
  // Inserted in this order because the extension names group G and the call names extension 201.
  Execute("insert into GROUPS (NAME) values ('G')");
  Execute("insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
          "LAST_RESET) values ('201', 'n', 'G', 0, 0, 7, 0)");
  Execute("insert into CALL (DATETIME, EXT_CODE) values (46000, '201')");

  settings_.WriteString("ProgramRole", "current_role", "1");
  {
    // A receiver: nothing happens, nothing is asked.
    settings_.WriteString("ProgramRole", "current_role", "0");
    // Kept in its own scope, so the receiver is gone before the reporter is built on the same
    // settings.
    TProgramRoleDM receiver(database_, settings_, questions_, hooks_);
    receiver.ClearAllData();
    // For a receiver, ClearAllData returns without asking and the data stays.
    EXPECT_TRUE(questions_.Asked().empty());
  }
  settings_.WriteString("ProgramRole", "current_role", "1");
  TProgramRoleDM reporter(database_, settings_, questions_, hooks_);
  ASSERT_TRUE(reporter.IsReporter());

  questions_.Push(true);  // "archive first?" yes: stop
  reporter.ClearAllData();
  // A yes to the first question ends the call before anything is deleted.
  EXPECT_EQ(Count("CALL"), 1);

  // No to archiving first, then yes to the final warning: all three tables are emptied.
  questions_.Push(false);
  questions_.Push(true);
  reporter.ClearAllData();
  EXPECT_EQ(Count("CALL"), 0);
  EXPECT_EQ(Count("EXTENSION"), 0);
  EXPECT_EQ(Count("GROUPS"), 0);
  // Three questions in all: the first call asked one and the second asked two.
  ASSERT_EQ(questions_.Asked().size(), 3u);
  EXPECT_EQ(questions_.Asked()[1].text,
            "You have requested TOTAL DATA DESTRUCTION!\r\nPerhaps you would like to create an "
            "archive first?");
  EXPECT_EQ(questions_.Asked()[2].text,
            "After you press \"Yes\" all data will be deleted from the database.");
  // Every scripted answer met the kind of question it was pushed for.
  EXPECT_EQ(questions_.Mismatches(), 0);
}

}  // namespace
}  // namespace app
