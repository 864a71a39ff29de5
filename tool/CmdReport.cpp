// dialtrove-tool report: the calls report from the shell, built from the same
// filters and queries as the report window.
#include <QApplication>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <functional>
#include <memory>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/ReportFile.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPeriod.h"
#include "reports/ReportPreset.h"
#include "reports/ReportRequest.h"
#include "reports/TrafficReport.h"
#include "reports/ui/ReportChart.h"
#include "runtime/IniFile.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunReport(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kReportCommand{
    "report",
     "report --db PATH [--user NAME] [--from DATETIME] [--to DATETIME] [--period P [--now DATETIME]] "
     "[--ext LIST] [--pin LIST] "
     "[--phone PREFIX] [--type LIST] [--circuit LIST] [--trunk LIST] [--charge MIN:MAX] "
     "[--duration MIN:MAX] [--pulses MIN:MAX] [--totals COLUMN,...] [--inconsistencies] "
     "[--preset FILE [--summed]] [--traffic hour|hour-of-day|day [--by trunk]] [--format txt|csv|pdf] [--out FILE] "
     "[--chart FILE.png [--chart-total COLUMN]]",
     "Prints the calls report: separate calls, totals summed by the named columns, or overlapping "
     "calls. Date-times yyyy-mm-dd hh:nn:ss on the calls' end; lists are comma texts; MIN or MAX "
     "may be empty; charge is with VAT, duration in seconds or as 1h,2m,5s. --preset lays the "
     "report out as a report configuration (.rpc) does: sort, group, sum by and columns; "
     "--summed prints its totals report (--totals still names the columns when given). --traffic "
     "prints the load of the lines per clock hour, day, or hour of the day over all days of the "
     "interval: calls started, seconds occupied, Erlang and the peak of calls open at once, per "
     "trunk with --by trunk; the totals line names the busy hour. Without --from or --to the "
     "periods follow the calls on that side. --period today|yesterday|this-week|last-week|this-month|"
     "last-month takes the interval instead, midnight to midnight on the calls' end, weeks Monday to "
     "Sunday, counted from now or from --now. txt is the report's text export, csv RFC 4180 with "
     "the query's column names, pdf the pages the report window exports (needs --out). --out FILE "
     "writes the report to FILE instead of standard output. --chart also draws the traffic (calls and peak as bars, Erlang as a "
     "line) or the totals (one aggregate per row, default TOTAL_CHARGE: the 20 largest and the others) "
     "into a PNG file.",
     &RunReport};
const TToolCommandRegistrar kReport(kReportCommand);

using TBadOption = reports::TBadParameter;

// Charts and PDF pages are drawn offscreen: the tool needs no display.
void EnsureGuiApplication() {
  // Returns at once if any Qt application object already exists, whether created here or
  // elsewhere.
  if (QCoreApplication::instance()) return;
  // Offscreen is used only when the user has not already chosen a Qt platform.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // These are static because Qt requires argc and argv to stay valid for the application object's
  // lifetime.
  static int argc = 1;
  static char name[] = "dialtrove-tool";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: Qt's own clean-up at exit needs it.
  new QApplication(argc, argv);
}

// Makes sure the application exists before make() builds the chart, then returns whether the PNG
// was written.
bool WriteChart(const std::string& path, const std::function<QChart*()>& make) {
  EnsureGuiApplication();
  return reports::ui::WriteChartPng(make(), QString::fromStdString(path));
}

// To --out FILE, or standard output.
bool Deliver(const std::string& bytes, std::map<std::string, std::string>& options, TToolIo& io) {
  // Without --out the bytes go to the output stream, which is flushed; this path always returns
  // true.
  if (!options.count("--out")) {
    io.out << bytes;
    io.out.flush();
    return true;
  }
  // An existing file is truncated. Checking the stream after close catches a failed open as well
  // as a failed write.
  std::ofstream file(options["--out"], std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    io.err << "dialtrove-tool report: --out: cannot write " << options["--out"] << "\n";
    return false;
  }
  return true;
}

int RunReport(const std::vector<std::string>& args, TToolIo& io) {
  std::map<std::string, std::string> options;
  bool inconsistencies = false;
  bool summed = false;
  // Options that take a value. A repeated option overwrites its earlier value. An option from this
  // set given last, without a value, is reported as missing a value; any other unknown argument is
  // reported as an unknown option.
  static const std::set<std::string> kValued = {"--db",     "--user",     "--from",   "--to",
                                                "--ext",    "--pin",      "--phone",  "--type",
                                                "--circuit", "--trunk",   "--charge", "--duration",
                                                "--pulses", "--totals",   "--format", "--preset",
                                                "--traffic", "--by", "--chart", "--chart-total",
                                                "--period", "--now", "--out"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--inconsistencies") {
      inconsistencies = true;
    } else if (args[i] == "--summed") {
      summed = true;
    } else if (kValued.count(args[i]) && i + 1 < args.size()) {
      options[args[i]] = args[i + 1];
      ++i;
    } else {
      io.err << "dialtrove-tool report: " << (kValued.count(args[i]) ? "missing value for " : "unknown option ")
             << args[i] << "\n";
      return UsageError(kReportCommand, io);
    }
  }
  // --db is required, and the format defaults to txt. PDF is accepted only with --out, so binary
  // pages never go to standard output.
  if (!options.count("--db")) return UsageError(kReportCommand, io);
  const std::string format = options.count("--format") ? options["--format"] : "txt";
  if (!reports::IsReportFormat(format)) {
    io.err << "dialtrove-tool report: --format: expected txt, csv or pdf\n";
    return 2;
  }
  if (format == "pdf" && !options.count("--out")) {
    io.err << "dialtrove-tool report: --format pdf: only with --out FILE\n";
    return 2;
  }
  std::optional<reports::TPeriodInterval> period;
  // --period replaces --from and --to entirely. The interval is counted from the clock, or from
  // --now when that is given. --now without --period is rejected.
  if (options.count("--period")) {
    const auto named = reports::ParseReportPeriod(options["--period"]);
    if (!named) {
      io.err << "dialtrove-tool report: --period: expected today, yesterday, this-week, last-week, this-month "
                "or last-month\n";
      return 2;
    }
    if (options.count("--from") || options.count("--to")) {
      io.err << "dialtrove-tool report: --period: not with --from or --to\n";
      return 2;
    }
    common::TDateTime now = common::Now();
    if (options.count("--now")) {
      const auto given = common::ParseDateTime(options["--now"]);
      if (!given) {
        io.err << "dialtrove-tool report: --now: expected yyyy-mm-dd hh:nn:ss\n";
        return 2;
      }
      now = *given;
    }
    period = reports::PeriodInterval(*named, now);
  } else if (options.count("--now")) {
    io.err << "dialtrove-tool report: --now: only with --period\n";
    return 2;
  }
  // An inconsistencies report cannot be summed. The message names --summed when both --summed and
  // --totals are present.
  if (inconsistencies && (options.count("--totals") || summed)) {
    io.err << "dialtrove-tool report: " << (summed ? "--summed" : "--totals") << ": not with --inconsistencies\n";
    return 2;
  }
  const bool traffic = options.count("--traffic") > 0;
  reports::TTrafficRequest trafficRequest;
  // --traffic takes one of three words mapped to a traffic period. It excludes --totals, --preset,
  // --inconsistencies and --summed, so it always runs on the plain filters.
  if (traffic) {
    static const std::map<std::string, reports::TTrafficPeriod> kPeriods = {
        {"hour", reports::TTrafficPeriod::kHour},
        {"day", reports::TTrafficPeriod::kDay},
        {"hour-of-day", reports::TTrafficPeriod::kHourOfDay}};
    const auto period = kPeriods.find(options["--traffic"]);
    if (period == kPeriods.end()) {
      io.err << "dialtrove-tool report: --traffic: expected hour, hour-of-day or day\n";
      return 2;
    }
    trafficRequest.period = period->second;
    for (const char* other : {"--totals", "--preset"}) {
      if (options.count(other)) {
        io.err << "dialtrove-tool report: " << other << ": not with --traffic\n";
        return 2;
      }
    }
    if (inconsistencies || summed) {
      io.err << "dialtrove-tool report: " << (summed ? "--summed" : "--inconsistencies") << ": not with --traffic\n";
      return 2;
    }
  }
  // --by is valid only with --traffic, and its only value is "trunk".
  if (options.count("--by")) {
    if (!traffic) {
      io.err << "dialtrove-tool report: --by: only with --traffic\n";
      return 2;
    }
    if (options["--by"] != "trunk") {
      io.err << "dialtrove-tool report: --by: expected trunk\n";
      return 2;
    }
    trafficRequest.byTrunk = true;
  }
  // A side counts as bound when it was given explicitly or through --period. Otherwise, as the
  // help text says, the traffic periods follow the calls on that side.
  trafficRequest.fromBound = options.count("--from") > 0 || options.count("--period") > 0;
  trafficRequest.toBound = options.count("--to") > 0 || options.count("--period") > 0;
  // The chart total defaults to TOTAL_CHARGE. It is checked against kAggregateColumns only when
  // --chart is given, and --chart itself needs --traffic, --totals or --summed.
  const std::string chartTotal = options.count("--chart-total") ? options["--chart-total"] : "TOTAL_CHARGE";
  if (options.count("--chart")) {
    if (!traffic && !options.count("--totals") && !summed) {
      io.err << "dialtrove-tool report: --chart: only with --traffic or a totals report\n";
      return 2;
    }
    if (std::find(reports::kAggregateColumns.begin(), reports::kAggregateColumns.end(), chartTotal) ==
        reports::kAggregateColumns.end()) {
      io.err << "dialtrove-tool report: --chart-total: not a total: " << chartTotal << "\n";
      return 2;
    }
  } else if (options.count("--chart-total")) {
    io.err << "dialtrove-tool report: --chart-total: only with --chart\n";
    return 2;
  }
  // --summed prints the preset's totals report, so a preset is required.
  if (summed && !options.count("--preset")) {
    io.err << "dialtrove-tool report: --summed: only with --preset\n";
    return 2;
  }
  // The preset is read before the database is opened: a bad file is the
  // caller's mistake, told as such.
  reports::TReportLayoutSetup layout;
  const bool preset = options.count("--preset") > 0;
  if (preset) {
    std::string failure;
    // LoadPresetFile reports its problem through the callback. The last detail it gives is printed
    // and the tool exits with 2.
    if (!reports::LoadPresetFile(options["--preset"], layout,
                                 [&](std::string_view detail) { failure = detail; })) {
      io.err << "dialtrove-tool report: --preset: " << failure << "\n";
      return 2;
    }
  }

  // An absent --user becomes an empty name, which is passed on to ToolConnectParams as is.
  std::string user = options["--user"];
  try {
    db::TDatabase database(ToolConnectParams(options["--db"], user));
    std::vector<std::string> unexpected;
    // Unexpected conditions from the filters and the report query are collected here. They are
    // printed only after the report has run.
    reports::TCallsReportFilters filters([&](std::string_view detail) { unexpected.emplace_back(detail); });
    reports::TSortGroupSetup& details = layout.details;
    reports::TSortGroupSetup& totals = layout.totals;
    reports::TDisplayFormats formats;
    {
      // The extension and PIN directories are loaded into their filter frames before --ext and
      // --pin are applied below. The display formats are read from the stored settings: an empty
      // date-time format falls back to the default, while the time-span format may stay empty.
      db::TTransaction transaction(database, db::kReadCommitted);
      reports::LoadDirectory(transaction, false, filters.FrameExtensions);
      reports::LoadDirectory(transaction, true, filters.FramePinCodes);
      runtime::TDBIniFile ini(transaction);
      formats.dateTime = ini.ReadString(reports::kReportSection, reports::kDateTimeFormatKey, "");
      if (formats.dateTime.empty()) formats.dateTime = reports::kDefaultDateTimeFormat;
      formats.timeSpan = ini.ReadString(reports::kReportSection, reports::kTimeSpanFormatKey, "");
      transaction.Commit();
    }
    reports::TReportType type = reports::TReportType::kDetails;
    // Parameter errors are caught here and exit with 2, which keeps them apart from database
    // errors, which exit with 1.
    try {
      // A missing side falls back to 0.0 or the fixed upper bound. A --period interval overrides
      // both sides.
      double from = options.count("--from") ? reports::DateTimeParameter("--from", options["--from"]) : 0.0;
      double to = options.count("--to") ? reports::DateTimeParameter("--to", options["--to"]) : 2958466.0;
      if (period) {
        from = period->from;
        to = period->to;
      }
      filters.FrameDateTime.SetInterval(from, to);
      if (options.count("--ext")) reports::SetCodesParameter(filters.FrameExtensions, "--ext", options["--ext"]);
      if (options.count("--pin")) reports::SetCodesParameter(filters.FramePinCodes, "--pin", options["--pin"]);
      if (options.count("--phone")) {
        reports::SetPrefixParameter(filters.FramePhonePrefix, "--phone", options["--phone"]);
      }
      if (options.count("--type")) reports::SetListParameter(filters.FrameCallType, "--type", options["--type"]);
      if (options.count("--circuit")) reports::SetListParameter(filters.FrameCircuit, "--circuit", options["--circuit"]);
      if (options.count("--trunk")) reports::SetListParameter(filters.FrameTrunk, "--trunk", options["--trunk"]);
      if (options.count("--charge")) {
        filters.FrameCharge.SetChargeField(2);
        reports::SetRangeParameter(filters.FrameCharge, "--charge", options["--charge"], false);
      }
      if (options.count("--duration")) reports::SetRangeParameter(filters.FrameDuration, "--duration", options["--duration"], true);
      if (options.count("--pulses")) reports::SetRangeParameter(filters.FramePulses, "--pulses", options["--pulses"], false);
      if (summed) type = reports::TReportType::kTotals;
      // --totals first clears all 8 sum-by items, then sets one item per named column. Several
      // names share an item: EXT_CODE and EXT_NAME both set item 1, so "EXT_CODE,EXT_NAME" sums by
      // item 1 alone. An unknown name throws and exits with 2.
      if (options.count("--totals")) {
        type = reports::TReportType::kTotals;
        // The named columns replace the preset's "Sum by" items.
        for (int item = 0; item < 8; ++item) totals.SetSumBy(item, false);
        for (const std::string& column : reports::SplitCommaText(options["--totals"])) {
          static const std::map<std::string, int> kItems = {
              {"TEL_NUMBER", 0}, {"EXT_CODE", 1},  {"EXT_NAME", 1}, {"EXT_GROUP", 2}, {"PIN_CODE", 3},
              {"PIN_NAME", 3},   {"PIN_GROUP", 4}, {"CIRCUIT", 5},  {"TRUNK", 6},     {"CALL_TYPE", 7}};
          const auto item = kItems.find(column);
          if (item == kItems.end()) throw TBadOption{"--totals", "not a column to sum by: " + column};
          totals.SetSumBy(item->second, true);
        }
      }
      // This is set last, but the earlier checks have already ruled out combining it with --totals
      // or --summed.
      if (inconsistencies) type = reports::TReportType::kInconsistencies;
    } catch (const TBadOption& bad) {
      io.err << "dialtrove-tool report: " << bad.name << ": " << bad.reason << "\n";
      return 2;
    }
    filters.SetReportType(type);
    // The traffic branch returns before the sort and group defaults below are applied. Its header
    // carries the date-time format only for PDF; the text forms get an empty format.
    if (traffic) {
      const reports::TTrafficResult result = reports::RunTraffic(database, filters, trafficRequest);
      const reports::TReportTable table = reports::TrafficTable(result);
      // PDF pages are drawn through Qt, so the application must exist before rendering.
      if (format == "pdf") EnsureGuiApplication();
      reports::TLayoutInput input;
      // A PDF has the window's printed pages; the text forms keep the header
      // readers of the files know.
      input.headerLines = filters.HeaderLines(reports::TrafficTitle(trafficRequest),
                                              format == "pdf" ? formats.dateTime : std::string());
      input.formats = formats;
      input.summaryText = reports::TrafficTotalsText(result);
      // The report is delivered before the chart is drawn, so a failed delivery means no chart is
      // written.
      if (!Deliver(reports::RenderReport(table, input, format), options, io)) return 1;
      if (options.count("--chart") &&
          !WriteChart(options["--chart"], [&] { return reports::ui::TrafficChart(result); })) {
        io.err << "dialtrove-tool report: --chart: cannot write " << options["--chart"] << "\n";
        return 1;
      }
      database.Close();
      return 0;
    }
    // A preset's own order stands; without one (or one that orders
    // nothing) the report's usual order applies.
    if (!preset || (details.SortBy().empty() && details.GroupBy().empty())) reports::DefaultSortGroup(details);
    if (!preset || (totals.SortBy().empty() && totals.GroupBy().empty())) reports::DefaultSortGroup(totals);
    // A totals report with no sum-by column is refused, as when --summed uses a preset that sums
    // by nothing.
    if (type == reports::TReportType::kTotals && totals.SummedByColumns().empty()) {
      io.err << "dialtrove-tool report: --summed: the preset sums by nothing\n";
      return 2;
    }
    const reports::TReportTable table = reports::RunReport(
        database, filters, type, details, totals, nullptr, nullptr,
        [&](std::string_view detail) { unexpected.emplace_back(detail); });
    for (const std::string& detail : unexpected) io.err << "dialtrove-tool report: " << detail << "\n";
    {
      reports::TLayoutInput input;
      // The title appears only in the PDF header: a preset "monthly.rpc" gives "monthly",
      // otherwise the report type's name is used. The txt and csv headers get an empty title.
      const std::string printedTitle =
          preset ? std::filesystem::path(options["--preset"]).stem().string() : reports::ReportTypeName(type);
      input.headerLines = format == "pdf" ? filters.HeaderLines(printedTitle, formats.dateTime) : filters.HeaderLines("");
      input.type = type;
      input.formats = formats;
      // The preset's column choice is arranged onto the table's columns for details and totals
      // reports only. Other report types keep the table's own columns.
      if (preset && type == reports::TReportType::kDetails) {
        input.displayColumns = reports::ArrangeColumns(layout.detailsColumns, table.columns);
      }
      if (preset && type == reports::TReportType::kTotals) {
        input.displayColumns = reports::ArrangeColumns(layout.totalsColumns, table.columns);
      }
      if (type == reports::TReportType::kDetails) input.groupColumns = details.GroupBy();
      if (type == reports::TReportType::kTotals) input.groupColumns = totals.GroupBy();
      if (format == "pdf") EnsureGuiApplication();
      if (!Deliver(reports::RenderReport(table, input, format), options, io)) return 1;
    }
    // The totals chart is drawn from the same table that was just delivered, using the chosen
    // aggregate column.
    if (options.count("--chart") &&
        !WriteChart(options["--chart"], [&] { return reports::ui::TotalsChart(table, chartTotal); })) {
      io.err << "dialtrove-tool report: --chart: cannot write " << options["--chart"] << "\n";
      return 1;
    }
    database.Close();
    return 0;
  } catch (const db::TDbError& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    io.err << "dialtrove-tool report: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
