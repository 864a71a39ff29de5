// What the tariff editor warns about before a script is applied.
#include "tariff/TariffScriptCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "tariff/TariffManager.h"

namespace tariff {
namespace {

TEST(TariffScriptCheck, FindsWhatWouldBeDroppedSilently) {
  struct TCase {
    std::string text;
    int rules, withoutShape, withoutAction, lost;
    bool nothingUsable, clean;
  };
  const std::string good = "if\r\n  phone: 00;\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n";
  const TCase cases[] = {
      {good, 1, 0, 0, 0, false, true},
      {TTariffManager::TemplateText(), 1, 0, 0, 0, false, true},
      {"", 0, 0, 0, 0, false, true},          // an empty script stops pricing on purpose
      {" \r\n\t", 0, 0, 0, 0, false, true},
      {"hello world", 0, 0, 0, 0, true, false},  // a slip: nothing is a rule
      // The action lacks its ";": the rule matches and prices nothing.
      {"if phone: 00; then rawcharge = 2 endif", 1, 0, 1, 0, true, false},
      // "then" misspelt: the run is no rule.
      {good + "if phone: 01; them rawcharge = 1; endif", 2, 1, 0, 0, false, false},
      // An unknown target is dropped, leaving no action.
      {good + "if then price = 1; endif", 2, 0, 1, 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TScriptCheck check = CheckTariffScript(c.text);
    EXPECT_EQ(check.rules, c.rules);
    EXPECT_EQ(check.rulesWithoutShape, c.withoutShape);
    EXPECT_EQ(check.rulesWithoutAction, c.withoutAction);
    EXPECT_EQ(check.lostRules, c.lost);
    EXPECT_EQ(check.NothingUsable(), c.nothingUsable);
    EXPECT_EQ(check.Clean(), c.clean);
    EXPECT_EQ(ScriptCheckQuestion(check).empty(), c.clean);
  }
}

TEST(TariffScriptCheck, TheQuestionNamesEachKindOfLoss) {
  const TScriptCheck check =
      CheckTariffScript("if then rawcharge = 1; endif\r\nif then price = 1; endif\r\n"
                        "if phone: 1; them x; endif");
  const std::string question = ScriptCheckQuestion(check);
  EXPECT_NE(question.find("never apply"), std::string::npos) << question;
  EXPECT_NE(question.find("price nothing"), std::string::npos) << question;
  EXPECT_EQ(question.rfind("Apply the rules anyway?"), question.size() - 23);
}

}  // namespace
}  // namespace tariff
