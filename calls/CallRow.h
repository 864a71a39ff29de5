// The CALL row: its columns in storage order, their values as statement
// parameters, and the reading of calls from a result by the columns' names.
// Every writer and reader of CALL rows goes through here, so a change of
// the table touches this file.
#pragma once

#include <array>
#include <string_view>

#include "calls/CallData.h"
#include "db/Database.h"

namespace calls {

// The eleven stored fields of a call in storage order (kInsertCallSql's),
// and their values as statement parameters (an absent field as null): for
// every writer of CALL rows that builds its own statements.
inline constexpr std::array<std::string_view, 11> kCallColumns = {
    "DATETIME", "DURATION", "TEL_NUMBER", "RAW_CHARGE", "VAT",      "EXT_CODE",
    "PIN_CODE", "PULSES",   "CIRCUIT",    "TRUNK",      "CALL_TYPE"};
std::array<db::TValue, kCallColumns.size()> CallFieldValues(const TCallData& call);

// Reads calls from a statement's result by the names of kCallColumns, so a
// query may order or add columns as it likes. The positions are found once,
// from the statement's field names (known once it is prepared); a column the
// statement does not have leaves its field of the call as it was.
class TCallRowReader {
 public:
  explicit TCallRowReader(const db::TStatement& statement);
  // The fetched row's CALL columns into call (null as an absent field).
  void Read(const db::TStatement& statement, TCallData& call) const;
  bool Has(std::string_view column) const;

 private:
  std::array<int, kCallColumns.size()> positions_{};
};

}  // namespace calls
