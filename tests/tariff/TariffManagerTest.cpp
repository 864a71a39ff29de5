// Pricing calls with a tariff script, and the script written back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/DateTime.h"
#include "tariff/TariffManager.h"

namespace tariff {
namespace {

using calls::TCallData;

// Builds a call on a fixed date, so pricing never depends on the clock. The duration can be null,
// to test how a missing field reads in formulas, and the phone defaults to null.
TCallData Call(std::optional<int> duration, std::optional<std::string> phone = std::nullopt) {
  TCallData call;
  call.DateTime = *common::ParseDateTime("2026-12-16 10:00:00");
  call.Duration = duration;
  call.Phone = std::move(phone);
  return call;
}

// An empty script gives zero rules. Price then returns false and leaves both RawCharge and Vat
// null rather than zero.
TEST(TariffManager, EmptyScriptPricesNothing) {
  TTariffManager manager("");
  TCallData call = Call(60, "0888");
  EXPECT_FALSE(manager.Price(call));
  EXPECT_FALSE(call.RawCharge);
  EXPECT_FALSE(call.Vat);
  EXPECT_EQ(manager.RuleCount(), 0u);
}

// The empty rule matches even a call whose duration is null. It sets the raw charge to 0, so the
// VAT works out to 0 too.
TEST(TariffManager, EmptyRulePricesEveryCallAtZero) {
  TTariffManager manager(TTariffManager::EmptyRuleText());
  TCallData call = Call(std::nullopt);
  EXPECT_TRUE(manager.Price(call));
  EXPECT_EQ(call.RawCharge, 0.0);
  EXPECT_EQ(call.Vat, 0.0);
}

// Each case becomes one rule with an empty condition. The rule matches every call, so each result
// comes from its actions alone.
TEST(TariffManager, ActionResults) {
  struct TCase {
    const char* actions;
    std::optional<int> duration;
    std::optional<double> rawCharge;
    std::optional<int> newDuration;
    std::optional<int> pulses;
  };
  // Tracing the first case at duration 100: 100 * 11 / 60 = 18.33, roundup gives 19 pulses, and 19
  // * 0.08 = 1.52. The rounding cases follow the same path: 10 / 4 = 2.5 becomes 2, and 14 / 4 =
  // 3.5 becomes 4.
  const TCase cases[] = {
      // Later actions see what earlier ones set.
      {"pulses = roundup(duration * 11 / 60); rawcharge = pulses * 0.08;", 100, 1.52, 100, 19},
      // Counts round half to even.
      {"duration = 2.5;", 7, std::nullopt, 2, std::nullopt},
      {"duration = 3.5;", 7, std::nullopt, 4, std::nullopt},
      {"pulses = duration / 4;", 10, std::nullopt, 10, 2},
      {"pulses = duration / 4;", 14, std::nullopt, 14, 4},
      // A null field counts as 0 in formulas; division by zero gives 0.
      {"rawcharge = 100 / duration;", std::nullopt, 0.0, std::nullopt, std::nullopt},
      {"rawcharge = 100 / duration;", 8, 12.5, 8, std::nullopt},
      // A text result counts as 0.
      {"rawcharge = \"abc\";", 8, 0.0, 8, std::nullopt},
      {"rawcharge = duration * 2 ;", 8, 16.0, 8, std::nullopt},
  };
  for (const TCase& c : cases) {
    TTariffManager manager(std::string("if then ") + c.actions + " endif");
    TCallData call = Call(c.duration);
    EXPECT_TRUE(manager.Price(call)) << c.actions;
    EXPECT_EQ(call.RawCharge, c.rawCharge) << c.actions;
    EXPECT_EQ(call.Duration, c.newDuration) << c.actions;
    EXPECT_EQ(call.Pulses, c.pulses) << c.actions;
  }
}

// At load, each action is tried on an empty call and kept only if it succeeds. With a null
// duration, "mod" fails where "/" gives 0. A "price" target, "RawCharge" in that case, an unknown
// variable and an unbalanced bracket are all dropped. Blanks around "=" and ";" are trimmed, but
// blanks inside the formula are kept.
TEST(TariffManager, ActionsThatFailForAnEmptyCallAreDropped) {
  struct TCase {
    const char* actions;
    std::vector<TActionEntry> kept;
  };
  const TCase cases[] = {
      {"rawcharge = 100 mod duration; pulses = 1;", {{"pulses", "1"}}},
      {"price = 1; RawCharge = 2; rawcharge = 3;", {{"rawcharge", "3"}}},
      {"rawcharge = nosuchvar * 2; duration = (1;", {}},
      {"rawcharge   =   duration / 60  ;", {{"rawcharge", "duration / 60"}}},
  };
  for (const TCase& c : cases) {
    TTariffManager manager(std::string("if then ") + c.actions + " endif");
    // RuleCount must be 1 before Rule(0) is indexed, and Action must be present before it is
    // dereferenced.
    ASSERT_EQ(manager.RuleCount(), 1u);
    ASSERT_TRUE(manager.Rule(0).Action());
    EXPECT_EQ(manager.Rule(0).Action()->Entries(), c.kept) << c.actions;
  }
}

// The abroad call matches the first rule, whose only action ("price") was dropped. Price still
// returns true and sets nothing, and the second rule is never reached. The local call skips the
// first rule and gets 5 from the second.
TEST(TariffManager, RuleWithOnlyDroppedActionsEndsTheSearchWithoutPricing) {
  TTariffManager manager(
      "if phone: 00; then price = 1; endif\r\n"
      "if then rawcharge = 5; endif\r\n");
  TCallData abroad = Call(60, "0044");
  EXPECT_TRUE(manager.Price(abroad));
  EXPECT_FALSE(abroad.RawCharge);
  EXPECT_FALSE(abroad.Vat);
  TCallData local = Call(60, "2223");
  EXPECT_TRUE(manager.Price(local));
  EXPECT_EQ(local.RawCharge, 5.0);
}

// At 60 seconds the first rule sets pulses to 3 and then fails. The call moves on still carrying
// pulses 3, so the second rule gives 3 * 2 = 6. At 90 seconds, 100 mod 30 = 10 succeeds and the
// search ends at the first rule.
TEST(TariffManager, FailingActionsPassTheCallOnWithTheirChanges) {
  // 100 mod 0 fails only for a 60-second call, after pulses was set.
  TTariffManager manager(
      "if then pulses = 3; rawcharge = 100 mod (duration - 60); endif\r\n"
      "if then rawcharge = pulses * 2; endif\r\n");
  TCallData call = Call(60);
  EXPECT_TRUE(manager.Price(call));
  EXPECT_EQ(call.Pulses, 3);
  EXPECT_EQ(call.RawCharge, 6.0);

  TCallData other = Call(90);
  EXPECT_TRUE(manager.Price(other));
  EXPECT_EQ(other.RawCharge, 10.0);
}

// Text in braces names the rule that follows, and "not a rule" holds no if...endif, so two rules
// are read. A 30-second "0888" call fails "00" but matches prefix "08" with duration of at least
// 1. "2223" and a null phone match nothing, so Price returns false and RawCharge stays null.
TEST(TariffManager, FirstMatchingRuleWins) {
  TTariffManager manager(
      "{ abroad } if phone: 00; then rawcharge = 2; endif\r\n"
      "{ mobile } if phone: 08, 09; duration: from 1; then rawcharge = 1; endif\r\n"
      "not a rule\r\n");
  ASSERT_EQ(manager.RuleCount(), 2u);
  struct TCase {
    std::optional<std::string> phone;
    bool priced;
    std::optional<double> rawCharge;
  };
  const TCase cases[] = {
      {"0044", true, 2.0}, {"0888", true, 1.0}, {"2223", false, std::nullopt}, {std::nullopt, false,
                                                                                std::nullopt}};
  for (const TCase& c : cases) {
    TCallData call = Call(30, c.phone);
    EXPECT_EQ(manager.Price(call), c.priced) << c.phone.value_or("null");
    EXPECT_EQ(call.RawCharge, c.rawCharge) << c.phone.value_or("null");
  }
}

TEST(TariffManager, Vat) {
  struct TCase {
    const char* script;
    std::optional<double> rawChargeBefore;
    std::optional<double> vatBefore;
    int vatPerMille;
    std::optional<double> vat;
  };
  const TCase cases[] = {
      {"if then rawcharge = 1.5; endif", std::nullopt, std::nullopt, 200, 0.3},
      {"if then rawcharge = 1.5; endif", std::nullopt, std::nullopt, 90, 0.135},
      {"if then rawcharge = 1.5; endif", std::nullopt, std::nullopt, 0, 0.0},
      // No rule applies: an existing raw charge still gets its VAT...
      {"", 2.0, std::nullopt, 200, 0.4},
      // ...and without one the VAT is left as it was.
      {"", std::nullopt, 9.0, 200, 9.0},
      {"", std::nullopt, std::nullopt, 200, std::nullopt},
  };
  for (const TCase& c : cases) {
    TTariffManager manager(c.script);
    TCallData call = Call(10);
    call.RawCharge = c.rawChargeBefore;
    call.Vat = c.vatBefore;
    manager.Price(call, c.vatPerMille);
    // Presence is asserted first, so the value is only read when both sides hold one.
    ASSERT_EQ(call.Vat.has_value(), c.vat.has_value()) << c.script;
    if (c.vat) {
      EXPECT_DOUBLE_EQ(*call.Vat, *c.vat) << c.script;
    }
  }
  TTariffManager manager("if then rawcharge = 1.5; endif");
  TCallData call = Call(10);
  // 0.3 on a raw charge of 1.5 means the default rate is 200 per mille.
  manager.Price(call);  // the rate the settings default to
  EXPECT_DOUBLE_EQ(*call.Vat, 0.3);
}

TEST(TariffManager, TemplateText) {
  EXPECT_EQ(TTariffManager::TemplateText(),
            "if\r\n"
            "  phone: 088, 098;\r\n"
            "  type: 2, 9, A;\r\n"
            "  extension: 760, 761, 762, 763, 764;\r\n"
            "  pincode: 1234, 5678;\r\n"
            "  trunk: 84, 85, 86;\r\n"
            "  circuit: 23, 24;\r\n"
            "  duration: from 0 to 15;\r\n"
            "  pulses: from 10;\r\n"
            "  time: from 21:30 to 07:30;\r\n"
            "  week: 1111100;\r\n"
            "  date: 01/01, 01/02, 01/03, 03/03, 12/24, 12/25;\r\n"
            "then\r\n"
            "  pulses = roundup(duration * 11 / 60);\r\n"
            "  rawcharge = pulses * 0.08;\r\n"
            "endif\r\n");
  // The template is itself a working rule.
  TTariffManager manager(TTariffManager::TemplateText());
  // The canonical form writes a blank line after each rule, hence the extra "\r\n".
  EXPECT_EQ(manager.CanonicalText(), TTariffManager::TemplateText() + "\r\n");
}

// The rule match begins at the "if" inside "modified", so the comment is cut to "mod". The unknown
// field "colour" and the "price" action are dropped. The phone list is rewritten as "00, 01", the
// range 90..30 is put in ascending order, and the action's blanks are trimmed. The text between
// rules becomes the next rule's comment, and the trailing text is lost.
TEST(TariffManager, CanonicalText) {
  TTariffManager manager(
      "{ modified rates }\r\n"
      "if phone:00 ,01; colour: red; duration: from 90 to 30;\r\n"
      "then rawcharge   =  duration*2 ; price = 3; endif\r\n"
      "between the rules if then rawcharge = 0; endif trailing text");
  EXPECT_EQ(manager.CanonicalText(),
            "{ mod }\r\n"
            "if\r\n"
            "  phone: 00, 01;\r\n"
            "  duration: from 30 to 90;\r\n"
            "then\r\n"
            "  rawcharge = duration*2;\r\n"
            "endif\r\n"
            "\r\n"
            "{ between the rules }\r\n"
            "if\r\n"
            "then\r\n"
            "  rawcharge = 0;\r\n"
            "endif\r\n"
            "\r\n");
}

// Once a script is made canonical, reading and writing it again must give the same text. This
// holds even for nested braces, a stray "}", line breaks inside comments and keywords glued to
// other words.
TEST(TariffManager, CanonicalTextReadsBackUnchanged) {
  const std::string scripts[] = {
      TTariffManager::TemplateText(),
      std::string(TTariffManager::EmptyRuleText()),
      "{ a } if phone: 00; then price = 1; endif",
      "if phone: 00; then endif if x then rawcharge = 1; endif",
      "{{ nested } braces }} if then rawcharge = 1; endif",
      "{ a }} if then rawcharge = 1; endif",
      "{ line one\r\nline two } if week: 0101010; date: 2/29, 12/31; then duration = 1; endif",
      "if time: from 23:00 to 1:00; trunk: 1, 2; circuit: 3; pincode: A1, b2; then "
      "rawcharge = iff(duration > 60, 1, 2); endif",
      "ifif then rawcharge = 1; endif endif\r\n",
      // Everything after "{" is ignored by the calculator, "then" included.
      "if phon1-1; then rawcharge = duration { x then y }; endif",
  };
  for (const std::string& script : scripts) {
    const std::string once = TTariffManager(script).CanonicalText();
    EXPECT_EQ(TTariffManager(once).CanonicalText(), once) << script;
  }
}

// A rule whose only action was dropped still keeps its condition when written back, and the reread
// rule still matches "001".
TEST(TariffManager, EmptyActionListKeepsItsRuleWhenWrittenBack) {
  TTariffManager manager("if phone: 00; then price = 1; endif");
  const std::string written = manager.CanonicalText();
  TTariffManager reread(written);
  ASSERT_EQ(reread.RuleCount(), 1u);
  ASSERT_TRUE(reread.Rule(0).HasParts());
  EXPECT_TRUE(reread.Rule(0).Action()->Entries().empty());
  EXPECT_EQ(reread.Rule(0).Condition()->Fields().Phones, std::vector<std::string>{"00"});
  TCallData call = Call(10, "001");
  EXPECT_TRUE(reread.Price(call));
}

}  // namespace
}  // namespace tariff
