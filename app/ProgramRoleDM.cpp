/*
 * Keeps the program role in the settings store under ProgramRole/current_role and guards switching
 * with an emptiness check run in the class's own snapshot transaction. Refusals and the two
 * confirmations of a full clear go through the operator-question interface. The optional hooks let
 * the caller switch receivers off or refresh an archive list without this class reaching those
 * modules.
 */
#include "app/ProgramRoleDM.h"

#include <string>

#include "runtime/OperatorQuestions.h"
#include "runtime/IniFile.h"

namespace app {

namespace {

constexpr const char* kSection = "ProgramRole";
constexpr const char* kKey = "current_role";

// A row from any of these means the database is not empty; only imported archive rows count.
constexpr const char* kEmptinessChecks[] = {
    "select * from GROUPS",
    "select * from CALL",
    "select * from ARCHIVE\nwhere not IMPORTED is null",
};

constexpr const char* kClearStatements[] = {
    "delete from CALL",
    "delete from EXTENSION",
    "delete from PIN_CODE",
    "delete from GROUPS",
    "delete from ARCHIVE\nwhere not IMPORTED is null",
};

}  // namespace

TProgramRoleDM::TProgramRoleDM(db::TDatabase& database, runtime::TIBIniFile& settings,
                               IOperatorQuestions& questions, THooks hooks)
    : database_(database),
      settings_(settings),
      questions_(questions),
      hooks_(std::move(hooks)),
      transaction_(database, db::kSnapshot, false) {
  // Starting from kLoading lets the stored role (0 by default) through without an emptiness check;
  // a stored 1 still runs the switch-off hook.
  role_ = TProgramRole::kLoading;
  SwitchRole(settings_.ReadInteger(kSection, kKey, 0));
}

bool TProgramRoleDM::IsDatabaseEmpty() {
  transaction_.Start();
  bool empty = true;
  for (const char* sql : kEmptinessChecks) {
    db::TStatement statement(transaction_, sql);
    statement.Execute();
    // The first query that returns a row decides, and the remaining queries are not run.
    if (statement.Fetch()) {
      empty = false;
      statement.Close();
      break;
    }
  }
  transaction_.Commit();
  return empty;
}

void TProgramRoleDM::SwitchRole(int role) {
  if (role == static_cast<int>(role_)) return;
  const bool loading = role_ == TProgramRole::kLoading;
  if (role == 0) {
    if (loading || IsDatabaseEmpty()) {
      role_ = TProgramRole::kReceiver;
    } else {
      questions_.Information(
          "Program roles can only be switched while the database is empty.\n"
          "You can \"Clear all data\" from the Tools menu.");
    }
  } else if (role == 1) {
    if (loading || IsDatabaseEmpty()) {
      // Receivers are switched off before the role changes, both at load and on a later switch.
      if (hooks_.switchOffReceivers) hooks_.switchOffReceivers();
      role_ = TProgramRole::kReporter;
    } else {
      questions_.Information(
          "Program roles can only be switched while the database is empty.\n"
          "You can empty the database by creating an archive of all calls\r\n"
          "and then deleting all groups and imported archives history.");
    }
  }
  // A stored value that is neither role leaves the loading marker in place;
  // it is not written back, so the stored value stays for a later look.
  if (role_ != TProgramRole::kLoading) {
    // Also runs after a refused switch, writing back the unchanged role.
    settings_.WriteInteger(kSection, kKey, static_cast<int>(role_));
  }
}

void TProgramRoleDM::ClearAllData() {
  // A receiver or an empty database returns silently, without asking.
  if (!IsReporter() || IsDatabaseEmpty()) return;
  // Headless answers: yes (archive first) to the first question, so nothing is deleted.
  if (questions_.YesNo("You have requested TOTAL DATA DESTRUCTION!\r\nPerhaps you would like to "
                       "create an archive first?",
                       true)) {
    return;
  }
  if (!questions_.YesNo("After you press \"Yes\" all data will be deleted from the database.",
                        false)) {
    return;
  }
  // All deletions run in one transaction, in the listed order.
  transaction_.Start();
  try {
    for (const char* sql : kClearStatements) {
      db::TStatement statement(transaction_, sql);
      statement.Execute();
    }
  } catch (...) {
    // What was deleted so far stays deleted.
    transaction_.Commit();
    throw;
  }
  transaction_.Commit();
  // Reached only when every statement succeeded.
  if (hooks_.refreshArchives) hooks_.refreshArchives();
}

}  // namespace app
