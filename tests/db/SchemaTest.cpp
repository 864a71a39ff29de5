// What the program relies on the database to do: the directory columns of
// CALL, registration, references, keys, limits and the initial rows.
#include <gtest/gtest.h>

#include <string>

#include "db/Database.h"
#include "tests/db/TempDatabase.h"

namespace {

using db::TStatement;
using db::TTransaction;
using db::TValue;

// Wraps a C string as a text value, so a name given through it differs from TValue(), which Force
// passes when the name is to be null.
TValue Text(const char* text) { return TValue(std::string(text)); }

// The two directories share their rules; each case runs on both.
struct TDirectory {
  // Name of the directory table that Directory, Exec and the count queries read and write.
  const char* table;
  // Names of the three stored procedures the tests run with "execute procedure": one registers a
  // code, one charges it, one resets its money.
  const char* force;
  const char* charge;
  const char* reset;
  // Column names in CALL for the code, the copied name and the copied group, spliced into SQL as
  // they stand.
  const char* codeColumn;   // in CALL
  const char* nameColumn;
  const char* groupColumn;
};
// Each entry is one parameter value, so every TEST_P runs once per directory; the name generator
// at the instantiation uses the table name, so each table name must be unique and usable as a test
// name.
const TDirectory kDirectories[] = {
    {"EXTENSION", "FORCE_EXTENSION", "CHARGE_EXTENSION", "RESET_EXTENSION", "EXT_CODE", "EXT_NAME",
     "EXT_GROUP"},
    {"PIN_CODE", "FORCE_PIN_CODE", "CHARGE_PIN_CODE", "RESET_PIN_CODE", "PIN_CODE", "PIN_NAME",
     "PIN_GROUP"},
};

// Every helper builds its SQL from GetParam(), so one test body checks both directories with the
// same expectations.
class SchemaTest : public ::testing::TestWithParam<TDirectory> {
 protected:
  // The defaults (left 0, limit 100) and the fixed interval 7 and last reset 46000.5 are the
  // values the expected rows spell out as "0|100|7|46000.5".
  void Force(const char* code, const TValue& name, const char* group, double left = 0,
             double limit = 100) {
    TStatement s(tr_, std::string("execute procedure ") + GetParam().force +
                          " (:ACODE, :ANAME, :AGROUP, :AMONEY_LEFT, :AMONEY_LIMIT, "
                          ":ARESET_INTERVAL, :ALAST_RESET)");
    s.Set("ACODE", code).Set("ANAME", name).Set("AGROUP", group).Set("AMONEY_LEFT", left);
    s.Set("AMONEY_LIMIT", limit).Set("ARESET_INTERVAL", 7.0).Set("ALAST_RESET", 46000.5);
    s.Execute();
  }
  void Exec(const std::string& sql) { db::ExecuteImmediate(tr_, sql); }
  // Only DATETIME, a 60 second DURATION and the code column are given; the name and group columns
  // of CALL are left to the database to fill.
  void InsertCall(const char* code, double dateTime = 46001.5) {
    TStatement s(tr_, std::string("insert into CALL (DATETIME, DURATION, ") +
                          GetParam().codeColumn + ") values (:DATETIME, 60, :CODE)");
    s.Set("DATETIME", dateTime).Set("CODE", code).Execute();
  }
  // The values of one row, texts as stored, null as \N.
  std::string Row(const std::string& sql) {
    TStatement s(tr_, sql);
    s.Execute();
    // "(none)" marks a missing row, so it cannot be confused with a row holding one null ("\N") or
    // one empty text ("").
    if (!s.Fetch()) return "(none)";
    std::string row;
    for (int i = 0; i < s.FieldCount(); ++i) {
      // Fields are joined by '|'; a null field becomes "\N" while an empty text stays empty, so
      // the two can be told apart in the expected strings.
      row += (i ? "|" : "") + (db::IsNull(s.Field(i)) ? std::string("\\N") : db::AsString(s.Field(i)));
    }
    return row;
  }
  // The six columns come in the order of Force's arguments; the code is pasted into the SQL
  // between quotes, so test codes must not contain a quote.
  std::string Directory(const char* code) {
    return Row(std::string("select NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL, "
                           "LAST_RESET from ") +
               GetParam().table + " where CODE = '" + code + "'");
  }
  // Reads the first CALL row that has this directory's code; the tests insert only one such call,
  // so it is that call.
  std::string CallColumns() {
    const TDirectory& d = GetParam();
    return Row(std::string("select ") + d.nameColumn + ", " + d.groupColumn + " from CALL where " +
               d.codeColumn + " is not null");
  }

  // Declared before db_ and tr_, so the database file exists before they connect and is removed
  // only after they are destroyed.
  dbtest::TTempDatabase temp_;
  db::TDatabase db_ = temp_.Connect();
  TTransaction tr_{db_, db::kReadCommitted};
};

TEST_P(SchemaTest, ForceRegistersAMissingCodeWithItsGroupAndLeavesAnExistingOne) {
  Force("215", Text("Noname"), "<New>");
  // The directory row holds exactly the arguments of the first call.
  EXPECT_EQ(Directory("215"), "Noname|<New>|0|100|7|46000.5");
  EXPECT_EQ(Row("select NAME from GROUPS"), "<New>");

  // Different name, group and money for an existing code change nothing and create no second
  // group.
  Force("215", Text("Other"), "Elsewhere", 5, 50);
  EXPECT_EQ(Directory("215"), "Noname|<New>|0|100|7|46000.5");
  EXPECT_EQ(Row("select count(*) from GROUPS"), "1");

  Force("216", TValue(), "<New>");  // a null name is allowed
  // The empty first field, rather than "\N", means a null name argument is stored as a non-null
  // value.
  EXPECT_EQ(Directory("216"), "|<New>|0|100|7|46000.5");
  EXPECT_EQ(Row("select count(*) from GROUPS"), "1");
}

TEST_P(SchemaTest, CallColumnsFollowTheDirectory) {
  Force("215", Text("Noname"), "<New>");
  InsertCall("215");
  EXPECT_EQ(CallColumns(), "Noname|<New>");

  const std::string table = GetParam().table;
  // Renaming the directory entry shows up in the CALL row already inserted.
  Exec("update " + table + " set NAME = 'Maria' where CODE = '215'");
  EXPECT_EQ(CallColumns(), "Maria|<New>");

  Exec("insert into GROUPS (NAME) values ('Sales')");
  Exec("update " + table + " set GROUP_NAME = 'Sales' where CODE = '215'");
  EXPECT_EQ(CallColumns(), "Maria|Sales");

  // Renaming a group reaches both the directory row and the call that copied it.
  Exec("update GROUPS set NAME = 'Marketing' where NAME = 'Sales'");
  EXPECT_EQ(CallColumns(), "Maria|Marketing");
  EXPECT_EQ(Row("select GROUP_NAME from " + table + " where CODE = '215'"), "Marketing");

  // Nothing else can make them differ.
  Exec(std::string("update CALL set ") + GetParam().nameColumn + " = 'Forged'");
  // A direct update of CALL's name column leaves the value taken from the directory.
  EXPECT_EQ(CallColumns(), "Maria|Marketing");

  // The old group is free of calls now and can go.
  Exec("delete from GROUPS where NAME = '<New>'");
  tr_.Commit();
}

// A call with neither code has both copied columns null, not empty.
TEST_P(SchemaTest, ACallWithoutTheCodeHasNoNameOrGroup) {
  Exec("insert into CALL (DATETIME) values (46001.5)");
  const TDirectory& d = GetParam();
  EXPECT_EQ(Row(std::string("select ") + d.nameColumn + ", " + d.groupColumn + " from CALL"),
            "\\N|\\N");
}

TEST_P(SchemaTest, ReferencesProtectTheDirectory) {
  Force("215", Text("Used"), "G");
  Force("216", Text("Unused"), "G");
  InsertCall("215");
  const std::string table = GetParam().table;
  // Deleting a code that a call refers to fails, as do a call with an unregistered code and
  // deleting a group still in use; only the unreferenced code 216 can be removed.
  EXPECT_THROW(Exec("delete from " + table + " where CODE = '215'"), db::TDbError);
  EXPECT_THROW(InsertCall("999"), db::TDbError);  // not in the directory
  EXPECT_THROW(Exec("delete from GROUPS where NAME = 'G'"), db::TDbError);
  Exec("delete from " + table + " where CODE = '216'");
  EXPECT_EQ(Row("select count(*) from " + table), "1");
}

// The cases show the rule: a charge reports RBLOCK 1 when the limit is non-zero and the money left
// after it is zero or less, e.g. limit 100, left 10, amount 25 gives -15 and 1; a reset restores
// MONEY_LEFT to the limit and reports UNBLOCK with the same value the charge reported.
TEST_P(SchemaTest, ChargeAndResetFollowTheLimitRules) {
  struct TCase {
    double limit, left, amount;
    int block;         // RBLOCK of the charge
    double leftAfter;  // money left after it
    int unblock;       // UNBLOCK of the following reset
  };
  const TCase cases[] = {
      {100, 50, 20, 0, 30, 0},      // money remains
      {100, 50, 50, 1, 0, 1},       // exactly used up
      {100, 10, 25, 1, -15, 1},     // overdrawn
      {100, -15, 5, 1, -20, 1},     // charged again while the block is pending
      {0, 0, 25, 0, -25, 0},        // unmanaged: never blocked nor unblocked
      {100, 50, 0, 0, 50, 0},
  };
  const TDirectory& d = GetParam();
  int n = 0;
  for (const TCase& c : cases) {
    // Codes "1" to "6" give each case a row of its own, so cases do not affect each other.
    const std::string code = std::to_string(++n);
    Force(code.c_str(), Text("X"), "G", c.left, c.limit);
    TStatement charge(tr_, std::string("execute procedure ") + d.charge + " (:ACODE, :AAMOUNT)");
    charge.Set("ACODE", code).Set("AAMOUNT", c.amount).Execute();
    EXPECT_EQ(charge.Field("RBLOCK"), TValue(std::int64_t{c.block})) << n;
    // The expected money is formatted through the same AsString path as the stored value, so only
    // the number has to match.
    EXPECT_EQ(Row(std::string("select MONEY_LEFT from ") + d.table + " where CODE = '" + code + "'"),
              db::AsString(TValue(c.leftAfter)))
        << n;

    TStatement reset(tr_, std::string("execute procedure ") + d.reset + " (:ACODE, :ALAST_RESET)");
    reset.Set("ACODE", code).Set("ALAST_RESET", 46010.25).Execute();
    EXPECT_EQ(reset.Field("UNBLOCK"), TValue(std::int64_t{c.unblock})) << n;
    EXPECT_EQ(Row(std::string("select MONEY_LEFT, LAST_RESET from ") + d.table +
                  " where CODE = '" + code + "'"),
              db::AsString(TValue(c.limit)) + "|46010.25")
        << n;
  }
  // An unknown code is neither charged nor reported.
  TStatement charge(tr_, std::string("execute procedure ") + d.charge + " ('none', 5)");
  charge.Execute();
  // An unknown code returns 0 in the first output field instead of raising an error.
  EXPECT_EQ(charge.Field(0), TValue(std::int64_t{0}));
}

// Test names end in EXTENSION and PIN_CODE after the table each case runs on.
INSTANTIATE_TEST_SUITE_P(Directories, SchemaTest, ::testing::ValuesIn(kDirectories),
                         [](const auto& p) { return std::string(p.param.table); });

class NewDatabaseTest : public ::testing::Test {
 protected:
  std::string Row(const std::string& sql) {
    TStatement s(tr_, sql);
    s.Execute();
    if (!s.Fetch()) return "(none)";
    std::string row;
    for (int i = 0; i < s.FieldCount(); ++i) {
      row += (i ? "|" : "") + (db::IsNull(s.Field(i)) ? std::string("\\N") : db::AsString(s.Field(i)));
    }
    return row;
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase db_ = temp_.Connect();
  TTransaction tr_{db_, db::kReadCommitted};
};

// A pin code added directly and one added by FORCE_PIN_CODE both get COR and OLDCOR -1 and a
// non-null empty FULL_CODE.
TEST_F(NewDatabaseTest, NewPinCodesAreNotYetKnownToThePbx) {
  db::ExecuteImmediate(tr_, "insert into GROUPS values ('G')");
  // As the directory window adds one: without the terminal columns.
  db::ExecuteImmediate(tr_,
                       "insert into PIN_CODE (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                       "RESET_INTERVAL, LAST_RESET) values ('1234', 'John', 'G', 10, 10, 7, 46000)");
  db::ExecuteImmediate(tr_,
                       "execute procedure FORCE_PIN_CODE ('5678', 'Noname pin code', 'G', 0, 100, "
                       "7, 46000)");
  EXPECT_EQ(Row("select COR, OLDCOR, FULL_CODE from PIN_CODE where CODE = '1234'"), "-1|-1|");
  EXPECT_EQ(Row("select COR, OLDCOR, FULL_CODE from PIN_CODE where CODE = '5678'"), "-1|-1|");
}

TEST_F(NewDatabaseTest, StartsWithAnEmptyTariffScriptAndForcedWrites) {
  EXPECT_EQ(Row("select MON$FORCED_WRITES, MON$SQL_DIALECT from MON$DATABASE"), "1|3");
  // Exactly one SCRIPT row, named Tariff, with empty text.
  EXPECT_EQ(Row("select count(*), min(NAME), min(char_length(TEXT)) from SCRIPT"), "1|Tariff|0");
  EXPECT_EQ(Row("select count(*) from INI"), "0");
  EXPECT_EQ(Row("select count(*) from CALL"), "0");
}

TEST_F(NewDatabaseTest, ComputedColumns) {
  db::ExecuteImmediate(tr_, "insert into CALL (DATETIME, DURATION, RAW_CHARGE, VAT) "
                            "values (46001.5, 8640, 1.25, 0.25)");
  db::ExecuteImmediate(tr_, "insert into CALL (DATETIME, TEL_NUMBER) values (46002.5, 'nodur')");
  // DURATION is in seconds against a day-based DATETIME: 8640 s is 0.1 day, so START_DATETIME is
  // 46001.5 - 0.1 = 46001.4, and CHARGE is 1.25 + 0.25 = 1.5; the row without DURATION starts at
  // its DATETIME and, with no RAW_CHARGE or VAT, has a null CHARGE.
  EXPECT_EQ(Row("select START_DATETIME, CHARGE from CALL where DURATION = 8640"), "46001.4|1.5");
  EXPECT_EQ(Row("select START_DATETIME, CHARGE from CALL where TEL_NUMBER = 'nodur'"),
            "46002.5|\\N");
  // Both ends of a call select by range.
  EXPECT_EQ(Row("select count(*) from CALL where START_DATETIME between 46001.39 and 46001.41"), "1");
}

TEST_F(NewDatabaseTest, KeysRejectDuplicates) {
  const char* archive =
      "insert into ARCHIVE (CREATED, COMMENT, CHECKSUM, FILE_SIZE, FROM_DATE, TO_DATE, "
      "CALL_COUNT, DURATION) values (46000, 'c', :CHECKSUM, 1, 1, 2, 0, 0)";
  // One prepared statement is reused with a new CHECKSUM each time; the two accepted values differ
  // only in their last character.
  TStatement insert(tr_, archive);
  insert.Set("CHECKSUM", "ABCDEFGHIJKLMNOPQRSTUVWXY").Execute();
  insert.Set("CHECKSUM", "ABCDEFGHIJKLMNOPQRSTUVWXZ").Execute();
  EXPECT_THROW(insert.Set("CHECKSUM", "ABCDEFGHIJKLMNOPQRSTUVWXY").Execute(), db::TDbError);
  // Only the first row comes back, the lowest of the two stored checksums.
  EXPECT_EQ(Row("select CHECKSUM from ARCHIVE order by CHECKSUM"), "ABCDEFGHIJKLMNOPQRSTUVWXY");

  db::ExecuteImmediate(tr_, "insert into INI values ('Receiver', 'socket_info', 'a')");
  // Keys differing only in letter case are separate rows, while the repeat of the first section
  // and name is refused though its value differs.
  db::ExecuteImmediate(tr_, "insert into INI values ('Receiver', 'Socket_info', 'b')");
  EXPECT_THROW(db::ExecuteImmediate(tr_, "insert into INI values ('Receiver', 'socket_info', 'c')"),
               db::TDbError);
}

}  // namespace
