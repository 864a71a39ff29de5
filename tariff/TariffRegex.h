// Regular expressions of the tariff script language over PCRE2 (8-bit, JIT).
//
// Patterns are written in Perl notation; \s, \S, \w and \d outside a bracket
// mean the ASCII classes of the script language (\s: space, tab, LF, CR, form
// feed; \w: ASCII letters, digits, "_"; \d: 0-9), whatever the engine's
// tables say. "." matches line breaks, "$" only at the very end, letter case
// matters, characters are bytes.
//
// A compiled pattern is immutable and may be searched from several threads
// at once. Every search runs under a work limit proportional to the length
// of its subject; a search that reaches it reports no match.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tariff {

struct TRegexGroup {
  static constexpr size_t kUnset = static_cast<size_t>(-1);
  size_t Begin = kUnset;
  size_t End = kUnset;
  bool Matched() const { return Begin != kUnset; }
};

// Group 0 is the whole match.
struct TRegexMatch {
  std::vector<TRegexGroup> Groups;

  bool Matched(size_t group) const { return group < Groups.size() && Groups[group].Matched(); }
  // The group's text in subject; empty when the group did not take part.
  std::string_view Text(std::string_view subject, size_t group) const;
  size_t End() const { return Groups[0].End; }
};

class TRegex {
 public:
  // Anchored patterns match only at the start position of a search. Throws
  // std::logic_error for a pattern that does not compile (a program error).
  explicit TRegex(std::string_view pattern, bool anchored = false);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  // The leftmost match at or after start (patterns may look behind start).
  std::optional<TRegexMatch> Search(std::string_view subject, size_t start = 0) const;

 private:
  struct TCode;
  std::unique_ptr<TCode> code_;
};

// Maps \s, \S, \w and \d outside brackets to explicit ASCII classes.
std::string AsciiClasses(std::string_view pattern);

}  // namespace tariff
