/*
 * Splits the script into rules with their comments, prices a call by trying the rules in order,
 * and writes the script back. All rules share one formula cache owned here; it is declared before
 * rules_, so it is built before them and destroyed after them.
 */
#include "tariff/TariffManager.h"

#include "tariff/TariffSyntax.h"

namespace tariff {

TTariffManager::TTariffManager(std::string_view script) {
  for (TScriptPiece& piece : SplitScript(script)) {
    rules_.push_back(std::make_unique<TCallRule>(piece.Rule, &formulas_));
    comments_.push_back(std::move(piece.Comment));
  }
}

bool TTariffManager::Price(calls::TCallData& call, int vatPerMille) {
  bool applied = false;
  // One moment serves every rule, so the call's time of day, week day and date are decoded at most
  // once per call.
  TCallMoment moment(call.DateTime);
  for (const auto& rule : rules_) {
    if (rule->Apply(call, moment)) {
      applied = true;
      break;
    }
  }
  // Example: a RawCharge of 2.5 at 200 per mille gives a Vat of 0.5. Dividing by 1000.0 keeps the
  // fraction.
  if (call.RawCharge) call.Vat = *call.RawCharge * vatPerMille / 1000.0;
  return applied;
}

std::string TTariffManager::CanonicalText() const {
  std::string out;
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (!comments_[i].empty()) out += "{ " + comments_[i] + " }\r\n";
    out += rules_[i]->CanonicalText();
    out += "\r\n";
  }
  return out;
}

std::string_view TTariffManager::EmptyRuleText() {
  return "if\r\nthen\r\n  rawcharge = 0;\r\nendif\r\n";
}

std::string TTariffManager::TemplateText() {
  TConditionFields sample;
  sample.Phones = {"088", "098"};
  sample.Types = {"2", "9", "A"};
  sample.Extensions = {"760", "761", "762", "763", "764"};
  sample.PinCodes = {"1234", "5678"};
  sample.Trunks = {84, 85, 86};
  sample.Circuits = {23, 24};
  sample.Duration = {0, 15};
  sample.Pulses = {10, kNoUpperLimit};
  // The window runs from 1290 to 450 minutes. Because TimeTo is below TimeFrom, the sample runs
  // from 21:30 across midnight to 07:30.
  sample.TimeFrom = 21 * 60 + 30;
  sample.TimeTo = 7 * 60 + 30;
  sample.EveryDay = false;
  sample.WeekDays = {true, true, true, true, true, false, false};
  sample.EveryDate = false;
  for (auto [month, day] : {std::pair{1, 1}, {1, 2}, {1, 3}, {3, 3}, {12, 24}, {12, 25}}) {
    sample.Dates[month - 1][day - 1] = true;
  }
  const std::vector<TActionEntry> actions = {
      {"pulses", "roundup(duration * 11 / 60)"},
      {"rawcharge", "pulses * 0.08"},
  };
  return TCallRule::WriteText(TCallCondition(sample).CanonicalText(),
                              TCallAction::WriteText(actions));
}

}  // namespace tariff
