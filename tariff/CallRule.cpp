#include "tariff/CallRule.h"

#include "tariff/TariffSyntax.h"

namespace tariff {

namespace {

// What stands for an action list that is empty because all its actions were
// dropped. Written as nothing, "then" would be followed directly by "endif",
// which is no rule: saving and loading the script again would turn a rule
// that applies (and ends the search) into one that never does, and lose its
// condition. A lone ";" keeps the shape and reads back as no actions.
constexpr std::string_view kNoActions = "  ;\r\n";

}  // namespace

TCallRule::TCallRule(std::string_view text) {
  auto parts = SplitRule(text);
  if (!parts) return;
  condition_ = std::make_unique<TCallCondition>(parts->Condition);
  action_ = std::make_unique<TCallAction>(parts->Actions);
}

bool TCallRule::Apply(calls::TCallData& call) {
  return HasParts() && condition_->Match(call) && action_->Apply(call);
}

std::string TCallRule::CanonicalText() const {
  if (!HasParts()) return WriteText({}, {});
  std::string actions = action_->CanonicalText();
  if (actions.empty()) actions = kNoActions;
  return WriteText(condition_->CanonicalText(), actions);
}

std::string TCallRule::WriteText(const std::string& condition, const std::string& actions) {
  return "if\r\n" + condition + "then\r\n" + actions + "endif\r\n";
}

}  // namespace tariff
