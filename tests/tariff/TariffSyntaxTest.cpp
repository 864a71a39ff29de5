// The script is cut with the patterns of the script language. The searches
// in TariffSyntax.cpp use rewritten patterns and shortcuts; here they are
// checked against the plain patterns on many generated texts, and on a few
// texts whose reading is easy to get wrong.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tariff/TariffRegex.h"
#include "tariff/TariffSyntax.h"

namespace tariff {
namespace {

// Compiled once per pattern text.
const TRegex& Plain(std::string_view pattern) {
  static std::map<std::string, std::unique_ptr<TRegex>, std::less<>> compiled;
  auto found = compiled.find(pattern);
  if (found == compiled.end()) {
    found = compiled.emplace(std::string(pattern), std::make_unique<TRegex>(pattern)).first;
  }
  return *found->second;
}

std::vector<TRegexMatch> PlainFindAll(std::string_view pattern, std::string_view subject) {
  const TRegex& regex = Plain(pattern);
  std::vector<TRegexMatch> matches;
  size_t start = 0;
  while (auto match = regex.Search(subject, start)) {
    matches.push_back(*match);
    start = match->End() > start ? match->End() : start + 1;
  }
  return matches;
}

std::vector<std::pair<std::string, std::string>> PlainScript(std::string_view script) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TRegexMatch& m :
       PlainFindAll(R"((\s*\{)?(.*?)(\}\s*)?(if.+?endif)(\s|$))", script)) {
    out.emplace_back(Trim(m.Text(script, 2)), m.Text(script, 4));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> FastScript(std::string_view script) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TScriptPiece& piece : SplitScript(script)) out.emplace_back(piece.Comment, piece.Rule);
  return out;
}

std::optional<std::pair<std::string, std::string>> PlainRule(std::string_view rule) {
  auto m = Plain(R"(if\s+((.+?)\s+)?then\s+(.+?)\s+endif)").Search(rule);
  if (!m) return std::nullopt;
  return std::pair<std::string, std::string>(m->Text(rule, 2), m->Text(rule, 3));
}

std::optional<std::pair<std::string, std::string>> FastRule(std::string_view rule) {
  auto parts = SplitRule(rule);
  if (!parts) return std::nullopt;
  return std::pair<std::string, std::string>(parts->Condition, parts->Actions);
}

std::vector<std::pair<std::string, std::string>> PlainPairs(std::string_view pattern,
                                                            std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TRegexMatch& m : PlainFindAll(pattern, text)) {
    out.emplace_back(m.Text(text, 1), m.Text(text, 2));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> AsStrings(const std::vector<TKeyValue>& pairs) {
  return {pairs.begin(), pairs.end()};
}

std::vector<std::string> PlainEntries(std::string_view pattern, std::string_view value) {
  const std::string subject = std::string(value) + ",";
  std::vector<std::string> out;
  for (const TRegexMatch& m : PlainFindAll(pattern, subject)) out.emplace_back(m.Text(subject, 1));
  return out;
}

// Texts made of pieces that the patterns care about, so that the rare
// arrangements (keywords glued together, blanks runs, braces, no endif) come
// up often.
std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces,
                       size_t maxPieces) {
  std::uniform_int_distribution<size_t> count(0, maxPieces);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
  return text;
}

TEST(TariffSyntax, RewrittenSearchesFindWhatThePlainPatternsFind) {
  std::mt19937 random(20261216);
  const std::vector<std::string> scriptPieces = {"if", "endif", "then", " ", "  ", "\r\n", "\t",
                                                 "{", "}", "x", "e", "f", "i", ";", "\v"};
  const std::vector<std::string> pairPieces = {"a", "b1", "_", " ", "\t\t", ":", "=", ";", ",",
                                               "-", "\r\n", "x y"};
  const std::vector<std::string> listPieces = {"a", "12", "0", " ", ",", "-", "  ", "b_", "\n"};
  for (int i = 0; i < 20000; ++i) {
    const std::string script = RandomText(random, scriptPieces, 16);
    ASSERT_EQ(FastScript(script), PlainScript(script)) << "script [" << script << "]";
    ASSERT_EQ(FastRule(script), PlainRule(script)) << "rule [" << script << "]";
    const std::string pairs = RandomText(random, pairPieces, 14);
    ASSERT_EQ(AsStrings(ConditionEntries(pairs)), PlainPairs(R"((\w+)\s*:\s*(.+?);)", pairs))
        << "condition [" << pairs << "]";
    ASSERT_EQ(AsStrings(ActionEntries(pairs)), PlainPairs(R"((\w+)\s*=\s*(.+?)\s*;)", pairs))
        << "actions [" << pairs << "]";
    const std::string list = RandomText(random, listPieces, 12);
    ASSERT_EQ(ListEntries(list), PlainEntries(R"((\w+)\s*,\s*)", list)) << "list [" << list << "]";
    ASSERT_EQ(IntegerEntries(list), PlainEntries(R"((\d+)\s*,\s*)", list))
        << "integers [" << list << "]";
  }
}

TEST(TariffSyntax, ScriptPieces) {
  struct TCase {
    std::string script;
    std::vector<std::pair<std::string, std::string>> pieces;  // comment, rule
  };
  const TCase cases[] = {
      {"", {}},
      {"no rules here", {}},
      {"if then x = 1; endif", {{"", "if then x = 1; endif"}}},
      // The rule match starts at the first "if", even inside a word.
      {"{ modified rates }\r\nif then x = 1; endif\r\n",
       {{"mod", "ified rates }\r\nif then x = 1; endif"}}},
      {"{ cheap }\r\nif a then b endif\r\n\r\nloose words if c then d endif",
       {{"cheap", "if a then b endif"}, {"loose words", "if c then d endif"}}},
      // "endif" must be followed by a blank or the end.
      {"if a then b endif; if c then d endif", {{"", "if a then b endif; if c then d endif"}}},
      {"if a then b endifx", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FastScript(c.script), c.pieces) << c.script;
  }
}

TEST(TariffSyntax, RuleParts) {
  struct TCase {
    std::string rule;
    std::optional<std::pair<std::string, std::string>> parts;  // condition, actions
  };
  const TCase cases[] = {
      {"if\r\n  phone: 0;\r\nthen\r\n  rawcharge = 1;\r\nendif",
       {{"phone: 0;", "rawcharge = 1;"}}},
      {"if then rawcharge = 0; endif", {{"", "rawcharge = 0;"}}},
      {"if\r\nthen\r\nendif", std::nullopt},  // no action part
      {"if phone: 0; then endif", std::nullopt},
      {"ifthen x endif", std::nullopt},
      // Blanks alone may form the action part when nothing else is left.
      {"if then   endif", {{"", " "}}},
      {"if  then endif", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(FastRule(c.rule), c.parts) << c.rule;
}

TEST(TariffSyntax, ListEntriesAreWordsFollowedByAComma) {
  EXPECT_EQ(ListEntries("0888-1"), std::vector<std::string>{"1"});
  EXPECT_EQ(ListEntries(" 088 ,098,, A_1 "), (std::vector<std::string>{"088", "098", "A_1"}));
  // Digits may follow a letter, but not be cut out of a longer number.
  EXPECT_EQ(IntegerEntries("84, x85, 86 7"), (std::vector<std::string>{"84", "85", "7"}));
}

TEST(TariffSyntax, BlanksOutsideTheAsciiSetAreNotBlanks) {
  // A vertical tab is no blank to the script language, and a byte above 127
  // is no letter.
  EXPECT_FALSE(SplitRule("if\vthen x = 1; endif"));
  EXPECT_EQ(ListEntries("a\xe9z"), std::vector<std::string>{"z"});
}

}  // namespace
}  // namespace tariff
