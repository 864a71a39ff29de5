// How tariff script text is cut into rules, conditions and actions.
//
// Each function finds the matches of one pattern of the script language, in
// order, searching on from the end of the previous match. Some patterns are
// written here in a form that finds exactly the same matches as the plain
// one but cannot backtrack for long on blanks or unmatched keywords (the
// plain forms are in tests/tariff/TariffSyntaxTest.cpp, which checks both
// agree). Nothing here fails: text that fits no pattern is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tariff {

struct TScriptPiece {
  std::string Comment;    // trimmed; empty for a rule without one
  std::string_view Rule;  // "if" ... "endif"
};

// A script: "(\s*\{)?(.*?)(\}\s*)?(if.+?endif)(\s|$)", all matches.
std::vector<TScriptPiece> SplitScript(std::string_view script);

struct TRuleParts {
  std::string_view Condition;  // empty when the rule has none
  std::string_view Actions;
};

// A rule: the first match of "if\s+((.+?)\s+)?then\s+(.+?)\s+endif".
std::optional<TRuleParts> SplitRule(std::string_view rule);

using TKeyValue = std::pair<std::string_view, std::string_view>;

// Condition lines: "(\w+)\s*:\s*(.+?);", all matches (key, value).
std::vector<TKeyValue> ConditionEntries(std::string_view condition);

// Actions: "(\w+)\s*=\s*(.+?)\s*;", all matches (target, expression).
std::vector<TKeyValue> ActionEntries(std::string_view actions);

// A list value: value + "," searched with "(\w+)\s*,\s*"; group 1 of each.
std::vector<std::string> ListEntries(std::string_view value);

// An integer list value: value + "," searched with "(\d+)\s*,\s*".
std::vector<std::string> IntegerEntries(std::string_view value);

// Trims spaces and control characters at both ends.
std::string_view Trim(std::string_view text);

}  // namespace tariff
