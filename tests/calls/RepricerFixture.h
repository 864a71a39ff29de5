// Stored calls for re-pricing tests: a real database with a small directory
// (extensions 201 in "Staff" and 202 in "Sales", PIN code 1234 in "Staff",
// each with 100 money left and an interval that began on 1 March 2026) and
// helpers that store calls as the inserter does and read back what is stored.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "calls/CallRow.h"
#include "calls/CallRecordText.h"
#include "calls/Inserter.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace calls::test {

// Builds a moment in March 2026; the optional from EncodeDateTime is dereferenced directly, so the
// day and time must be valid.
inline common::TDateTime March(int day, int hour, int minute = 0, int second = 0) {
  return *common::EncodeDateTime({2026, 3, day, hour, minute, second, 0});
}

// Builds a call as the capture would deliver it; the call type is always "1" and VAT is set only
// when a raw charge is given.
inline TCallData StoredCall(common::TDateTime end, int duration, std::string phone,
                            std::optional<std::string> extension,
                            std::optional<std::string> pinCode, std::optional<double> rawCharge) {
  TCallData call;
  call.DateTime = end;
  call.Duration = duration;
  call.Phone = std::move(phone);
  call.Extension = std::move(extension);
  call.PinCode = std::move(pinCode);
  call.RawCharge = rawCharge;
  // VAT is a fifth of the raw charge: a charge of 1 stores a VAT of 0.2, while a missing charge
  // leaves VAT empty too.
  if (rawCharge) call.Vat = *rawCharge * 0.2;
  call.CallType = "1";
  return call;
}

class TRepriceDatabase {
 public:
  // Each code starts with 100 left of a 100 limit, a reset interval of 31 and a last reset at
  // midnight on 1 March, written into the SQL text as a number.
  TRepriceDatabase() {
    Execute({"insert into GROUPS (NAME) values ('Staff')",
             "insert into GROUPS (NAME) values ('Sales')",
             "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
             "RESET_INTERVAL, LAST_RESET) values ('201', 'Anna', 'Staff', 100, 100, 31, " +
                 Number(March(1, 0)) + ")",
             "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
             "RESET_INTERVAL, LAST_RESET) values ('202', 'Boris', 'Sales', 100, 100, 31, " +
                 Number(March(1, 0)) + ")",
             "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
             "RESET_INTERVAL, LAST_RESET) values ('1234', 'Vera', 'Staff', 100, 100, 31, " +
                 Number(March(1, 0)) + ")"});
  }

  const db::TConnectParams& Params() const { return temp_.Params(); }
  const dbtest::TTempDatabase& Temp() const { return temp_; }

  // Turns a value, often a date-time, into the text form used inside the SQL statements here.
  static std::string Number(double value) { return FormatNumber(value); }

  static std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // All statements run on a fresh connection in one transaction, committed once after the last
  // one; a throwing statement skips the commit.
  void Execute(const std::vector<std::string>& statements) const {
    db::TDatabase database(temp_.Params());
    db::TTransaction transaction(database, db::kReadCommitted);
    for (const std::string& sql : statements) db::ExecuteImmediate(transaction, sql);
    transaction.Commit();
  }

  // Stores the calls as they are (no charging: the money left stays as set).
  void Store(const std::vector<TCallData>& calls) const {
    db::TDatabase database(temp_.Params());
    db::TTransaction transaction(database, db::kReadCommitted);
    // The three statements are prepared once and reused for every call, all in one transaction.
    db::TStatement forceExtension(transaction, kForceExtensionSql);
    db::TStatement forcePinCode(transaction, kForcePinCodeSql);
    db::TStatement insert(transaction, kInsertCallSql);
    for (const TCallData& call : calls) {
      // As the inserter does, the call's extension and PIN code are each passed to ForceCode with
      // the new-code group and the noname names before the call row is inserted.
      ForceCode(forceExtension, call.Extension, kNewCodeGroup, kNonameExtension);
      ForceCode(forcePinCode, call.PinCode, kNewCodeGroup, kNonamePinCode);
      BindCallParams(insert, call);
      insert.Execute();
    }
    transaction.Commit();
  }

  // The stored calls as record lines, in order of their end.
  std::vector<std::string> Calls() const {
    std::vector<std::string> rows;
    db::TDatabase database(temp_.Params());
    db::TTransaction transaction(database, db::kReadCommitted);
    // TEL_NUMBER breaks ties between calls with the same end, so the order is stable.
    db::TStatement select(transaction,
                          "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, "
                          "PIN_CODE, PULSES, CIRCUIT, TRUNK, CALL_TYPE from CALL "
                          "order by DATETIME, TEL_NUMBER");
    select.Execute();
    // The reader is set up from the prepared select once and then reused for every fetched row.
    const calls::TCallRowReader callRow(select);
    while (select.Fetch()) {
      TCallData call;
      callRow.Read(select, call);
      rows.push_back(FormatCallRecord(call));
    }
    transaction.Commit();
    return rows;
  }

  // The table name is pasted into the SQL, while the code is bound as a parameter.
  double MoneyLeft(std::string_view table, std::string_view code) const {
    db::TDatabase database(temp_.Params());
    db::TTransaction transaction(database, db::kReadCommitted);
    db::TStatement select(transaction,
                          "select MONEY_LEFT from " + std::string(table) + " where CODE = :CODE");
    select.Set("CODE", code).Execute();
    // EXPECT rather than ASSERT lets the test go on, and the message names the missing table and
    // code.
    EXPECT_TRUE(select.Fetch()) << table << " " << code;
    // A NULL money left reads as -1e9, so it cannot match any real balance in the tests.
    const double left = db::AsDouble(select.Field(0)).value_or(-1e9);
    select.Close();
    transaction.Commit();
    return left;
  }

 private:
  // Each fixture owns its own temporary database, so tests share no stored calls.
  dbtest::TTempDatabase temp_;
};

}  // namespace calls::test
