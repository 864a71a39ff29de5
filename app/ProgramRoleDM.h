// The installation's program role: a receiver takes calls from the PBX, a
// reporter only imports archives. Switching is allowed only on an empty
// database; "Clear All Data" empties a reporter's database.
#pragma once

#include <functional>

#include "db/Database.h"

namespace runtime {
class TIBIniFile;
}

namespace runtime {
class IOperatorQuestions;
}  // namespace runtime

namespace app {

using runtime::IOperatorQuestions;

enum class TProgramRole : int {
  kReceiver = 0,
  kReporter = 1,
  kLoading = 2,  // while the stored role is read; lets any switch through
};

class TProgramRoleDM {
 public:
  struct THooks {
    // Switches the serial-port and TCP/IP receivers off (going to the reporter role).
    std::function<void()> switchOffReceivers;
    // Refreshes the archives list after "Clear All Data", when there is one.
    std::function<void()> refreshArchives;
  };

  // Reads "ProgramRole"/"current_role" and switches to it. A stored value
  // other than 0 or 1 leaves the role at kLoading, which counts as neither.
  TProgramRoleDM(db::TDatabase& database, runtime::TIBIniFile& settings,
                 IOperatorQuestions& questions, THooks hooks = {});

  TProgramRole Role() const { return role_; }
  bool IsReceiver() const { return role_ == TProgramRole::kReceiver; }
  bool IsReporter() const { return role_ == TProgramRole::kReporter; }

  // Switches to 0 (receiver) or 1 (reporter) when allowed; saves the role
  // after every request other than one for the current role.
  void SwitchRole(int role);
  // No groups, no calls and no imported archive rows. Throws db::TDbError.
  bool IsDatabaseEmpty();
  // Reporter role, non-empty database, two confirmations: deletes everything.
  void ClearAllData();

 private:
  db::TDatabase& database_;
  runtime::TIBIniFile& settings_;
  IOperatorQuestions& questions_;
  THooks hooks_;
  db::TTransaction transaction_;  // the server's default parameters (snapshot)
  TProgramRole role_ = TProgramRole::kLoading;
};

}  // namespace app
