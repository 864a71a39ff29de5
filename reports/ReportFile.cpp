/*
 * Turns a report request into the bytes of a file. MakeReportFile checks the format, reads the
 * report text with ParseReportKind and loads the named preset. It then fills the filters from the
 * directories and report settings, applies the request's filter lines and interval, picks the
 * report type and sort order, runs the report and passes the table to RenderReport.
 * FilterStatesText and ApplyFilterStates write and read the same key=state text, and both walk the
 * one FilterKeys table, so a key added there is both saved and loaded.
 */
#include "reports/ReportFile.h"

#include <map>

#include "reports/ui/ReportPrintLayout.h"
#include "runtime/IniFile.h"

namespace reports {

namespace {

// "Sum by" items of the totals setup by column name.
const std::map<std::string, int>& SumByItems() {
  // Code and name columns map to the same item (EXT_CODE and EXT_NAME to 1, PIN_CODE and PIN_NAME
  // to 3), so "totals:EXT_CODE,EXT_NAME" sets one item. The indices run 0 to 7, which
  // MakeReportFile relies on when it clears eight items.
  static const std::map<std::string, int> kItems = {
      {"TEL_NUMBER", 0}, {"EXT_CODE", 1},  {"EXT_NAME", 1}, {"EXT_GROUP", 2}, {"PIN_CODE", 3},
      {"PIN_NAME", 3},   {"PIN_GROUP", 4}, {"CIRCUIT", 5},  {"TRUNK", 6},     {"CALL_TYPE", 7}};
  return kItems;
}

// One filter frame's name in the filter text, with the calls that write its state string and load
// one back.
struct TFilterKey {
  const char* key;
  std::function<std::string(const TCallsReportFilters&)> save;
  std::function<void(TCallsReportFilters&, std::string_view)> load;
};

const std::vector<TFilterKey>& FilterKeys() {
  // The order of this list is the order of the lines FilterStatesText writes; reading does not
  // depend on it.
  static const std::vector<TFilterKey> kKeys = {
      {"count", [](const TCallsReportFilters& f) { return f.FrameCallCount.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameCallCount.LoadState(s); }},
      {"extension", [](const TCallsReportFilters& f) { return f.FrameExtensions.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameExtensions.LoadState(s); }},
      {"pin_code", [](const TCallsReportFilters& f) { return f.FramePinCodes.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FramePinCodes.LoadState(s); }},
      {"prefix", [](const TCallsReportFilters& f) { return f.FramePhonePrefix.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FramePhonePrefix.LoadState(s); }},
      {"call_type", [](const TCallsReportFilters& f) { return f.FrameCallType.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameCallType.LoadState(s); }},
      {"circuit", [](const TCallsReportFilters& f) { return f.FrameCircuit.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameCircuit.LoadState(s); }},
      {"trunk", [](const TCallsReportFilters& f) { return f.FrameTrunk.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameTrunk.LoadState(s); }},
      {"charge", [](const TCallsReportFilters& f) { return f.FrameCharge.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameCharge.LoadState(s); }},
      {"duration", [](const TCallsReportFilters& f) { return f.FrameDuration.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameDuration.LoadState(s); }},
      {"pulses", [](const TCallsReportFilters& f) { return f.FramePulses.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FramePulses.LoadState(s); }},
      {"inconsistency", [](const TCallsReportFilters& f) { return f.FrameInconsistency.SaveState(); },
       [](TCallsReportFilters& f, std::string_view s) { f.FrameInconsistency.LoadState(s); }},
  };
  return kKeys;
}

}  // namespace

// Checked by MakeReportFile before anything runs, because RenderReport treats any format other
// than csv or pdf as txt.
bool IsReportFormat(std::string_view format) { return format == "txt" || format == "csv" || format == "pdf"; }

std::string RenderReport(const TReportTable& table, const TLayoutInput& input, std::string_view format) {
  // CSV is made from the table alone, so the layout input (header lines, grouping, display
  // columns, formats) has no effect on it.
  if (format == "csv") return CsvText(table);
  if (format == "pdf") {
    const QByteArray pdf = ReportPdf(BuildLayout(table, input), TPrintOptions{});
    // An empty PDF is reported as a failure rather than written as an empty file.
    if (pdf.isEmpty()) throw TReportFileError("the PDF could not be made");
    return pdf.toStdString();
  }
  return ExportText(BuildLayout(table, input));
}

TDisplayFormats ReadDisplayFormats(db::TTransaction& transaction) {
  TDisplayFormats formats;
  runtime::TDBIniFile ini(transaction);
  formats.dateTime = ini.ReadString("Report", "date_time_format", "");
  // A missing or empty setting falls back to the default date-time pattern. The time-span format
  // stays empty when it is not set.
  if (formats.dateTime.empty()) formats.dateTime = kDefaultDateTimeFormat;
  formats.timeSpan = ini.ReadString("Report", "time_span_format", "");
  return formats;
}

std::string FilterStatesText(const TCallsReportFilters& filters) {
  std::string text;
  // Each line is "key=state\n", with the state written as SaveState returns it.
  for (const TFilterKey& key : FilterKeys()) text += std::string(key.key) + "=" + key.save(filters) + "\n";
  return text;
}

// Lines are split on '\n' with a trailing '\r' dropped, so CRLF text reads the same. Blank or
// whitespace-only lines are skipped. Lines applied before a bad one stay applied when the
// exception is thrown.
void ApplyFilterStates(std::string_view text, TCallsReportFilters& filters) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // The split is at the first '=', so a state may itself contain '='. "charge=a=b" loads "a=b"
    // into the charge frame.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) throw TReportFileError("not a filter line key=state: " + std::string(line));
    const std::string_view name = line.substr(0, equals);
    bool known = false;
    // A key given twice is loaded twice, and the later line's state is the one that stays.
    for (const TFilterKey& key : FilterKeys()) {
      if (name == key.key) {
        key.load(filters, line.substr(equals + 1));
        known = true;
      }
    }
    if (!known) throw TReportFileError("unknown filter: " + std::string(name));
  }
}

TReportKind ParseReportKind(std::string_view text) {
  TReportKind kind;
  // Only the exact text "details" gives the details kind. "details:x" reaches the final branch and
  // throws.
  if (text == "details") return kind;
  const std::size_t colon = text.find(':');
  const std::string_view head = text.substr(0, colon);
  const std::string argument = colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
  if (head == "totals") {
    kind.kind = TReportKind::kTotals;
    // Only checks the names here; MakeReportFile splits the argument again later to set the sum-by
    // items.
    const std::vector<std::string> columns = SplitCommaText(argument);
    if (columns.empty()) throw TReportFileError("totals: name the columns to sum by");
    for (const std::string& column : columns) {
      if (!SumByItems().count(column)) throw TReportFileError("not a column to sum by: " + column);
    }
  } else if (head == "preset" || head == "summed") {
    kind.kind = head == "preset" ? TReportKind::kPreset : TReportKind::kSummedPreset;
    // The name must stay a plain file name inside the preset folder. "a/b", "." and ".." are
    // refused, and so is an empty name.
    if (argument.empty() || argument.find('/') != std::string::npos || argument == "." || argument == "..") {
      throw TReportFileError("name a preset file of the reports folder: " + std::string(text));
    }
  } else {
    throw TReportFileError("expected details, totals:COLUMNS, preset:FILE or summed:FILE: " + std::string(text));
  }
  kind.argument = argument;
  return kind;
}

TReportFile MakeReportFile(db::TDatabase& database, const TReportRequest& request) {
  if (!IsReportFormat(request.format)) throw TReportFileError("not a report format: " + request.format);
  const TReportKind kind = ParseReportKind(request.report);
  std::vector<std::string> unexpected;
  // Passed to the filters and to RunReport, and collects every detail they report in `unexpected`.
  const TUnexpected note = [&](std::string_view detail) { unexpected.emplace_back(detail); };
  TReportLayoutSetup layout;
  if (kind.kind == TReportKind::kPreset || kind.kind == TReportKind::kSummedPreset) {
    std::filesystem::path file = request.presetFolder / kind.argument;
    // "monthly" becomes "monthly" plus kPresetExtension when no file of that exact name exists. A
    // name that already ends with the extension is used as given.
    if (!std::filesystem::exists(file) && file.extension() != kPresetExtension) file += std::string(kPresetExtension);
    std::string failure;
    if (!LoadPresetFile(file, layout, [&](std::string_view detail) { failure = detail; })) {
      throw TReportFileError(failure.empty() ? "cannot read the preset " + file.string() : failure);
    }
  }
  TCallsReportFilters filters(note);
  TDisplayFormats formats;
  {
    // The extension and PIN-code directories and the display formats are read in one
    // read-committed transaction. This happens before ApplyFilterStates loads those frames'
    // states.
    db::TTransaction transaction(database, db::kReadCommitted);
    LoadDirectory(transaction, false, filters.FrameExtensions);
    LoadDirectory(transaction, true, filters.FramePinCodes);
    formats = ReadDisplayFormats(transaction);
    transaction.Commit();
  }
  ApplyFilterStates(request.filters, filters);
  // The date filter applies to the call's end time. The request's interval is set after the filter
  // lines, and no filter key covers dates, so the interval always comes from the request.
  filters.FrameDateTime.SetApplyTo(TDateTimeSelect::kEnd);
  filters.FrameDateTime.SetInterval(request.interval.from, request.interval.to);
  TReportType type = TReportType::kDetails;
  if (kind.kind == TReportKind::kTotals) {
    type = TReportType::kTotals;
    // Every sum-by item is cleared first, so only the named columns count and any summing a preset
    // set up is dropped.
    for (int item = 0; item < 8; ++item) layout.totals.SetSumBy(item, false);
    for (const std::string& column : SplitCommaText(kind.argument)) layout.totals.SetSumBy(SumByItems().at(column), true);
  }
  // A summed preset keeps the preset's own sum-by items, unlike "totals:", which replaces them.
  if (kind.kind == TReportKind::kSummedPreset) type = TReportType::kTotals;
  const bool preset = kind.kind == TReportKind::kPreset || kind.kind == TReportKind::kSummedPreset;
  // A preset's own order stands; without one (or one that orders nothing)
  // the report's usual order applies, as in the tool and the window.
  if (!preset || (layout.details.SortBy().empty() && layout.details.GroupBy().empty())) DefaultSortGroup(layout.details);
  if (!preset || (layout.totals.SortBy().empty() && layout.totals.GroupBy().empty())) DefaultSortGroup(layout.totals);
  // A totals report needs at least one summed column. Here that can only be missing for a summed
  // preset that sums by nothing, because "totals:" was checked for names.
  if (type == TReportType::kTotals && layout.totals.SummedByColumns().empty()) {
    throw TReportFileError("the preset sums by nothing: " + kind.argument);
  }
  filters.SetReportType(type);
  // Stops before running the query when a selection filter leaves nothing to match.
  if (!filters.CanRefresh()) throw TReportFileError("a selection filter matches nothing");
  const TReportTable table = RunReport(database, filters, type, layout.details, layout.totals, nullptr, nullptr, note);
  TLayoutInput input;
  // A PDF has the window's printed pages: the report's name and the
  // interval as chosen.
  if (request.format == "pdf") {
    // For example "summed:calls.preset" with no title gives the name "calls". Without a preset the
    // report type's name is used.
    const std::string name = !request.title.empty() ? request.title
                             : preset               ? std::filesystem::path(kind.argument).stem().string()
                                                    : std::string(ReportTypeName(type));
    input.headerLines = filters.HeaderLines(name, formats.dateTime);
  } else {
    // Text and CSV get the title as their only name, which may be empty, and no date pattern.
    input.headerLines = filters.HeaderLines(request.title);
  }
  input.type = type;
  input.formats = formats;
  if (preset) {
    // Only a preset carries a column layout. Without one, displayColumns stays empty and
    // BuildLayout uses the table's own columns.
    input.displayColumns = ArrangeColumns(type == TReportType::kTotals ? layout.totalsColumns : layout.detailsColumns,
                                          table.columns);
  }
  input.groupColumns = type == TReportType::kTotals ? layout.totals.GroupBy() : layout.details.GroupBy();
  TReportFile file;
  file.bytes = RenderReport(table, input, request.format);
  // The count is of the table's rows and does not depend on the format.
  file.rows = table.rows.size();
  return file;
}

}  // namespace reports
