// The reports of the web view and the JSON API, read through the calls
// report's own filters and queries (reports/), with the account's group
// restriction applied to every query.
//
// Parameters arrive as the query string gives them; a value that does not
// fit throws TBadRequest with "<parameter>: <what is wrong>", which the
// server answers with 400. Database errors throw db::TDbError.
// One object per connection and thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/Traffic.h"
#include "web/WebAccounts.h"

namespace web {

using TParams = std::multimap<std::string, std::string>;

struct TBadRequest {
  std::string what;
};

// /api/totals?by=: the column summed by and the columns of its name and group.
struct TTotalsKey {
  std::string by;           // extension, group, pin, type
  std::string keyColumn;    // EXT_CODE, EXT_GROUP, PIN_CODE, CALL_TYPE
  std::string nameColumn;   // EXT_NAME, PIN_NAME or empty
  std::string groupColumn;  // EXT_GROUP, PIN_GROUP or empty
};

struct TCallsPage {
  reports::TTotals totals;      // of every call the filters select
  reports::TReportTable calls;  // the page asked for
  std::int64_t offset = 0, limit = 0;
};

class TWebReports {
 public:
  static constexpr std::int64_t kDefaultLimit = 100;
  static constexpr std::int64_t kMaxLimit = 1000;

  explicit TWebReports(db::TDatabase& database) : database_(database) {}

  // Names the parameters a request may carry; any other is refused.
  static void CheckKnown(const TParams& params, const std::vector<std::string_view>& known);
  // The filters of from, to, ext, pin, phone, type for the account.
  reports::TCallsReportFilters Filters(const TParams& params, const TWebUser& user);

  static TTotalsKey TotalsKey(const std::string& by);
  reports::TReportTable Totals(const TParams& params, const TWebUser& user, const TTotalsKey& key);
  // All the selected calls summed (no "by"). compact: bring the daily
  // totals of the interval up to date first, as a report does; a caller
  // summing many days of an interval it has compacted once passes false.
  reports::TTotals Sum(const reports::TCallsReportFilters& filters, bool compact = true);
  TCallsPage Calls(const TParams& params, const TWebUser& user);
  // Every selected call, in the report's details order (downloads).
  reports::TReportTable AllCalls(const TParams& params, const TWebUser& user);
  // Calls and charge per day, calls per hour of the day.
  reports::TTrafficResult Traffic(const reports::TCallsReportFilters& filters, reports::TTrafficPeriod period);

 private:
  db::TDatabase& database_;
  std::optional<bool> hasDayTotals_;
};

// JSON: UTF-8, numbers as numbers, date-times yyyy-mm-dd hh:nn:ss, null for
// nothing.
std::string JsonString(std::string_view text);
std::string JsonNumber(double value);
std::string TotalsJson(const reports::TReportTable& table, const TTotalsKey& key);
std::string CallsJson(const TCallsPage& page);
std::string ErrorJson(std::string_view what);

}  // namespace web
