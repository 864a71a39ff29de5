/*
 * Compiles script patterns with PCRE2 after rewriting their shorthand classes to ASCII sets, and
 * runs searches with scratch state that belongs to the calling thread. The compiled code lives in
 * TCode and is only read after construction. Match data, match context and JIT stack come from a
 * thread_local TThreadScratch, so threads share no mutable state. Each Search sets the context's
 * match limit from the subject length before matching, then copies the offsets into a TRegexMatch,
 * so results never point into scratch memory.
 */
#include "tariff/TariffRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tariff {

namespace {

// Work allowed per search: generous for any script a person writes (each
// character costs a handful of steps), small enough that crafted input
// cannot make parsing run away.
constexpr size_t kBaseMatchLimit = 100000;
constexpr size_t kMatchLimitPerByte = 1000;
constexpr uint32_t kDepthLimit = 1000000;
constexpr size_t kJitStackMax = 4 << 20;

// Match data and a match context with its own JIT stack, one set per thread:
// the compiled code is shared, these are not.
struct TThreadScratch {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  pcre2_match_data* data = nullptr;
  uint32_t dataPairs = 0;

  TThreadScratch() {
    context = pcre2_match_context_create(nullptr);
    // The JIT stack starts at 32 KiB and may grow to kJitStackMax, which is 4 MiB. If either
    // allocation fails, the context keeps the default stack; if the context itself fails, Search
    // reports no match.
    jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (context && jitStack) pcre2_jit_stack_assign(context, nullptr, jitStack);
    if (context) pcre2_set_depth_limit(context, kDepthLimit);
  }
  ~TThreadScratch() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
  }
  TThreadScratch(const TThreadScratch&) = delete;
  TThreadScratch& operator=(const TThreadScratch&) = delete;

  pcre2_match_data* Data(uint32_t pairs) {
    // Match data is reused while it holds enough pairs, and a pattern with more capture groups
    // replaces it, so the block only grows. For example, a search needing 3 pairs followed by one
    // needing 2 reuses the first block.
    if (!data || dataPairs < pairs) {
      pcre2_match_data_free(data);
      data = pcre2_match_data_create(pairs, nullptr);
      dataPairs = data ? pairs : 0;
    }
    return data;
  }
};

TThreadScratch& Scratch() {
  thread_local TThreadScratch scratch;
  return scratch;
}

}  // namespace

struct TRegex::TCode {
  pcre2_code* code = nullptr;
  uint32_t pairs = 0;
  ~TCode() { pcre2_code_free(code); }
};

std::string_view TRegexMatch::Text(std::string_view subject, size_t group) const {
  if (!Matched(group)) return {};
  return subject.substr(Groups[group].Begin, Groups[group].End - Groups[group].Begin);
}

std::string AsciiClasses(std::string_view pattern) {
  std::string out;
  bool inBracket = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The escaped character is consumed together with the backslash, so an escaped bracket never
    // opens or closes a class, and inside a bracket every escape is copied unchanged. Example:
    // "\d+\s" becomes "[0-9]+[\t\n\f\r ]".
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (!inBracket && next == 's') {
        out += "[\\t\\n\\f\\r ]";
      } else if (!inBracket && next == 'S') {
        out += "[^\\t\\n\\f\\r ]";
      } else if (!inBracket && next == 'w') {
        out += "[A-Za-z0-9_]";
      } else if (!inBracket && next == 'd') {
        out += "[0-9]";
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (c == '[' && !inBracket) {
      inBracket = true;
      out += c;
      // A "]" right after "[" or "[^" is a literal member.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && inBracket) inBracket = false;
    out += c;
  }
  return out;
}

TRegex::TRegex(std::string_view pattern, bool anchored) : code_(std::make_unique<TCode>()) {
  const std::string translated = AsciiClasses(pattern);
  uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;
  if (anchored) options |= PCRE2_ANCHORED;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                              options, &error, &errorOffset, nullptr);
  if (!code_->code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("bad pattern " + translated + ": " +
                           reinterpret_cast<const char*>(message));
  }
  // Without JIT the interpreter gives the same results, only slower.
  pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // The count covers group 0 plus every capturing group, for example 3 for a pattern with two
  // groups. Search sizes both the match data and Groups by it.
  code_->pairs = captures + 1;
}

TRegex::~TRegex() = default;

std::optional<TRegexMatch> TRegex::Search(std::string_view subject, size_t start) const {
  if (start > subject.size()) return std::nullopt;
  TThreadScratch& scratch = Scratch();
  pcre2_match_data* data = scratch.Data(code_->pairs);
  if (!data || !scratch.context) return std::nullopt;
  // Example: a 200-byte subject allows 100000 + 200 * 1000 = 300000 steps. The cap keeps the value
  // within PCRE2's 32-bit limit.
  const size_t limit = std::min<size_t>(kBaseMatchLimit + kMatchLimitPerByte * subject.size(),
                                        std::numeric_limits<uint32_t>::max());
  pcre2_set_match_limit(scratch.context, static_cast<uint32_t>(limit));
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start, 0, data, scratch.context);
  // No match, or a limit reached: both read as no match.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  TRegexMatch match;
  match.Groups.resize(code_->pairs);
  // pcre2_match returns one more than the highest group that was set. Groups at or beyond rc, and
  // unset groups below it, keep kUnset and read as not matched.
  for (uint32_t i = 0; i < code_->pairs && i < static_cast<uint32_t>(rc); ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    match.Groups[i].Begin = ovector[2 * i];
    match.Groups[i].End = ovector[2 * i + 1];
  }
  return match;
}

}  // namespace tariff
