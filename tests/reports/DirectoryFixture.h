// A directory on a real database: two groups, extensions, PIN codes and a
// call, and the window's transaction with its editors, as a window holds them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "db/Database.h"
#include "reports/Directory.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/db/TempDatabase.h"

namespace directorytest {

// Keeps the live-log messages.
class TLiveLog final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view message) override {
    lines.emplace_back(message);
  }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view joined) override { progress.emplace_back(joined); }
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  std::vector<std::string> lines;
  std::vector<std::string> progress;
};

inline void Exec(db::TDatabase& database, const std::string& sql) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::ExecuteImmediate(transaction, sql);
  transaction.Commit();
}

// The first value of the first row, as text ("" when there is no row).
inline std::string Scalar(db::TDatabase& database, const std::string& sql) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, sql);
  select.Execute();
  std::string value = select.Fetch() ? db::AsString(select.Field(0)) : std::string();
  select.Close();
  transaction.Commit();
  return value;
}

inline constexpr double kNow = 46000.5;  // 2025-12-09 12:00

// Office: extensions 101, 102 (one call from 101); PIN codes 5001 (one call
// with it) and 5002. Sales: extension 201 and PIN code 6001, no calls.
inline void FillDirectory(db::TDatabase& database) {
  for (const char* sql : {
           "insert into GROUPS (NAME) values ('Office')",
           "insert into GROUPS (NAME) values ('Sales')",
           "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
           " values ('101', 'Reception', 'Office', 5, 10, 7, 45999.5)",
           "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
           " values ('102', 'Accounts', 'Office', 10, 10, 7, 45999.5)",
           "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
           " values ('201', 'Sales desk', 'Sales', 0, 0, 7, 45999.5)",
           "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET, COR)"
           " values ('5001', 'Ann Lee', 'Office', 3, 10, 7, 45999.5, -1)",
           "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET, COR)"
           " values ('5002', 'Bob Ray', 'Office', 3, 10, 7, 45999.5, 4)",
           "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, LAST_RESET)"
           " values ('6001', 'Cy Sales', 'Sales', 3, 10, 7, 45999.5)",
           "insert into CALL (DATETIME, DURATION, TEL_NUMBER, EXT_CODE, PIN_CODE)"
           " values (45999.6, 60, '5551234', '101', '5001')",
       }) {
    Exec(database, sql);
  }
}

// One directory window's data: its transaction, the groups and codes tables
// and their editors.
struct TWindowData {
  TWindowData(db::TDatabase& database, reports::TDirectoryKind kind, runtime::TOperatorMessages& messages,
              runtime::IOperatorQuestions& questions, reports::TScheduleLimitCheck schedule = {},
              int accessLevel = reports::kAdministrator)
      : transaction(database, db::kReadCommitted),
        groupsTable(reports::MakeGroupsTable(transaction)),
        codesTable(reports::MakeDirectoryTable(transaction, kind, accessLevel)),
        groups(*groupsTable, messages, questions),
        codes(*codesTable, kind, accessLevel, messages, questions, std::move(schedule)) {
    groupsTable->Reopen();
    codesTable->Reopen();
    codes.SetSelectedGroup(groups.CurrentGroup());
  }
  db::TTransaction transaction;
  std::unique_ptr<reports::TDataSetTable> groupsTable;
  std::unique_ptr<reports::TDataSetTable> codesTable;
  reports::TGroupsEditor groups;
  reports::TExtsCodesEditor codes;
};

// Codes shown, in order.
inline std::vector<std::string> ShownCodes(const reports::TDataSetTable& table) {
  std::vector<std::string> codes;
  for (int i = 0; i < table.RowCount(); ++i) codes.push_back(db::AsString(table.Row(i)[table.KeyIndex()]));
  return codes;
}

}  // namespace directorytest
