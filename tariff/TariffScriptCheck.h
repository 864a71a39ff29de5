// What applying a tariff script would silently lose. The script language
// never refuses text: what is not a rule, or an action it cannot evaluate, is
// dropped. The editor checks the text first so that a typing slip does not
// quietly stop pricing calls.
#pragma once

#include <string>
#include <string_view>

namespace tariff {

struct TScriptCheck {
  int rules = 0;               // rules read
  int rulesWithoutShape = 0;   // "if ... endif" runs that are no rule (never apply)
  int rulesWithoutAction = 0;  // rules whose every action was dropped (apply, price nothing)
  int lostRules = 0;           // "endif" words in the text beyond the rules read
  bool blank = false;          // nothing but blanks: applying stops pricing on purpose

  // Text that is not blank but gives no rule that prices anything.
  bool NothingUsable() const { return !blank && rules - rulesWithoutShape - rulesWithoutAction <= 0; }
  bool Clean() const {
    return rulesWithoutShape == 0 && rulesWithoutAction == 0 && lostRules == 0 && !NothingUsable();
  }
};

TScriptCheck CheckTariffScript(std::string_view text);

// The texts the editor shows: refusal when nothing usable is left, else the
// question listing what would be dropped (empty for a clean script).
inline constexpr std::string_view kNoUsableRuleText =
    "The text holds no tariff rule that prices calls. Nothing was applied.";
std::string ScriptCheckQuestion(const TScriptCheck& check);

}  // namespace tariff
