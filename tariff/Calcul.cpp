/*
 * Evaluates tariff formulas written as text. TCompiler rewrites the commas of call arguments, then
 * scans and parses the text by recursive descent into a tree of TNode, which is owned by an
 * immutable TCalculFormula. TEvaluation walks that tree over a TCalcul whose variables are
 * "name=value" lines. Every value is a string, parsed as a number where an operator needs one and
 * formatted back afterwards. Arguments of list functions pass through the calculator's argStack_
 * between marker entries. A thread-local TNesting shares depth and work limits among the
 * calculators nested through eval( and assignments; the outermost Calculate resets it before and
 * after.
 */
#include "tariff/Calcul.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <numbers>
#include <span>

#include "common/Clock.h"
#include "common/DateTime.h"

namespace tariff {

namespace {

// Each message becomes errorText_. Fail keeps only the first one of a compile or evaluation and
// ignores later calls.
constexpr std::string_view kGenericError = "invalid formule";
constexpr std::string_view kUnbalanced = "Invalid formula (..)";
constexpr std::string_view kMissingOperand = "? operand ";
constexpr std::string_view kInvalidValues = "Invalid values";
constexpr std::string_view kInvalidExpression = "Invalid expression";
constexpr std::string_view kWrongNumber = "Wrong number in ";
constexpr std::string_view kUnclosedText = "String value end error";
constexpr std::string_view kInvalidFunction = "Invalid function ";
constexpr std::string_view kUnknownVariable = "Unknown variable:";
constexpr std::string_view kInvalidName = ", invalid character in name";
constexpr std::string_view kNotNumber = "Error, convert to numeric value:";
constexpr std::string_view kNotEnoughParams = "Not enough params";
constexpr std::string_view kNoAggregateParams = "Error, not enough params";
constexpr std::string_view kInternalParams = "Internal error, function with params";
constexpr std::string_view kInternalOperator = "Internal error oper code ";

// Entry of the argument stack that separates one call's arguments from the
// arguments of the call around it.
constexpr std::string_view kMarker = "[!!!]";

// kIntegerNudge pushes values away from zero in Int and is the negative threshold of sign(.
// kTinyDivisor is the smallest divisor "/" and ctg( accept (smaller ones give "0") and the
// positive threshold of sign(.
constexpr double kIntegerNudge = 0.0000001;
constexpr double kTinyDivisor = 0.00000001;
// Whole numbers beyond this do not fit the integer view.
constexpr double kIntegerLimit = 9.0e18;
// Positions and counts are clamped here; texts are far shorter.
constexpr long long kPositionLimit = 1LL << 40;

// Limits that keep any text from exhausting the stack, memory or time (a
// tariff formula is priced under the inserter's lock): nesting levels
// (brackets, calls, operator chains and inner calculators together), the
// length of one text value and the work of one evaluation. Reaching one ends
// the evaluation and every one around it with the generic error.
constexpr int kMaxDepth = 1000;
// The depth one inner calculator adds. Within kMaxDepth this allows about 1000 / 8 = 125 nested
// eval( or assignment levels, fewer once brackets and calls are counted too.
constexpr int kInnerCalculatorDepth = 8;
// Checked on the results of "||", insert( and replace(, the places where a text can grow.
constexpr size_t kMaxTextLength = 1 << 20;
// Work units: one per node evaluated, one per kBytesPerWork bytes of text
// made or copied, kInnerCalculatorWork for setting up an inner calculator.
constexpr long long kMaxWork = 250'000;
// Example: a 200-byte value charges 1 + 200 / 64 = 4 units when its node is evaluated.
constexpr size_t kBytesPerWork = 64;
constexpr long long kInnerCalculatorWork = 500;
// Variable lines kept for their memory between variable lists.
constexpr size_t kSpareLines = 16;

// Shared by the calculators running on one thread, so that eval( and
// assignments inside each other count against the same limits.
struct TNesting {
  // depth counts the weights of the live TDepthGuard objects. Compilers of inner formulas start
  // their own count from it.
  int depth = 0;
  // Accumulated over the whole outermost Calculate, including every inner calculator.
  long long work = 0;
  // Sticky: once set, every later Charge on the thread fails until the outermost Calculate resets
  // TNesting.
  bool exhausted = false;
};
// One per thread, so calculators on different threads never share limits.
thread_local TNesting tNesting;

// Adds its weight to the thread's depth for its own lifetime. The check comes after the increment,
// so reaching depth 1001 fails.
class TDepthGuard {
 public:
  explicit TDepthGuard(int weight = 1) : weight_(weight) { tNesting.depth += weight_; }
  ~TDepthGuard() { tNesting.depth -= weight_; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  bool TooDeep() const { return tNesting.depth > kMaxDepth; }

 private:
  int weight_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
// '.' counts as a name character, so "rate.base" is one variable name.
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; }
// Spaces and control characters, as the scanner skips them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
// Folds only A-Z; the locale plays no part.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// ASCII-only comparison ignoring case; texts of different length never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Strips every byte up to ' ' on both ends, control characters included.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class TNumberRead { Ok, NotNumber, TooLarge };

// Accepts the whole trimmed text or nothing: an optional sign, digits with at most one '.', at
// least one digit overall, and an optional exponent that needs its own digits. A comma counts as a
// decimal point, so "1,5" reads 1.5 and "1,000" reads 1.
TNumberRead ParseNumber(std::string_view text, double& out) {
  text = Trim(text);
  // Read in place unless a "," has to become a ".".
  std::string copy;
  if (text.find(',') != std::string_view::npos) {
    copy.assign(text);
    std::replace(copy.begin(), copy.end(), ',', '.');
    text = copy;
  }
  const std::string_view s = text;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // No digits at all, as in ".", "-" or "e5".
  if (digits == 0) return TNumberRead::NotNumber;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return TNumberRead::NotNumber;
  }
  // Anything left over, as in "12abc" or "1.2.3", makes the text no number.
  if (i != s.size()) return TNumberRead::NotNumber;
  double value = 0;
  // Read from after the sign, because from_chars refuses a leading '+'. The sign is applied again
  // at the end.
  const auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as (nearly) zero, overflow does not fit.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string terminated(s.substr(mantissa));
    value = strtod_l(terminated.c_str(), nullptr, cLocale);
    if (std::isinf(value)) return TNumberRead::TooLarge;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return TNumberRead::NotNumber;
  }
  // Takes the sign from the first character, which is the sign when one is present and a digit or
  // '.' otherwise.
  out = s[0] == '-' ? -value : value;
  return TNumberRead::Ok;
}

// ---------------------------------------------------------------------------
// Functions

enum class TFunc : uint8_t {
  Abs, Sign, Sqrt, Ln, Exp, Sin, Cos, Tg, Ctg, ArcSin, ArcCos, ArcTg, ArcCtg, Sh, Ch, Th, Cth,
  Heaviside, Frac, Trunc, RoundUp, Not, Logic, Numeric, String, Length, Trim, TrimLeft,
  TrimRight, Upper, Lower, Char, Ascii, ExistVar, FreeVar, Eval, LastDay, StrToStamp,
  StampToDateStr, StampToTimeStr, StampToStr, WeekDay, Year, Month, Day, Hour, Minute, Sec,
  Copy, CopyTo, Pos, Delete, Insert, Replace, Iff, NumBase, BaseNum, MaxVal, MinVal, SumVal,
  AvgVal
};

// Number and Text are fixed kinds; Preset is the kind chosen for the whole
// expression; Value is the kind of the value found.
enum class TKindRule : uint8_t { Number, Text, Preset, Value };

struct TFunctionInfo {
  std::string_view name;  // with its bracket
  TFunc func;
  int minArgs;
  // maxArgs 1 evaluates the bracket content as one value. Any other maxArgs uses the argument
  // stack, and only minArgs and kMaxFixedArgs are checked there.
  int maxArgs;  // 1: one argument, no argument list; 0: any number
  TKindRule kind;
};

// Looked up by the name together with its '(' and without regard to case. "h(" is a second name
// for heaviside(. The kind rule decides whether the result counts as Number or Text.
constexpr TFunctionInfo kFunctions[] = {
    {"abs(", TFunc::Abs, 1, 1, TKindRule::Number},
    {"sign(", TFunc::Sign, 1, 1, TKindRule::Number},
    {"sqrt(", TFunc::Sqrt, 1, 1, TKindRule::Number},
    {"ln(", TFunc::Ln, 1, 1, TKindRule::Number},
    {"exp(", TFunc::Exp, 1, 1, TKindRule::Number},
    {"sin(", TFunc::Sin, 1, 1, TKindRule::Number},
    {"cos(", TFunc::Cos, 1, 1, TKindRule::Number},
    {"tg(", TFunc::Tg, 1, 1, TKindRule::Number},
    {"ctg(", TFunc::Ctg, 1, 1, TKindRule::Number},
    {"arcsin(", TFunc::ArcSin, 1, 1, TKindRule::Number},
    {"arccos(", TFunc::ArcCos, 1, 1, TKindRule::Number},
    {"arctg(", TFunc::ArcTg, 1, 1, TKindRule::Number},
    {"arcctg(", TFunc::ArcCtg, 1, 1, TKindRule::Number},
    {"sh(", TFunc::Sh, 1, 1, TKindRule::Number},
    {"ch(", TFunc::Ch, 1, 1, TKindRule::Number},
    {"th(", TFunc::Th, 1, 1, TKindRule::Number},
    {"cth(", TFunc::Cth, 1, 1, TKindRule::Number},
    {"heaviside(", TFunc::Heaviside, 1, 1, TKindRule::Number},
    {"h(", TFunc::Heaviside, 1, 1, TKindRule::Number},
    {"frac(", TFunc::Frac, 1, 1, TKindRule::Number},
    {"trunc(", TFunc::Trunc, 1, 1, TKindRule::Number},
    {"roundup(", TFunc::RoundUp, 1, 1, TKindRule::Number},
    {"not(", TFunc::Not, 1, 1, TKindRule::Number},
    {"logic(", TFunc::Logic, 1, 1, TKindRule::Number},
    {"numeric(", TFunc::Numeric, 1, 1, TKindRule::Number},
    {"string(", TFunc::String, 1, 1, TKindRule::Text},
    {"length(", TFunc::Length, 1, 1, TKindRule::Number},
    {"trim(", TFunc::Trim, 1, 1, TKindRule::Text},
    {"trimleft(", TFunc::TrimLeft, 1, 1, TKindRule::Text},
    {"trimright(", TFunc::TrimRight, 1, 1, TKindRule::Text},
    {"upper(", TFunc::Upper, 1, 1, TKindRule::Text},
    {"lower(", TFunc::Lower, 1, 1, TKindRule::Text},
    {"char(", TFunc::Char, 1, 1, TKindRule::Text},
    {"ascii(", TFunc::Ascii, 1, 1, TKindRule::Number},
    {"existvar(", TFunc::ExistVar, 1, 1, TKindRule::Number},
    {"freevar(", TFunc::FreeVar, 1, 1, TKindRule::Number},
    {"eval(", TFunc::Eval, 1, 1, TKindRule::Value},
    {"lastday(", TFunc::LastDay, 1, 1, TKindRule::Number},
    {"strtostamp(", TFunc::StrToStamp, 1, 1, TKindRule::Number},
    {"stamptodatestr(", TFunc::StampToDateStr, 1, 1, TKindRule::Text},
    {"stamptotimestr(", TFunc::StampToTimeStr, 1, 1, TKindRule::Text},
    {"stamptostr(", TFunc::StampToStr, 1, 1, TKindRule::Text},
    {"weekday(", TFunc::WeekDay, 1, 1, TKindRule::Number},
    {"year(", TFunc::Year, 1, 1, TKindRule::Number},
    {"month(", TFunc::Month, 1, 1, TKindRule::Number},
    {"day(", TFunc::Day, 1, 1, TKindRule::Number},
    {"hour(", TFunc::Hour, 1, 1, TKindRule::Number},
    {"minute(", TFunc::Minute, 1, 1, TKindRule::Number},
    {"sec(", TFunc::Sec, 1, 1, TKindRule::Number},
    {"copy(", TFunc::Copy, 2, 3, TKindRule::Text},
    {"copyto(", TFunc::CopyTo, 2, 3, TKindRule::Text},
    {"pos(", TFunc::Pos, 2, 2, TKindRule::Number},
    {"delete(", TFunc::Delete, 2, 3, TKindRule::Preset},
    {"insert(", TFunc::Insert, 3, 3, TKindRule::Text},
    {"replace(", TFunc::Replace, 3, 5, TKindRule::Text},
    {"iff(", TFunc::Iff, 3, 3, TKindRule::Text},
    {"numbase(", TFunc::NumBase, 2, 2, TKindRule::Text},
    {"basenum(", TFunc::BaseNum, 2, 2, TKindRule::Number},
    {"maxval(", TFunc::MaxVal, 1, 0, TKindRule::Number},
    {"minval(", TFunc::MinVal, 1, 0, TKindRule::Number},
    {"sumval(", TFunc::SumVal, 1, 0, TKindRule::Number},
    {"avgval(", TFunc::AvgVal, 1, 0, TKindRule::Number},
};

// Fixed functions take at most this many arguments; further ones are ignored.
constexpr size_t kMaxFixedArgs = 5;

// Linear search; the first entry that matches wins.
const TFunctionInfo* FindFunction(std::string_view nameWithBracket) {
  for (const TFunctionInfo& f : kFunctions) {
    if (EqualsNoCase(f.name, nameWithBracket)) return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Text searching and wildcard matching. Both report the work they did, so a
// pathological text cannot run unbounded.

bool SameChar(char a, char b, bool noCase) {
  return a == b || (noCase && LowerAscii(a) == LowerAscii(b));
}

// Gives up (not found) once work passes limit.
size_t FindText(std::string_view hay, std::string_view needle, size_t from, bool noCase,
                long long& work, long long limit) {
  // An empty needle never matches. The loop condition also ends the search when from is past the
  // last place a match could start.
  if (needle.empty() || needle.size() > hay.size()) return std::string_view::npos;
  // Charges one unit for each start position and one for each character compared. A give-up reads
  // as not found, and the caller charges the work.
  for (size_t i = from; i + needle.size() <= hay.size() && work <= limit; ++i) {
    ++work;
    if (!SameChar(hay[i], needle[0], noCase)) continue;
    size_t k = 1;
    while (k < needle.size() && SameChar(hay[i + k], needle[k], noCase)) ++k;
    work += static_cast<long long>(k);
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Matches one pattern element at p[pi] against c; sets next to the element
// after it. A "[" without its "]" is an ordinary character.
bool MatchElement(std::string_view p, size_t pi, char c, size_t& next) {
  if (p[pi] == '?') {
    next = pi + 1;
    return true;
  }
  // Example: "[a-c]" matches 'B', because the lowercased 'b' lies between 'a' and 'c'. "[]"
  // matches nothing.
  if (p[pi] == '[') {
    const size_t close = p.find(']', pi + 1);
    if (close != std::string_view::npos) {
      next = close + 1;
      const char lc = LowerAscii(c);
      for (size_t k = pi + 1; k < close; ++k) {
        // A '-' at either end of the set is an ordinary character, because a range needs a
        // character on both sides inside the brackets.
        if (k + 2 < close && p[k + 1] == '-') {
          const char lo = p[k];
          const char hi = p[k + 2];
          if ((c >= lo && c <= hi) || (lc >= LowerAscii(lo) && lc <= LowerAscii(hi))) return true;
          k += 2;
        } else if (SameChar(p[k], c, true)) {
          return true;
        }
      }
      return false;
    }
  }
  next = pi + 1;
  return SameChar(p[pi], c, true);
}

// "*" any run, "?" one character, [set] one character of the set; ASCII
// letters match either case; the whole text must match. Gives up (no match)
// once work passes limit.
bool WildcardMatch(std::string_view text, std::string_view p, long long& work, long long limit) {
  // Greedy matching that backtracks only to the most recent '*'. Example: for "abc" against "a*c",
  // 'b' fails against 'c', so matching restarts with pi after the '*' and ti one further, and then
  // 'c' matches.
  size_t ti = 0;
  size_t pi = 0;
  size_t starPi = std::string_view::npos;
  size_t starTi = 0;
  while (ti < text.size()) {
    if (++work > limit) return false;
    size_t next = 0;
    if (pi < p.size() && p[pi] == '*') {
      starPi = pi++;
      starTi = ti;
    } else if (pi < p.size() && MatchElement(p, pi, text[ti], next)) {
      pi = next;
      ++ti;
    } else if (starPi != std::string_view::npos) {
      pi = starPi + 1;
      ti = ++starTi;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// ---------------------------------------------------------------------------
// Date-time texts and stamps

double FirstStamp() {  // 1 January of year 1
  // Computed once. EncodeDate's result is dereferenced, because the year-1 and year-9999 dates
  // passed here are inside the calendar.
  static const double value = *common::EncodeDate(1, 1, 1);
  return value;
}

double LastStamp() {  // 31 December 9999
  static const double value = *common::EncodeDate(9999, 12, 31);
  return value;
}

// The leading whole number of a date or time field; saturates far beyond any
// calendar value.
long long LeadingInt(std::string_view s) {
  // Reads an optional sign and then digits up to the first other character. "12x" gives 12, while
  // "" and "-" give 0.
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long value = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Clamped at every step, so a long run of digits can never overflow.
    value = std::min<long long>(value * 10 + (s[i++] - '0'), 1'000'000'000'000LL);
  }
  return negative ? -value : value;
}

// Always returns at least one part: "" gives one empty part and "a//b" gives three. Callers can
// therefore read parts[0] without checking.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? s.npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Removes the spaces next to any of the separators.
std::string RemoveSpacesAround(std::string_view s, std::string_view separators) {
  // A run of spaces next to a separator is dropped and any other run is kept at full length: "2024
  // / 05 /1" becomes "2024/05/1".
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') {
      size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      const bool beforeSeparator = j < s.size() && separators.find(s[j]) != s.npos;
      const bool afterSeparator = !out.empty() && separators.find(out.back()) != s.npos;
      if (!beforeSeparator && !afterSeparator) out.append(j - i, ' ');
      i = j - 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The stamp of the date part, or empty when it lies beyond the calendar.
std::optional<double> DatePart(std::string_view text) {
  // The date ends at the first space. Three parts read as year/month/day. Two parts read as year
  // and day of the year, so "2024/60" is 29 February 2024.
  std::string s = RemoveSpacesAround(text, "/");
  if (const size_t space = s.find(' '); space != std::string::npos) s.resize(space);
  // A text that does not start with a digit has no date part and reads as stamp 0.
  if (s.empty() || !IsDigit(s[0])) return 0.0;
  const std::vector<std::string_view> parts = Split(s, '/');
  long long year = LeadingInt(parts[0]);
  long long month = 1;
  long long day = 1;
  if (parts.size() == 2) {
    day = LeadingInt(parts[1]);
  } else if (parts.size() >= 3) {
    month = LeadingInt(parts[1]);
    day = LeadingInt(parts[2]);
  }
  // Months outside 1..12 roll into the neighbouring years.
  const long long m0 = month - 1;
  // Example: month 13 gives m0 = 12, a shift of +1 and month 1 of the next year. Month 0 gives m0
  // = -1, a shift of -((1 + 11) / 12) = -1 and month 12 of the year before.
  const long long yearShift = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  year += yearShift;
  month = m0 - yearShift * 12 + 1;
  // Years at or below zero clamp to the first day. A day past the month's end carries on into the
  // following days through the addition below.
  if (year <= 0) return FirstStamp();
  if (year > 9999) return std::nullopt;
  const double stamp = *common::EncodeDate(static_cast<int>(year), static_cast<int>(month), 1) +
                       static_cast<double>(day - 1);
  if (stamp < FirstStamp()) return FirstStamp();
  if (stamp > LastStamp()) return std::nullopt;
  return stamp;
}

// The time part as a fraction of a day (more than 1 when it carries into days).
double TimePart(std::string_view text) {
  // Double spaces are collapsed first, so the first remaining space separates the date from the
  // time. A text with no space is taken as time only.
  std::string s(text);
  while (s.find("  ") != std::string::npos) s.replace(s.find("  "), 2, " ");
  s = RemoveSpacesAround(s, "/:.");
  std::string_view t = s;
  if (const size_t space = t.find(' '); space != std::string_view::npos) t.remove_prefix(space + 1);
  if (t.empty() || !(IsDigit(t[0]) || t[0] == '-')) return 0.0;
  const std::vector<std::string_view> fields = Split(t, ':');
  const long long hours = LeadingInt(fields[0]);
  const long long minutes = fields.size() > 1 ? LeadingInt(fields[1]) : 0;
  long long seconds = 0;
  long long msecs = 0;
  if (fields.size() > 2) {
    const std::vector<std::string_view> sec = Split(fields[2], '.');
    seconds = LeadingInt(sec[0]);
    // The digits after '.' count as milliseconds as written, so "10:00:01.5" adds 5 ms.
    if (sec.size() > 1) msecs = LeadingInt(sec[1]);
  }
  const double total =
      ((static_cast<double>(hours) * 60 + static_cast<double>(minutes)) * 60 +
       static_cast<double>(seconds)) * 1000 + static_cast<double>(msecs);
  return total / (common::kSecondsPerDay * 1000.0);
}

// The stamp of a date-time text; empty when it lies beyond the calendar.
std::optional<double> StampOfText(std::string_view text) {
  // Quotes are stripped, because text values can arrive still quoted.
  std::string_view s = Trim(text);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  const bool hasSlash = s.find('/') != s.npos;
  const bool hasColon = s.find(':') != s.npos;
  double date = 0;
  double time = 0;
  // A slash, or the absence of a colon, means there is a date part: "2024" alone is 1 January
  // 2024. A text with only a colon is a time on stamp 0.
  if (hasSlash || !hasColon) {
    const std::optional<double> d = DatePart(s);
    if (!d) return std::nullopt;
    date = *d;
  }
  if (hasColon) time = TimePart(s);
  // On a negative date the time is subtracted, so it stays on the side away from zero.
  const double stamp = date >= 0 ? date + time : date - time;
  if (!std::isfinite(stamp) || std::trunc(stamp) < FirstStamp() || stamp >= LastStamp() + 1) {
    return std::nullopt;
  }
  return stamp;
}

// The same range check that StampOfText applies to its result.
bool StampInCalendar(double stamp) {
  return std::isfinite(stamp) && std::trunc(stamp) >= FirstStamp() && stamp < LastStamp() + 1;
}

// Formats as yyyy/mm/dd, the form DatePart reads back.
std::string DateText(const common::TDateTimeParts& p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
  return buf;
}

std::string TimeText(const common::TDateTimeParts& p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.hour, p.minute, p.second, p.msec);
  return buf;
}

// ---------------------------------------------------------------------------
// Variable list

long FindVariable(const std::vector<std::string>& vars, std::string_view name) {
  // A line matches when it starts with the name in any case, followed directly by '='. The first
  // matching line wins.
  if (name.empty()) return -1;
  for (size_t i = 0; i < vars.size(); ++i) {
    const std::string_view line = vars[i];
    if (line.size() > name.size() && line[name.size()] == '=' &&
        EqualsNoCase(line.substr(0, name.size()), name)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// Replaces the first line with that name, or appends a new one.
void SetVariable(std::vector<std::string>& vars, std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  const long at = FindVariable(vars, name);
  if (at >= 0) {
    vars[static_cast<size_t>(at)] = std::move(line);
  } else {
    vars.push_back(std::move(line));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Parse tree

enum class TOp : uint8_t {
  // Comma and Seq are operators in the tree. Comma hands its right value to the enclosing call's
  // argument stack; Seq evaluates its left side only for its effects. Like and Wildcard come from
  // keywords.
  Number, Text, Variable, Assign, Function,
  Add, Sub, Mul, Div, Pow, Neg, IntDiv, Mod, Concat, And, Or,
  Eq, Ne, Lt, Le, Gt, Ge, Like, Wildcard, Comma, Seq
};

// Immutable once compiled: the kind of each node's value is worked out by
// the evaluation, not stored here.
struct TCalculFormula::TNode {
  TOp op = TOp::Number;
  const TFunctionInfo* function = nullptr;
  std::string text;     // literal characters, variable or assignment target name
  std::string formula;  // formula of an assignment
  // These point into the formula's nodes_. A Function node holds its whole argument list in left,
  // Neg uses only left, and leaves use neither.
  TNode* left = nullptr;
  TNode* right = nullptr;
};

// Scanner and parser: turns an expression into a formula. The nesting depth
// starts where the calculator that compiles it stands, so an inner formula
// (eval(, assignments) hits the same limit as it would inside its outer one.
class TCalculFormula::TCompiler {
 public:
  // depth_ is a separate counter that starts at the given value; compiling never changes tNesting.
  TCompiler(TCalculFormula& formula, int depth) : formula_(formula), depth_(depth) {}

  void Run(long long workDone);

 private:
  // Start exists only before the first Next. It lets a leading "-5" be scanned as one number.
  enum class TTok : uint8_t { Start, End, Number, Text, Name, Function, Assign, LParen, RParen, Op };

  struct TToken {
    TTok kind = TTok::Start;
    TOp op = TOp::Number;
    const TFunctionInfo* function = nullptr;
    std::string text;
    std::string formula;
  };

  class TDepth {
   public:
    explicit TDepth(int& depth) : depth_(depth) { ++depth_; }
    ~TDepth() { --depth_; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
    bool TooDeep() const { return depth_ > kMaxDepth; }

   private:
    int& depth_;
  };

  // Only the first message is kept; the parse then runs down to End, because Next returns End once
  // failed_ is set.
  void Fail(std::string_view message) {
    if (formula_.failed_) return;
    formula_.failed_ = true;
    formula_.errorText_ = message;
  }
  bool Failed() const { return formula_.failed_; }
  // The formula remembers that it hit a limit, so TEvaluation::Run can pass the exhaustion on to
  // tNesting.
  void Exhaust() {
    formula_.exhausted_ = true;
    Fail(kGenericError);
  }

  static std::string EncloseArguments(const std::string& text);

  // Scanner
  void Next();
  void ScanNumber();
  void ScanText();
  void ScanName();

  // Parser
  TNode* NewNode(TOp op);
  TNode* ParseExpression();
  TNode* ParseTerm();
  TNode* ParseFactor();
  TNode* ParseExponent();
  bool IsTermOperator() const;

  TCalculFormula& formula_;
  int depth_;
  std::string text_;
  size_t pos_ = 0;
  int parens_ = 0;
  TToken tok_;
};

// One evaluation of a formula over one calculator.
class TCalcul::TEvaluation {
 public:
  // preset_ is copied from the formula: Text when the expression contains any '"', Number
  // otherwise.
  TEvaluation(TCalcul& calc, const TCalculFormula& formula)
      : calc_(calc), formula_(formula), preset_(formula.preset_) {}

  // Runs the evaluation; returns the root's value unquoted and sets the
  // calculator's outcome.
  std::string Run();

 private:
  void Fail(std::string_view message) {
    if (calc_.failed_) return;
    calc_.failed_ = true;
    calc_.errorText_ = message;
  }
  bool Failed() const { return calc_.failed_; }
  // Ends the evaluation (and every one around it) when a limit is reached.
  void Exhaust() {
    tNesting.exhausted = true;
    Fail(kGenericError);
  }
  // Adds the units before checking, so the unit that crosses the limit is counted. The call also
  // fails whenever an inner evaluation has already exhausted the thread.
  bool Charge(long long units) {
    tNesting.work += units;
    if (tNesting.work > kMaxWork || tNesting.exhausted) {
      Exhaust();
      return false;
    }
    return true;
  }
  // The budget given to FindText and WildcardMatch so they stop where Charge would fail.
  long long WorkLeft() const { return kMaxWork - tNesting.work; }
  bool CheckLength(size_t length) {
    if (length > kMaxTextLength) {
      Exhaust();
      return false;
    }
    return true;
  }

  // Evaluator
  std::string Eval(const TNode* node, TResultKind& kind);
  std::string Eval(const TNode* node) {
    TResultKind ignored = TResultKind::None;
    return Eval(node, ignored);
  }
  std::string EvalVariable(const TNode* node, TResultKind& kind);
  std::string EvalAssign(const TNode* node, TResultKind& kind);
  std::string EvalFunction(const TNode* node, TResultKind& kind);
  std::string EvalBinary(const TNode* node, TResultKind& kind);
  std::string EvalInner(const std::string& formula, TResultKind& kind);
  std::string Compare(const TNode* node);
  std::string ApplyOne(TFunc func, std::string& arg, TResultKind& kind);
  std::string ApplyList(TFunc func, std::span<std::string> args);
  std::string ApplyDateTime(TFunc func, const std::string& arg);
  std::string ApplyText(TFunc func, std::span<std::string> args);

  // Values
  double Num(std::string_view text);
  std::optional<double> TryNum(std::string_view text);
  long long Int(std::string_view text);
  long long Position(std::string_view text) {
    return std::clamp(Int(text), -kPositionLimit, kPositionLimit);
  }
  // Only values of 1 or more are true: 0.5 is false, and a text that is no number is a failure.
  bool Truth(std::string_view text) { return Num(text) >= 1; }
  std::string Out(double value);

  TCalcul& calc_;
  const TCalculFormula& formula_;
  TResultKind preset_;
};

// The texts are rebuilt only when the clock value has changed. Each run then writes them over any
// line of the same name, so date, time and now given with the variables are replaced.
void TCalcul::SetPredefinedVariables() {
  const double now = common::Now();
  if (now != clockAt_) {
    const common::TDateTimeParts p = common::DecodeDateTime(now);
    const std::string date = DateText(p);
    const std::string time = TimeText(p);
    dateLine_ = "date=\"" + date + "\"";
    timeLine_ = "time=\"" + time + "\"";
    nowLine_ = "now=\"" + date + " " + time + "\"";
    clockAt_ = now;
  }
  // Each value is quoted, so EvalVariable reads it as Text.
  for (const std::string* line : {&dateLine_, &timeLine_, &nowLine_}) {
    const std::string_view name = std::string_view(*line).substr(0, line->find('='));
    const long at = FindVariable(variables_, name);
    if (at >= 0) {
      variables_[static_cast<size_t>(at)].assign(*line);
    } else {
      variables_.push_back(NewLine(*line, {}));
    }
  }
}

// Reuses the storage of a spare line when one is available. No '=' is inserted: callers pass whole
// lines as name and an empty value.
std::string TCalcul::NewLine(std::string_view name, std::string_view value) {
  std::string line;
  if (!spareLines_.empty()) {
    line = std::move(spareLines_.back());
    spareLines_.pop_back();
  }
  line.assign(name).append(value);
  return line;
}

// Gives every argument of a call its own brackets, so that each is parsed as
// a whole expression: copy(s, 2, 3) becomes copy((s),( 2),( 3)).
std::string TCalculFormula::TCompiler::EncloseArguments(const std::string& text) {
  // Example with nested brackets: "iff(x>(1), 2, 3)" becomes "iff((x>(1)),( 2),( 3))". The inner
  // "(" follows '>' and is no call, so it stays single.
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // The stack lets each ')' know whether it closes a call, which gets "))", or a plain bracket,
  // which gets ")".
  std::vector<bool> calls;  // per open bracket: does it open a call?
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside a literal every character is copied. A doubled quote ends the literal and starts it
    // again, so it needs no special case.
    if (quoted) {
      out += c;
      if (c == '"') quoted = false;
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        out += c;
        break;
      case '(': {
        size_t start = i;
        while (start > 0 && IsNameChar(text[start - 1])) --start;
        // Walks back over name characters; it is a call only if they begin with a letter or '_',
        // so "2(" is a plain bracket.
        const bool call = start < i && IsNameStart(text[start]);
        calls.push_back(call);
        out += call ? "((" : "(";
        break;
      }
      case ')':
        if (!calls.empty() && calls.back()) {
          out += "))";
        } else {
          out += ')';
        }
        if (!calls.empty()) calls.pop_back();
        break;
      // Every comma outside a literal is rewritten, also one outside any call. "(1,2)" becomes
      // "(1),(2)", which the evaluation refuses because no argument list is open.
      case ',':
        out += "),(";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// workDone: what the calculator has charged before this formula; a text
// whose own charge passes the limit is not parsed.
void TCalculFormula::TCompiler::Run(long long workDone) {
  const std::string& expression = formula_.expression_;
  // One '"' anywhere, even inside a literal, makes every literal and most operators of the formula
  // count as Text.
  formula_.preset_ =
      expression.find('"') != std::string::npos ? TResultKind::Text : TResultKind::Number;
  // Trailing blanks and ';' are dropped, so "a:=1;" has no empty statement after its Seq.
  size_t end = expression.size();
  while (end > 0 && (IsBlank(expression[end - 1]) || expression[end - 1] == ';')) --end;
  text_.assign(expression, 0, end);
  // A comma anywhere, also inside a literal, triggers the rewrite; the rewrite itself leaves
  // literals alone.
  if (text_.find(',') != std::string::npos) text_ = EncloseArguments(text_);
  // Example: a text of 200 bytes costs 1 + 200 / 64 = 4 units before any node runs.
  formula_.initialWork_ = 1 + static_cast<long long>(text_.size() / kBytesPerWork);
  if (workDone + formula_.initialWork_ > kMaxWork) return;  // the evaluation stops first

  pos_ = 0;
  parens_ = 0;
  tok_ = TToken{};
  Next();
  TNode* root = ParseExpression();
  // A ')' left over, as in "1)+2", or a bracket never closed, as in "(1+2", is caught here.
  if (!Failed() && (parens_ != 0 || tok_.kind == TTok::RParen)) Fail(kUnbalanced);
  if (Failed()) {
    formula_.nodes_.clear();
    return;
  }
  formula_.root_ = root;
}

std::string TCalcul::TEvaluation::Run() {
  calc_.failed_ = false;
  calc_.errorText_.clear();
  calc_.argStack_.clear();
  // The preset kind stands as the result kind until the evaluation succeeds and sets the root's
  // kind.
  calc_.resultKind_ = preset_;
  calc_.SetPredefinedVariables();
  if (!Charge(formula_.initialWork_)) return {};
  // Each assignment in the text appends a "@@name=[formula]" line before evaluation. EvalAssign
  // removes it when that assignment runs; it stays if the assignment is never reached, as on the
  // untaken side of and/or.
  for (const std::string& pending : formula_.pendingAssignments_) {
    calc_.variables_.push_back(calc_.NewLine(pending, {}));
  }
  if (formula_.failed_) {
    // A limit reached while parsing ends the evaluations around this one too.
    if (formula_.exhausted_) tNesting.exhausted = true;
    Fail(formula_.errorText_);
    return {};
  }
  if (formula_.root_ == nullptr) {  // not parsed: the charge above cannot have passed
    Exhaust();
    return {};
  }
  TResultKind kind = TResultKind::None;
  std::string value = Eval(formula_.root_, kind);
  if (Failed()) return {};
  calc_.resultKind_ = kind;
  return value;
}

// ---------------------------------------------------------------------------
// Scanner

void TCalculFormula::TCompiler::Next() {
  // Kept for the negative-number rule below, because the token is overwritten as scanning goes on.
  const TTok previous = tok_.kind;
  tok_.text.clear();
  tok_.formula.clear();
  tok_.function = nullptr;
  // Only space and control codes up to 13 are skipped. Codes 14 to 31 reach the default case and
  // end the text.
  while (pos_ < text_.size() && (text_[pos_] == ' ' || static_cast<unsigned char>(text_[pos_]) <= 13)) {
    ++pos_;
  }
  if (Failed() || pos_ >= text_.size()) {
    tok_.kind = TTok::End;
    return;
  }
  const char c = text_[pos_];
  if (IsDigit(c)) return ScanNumber();
  // A minus takes the number as its own at the start and right after "(".
  if (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]) &&
      (previous == TTok::Start || previous == TTok::LParen || previous == TTok::Function)) {
    return ScanNumber();
  }
  if (c == '"') return ScanText();
  if (IsNameStart(c)) return ScanName();
  auto op = [&](TOp o, size_t length) {
    tok_.kind = TTok::Op;
    tok_.op = o;
    pos_ += length;
  };
  // The byte after c, or '\0' at the end, for the two-character operators.
  const char n = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
  switch (c) {
    case '(':
      tok_.kind = TTok::LParen;
      ++parens_;
      ++pos_;
      return;
    case ')':
      tok_.kind = TTok::RParen;
      // May go negative. Run reports any imbalance after the parse.
      --parens_;
      ++pos_;
      return;
    case '+': return op(TOp::Add, 1);
    case '-': return op(TOp::Sub, 1);
    case '*': return op(TOp::Mul, 1);
    case '/': return op(TOp::Div, 1);
    case '^': return op(TOp::Pow, 1);
    case ',': return op(TOp::Comma, 1);
    case ';': return op(TOp::Seq, 1);
    case '=': return op(TOp::Eq, 1);
    case '<':
      if (n == '=') return op(TOp::Le, 2);
      if (n == '>') return op(TOp::Ne, 2);
      return op(TOp::Lt, 1);
    case '>':
      if (n == '=') return op(TOp::Ge, 2);
      return op(TOp::Gt, 1);
    case '|':
      // Both "|" and "||" are concatenation.
      return op(TOp::Concat, n == '|' ? 2 : 1);
    // Example: "1+2 # note" evaluates as "1+2"; everything from the '#' on is ignored without an
    // error.
    default:
      // Any other character ends the text.
      pos_ = text_.size();
      tok_.kind = TTok::End;
  }
}

// The number must be complete: "1." and "1e" fail with the whole expression in the message.
// "1.5.3" reads 1.5, and the second '.' ends the text.
void TCalculFormula::TCompiler::ScanNumber() {
  const size_t start = pos_;
  if (text_[pos_] == '-') ++pos_;
  auto digits = [&] {
    const size_t from = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  digits();
  bool ok = true;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    ok = digits();
  }
  if (ok && pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    ok = digits();
  }
  if (!ok) {
    Fail(std::string(kWrongNumber) + formula_.expression_);
    tok_.kind = TTok::End;
    return;
  }
  tok_.kind = TTok::Number;
  tok_.text.assign(text_, start, pos_ - start);
}

void TCalculFormula::TCompiler::ScanText() {
  ++pos_;
  for (;;) {
    const size_t quote = text_.find('"', pos_);
    if (quote == std::string::npos) {
      Fail(kUnclosedText);
      tok_.kind = TTok::End;
      return;
    }
    tok_.text.append(text_, pos_, quote - pos_);
    pos_ = quote + 1;
    // A doubled quote inside a literal stands for one quote: "a""b" reads as a"b.
    if (pos_ < text_.size() && text_[pos_] == '"') {
      tok_.text += '"';
      ++pos_;
    } else {
      break;
    }
  }
  tok_.kind = TTok::Text;
}

void TCalculFormula::TCompiler::ScanName() {
  const size_t start = pos_;
  while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
  const std::string_view name(text_.data() + start, pos_ - start);
  // The '(' must follow the name directly. With a space between them, "abs (x)" reads the name as
  // a variable followed by a bracket.
  if (pos_ < text_.size() && text_[pos_] == '(') {
    const std::string_view withBracket(text_.data() + start, pos_ - start + 1);
    tok_.function = FindFunction(withBracket);
    if (!tok_.function) {
      Fail(std::string(kInvalidFunction) + std::string(withBracket) + "...)");
      tok_.kind = TTok::End;
      return;
    }
    ++pos_;
    ++parens_;
    tok_.kind = TTok::Function;
    return;
  }
  // The assignment's formula is kept as raw text and compiled only when the assignment runs. The
  // ';' that ends it is left for the Seq token.
  if (text_.compare(pos_, 2, ":=") == 0) {
    // The formula runs to the next ";" outside a text literal.
    pos_ += 2;
    const size_t from = pos_;
    bool quoted = false;
    while (pos_ < text_.size() && (quoted || text_[pos_] != ';')) {
      if (text_[pos_] == '"') quoted = !quoted;
      ++pos_;
    }
    tok_.kind = TTok::Assign;
    tok_.text = name;
    tok_.formula.assign(text_, from, pos_ - from);
    formula_.pendingAssignments_.push_back("@@" + tok_.text + "=[" + tok_.formula + "]");
    return;
  }
  // Matched without regard to case, so none of these words can be used as a variable name.
  static constexpr std::pair<std::string_view, TOp> kKeywords[] = {
      {"and", TOp::And}, {"or", TOp::Or},     {"div", TOp::IntDiv},
      {"mod", TOp::Mod}, {"like", TOp::Like}, {"wildcard", TOp::Wildcard}};
  for (const auto& [word, op] : kKeywords) {
    if (EqualsNoCase(name, word)) {
      tok_.kind = TTok::Op;
      tok_.op = op;
      return;
    }
  }
  tok_.kind = TTok::Name;
  tok_.text = name;
}

// ---------------------------------------------------------------------------
// Parser

TCalculFormula::TNode* TCalculFormula::TCompiler::NewNode(TOp op) {
  // Nodes are owned by the formula through unique_ptr, so the raw pointers between them stay valid
  // while nodes_ grows.
  formula_.nodes_.push_back(std::make_unique<TNode>());
  TNode* node = formula_.nodes_.back().get();
  node->op = op;
  return node;
}

// Every operator except + - ^ binds at this level and groups from the left. So "1+2=3" parses as
// 1+(2=3) and gives 1, and "a=1 and b=2" parses as ((a=1) and b)=2.
bool TCalculFormula::TCompiler::IsTermOperator() const {
  if (tok_.kind != TTok::Op) return false;
  switch (tok_.op) {
    case TOp::Add:
    case TOp::Sub:
    case TOp::Pow:
      return false;
    default:
      return true;
  }
}

TCalculFormula::TNode* TCalculFormula::TCompiler::ParseExpression() {
  TNode* node = ParseTerm();
  while (!Failed() && tok_.kind == TTok::Op && (tok_.op == TOp::Add || tok_.op == TOp::Sub)) {
    TNode* parent = NewNode(tok_.op);
    Next();
    parent->left = node;
    parent->right = ParseTerm();
    node = parent;
  }
  // Any token other than End or ')' after a complete expression, as in "1 2", is an error.
  if (!Failed() && tok_.kind != TTok::End && tok_.kind != TTok::RParen) Fail(kInvalidExpression);
  return node;
}

TCalculFormula::TNode* TCalculFormula::TCompiler::ParseTerm() {
  bool negate = false;
  if (tok_.kind == TTok::Op && (tok_.op == TOp::Add || tok_.op == TOp::Sub)) {
    negate = tok_.op == TOp::Sub;
    Next();
  }
  TNode* node = ParseFactor();
  while (!Failed() && IsTermOperator()) {
    TNode* parent = NewNode(tok_.op);
    Next();
    parent->left = node;
    parent->right = ParseFactor();
    node = parent;
  }
  // A leading sign applies to the whole term: "-a*b" becomes Neg(a*b). A leading "-2" was already
  // scanned as a number by Next.
  if (negate && !Failed()) {
    TNode* parent = NewNode(TOp::Neg);
    parent->left = node;
    node = parent;
  }
  return node;
}

TCalculFormula::TNode* TCalculFormula::TCompiler::ParseFactor() {
  // One level per factor, counted on top of the depth the compiler started at.
  TDepth guard(depth_);
  if (guard.TooDeep()) {
    Exhaust();
    return nullptr;
  }
  if (Failed()) return nullptr;
  TNode* node = nullptr;
  switch (tok_.kind) {
    case TTok::Number:
    case TTok::Text:
      node = NewNode(tok_.kind == TTok::Number ? TOp::Number : TOp::Text);
      node->text = std::move(tok_.text);
      Next();
      break;
    case TTok::Name:
      node = NewNode(TOp::Variable);
      node->text = std::move(tok_.text);
      Next();
      break;
    case TTok::Assign:
      node = NewNode(TOp::Assign);
      node->text = std::move(tok_.text);
      node->formula = std::move(tok_.formula);
      Next();
      break;
    case TTok::LParen:
      Next();
      node = ParseExpression();
      // A missing ')' is accepted here; the count in parens_ then reports it at the end of Run.
      if (tok_.kind == TTok::RParen) Next();
      break;
    case TTok::Function:
      node = NewNode(TOp::Function);
      node->function = tok_.function;
      Next();
      // After EncloseArguments, the commas in the list are Comma operators of this single
      // expression.
      node->left = ParseExpression();
      if (tok_.kind == TTok::RParen) Next();
      break;
    default:
      Fail(kMissingOperand);
      return nullptr;
  }
  // Groups from the left: 2^3^2 is (2^3)^2 = 64. "2^-1" fails because the '-' follows an operator,
  // while "2^(-1)" reads -1 as a number after the bracket.
  while (!Failed() && tok_.kind == TTok::Op && tok_.op == TOp::Pow) {
    Next();
    TNode* parent = NewNode(TOp::Pow);
    parent->left = node;
    parent->right = ParseExponent();
    node = parent;
  }
  return node;
}

// An exponent is one literal or name, at most in one pair of brackets.
TCalculFormula::TNode* TCalculFormula::TCompiler::ParseExponent() {
  // Only one literal, name or assignment is allowed, so "2^(1+1)" fails with kInvalidValues.
  const bool bracketed = tok_.kind == TTok::LParen;
  if (bracketed) Next();
  TNode* node = nullptr;
  switch (tok_.kind) {
    case TTok::Number:
    case TTok::Text:
    case TTok::Name:
    case TTok::Assign:
      node = NewNode(tok_.kind == TTok::Number ? TOp::Number
                     : tok_.kind == TTok::Text ? TOp::Text
                     : tok_.kind == TTok::Name ? TOp::Variable
                                               : TOp::Assign);
      node->text = std::move(tok_.text);
      node->formula = std::move(tok_.formula);
      Next();
      break;
    default:
      Fail(kInvalidValues);
      return nullptr;
  }
  // A missing ')' at the end of the text is left for the bracket count to report.
  if (bracketed) {
    if (tok_.kind == TTok::RParen) {
      Next();
    } else if (tok_.kind != TTok::End) {
      Fail(kInvalidValues);
    }
  }
  return node;
}

// ---------------------------------------------------------------------------
// Values

std::optional<double> TCalcul::TEvaluation::TryNum(std::string_view text) {
  double value = 0;
  if (ParseNumber(text, value) != TNumberRead::Ok) return std::nullopt;
  return value;
}

// Once failed, returns 0 without a new message, so the first error's text is kept.
double TCalcul::TEvaluation::Num(std::string_view text) {
  if (Failed()) return 0;
  double value = 0;
  switch (ParseNumber(text, value)) {
    case TNumberRead::Ok:
      return value;
    case TNumberRead::NotNumber:
      Fail(std::string(kNotNumber).append(text));
      return 0;
    case TNumberRead::TooLarge:
      Fail(kGenericError);
      return 0;
  }
  return 0;
}

long long TCalcul::TEvaluation::Int(std::string_view text) {
  if (Failed()) return 0;
  double x = Num(text);
  if (Failed()) return 0;
  // Moved away from zero first, so 2.9999999 counts as 3.
  if (x > 0) x += kIntegerNudge;
  if (x < 0) x -= kIntegerNudge;
  // The limit keeps the conversion to long long in range.
  if (std::fabs(x) >= kIntegerLimit) {
    Fail(kGenericError);
    return 0;
  }
  return static_cast<long long>(std::trunc(x));
}

// Infinity and NaN become the generic error. This is how sqrt(-1), ln(0) and overflowing
// arithmetic fail.
std::string TCalcul::TEvaluation::Out(double value) {
  if (!std::isfinite(value)) {
    Fail(kGenericError);
    return {};
  }
  return FormatNumber(value);
}

// ---------------------------------------------------------------------------
// Evaluator

std::string TCalcul::TEvaluation::Eval(const TNode* node, TResultKind& kind) {
  // Returns an empty value once the evaluation has failed, so the rest of the tree runs through
  // without further effect.
  if (Failed() || node == nullptr) return {};
  TDepthGuard guard;
  if (guard.TooDeep()) {
    Exhaust();
    return {};
  }
  std::string value;
  kind = TResultKind::None;
  switch (node->op) {
    // Literals take the preset kind. In a formula containing any '"', even the literal 5 counts as
    // Text.
    case TOp::Number:
    case TOp::Text:
      kind = preset_;
      value = node->text;
      break;
    case TOp::Variable:
      value = EvalVariable(node, kind);
      break;
    case TOp::Assign:
      value = EvalAssign(node, kind);
      break;
    case TOp::Function:
      value = EvalFunction(node, kind);
      break;
    case TOp::Neg: {
      kind = TResultKind::Number;
      const std::string operand = Eval(node->left);
      const double x = Num(operand);
      value = Failed() ? std::string() : Out(-x);
      break;
    }
    default:
      value = EvalBinary(node, kind);
  }
  // Charged after the node, by the size of its value, so a long result costs more units.
  if (!Charge(1 + static_cast<long long>(value.size() / kBytesPerWork))) return {};
  return value;
}

std::string TCalcul::TEvaluation::EvalVariable(const TNode* node, TResultKind& kind) {
  const std::string& name = node->text;
  // A name must start with a letter or '_', or be one of the "@@" lines listed for pending
  // assignments.
  if (name.empty() || !(IsNameStart(name[0]) || name.starts_with("@@"))) {
    Fail(std::string(kUnknownVariable) + name + std::string(kInvalidName));
    return {};
  }
  const long at = FindVariable(calc_.variables_, name);
  if (at < 0) {
    Fail(std::string(kUnknownVariable) + name);
    return {};
  }
  std::string_view value = calc_.variables_[static_cast<size_t>(at)];
  // Drops the "name=" prefix, which has the length of the looked-up name because FindVariable
  // matched it exactly.
  value.remove_prefix(name.size() + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  // An empty value reads as an empty Text.
  if (value.empty()) {
    kind = TResultKind::Text;
    return {};
  }
  // A leading quote makes the value Text; the closing quote is stripped if present. "name=\"abc\""
  // gives abc.
  if (value.front() == '"') {
    kind = TResultKind::Text;
    value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
  }
  // Anything else counts as Number but is returned as written, without being parsed. "rate= 1.5"
  // gives "1.5".
  kind = TResultKind::Number;
  return std::string(value);
}

// Evaluates a formula in a new calculator that gets a copy of the variable
// list. Its failure stays inside, unless a limit was reached.
std::string TCalcul::TEvaluation::EvalInner(const std::string& formula, TResultKind& kind) {
  TDepthGuard guard(kInnerCalculatorDepth);
  if (guard.TooDeep()) {
    Exhaust();
    return {};
  }
  // Charges for the variable lines that are copied. Example: 10 lines of 100 bytes and a 40-byte
  // formula cost 500 + 10 + (1000 + 40) / 64 = 526 units.
  size_t bytes = 0;
  for (const std::string& line : calc_.variables_) bytes += line.size();
  const size_t copied = calc_.variables_.size() + (bytes + formula.size()) / kBytesPerWork;
  if (!Charge(kInnerCalculatorWork + static_cast<long long>(copied))) {
    return {};
  }
  // The inner calculator works on a copy of the variables, so assignments and freevar( inside it
  // do not reach this list. Only EvalAssign writes the result back.
  TCalcul inner;
  inner.variables_ = calc_.variables_;
  inner.expression_ = formula;
  // Compiled where it runs: its nesting and work limits depend on the
  // evaluation around it.
  const std::shared_ptr<const TCalculFormula> compiled =
      TCalculFormula::Compile(formula, tNesting.depth, tNesting.work);
  TEvaluation evaluation(inner, *compiled);
  std::string value = evaluation.Run();
  // A limit reached inside ends this evaluation too. Any other inner failure only empties the
  // value.
  if (tNesting.exhausted) {
    Exhaust();
    return {};
  }
  // The inner root's kind, so eval( of a text formula yields Text.
  kind = inner.resultKind_;
  if (inner.failed_) value.clear();
  return value;
}

// Number is the kind kept if the inner evaluation gives none.
std::string TCalcul::TEvaluation::EvalAssign(const TNode* node, TResultKind& kind) {
  kind = TResultKind::Number;
  std::string value = EvalInner(node->formula, kind);
  if (Failed()) return {};
  std::vector<std::string>& vars = calc_.variables_;
  // Removes the pending "@@name" line that Run added for this assignment.
  const long pending = FindVariable(vars, "@@" + node->text);
  if (pending >= 0) vars.erase(vars.begin() + pending);
  // A Text result is stored quoted, so EvalVariable reads it back as Text.
  SetVariable(vars, node->text, kind == TResultKind::Text ? "\"" + value + "\"" : value);
  return value;
}

std::string TCalcul::TEvaluation::EvalFunction(const TNode* node, TResultKind& kind) {
  const TFunctionInfo& f = *node->function;
  switch (f.kind) {
    case TKindRule::Number: kind = TResultKind::Number; break;
    case TKindRule::Text: kind = TResultKind::Text; break;
    case TKindRule::Preset: kind = preset_; break;
    case TKindRule::Value: break;
  }
  // A single-argument function evaluates the bracket content directly and never touches the
  // argument stack.
  if (f.maxArgs == 1) {
    std::string arg = Eval(node->left);
    if (Failed()) return {};
    TResultKind valueKind = TResultKind::Number;
    std::string value = ApplyOne(f.func, arg, valueKind);
    if (f.kind == TKindRule::Value) kind = valueKind;
    return value;
  }
  // Example: copy(s,2,3) is rewritten to copy((s),(2),(3)). Evaluating the argument list pushes
  // "2" and then "3" above the marker and yields s, which is inserted right after the marker:
  // [marker, s, 2, 3].
  std::vector<std::string>& stack = calc_.argStack_;
  // The argument list leaves the second and later arguments on the stack
  // above this call's marker; the first is the value of the list.
  const size_t marker = stack.size();
  stack.emplace_back(kMarker);
  std::string first = Eval(node->left);
  // After a failure the stack is left as it is; Run clears it before the next evaluation.
  if (Failed()) return {};
  // Nested calls restore the stack to their own marker before returning, so this marker must still
  // be in its place.
  if (marker >= stack.size() || stack[marker] != kMarker) {
    Fail(kInternalParams);
    return {};
  }
  stack.insert(stack.begin() + static_cast<long>(marker) + 1, std::move(first));
  // Taken back down to the marker; an argument that reads as the marker ends
  // the list there. The arguments are used where they lie, then dropped.
  size_t cut = stack.size();
  while (cut > 0 && stack[cut - 1] != kMarker) --cut;
  const size_t begin = cut;
  if (cut > 0) --cut;  // the marker goes too
  std::span<std::string> args(stack.data() + begin, stack.size() - begin);
  std::string value;
  // List functions of any length need at least one argument; fixed ones need minArgs. Arguments
  // past kMaxFixedArgs are dropped.
  if (f.maxArgs == 0 && args.empty()) {
    Fail(kNoAggregateParams);
  } else if (f.maxArgs != 0 && args.size() < static_cast<size_t>(f.minArgs)) {
    Fail(kNotEnoughParams);
  } else {
    if (f.maxArgs != 0 && args.size() > kMaxFixedArgs) args = args.first(kMaxFixedArgs);
    value = ApplyList(f.func, args);
  }
  // Cuts the stack back to below this call's marker, leaving it as it was before the call.
  stack.resize(cut);
  return value;
}

// Side effects of the operands (assignments, freevar() happen on the first evaluation.
std::string TCalcul::TEvaluation::Compare(const TNode* node) {
  std::string left = Eval(node->left);
  std::string right = Eval(node->right);
  if (Failed()) return {};
  int order = 0;
  // Two numbers compare by value, so 10 > 9 holds even though the text "10" sorts before "9".
  const std::optional<double> a = TryNum(left);
  const std::optional<double> b = TryNum(right);
  if (a && b) {
    order = *a < *b ? -1 : *a > *b ? 1 : 0;
  } else {
    // Not both numbers: both sides again, compared as texts.
    left = Eval(node->left);
    right = Eval(node->right);
    if (Failed()) return {};
    // Compared by the current locale's collation, with a byte-wise comparison to break ties. Both
    // sides were evaluated again, so side effects run and work is charged a second time.
    order = std::strcoll(left.c_str(), right.c_str());
    if (order == 0) order = left.compare(right);
  }
  bool result = false;
  switch (node->op) {
    case TOp::Lt: result = order < 0; break;
    case TOp::Le: result = order <= 0; break;
    case TOp::Gt: result = order > 0; break;
    default: result = order >= 0; break;
  }
  return result ? "1" : "0";
}

// The result counts as Number unless a case below sets another kind.
std::string TCalcul::TEvaluation::EvalBinary(const TNode* node, TResultKind& kind) {
  kind = TResultKind::Number;
  switch (node->op) {
    case TOp::Add:
    case TOp::Sub:
    case TOp::Mul:
    case TOp::Pow: {
      // Left is evaluated before right, which matters when an operand assigns.
      const std::string l = Eval(node->left);
      const std::string r = Eval(node->right);
      const double a = Num(l);
      const double b = Num(r);
      if (Failed()) return {};
      switch (node->op) {
        case TOp::Add: return Out(a + b);
        case TOp::Sub: return Out(a - b);
        case TOp::Mul: return Out(a * b);
        default:
          // A negative base needs a whole exponent.
          if (a < 0 && b != std::trunc(b)) {
            Fail(kGenericError);
            return {};
          }
          // A negative base needs a whole exponent: "(-2)^0.5" fails, "(-2)^3" gives -8.
          return Out(std::pow(a, b));
      }
    }
    // Right is evaluated before left for "/" and div.
    case TOp::Div: {
      const std::string r = Eval(node->right);
      const std::string l = Eval(node->left);
      const double b = Num(r);
      const double a = Num(l);
      if (Failed()) return {};
      // A divisor this close to zero gives "0" and no error: 5/0 is 0.
      if (std::fabs(b) < kTinyDivisor) return "0";
      return Out(a / b);
    }
    case TOp::IntDiv: {
      const std::string r = Eval(node->right);
      const std::string l = Eval(node->left);
      const long long b = Int(r);
      const long long a = Int(l);
      if (Failed()) return {};
      // Truncates toward zero: 7 div -2 is -3. A zero divisor gives "0".
      return b == 0 ? "0" : std::to_string(a / b);
    }
    case TOp::Mod: {
      const std::string l = Eval(node->left);
      const std::string r = Eval(node->right);
      const long long a = Int(l);
      const long long b = Int(r);
      if (Failed()) return {};
      if (b == 0) {
        Fail(kGenericError);
        return {};
      }
      // The sign follows the dividend: -7 mod 3 is -1. A zero divisor fails, unlike div.
      return std::to_string(a % b);
    }
    // Right is evaluated before left. The result is Text, and its joined length is checked before
    // it is built.
    case TOp::Concat: {
      kind = TResultKind::Text;
      const std::string r = Eval(node->right);
      std::string l = Eval(node->left);
      if (Failed() || !CheckLength(l.size() + r.size())) return {};
      return l += r;
    }
    case TOp::And:
    case TOp::Or: {
      const bool isAnd = node->op == TOp::And;
      const bool a = Truth(Eval(node->left));
      if (Failed()) return {};
      // Short-circuits: the right side is evaluated only when the left side does not already
      // decide the result.
      if (a != isAnd) return isAnd ? "0" : "1";
      const bool b = Truth(Eval(node->right));
      if (Failed()) return {};
      return b ? "1" : "0";
    }
    case TOp::Eq:
    case TOp::Ne: {
      const std::string l = Eval(node->left);
      const std::string r = Eval(node->right);
      if (Failed()) return {};
      // Compares the texts exactly: 2/2=1 gives 1 because both sides print as "1", but "1.0"=1
      // gives 0.
      return (l == r) == (node->op == TOp::Eq) ? "1" : "0";
    }
    case TOp::Lt:
    case TOp::Le:
    case TOp::Gt:
    case TOp::Ge:
      return Compare(node);
    // The pattern on the right is evaluated before the text on the left.
    case TOp::Like:
    case TOp::Wildcard: {
      kind = preset_;
      std::string pattern = Eval(node->right);
      const std::string text = Eval(node->left);
      if (Failed()) return {};
      // For like, '%' becomes '*' and '_' becomes '?', so a literal '*' or '?' in a like pattern
      // is a wildcard too.
      if (node->op == TOp::Like) {
        std::replace(pattern.begin(), pattern.end(), '%', '*');
        std::replace(pattern.begin(), pattern.end(), '_', '?');
      }
      long long work = 0;
      const bool match = WildcardMatch(text, pattern, work, WorkLeft());
      if (!Charge(work)) return {};
      return match ? "1" : "0";
    }
    // Both sides are evaluated; the right value goes to the enclosing call and the left value is
    // passed up.
    case TOp::Comma: {
      kind = preset_;
      std::string first = Eval(node->left);
      std::string next = Eval(node->right);
      if (Failed()) return {};
      // A separator outside every argument list.
      if (calc_.argStack_.empty()) {
        Fail(kGenericError);
        return {};
      }
      calc_.argStack_.push_back(std::move(next));
      return first;
    }
    // The left value is dropped. The result is the last statement's value, with the preset kind.
    case TOp::Seq: {
      kind = preset_;
      Eval(node->left);
      return Eval(node->right);
    }
    default:
      Fail(std::string(kInternalOperator) + std::to_string(static_cast<int>(node->op)));
      return {};
  }
}

std::string TCalcul::TEvaluation::ApplyOne(TFunc func, std::string& arg, TResultKind& kind) {
  switch (func) {
    case TFunc::String:
      return std::move(arg);
    case TFunc::Length:
      // Counts bytes, not characters.
      return std::to_string(arg.size());
    case TFunc::Trim:
      return std::string(Trim(arg));
    case TFunc::TrimLeft: {
      size_t i = 0;
      while (i < arg.size() && IsBlank(arg[i])) ++i;
      return arg.substr(i);
    }
    case TFunc::TrimRight: {
      size_t n = arg.size();
      while (n > 0 && IsBlank(arg[n - 1])) --n;
      arg.resize(n);
      return std::move(arg);
    }
    // Byte by byte through std::toupper and std::tolower, so the result follows the current C
    // locale.
    case TFunc::Upper:
    case TFunc::Lower:
      for (char& c : arg) {
        const int u = static_cast<unsigned char>(c);
        c = static_cast<char>(func == TFunc::Upper ? std::toupper(u) : std::tolower(u));
      }
      return std::move(arg);
    case TFunc::Char: {
      const long long code = Int(arg);
      if (Failed()) return {};
      // The code wraps into 0..255: char(-1) gives byte 255 and char(321) gives 'A'.
      return std::string(1, static_cast<char>(((code % 256) + 256) % 256));
    }
    // The code of the first byte, or empty for an empty text.
    case TFunc::Ascii:
      return arg.empty() ? std::string() : std::to_string(static_cast<unsigned char>(arg[0]));
    case TFunc::ExistVar:
      return FindVariable(calc_.variables_, arg) >= 0 ? "1" : "0";
    // Removes only the first line of that name. Inner calculators have copies of the list, so this
    // changes just this calculator's list.
    case TFunc::FreeVar: {
      const long at = FindVariable(calc_.variables_, arg);
      if (at < 0) return "0";
      calc_.variables_.erase(calc_.variables_.begin() + at);
      return "1";
    }
    // One pair of [ ] around the formula is removed, the form in which pending assignments are
    // listed.
    case TFunc::Eval: {
      std::string_view formula = Trim(arg);
      if (formula.size() >= 2 && formula.front() == '[' && formula.back() == ']') {
        formula = formula.substr(1, formula.size() - 2);
      }
      return EvalInner(std::string(formula), kind);
    }
    // Spaces are dropped and commas read as points: "1 234,5" gives 1234.5.
    case TFunc::Numeric: {
      std::string s;
      for (char c : arg) {
        if (c != ' ') s += c == ',' ? '.' : c;
      }
      double value = 0;
      switch (ParseNumber(s, value)) {
        case TNumberRead::Ok: return Out(value);
        case TNumberRead::NotNumber: Fail(std::string(kNotNumber) + arg); return {};
        case TNumberRead::TooLarge: Fail(kGenericError); return {};
      }
      return {};
    }
    case TFunc::LastDay:
    case TFunc::StrToStamp:
    case TFunc::StampToDateStr:
    case TFunc::StampToTimeStr:
    case TFunc::StampToStr:
    case TFunc::WeekDay:
    case TFunc::Year:
    case TFunc::Month:
    case TFunc::Day:
    case TFunc::Hour:
    case TFunc::Minute:
    case TFunc::Sec:
      return ApplyDateTime(func, arg);
    case TFunc::Logic:
      return Int(arg) >= 1 ? "1" : "0";
    default:
      break;
  }
  // Every function not handled above works on the argument as a number.
  const double x = Num(arg);
  if (Failed()) return {};
  switch (func) {
    case TFunc::Abs: return Out(std::fabs(x));
    // The thresholds differ: -0.00000005 gives "0" and 0.00000005 gives "1".
    case TFunc::Sign: return x < -kIntegerNudge ? "-1" : x > kTinyDivisor ? "1" : "0";
    case TFunc::Sqrt: return Out(x < 0 ? NAN : std::sqrt(x));
    case TFunc::Ln: return Out(x <= 0 ? NAN : std::log(x));
    case TFunc::Exp: return Out(std::exp(x));
    case TFunc::Sin: return Out(std::sin(x));
    case TFunc::Cos: return Out(std::cos(x));
    case TFunc::Tg: return Out(std::tan(x));
    // A tangent near zero gives "0" instead of a huge or failing value.
    case TFunc::Ctg: {
      const double t = std::tan(x);
      return std::fabs(t) < kTinyDivisor ? "0" : Out(1 / t);
    }
    case TFunc::ArcSin: return Out(x < -1 || x > 1 ? NAN : std::asin(x));
    case TFunc::ArcCos: return Out(x < -1 || x > 1 ? NAN : std::acos(x));
    case TFunc::ArcTg: return Out(std::atan(x));
    case TFunc::ArcCtg: return Out(std::numbers::pi / 2 - std::atan(x));
    case TFunc::Sh:
    case TFunc::Ch:
    case TFunc::Th:
    case TFunc::Cth: {
      const double ep = std::exp(x);
      const double em = std::exp(-x);
      switch (func) {
        case TFunc::Sh: return Out((ep - em) / 2);
        case TFunc::Ch: return Out((ep + em) / 2);
        case TFunc::Th: return Out((ep - em) / (ep + em));
        // At x = 0 the divisor is zero, so Out fails.
        default: return Out((ep + em) / (ep - em));
      }
    }
    // heaviside(0) is 1.
    case TFunc::Heaviside: return x >= 0 ? "1" : "0";
    // Keeps the sign: frac(-2.5) is -0.5.
    case TFunc::Frac: return Out(x - std::trunc(x));
    case TFunc::Trunc: return Out(std::trunc(x));
    case TFunc::RoundUp: return Out(std::ceil(x));
    case TFunc::Not: return x >= 1 ? "0" : "1";
    default:
      Fail(std::string(kInternalOperator) + std::to_string(static_cast<int>(func)));
      return {};
  }
}

// lastday( takes a day number; the stampto…( functions take numbers; all the others read a
// date-time text through StampOfText.
std::string TCalcul::TEvaluation::ApplyDateTime(TFunc func, const std::string& arg) {
  double stamp = 0;
  switch (func) {
    case TFunc::LastDay: {
      const long long day = Int(arg);
      if (Failed()) return {};
      // The very first day gives "0" instead of a day count.
      if (day == static_cast<long long>(FirstStamp())) return "0";
      if (!StampInCalendar(static_cast<double>(day))) {
        Fail(kGenericError);
        return {};
      }
      const common::TDateTimeParts p = common::DecodeDateTime(static_cast<double>(day));
      // The number of days in the month that contains that day.
      return std::to_string(common::DaysInMonth(p.year, p.month));
    }
    case TFunc::StampToDateStr:
    case TFunc::StampToTimeStr:
    case TFunc::StampToStr:
      stamp = Num(arg);
      if (Failed()) return {};
      if (!StampInCalendar(stamp)) {
        Fail(kGenericError);
        return {};
      }
      break;
    // A text outside the calendar fails. strtostamp( returns the stamp itself as a number.
    default: {
      const std::optional<double> s = StampOfText(arg);
      if (!s) {
        Fail(kGenericError);
        return {};
      }
      stamp = *s;
      if (func == TFunc::StrToStamp) return Out(stamp);
    }
  }
  const common::TDateTimeParts p = common::DecodeDateTime(stamp);
  switch (func) {
    case TFunc::StampToDateStr: return DateText(p);
    case TFunc::StampToTimeStr: return TimeText(p);
    case TFunc::StampToStr: return DateText(p) + " " + TimeText(p);
    // Monday 1 ... Sunday 7.
    case TFunc::WeekDay: return std::to_string((common::DayOfWeek(stamp) + 5) % 7 + 1);
    case TFunc::Year: return std::to_string(p.year);
    case TFunc::Month: return std::to_string(p.month);
    case TFunc::Day: return std::to_string(p.day);
    case TFunc::Hour: return std::to_string(p.hour);
    case TFunc::Minute: return std::to_string(p.minute);
    default: return std::to_string(p.second);
  }
}

std::string TCalcul::TEvaluation::ApplyList(TFunc func, std::span<std::string> args) {
  switch (func) {
    // Both branches were evaluated before the call. Only a condition of exactly 1 picks the second
    // argument; 2 picks the third.
    case TFunc::Iff: {
      const long long condition = Int(args[0]);
      if (Failed()) return {};
      return std::move(condition == 1 ? args[1] : args[2]);
    }
    // The base is clamped to 2..16: numbase(255,16) gives "FF" and numbase(-10,2) gives "-1010".
    case TFunc::NumBase: {
      long long n = Int(args[0]);
      const long long base = std::clamp(Int(args[1]), 2LL, 16LL);
      if (Failed()) return {};
      const bool negative = n < 0;
      unsigned long long u = negative ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
      std::string digits;
      // At most 32 digits are produced, the lowest ones first.
      do {
        digits += "0123456789ABCDEF"[u % static_cast<unsigned long long>(base)];
        u /= static_cast<unsigned long long>(base);
      } while (u != 0 && digits.size() < 32);
      if (negative) digits += '-';
      std::reverse(digits.begin(), digits.end());
      return digits;
    }
    case TFunc::BaseNum: {
      const long long base = std::clamp(Int(args[1]), 2LL, 16LL);
      if (Failed()) return {};
      long long value = 0;
      // Digits 0-9 and a-f in either case. Any other character returns an empty value without
      // failing.
      for (char c : args[0]) {
        int digit = 0;
        if (IsDigit(c)) {
          digit = c - '0';
        } else if (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f') {
          digit = LowerAscii(c) - 'a' + 10;
        } else {
          return {};
        }
        if (value > (INT64_MAX - digit) / base) {
          Fail(kGenericError);
          return {};
        }
        value = value * base + digit;
      }
      // A result below 1, including "0", is returned as an empty value.
      return value < 1 ? std::string() : std::to_string(value);
    }
    case TFunc::MaxVal:
    case TFunc::MinVal:
    case TFunc::SumVal:
    case TFunc::AvgVal: {
      double result = Num(args[0]);
      for (size_t i = 1; i < args.size() && !Failed(); ++i) {
        const double x = Num(args[i]);
        switch (func) {
          case TFunc::MaxVal: result = std::max(result, x); break;
          case TFunc::MinVal: result = std::min(result, x); break;
          default: result += x;
        }
      }
      if (Failed()) return {};
      // The average divides by the argument count: avgval(1,2,6) is 3.
      if (func == TFunc::AvgVal) result /= static_cast<double>(args.size());
      return Out(result);
    }
    default:
      return ApplyText(func, args);
  }
}

std::string TCalcul::TEvaluation::ApplyText(TFunc func, std::span<std::string> args) {
  std::string& s = args[0];
  const long long length = static_cast<long long>(s.size());
  switch (func) {
    // Positions count from 1: copy("abcdef",2,3) gives "bcd", and copyto("abcdef",2,4) gives "bcd"
    // too. A start below 1 moves to 1.
    case TFunc::Copy:
    case TFunc::CopyTo: {
      long long start = Position(args[1]);
      long long count = length;
      if (func == TFunc::Copy) {
        if (args.size() > 2) count = Position(args[2]);
      } else {
        const long long to = args.size() > 2 ? Position(args[2]) : length;
        // An end before the start gives an empty text.
        if (to < start) return {};
        count = to - start + 1;
      }
      if (Failed()) return {};
      if (start < 1) start = 1;
      if (start > length || count < 1) return {};
      return s.substr(static_cast<size_t>(start - 1),
                      static_cast<size_t>(std::min(count, length - start + 1)));
    }
    // The first argument is searched for in the second, case-sensitively: pos("b","abc") is 2, and
    // 0 means not found.
    case TFunc::Pos: {
      long long work = 0;
      const size_t at = FindText(args[1], args[0], 0, false, work, WorkLeft());
      if (!Charge(work)) return {};
      return at == std::string::npos ? "0" : std::to_string(at + 1);
    }
    // delete("abcdef",2,3) gives "aef". A start or count out of range returns the text unchanged.
    case TFunc::Delete: {
      const long long start = Position(args[1]);
      const long long count = args.size() > 2 ? Position(args[2]) : length;
      if (Failed()) return {};
      if (start < 1 || start > length || count < 1) return std::move(s);
      s.erase(static_cast<size_t>(start - 1),
              static_cast<size_t>(std::min(count, length - start + 1)));
      return std::move(s);
    }
    // The second argument goes into the first at the clamped position: insert("abc","X",2) gives
    // "aXbc".
    case TFunc::Insert: {
      const long long at = Position(args[2]);
      if (Failed()) return {};
      if (s.empty()) return std::move(args[1]);
      if (!CheckLength(s.size() + args[1].size())) return {};
      s.insert(static_cast<size_t>(std::clamp(at, 1LL, length + 1) - 1), args[1]);
      return std::move(s);
    }
    case TFunc::Replace: {
      // Both options default to on; a fourth or fifth argument turns its option on only when it
      // equals 1.
      const bool all = args.size() > 3 ? Int(args[3]) == 1 : true;
      const bool noCase = args.size() > 4 ? Int(args[4]) == 1 : true;
      if (Failed()) return {};
      const std::string& from = args[1];
      const std::string& to = args[2];
      std::string out;
      size_t done = 0;
      long long work = 0;
      for (;;) {
        // An empty search text is never found, so the text comes back unchanged.
        const size_t at = FindText(s, from, done, noCase, work, WorkLeft());
        if (at == std::string::npos) break;
        out.append(s, done, at - done).append(to);
        done = at + from.size();
        // The length is checked after each replacement. Without the all option the loop stops
        // after the first one.
        if (!CheckLength(out.size()) || !all) break;
      }
      if (Failed() || !Charge(work)) return {};
      out.append(s, done);
      if (!CheckLength(out.size())) return {};
      return out;
    }
    default:
      Fail(std::string(kInternalOperator) + std::to_string(static_cast<int>(func)));
      return {};
  }
}

// ---------------------------------------------------------------------------
// TCalcul

TCalculFormula::~TCalculFormula() = default;

// Compiles at depth 0 with no work done, the starting point of an outermost evaluation.
std::shared_ptr<const TCalculFormula> TCalculFormula::Compile(std::string_view expression) {
  return Compile(expression, 0, 0);
}

// The formula comes back even when parsing failed; the failure is reported when it is evaluated.
std::shared_ptr<const TCalculFormula> TCalculFormula::Compile(std::string_view expression,
                                                              int depth, long long workDone) {
  std::shared_ptr<TCalculFormula> formula(new TCalculFormula());
  formula->expression_ = expression;
  TCompiler(*formula, depth).Run(workDone);
  return formula;
}

TCalcul::TCalcul() = default;
TCalcul::~TCalcul() = default;

// Replaces the whole list. Up to kSpareLines old strings are kept for the new lines to reuse.
void TCalcul::SetVariables(std::string_view text) {
  // The lines' strings are kept for the next lines, so a calculator that is
  // given its variables before every evaluation does not allocate for them.
  while (!variables_.empty()) {
    // A few are enough for the lines a formula's caller sets; a list that
    // once was long does not keep its memory.
    if (spareLines_.size() < kSpareLines) spareLines_.push_back(std::move(variables_.back()));
    variables_.pop_back();
  }
  // Lines end at CR, LF or CRLF. An empty line between two breaks becomes an empty entry.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    variables_.push_back(NewLine(text.substr(start, end - start), {}));
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    start = end;
  }
}

// Keeps the compiled formula while the text is unchanged. Otherwise the formula is compiled again
// by the next Calculate.
void TCalcul::SetExpression(std::string_view expression) {
  if (formula_ && expression == expression_) return;
  expression_ = expression;
  formula_.reset();
}

// The formula must not be null; its text becomes this calculator's expression.
void TCalcul::SetFormula(std::shared_ptr<const TCalculFormula> formula) {
  if (formula == formula_) return;
  expression_ = formula->Expression();
  formula_ = std::move(formula);
}

std::string TCalcul::Calculate() {
  // Depth 0 means no other evaluation is running on this thread. Only then are the limits reset
  // and the compiled formula cached.
  const bool outermost = tNesting.depth == 0;
  if (outermost) tNesting = TNesting{};
  std::string value;
  try {
    // Compiled for the outermost level, a formula serves every later
    // evaluation: its parse then depends on nothing but the text.
    std::shared_ptr<const TCalculFormula> formula = formula_;
    // When called inside another evaluation, the formula is compiled afresh, because its limits
    // depend on the depth and work reached so far.
    if (!outermost) {
      formula = TCalculFormula::Compile(expression_, tNesting.depth, tNesting.work);
    } else if (!formula) {
      formula = formula_ = TCalculFormula::Compile(expression_);
    }
    TEvaluation evaluation(*this, *formula);
    value = evaluation.Run();
  } catch (...) {
    // Out of memory is the only fault that can get here.
    if (!failed_) {
      failed_ = true;
      errorText_ = kGenericError;
    }
  }
  // Reset on the way out as well, so the next call on this thread starts from zero.
  if (outermost) tNesting = TNesting{};
  if (failed_) return {};
  // A Text result is returned in quotes, unless it already starts and ends with one.
  if (resultKind_ == TResultKind::Text &&
      !(!value.empty() && value.front() == '"' && value.back() == '"')) {
    value.insert(value.begin(), '"');
    value += '"';
  }
  return value;
}

// The same number reading the formulas use: the whole trimmed text, with a comma read as a point.
std::optional<double> TCalcul::ReadNumber(std::string_view text) {
  double value = 0;
  if (ParseNumber(text, value) != TNumberRead::Ok) return std::nullopt;
  return value;
}

// Prints 12 decimals, then strips trailing zeros and the point. 0.1+0.2 gives "0.3", 2.5 stays
// "2.5", and -1e-13 prints "-0.000000000000", which ends as "0".
std::string TCalcul::FormatNumber(double value) {
  char buf[400];
  // 400 bytes hold the largest double in fixed notation with 12 decimals. If to_chars still fails,
  // the result is "0".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12);
  if (ec != std::errc()) return "0";
  std::string text(buf, end);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace tariff
