// The "then" part of one tariff rule: fields of the call record set from
// formulas.
//
// The action list is fixed when it is built; only its calculator changes
// while Apply runs, so one thread at a time. Parsing never fails: an action
// whose target is unknown or whose formula fails for a call with every field
// empty is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calls/CallData.h"
#include "tariff/Calcul.h"

namespace tariff {

struct TActionEntry {
  std::string Target;      // rawcharge, duration or pulses
  std::string Expression;  // calculator formula over duration and pulses
  bool operator==(const TActionEntry&) const = default;
};

// Compiled formulas by their text: a script that uses one formula in many
// rules compiles it once. Owned by the tariff manager; one thread at a time.
class TFormulaCache {
 public:
  std::shared_ptr<const TCalculFormula> Get(std::string_view expression);

 private:
  std::unordered_map<std::string, std::shared_ptr<const TCalculFormula>> formulas_;
};

class TCallAction {
 public:
  // Formulas come from the cache when one is given.
  explicit TCallAction(std::string_view text, TFormulaCache* formulas = nullptr);

  // Runs the actions in order and stops at the first that fails (changes made
  // so far stay on the record). True when all succeeded; an empty list does.
  bool Apply(calls::TCallData& call);
  std::string CanonicalText() const { return WriteText(entries_); }
  const std::vector<TActionEntry>& Entries() const { return entries_; }

  // "  target = expression;\r\n" per action.
  static std::string WriteText(const std::vector<TActionEntry>& entries);

 private:
  bool ApplyOne(const TActionEntry& entry, const std::shared_ptr<const TCalculFormula>& formula,
                calls::TCallData& call);

  std::vector<TActionEntry> entries_;
  std::vector<std::shared_ptr<const TCalculFormula>> formulas_;  // parallel to entries_
  TCalcul calcul_;
  std::string variables_;  // the calculator's variables, rebuilt in place
};

}  // namespace tariff
