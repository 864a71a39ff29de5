// The "if" part of one tariff rule: which calls the rule applies to.
//
// Built once from text and never changed; Match is const and may run on
// several threads at once. Parsing never fails: keys it does not know and
// values it cannot read leave the no-restriction defaults.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "common/DateTime.h"

namespace tariff {

constexpr int kNoUpperLimit = std::numeric_limits<int>::max();

struct TIntRange {
  int From = 0;
  int To = kNoUpperLimit;  // inclusive
  bool IsAll() const { return From == 0 && To == kNoUpperLimit; }
  bool operator==(const TIntRange&) const = default;
};

// Everything a condition tests; the defaults restrict nothing.
struct TConditionFields {
  std::vector<std::string> Phones;  // prefixes, letter case matters
  std::vector<std::string> Types;   // letter case ignored, as for extensions and PIN codes
  std::vector<std::string> Extensions;
  std::vector<std::string> PinCodes;
  std::vector<int> Trunks;
  std::vector<int> Circuits;
  TIntRange Duration;
  TIntRange Pulses;
  int TimeFrom = 0;  // minutes of the day; equal bounds mean any time
  int TimeTo = 0;    // exclusive; below TimeFrom for a window across midnight
  bool EveryDay = true;
  std::array<bool, 7> WeekDays{};  // Monday first
  bool EveryDate = true;
  std::array<std::array<bool, 31>, 12> Dates{};  // [month - 1][day - 1]

  bool operator==(const TConditionFields&) const = default;
};

// The end of the call being priced, decoded once for all the rules that
// look at it (its time of day, week day and date). The call's DateTime does
// not change while it is priced: actions set only charge, duration, pulses.
class TCallMoment {
 public:
  explicit TCallMoment(common::TDateTime dateTime) : dateTime_(dateTime) {}
  const common::TDateTimeParts& Parts();
  // Monday 0 ... Sunday 6; -1 when the parts make no date.
  int WeekDay();

 private:
  common::TDateTime dateTime_;
  common::TDateTimeParts parts_;
  bool decoded_ = false;
  int weekDay_ = -2;  // -2: not worked out yet
};

class TCallCondition {
 public:
  explicit TCallCondition(std::string_view text);
  explicit TCallCondition(const TConditionFields& fields) : fields_(fields) {}

  bool Match(const calls::TCallData& call) const;
  // The same for a call whose DateTime moment stands for.
  bool Match(const calls::TCallData& call, TCallMoment& moment) const;
  // One line "  key: value;\r\n" per restricting key, in a fixed key order.
  std::string CanonicalText() const;
  const TConditionFields& Fields() const { return fields_; }

 private:
  TConditionFields fields_;
};

}  // namespace tariff
