// The CALL row read by its columns' names: a query may order its columns as it
// likes and join other tables' columns of the same names after the call's.
#include "calls/CallRow.h"

#include <gtest/gtest.h>

#include <string>

#include "calls/CallRecordText.h"
#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace calls {
namespace {

// Every field is set. Extension 101 and PIN 4711 match the rows SetUp creates first.
TCallData StoredCall() {
  TCallData call;
  call.DateTime = 46000.5;
  call.Duration = 125;
  call.Phone = "0888123456";
  call.RawCharge = 0.42;
  call.Vat = 0.084;
  call.Extension = "101";
  call.PinCode = "4711";
  call.Pulses = 3;
  call.Circuit = 7;
  call.Trunk = 2;
  call.CallType = "L";
  return call;
}

class CallRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::TTransaction transaction(database_, db::kReadCommitted);
    for (const char* sql : {"insert into GROUPS (NAME) values ('Staff')",
                            "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                            "LAST_RESET) values ('101', 'Anna', 'Staff', 100, 100, 31, 46000)",
                            "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                            "LAST_RESET) values ('4711', 'Vera', 'Staff', 100, 100, 31, 46000)"}) {
      db::ExecuteImmediate(transaction, sql);
    }
    std::string columns, parameters;
    // Builds "A, B, ..." and the matching ":A, :B, ...", both in kCallColumns order.
    for (std::string_view column : kCallColumns) {
      columns += (columns.empty() ? "" : ", ") + std::string(column);
      parameters += (parameters.empty() ? ":" : ", :") + std::string(column);
    }
    db::TStatement insert(transaction, "insert into CALL (" + columns + ") values (" + parameters + ")");
    // CallFieldValues returns values in kCallColumns order, so index i pairs each column with its
    // value.
    const auto values = CallFieldValues(StoredCall());
    for (std::size_t i = 0; i < kCallColumns.size(); ++i) insert.Set(kCallColumns[i], values[i]);
    insert.Execute();
    // A second call with every optional field absent.
    TCallData empty;
    // A later date so that "order by DATETIME" puts this call second.
    empty.DateTime = 46001;
    const auto nulls = CallFieldValues(empty);
    for (std::size_t i = 0; i < kCallColumns.size(); ++i) insert.Set(kCallColumns[i], nulls[i]);
    insert.Execute();
    transaction.Commit();
  }

  // Each call the select returns, as a record line.
  std::vector<std::string> Read(const std::string& sql) {
    db::TTransaction transaction(database_, db::kReadCommitted);
    db::TStatement select(transaction, sql);
    select.Execute();
    // Built once from the executed statement's columns and reused for every fetched row.
    const TCallRowReader reader(select);
    std::vector<std::string> lines;
    while (select.Fetch()) {
      TCallData call;
      reader.Read(select, call);
      lines.push_back(FormatCallRecord(call));
    }
    transaction.Commit();
    return lines;
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase database_{temp_.Params()};
};

TEST_F(CallRowTest, ColumnsAreFoundByNameInAnyOrder) {
  TCallData empty;
  empty.DateTime = 46001;
  // Every query below must produce these same two lines: the full call, then the empty one.
  const std::vector<std::string> expected{FormatCallRecord(StoredCall()), FormatCallRecord(empty)};
  const char* const kQueries[] = {
      // Storage order.
      "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, PULSES, CIRCUIT, TRUNK, "
      "CALL_TYPE from CALL order by DATETIME",
      // Reversed, with other columns between (the archive's directory names).
      "select C.CALL_TYPE, C.TRUNK, C.CIRCUIT, C.PULSES, E.NAME as EXT_NAME, C.PIN_CODE, C.EXT_CODE, C.VAT, "
      "C.RAW_CHARGE, C.TEL_NUMBER, C.DURATION, C.DATETIME from CALL C "
      "left join EXTENSION E on E.CODE = C.EXT_CODE order by C.DATETIME",
      // A joined table's column of the same name after the call's: the call's is read.
      "select C.RDB$DB_KEY, C.*, 99 as DURATION, 'X' as CALL_TYPE from CALL C order by C.DATETIME",
  };
  for (const char* sql : kQueries) EXPECT_EQ(Read(sql), expected) << sql;
}

TEST_F(CallRowTest, AColumnTheQueryLacksLeavesTheField) {
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement select(transaction, "select TEL_NUMBER, DATETIME from CALL order by DATETIME");
  select.Execute();
  const TCallRowReader reader(select);
  EXPECT_TRUE(reader.Has("TEL_NUMBER"));
  // A column missing from the select reports false, and reading leaves that field at its earlier
  // value of 5.
  EXPECT_FALSE(reader.Has("DURATION"));
  ASSERT_TRUE(select.Fetch());
  TCallData call;
  call.Duration = 5;
  reader.Read(select, call);
  EXPECT_EQ(call.Phone, "0888123456");
  EXPECT_EQ(call.Duration, 5);
  EXPECT_DOUBLE_EQ(call.DateTime, 46000.5);
  transaction.Commit();
}

}  // namespace
}  // namespace calls
