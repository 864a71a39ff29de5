/*
 * Re-prices the stored calls of a date range with a tariff script, all within one transaction. Run
 * counts the calls for progress, then reads each call along with the last resets of its codes. It
 * prices a copy and adds old and new amounts to the total and to the call's group. When applying,
 * it updates each changed row and collects per-code raw-charge differences, which are subtracted
 * from money left just before the commit. A finisher may wrap that last step. A preview reads a
 * snapshot and returns only the sums. The formatters turn a summary into a log line or a
 * tab-separated table.
 */
#include "calls/Repricer.h"

#include <cstdio>
#include <map>
#include <utility>

#include "calls/CallData.h"
#include "calls/CallRow.h"
#include "tariff/TariffManager.h"

namespace calls {

namespace {

// Uses the same range as the select, so the progress total matches the rows fetched.
const char* const kCountCallsSql =
    "select count(*) from CALL where DATETIME >= :DATE_FROM and DATETIME < :DATE_TO";

// The codes' last resets come along, to tell which calls their money left holds.
const char* const kSelectCallsSql =
    "select C.RDB$DB_KEY, C.DATETIME, C.DURATION, C.TEL_NUMBER, C.RAW_CHARGE, C.VAT,\n"
    "C.EXT_CODE, C.PIN_CODE, C.PULSES, C.CIRCUIT, C.TRUNK, C.CALL_TYPE, C.EXT_GROUP,\n"
    "E.LAST_RESET, P.LAST_RESET\n"
    "from CALL C\n"
    "left join EXTENSION E on E.CODE = C.EXT_CODE\n"
    "left join PIN_CODE P on P.CODE = C.PIN_CODE\n"
    "where C.DATETIME >= :DATE_FROM and C.DATETIME < :DATE_TO";

// Rows are addressed by the RDB$DB_KEY read in the same transaction.
const char* const kUpdateCallSql =
    "update CALL set DURATION = :DURATION, RAW_CHARGE = :RAW_CHARGE, VAT = :VAT,\n"
    "PULSES = :PULSES where RDB$DB_KEY = :DBKEY";

// A positive difference lowers money left: a call re-priced from 1.20 to 1.50 takes another 0.30.
const char* const kAdjustExtensionSql =
    "update EXTENSION set MONEY_LEFT = MONEY_LEFT - :AMOUNT where CODE = :CODE";
const char* const kAdjustPinCodeSql =
    "update PIN_CODE set MONEY_LEFT = MONEY_LEFT - :AMOUNT where CODE = :CODE";

// Progress for 1000 calls is reported at 0, 250, 500, 750 and 1000, and once more before
// committing.
constexpr std::int64_t kProgressStep = 250;

// The applying transaction waits for a writer that holds a row it needs
// (the inserter charging a code) instead of failing: the program's usual
// read-committed view, so codes charged meanwhile are not a conflict.
constexpr db::TTransactionParams kRepriceWrite{
    db::TTransactionParams::TIsolation::kReadCommitted, true, true, false};
// The preview reads one consistent picture and writes nothing.
constexpr db::TTransactionParams kRepriceRead{db::TTransactionParams::TIsolation::kSnapshot,
                                              false, true, true};

void Add(TRepriceTotals& totals, const TCallData& before, const TCallData& after,
         bool changed) {
  // A missing charge or VAT counts as 0 on either side.
  ++totals.calls;
  if (changed) ++totals.changed;
  totals.oldRawCharge += before.RawCharge.value_or(0);
  totals.newRawCharge += after.RawCharge.value_or(0);
  totals.oldVat += before.Vat.value_or(0);
  totals.newVat += after.Vat.value_or(0);
}

// Mode 2 charges every call that has an extension, mode 1 only those without a PIN code, and any
// other value none; in mode 1, extension "12" with PIN "7" is not charged to the extension.
bool ChargesExtension(const TRepriceOptions& options, const TCallData& call) {
  const bool hasExtension = call.Extension && !call.Extension->empty();
  const bool hasPinCode = call.PinCode && !call.PinCode->empty();
  return hasExtension &&
         (options.extensionCharging == 2 || (options.extensionCharging == 1 && !hasPinCode));
}

bool ChargesPinCode(const TRepriceOptions& options, const TCallData& call) {
  return call.PinCode && !call.PinCode->empty() && options.codeCharging;
}

// Within the code's current interval; a code missing from the directory has no money left.
bool InCurrentInterval(const TCallData& call, const db::TValue& lastReset) {
  // A null last reset, when the code is missing from the directory, gives no value and so false; a
  // call at the reset moment counts as inside.
  const auto reset = db::AsDouble(lastReset);
  return reset && call.DateTime >= *reset;
}

std::string Fixed(const char* format, double value) {
  char text[64];
  // snprintf truncates to 63 characters, which is far more than a money amount needs.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string FormatMoney(double amount) {
  // No "-0.00" for a sum that is zero but for rounding noise.
  if (amount > -0.005 && amount < 0.005) amount = 0;
  return Fixed("%.2f", amount);
}

std::string GroupCaption(const std::string& group) {
  return group.empty() ? "(no extension)" : group;
}

TRepricer::TRepricer(const db::TConnectParams& params) : database_(params) {}

std::optional<TRepriceSummary> TRepricer::Preview(const TRepriceOptions& options,
                                                  const TRepriceProgress& progress) {
  return Run(options, false, progress, {});
}

std::optional<TRepriceSummary> TRepricer::Apply(const TRepriceOptions& options,
                                                const TRepriceProgress& progress,
                                                const TRepriceFinisher& finisher) {
  return Run(options, true, progress, finisher);
}

std::optional<TRepriceSummary> TRepricer::Run(const TRepriceOptions& options, bool apply,
                                              const TRepriceProgress& progress,
                                              const TRepriceFinisher& finisher) {
  // The tariff manager is built from the options' script for each run, so a preview and an apply
  // price with the same script.
  tariff::TTariffManager manager(options.script);
  // Rolled back unless committed: an error or a cancel leaves everything as it was.
  db::TTransaction transaction(database_, apply ? kRepriceWrite : kRepriceRead);

  db::TStatement count(transaction, kCountCallsSql);
  // Both bounds move back half a second: with from at 10:00:00, a call stored at 09:59:59.6 is
  // included and one at 09:59:59.4 is not.
  const double from = options.from - common::kOneSecond / 2;
  const double to = options.to - common::kOneSecond / 2;
  count.Set("DATE_FROM", from).Set("DATE_TO", to).Execute();
  std::int64_t total = 0;
  // A missing count counts as 0, so progress then reports against a total of 0.
  if (count.Fetch()) total = db::AsInteger(count.Field(0)).value_or(0);
  count.Close();
  // Returning here destroys the uncommitted transaction, which rolls back.
  if (progress && !progress(0, total)) return std::nullopt;

  db::TStatement select(transaction, kSelectCallsSql);
  std::optional<db::TStatement> update;
  // The update statement is prepared only when applying; a preview never writes.
  if (apply) update.emplace(transaction, kUpdateCallSql);

  TRepriceSummary summary;
  std::map<std::string, TRepriceTotals> groups;
  std::map<std::string, double> extensionCharges;
  std::map<std::string, double> pinCodeCharges;

  select.Set("DATE_FROM", from).Set("DATE_TO", to).Execute();
  std::int64_t done = 0;
  const TCallRowReader callRow(select);
  while (select.Fetch()) {
    TCallData stored;
    callRow.Read(select, stored);

    TCallData priced = stored;
    // The copy is priced without its stored charges, so priced holds only what Price sets, and a
    // call Price leaves unpriced compares as changed when it had a charge.
    priced.RawCharge.reset();
    priced.Vat.reset();
    manager.Price(priced, options.vatPerMille);

    // Price may also rewrite duration and pulses; a difference in any of the four counts as a
    // change.
    const bool changed = priced.RawCharge != stored.RawCharge || priced.Vat != stored.Vat ||
                         priced.Duration != stored.Duration || priced.Pulses != stored.Pulses;
    Add(summary.total, stored, priced, changed);
    // Field 12 is EXT_GROUP; groups are keyed by its text, and an empty key is captioned "(no
    // extension)".
    Add(groups[db::AsString(select.Field(12))], stored, priced, changed);

    // A preview also collects the differences, so its summary shows the adjustments an apply would
    // make.
    if (changed) {
      if (update) {
        update->Set("DBKEY", select.Field(0))
            .Set("DURATION", priced.Duration)
            .Set("RAW_CHARGE", priced.RawCharge)
            .Set("VAT", priced.Vat)
            .Set("PULSES", priced.Pulses)
            .Execute();
      }
      // As charged: the price before tax, nothing for an unpriced call.
      const double difference = priced.RawCharge.value_or(0) - stored.RawCharge.value_or(0);
      // Only the raw charge moves money left; a change in VAT alone adjusts no code.
      if (difference != 0) {
        // Field 13 is the extension's LAST_RESET; a call before it belongs to an earlier interval
        // whose money left is gone.
        if (ChargesExtension(options, stored) && InCurrentInterval(stored, select.Field(13))) {
          extensionCharges[*stored.Extension] += difference;
        }
        // In mode 2 one call can adjust both its extension and its PIN code.
        if (ChargesPinCode(options, stored) && InCurrentInterval(stored, select.Field(14))) {
          pinCodeCharges[*stored.PinCode] += difference;
        }
      }
    }
    ++done;
    // A cancel mid-way returns with nothing written, because the transaction rolls back.
    if (progress && done % kProgressStep == 0 && !progress(done, total)) return std::nullopt;
  }

  // The groups come out of the map sorted by group text.
  for (auto& [name, totals] : groups) summary.groups.push_back({name, totals});
  for (const auto& [code, amount] : extensionCharges) {
    // Differences that net to zero, such as +0.30 and -0.30 on one code, are not counted, and the
    // code is not updated.
    if (amount == 0) continue;
    ++summary.extensionsAdjusted;
    summary.extensionCharges += amount;
  }
  for (const auto& [code, amount] : pinCodeCharges) {
    if (amount == 0) continue;
    ++summary.pinCodesAdjusted;
    summary.pinCodeCharges += amount;
  }
  // The last moment to change one's mind.
  if (progress && !progress(done, total)) return std::nullopt;
  if (!apply) return summary;

  // Adjusts money left and commits; the adjusting statements run only here, after every row
  // update.
  const auto close = [&] {
    db::TStatement adjustExtension(transaction, kAdjustExtensionSql);
    for (const auto& [code, amount] : extensionCharges) {
      if (amount != 0) adjustExtension.Set("AMOUNT", amount).Set("CODE", code).Execute();
    }
    db::TStatement adjustPinCode(transaction, kAdjustPinCodeSql);
    for (const auto& [code, amount] : pinCodeCharges) {
      if (amount != 0) adjustPinCode.Set("AMOUNT", amount).Set("CODE", code).Execute();
    }
    transaction.Commit();
  };
  if (finisher) {
    // The finisher decides when close runs. If it never runs close, the transaction stays active
    // and the check below throws.
    finisher(close);
  } else {
    close();
  }
  if (transaction.IsActive()) throw db::TDbError("The re-pricing was not committed.");
  return summary;
}

std::string RepriceLogLine(const TRepriceOptions& options, const TRepriceSummary& summary) {
  // All amounts are formatted with FormatMoney, so near-zero sums print as "0.00".
  const TRepriceTotals& t = summary.total;
  return "Calls re-priced from " + common::FormatDateTime(options.from) + " to " +
         common::FormatDateTime(options.to) + ": " + std::to_string(t.changed) + " of " +
         std::to_string(t.calls) + " calls changed; raw charge " + FormatMoney(t.oldRawCharge) +
         " -> " + FormatMoney(t.newRawCharge) + ", VAT " + FormatMoney(t.oldVat) + " -> " +
         FormatMoney(t.newVat) + ", charge " + FormatMoney(t.OldCharge()) + " -> " +
         FormatMoney(t.NewCharge()) + "; money left of " +
         std::to_string(summary.extensionsAdjusted) + " extensions and " +
         std::to_string(summary.pinCodesAdjusted) + " PIN codes adjusted.";
}

std::string FormatRepriceSummary(const TRepriceOptions& options, const TRepriceSummary& summary) {
  std::string text = "Calls from " + common::FormatDateTime(options.from) + " to " +
                     common::FormatDateTime(options.to) + ": " +
                     std::to_string(summary.total.calls) + ", with a new price: " +
                     std::to_string(summary.total.changed) + "\n";
  // The header row has nine tab-separated columns, one for each field the line lambda writes.
  text += "Group\tCalls\tChanged\tOld raw charge\tNew raw charge\tOld VAT\tNew VAT\tOld charge\t"
          "New charge\n";
  const auto line = [&](const std::string& caption, const TRepriceTotals& t) {
    text += caption + "\t" + std::to_string(t.calls) + "\t" + std::to_string(t.changed) + "\t" +
            FormatMoney(t.oldRawCharge) + "\t" + FormatMoney(t.newRawCharge) + "\t" +
            FormatMoney(t.oldVat) + "\t" + FormatMoney(t.newVat) + "\t" +
            FormatMoney(t.OldCharge()) + "\t" + FormatMoney(t.NewCharge()) + "\n";
  };
  for (const TRepriceGroup& group : summary.groups) line(GroupCaption(group.group), group.totals);
  line("Total", summary.total);
  // Charges are negated: 0.30 more charged shows money left changed by "-0.30".
  text += "Money left: " + std::to_string(summary.extensionsAdjusted) + " extensions by " +
          FormatMoney(-summary.extensionCharges) + ", " +
          std::to_string(summary.pinCodesAdjusted) + " PIN codes by " +
          FormatMoney(-summary.pinCodeCharges) + "\n";
  return text;
}

}  // namespace calls
