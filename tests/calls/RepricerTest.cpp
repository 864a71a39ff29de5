// Re-pricing stored calls on a real database: what is stored, how the money
// left moves, and that a cancelled or failed run leaves everything as it was.
#include "calls/Repricer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tariff/TariffManager.h"
#include "tests/calls/RepricerFixture.h"

namespace calls::test {
namespace {

// Calls to 00 cost 5; the others 0.5 a pulse, 11 pulses a minute.
const char* const kNewScript =
    "if\r\n  phone: 00;\r\nthen\r\n  rawcharge = 5;\r\nendif\r\n\r\n"
    "if\r\nthen\r\n  pulses = roundup(duration * 11 / 60);\r\n  rawcharge = pulses * 0.5;\r\n"
    "endif\r\n";

// Four calls on 10 March, stored at a price of 1 (the last one unpriced), and
// one on 11 March, outside the interval re-priced.
std::vector<TCallData> Calls() {
  return {StoredCall(March(10, 9), 60, "0888111", "201", std::nullopt, 1.0),
          StoredCall(March(10, 10), 90, "0044222", "201", "1234", 1.0),
          StoredCall(March(10, 11), 60, "0888333", "202", std::nullopt, 1.0),
          StoredCall(March(10, 12), 30, "0888444", std::nullopt, std::nullopt, std::nullopt),
          StoredCall(March(11, 9), 60, "0888555", "201", std::nullopt, 1.0)};
}

TRepriceOptions TenthOfMarch() {
  TRepriceOptions options;
  options.from = March(10, 0);
  options.to = March(11, 0);
  options.script = kNewScript;
  return options;
}

class RepricerTest : public ::testing::Test {
 protected:
  RepricerTest() { db_.Store(Calls()); }

  struct TState {
    std::vector<std::string> calls;
    double extension201, extension202, pinCode1234;
    bool operator==(const TState&) const = default;
  };
  TState State() const {
    return {db_.Calls(), db_.MoneyLeft("EXTENSION", "201"), db_.MoneyLeft("EXTENSION", "202"),
            db_.MoneyLeft("PIN_CODE", "1234")};
  }

  TRepriceDatabase db_;
};

TEST_F(RepricerTest, StoresWhatTheScriptPricesAndMovesMoneyLeftByTheDifference) {
  // Extension 202's interval began after its call (11:00): that charge is settled.
  db_.Execute({"update EXTENSION set LAST_RESET = " + db_.Number(March(10, 11, 30)) +
               " where CODE = '202'"});
  const TState before = State();
  TRepricer repricer(db_.Params());

  const auto preview = repricer.Preview(TenthOfMarch());
  ASSERT_TRUE(preview);
  EXPECT_EQ(State(), before);

  const auto summary = repricer.Apply(TenthOfMarch());
  ASSERT_TRUE(summary);

  // Every call of the interval is stored as the script prices it when it
  // arrives without a price; the call outside keeps its own.
  std::vector<std::string> expected;
  tariff::TTariffManager manager(kNewScript);
  for (TCallData call : Calls()) {
    if (call.DateTime < March(11, 0)) {
      call.RawCharge.reset();
      call.Vat.reset();
      manager.Price(call, 200);
    }
    expected.push_back(FormatCallRecord(call));
  }
  EXPECT_EQ(db_.Calls(), expected);

  // 201: 5.5 instead of 1 for its call without PIN code; the call with the
  // PIN code charged only the code (5 instead of 1); 202's call is settled.
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 95.5);
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("PIN_CODE", "1234"), 96);
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "202"), 100);

  const TRepriceTotals& total = summary->total;
  EXPECT_EQ(total.calls, 4);
  EXPECT_EQ(total.changed, 4);
  EXPECT_DOUBLE_EQ(total.oldRawCharge, 3);
  EXPECT_DOUBLE_EQ(total.newRawCharge, 19);
  EXPECT_DOUBLE_EQ(total.oldVat, 0.6);
  EXPECT_DOUBLE_EQ(total.newVat, 3.8);
  ASSERT_EQ(summary->groups.size(), 3u);
  EXPECT_EQ(summary->groups[0].group, "");
  EXPECT_DOUBLE_EQ(summary->groups[0].totals.newRawCharge, 3);
  EXPECT_EQ(summary->groups[1].group, "Sales");
  EXPECT_DOUBLE_EQ(summary->groups[1].totals.newRawCharge, 5.5);
  EXPECT_EQ(summary->groups[2].group, "Staff");
  EXPECT_EQ(summary->groups[2].totals.calls, 2);
  EXPECT_DOUBLE_EQ(summary->groups[2].totals.oldRawCharge, 2);
  EXPECT_DOUBLE_EQ(summary->groups[2].totals.newRawCharge, 10.5);
  EXPECT_EQ(summary->extensionsAdjusted, 1);
  EXPECT_DOUBLE_EQ(summary->extensionCharges, 4.5);
  EXPECT_EQ(summary->pinCodesAdjusted, 1);
  EXPECT_DOUBLE_EQ(summary->pinCodeCharges, 4);

  // The preview told exactly this.
  EXPECT_EQ(preview->total.changed, total.changed);
  EXPECT_DOUBLE_EQ(preview->total.newRawCharge, total.newRawCharge);
  EXPECT_DOUBLE_EQ(preview->total.newVat, total.newVat);
  EXPECT_EQ(preview->extensionsAdjusted, 1);

  // Once applied, the same script changes nothing more.
  const auto again = repricer.Apply(TenthOfMarch());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->total.changed, 0);
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 95.5);
}

TEST(RepricerCharging, TheCodesChargedFollowTheChargingSettings) {
  // The call with extension 201 and PIN code 1234 goes from 1 to 5; the one
  // of 201 alone from 1 to 5.5.
  struct TCase {
    int extensionCharging;
    bool codeCharging;
    double extension201, pinCode1234;
  };
  const TCase cases[] = {
      {0, true, 100, 96},
      {1, true, 95.5, 96},
      {2, true, 91.5, 96},
      {1, false, 95.5, 100},
      {2, false, 91.5, 100},
  };
  for (const TCase& c : cases) {
    TRepriceDatabase db;
    db.Store(Calls());
    TRepriceOptions options = TenthOfMarch();
    options.extensionCharging = c.extensionCharging;
    options.codeCharging = c.codeCharging;
    ASSERT_TRUE(TRepricer(db.Params()).Apply(options));
    EXPECT_DOUBLE_EQ(db.MoneyLeft("EXTENSION", "201"), c.extension201) << c.extensionCharging;
    EXPECT_DOUBLE_EQ(db.MoneyLeft("PIN_CODE", "1234"), c.pinCode1234) << c.extensionCharging;
  }
}

TEST_F(RepricerTest, ACancelledOrFailedRunChangesNothing) {
  const TState before = State();
  TRepricer repricer(db_.Params());

  // Cancelled at the last moment, after every call was updated.
  std::vector<std::int64_t> told;
  const auto cancelled = repricer.Apply(TenthOfMarch(), [&](std::int64_t done, std::int64_t total) {
    told.push_back(done);
    return done < total;
  });
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(told, (std::vector<std::int64_t>{0, 4}));
  EXPECT_EQ(State(), before);

  // The closing step never ran.
  EXPECT_THROW(repricer.Apply(TenthOfMarch(), {},
                              [](const std::function<void()>&) {
                                throw std::runtime_error("main thread gone");
                              }),
               std::runtime_error);
  EXPECT_EQ(State(), before);

  // The database refuses the PIN code's new money left, after the calls and
  // the extension were updated.
  db_.Execute({"alter table PIN_CODE add constraint CK_TEST_MONEY check (MONEY_LEFT > 99)"});
  EXPECT_THROW(repricer.Apply(TenthOfMarch()), db::TDbError);
  EXPECT_EQ(State(), before);
}

TEST_F(RepricerTest, CaptureGoesOnWhileTheCallsAreRepriced) {
  // While the re-pricing runs, the inserter stores a call and charges 201 on
  // its own connection; the closing adjustment adds to that charge.
  db::TDatabase capture(db_.Params());
  TRepricer repricer(db_.Params());
  const auto summary = repricer.Apply(TenthOfMarch(), [&](std::int64_t done, std::int64_t total) {
    if (done == total) {
      db::TTransaction transaction(capture, db::kReadCommitted);
      db::TStatement insert(transaction, kInsertCallSql);
      BindCallParams(insert, StoredCall(March(10, 13), 60, "0888666", "201", std::nullopt, 1.0));
      insert.Execute();
      db::TStatement charge(transaction, kChargeExtensionSql);
      charge.Set("ACODE", "201").Set("AAMOUNT", 1.0).Execute();
      transaction.Commit();
    }
    return true;
  });
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->total.calls, 4);
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 100 - 1 - 4.5);
}

}  // namespace
}  // namespace calls::test
