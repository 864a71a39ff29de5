// Re-pricing: applies a tariff script to the calls already stored in an
// interval, as if they had arrived with it. A preview computes what would
// change without writing; applying writes the new prices of the calls and
// moves the money left of their extensions and PIN codes by the difference,
// all in one transaction.
//
// A call is priced as the inserter prices a new one: its stored charge and
// VAT are cleared, then the script prices the stored fields. Whatever the
// script sets (raw charge, VAT, duration, pulses) is what gets stored, so a
// stored call equals what "dialtrove-tool price" prints for it.
//
// Money left: only the calls charged in a code's current limit interval
// (ended at or after its LAST_RESET) move it; the reset has already settled
// older ones. Which codes a call charges follows the charging settings, as
// for a new call.
//
// Threads: a TRepricer has a connection of its own and is used by one thread
// at a time (a worker thread in the program, so capture goes on meanwhile).
// Failures: database errors throw db::TDbError; the transaction is then
// rolled back and nothing has changed. A cancelled run changes nothing either.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "db/Database.h"

namespace calls {

struct TRepriceOptions {
  // Calls ending at or after from and before to, to the second (stored
  // moments may differ from the same moment computed here by a rounding).
  common::TDateTime from = 0;
  common::TDateTime to = 0;
  std::string script;          // the tariff script to apply
  int vatPerMille = 200;       // "Prices"/"vat"
  int extensionCharging = 1;   // as "Inserter"/"extension_charging"
  bool codeCharging = true;    // as "Inserter"/"code_charging"
};

// Empty charges and VAT count as 0 in the sums.
struct TRepriceTotals {
  std::int64_t calls = 0;    // calls in the interval
  std::int64_t changed = 0;  // calls whose stored charge, VAT, duration or pulses change
  double oldRawCharge = 0;
  double newRawCharge = 0;
  double oldVat = 0;
  double newVat = 0;

  double OldCharge() const { return oldRawCharge + oldVat; }
  double NewCharge() const { return newRawCharge + newVat; }
};

struct TRepriceGroup {
  std::string group;  // the extension's group; empty for calls without extension
  TRepriceTotals totals;
};

struct TRepriceSummary {
  TRepriceTotals total;
  std::vector<TRepriceGroup> groups;  // by group name
  // Codes whose money left moves, and by how much in all (positive: less money left).
  int extensionsAdjusted = 0;
  double extensionCharges = 0;
  int pinCodesAdjusted = 0;
  double pinCodeCharges = 0;
};

// Told how many calls are done of how many; false cancels the run. Called
// every few hundred calls and once more just before the commit.
using TRepriceProgress = std::function<bool(std::int64_t done, std::int64_t total)>;
// Runs the closing step (money left and commit). The program runs it on the
// main thread, where the inserter writes its batches, so the two never wait
// for each other's locks on a code's row; by default it runs where it is.
using TRepriceFinisher = std::function<void(const std::function<void()>& step)>;

class TRepricer {
 public:
  // Opens a connection of its own. Throws db::TDbError.
  explicit TRepricer(const db::TConnectParams& params);

  // What applying would do; writes nothing. Empty when cancelled.
  std::optional<TRepriceSummary> Preview(const TRepriceOptions& options,
                                         const TRepriceProgress& progress = {});
  // Re-prices in one transaction. Empty when cancelled (nothing changed).
  std::optional<TRepriceSummary> Apply(const TRepriceOptions& options,
                                       const TRepriceProgress& progress = {},
                                       const TRepriceFinisher& finisher = {});

 private:
  std::optional<TRepriceSummary> Run(const TRepriceOptions& options, bool apply,
                                     const TRepriceProgress& progress,
                                     const TRepriceFinisher& finisher);

  db::TDatabase database_;
};

// The line written to "application.log" after a re-pricing.
std::string RepriceLogLine(const TRepriceOptions& options, const TRepriceSummary& summary);
// The preview as text: one line per group and a total, then money left.
std::string FormatRepriceSummary(const TRepriceOptions& options, const TRepriceSummary& summary);
// Money as shown in the preview: two decimals.
std::string FormatMoney(double amount);
// How a group is shown; calls without extension have none.
std::string GroupCaption(const std::string& group);

}  // namespace calls
