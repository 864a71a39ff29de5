/*
 * Parses the INI-like alert rules text into TAlertRule values with line-numbered errors, tests one
 * call against a rule, and keeps per rule and code the window of matching calls that decides when
 * a rule fires. ParseAlertRules walks the text line by line and hands each key = value line to
 * SetKey for the current section. TAlertMatcher::Feed puts each call through every rule's Matches,
 * then through the window, count, total charge and suppression checks. Check and Remember share
 * Feed and differ only in whether firings are produced and recorded. Calls are expected in time
 * order, because windows drop calls by comparing them with the newest call's end time.
 */
#include "alerts/AlertRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "common/CommaText.h"

namespace alerts {

namespace {

// The index order is the days bit order: "mon" is bit 0 and "sun" is bit 6, the same numbering
// Matches derives from the weekday.
constexpr std::string_view kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Casting to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Each item is trimmed and empty ones are dropped, so "00, ,01" gives two prefixes and an empty
// value gives an empty list, which the rule fields read as "any".
std::vector<std::string> Items(std::string_view value) {
  std::vector<std::string> items;
  for (const std::string& item : common::SplitCommaText(value)) {
    const std::string_view trimmed = Trim(item);
    if (!trimmed.empty()) items.emplace_back(trimmed);
  }
  return items;
}

// The whole trimmed text must be a decimal integer. std::from_chars refuses a leading '+' and the
// end check refuses trailing characters, so "12s" and "+5" give nullopt. The empty check covers a
// value made only of spaces.
std::optional<long long> Integer(std::string_view text) {
  text = Trim(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Uses the same strict parsing for a decimal number. Infinities and NaN are refused, so the later
// rounding to cents always works on a finite amount.
std::optional<double> Number(std::string_view text) {
  text = Trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "hh:mm", 00:00 to 24:00.
std::optional<int> TimeOfDay(std::string_view text) {
  // Returns minutes since midnight: "19:00" gives 1140 and "24:00" gives 1440. The minute part
  // must be exactly two characters while the hour may have one digit, so "7:05" is accepted but
  // "07:5" is not.
  text = Trim(text);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour = Integer(text.substr(0, colon));
  const auto minute = Integer(text.substr(colon + 1));
  if (!hour || !minute || text.size() - colon - 1 != 2 || *hour < 0 || *hour > 24 || *minute < 0 || *minute > 59 ||
      (*hour == 24 && *minute != 0)) {
    return std::nullopt;
  }
  return static_cast<int>(*hour * 60 + *minute);
}

// Compares case-insensitively against the three-letter names only and gives 0 for Monday up to 6
// for Sunday.
std::optional<int> DayIndex(std::string_view name) {
  const std::string lower = Lower(Trim(name));
  for (int i = 0; i < 7; ++i) {
    if (lower == kDayNames[i]) return i;
  }
  return std::nullopt;
}

// The value without a "; comment" that follows it.
std::string_view StripComment(std::string_view value) {
  // A ';' or '#' starts a comment only at the start of the value or after whitespace, so "a;b"
  // stays whole while "a ;b" becomes "a ".
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((value[i] == ';' || value[i] == '#') && (i == 0 || std::isspace(static_cast<unsigned char>(value[i - 1])))) {
      return value.substr(0, i);
    }
  }
  return value;
}

// Sets one key of the rule; the error's reason, empty when fine.
std::string SetKey(TAlertRule& rule, const std::string& key, std::string_view value, std::set<std::string>& given) {
  // The key is recorded before its value is checked, so a repeated key is reported even when its
  // first value was refused.
  if (!given.insert(key).second) return key + " is given twice";
  if (key == "phone") {
    rule.phonePrefixes = Items(value);
  } else if (key == "type") {
    rule.types = Items(value);
  } else if (key == "hours") {
    // An empty value leaves hoursFrom and hoursTo unset, which Matches reads as all day.
    if (value.empty()) return {};
    const std::size_t dash = value.find('-');
    const auto from = dash == std::string_view::npos ? std::nullopt : TimeOfDay(value.substr(0, dash));
    const auto to = dash == std::string_view::npos ? std::nullopt : TimeOfDay(value.substr(dash + 1));
    if (!from || !to) return "hours: give a time span as hh:mm-hh:mm, such as 19:00-07:00";
    if (*from == *to) return "hours: the span is empty (leave hours empty for all day)";
    // A start of 24:00 becomes 0, while an end of 24:00 stays 1440, so 22:00-24:00 (1320 to 1440)
    // does not wrap and still covers minute 1439. For 19:00-07:00 the stored values are 1140 and
    // 420; because from is greater than to, Matches treats the span as wrapping midnight.
    rule.hoursFrom = *from % 1440;
    rule.hoursTo = *to == 1440 ? 1440 : *to;
  } else if (key == "days") {
    if (value.empty()) return {};
    unsigned days = 0;
    for (const std::string& item : Items(value)) {
      const std::size_t dash = item.find('-');
      if (dash != std::string::npos) {
        const auto first = DayIndex(std::string_view(item).substr(0, dash));
        const auto last = DayIndex(std::string_view(item).substr(dash + 1));
        if (!first || !last) return "days: \"" + item + "\" is not a span of day names (mon-fri)";
        // Spans may wrap the week: "fri-mon" sets bits 4, 5, 6 and 0, and "wed-wed" sets only
        // Wednesday. The loop stops once it has set last.
        for (int d = *first;; d = (d + 1) % 7) {
          days |= 1u << d;
          if (d == *last) break;
        }
      } else if (const auto day = DayIndex(item)) {
        days |= 1u << *day;
      } else {
        return "days: \"" + item + "\" is not a day (mon, tue, wed, thu, fri, sat, sun)";
      }
    }
    rule.days = days;
  } else if (key == "min_duration") {
    // An empty value takes the default, here 0; count below falls back to 1 and window to 0 in the
    // same way.
    const auto seconds = value.empty() ? std::optional<long long>(0) : Integer(value);
    if (!seconds || *seconds < 0 || *seconds > 1'000'000) return "min_duration: give whole seconds, 0 or more";
    rule.minDuration = static_cast<int>(*seconds);
  } else if (key == "min_charge") {
    const auto charge = value.empty() ? std::optional<double>(0) : Number(value);
    if (!charge || *charge < 0) return "min_charge: give an amount, 0 or more";
    rule.minCharge = *charge;
  } else if (key == "per") {
    const std::string lower = Lower(value);
    if (lower == "extension" || lower.empty()) {
      rule.per = TPer::kExtension;
    } else if (lower == "pin") {
      rule.per = TPer::kPin;
    } else {
      return "per: give extension or pin";
    }
  } else if (key == "count") {
    const auto count = value.empty() ? std::optional<long long>(1) : Integer(value);
    if (!count || *count < 1 || *count > 100000) return "count: give a whole number, 1 or more";
    rule.count = static_cast<int>(*count);
  } else if (key == "window") {
    const auto minutes = value.empty() ? std::optional<long long>(0) : Integer(value);
    if (!minutes || *minutes < 0 || *minutes > 527040) return "window: give whole minutes, 0 or more (at most a year)";
    rule.windowMinutes = static_cast<int>(*minutes);
  } else if (key == "total_charge") {
    // An empty value leaves totalCharge unset, so only the count decides whether the rule fires.
    if (value.empty()) return {};
    const auto total = Number(value);
    if (!total || *total <= 0) return "total_charge: give an amount above 0, or leave it empty";
    rule.totalCharge = *total;
  } else if (key == "action") {
    // Actions only add flags. "alert" is accepted but changes nothing, because every firing is an
    // alert; an empty value leaves mail and block off.
    for (const std::string& item : Items(value)) {
      const std::string action = Lower(item);
      if (action == "mail") {
        rule.mail = true;
      } else if (action == "block") {
        rule.block = true;
      } else if (action != "alert") {
        return "action: \"" + item + "\" is not one of alert, mail, block";
      }
    }
  } else {
    // An unknown key is taken out of given again, so repeating it reports "not a rule field" each
    // time and not "given twice".
    given.erase(key);
    return "\"" + key + "\" is not a rule field";
  }
  return {};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Collects every error with its 1-based line number instead of stopping at the first one.
TRuleSet ParseAlertRules(std::string_view text) {
  TRuleSet set;
  std::set<std::string> names;
  std::set<std::string> given;
  int lineNumber = 0;
  std::size_t at = 0;
  // Checks that need the whole section: made when the next one starts.
  const auto finish = [&set] {
    // Looks only at the last section pushed, so it has to run before each new header is pushed and
    // once after the last line. Its error carries the header's line, which is why the errors are
    // sorted afterwards.
    if (set.rules.empty()) return;
    const TAlertRule& rule = set.rules.back();
    if (rule.count > 1 && rule.windowMinutes == 0) {
      set.errors.push_back({rule.line, "count above 1 needs a window (minutes)"});
    }
  };
  // The <= bound, together with the break once end reaches text.size(), still reads a last line
  // that has no trailing newline. An empty text is read as one empty line.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // A fixed three-byte prefix on the first line is removed before trimming, so it cannot hide a
    // header or a key.
    if (lineNumber == 1 && StartsWith(line, "\xEF\xBB\xBF")) line.remove_prefix(3);
    line = Trim(line);
    // Whole lines that start with ';' or '#' are comments, unlike StripComment, which needs
    // whitespace before the sign.
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      finish();
      const std::size_t close = line.find(']');
      std::string_view name = close == std::string_view::npos ? std::string_view() : Trim(line.substr(1, close - 1));
      // Only a comment may follow ']', so "[night] x" is an error.
      if (close == std::string_view::npos || !Trim(StripComment(line.substr(close + 1))).empty()) {
        set.errors.push_back({lineNumber, "a section header is [rule name]"});
      } else if (name.empty()) {
        set.errors.push_back({lineNumber, "the rule has no name"});
      } else if (name.size() > 200) {
        set.errors.push_back({lineNumber, "the rule's name is longer than 200 characters"});
      } else if (!names.insert(Lower(name)).second) {
        set.errors.push_back({lineNumber, "a rule named \"" + std::string(name) + "\" is given twice"});
      }
      // The section is pushed even when its header had an error, so its keys still attach to it
      // and their own errors are reported too.
      TAlertRule rule;
      rule.name = std::string(name);
      rule.line = lineNumber;
      set.rules.push_back(std::move(rule));
      // Clearing given lets each section use every key once.
      given.clear();
    } else {
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        set.errors.push_back({lineNumber, "expected key = value"});
      } else if (set.rules.empty()) {
        set.errors.push_back({lineNumber, "a rule field before the first [rule name]"});
      } else {
        // Keys are lower-cased, so "Phone" is the same field as "phone". Values keep their case
        // except where SetKey lowers them.
        const std::string key = Lower(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(StripComment(line.substr(equals + 1)));
        const std::string reason = SetKey(set.rules.back(), key, value, given);
        if (!reason.empty()) set.errors.push_back({lineNumber, reason});
      }
    }
    if (end == text.size()) break;
  }
  finish();
  // The stable sort by line puts finish's errors, which point at header lines but are found later,
  // into line order. Several errors on the same line keep their original order.
  std::stable_sort(set.errors.begin(), set.errors.end(),
                   [](const TRuleError& a, const TRuleError& b) { return a.line < b.line; });
  // Any error leaves the set with no rules, so a caller cannot apply part of a text.
  if (!set.Ok()) set.rules.clear();
  return set;
}

std::string ErrorText(const std::vector<TRuleError>& errors) {
  std::string out;
  for (const TRuleError& error : errors) {
    out += "line " + std::to_string(error.line) + ": " + error.reason + "\n";
  }
  return out;
}

// An absent code and an empty code both give nullopt, so a call without that code never matches a
// rule counted per it.
std::optional<std::string> CodeOf(const calls::TCallData& call, TPer per) {
  const std::optional<std::string>& code = per == TPer::kPin ? call.PinCode : call.Extension;
  if (!code || code->empty()) return std::nullopt;
  return code;
}

const char* PerText(TPer per) { return per == TPer::kPin ? "pin" : "extension"; }

// A missing charge or missing VAT counts as 0, so an unpriced call has a charge of 0.
double ChargeOf(const calls::TCallData& call) { return call.RawCharge.value_or(0) + call.Vat.value_or(0); }

bool TAlertRule::Matches(const calls::TCallData& call) const {
  if (!CodeOf(call, per)) return false;
  if (!phonePrefixes.empty()) {
    // A call with no number matches no prefix, since Items never keeps an empty prefix.
    const std::string_view phone = call.Phone ? std::string_view(*call.Phone) : std::string_view();
    if (std::none_of(phonePrefixes.begin(), phonePrefixes.end(),
                     [phone](const std::string& prefix) { return StartsWith(phone, prefix); })) {
      return false;
    }
  }
  if (!types.empty()) {
    // Types are compared exactly after trimming the call's type, so letter case must agree with
    // the rule's text.
    const std::string type = call.CallType ? std::string(Trim(*call.CallType)) : std::string();
    if (std::find(types.begin(), types.end(), type) == types.end()) return false;
  }
  const int duration = call.Duration.value_or(0);
  if (duration < minDuration) return false;
  // A charge compared in cents, so 0.1 + 0.2 reaches 0.3.
  if (minCharge > 0 && std::round(ChargeOf(call) * 100) < std::round(minCharge * 100)) return false;
  // DateTime is the call's end, so subtracting the duration gives its start, which the days and
  // hours checks use. For example, a call ending at 00:05 on Tuesday that lasted 600 s started at
  // 23:55 and counts as Monday.
  const common::TDateTime start = call.DateTime - duration * common::kOneSecond;
  if (days != 0x7f) {
    // Sunday (1) maps to 6 and Monday (2) to 0, matching the days bits.
    const int weekday = (common::DayOfWeek(start) + 5) % 7;  // Sunday 1 .. Saturday 7 -> Monday 0
    if (!(days & (1u << weekday))) return false;
  }
  if (hoursFrom && hoursTo) {
    const common::TDateTimeParts parts = common::DecodeDateTime(start);
    const int minute = parts.hour * 60 + parts.minute;
    // The span is half-open. With 19:00-07:00 (1140, 420), a start at 06:59 (419) is inside and
    // one at 07:00 (420) is not. Without wrapping, 09:00-17:00 accepts minutes 540 to 1019.
    const bool inside = *hoursFrom < *hoursTo ? (minute >= *hoursFrom && minute < *hoursTo)
                                              : (minute >= *hoursFrom || minute < *hoursTo);
    if (!inside) return false;
  }
  return true;
}

void TAlertMatcher::SetRules(std::vector<TAlertRule> rules) {
  // The window of every key is emptied whether its rule changed or not, since states are tied to
  // rules only by name, per and code.
  rules_ = std::move(rules);
  // A rule whose conditions changed starts its windows afresh; its firings stay.
  for (auto& [key, state] : states_) state.calls.clear();
}

// Check and Remember do the same window bookkeeping; only Check updates lastFired and returns
// firings.
std::vector<TFiring> TAlertMatcher::Check(const calls::TCallData& call) { return Feed(call, true); }

void TAlertMatcher::Remember(const calls::TCallData& call) { Feed(call, false); }

void TAlertMatcher::RememberFiring(const std::string& ruleName, TPer per, const std::string& code,
                                   common::TDateTime at) {
  // Creates the state if it is missing and keeps the later of the stored and given times, so
  // stored firings for one key may arrive in any order.
  TState& state = states_[TKey{ruleName, static_cast<int>(per), code}];
  if (!state.lastFired || *state.lastFired < at) state.lastFired = at;
}

std::vector<TFiring> TAlertMatcher::Feed(const calls::TCallData& call, bool fire) {
  std::vector<TFiring> firings;
  const common::TDateTime now = call.DateTime;
  for (const TAlertRule& rule : rules_) {
    if (!rule.Matches(call)) continue;
    // Matches has already required this code, so it is present.
    const std::string code = *CodeOf(call, rule.per);
    TState& state = states_[TKey{rule.name, static_cast<int>(rule.per), code}];
    const double window = rule.windowMinutes * 60 * common::kOneSecond;
    // Calls that ended within (now - window, now]; a window of 0 is this call alone.
    const double epsilon = common::kOneSecond / 2000;
    // The epsilon of half a millisecond absorbs floating-point error in stored times. With a
    // 60-minute window and now at 11:10, a call that ended at 10:10 is dropped and one that ended
    // at 10:11 is kept.
    std::erase_if(state.calls, [&](const calls::TCallData& kept) { return kept.DateTime <= now - window + epsilon; });
    // With a window of 0 nothing is stored, so each call is judged alone.
    if (rule.windowMinutes > 0) state.calls.push_back(call);
    std::vector<calls::TCallData> within;
    if (rule.windowMinutes > 0) {
      for (const calls::TCallData& kept : state.calls) {
        // Calls ending after now are not counted.
        if (kept.DateTime <= now + epsilon) within.push_back(kept);
      }
    } else {
      within.push_back(call);
    }
    double charge = 0;
    for (const calls::TCallData& kept : within) charge += ChargeOf(kept);
    // Example with count 3 and window 60: calls ending at 10:00, 10:20 and 10:50 fire at 10:50
    // with all three. A fourth call at 11:10 drops 10:00 and again has three, but suppression
    // holds until 11:50.
    bool complete = static_cast<int>(within.size()) >= rule.count;
    // Totals are compared in whole cents, the same way as min_charge.
    if (rule.totalCharge) complete = complete && std::round(charge * 100) >= std::round(*rule.totalCharge * 100);
    // Remember stops here, so replayed calls fill the windows without setting lastFired.
    if (!complete || !fire) continue;
    // A new firing waits SuppressMinutes after the last one. Subtracting the epsilon lets a call
    // that falls exactly on the boundary fire again.
    if (state.lastFired && now < *state.lastFired + rule.SuppressMinutes() * 60 * common::kOneSecond - epsilon) {
      continue;
    }
    state.lastFired = now;
    // The firing points at the rule inside rules_. within runs oldest first and ends with this
    // call.
    firings.push_back(TFiring{&rule, code, std::move(within), charge});
  }
  // States of codes long quiet are let go now and then, so memory stays flat.
  if (++fed_ % 65536 == 0) {
    std::erase_if(states_, [&](const auto& entry) {
      // A state is let go only when its window is empty and it never fired or last fired more than
      // 367 days before this call.
      return entry.second.calls.empty() && (!entry.second.lastFired || *entry.second.lastFired < now - 367);
    });
  }
  return firings;
}

}  // namespace alerts
