// The PIN codes as the terminal drivers keep them in PIN_CODE: the code's
// restriction class or list number (COR), the one before a block (OLDCOR) and
// the code as the PBX stores it (FULL_CODE), read and changed in one
// transaction that a driver keeps open while it works on the PBX.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/Database.h"

namespace pbx {

struct TTerminalCode {
  std::string code;      // PIN_CODE.CODE
  int cor = -1;          // -1: not known
  int oldCor = -1;       // -1: not known
  std::string fullCode;  // empty: not yet read from the PBX
};

// Main-thread object. Every operation throws db::TDbError.
class TTerminalCodes {
 public:
  explicit TTerminalCodes(db::TDatabase& database);

  void Open();  // starts the transaction unless it runs
  bool IsOpen() const { return transaction_.IsActive(); }
  void CommitRetaining();
  // Undoes what was not committed and goes on in a new transaction.
  void RollbackRetaining();
  void Commit();
  void Rollback();

  // Looks the text up in CODE; after each miss its first character is
  // dropped, until a row is found or the text is empty.
  std::optional<TTerminalCode> Find(std::string_view text);
  // FORCE_PIN_CODE with group "<PBX>" and name "Noname pin code".
  void Force(const std::string& code);
  // Writes COR, OLDCOR and FULL_CODE of the row with the code's CODE.
  void Post(const TTerminalCode& row);
  // COR := -1 in every row whose COR is n.
  void ClearList(int n);
  // The smallest n >= 0 that no row has as COR.
  int FirstFreeList();

 private:
  db::TTransaction transaction_;
};

}  // namespace pbx
