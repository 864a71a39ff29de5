// Our Firebird layer against real database files.
#include "db/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Script.h"
#include "tests/db/TempDatabase.h"

namespace {

using db::TStatement;
using db::TTransaction;
using db::TValue;

TEST(NamedParams, TranslatesNamesOutsideQuotesAndComments) {
  struct TCase {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  const TCase cases[] = {
      {"insert into T (A, B) values (:A, :b_2)", "insert into T (A, B) values (?, ?)", {"A", "B_2"}},
      {"select ':NOT' from T where X = :X", "select ':NOT' from T where X = ?", {"X"}},
      {"select 'it''s :NOT' from T where \"Q:NOT\" = :Y", "select 'it''s :NOT' from T where \"Q:NOT\" = ?", {"Y"}},
      {"select 1 -- :NOT\nfrom T /* :NOT */ where A=:A or B=:a", "select 1 -- :NOT\nfrom T /* :NOT */ where A=? or B=?", {"A", "A"}},
      {"select 1 from T where A = :", "select 1 from T where A = :", {}},
  };
  for (const TCase& c : cases) {
    const db::TNamedSql named = db::TranslateNamedParams(c.sql);
    EXPECT_EQ(named.text, c.text) << c.sql;
    EXPECT_EQ(named.names, c.names) << c.sql;
  }
}

TEST(Script, SplitsAtTheTerminatorSetTermChanges) {
  const char* script =
      "/* header ; */\nCREATE TABLE A (X INT);\n"
      "INSERT INTO A VALUES (';');\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
      "SET TERM ; ^\n"
      "COMMIT;\n"
      "SELECT 1 FROM A";
  const std::vector<db::TScriptStatement> statements = db::SplitScript(script);
  ASSERT_EQ(statements.size(), 5u);
  EXPECT_EQ(statements[0].text, "CREATE TABLE A (X INT)");
  EXPECT_EQ(statements[0].line, 2);
  EXPECT_EQ(statements[1].text, "INSERT INTO A VALUES (';')");
  EXPECT_EQ(statements[2].text, "CREATE PROCEDURE P AS BEGIN EXIT; END");
  EXPECT_EQ(statements[2].line, 5);
  EXPECT_EQ(statements[3].text, "COMMIT");
  EXPECT_EQ(statements[4].text, "SELECT 1 FROM A");
}

class DatabaseTest : public ::testing::Test {
 protected:
  dbtest::TTempDatabase temp_;
  db::TDatabase db_ = temp_.Connect();
};

TEST_F(DatabaseTest, ValuesRoundTripThroughParametersAndColumns) {
  TTransaction tr(db_, db::kReadCommitted);
  db::ExecuteImmediate(tr,
                       "create table V (I integer, B bigint, D double precision, N numeric(9,2), "
                       "S varchar(20), C char(5), T blob sub_type text)");
  tr.Commit();
  tr.Start();
  const std::string longText(100000, 'x');
  struct TCase {
    TValue i, b, d, n, s, c, t;
  };
  const TCase cases[] = {
      {TValue(std::int64_t{-7}), TValue(std::int64_t{1} << 40), TValue(0.5), TValue(12.34),
       TValue(std::string("Ключ ü")), TValue(std::string("ab")), TValue(longText)},
      {TValue(), TValue(), TValue(), TValue(), TValue(), TValue(), TValue()},
      // The server converts texts to numbers and numbers to texts.
      {TValue(std::string("42")), TValue(std::int64_t{0}), TValue(std::string("2.25")),
       TValue(std::int64_t{3}), TValue(std::int64_t{15}), TValue(std::string("")),
       TValue(std::string(""))},
  };
  const TCase expected[] = {
      cases[0],
      cases[1],
      {TValue(std::int64_t{42}), TValue(std::int64_t{0}), TValue(2.25), TValue(3.0),
       TValue(std::string("15")), TValue(std::string("")), TValue(std::string(""))},
  };
  TStatement insert(tr, "insert into V values (:I, :B, :D, :N, :S, :C, :T)");
  TStatement select(tr, "select I, B, D, N, S, C, T from V where I is not distinct from :I");
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const TCase& c = cases[k];
    insert.Set("I", c.i).Set("B", c.b).Set("D", c.d).Set("N", c.n).Set("S", c.s).Set("C", c.c).Set(
        "T", c.t);
    insert.Execute();
    EXPECT_EQ(insert.RowsAffected(), 1);
    select.Set("I", c.i);
    select.Execute();
    ASSERT_TRUE(select.Fetch()) << k;
    const TCase& e = expected[k];
    EXPECT_EQ(select.Field("I"), e.i) << k;
    EXPECT_EQ(select.Field("b"), e.b) << k;
    EXPECT_EQ(select.Field("D"), e.d) << k;
    EXPECT_EQ(select.Field("N"), e.n) << k;
    EXPECT_EQ(select.Field("S"), e.s) << k;
    EXPECT_EQ(select.Field("C"), e.c) << k;
    EXPECT_EQ(select.Field("T"), e.t) << k;
    EXPECT_FALSE(select.Fetch()) << k;
  }
  EXPECT_THROW(insert.Set("NOPE", 1), std::invalid_argument);
}

// One prepared insert run with texts of growing length, nulls and kinds
// that change from run to run: each value arrives whole, and a text too
// long for its column is refused even when the message has room for it.
TEST_F(DatabaseTest, AStatementRunAgainAndAgainTakesEveryValueAsItComes) {
  TTransaction tr(db_, db::kReadCommitted);
  db::ExecuteImmediate(tr, "create table W (S varchar(3), I integer)");
  tr.Commit();
  tr.Start();
  TStatement insert(tr, "insert into W values (:S, :I)");
  struct TCase {
    TValue s, i;
    bool refused;
  };
  const TCase cases[] = {
      {TValue(std::string("ab")), TValue(std::int64_t{1}), false},
      {TValue(), TValue(std::int64_t{2}), false},
      {TValue(std::string("abc")), TValue(std::int64_t{3}), false},
      {TValue(std::string("abcd")), TValue(std::int64_t{4}), true},
      {TValue(std::string("жжж")), TValue(std::int64_t{5}), false},
      {TValue(std::string("жжжжжжж")), TValue(std::int64_t{6}), true},
      {TValue(std::int64_t{7}), TValue(std::string("7")), false},
      {TValue(std::string("y")), TValue(std::string("12")), false},
      {TValue(std::string("x")), TValue(8.0), false},
      {TValue(), TValue(), false},
  };
  for (const TCase& c : cases) {
    insert.Set("S", c.s).Set("I", c.i);
    if (c.refused) {
      EXPECT_THROW(insert.Execute(), db::TDbError) << db::AsString(c.s);
    } else {
      EXPECT_NO_THROW(insert.Execute()) << db::AsString(c.s);
    }
  }
  TStatement select(tr, "select S, I from W order by I nulls last");
  select.Execute();
  std::vector<std::string> rows;
  while (select.Fetch()) {
    rows.push_back((db::IsNull(select.Field(0)) ? "<null>" : db::AsString(select.Field(0))) + "|" +
                   (db::IsNull(select.Field(1)) ? "<null>" : db::AsString(select.Field(1))));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"ab|1", "<null>|2", "abc|3", "жжж|5", "7|7", "x|8", "y|12",
                                              "<null>|<null>"}));
}

// A record's key is 8 bytes of any value, blanks and non-UTF-8 bytes
// included: it must come back whole and find its row again.
TEST_F(DatabaseTest, RecordKeysRoundTripAsBytes) {
  TTransaction tr(db_, db::kReadCommitted);
  db::ExecuteImmediate(tr, "create table K (I integer)");
  tr.Commit();
  tr.Start();
  TStatement insert(tr, "insert into K values (:I)");
  for (int i = 0; i < 300; ++i) insert.Set("I", i).Execute();
  TStatement keys(tr, "select RDB$DB_KEY, I from K");
  TStatement byKey(tr, "update K set I = -I - 1 where RDB$DB_KEY = :K");
  keys.Execute();
  std::vector<std::string> seen;
  while (keys.Fetch()) {
    const std::string key = db::AsString(keys.Field(0));
    ASSERT_EQ(key.size(), 8u);
    seen.push_back(key);
  }
  for (const std::string& key : seen) {
    byKey.Set("K", key).Execute();
    EXPECT_EQ(byKey.RowsAffected(), 1);
  }
  TStatement positive(tr, "select count(*) from K where I >= 0");
  positive.Execute();
  ASSERT_TRUE(positive.Fetch());
  EXPECT_EQ(positive.Field(0), TValue(std::int64_t{0}));
}

TEST_F(DatabaseTest, DatesAndTimesArriveAsDayNumbers) {
  TTransaction tr(db_, db::kReadCommitted);
  TStatement s(tr,
               "select cast('2026-12-16 18:00:00' as timestamp), cast('1899-12-30' as date), "
               "cast('06:00:00' as time), cast('1858-11-17' as date) from RDB$DATABASE");
  s.Execute();
  ASSERT_TRUE(s.Fetch());
  const double expected = *common::EncodeDateTime({2026, 12, 16, 18, 0, 0, 0});
  EXPECT_EQ(s.Field(0), TValue(expected));
  EXPECT_EQ(s.Field(1), TValue(0.0));
  EXPECT_EQ(s.Field(2), TValue(0.25));
  EXPECT_EQ(s.Field(3), TValue(*common::EncodeDate(1858, 11, 17)));
}

TEST_F(DatabaseTest, ProcedureOutputsAndRowFetching) {
  TTransaction tr(db_, db::kReadCommitted);
  TStatement force(tr,
                   "execute procedure FORCE_EXTENSION(:ACODE, :ANAME, :AGROUP, :AMONEY_LEFT, "
                   ":AMONEY_LIMIT, :ARESET_INTERVAL, :ALAST_RESET)");
  for (const char* code : {"103", "101", "102"}) {
    force.Set("ACODE", code).Set("ANAME", "N").Set("AGROUP", "G").Set("AMONEY_LEFT", 5.0);
    force.Set("AMONEY_LIMIT", 10.0).Set("ARESET_INTERVAL", 7.0).Set("ALAST_RESET", 46000.0);
    force.Execute();
  }
  TStatement charge(tr, "execute procedure CHARGE_EXTENSION(:ACODE, :AAMOUNT)");
  charge.Set("ACODE", "101").Set("AAMOUNT", 5.0).Execute();
  ASSERT_EQ(charge.FieldCount(), 1);
  EXPECT_EQ(charge.FieldName(0), "RBLOCK");
  EXPECT_EQ(charge.Field("RBLOCK"), TValue(std::int64_t{1}));

  TStatement list(tr, "select CODE, MONEY_LEFT from EXTENSION order by CODE");
  list.Execute();
  std::vector<std::string> codes;
  std::vector<double> left;
  while (list.Fetch()) {
    codes.push_back(db::AsString(list.Field(0)));
    left.push_back(*db::AsDouble(list.Field("MONEY_LEFT")));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"101", "102", "103"}));
  EXPECT_EQ(left, (std::vector<double>{0, 5, 5}));
}

TEST_F(DatabaseTest, TransactionsRollBackUnlessCommittedAndIsolateAsAsked) {
  db::TDatabase other = temp_.Connect();
  auto count = [](TTransaction& tr) {
    TStatement s(tr, "select count(*) from COMMAND");
    s.Execute();
    EXPECT_TRUE(s.Fetch());
    return *db::AsInteger(s.Field(0));
  };
  {
    TTransaction tr(db_, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into COMMAND values ('lost')");
  }  // destroyed without a commit
  TTransaction snapshot(other, db::kSnapshot);
  TTransaction readCommitted(other, db::kReadCommitted);
  EXPECT_EQ(count(snapshot), 0);

  TTransaction writer(db_, db::kReadCommitted);
  TStatement insert(writer, "insert into COMMAND (COMMAND) values (:COMMAND)");
  insert.Set("COMMAND", "a101").Execute();
  writer.CommitRetaining();
  insert.Set("COMMAND", "b101").Execute();  // the same transaction object goes on
  writer.Commit();
  EXPECT_FALSE(writer.IsActive());

  EXPECT_EQ(count(readCommitted), 2);
  EXPECT_EQ(count(snapshot), 0);  // a snapshot keeps its view

  // A "nowait" transaction meets another's uncommitted change at once.
  db::ExecuteImmediate(readCommitted, "update COMMAND set COMMAND = 'c101' where COMMAND = 'a101'");
  TTransaction late(db_, db::kReadCommitted);
  try {
    db::ExecuteImmediate(late, "delete from COMMAND where COMMAND = 'a101'");
    FAIL() << "no conflict";
  } catch (const db::TDbError& error) {
    EXPECT_TRUE(error.IsUpdateConflict()) << error.what();
  }
}

TEST_F(DatabaseTest, ACursorOutlivingItsTransactionAndAttachmentIsHarmless) {
  db::TDatabase other = temp_.Connect();
  TTransaction tr(other, db::kReadCommitted);
  TStatement s(tr, "select NAME from GROUPS union all select 'x' from RDB$DATABASE");
  s.Execute();
  ASSERT_TRUE(s.Fetch());
  tr.Commit();
  EXPECT_THROW(s.Fetch(), db::TDbError);
  EXPECT_THROW(s.Execute(), db::TDbError);  // no transaction to run in
  tr.Start();
  s.Execute();
  ASSERT_TRUE(s.Fetch());
  tr.Commit();
  other.Close();
}  // s goes last

TEST_F(DatabaseTest, ErrorsCarryTheServersText) {
  TTransaction tr(db_, db::kReadCommitted);
  try {
    TStatement s(tr, "select NOPE from CALL");
    s.Execute();
    FAIL() << "no error";
  } catch (const db::TDbError& error) {
    EXPECT_NE(std::string(error.what()).find("Column unknown"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("NOPE"), std::string::npos) << error.what();
  }
  EXPECT_THROW(db::TDatabase({(temp_.Folder() / "missing.fdb").string(), "DIALTROVE", ""}),
               db::TDbError);
  EXPECT_THROW(db::TDatabase::Create(temp_.Params()), db::TDbError);  // exists already
}

TEST_F(DatabaseTest, PlanShowsTheIndexServingDateRanges) {
  TTransaction tr(db_, db::kReadCommitted);
  const char* columns[] = {"DATETIME", "START_DATETIME"};
  const char* indexes[] = {"IX_CALL_DATETIME", "IX_CALL_START_DATETIME"};
  for (int k = 0; k < 2; ++k) {
    TStatement s(tr, std::string("select * from CALL where ") + columns[k] +
                         " between 46000.25 and 46001.75");
    EXPECT_EQ(s.Plan(), std::string("PLAN (CALL INDEX (") + indexes[k] + "))");
  }
}

}  // namespace

namespace {

TEST_F(DatabaseTest, PositionalBlocksKeepTheirOwnNamesAndBulkOptionsHold) {
  // A PSQL block refers to its inputs as :name; the text goes as it stands.
  db::TTransactionParams noUndo = db::kReadCommitted;
  noUndo.noAutoUndo = true;
  {
    TTransaction tr(db_, noUndo);
    TStatement block(tr,
                     "execute block (A varchar(20) = ?, B varchar(20) = ?) as begin "
                     "insert into COMMAND (COMMAND) values (:A); insert into COMMAND (COMMAND) values (:B); end",
                     2);
    block.SetAt(0, TValue(std::string("a1"))).SetAt(1, TValue(std::string("b2"))).Execute();
    EXPECT_THROW(block.SetAt(2, TValue()), std::out_of_range);
    // Without the undo log, a rollback still leaves nothing behind.
    tr.Rollback();
  }
  auto commands = [&] {
    TTransaction tr(db_, db::kReadCommitted);
    TStatement s(tr, "select count(*) from COMMAND where COMMAND in ('a1', 'b2')");
    s.Execute();
    s.Fetch();
    return *db::AsInteger(s.Field(0));
  };
  EXPECT_EQ(commands(), 0);
  {
    TTransaction tr(db_, noUndo);
    TStatement block(tr, "execute block (A varchar(20) = ?) as begin insert into COMMAND (COMMAND) values (:A); end", 1);
    block.SetAt(0, TValue(std::string("a1"))).Execute();
    tr.Commit();
  }
  EXPECT_EQ(commands(), 1);

  // The page cache asked for is this attachment's own.
  db::TConnectParams bulkParams = temp_.Params();
  bulkParams.pageBuffers = 3000;
  db::TDatabase bulk(bulkParams);
  TTransaction tr(bulk, db::kReadCommitted);
  TStatement buffers(tr, "select MON$PAGE_BUFFERS from MON$DATABASE");
  buffers.Execute();
  ASSERT_TRUE(buffers.Fetch());
  EXPECT_EQ(db::AsInteger(buffers.Field(0)), 3000);
  buffers.Close();
  tr.Commit();
  bulk.CancelOperation();  // nothing running: harmless
  EXPECT_TRUE(bulk.IsOpen());
}

}  // namespace

namespace {

// gfix on the test's database, as the server's administrator; its exit code.
int Gfix(const std::string& database, std::vector<std::string> arguments) {
  std::string command = "gfix -user SYSDBA";
  for (const std::string& argument : arguments) command += " " + argument;
  command += " '" + database + "' 2>&1";
  return std::system(command.c_str());
}

}  // namespace

// The database shut down under a live attachment and brought back: the work
// in hand fails with a transient error, each next transaction tries a new
// attachment, and the old statements and transactions are renewed on it.
TEST_F(DatabaseTest, ADatabaseThatGoesAwayIsAttachedAgainWhenItIsBack) {
  TTransaction tr(db_, db::kReadCommitted);
  TStatement insert(tr, "insert into INI (INI_SECTION, INI_KEY, INI_VALUE) values (:S, :K, 'v')");
  TStatement count(tr, "select count(*) from INI where INI_SECTION = 'Outage'");
  insert.Set("S", "Outage").Set("K", "before").Execute();
  tr.Commit();

  ASSERT_EQ(Gfix(temp_.Params().database, {"-shut", "full", "-force", "0"}), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      tr.Start();
      insert.Set("K", "during").Execute();
      FAIL() << "the shut-down database took a row";
    } catch (const db::TDbError& error) {
      EXPECT_TRUE(error.IsConnectionLost()) << error.what();
      EXPECT_TRUE(error.IsTransient()) << error.what();
    }
    EXPECT_FALSE(tr.IsActive());
  }
  ASSERT_EQ(Gfix(temp_.Params().database, {"-online"}), 0);

  tr.Start();
  insert.Set("K", "after").Execute();
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(db::AsInteger(count.Field(0)), 2);
  tr.Commit();
  EXPECT_GT(db_.Generation(), 0u);
}

// What the work did wrong is never taken for a database that is away.
TEST_F(DatabaseTest, ErrorsOfTheWorkItselfAreNotTransientAndLockConflictsAre) {
  TTransaction tr(db_, db::kReadCommitted);
  const char* const ownFaults[] = {
      "select NOPE from CALL",
      "insert into INI (INI_SECTION, INI_KEY, INI_VALUE) values (null, 'k', 'v')",
      "insert into CALL (DATETIME, TEL_NUMBER) values (1, '123456789012345678901234567890')",
      "select cast('x' as integer) from RDB$DATABASE",
  };
  for (const char* sql : ownFaults) {
    try {
      TStatement s(tr, sql);
      s.Execute();
      if (s.FieldCount() > 0) s.Fetch();
      ADD_FAILURE() << "no error: " << sql;
    } catch (const db::TDbError& error) {
      EXPECT_FALSE(error.IsTransient()) << sql << ": " << error.what();
    }
  }
  tr.Rollback();

  // One writer holds a row; another, not waiting, is told to come back later.
  db::TDatabase other = temp_.Connect();
  TTransaction holder(db_, db::kReadCommitted);
  db::ExecuteImmediate(holder, "insert into INI (INI_SECTION, INI_KEY, INI_VALUE) values ('L', 'k', 'v')");
  holder.Commit();
  holder.Start();
  db::ExecuteImmediate(holder, "update INI set INI_VALUE = 'w' where INI_SECTION = 'L'");
  TTransaction second(other, db::kReadCommitted);
  try {
    db::ExecuteImmediate(second, "update INI set INI_VALUE = 'x' where INI_SECTION = 'L'");
    ADD_FAILURE() << "no conflict";
  } catch (const db::TDbError& error) {
    EXPECT_TRUE(error.IsTransient()) << error.what();
    EXPECT_FALSE(error.IsConnectionLost()) << error.what();
  }
}
