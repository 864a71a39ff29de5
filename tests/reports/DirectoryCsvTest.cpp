// CSV transfer of the directory on a real database.
#include "reports/DirectoryCsv.h"

#include <gtest/gtest.h>

#include "tests/reports/DirectoryFixture.h"

namespace {

using directorytest::Scalar;
using reports::TDirectoryKind;

// Every test starts from a fresh temporary database holding the fixture's groups, extensions, PIN
// codes and call, so no test sees another test's imports.
class DirectoryCsv : public ::testing::Test {
 protected:
  DirectoryCsv() { directorytest::FillDirectory(database_); }
  // Every row of the table with every column, to see that nothing changed.
  std::string Dump(const std::string& table) {
    // The whole table is read in one read-committed transaction, ordered by CODE, so two dumps are
    // equal only when every row and every listed column is unchanged.
    db::TTransaction transaction(database_, db::kReadCommitted);
    db::TStatement select(transaction, "select CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, RESET_INTERVAL,"
                                       " LAST_RESET from " + table + " order by CODE");
    select.Execute();
    std::string dump;
    while (select.Fetch()) {
      for (int i = 0; i < select.FieldCount(); ++i) dump += db::AsString(select.Field(i)) + "|";
      dump += "\n";
    }
    transaction.Commit();
    // The group names are appended so that an import which created a group before failing would
    // also change the dump.
    return dump + Scalar(database_, "select list(NAME) from GROUPS");
  }

  // temp_ is declared before database_, so it is built first and database_'s initializer connects
  // to a database that already exists; swapping the two would connect through an unbuilt member.
  dbtest::TTempDatabase temp_;
  db::TDatabase database_ = temp_.Connect();
};

TEST_F(DirectoryCsv, ExportsAHeaderAndOneRowPerCode) {
  // Only extensions are exported, ordered by code, with CRLF line ends; money limit comes before
  // money left, so 101, stored with 5 left of a limit of 10, becomes "10,5".
  EXPECT_EQ(reports::FormatDirectoryCsv(reports::ReadDirectory(database_, TDirectoryKind::kExtensions)),
            "code,name,group,money limit,money left,reset interval\r\n"
            "101,Reception,Office,10,5,7\r\n"
            "102,Accounts,Office,10,10,7\r\n"
            "201,Sales desk,Sales,0,0,7\r\n");
}

TEST_F(DirectoryCsv, ImportUpdatesAndAddsInOneGoAndRoundTrips) {
  // The header differs from the exported one in letter case, starts with a UTF-8 byte order mark
  // and is followed by a blank last line; the import accepts all three, and quoted cells may hold
  // commas and doubled quotes.
  const std::string csv =
      "\xEF\xBB\xBF" "Code,Name,Group,Money limit,Money left,Reset interval\r\n"
      "102,\"Accounts, 2nd floor\",Office,20,15.5,0.5\r\n"
      "5001,\"The \"\"new\"\" one\",Warehouse,5,5,30\r\n"
      "\r\n";
  // The last argument is the time given to rows the import adds.
  const reports::TDirectoryImport result =
      reports::ImportDirectory(database_, TDirectoryKind::kPinCodes, csv, 46000.25);
  // Among PIN codes 102 is new, while 5001 is updated in place.
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(result.updated, 1);
  // 5001 existed as a PIN code; 102 did not.
  EXPECT_EQ(Scalar(database_, "select NAME || '|' || GROUP_NAME || '|' || LAST_RESET from PIN_CODE where CODE = '5001'"),
            Scalar(database_, "select 'The \"new\" one|Warehouse|' || cast(45999.5 as double precision) from RDB$DATABASE"));
  EXPECT_EQ(Scalar(database_, "select NAME from PIN_CODE where CODE = '102'"), "Accounts, 2nd floor");
  // The added 102 takes the passed time 46000.25 as LAST_RESET, while the updated 5001 keeps its
  // stored 45999.5.
  EXPECT_EQ(Scalar(database_, "select LAST_RESET from PIN_CODE where CODE = '102'"), "46000.25");
  // An added row gets COR -1.
  EXPECT_EQ(Scalar(database_, "select COR from PIN_CODE where CODE = '102'"), "-1");
  // The calls of 5001 follow its new name and group.
  EXPECT_EQ(Scalar(database_, "select PIN_NAME || '|' || PIN_GROUP from CALL"), "The \"new\" one|Warehouse");

  // Export, then import the export into another database: the same rows.
  const std::string exported =
      reports::FormatDirectoryCsv(reports::ReadDirectory(database_, TDirectoryKind::kPinCodes));
  // The fixture never fills this second database, so all four exported PIN codes (102, 5001, 5002,
  // 6001) are added there.
  dbtest::TTempDatabase second;
  db::TDatabase other = second.Connect();
  EXPECT_EQ(reports::ImportDirectory(other, TDirectoryKind::kPinCodes, exported, 46000).added, 4);
  // Exporting the second database gives exactly the same text, so the format and the import lose
  // nothing of the exported columns.
  EXPECT_EQ(reports::FormatDirectoryCsv(reports::ReadDirectory(other, TDirectoryKind::kPinCodes)), exported);
  // Rows sort by code as text, so index 1 is 5001, right after 102; its name comes back with the
  // doubled quotes undone.
  EXPECT_EQ(reports::ParseDirectoryCsv(exported)[1].name, "The \"new\" one");
}

TEST_F(DirectoryCsv, TextsASpreadsheetWouldRunAsFormulasAreMarkedAndReadBack) {
  // The seven values fill each row in member order; the three numbers appear in the file as
  // 10,5,7.
  std::vector<reports::TDirectoryCsvRow> rows(4);
  const char* names[] = {"=HYPERLINK(\"x\")", "'quoted", "+1", "plain"};
  for (int i = 0; i < 4; ++i) {
    rows[i] = {std::to_string(100 + i), names[i], "-Group", 10, 5, 7, 0};
  }
  const std::string csv = reports::FormatDirectoryCsv(rows);
  // A cell starting with a formula character is written with a leading apostrophe, and quoted when
  // it holds quotes; the group "-Group" gets the same mark.
  EXPECT_NE(csv.find("100,\"'=HYPERLINK(\"\"x\"\")\",'-Group,"), std::string::npos) << csv;
  // A text that already starts with an apostrophe gets a second one, so reading back strips
  // exactly one and "'quoted" survives.
  EXPECT_NE(csv.find("101,''quoted,"), std::string::npos) << csv;
  // Parsing removes the mark again, so every name and group equals what was formatted.
  const std::vector<reports::TDirectoryCsvRow> back = reports::ParseDirectoryCsv(csv);
  ASSERT_EQ(back.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].name, names[i]);
    EXPECT_EQ(back[i].group, "-Group");
  }
}

TEST_F(DirectoryCsv, ABadRowRejectsTheWholeFileWithItsLine) {
  const std::string header = "code,name,group,money limit,money left,reset interval\n";
  const std::string good = "102,Changed,Office,10,5,7\n999,New one,Office,1,1,1\n";
  struct TCase {
    std::string text;
    int line;
    const char* reason;
  };
  const TCase cases[] = {
      {"code,name\n" + good, 1, "the header row must be"},
      {header + good + "103,Short,Office,1,1\n", 4, "6 fields expected, 5 found"},
      {header + good + "103,Bad money,Office,ten,1,1\n", 4, "\"ten\" is not a number"},
      {header + good + ",No code,Office,1,1,1\n", 4, "the code is empty"},
      {header + good + "1234567890123,Long code,Office,1,1,1\n", 4, "longer than 12 characters"},
      {header + "\r\n\n" + good + "104,Bad,Office,1,2,1\n", 6, "more money left than its limit"},
      {header + good + "103,\"Two\nlines\",Office,1,1,1\n", 4, "not closed on its line"},
      {header + good + "103,Tab\tand\x01,Office,1,1,1\n", 4, "a control character (0x01)"},
      {header + good + "105,Zero,Office,1,1,0\n", 4, "reset interval"},
      {header + good + "102,Twice,Office,1,1,1\n", 4, "appears twice"},
      {header + good + "106,\"unclosed,Office,1,1,1\n", 4, "not closed"},
      {header + good + "107,Too long group,Gggggggggggggggggggggggggggggggggggggggggggggggggggg,1,1,1\n", 4,
       "longer than 50 characters"},
  };
  // Taken once before the loop; after each refused file the table and the group list must match
  // this dump exactly.
  const std::string before = Dump("EXTENSION");
  for (const TCase& c : cases) {
    try {
      // The good rows would change 102 and add 999, so an unchanged dump shows the whole file is
      // refused, not just its bad line.
      reports::ImportDirectory(database_, TDirectoryKind::kExtensions, c.text, 46000);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const reports::TDirectoryCsvError& error) {
      EXPECT_EQ(error.Line(), c.line) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_EQ(Dump("EXTENSION"), before) << c.text;
  }
}

TEST_F(DirectoryCsv, ARowTheDatabaseRefusesRollsBackTheRowsBeforeIt) {
  const std::string before = Dump("EXTENSION");
  // The name and group fit the file's checks; the second row collides with
  // another user's uncommitted change of 101.
  db::TDatabase other = temp_.Connect();
  // This transaction stays open and uncommitted, holding its change of 101, until the rollback
  // below.
  db::TTransaction pending(other, db::kReadCommitted);
  db::ExecuteImmediate(pending, "update EXTENSION set NAME = 'Busy' where CODE = '101'");
  try {
    reports::ImportDirectory(database_, TDirectoryKind::kExtensions,
                             "code,name,group,money limit,money left,reset interval\n"
                             "102,Changed,New group,10,5,7\n"
                             "101,Mine,Office,10,5,7\n",
                             46000);
    ADD_FAILURE() << "accepted";
  } catch (const reports::TDirectoryCsvError& error) {
    EXPECT_EQ(error.Line(), 3);
    EXPECT_NE(std::string(error.what()).find("Database error with message:"), std::string::npos);
  }
  // The other connection's change is dropped before the dump, so the comparison sees only
  // committed data.
  pending.Rollback();
  // The dump includes the group names, so a "New group" left behind by the first row would show
  // here.
  EXPECT_EQ(Dump("EXTENSION"), before);
}

}  // namespace
