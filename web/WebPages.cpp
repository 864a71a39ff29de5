/*
 * Renders the web view's HTML pages, the CSV download and the stylesheet, returning each page as a
 * TPageResult with status, body, content type and a download name. Every page method reads its
 * data through TWebReports and passes the signed-in user, so the reports apply that user's group
 * restriction. Dashboard, Report and Directory wrap their body in Frame, which adds the
 * navigation, the language switch, the logout form and the restriction note. Fixed texts go
 * through Text, which translates to Bulgarian when the request's language is bg and the translator
 * loaded. Names, codes, messages and cell texts pass through HtmlEscape before they reach the
 * markup.
 */
#include "web/WebPages.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/Formats.h"
#include "reports/Traffic.h"

namespace web {

namespace {

// Only for lupdate: the pages' texts, translated per request.
[[maybe_unused]] constexpr const char* kTexts[] = {
    QT_TRANSLATE_NOOP("TWebPages", "Dashboard"),
    QT_TRANSLATE_NOOP("TWebPages", "Calls report"),
    QT_TRANSLATE_NOOP("TWebPages", "Directory"),
    QT_TRANSLATE_NOOP("TWebPages", "Log out"),
    QT_TRANSLATE_NOOP("TWebPages", "Log in"),
    QT_TRANSLATE_NOOP("TWebPages", "Name"),
    QT_TRANSLATE_NOOP("TWebPages", "Password"),
    QT_TRANSLATE_NOOP("TWebPages", "Wrong name or password."),
    QT_TRANSLATE_NOOP("TWebPages", "Too many failed logins. Try again later."),
    QT_TRANSLATE_NOOP("TWebPages", "Today"),
    QT_TRANSLATE_NOOP("TWebPages", "This month"),
    QT_TRANSLATE_NOOP("TWebPages", "Calls"),
    QT_TRANSLATE_NOOP("TWebPages", "Duration"),
    QT_TRANSLATE_NOOP("TWebPages", "Charge"),
    QT_TRANSLATE_NOOP("TWebPages", "Top extensions by charge this month"),
    QT_TRANSLATE_NOOP("TWebPages", "Calls by day"),
    QT_TRANSLATE_NOOP("TWebPages", "Charge by day"),
    QT_TRANSLATE_NOOP("TWebPages", "Calls by hour of the day"),
    QT_TRANSLATE_NOOP("TWebPages", "From"),
    QT_TRANSLATE_NOOP("TWebPages", "To"),
    QT_TRANSLATE_NOOP("TWebPages", "Extension"),
    QT_TRANSLATE_NOOP("TWebPages", "PIN code"),
    QT_TRANSLATE_NOOP("TWebPages", "Number prefix"),
    QT_TRANSLATE_NOOP("TWebPages", "Call type"),
    QT_TRANSLATE_NOOP("TWebPages", "Totals by"),
    QT_TRANSLATE_NOOP("TWebPages", "Ext. group"),
    QT_TRANSLATE_NOOP("TWebPages", "<All>"),
    QT_TRANSLATE_NOOP("TWebPages", "Show"),
    QT_TRANSLATE_NOOP("TWebPages", "Download CSV"),
    QT_TRANSLATE_NOOP("TWebPages", "Previous"),
    QT_TRANSLATE_NOOP("TWebPages", "Next"),
    QT_TRANSLATE_NOOP("TWebPages", "Calls %1 to %2 of %3"),
    QT_TRANSLATE_NOOP("TWebPages", "No calls."),
    QT_TRANSLATE_NOOP("TWebPages", "Totals"),
    QT_TRANSLATE_NOOP("TWebPages", "Extensions"),
    QT_TRANSLATE_NOOP("TWebPages", "PIN codes"),
    QT_TRANSLATE_NOOP("TWebPages", "Code"),
    QT_TRANSLATE_NOOP("TWebPages", "Group"),
    QT_TRANSLATE_NOOP("TWebPages", "Signed in as %1"),
    QT_TRANSLATE_NOOP("TWebPages", "Only the calls of the groups: %1"),
    QT_TRANSLATE_NOOP("TWebPages", "Date-times as yyyy-mm-dd hh:nn:ss or yyyy-mm-dd; the interval is of the calls' end."),
};

// Calls shown per report page: the limit sent with the calls query and the step of the Previous
// and Next links.
constexpr std::int64_t kPageRows = 50;

// Replaces only the first occurrence of marker, which is all the %1, %2 and %3 placeholders of
// these texts need. A text without the marker comes back unchanged.
std::string Replace(std::string text, const std::string& marker, const std::string& value) {
  const std::size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
  return text;
}

// A missing parameter reads as an empty string, which callers treat as not given.
std::string Param(const TParams& params, const std::string& name) {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

// The parameters of the report's filters, as a query string.
std::string Query(const TParams& params, const std::vector<std::string>& names) {
  // Empty values are left out and each value is URL-encoded. With from=X, ext=101 and the rest
  // empty, the result is from=X&ext=101, in the order of names rather than the order of the
  // request.
  std::string query;
  for (const std::string& name : names) {
    const std::string value = Param(params, name);
    if (value.empty()) continue;
    query += (query.empty() ? "" : "&") + name + "=" + UrlEncode(value);
  }
  return query;
}

// The request parameters that act as report filters; by, offset and limit are handled separately.
const std::vector<std::string> kFilterNames = {"from", "to", "ext", "pin", "phone", "type"};

// Copies only the filter parameters and keeps every value of a name that appears more than once.
// The request therefore cannot pass limit or offset straight through to the report.
TParams FilterParams(const TParams& params) {
  TParams filters;
  for (const std::string& name : kFilterNames) {
    const auto [first, last] = params.equal_range(name);
    for (auto it = first; it != last; ++it) filters.emplace(name, it->second);
  }
  return filters;
}

std::string MonthStartText(common::TDateTime now) {
  // Gives the first day of now's month as formatted date-time text, the form the filters parse
  // back.
  const common::TDateTimeParts parts = common::DecodeDateTime(now);
  return common::FormatDateTime(common::EncodeDate(parts.year, parts.month, 1).value_or(0));
}

std::string NextMonthStartText(common::TDateTime now) {
  const common::TDateTimeParts parts = common::DecodeDateTime(now);
  // December rolls over to January of the next year and any other month just adds one, so this
  // text and MonthStartText bound a whole calendar month.
  const int year = parts.month == 12 ? parts.year + 1 : parts.year;
  const int month = parts.month == 12 ? 1 : parts.month + 1;
  return common::FormatDateTime(common::EncodeDate(year, month, 1).value_or(0));
}

// A bar chart: one bar per value, labels under some of them.
std::string BarChart(const std::string& title, const std::vector<double>& values,
                     const std::vector<std::string>& labels, const std::string& cssClass) {
  // Drawing area in viewBox units: bars stand on y=158 (height minus bottom), and the tallest
  // reaches y=10, which gives 148 units of bar height. The left margin is 4.
  const double width = 600, height = 180, top = 10, bottom = 22, left = 4;
  const double max = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // Every bar gets an equal slot across 596 units. For example, 31 days give slots of about 19.2,
  // and each bar fills the middle 80% of its slot, about 15.4 wide.
  const double step = values.empty() ? 0 : (width - left) / static_cast<double>(values.size());
  std::string svg = "<figure class=\"chart " + cssClass + "\"><figcaption>" + HtmlEscape(title) +
                    "</figcaption><svg viewBox=\"0 0 600 180\" role=\"img\" aria-label=\"" + HtmlEscape(title) +
                    "\">";
  // Charts of more than 16 bars label only every third bar so the labels stay apart: the 24 hours
  // are labelled 0, 3, 6 and so on up to 21. Shorter charts label each bar.
  const std::size_t labelEvery = values.size() > 16 ? 3 : 1;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Heights scale to the largest value, so the largest bar reaches the top margin. When the
    // largest value is not positive, every bar is flat and no division takes place.
    const double h = max > 0 ? (height - top - bottom) * values[i] / max : 0;
    char buffer[200];
    // Each bar carries a title with its label and formatted value as hover text; a bar past the
    // end of labels gets an empty label.
    std::snprintf(buffer, sizeof buffer,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"><title>%s: %s</title></rect>",
                  left + step * static_cast<double>(i) + step * 0.1, height - bottom - h, step * 0.8, h,
                  HtmlEscape(i < labels.size() ? labels[i] : "").c_str(), reports::FormatDecimal(values[i]).c_str());
    svg += buffer;
    if (i < labels.size() && i % labelEvery == 0) {
      std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%.1f\">%s</text>",
                    left + step * static_cast<double>(i) + step / 2, height - 6, HtmlEscape(labels[i]).c_str());
      svg += buffer;
    }
  }
  return svg + "</svg></figure>";
}

}  // namespace

// Replaces the five characters that could end an element or a quoted attribute value. Every other
// byte, including UTF-8 bytes, passes unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Taken as unsigned so that bytes from 0x80 up are valid arguments to isalnum and index
    // kDigits by their real value.
    const unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits and -_.~ stay as they are, and any other byte becomes %XX in upper-case hex.
    // So a space becomes %20, and each byte of a multi-byte UTF-8 letter is encoded on its own.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

TWebPages::TWebPages(const std::filesystem::path& qmFolder) {
  // The translator is kept only when a folder is given and the translation file in it loads.
  // Otherwise bulgarian_ stays null and every text stays English.
  auto translator = std::make_unique<QTranslator>();
  if (!qmFolder.empty() && translator->load(QString::fromStdString((qmFolder / "dialtrove_bg.qm").string()))) {
    bulgarian_ = std::move(translator);
  }
}

TWebPages::~TWebPages() = default;

std::string TWebPages::Text(const std::string& language, const char* english, const char* context) const {
  // English needs no lookup and no lock; only the translator call runs under mutex_. An empty
  // translation, such as a text missing from the file, falls back to the English text.
  if (language != "bg" || !bulgarian_) return english;
  std::lock_guard lock(mutex_);
  const QString translated = bulgarian_->translate(context, english);
  return translated.isEmpty() ? std::string(english) : translated.toStdString();
}

std::string TWebPages::Style() const {
  // The stylesheet that every page links as /style.css. The chart classes calls, charge and hours
  // passed to BarChart choose the bar colours, and calls keeps the default colour of figure.chart
  // rect.
  return R"css(
*{box-sizing:border-box}
body{margin:0;font-family:system-ui,"DejaVu Sans",sans-serif;font-size:15px;color:#1d2733;background:#f4f6f8}
header{background:#23415f;color:#fff;display:flex;flex-wrap:wrap;align-items:center;gap:.3em 1.2em;padding:.6em 1em}
header .brand{font-weight:bold;font-size:1.1em}
header nav{display:flex;flex-wrap:wrap;gap:.2em 1em;flex:1}
header a{color:#fff;text-decoration:none}
header a.current{border-bottom:2px solid #9cc3ea}
header form{margin:0}
header button{background:none;border:1px solid #9cc3ea;color:#fff;border-radius:4px;padding:.2em .7em;cursor:pointer}
header .who{font-size:.85em;opacity:.85}
main{padding:1em;max-width:1200px;margin:0 auto}
h1{font-size:1.3em;margin:.2em 0 .7em}
h2{font-size:1.1em;margin:1.2em 0 .5em}
.cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(260px,1fr));gap:1em}
.card{background:#fff;border:1px solid #d8dee5;border-radius:6px;padding:.8em 1em}
.card h2{margin-top:0}
.figures{display:flex;flex-wrap:wrap;gap:1.2em}
.figures div{min-width:6em}
.figures b{display:block;font-size:1.3em}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(300px,1fr));gap:1em;margin-top:1em}
figure.chart{background:#fff;border:1px solid #d8dee5;border-radius:6px;margin:0;padding:.6em}
figure.chart figcaption{font-weight:bold;margin-bottom:.3em}
figure.chart svg{width:100%;height:auto;display:block}
figure.chart rect{fill:#3d7ab8}
figure.charge rect{fill:#c27c2c}
figure.hours rect{fill:#4f9a6a}
figure.chart text{font-size:11px;text-anchor:middle;fill:#445}
.scroll{overflow-x:auto;background:#fff;border:1px solid #d8dee5;border-radius:6px}
table{border-collapse:collapse;width:100%}
th,td{padding:.35em .6em;border-bottom:1px solid #e5e9ee;text-align:left;white-space:nowrap}
th{background:#eef2f6}
td.number,th.number{text-align:right}
tr.totals td{font-weight:bold;background:#f7f9fb}
form.filters{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:.6em 1em;background:#fff;border:1px solid #d8dee5;border-radius:6px;padding:.8em 1em;margin-bottom:1em}
form.filters label{display:flex;flex-direction:column;font-size:.9em;gap:.2em}
input,select{font:inherit;padding:.35em .4em;border:1px solid #b8c2cc;border-radius:4px;width:100%}
.actions{display:flex;gap:.6em;align-items:end;flex-wrap:wrap}
.button,button.primary{background:#23415f;color:#fff;border:0;border-radius:4px;padding:.45em 1em;text-decoration:none;cursor:pointer;font:inherit}
.pager{display:flex;gap:1em;align-items:center;margin:.6em 0;flex-wrap:wrap}
.note{font-size:.85em;color:#556}
.error{background:#fde8e8;border:1px solid #e3a0a0;padding:.6em 1em;border-radius:6px;margin-bottom:1em}
.login{max-width:340px;margin:12vh auto;background:#fff;border:1px solid #d8dee5;border-radius:8px;padding:1.5em}
.login label{display:block;margin:.6em 0}
.login button{margin-top:.8em;width:100%}
@media (max-width:600px){main{padding:.6em}header{padding:.5em .6em}th,td{padding:.3em .4em}}
)css";
}

std::string TWebPages::Login(const std::string& language, const std::string& message) const {
  // Built on its own, outside Frame, because no user is signed in yet; the form posts name and
  // password to /login.
  std::string html = "<!DOCTYPE html><html lang=\"" + language +
                     "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
                     "initial-scale=1\"><title>Dialtrove</title><link rel=\"stylesheet\" href=\"/style.css\"></head>"
                     "<body><form class=\"login\" method=\"post\" action=\"/login\"><h1>Dialtrove</h1>";
  // The error paragraph appears only for a non-empty message, and the message is escaped.
  if (!message.empty()) html += "<p class=\"error\" id=\"message\">" + HtmlEscape(message) + "</p>";
  html += "<label>" + Text(language, "Name") + "<input name=\"name\" id=\"name\" autocomplete=\"username\" required></label>";
  html += "<label>" + Text(language, "Password") +
          "<input type=\"password\" name=\"password\" id=\"password\" autocomplete=\"current-password\" required></label>";
  html += "<button class=\"primary\" id=\"login\" type=\"submit\">" + Text(language, "Log in") + "</button></form></body></html>";
  return html;
}

std::string TWebPages::Frame(const TPageContext& context, const std::string& title, const std::string& body) const {
  const std::string& lang = context.language;
  // Marks the link whose path equals the requested path exactly, so only /, /report and /directory
  // themselves get the current class.
  auto link = [&](const std::string& path, const char* text, const char* id) {
    return "<a id=\"" + std::string(id) + "\" href=\"" + path + "\"" + (context.path == path ? " class=\"current\"" : "") +
           ">" + Text(lang, text) + "</a>";
  };
  std::string html = "<!DOCTYPE html><html lang=\"" + lang +
                     "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
                     "initial-scale=1\"><title>" + HtmlEscape(title) +
                     " - Dialtrove</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><header>"
                     "<span class=\"brand\">Dialtrove</span><nav>" +
                     link("/", "Dashboard", "navDashboard") + link("/report", "Calls report", "navReport") +
                     link("/directory", "Directory", "navDirectory") + "</nav>";
  // Offers the other language: a page in bg links to English, and a page in any other language
  // links to Bulgarian.
  html += lang == "bg" ? "<a href=\"/language?to=en\" id=\"language\">English</a>"
                       : "<a href=\"/language?to=bg\" id=\"language\">Български</a>";
  // The user name is put into the translated text first and the result is escaped as a whole, so a
  // name with markup characters shows as plain text.
  html += "<span class=\"who\">" +
          HtmlEscape(Replace(Text(lang, "Signed in as %1"), "%1", context.user.name)) + "</span>";
  html += "<form method=\"post\" action=\"/logout\"><button id=\"logout\" type=\"submit\">" + Text(lang, "Log out") +
          "</button></form></header><main><h1>" + HtmlEscape(title) + "</h1>";
  // Restriction is empty for admins and for viewers without groups, and then no note is shown.
  const std::vector<std::string> groups = context.user.Restriction();
  if (!groups.empty()) {
    html += "<p class=\"note\">" +
            HtmlEscape(Replace(Text(lang, "Only the calls of the groups: %1"), "%1", reports::JoinCommaText(groups))) +
            "</p>";
  }
  // The body is inserted as given, so callers escape their own content.
  return html + body + "</main></body></html>";
}

TPageResult TWebPages::Dashboard(const TPageContext& context, TWebReports& reports) const {
  const std::string& lang = context.language;
  const common::TDateTime now = common::Now();
  const common::TDateTime today = common::DateOf(now);
  // The month's bounds as texts: from the first of this month to the first of the next.
  const std::string monthFrom = MonthStartText(now), monthTo = NextMonthStartText(now);
  // The directory is read once; each figure takes a copy with its interval.
  const reports::TCallsReportFilters base = reports.Filters({}, context.user);
  // Copies the directory filters and changes only the interval. The texts passed in are made by
  // FormatDateTime, the form ParseDateTime reads back.
  auto filtersOf = [&](const std::string& from, const std::string& to) {
    reports::TCallsReportFilters filters = base;
    filters.FrameDateTime.SetInterval(*common::ParseDateTime(from), *common::ParseDateTime(to));
    return filters;
  };
  auto figures = [&](const reports::TTotals& totals) {
    return "<div class=\"figures\"><div>" + Text(lang, "Calls") + "<b>" + std::to_string(totals.count) +
           "</b></div><div>" + Text(lang, "Duration") + "<b>" + HtmlEscape(reports::TimeSpanText(totals.duration)) +
           "</b></div><div>" + Text(lang, "Charge") + "<b>" + HtmlEscape(reports::MoneyText(totals.charge)) +
           "</b></div></div>";
  };
  // Today runs from its midnight to the next one, because adding 1 to a date-time here moves it by
  // one day.
  const reports::TTotals todayTotals =
      reports.Sum(filtersOf(common::FormatDateTime(today), common::FormatDateTime(today + 1)));
  // Compacts the month's daily totals once; the days below read them as they are.
  const reports::TTotals monthTotals = reports.Sum(filtersOf(monthFrom, monthTo));
  std::string body = "<div class=\"cards\"><section class=\"card\" id=\"today\"><h2>" + Text(lang, "Today") + "</h2>" +
                     figures(todayTotals) + "</section><section class=\"card\" id=\"month\"><h2>" +
                     Text(lang, "This month") + "</h2>" + figures(monthTotals) + "</section></div>";

  // Calls and charge by day: the totals of each day, as the report sums them.
  std::vector<double> dayCalls, dayCharge;
  std::vector<std::string> dayLabels;
  const common::TDateTime monthStart = *common::ParseDateTime(monthFrom);
  const common::TDateTime monthEnd = *common::ParseDateTime(monthTo);
  // One bar per day from the first of the month through today. On the 17th, for example, the day
  // charts have 17 bars, and the remaining days of the month are left out.
  for (common::TDateTime day = monthStart; day < monthEnd && day <= today; day += 1) {
    // Each day's call count and charge feed the two day charts, and the day of the month becomes
    // its label.
    const reports::TTotals totals =
        reports.Sum(filtersOf(common::FormatDateTime(day), common::FormatDateTime(day + 1)), false);
    dayCalls.push_back(static_cast<double>(totals.count));
    dayCharge.push_back(totals.charge);
    dayLabels.push_back(std::to_string(common::DecodeDateTime(day).day));
  }
  const reports::TTrafficResult hours =
      reports.Traffic(filtersOf(monthFrom, monthTo), reports::TTrafficPeriod::kHourOfDay);
  // Hours with no row stay 0, so the chart always has 24 bars. Rows outside 0 to 23 are ignored,
  // and rows for the same hour are added together.
  std::vector<double> hourCalls(24, 0.0);
  std::vector<std::string> hourLabels;
  for (int hour = 0; hour < 24; ++hour) hourLabels.push_back(std::to_string(hour));
  for (const reports::TTrafficRow& row : hours.rows) {
    if (row.start >= 0 && row.start < 24) hourCalls[static_cast<std::size_t>(row.start)] += static_cast<double>(row.calls);
  }
  body += "<div class=\"charts\" id=\"charts\">" + BarChart(Text(lang, "Calls by day"), dayCalls, dayLabels, "calls") +
          BarChart(Text(lang, "Charge by day"), dayCharge, dayLabels, "charge") +
          BarChart(Text(lang, "Calls by hour of the day"), hourCalls, hourLabels, "hours") + "</div>";

  // The top extensions by charge this month.
  const TTotalsKey key = TWebReports::TotalsKey("extension");
  // The same totals as the report's by-extension table for this month, requested for this user.
  reports::TReportTable table = reports.Totals(TParams{{"from", monthFrom}, {"to", monthTo}}, context.user, key);
  const int charge = table.ColumnIndex("TOTAL_CHARGE");
  // Sorts by charge, highest first. stable_sort keeps the report's order among equal charges, and
  // a cell that is not a number counts as 0.
  std::stable_sort(table.rows.begin(), table.rows.end(), [&](const reports::TRow& a, const reports::TRow& b) {
    return db::AsDouble(a[static_cast<std::size_t>(charge)]).value_or(0) >
           db::AsDouble(b[static_cast<std::size_t>(charge)]).value_or(0);
  });
  // Only the ten highest charges are kept.
  if (table.rows.size() > 10) table.rows.resize(10);
  body += "<h2>" + Text(lang, "Top extensions by charge this month") +
          "</h2><div class=\"scroll\"><table id=\"topExtensions\"><thead><tr><th>" + Text(lang, "Extension") +
          "</th><th>" + Text(lang, "Name") + "</th><th>" + Text(lang, "Group") + "</th><th class=\"number\">" +
          Text(lang, "Calls") + "</th><th class=\"number\">" + Text(lang, "Duration") + "</th><th class=\"number\">" +
          Text(lang, "Charge") + "</th></tr></thead><tbody>";
  for (const reports::TRow& row : table.rows) {
    // Count, duration and charge come from RowTotals. The code, name and group cells are read by
    // column name, and a missing column shows as empty.
    const reports::TTotals totals = reports::RowTotals(table, row, reports::TReportType::kTotals);
    auto text = [&](const char* column) {
      const int index = table.ColumnIndex(column);
      return index < 0 ? std::string() : HtmlEscape(db::AsString(row[static_cast<std::size_t>(index)]));
    };
    body += "<tr><td>" + text("EXT_CODE") + "</td><td>" + text("EXT_NAME") + "</td><td>" + text("EXT_GROUP") +
            "</td><td class=\"number\">" + std::to_string(totals.count) + "</td><td class=\"number\">" +
            HtmlEscape(reports::TimeSpanText(totals.duration)) + "</td><td class=\"number\">" +
            HtmlEscape(reports::MoneyText(totals.charge)) + "</td></tr>";
  }
  body += "</tbody></table></div>";
  // The last field is empty here, while ReportCsv puts calls.csv in it.
  return {200, Frame(context, Text(lang, "Dashboard"), body), "text/html; charset=utf-8", ""};
}

TPageResult TWebPages::Report(const TPageContext& context, TWebReports& reports) const {
  const std::string& lang = context.language;
  const common::TDateTime now = common::Now();
  // Only the filter parameters are passed on; by and offset are read from the request below.
  TParams params = FilterParams(context.params);
  // A first visit shows this month.
  if (context.params.empty()) {
    // Any parameter at all, even by alone, counts as a later visit, and then this month default is
    // not applied.
    params = {{"from", MonthStartText(now)}, {"to", NextMonthStartText(now)}};
  }
  std::string by = Param(context.params, "by");
  // Any other value, or none, gives totals by extension.
  if (by != "group" && by != "pin") by = "extension";
  std::int64_t offset = 0;
  if (const std::string text = Param(context.params, "offset"); !text.empty()) {
    // atoll reads a leading number and gives 0 for text without one, and a negative offset is
    // raised to 0. So offset=-5 and offset=abc both start at the first call.
    offset = std::max<std::int64_t>(0, std::atoll(text.c_str()));
  }

  // The form: the simple mode's choices.
  reports::TCallsReportFilters directory = reports.Filters({}, context.user);
  const std::vector<std::string> visible = context.user.Restriction();
  auto options = [&](const reports::TExtsCodesSelect& select, const std::string& chosen) {
    std::string html = "<option value=\"\">" + HtmlEscape(Text(lang, "<All>")) + "</option>";
    for (const reports::TExtsCodesSelect::TRow& row : select.Rows()) {
      // A restricted viewer is offered only the codes of its own groups, the same rule Directory
      // uses. The empty first option means no filter.
      if (!visible.empty() && std::find(visible.begin(), visible.end(), row.group) == visible.end()) continue;
      html += "<option value=\"" + HtmlEscape(row.code) + "\"" + (row.code == chosen ? " selected" : "") + ">" +
              HtmlEscape(row.code + (row.name.empty() ? "" : " " + row.name)) + "</option>";
    }
    return html;
  };
  auto field = [&](const char* label, const std::string& name) {
    // The submitted value is escaped into the attribute, so the form shows what was asked for.
    return "<label>" + Text(lang, label) + "<input name=\"" + name + "\" id=\"" + name + "\" value=\"" +
           HtmlEscape(Param(params, name)) + "\"></label>";
  };
  std::string body = "<form class=\"filters\" method=\"get\" action=\"/report\" id=\"filters\">" + field("From", "from") +
                     field("To", "to") + "<label>" + Text(lang, "Extension") +
                     "<select name=\"ext\" id=\"ext\">" + options(directory.FrameExtensions, Param(params, "ext")) +
                     "</select></label><label>" + Text(lang, "PIN code") + "<select name=\"pin\" id=\"pin\">" +
                     options(directory.FramePinCodes, Param(params, "pin")) + "</select></label>" +
                     field("Number prefix", "phone") + field("Call type", "type") + "<label>" + Text(lang, "Totals by") +
                     "<select name=\"by\" id=\"by\">";
  for (const auto& [value, text] : std::vector<std::pair<std::string, const char*>>{
           {"extension", "Extension"}, {"group", "Ext. group"}, {"pin", "PIN code"}}) {
    body += "<option value=\"" + value + "\"" + (value == by ? " selected" : "") + ">" + Text(lang, text) + "</option>";
  }
  // The CSV link carries the same filters. The query is escaped because its & separators sit
  // inside an href attribute.
  body += "</select></label><div class=\"actions\"><button class=\"primary\" type=\"submit\" id=\"show\">" +
          Text(lang, "Show") + "</button><a class=\"button\" id=\"csv\" href=\"/report.csv?" +
          HtmlEscape(Query(params, kFilterNames)) + "\">" + Text(lang, "Download CSV") + "</a></div></form>";
  body += "<p class=\"note\">" +
          Text(lang, "Date-times as yyyy-mm-dd hh:nn:ss or yyyy-mm-dd; the interval is of the calls' end.") + "</p>";

  TParams pageParams = params;
  // limit and offset go only to the calls query. The totals query gets the filters alone, so it
  // covers every matching call, not just this page.
  pageParams.emplace("limit", std::to_string(kPageRows));
  pageParams.emplace("offset", std::to_string(offset));
  TCallsPage page;
  reports::TReportTable totalsTable;
  const TTotalsKey key = TWebReports::TotalsKey(by);
  // A TBadRequest still returns the form, with the message and status 400, so the user can correct
  // the input.
  try {
    page = reports.Calls(pageParams, context.user);
    totalsTable = reports.Totals(params, context.user, key);
  } catch (const TBadRequest& bad) {
    body += "<p class=\"error\" id=\"error\">" + HtmlEscape(bad.what) + "</p>";
    return {400, Frame(context, Text(lang, "Calls report"), body), "text/html; charset=utf-8", ""};
  }
  reports::TDisplayFormats formats;
  auto header = [&](const reports::TReportTable& table, const std::vector<std::string>& columns) {
    std::string html = "<thead><tr>";
    for (const std::string& name : columns) {
      const int index = table.ColumnIndex(name);
      // Columns the table lacks are skipped in both header and cells, so the two stay aligned.
      if (index < 0) continue;
      const reports::TColumnInfo& column = table.columns[static_cast<std::size_t>(index)];
      // Any column kind other than text and date-time is treated as a number and right-aligned.
      const bool number = column.kind != reports::TColumnKind::kText && column.kind != reports::TColumnKind::kDateTime;
      // Captions are translated in the ReportTexts context rather than TWebPages.
      html += std::string("<th") + (number ? " class=\"number\"" : "") + ">" +
              HtmlEscape(Text(lang, column.caption.c_str(), "ReportTexts")) + "</th>";
    }
    return html + "</tr></thead>";
  };
  auto cells = [&](const reports::TReportTable& table, const reports::TRow& row, const std::vector<std::string>& columns) {
    std::string html = "<tr>";
    for (const std::string& name : columns) {
      const int index = table.ColumnIndex(name);
      if (index < 0) continue;
      const reports::TColumnInfo& column = table.columns[static_cast<std::size_t>(index)];
      const bool number = column.kind != reports::TColumnKind::kText && column.kind != reports::TColumnKind::kDateTime;
      html += std::string("<td") + (number ? " class=\"number\"" : "") + ">" +
              HtmlEscape(reports::CellText(column, row[static_cast<std::size_t>(index)], formats)) + "</td>";
    }
    return html + "</tr>";
  };

  // Totals by extension, group or PIN code, with the line of all calls.
  std::vector<std::string> totalsColumns = {key.keyColumn};
  if (!key.nameColumn.empty()) totalsColumns.push_back(key.nameColumn);
  if (!key.groupColumn.empty()) totalsColumns.push_back(key.groupColumn);
  for (const char* c : {"TOTAL_COUNT", "TOTAL_DURATION", "TOTAL_CHARGE"}) totalsColumns.emplace_back(c);
  body += "<h2>" + Text(lang, "Totals") + "</h2><div class=\"scroll\"><table id=\"totals\">" +
          header(totalsTable, totalsColumns) + "<tbody>";
  for (const reports::TRow& row : totalsTable.rows) body += cells(totalsTable, row, totalsColumns);
  // The label spans every column before the three totals, so six columns give colspan 3. The
  // figures come from the calls query's totals, not from adding up the table rows.
  body += "<tr class=\"totals\"><td colspan=\"" + std::to_string(totalsColumns.size() - 3) + "\">" +
          Text(lang, "Totals") + "</td><td class=\"number\" id=\"totalCount\">" + std::to_string(page.totals.count) +
          "</td><td class=\"number\">" + HtmlEscape(reports::TimeSpanText(page.totals.duration)) +
          "</td><td class=\"number\" id=\"totalCharge\">" + HtmlEscape(reports::MoneyText(page.totals.charge)) +
          "</td></tr></tbody></table></div>";

  // The page of calls.
  body += "<h2>" + Text(lang, "Calls") + "</h2>";
  if (page.calls.rows.empty()) {
    body += "<p id=\"noCalls\">" + Text(lang, "No calls.") + "</p>";
  } else {
    // With 50 calls per page, offset 50 and 120 matching calls, this reads "Calls 51 to 100 of
    // 120".
    std::string range = Text(lang, "Calls %1 to %2 of %3");
    range = Replace(range, "%1", std::to_string(offset + 1));
    range = Replace(range, "%2", std::to_string(offset + static_cast<std::int64_t>(page.calls.rows.size())));
    range = Replace(range, "%3", std::to_string(page.totals.count));
    std::string pager = "<div class=\"pager\"><span class=\"range\">" + HtmlEscape(range) + "</span>";
    // Page links keep the filters and by, and change only the offset.
    const std::string base = "/report?" + Query(params, kFilterNames) + "&by=" + by + "&offset=";
    // Previous steps back 50 but never below 0, and it is absent on the first page.
    if (offset > 0) {
      pager += "<a class=\"previous\" href=\"" + HtmlEscape(base + std::to_string(std::max<std::int64_t>(0, offset - kPageRows))) +
               "\">" + Text(lang, "Previous") + "</a>";
    }
    // Next appears only while calls remain past this page. At offset 50 of 120 it points to offset
    // 100; at offset 100 it is absent.
    if (offset + kPageRows < page.totals.count) {
      pager += "<a class=\"next\" href=\"" + HtmlEscape(base + std::to_string(offset + kPageRows)) + "\">" +
               Text(lang, "Next") + "</a>";
    }
    pager += "</div>";
    const std::vector<std::string> columns = {"DATETIME", "DURATION", "TEL_NUMBER", "EXT_CODE", "EXT_NAME",
                                              "PIN_CODE", "CHARGE",   "CALL_TYPE"};
    body += pager + "<div class=\"scroll\"><table id=\"calls\">" + header(page.calls, columns) + "<tbody>";
    for (const reports::TRow& row : page.calls.rows) body += cells(page.calls, row, columns);
    // The same pager is shown both above and below the calls.
    body += "</tbody></table></div>" + pager;
  }
  return {200, Frame(context, Text(lang, "Calls report"), body), "text/html; charset=utf-8", ""};
}

TPageResult TWebPages::ReportCsv(const TPageContext& context, TWebReports& reports) const {
  try {
    // Fetches every matching call with the filters only, so the download is not cut to one page.
    const reports::TReportTable table = reports.AllCalls(FilterParams(context.params), context.user);
    return {200, reports::CsvText(table), "text/csv; charset=utf-8", "calls.csv"};
  } catch (const TBadRequest& bad) {
    // Errors come back as plain text with status 400.
    return {400, bad.what + "\n", "text/plain; charset=utf-8", ""};
  }
}

TPageResult TWebPages::Directory(const TPageContext& context, TWebReports& reports) const {
  const std::string& lang = context.language;
  const reports::TCallsReportFilters directory = reports.Filters({}, context.user);
  const std::vector<std::string> visible = context.user.Restriction();
  // Lists extensions and PIN codes with the same group rule as the report's drop-downs, so a
  // restricted viewer sees only rows of its own groups.
  auto table = [&](const char* title, const char* id, const reports::TExtsCodesSelect& select) {
    std::string html = "<h2>" + Text(lang, title) + "</h2><div class=\"scroll\"><table id=\"" + id + "\"><thead><tr><th>" +
                       Text(lang, "Code") + "</th><th>" + Text(lang, "Name") + "</th><th>" + Text(lang, "Group") +
                       "</th></tr></thead><tbody>";
    for (const reports::TExtsCodesSelect::TRow& row : select.Rows()) {
      if (!visible.empty() && std::find(visible.begin(), visible.end(), row.group) == visible.end()) continue;
      html += "<tr><td>" + HtmlEscape(row.code) + "</td><td>" + HtmlEscape(row.name) + "</td><td>" +
              HtmlEscape(row.group) + "</td></tr>";
    }
    return html + "</tbody></table></div>";
  };
  const std::string body = table("Extensions", "extensions", directory.FrameExtensions) +
                           table("PIN codes", "pinCodes", directory.FramePinCodes);
  return {200, Frame(context, Text(lang, "Directory"), body), "text/html; charset=utf-8", ""};
}

}  // namespace web
