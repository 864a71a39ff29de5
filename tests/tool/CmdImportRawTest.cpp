// dialtrove-tool import-raw, run as the program it is, over a raw PBX stream
// of calls, noise and clock stamps into a real database.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tool/RunTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calls/CallString.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace {

using Rows = std::vector<std::string>;

using tooltest::ReadFile;
using tooltest::TRun;

// Runs DT_TOOL with args in folder, giving it no standard input.
TRun Tool(const std::filesystem::path& folder, std::vector<std::string> args) {
  return tooltest::RunProgram(DT_TOOL, std::move(args), folder);
}

// Opens its own connection on each call, so it sees only what the tool committed. Each row is its
// fields joined by '|', with \N for NULL.
Rows Query(const db::TConnectParams& params, std::string_view sql) {
  db::TDatabase database(params);
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement statement(transaction, sql);
  statement.Execute();
  Rows rows;
  while (statement.Fetch()) {
    std::string row;
    for (int i = 0; i < statement.FieldCount(); ++i) {
      const db::TValue& value = statement.Field(i);
      row += (i ? "|" : "") + (db::IsNull(value) ? std::string("\\N") : db::AsString(value));
    }
    rows.push_back(row);
  }
  transaction.Commit();
  return rows;
}

// Runs all the statements in one transaction, committed at the end.
void Execute(const db::TConnectParams& params, const std::vector<std::string>& statements) {
  db::TDatabase database(params);
  db::TTransaction transaction(database, db::kReadCommitted);
  for (const std::string& sql : statements) db::ExecuteImmediate(transaction, sql);
  transaction.Commit();
}

// Renders one call in the default schema, in the form the raw stream carries, on the given day of
// the month. The result of EncodeDateTime is dereferenced, so only valid date parts may be passed.
std::string CallString(int day, int hour, int minute, int duration, const char* number,
                       const char* extension, const char* pinCode = nullptr) {
  calls::TCallString schema;
  EXPECT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  calls::TCallData call;
  call.DateTime = *common::EncodeDateTime({2026, 3, day, hour, minute, 0, 0});
  call.Duration = duration;
  call.Phone = number;
  call.Extension = extension;
  if (pinCode) call.PinCode = pinCode;
  return schema.Render(call);
}

class CmdImportRawTest : public ::testing::Test {
 protected:
  // The stream holds three calls with line noise and a clock stamp between them. Extension 202 and
  // PIN 4711 are not in the database, so the import has to create them.
  CmdImportRawTest() {
    // The database's own settings: charge extensions always, and a script
    // that prices 0888 numbers at 1 and 00 numbers at 3; 201 is known.
    Execute(temp_.Params(),
            {"insert into INI values ('Inserter', 'extension_charging', '2')",
             "update SCRIPT set TEXT = 'if phone: 0888; then rawcharge = 1; endif "
             "if phone: 00; then rawcharge = 3; endif' where NAME = 'Tariff'",
             "insert into GROUPS (NAME) values ('Staff')",
             "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
             "RESET_INTERVAL, LAST_RESET) values ('201', 'Sales', 'Staff', 50, 100, 7, 46000)"});
    const std::string stream =
        CallString(17, 10, 30, 66, "0888100001", "201") + "line noise" +
        CallString(17, 10, 40, 120, "0044123", "202", "4711") + "08:05 17/03\r\n" +
        CallString(17, 11, 0, 30, "112", "201") + "\r\n";
    std::ofstream(raw_, std::ios::binary) << stream;
  }

  dbtest::TTempDatabase temp_;
  // Members are built in declaration order, so temp_ already exists when its folder is used here.
  std::filesystem::path raw_ = temp_.Folder() / "2026_03_17.txt";
  std::filesystem::path dump_ = temp_.Folder() / "dump";
};

TEST_F(CmdImportRawTest, StoresTheCallsOfARawFileAndChargesThemAsTheDatabaseSays) {
  // The noise goes to the invalid.txt file under --dump, so the test can read it back.
  const TRun run =
      Tool(temp_.Folder(), {"import-raw", "--db", temp_.Path(), "--dump", dump_.string(), raw_.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string invalid = ReadFile(dump_ / "invalid.txt");
  EXPECT_EQ(run.out, "3 calls stored\n" + std::to_string(invalid.size()) + " bytes written to " +
                         (dump_ / "invalid.txt").string() + "\n");
  // The noise, and nothing else; the clock stamp was taken as one.
  EXPECT_NE(invalid.find("line noise"), std::string::npos) << invalid;
  EXPECT_EQ(invalid.find("08:05"), std::string::npos) << invalid;

  // The day plus a time of day gives the DATETIME values expected, in the same text form the query
  // returns.
  const double day = *common::EncodeDate(2026, 3, 17);
  auto at = [&](int hour, int minute) {
    return db::AsString(db::TValue(day + *common::EncodeTime(hour, minute, 0)));
  };
  // The script prices the 0888 call at 1 and the 00 call at 3. The 112 call matches neither rule
  // and keeps NULL charge and VAT.
  EXPECT_EQ(Query(temp_.Params(), "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, "
                                  "EXT_CODE, PIN_CODE from CALL order by DATETIME"),
            (Rows{at(10, 30) + "|66|0888100001|1|0.2|201|\\N",
                  at(10, 40) + "|120|0044123|3|0.6|202|4711",
                  at(11, 0) + "|30|112|\\N|\\N|201|\\N"}));
  // Extension 201 had 50 and is charged 1 for its one priced call. Extension 202 is created by the
  // import and goes to -3.
  EXPECT_EQ(Query(temp_.Params(), "select CODE, NAME, MONEY_LEFT from EXTENSION order by CODE"),
            (Rows{"201|Sales|49", "202|Noname extension|-3"}));
  // PIN 4711 is created the same way as 202 and carries the same charge of 3.
  EXPECT_EQ(Query(temp_.Params(), "select CODE, NAME, MONEY_LEFT from PIN_CODE"),
            (Rows{"4711|Noname pin code|-3"}));
  // Settings are read, never written.
  EXPECT_EQ(Query(temp_.Params(), "select count(*) from INI"), (Rows{"1"}));
}

TEST_F(CmdImportRawTest, AScriptFilePricesInsteadOfTheStoredOneWithoutReplacingIt) {
  const std::filesystem::path script = temp_.Folder() / "flat.txt";
  // A script that sets rawcharge to 0.5 for every call, the 112 call included.
  std::ofstream(script, std::ios::binary) << "if then rawcharge = 0.5; endif";
  const Rows storedScript = Query(temp_.Params(), "select TEXT from SCRIPT");
  const TRun run = Tool(temp_.Folder(), {"import-raw", "--db", temp_.Path(), "--script",
                                         script.string(), "--dump", dump_.string(), raw_.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Query(temp_.Params(), "select RAW_CHARGE from CALL"), (Rows{"0.5", "0.5", "0.5"}));
  // Extension 201 has two calls, so 50 - 0.5 - 0.5 = 49. Extension 202 starts from 0 when created,
  // so its one call leaves -0.5.
  EXPECT_EQ(Query(temp_.Params(), "select CODE, MONEY_LEFT from EXTENSION order by CODE"),
            (Rows{"201|49", "202|-0.5"}));
  // The script file prices this run only; SCRIPT keeps its text.
  EXPECT_EQ(Query(temp_.Params(), "select TEXT from SCRIPT"), storedScript);
}

TEST_F(CmdImportRawTest, RefusesWhatItCannotUse) {
  struct TCase {
    std::vector<std::string> args;
    int status;
  };
  const std::string db = temp_.Path();
  // Without --db or without a raw file, the arguments are a usage error (2). An empty schema, a
  // missing raw file or a missing database fail as runs (1).
  const TCase cases[] = {
      {{"import-raw", raw_.string()}, 2},
      {{"import-raw", "--db", db}, 2},
      {{"import-raw", "--db", db, "--schema", "", raw_.string()}, 1},
      {{"import-raw", "--db", db, (temp_.Folder() / "missing.txt").string()}, 1},
      {{"import-raw", "--db", (temp_.Folder() / "missing.fdb").string(), raw_.string()}, 1},
  };
  for (const TCase& c : cases) {
    const TRun run = Tool(temp_.Folder(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Every refusal explains itself on standard error.
    EXPECT_NE(run.err, "");
  }
  // No refused run stored a call.
  EXPECT_EQ(Query(temp_.Params(), "select count(*) from CALL"), (Rows{"0"}));
}

}  // namespace
