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

class TCallCondition {
 public:
  explicit TCallCondition(std::string_view text);
  explicit TCallCondition(const TConditionFields& fields) : fields_(fields) {}

  bool Match(const calls::TCallData& call) const;
  // One line "  key: value;\r\n" per restricting key, in a fixed key order.
  std::string CanonicalText() const;
  const TConditionFields& Fields() const { return fields_; }

 private:
  TConditionFields fields_;
};

}  // namespace tariff
