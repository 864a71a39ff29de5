// The rules text: what is accepted, and every refusal with its line.
#include "alerts/AlertRules.h"

#include <gtest/gtest.h>

namespace alerts {
namespace {

TEST(AlertRulesTest, AFullRuleReadsEveryField) {
  // The second rule uses CR LF and no blanks around "=", checking both are read.
  const TRuleSet set = ParseAlertRules(
      "; fraud watch\n"
      "[Night calls abroad]\n"
      "phone = 00, 0900 ; prefixes\n"
      "type = I,O\n"
      "hours = 19:00-07:00\n"
      "days = mon-wed, sat\n"
      "min_duration = 30\n"
      "min_charge = 1.5\n"
      "per = pin\n"
      "count = 3\n"
      "window = 15\n"
      "total_charge = 20\n"
      "action = alert, mail, block\n"
      "\n"
      "[Long call]\r\n"
      "min_duration=3600\r\n");
  ASSERT_TRUE(set.Ok()) << ErrorText(set.errors);
  ASSERT_EQ(set.rules.size(), 2u);
  const TAlertRule& r = set.rules[0];
  EXPECT_EQ(r.name, "Night calls abroad");
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.phonePrefixes, (std::vector<std::string>{"00", "0900"}));
  EXPECT_EQ(r.types, (std::vector<std::string>{"I", "O"}));
  EXPECT_EQ(r.hoursFrom, 19 * 60);
  EXPECT_EQ(r.hoursTo, 7 * 60);
  // Bits 0 to 2 (mon-wed) and bit 5 (sat) are set.
  EXPECT_EQ(r.days, 0b0100111u);
  EXPECT_EQ(r.minDuration, 30);
  EXPECT_DOUBLE_EQ(r.minCharge, 1.5);
  EXPECT_EQ(r.per, TPer::kPin);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.windowMinutes, 15);
  EXPECT_EQ(r.totalCharge, 20.0);
  EXPECT_TRUE(r.mail);
  EXPECT_TRUE(r.block);
  const TAlertRule& d = set.rules[1];
  EXPECT_EQ(d.name, "Long call");
  EXPECT_TRUE(d.phonePrefixes.empty());
  // Without a days field, all seven bits are set.
  EXPECT_EQ(d.days, 0x7fu);
  EXPECT_FALSE(d.hoursFrom);
  EXPECT_EQ(d.per, TPer::kExtension);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.SuppressMinutes(), 60);
  EXPECT_FALSE(d.mail || d.block);
  EXPECT_TRUE(ParseAlertRules("").Ok());
  EXPECT_TRUE(ParseAlertRules("; only a comment\n\n").rules.empty());
}

TEST(AlertRulesTest, ErrorsNameTheLineAndRefuseTheWholeText) {
  // Each case gives the expected line of the first error and a fragment of its reason.
  const struct {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"phone = 00\n", 1, "before the first [rule name]"},
      {"[a]\nphone 00\n", 2, "expected key = value"},
      {"[a]\ncolour = red\n", 2, "\"colour\" is not a rule field"},
      {"[a]\n[A]\n", 2, "given twice"},
      {"[]\n", 1, "no name"},
      {"[a\n", 1, "section header"},
      {"[a]\nhours = 19-07\n", 2, "hh:mm-hh:mm"},
      {"[a]\nhours = 25:00-07:00\n", 2, "hh:mm-hh:mm"},
      {"[a]\nhours = 07:00-07:00\n", 2, "empty"},
      {"[a]\ndays = mon,someday\n", 2, "\"someday\" is not a day"},
      {"[a]\ndays = mon-xyz\n", 2, "span of day names"},
      {"[a]\nmin_duration = -1\n", 2, "min_duration"},
      {"[a]\nmin_duration = 1.5\n", 2, "min_duration"},
      {"[a]\nmin_charge = cheap\n", 2, "min_charge"},
      {"[a]\nper = group\n", 2, "extension or pin"},
      {"[a]\ncount = 0\n", 2, "count"},
      {"[a]\nwindow = -5\n", 2, "window"},
      {"[a]\ntotal_charge = 0\n", 2, "total_charge"},
      {"[a]\naction = alert, call\n", 2, "\"call\" is not one of"},
      {"[a]\ncount = 2\n", 1, "count above 1 needs a window"},
      {"[a]\nphone = 00\nphone = 0900\n", 3, "given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TRuleSet set = ParseAlertRules(c.text);
    ASSERT_FALSE(set.Ok());
    EXPECT_TRUE(set.rules.empty()) << "a text with an error gives no rules at all";
    // Only the first error of each case is compared here.
    EXPECT_EQ(set.errors.front().line, c.line);
    EXPECT_NE(set.errors.front().reason.find(c.reason), std::string::npos) << set.errors.front().reason;
  }
  // Every error is told, in line order.
  const TRuleSet several = ParseAlertRules("[a]\ncount = 2\nper = x\n[b]\nwindow = y\n");
  EXPECT_EQ(ErrorText(several.errors),
            "line 1: count above 1 needs a window (minutes)\nline 3: per: give extension or pin\n"
            "line 5: window: give whole minutes, 0 or more (at most a year)\n");
}

}  // namespace
}  // namespace alerts
