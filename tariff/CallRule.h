// One tariff rule: a condition and an action list, or neither when the text
// did not have the shape of a rule (such a rule never applies).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "calls/CallData.h"
#include "tariff/CallAction.h"
#include "tariff/CallCondition.h"

namespace tariff {

class TCallRule {
 public:
  // Action formulas come from the cache when one is given.
  explicit TCallRule(std::string_view text, TFormulaCache* formulas = nullptr);

  bool HasParts() const { return condition_ && action_; }
  // True when the rule has both parts, its condition holds and its actions
  // all succeeded. Failed actions may have changed the record already.
  bool Apply(calls::TCallData& call);
  // The same for a call whose DateTime moment stands for.
  bool Apply(calls::TCallData& call, TCallMoment& moment);
  // "if\r\n" condition "then\r\n" actions "endif\r\n".
  std::string CanonicalText() const;

  const TCallCondition* Condition() const { return condition_.get(); }
  const TCallAction* Action() const { return action_.get(); }

  // The rule text for given parts; used for rules and for the template.
  static std::string WriteText(const std::string& condition, const std::string& actions);

 private:
  std::unique_ptr<TCallCondition> condition_;
  std::unique_ptr<TCallAction> action_;
};

}  // namespace tariff
