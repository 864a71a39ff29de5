// dialtrove-tool reprice, run as the program it is, against a real database:
// the stored calls end up as "dialtrove-tool price" prices them.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calls/CallRecordText.h"
#include "tests/calls/RepricerFixture.h"
#include "tests/tool/RunTool.h"

namespace {

using calls::test::March;
using calls::test::StoredCall;

// Two rule blocks with CRLF line ends. The first sets a raw charge of 5 on numbers starting with
// 00. The second has an empty condition and charges 0.5 per pulse at 11 pulses a minute, rounded
// up. The expected total of 16.50 for the three 10 March calls is 5.5 (60 s gives 11 pulses) + 5 +
// 6 (61 s gives 12 pulses). That total shows the 00 call keeps 5 and does not get the second
// block's 17 pulses.
const char* const kScript =
    "if\r\n  phone: 00;\r\nthen\r\n  rawcharge = 5;\r\nendif\r\n\r\n"
    "if\r\nthen\r\n  pulses = roundup(duration * 11 / 60);\r\n  rawcharge = pulses * 0.5;\r\n"
    "endif\r\n";

class CmdRepriceTest : public ::testing::Test {
 protected:
  CmdRepriceTest() {
    // Each call starts at a raw charge of 1.0, so the three 10 March calls sum to 3.00. The
    // 23:59:59 call checks that the last second of the day is inside the range. The 11 March call
    // is the one that must stay untouched.
    db_.Store({StoredCall(March(10, 9), 60, "0888111", "201", std::nullopt, 1.0),
               StoredCall(March(10, 10), 90, "0044222", "201", "1234", 1.0),
               StoredCall(March(10, 23, 59, 59), 61, "0888333", "202", std::nullopt, 1.0),
               StoredCall(March(11, 0), 60, "0888555", "201", std::nullopt, 1.0)});
    // The test expects '300' to mean 30 % VAT: 10.50 * 0.30 = 3.15 in the Staff line.
    db_.Execute({"insert into INI values ('Prices', 'vat', '300')"});
    // Binary mode keeps the script's CRLF line ends exactly as written.
    std::ofstream(folder_ / "rates.txt", std::ios::binary) << kScript;
    // The log goes to the installation's logs folder.
    setenv("DIALTROVE_HOME", folder_.c_str(), 1);
  }

  // The tool runs with the temporary folder as its working directory, so the relative "rates.txt"
  // resolves there; input is fed to its standard input.
  tooltest::TRun Tool(std::vector<std::string> args, const std::string& input = "") {
    return tooltest::RunProgram(DT_TOOL, std::move(args), folder_, input);
  }

  calls::test::TRepriceDatabase db_;
  // This is declared after db_ so that it is initialised after it; reversing the two members would
  // read Temp() before the database exists.
  std::filesystem::path folder_ = db_.Temp().Folder();
};

TEST_F(CmdRepriceTest, StoresWhatPriceGivesForTheSameCalls) {
  const std::vector<std::string> before = db_.Calls();
  // Date-only bounds cover the whole day, which the tool reports as midnight to the next midnight.
  const tooltest::TRun dry = Tool({"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-10",
                                   "--to", "2026-03-10", "--script", "rates.txt", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("Calls from 2026-03-10 00:00:00 to 2026-03-11 00:00:00: 3, with a new "
                         "price: 3\n"),
            std::string::npos)
      << dry.out;
  // Staff: 1 + 1 became 5.5 + 5; VAT at 30 %.
  EXPECT_NE(dry.out.find("Staff\t2\t2\t2.00\t10.50\t0.40\t3.15\t2.40\t13.65\n"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("Dry run: nothing changed."), std::string::npos);
  // A dry run must leave every stored record exactly as it was.
  EXPECT_EQ(db_.Calls(), before);

  // Bounds given as times reach the same interval as the date-only form above.
  const tooltest::TRun run = Tool({"reprice", "--db", db_.Temp().Path(), "--from",
                                   "2026-03-10 00:00", "--to", "2026-03-10 23:59:59", "--script",
                                   "rates.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Re-priced 3 calls."), std::string::npos) << run.out;

  // The same calls, arriving without a price, through "price".
  std::string input;
  // This relies on Calls() returning the three 10 March records first.
  for (std::size_t i = 0; i < 3; ++i) {
    auto call = calls::ParseCallRecord(before[i]);
    ASSERT_TRUE(call);
    // Clearing the charge and VAT makes "price" compute both afresh instead of keeping the old
    // 1.0.
    call->RawCharge.reset();
    call->Vat.reset();
    input += calls::FormatCallRecord(*call) + "\n";
  }
  // The --vat 300 matches the INI value, so both paths use the same rate.
  const tooltest::TRun priced = Tool({"price", "--script", "rates.txt", "--vat", "300"}, input);
  ASSERT_EQ(priced.status, 0) << priced.err;
  std::string stored;
  const std::vector<std::string> after = db_.Calls();
  for (std::size_t i = 0; i < 3; ++i) stored += after[i] + "\n";
  // Each re-priced record must match, byte for byte, what "price" prints for the same call.
  EXPECT_EQ(stored, priced.out);
  EXPECT_EQ(after[3], before[3]);  // 11 March is outside

  // The log lands under DIALTROVE_HOME, which the constructor set to the temporary folder.
  const std::string log = tooltest::ReadFile(folder_ / "logs" / "application.log");
  EXPECT_NE(log.find("Calls re-priced from 2026-03-10 00:00:00 to 2026-03-11 00:00:00: 3 of 3 "
                     "calls changed; raw charge 3.00 -> 16.50"),
            std::string::npos)
      << log;
}

TEST_F(CmdRepriceTest, WithoutScriptTheDatabasesOwnPricesAndBadArgumentsAreRefused) {
  // With no --script option, the tool prices with the database's Tariff script, here a flat 2.
  db_.Execute({"update SCRIPT set TEXT = 'if then rawcharge = 2; endif' where NAME = 'Tariff'"});
  const tooltest::TRun run =
      Tool({"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-10", "--to", "2026-03-11"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Re-priced 4 calls."), std::string::npos) << run.out;
  // Extension 201: two calls without PIN code went from 1 to 2 (its call
  // with the PIN code charged the code).
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 98);
  // The one call made with the PIN charges the code, which loses 1.
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("PIN_CODE", "1234"), 99);

  // The bad cases are: no --to, a day-first date, --from after --to, and an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-10"},
      {"reprice", "--db", db_.Temp().Path(), "--from", "10.03.2026", "--to", "2026-03-11"},
      {"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-11", "--to", "2026-03-10"},
      {"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-10", "--to", "2026-03-11",
       "--bogus"},
  };
  // Exit status 2 marks a usage error; args[4] is the --from value, which names the failing case.
  for (const auto& args : bad) EXPECT_EQ(Tool(args).status, 2) << args[4];
  // A script that cannot be read is a run-time failure, exit 1, not a usage error.
  EXPECT_EQ(Tool({"reprice", "--db", db_.Temp().Path(), "--from", "2026-03-10", "--to",
                  "2026-03-11", "--script", "missing.txt"})
                .status,
            1);
}

}  // namespace
