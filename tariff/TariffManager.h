// The tariff script: an ordered list of rules that prices each call.
//
// Built from the script text and never edited; a new script means a new
// manager. Price changes the rules' calculators, so one thread at a time
// (the call inserter prices under its own lock). Parsing never fails and
// nothing is reported: text that is not a rule is ignored.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "tariff/CallRule.h"

namespace tariff {

// VAT in thousandths of the raw charge unless the settings say otherwise.
constexpr int kDefaultVatPerMille = 200;

class TTariffManager {
 public:
  explicit TTariffManager(std::string_view script);

  // Tries the rules in script order; the first that applies ends the search
  // and the result is true. Whatever the result, a non-empty RawCharge then
  // gets Vat = RawCharge * vatPerMille / 1000; an empty one leaves Vat alone.
  bool Price(calls::TCallData& call, int vatPerMille = kDefaultVatPerMille);

  // The script written back: each rule with its comment in "{ }", rules
  // separated by an empty line. This is the text that gets saved.
  std::string CanonicalText() const;

  size_t RuleCount() const { return rules_.size(); }
  const TCallRule& Rule(size_t index) const { return *rules_[index]; }
  const std::string& Comment(size_t index) const { return comments_[index]; }

  // A new rule that prices every call at 0.
  static std::string_view EmptyRuleText();
  // A sample rule that uses every condition key and both kinds of action.
  static std::string TemplateText();

 private:
  TFormulaCache formulas_;  // the rules' formulas, each text compiled once
  std::vector<std::unique_ptr<TCallRule>> rules_;
  std::vector<std::string> comments_;  // parallel to rules_; empty for none
};

}  // namespace tariff
