#include "tariff/CallAction.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "tariff/TariffSyntax.h"

namespace tariff {

namespace {

// The formula's result read as a number with "." as decimal point; a text
// result, or anything else that is not a finite number, counts as 0.
double ResultNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::general);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return 0;
  }
  return value;
}

// Rounded half to even; empty when the result does not fit the field.
std::optional<int> RoundToInt(double value) {
  const double rounded = std::nearbyint(value);  // default rounding mode: half to even
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  return static_cast<int>(rounded);
}

}  // namespace

std::shared_ptr<const TCalculFormula> TFormulaCache::Get(std::string_view expression) {
  auto found = formulas_.find(std::string(expression));
  if (found == formulas_.end()) {
    found = formulas_.emplace(std::string(expression), TCalculFormula::Compile(expression)).first;
  }
  return found->second;
}

TCallAction::TCallAction(std::string_view text, TFormulaCache* formulas) {
  for (const auto& [target, expression] : ActionEntries(text)) {
    TActionEntry entry{std::string(target), std::string(expression)};
    std::shared_ptr<const TCalculFormula> formula =
        formulas ? formulas->Get(expression) : TCalculFormula::Compile(expression);
    calls::TCallData blank;
    if (ApplyOne(entry, formula, blank)) {
      entries_.push_back(std::move(entry));
      formulas_.push_back(std::move(formula));
    }
  }
}

bool TCallAction::Apply(calls::TCallData& call) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!ApplyOne(entries_[i], formulas_[i], call)) return false;
  }
  return true;
}

namespace {

void AppendInt(std::string& out, int value) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

bool TCallAction::ApplyOne(const TActionEntry& entry,
                           const std::shared_ptr<const TCalculFormula>& formula,
                           calls::TCallData& call) {
  // Rebuilt before every action, so each one sees what the earlier ones set.
  variables_.assign("duration=");
  AppendInt(variables_, call.Duration.value_or(0));
  variables_.append("\r\npulses=");
  AppendInt(variables_, call.Pulses.value_or(0));
  variables_.append("\r\n");
  calcul_.SetVariables(variables_);
  calcul_.SetFormula(formula);
  const std::string result = calcul_.Calculate();
  if (calcul_.Failed()) return false;
  const double number = ResultNumber(result);
  if (entry.Target == "rawcharge") {
    call.RawCharge = number;
    return true;
  }
  if (entry.Target == "duration" || entry.Target == "pulses") {
    // A count that does not fit the field fails the action rather than
    // storing a wrapped value.
    const auto whole = RoundToInt(number);
    if (!whole) return false;
    (entry.Target == "duration" ? call.Duration : call.Pulses) = *whole;
    return true;
  }
  return false;
}

std::string TCallAction::WriteText(const std::vector<TActionEntry>& entries) {
  std::string out;
  for (const TActionEntry& entry : entries) {
    out += "  " + entry.Target + " = " + entry.Expression + ";\r\n";
  }
  return out;
}

}  // namespace tariff
