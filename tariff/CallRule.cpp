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

// The same stands for an empty condition when a formula holds "then" between
// blanks: after a bare "if" the reader would take that "then" for the one
// that ends the condition, and the actions before it for the condition.
constexpr std::string_view kNoCondition = "  ;\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool HasThenBetweenBlanks(std::string_view text) {
  for (size_t t = text.find("then"); t != std::string_view::npos; t = text.find("then", t + 1)) {
    if (t > 0 && IsBlank(text[t - 1]) && t + 4 < text.size() && IsBlank(text[t + 4])) return true;
  }
  return false;
}

}  // namespace

TCallRule::TCallRule(std::string_view text, TFormulaCache* formulas) {
  auto parts = SplitRule(text);
  if (!parts) return;
  condition_ = std::make_unique<TCallCondition>(parts->Condition);
  action_ = std::make_unique<TCallAction>(parts->Actions, formulas);
}

bool TCallRule::Apply(calls::TCallData& call) {
  TCallMoment moment(call.DateTime);
  return Apply(call, moment);
}

bool TCallRule::Apply(calls::TCallData& call, TCallMoment& moment) {
  return HasParts() && condition_->Match(call, moment) && action_->Apply(call);
}

std::string TCallRule::CanonicalText() const {
  if (!HasParts()) return WriteText({}, {});
  std::string actions = action_->CanonicalText();
  if (actions.empty()) actions = kNoActions;
  std::string condition = condition_->CanonicalText();
  if (condition.empty() && HasThenBetweenBlanks(actions)) condition = kNoCondition;
  return WriteText(condition, actions);
}

std::string TCallRule::WriteText(const std::string& condition, const std::string& actions) {
  return "if\r\n" + condition + "then\r\n" + actions + "endif\r\n";
}

}  // namespace tariff
