/*
 * Keeps PIN_CODE rows in one read-committed transaction that the terminal drivers share while they
 * work on the PBX. Every query or update first calls Open, so after a Commit or Rollback the next
 * operation starts a new transaction. The retaining calls let a driver save or undo steps and keep
 * working. Find, Post, ClearList and FirstFreeList read and write COR, OLDCOR and FULL_CODE for
 * the list walk and for preparing commands.
 */
#include "pbx/TerminalCodes.h"

#include <set>

#include "calls/Inserter.h"

namespace pbx {

TTerminalCodes::TTerminalCodes(db::TDatabase& database) : transaction_(database, db::kReadCommitted, false) {}

void TTerminalCodes::Open() { transaction_.Start(); }

void TTerminalCodes::CommitRetaining() {
  if (transaction_.IsActive()) transaction_.CommitRetaining();
}

void TTerminalCodes::RollbackRetaining() {
  // The transaction is started again even when none was running, so the caller always has an open
  // transaction afterwards.
  if (transaction_.IsActive()) transaction_.Rollback();
  transaction_.Start();
}

void TTerminalCodes::Commit() {
  if (transaction_.IsActive()) transaction_.Commit();
}

void TTerminalCodes::Rollback() {
  if (transaction_.IsActive()) transaction_.Rollback();
}

// Rebinds one statement for each shorter suffix. "0012345" tries "0012345", then "012345", then
// "12345". An empty text gives nothing without a query.
std::optional<TTerminalCode> TTerminalCodes::Find(std::string_view text) {
  Open();
  db::TStatement select(transaction_, "select CODE, COR, OLDCOR, FULL_CODE from PIN_CODE where CODE = :CODE");
  while (!text.empty()) {
    select.Set("CODE", std::string(text));
    select.Execute();
    if (select.Fetch()) {
      TTerminalCode row;
      row.code = db::AsString(select.Field(0));
      // A NULL COR or OLDCOR reads as -1, the value for not known.
      row.cor = static_cast<int>(db::AsInteger(select.Field(1)).value_or(-1));
      row.oldCor = static_cast<int>(db::AsInteger(select.Field(2)).value_or(-1));
      row.fullCode = db::AsString(select.Field(3));
      select.Close();
      return row;
    }
    select.Close();
    text.remove_prefix(1);
  }
  return std::nullopt;
}

void TTerminalCodes::Force(const std::string& code) {
  Open();
  db::TStatement spForcePinCode(transaction_, calls::kForcePinCodeSql);
  calls::ForceCode(spForcePinCode, code, "<PBX>", "Noname pin code");
}

void TTerminalCodes::Post(const TTerminalCode& row) {
  Open();
  db::TStatement update(transaction_,
                        "update PIN_CODE set COR = :COR, OLDCOR = :OLDCOR, FULL_CODE = :FULL_CODE where CODE = :CODE");
  update.Set("COR", row.cor).Set("OLDCOR", row.oldCor).Set("FULL_CODE", row.fullCode).Set("CODE", row.code);
  update.Execute();
}

void TTerminalCodes::ClearList(int n) {
  Open();
  db::TStatement update(transaction_, "update PIN_CODE set COR = -1 where COR = :N");
  update.Set("N", n);
  update.Execute();
}

// Walks the distinct non-negative CORs in ascending order and stops at the first gap. CORs 0, 1, 3
// give 2; no rows give 0; 1, 2 give 0.
int TTerminalCodes::FirstFreeList() {
  Open();
  db::TStatement select(transaction_, "select distinct COR from PIN_CODE where COR >= 0 order by COR");
  select.Execute();
  int n = 0;
  while (select.Fetch()) {
    const auto cor = db::AsInteger(select.Field(0));
    // A NULL value or a value above n means n is unused.
    if (!cor || *cor > n) break;
    if (*cor == n) ++n;
  }
  select.Close();
  return n;
}

}  // namespace pbx
