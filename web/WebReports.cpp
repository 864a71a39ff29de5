/*
 * Turns query-string parameters into the calls report's filters, runs the report's queries for the
 * web pages and the JSON API, and renders the rows as JSON text. Filters is the shared first step.
 * It loads the extension and PIN directories in a transaction of its own, applies the account's
 * group restriction, and maps each parameter through the reports parsers, turning their
 * TBadParameter into TBadRequest. Totals, Sum, Calls and AllCalls build on those filters; Calls
 * also calls Sum, so each page carries the count of every matching call. The JSON helpers read
 * columns by name, so a column a table lacks comes out as null.
 */
#include "web/WebReports.h"

#include <charconv>
#include <cmath>
#include <set>

#include "common/DateTime.h"
#include "reports/ReportRequest.h"
#include "reports/TrafficReport.h"

namespace web {

namespace {

constexpr double kEndOfTime = 2958466.0;  // 9999-12-31

// Returns the single value of a parameter, or null when it is absent. A name that occurs twice, as
// in "from=1&from=2", is refused rather than resolved to one of its values. The pointer refers
// into params and lives only as long as that map.
const std::string* Single(const TParams& params, const std::string& name) {
  const auto [first, last] = params.equal_range(name);
  if (first == last) return nullptr;
  if (std::next(first) != last) throw TBadRequest{name + ": given more than once"};
  return &first->second;
}

// Absent means fallback; otherwise the whole text must be a decimal integer within [min, max].
// from_chars stops at the first non-digit, so the end check rejects trailing text such as "10x".
// An empty value, a bare sign, an overflow or "5000" for limit (max 1000) all throw the same
// message naming the range.
std::int64_t WholeNumber(const TParams& params, const std::string& name, std::int64_t fallback,
                         std::int64_t min, std::int64_t max) {
  const std::string* text = Single(params, name);
  if (!text) return fallback;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
    throw TBadRequest{name + ": expected a whole number from " + std::to_string(min) + " to " +
                      std::to_string(max)};
  }
  return value;
}

// Null is tested first. Date-time columns hold a day number, read through db::AsDouble and sent as
// formatted text. If AsDouble gives nothing, the value falls through to the generic cases, which
// follow the variant's held type: integer, then double, else string.
std::string JsonValue(const reports::TColumnInfo& column, const db::TValue& value) {
  if (db::IsNull(value)) return "null";
  if (column.kind == reports::TColumnKind::kDateTime) {
    if (const auto day = db::AsDouble(value)) return JsonString(common::FormatDateTime(*day));
  }
  if (std::holds_alternative<std::int64_t>(value)) return std::to_string(std::get<std::int64_t>(value));
  if (std::holds_alternative<double>(value)) return JsonNumber(std::get<double>(value));
  return JsonString(std::get<std::string>(value));
}

// A negative index means the table has no such column; it yields JSON null, so callers may ask for
// columns that a given report type does not produce.
std::string Field(const reports::TReportTable& table, const reports::TRow& row, std::string_view column) {
  const int index = table.ColumnIndex(column);
  if (index < 0) return "null";
  return JsonValue(table.columns[static_cast<std::size_t>(index)], row[static_cast<std::size_t>(index)]);
}

}  // namespace

// Each parameter name must appear in known; the first one that does not throws. A misspelt filter
// such as "form" therefore answers 400 instead of widening the result.
void TWebReports::CheckKnown(const TParams& params, const std::vector<std::string_view>& known) {
  for (const auto& [name, value] : params) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw TBadRequest{name + ": not a parameter of this call"};
    }
  }
}

reports::TCallsReportFilters TWebReports::Filters(const TParams& params, const TWebUser& user) {
  reports::TCallsReportFilters filters;
  {
    // The directory frames are filled in their own transaction, committed before any parameter is
    // parsed; ext and pin below then narrow the frames already loaded here.
    db::TTransaction transaction(database_, db::kReadCommitted);
    reports::LoadDirectory(transaction, false, filters.FrameExtensions);
    reports::LoadDirectory(transaction, true, filters.FramePinCodes);
    transaction.Commit();
  }
  // The group restriction comes from the account alone; no parameter touches VisibleGroups.
  filters.VisibleGroups = user.Restriction();
  try {
    const std::string* from = Single(params, "from");
    const std::string* to = Single(params, "to");
    // A missing bound is open: from defaults to 0.0 and to to kEndOfTime, so with neither given
    // the interval covers every stored date.
    filters.FrameDateTime.SetInterval(from ? reports::DateTimeParameter("from", *from) : 0.0,
                                      to ? reports::DateTimeParameter("to", *to) : kEndOfTime);
    // An empty value such as "ext=" counts as not given and leaves the loaded frame as it is; the
    // same holds for pin, phone and type.
    if (const std::string* ext = Single(params, "ext"); ext && !ext->empty()) {
      reports::SetCodesParameter(filters.FrameExtensions, "ext", *ext);
    }
    if (const std::string* pin = Single(params, "pin"); pin && !pin->empty()) {
      reports::SetCodesParameter(filters.FramePinCodes, "pin", *pin);
    }
    if (const std::string* phone = Single(params, "phone"); phone && !phone->empty()) {
      reports::SetPrefixParameter(filters.FramePhonePrefix, "phone", *phone);
    }
    if (const std::string* type = Single(params, "type"); type && !type->empty()) {
      reports::SetListParameter(filters.FrameCallType, "type", *type);
    }
  } catch (const reports::TBadParameter& bad) {
    // The reports layer's name and reason are put into the same "name: reason" form that
    // TBadRequest carries elsewhere.
    throw TBadRequest{bad.name + ": " + bad.reason};
  }
  return filters;
}

// Maps the by value to the columns read for it. group and type have no separate name or group
// column, so those stay empty and TotalsJson leaves the fields out. Any other value, including the
// empty string passed for a missing by, throws.
TTotalsKey TWebReports::TotalsKey(const std::string& by) {
  if (by == "extension") return {by, "EXT_CODE", "EXT_NAME", "EXT_GROUP"};
  if (by == "group") return {by, "EXT_GROUP", "", ""};
  if (by == "pin") return {by, "PIN_CODE", "PIN_NAME", "PIN_GROUP"};
  if (by == "type") return {by, "CALL_TYPE", "", ""};
  throw TBadRequest{"by: expected extension, group, pin or type"};
}

reports::TReportTable TWebReports::Totals(const TParams& params, const TWebUser& user, const TTotalsKey& key) {
  reports::TCallsReportFilters filters = Filters(params, user);
  filters.SetReportType(reports::TReportType::kTotals);
  reports::TSortGroupSetup details(false), totals(true);
  // Sum-by settings of the report setup, one per key column. at() throws for a column not listed
  // here, and each of the four key columns that TotalsKey can return is listed.
  static const std::map<std::string, int> kItems = {
      {"EXT_CODE", 1}, {"EXT_GROUP", 2}, {"PIN_CODE", 3}, {"CALL_TYPE", 7}};
  totals.SetSumBy(kItems.at(key.keyColumn), true);
  reports::DefaultSortGroup(details);
  reports::DefaultSortGroup(totals);
  return reports::RunReport(database_, filters, reports::TReportType::kTotals, details, totals);
}

reports::TTotals TWebReports::Sum(const reports::TCallsReportFilters& filters, bool compact) {
  // Works on a copy, so the caller's filters keep their report type. With no sum-by set, the rows
  // of this totals query add up to the grand total of the filters.
  reports::TCallsReportFilters copy = filters;
  copy.SetReportType(reports::TReportType::kTotals);
  reports::TSortGroupSetup details(false), totals(true);
  reports::TReportTable table;
  if (compact) {
    table = reports::RunReport(database_, copy, reports::TReportType::kTotals, details, totals);
  } else {
    // RunReport's steps without its compaction.
    if (!hasDayTotals_) hasDayTotals_ = reports::HasDayTotals(database_);
    reports::TDbTempTables tables(database_);
    // Day totals are used only when the database has them and DayTotalsServe accepts these filters
    // and this setup.
    const bool dayTotals = *hasDayTotals_ && reports::DayTotalsServe(copy, totals);
    const std::vector<std::string> lines = reports::BuildTotalsQuery(copy, &tables, totals, dayTotals);
    db::TTransaction transaction(database_, db::kReadCommitted);
    reports::TReportQuery query(transaction, lines);
    table.columns = query.Columns();
    query.Fetch(table.rows, 0);
    transaction.Commit();
  }
  reports::TTotals sum;
  // Each row's totals are added into one TTotals; with no rows the result stays as a default
  // TTotals.
  for (const reports::TRow& row : table.rows) sum.Add(reports::RowTotals(table, row, reports::TReportType::kTotals));
  return sum;
}

TCallsPage TWebReports::Calls(const TParams& params, const TWebUser& user) {
  TCallsPage page;
  // limit is 1 to 1000 and defaults to 100; offset is 0 to the int32 maximum and defaults to 0.
  page.limit = WholeNumber(params, "limit", kDefaultLimit, 1, kMaxLimit);
  page.offset = WholeNumber(params, "offset", 0, 0, std::numeric_limits<std::int32_t>::max());
  reports::TCallsReportFilters filters = Filters(params, user);
  // The totals are taken while the filters are still unswitched, over every selected call. This is
  // why "total" in CallsJson counts all matches and not only the page.
  page.totals = Sum(filters);
  filters.SetReportType(reports::TReportType::kDetails);
  reports::TSortGroupSetup details(false);
  reports::DefaultSortGroup(details);
  reports::TDbTempTables tables(database_);
  const std::vector<std::string> lines = reports::BuildDetailsQuery(filters, &tables, details.OrderBy());
  db::TTransaction transaction(database_, db::kReadCommitted);
  reports::TReportQuery query(transaction, lines);
  page.calls.columns = query.Columns();
  // The rows before the page are read and dropped: the report's own query,
  // unchanged, serves the window, the tool and every page alike.
  std::vector<reports::TRow> skipped;
  // Skips in reads of at most 5000 rows, clearing the buffer each time so memory stays bounded.
  // For example, offset 12000 reads 5000, 5000 and then 2000. A read of 0 rows or the end of the
  // query stops early.
  for (std::int64_t left = page.offset; left > 0 && !query.AtEnd();) {
    skipped.clear();
    const std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(left, 5000));
    const std::size_t read = query.Fetch(skipped, step);
    if (read == 0) break;
    left -= static_cast<std::int64_t>(read);
  }
  // When the offset lies past the last row no fetch is made, and calls.rows stays empty.
  if (!query.AtEnd()) query.Fetch(page.calls.rows, static_cast<std::size_t>(page.limit));
  transaction.Commit();
  return page;
}

reports::TReportTable TWebReports::AllCalls(const TParams& params, const TWebUser& user) {
  reports::TCallsReportFilters filters = Filters(params, user);
  reports::TSortGroupSetup details(false), totals(true);
  reports::DefaultSortGroup(details);
  // Returns every selected row at once; no limit or offset applies, unlike Calls.
  return reports::RunReport(database_, filters, reports::TReportType::kDetails, details, totals);
}

reports::TTrafficResult TWebReports::Traffic(const reports::TCallsReportFilters& filters,
                                             reports::TTrafficPeriod period) {
  // Only the period is set; the rest of the request keeps TTrafficRequest's defaults.
  reports::TTrafficRequest request;
  request.period = period;
  return reports::RunTraffic(database_, filters, request);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Kept out of a page that embeds the text in a script.
      case '<': out += "\\u003c"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kDigits[] = "0123456789abcdef";
          out += "\\u00";
          // High nibble, then low nibble: 0x7f gives '7' and 'f'.
          out += kDigits[c >> 4];
          out += kDigits[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // NaN and the infinities have no JSON form. to_chars without a format writes the shortest text
  // that reads back to the same double; should it not fit in the buffer, null is returned.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

// Writes one object per row. name and group appear only when the key has those columns, so by=type
// gives objects with just key, count, duration and charge.
std::string TotalsJson(const reports::TReportTable& table, const TTotalsKey& key) {
  std::string out = "[";
  bool first = true;
  for (const reports::TRow& row : table.rows) {
    if (!first) out += ",";
    first = false;
    out += "{\"key\":" + Field(table, row, key.keyColumn);
    if (!key.nameColumn.empty()) out += ",\"name\":" + Field(table, row, key.nameColumn);
    if (!key.groupColumn.empty()) out += ",\"group\":" + Field(table, row, key.groupColumn);
    out += ",\"count\":" + Field(table, row, "TOTAL_COUNT");
    out += ",\"duration\":" + Field(table, row, "TOTAL_DURATION");
    out += ",\"charge\":" + Field(table, row, "TOTAL_CHARGE") + "}";
  }
  return out + "]";
}

std::string CallsJson(const TCallsPage& page) {
  // total is the count over every selected call, while calls holds only this page. A client
  // therefore pages by raising offset until it reaches total.
  std::string out = "{\"total\":" + std::to_string(page.totals.count) + ",\"calls\":[";
  bool first = true;
  const reports::TReportTable& table = page.calls;
  for (const reports::TRow& row : table.rows) {
    if (!first) out += ",";
    first = false;
    out += "{\"datetime\":" + Field(table, row, "DATETIME");
    out += ",\"duration\":" + Field(table, row, "DURATION");
    out += ",\"phone\":" + Field(table, row, "TEL_NUMBER");
    out += ",\"ext\":" + Field(table, row, "EXT_CODE");
    out += ",\"pin\":" + Field(table, row, "PIN_CODE");
    out += ",\"charge\":" + Field(table, row, "CHARGE");
    out += ",\"type\":" + Field(table, row, "CALL_TYPE") + "}";
  }
  return out + "]}";
}

std::string ErrorJson(std::string_view what) { return "{\"error\":" + JsonString(what) + "}"; }

}  // namespace web
