// Alert rules: their INI text, and the matching of stored calls against them.
// Plain C++: the worker (AlertWorker.h) feeds calls in the order they were
// stored and acts on what fires.
//
// One section per rule; the section name is the rule's name:
//   phone = 00          comma text of number prefixes; empty: any number
//   type =              comma text of call types; empty: any
//   hours = 19:00-07:00 the call's start time of day, [from, to); wraps midnight; empty: all day
//   days = mon-fri,sun  the day of the call's start; empty: every day
//   min_duration = 0    seconds
//   min_charge = 0      charge with VAT
//   per = extension     extension or pin: whose calls are counted together
//   count = 1           fires when this many matching calls of one code ended within window
//   window = 0          minutes; 0: each matching call on its own
//   total_charge =      when given, their charge within window must also reach this
//   action = alert      comma text of alert (always), mail, block
// A rule fires for a code again only `window` minutes after it fired (an
// hour when window is 0).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "calls/CallData.h"
#include "common/DateTime.h"

namespace alerts {

enum class TPer { kExtension, kPin };

struct TAlertRule {
  std::string name;
  int line = 0;  // of its section header
  std::vector<std::string> phonePrefixes;
  std::vector<std::string> types;
  // Minutes of the day; none: all day. from > to wraps midnight.
  std::optional<int> hoursFrom, hoursTo;
  unsigned days = 0x7f;  // bit 0 Monday ... bit 6 Sunday
  int minDuration = 0;
  double minCharge = 0;
  TPer per = TPer::kExtension;
  int count = 1;
  int windowMinutes = 0;
  std::optional<double> totalCharge;
  bool mail = false;
  bool block = false;

  // Whether the call itself meets the rule's call conditions (phone, type,
  // hours, days, duration, charge, and having the code `per` names).
  bool Matches(const calls::TCallData& call) const;
  // Minutes after a firing before the same code can fire again.
  int SuppressMinutes() const { return windowMinutes > 0 ? windowMinutes : 60; }
};

struct TRuleError {
  int line = 0;
  std::string reason;
};

struct TRuleSet {
  std::vector<TAlertRule> rules;
  std::vector<TRuleError> errors;  // any error refuses the whole text
  bool Ok() const { return errors.empty(); }
};

TRuleSet ParseAlertRules(std::string_view text);
// "line 7: hours: ..." one error per line, for the tool and the window.
std::string ErrorText(const std::vector<TRuleError>& errors);

// The code a rule counts the call under ("extension" or "pin"), and the kind's word.
std::optional<std::string> CodeOf(const calls::TCallData& call, TPer per);
const char* PerText(TPer per);

// A rule that fired: the calls that made it (oldest first; the last is the
// one that completed the condition).
struct TFiring {
  const TAlertRule* rule = nullptr;
  std::string code;
  std::vector<calls::TCallData> calls;
  double charge = 0;  // of those calls, with VAT
};

// The call's charge with VAT (0 when unpriced).
double ChargeOf(const calls::TCallData& call);

// Keeps, per rule and code, the matching calls within the rule's window and
// the last firing. Not thread-safe: one worker feeds it.
class TAlertMatcher {
 public:
  // Replaces the rules; the windows and firings of rules that keep their
  // name stay, so applying a changed text does not fire everything again.
  void SetRules(std::vector<TAlertRule> rules);
  const std::vector<TAlertRule>& Rules() const { return rules_; }

  // The rules the call completes. The firing's rule pointer is valid until
  // the next SetRules.
  std::vector<TFiring> Check(const calls::TCallData& call);
  // Counts the call into the windows without firing: a restart's look back.
  void Remember(const calls::TCallData& call);
  // A firing known from before (the stored alerts at start).
  void RememberFiring(const std::string& ruleName, TPer per, const std::string& code, common::TDateTime at);

 private:
  struct TState {
    std::vector<calls::TCallData> calls;  // matching calls within the window
    std::optional<common::TDateTime> lastFired;
  };
  using TKey = std::tuple<std::string, int, std::string>;  // rule name, per, code
  std::vector<TFiring> Feed(const calls::TCallData& call, bool fire);

  std::vector<TAlertRule> rules_;
  std::map<TKey, TState> states_;
  std::uint64_t fed_ = 0;
};

}  // namespace alerts
