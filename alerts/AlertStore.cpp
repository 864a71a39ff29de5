/*
 * Reads and writes the stored side of alerts: the rules text in the database settings store, the
 * ALERT rows with their ALERT_CALL calls, and acknowledgements. Each function opens its own
 * read-committed transaction on the given connection and commits it before returning. ReadAlert
 * turns one row selected with kAlertColumns into a TStoredAlert, so the column order in that text
 * and the field indexes in ReadAlert must agree.
 */
#include "alerts/AlertStore.h"

#include "alerts/AlertWorker.h"
#include "common/Clock.h"
#include "runtime/IniFile.h"

namespace alerts {

namespace {

// Ends with a space so a where or order clause can be appended directly. ListAlerts cuts off the
// first seven characters, "select ", to put "first N" in front.
constexpr const char* kAlertColumns =
    "select ID, FIRED, RULE_NAME, PER_KIND, CODE, CALL_COUNT, CHARGE, TEL_NUMBER, ACTIONS, ACKNOWLEDGED from ALERT ";

TStoredAlert ReadAlert(const db::TStatement& s) {
  TStoredAlert alert;
  alert.id = db::AsInteger(s.Field(0)).value_or(0);
  alert.fired = db::AsDouble(s.Field(1)).value_or(0);
  alert.rule = db::AsString(s.Field(2));
  // Any PER_KIND other than "pin" reads as an extension.
  alert.per = db::AsString(s.Field(3)) == "pin" ? TPer::kPin : TPer::kExtension;
  alert.code = db::AsString(s.Field(4));
  alert.calls = static_cast<int>(db::AsInteger(s.Field(5)).value_or(0));
  alert.charge = db::AsDouble(s.Field(6)).value_or(0);
  alert.phone = db::AsString(s.Field(7));
  alert.actions = db::AsString(s.Field(8));
  // A null ACKNOWLEDGED leaves acknowledged empty, which marks the alert as open.
  alert.acknowledged = db::AsDouble(s.Field(9));
  return alert;
}

}  // namespace

std::string LoadRulesText(db::TDatabase& database) {
  db::TTransaction tr(database, db::kReadCommitted);
  runtime::TDBIniFile store(tr);
  std::string text = store.ReadString(kAlertsSection, kRulesKey, "");
  tr.Commit();
  return text;
}

TRuleSet ApplyRulesText(db::TDatabase& database, const std::string& text) {
  // Parsing comes first, so a text with errors is returned without opening a transaction or
  // touching the store.
  TRuleSet set = ParseAlertRules(text);
  if (!set.Ok()) return set;
  db::TTransaction tr(database, db::kReadCommitted);
  runtime::TDBIniFile store(tr);
  store.WriteString(kAlertsSection, kRulesKey, text);
  tr.Commit();
  return set;
}

std::vector<TStoredAlert> ListAlerts(db::TDatabase& database, bool openOnly, int limit) {
  db::TTransaction tr(database, db::kReadCommitted);
  // limit is written into the SQL text as a number rather than bound as a parameter.
  db::TStatement s(tr, std::string("select first ") + std::to_string(limit) + " " +
                           std::string(kAlertColumns).substr(7) +
                           (openOnly ? "where ACKNOWLEDGED is null " : "") + "order by FIRED desc, ID desc");
  s.Execute();
  std::vector<TStoredAlert> alerts;
  while (s.Fetch()) alerts.push_back(ReadAlert(s));
  tr.Commit();
  return alerts;
}

std::vector<TStoredAlert> AlertsBetween(db::TDatabase& database, common::TDateTime from, common::TDateTime to) {
  db::TTransaction tr(database, db::kReadCommitted);
  // Both bounds are inclusive.
  db::TStatement s(tr, std::string(kAlertColumns) + "where FIRED >= :FROM and FIRED <= :TO order by FIRED, ID");
  s.Set("FROM", from).Set("TO", to).Execute();
  std::vector<TStoredAlert> alerts;
  while (s.Fetch()) alerts.push_back(ReadAlert(s));
  tr.Commit();
  return alerts;
}

std::vector<calls::TCallData> AlertCalls(db::TDatabase& database, std::int64_t id) {
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement s(tr,
                   "select DATETIME, DURATION, TEL_NUMBER, CHARGE, EXT_CODE, PIN_CODE, CALL_TYPE from ALERT_CALL "
                   "where ALERT_ID = :ID order by DATETIME");
  s.Set("ID", static_cast<long long>(id)).Execute();
  std::vector<calls::TCallData> calls;
  while (s.Fetch()) {
    calls::TCallData call;
    call.DateTime = db::AsDouble(s.Field(0)).value_or(0);
    if (const auto d = db::AsInteger(s.Field(1))) call.Duration = static_cast<int>(*d);
    if (!db::IsNull(s.Field(2))) call.Phone = db::AsString(s.Field(2));
    // Vat is left empty, so ChargeOf returns this stored amount unchanged.
    call.RawCharge = db::AsDouble(s.Field(3));  // with VAT: the alert's copy keeps the charge
    if (!db::IsNull(s.Field(4))) call.Extension = db::AsString(s.Field(4));
    if (!db::IsNull(s.Field(5))) call.PinCode = db::AsString(s.Field(5));
    if (!db::IsNull(s.Field(6))) call.CallType = db::AsString(s.Field(6));
    calls.push_back(std::move(call));
  }
  tr.Commit();
  return calls;
}

int Acknowledge(db::TDatabase& database, const std::vector<std::int64_t>& ids) {
  db::TTransaction tr(database, db::kReadCommitted);
  // Because of the null check, an alert acknowledged earlier keeps its first time and RowsAffected
  // counts only those still open. The statement is prepared once and run for each id in one
  // transaction, reading the current time each time.
  db::TStatement s(tr, "update ALERT set ACKNOWLEDGED = :NOW where ID = :ID and ACKNOWLEDGED is null");
  int count = 0;
  for (const std::int64_t id : ids) {
    s.Set("NOW", common::Now()).Set("ID", static_cast<long long>(id)).Execute();
    count += static_cast<int>(s.RowsAffected());
  }
  tr.Commit();
  return count;
}

}  // namespace alerts
