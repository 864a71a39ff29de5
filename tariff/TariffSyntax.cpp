#include "tariff/TariffSyntax.h"

#include "tariff/TariffRegex.h"

namespace tariff {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The script pattern, applied only where a match is known to exist (see
// SplitScript): then the leftmost match starts exactly at the search
// position, because the lazy middle group can absorb any prefix.
const TRegex& ScriptPattern() {
  static const TRegex pattern(R"((\s*\{)?(.*?)(\}\s*)?(if.+?endif)(\s|$))", true);
  return pattern;
}

// The rule pattern with each "(.+?)\s+X" written as "(.(?:.*?\S)??)\s+X":
// the lazy group may still take one character of any kind, but after that
// it only stops before a run of blanks, not inside one. Stopping inside a
// run leads to the same continuation as stopping at its start, which was
// tried first, so the matches are the same; the plain form rescans a run
// once per character of it. The blanks after "if" are taken whole ("\s++"):
// giving some back opens no way on that taking them all did not.
const TRegex& RulePattern() {
  static const TRegex pattern(
      R"(if\s++((.(?:.*?\S)??)\s+)?then\s+(.(?:.*?\S)??)\s+endif)", true);
  return pattern;
}

// "(?<!\w)": a match cannot start inside a word, since the word would have
// to end at the same place as the one it is part of, which failed first.
const TRegex& ConditionPattern() {
  static const TRegex pattern(R"((?<!\w)(\w+)\s*:\s*(.+?);)");
  return pattern;
}

const TRegex& ActionPattern() {
  static const TRegex pattern(R"((?<!\w)(\w+)\s*=\s*(.(?:.*?\S)??)\s*;)");
  return pattern;
}

const TRegex& ListPattern() {
  static const TRegex pattern(R"((?<!\w)(\w+)\s*,\s*)");
  return pattern;
}

const TRegex& IntegerPattern() {
  static const TRegex pattern(R"((?<!\d)(\d+)\s*,\s*)");
  return pattern;
}

// Calls found(subject, match) for every match of pattern in subject.
template <typename F>
void FindAll(const TRegex& pattern, std::string_view subject, F found) {
  size_t start = 0;
  while (start <= subject.size()) {
    auto match = pattern.Search(subject, start);
    if (!match) break;
    found(*match);
    // None of the patterns matches empty text; stepping on keeps it so.
    start = match->End() > start ? match->End() : start + 1;
  }
}

std::vector<TKeyValue> Pairs(const TRegex& pattern, std::string_view text) {
  std::vector<TKeyValue> pairs;
  // Every match ends with ";": text after the last one can only make failed
  // attempts scan further.
  const size_t last = text.rfind(';');
  if (last == std::string_view::npos) return pairs;
  const std::string_view subject = text.substr(0, last + 1);
  FindAll(pattern, subject, [&](const TRegexMatch& match) {
    pairs.emplace_back(match.Text(subject, 1), match.Text(subject, 2));
  });
  return pairs;
}

std::vector<std::string> Entries(const TRegex& pattern, std::string_view value) {
  std::vector<std::string> entries;
  const std::string subject = std::string(value) + ",";
  FindAll(pattern, subject, [&](const TRegexMatch& match) {
    std::string_view entry = match.Text(subject, 1);
    if (!entry.empty()) entries.emplace_back(entry);
  });
  return entries;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::vector<TScriptPiece> SplitScript(std::string_view script) {
  std::vector<TScriptPiece> pieces;
  // A match exists from position s exactly when some "if" at i >= s has an
  // "endif" followed by a blank or the end at i + 3 or later; the last such
  // "endif" decides for every s. Checking that first keeps the engine from
  // ever trying a search that fails, which would cost time quadratic in the
  // rest of the text.
  size_t lastEndif = std::string_view::npos;
  for (size_t pos = script.rfind("endif"); pos != std::string_view::npos;
       pos = pos == 0 ? std::string_view::npos : script.rfind("endif", pos - 1)) {
    if (pos + 5 == script.size() || IsBlank(script[pos + 5])) {
      lastEndif = pos;
      break;
    }
  }
  if (lastEndif == std::string_view::npos) return pieces;
  size_t start = 0;
  while (start < script.size()) {
    const size_t firstIf = script.find("if", start);
    if (firstIf == std::string_view::npos || firstIf + 3 > lastEndif) break;
    auto match = ScriptPattern().Search(script, start);
    if (!match || match->End() <= start) break;
    pieces.push_back({std::string(Trim(match->Text(script, 2))), match->Text(script, 4)});
    start = match->End();
  }
  return pieces;
}

std::optional<TRuleParts> SplitRule(std::string_view rule) {
  // A match can only start at an "if" followed by a blank, and when the
  // first such "if" has none, no later one has: every way on from a later
  // "if" is open to the first one too.
  size_t start = rule.find("if");
  while (start != std::string_view::npos &&
         (start + 2 >= rule.size() || !IsBlank(rule[start + 2]))) {
    start = rule.find("if", start + 1);
  }
  if (start == std::string_view::npos) return std::nullopt;
  // Every match ends with an "endif" that follows a blank; text after the
  // last one only gives failing attempts more to scan (each "then" in it
  // would cost a scan to the end).
  size_t end = std::string_view::npos;
  for (size_t pos = rule.rfind("endif"); pos != std::string_view::npos && pos > 0;
       pos = rule.rfind("endif", pos - 1)) {
    if (IsBlank(rule[pos - 1])) {
      end = pos + 5;
      break;
    }
  }
  if (end == std::string_view::npos || end <= start) return std::nullopt;
  const std::string_view subject = rule.substr(0, end);
  auto match = RulePattern().Search(subject, start);
  if (!match) return std::nullopt;
  return TRuleParts{match->Text(subject, 2), match->Text(subject, 3)};
}

std::vector<TKeyValue> ConditionEntries(std::string_view condition) {
  return Pairs(ConditionPattern(), condition);
}

std::vector<TKeyValue> ActionEntries(std::string_view actions) {
  return Pairs(ActionPattern(), actions);
}

std::vector<std::string> ListEntries(std::string_view value) {
  return Entries(ListPattern(), value);
}

std::vector<std::string> IntegerEntries(std::string_view value) {
  return Entries(IntegerPattern(), value);
}

}  // namespace tariff
