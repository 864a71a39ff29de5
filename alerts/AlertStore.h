// The stored side of the alerts for the window and the tool: the rules text
// in the settings store, the fired alerts with their calls, acknowledging.
// Every function runs on the caller's connection in a transaction of its
// own and throws db::TDbError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertRules.h"
#include "db/Database.h"

namespace alerts {

std::string LoadRulesText(db::TDatabase& database);
// Checks the text; stores it only when it has no error. The result tells
// the rules or the errors.
TRuleSet ApplyRulesText(db::TDatabase& database, const std::string& text);

struct TStoredAlert {
  std::int64_t id = 0;
  common::TDateTime fired = 0;
  std::string rule;
  TPer per = TPer::kExtension;
  std::string code;
  int calls = 0;
  double charge = 0;
  std::string phone;
  std::string actions;
  std::optional<common::TDateTime> acknowledged;
};
// Newest first, at most limit; only those not acknowledged when openOnly.
std::vector<TStoredAlert> ListAlerts(db::TDatabase& database, bool openOnly, int limit = 1000);
// Oldest first, fired within [from, to]: the tool's list.
std::vector<TStoredAlert> AlertsBetween(db::TDatabase& database, common::TDateTime from, common::TDateTime to);
std::vector<calls::TCallData> AlertCalls(db::TDatabase& database, std::int64_t id);
// Marks them acknowledged now; returns how many were still open.
int Acknowledge(db::TDatabase& database, const std::vector<std::int64_t>& ids);

}  // namespace alerts
