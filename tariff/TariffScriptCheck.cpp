/*
 * Judges a script by reading it exactly as applying would, through a TTariffManager, and counting
 * rules that have no parts or no actions. Comparing the rule count with the standalone "endif"
 * words estimates how many rules the splitter never produced. ScriptCheckQuestion turns these
 * counts into the question shown before applying.
 */
#include "tariff/TariffScriptCheck.h"

#include "tariff/TariffManager.h"

namespace tariff {

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "endif" as a word; letter case counts, as in the rule patterns.
int CountEndifs(std::string_view text) {
  int count = 0;
  for (std::size_t at = text.find("endif"); at != std::string_view::npos;
       at = text.find("endif", at + 5)) {
    // A word character on either side rejects the hit, so "endifs" and "myendif" are not counted.
    // Stepping by 5 is safe because "endif" cannot overlap itself.
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const bool after = at + 5 < text.size() && IsWordChar(text[at + 5]);
    if (!before && !after) ++count;
  }
  return count;
}

}  // namespace

TScriptCheck CheckTariffScript(std::string_view text) {
  TScriptCheck check;
  check.blank = text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
  const TTariffManager manager(text);
  check.rules = static_cast<int>(manager.RuleCount());
  for (std::size_t i = 0; i < manager.RuleCount(); ++i) {
    const TCallRule& rule = manager.Rule(i);
    if (!rule.HasParts()) {
      ++check.rulesWithoutShape;
    } else if (rule.Action()->Entries().empty()) {
      ++check.rulesWithoutAction;
    }
  }
  const int endifs = CountEndifs(text);
  // Example: three "endif" words with two rules read gives lostRules 1. Fewer endifs than rules
  // leaves it at 0.
  if (endifs > check.rules) check.lostRules = endifs - check.rules;
  return check;
}

std::string ScriptCheckQuestion(const TScriptCheck& check) {
  if (check.Clean()) return {};
  std::string text = "Part of the text is not a valid tariff rule and would be dropped:\n";
  if (check.lostRules > 0) {
    text += "- " + std::to_string(check.lostRules) + " rule(s) could not be read;\n";
  }
  if (check.rulesWithoutShape > 0) {
    text += "- " + std::to_string(check.rulesWithoutShape) +
            " rule(s) lack \"then\" or an action and never apply;\n";
  }
  if (check.rulesWithoutAction > 0) {
    text += "- " + std::to_string(check.rulesWithoutAction) +
            " rule(s) have no action that can be evaluated: they match calls but price nothing;\n";
  }
  text += "Apply the rules anyway?";
  return text;
}

}  // namespace tariff
