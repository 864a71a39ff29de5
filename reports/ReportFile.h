// One report made into the bytes of a file: the text export, CSV or the
// printed pages as PDF. The tool's "report" and the scheduled reports make
// their files here, so a file is the same whoever asks for it.
//
// A report of a schedule is named by a text: "details", "totals:COLUMN,..."
// (summed by the columns, as --totals), "preset:FILE" (details laid out by a
// preset of the reports folder) or "summed:FILE" (that preset's totals
// report). Its filters are the report window's state strings, one
// "key=state" line each, under the keys the window keeps them by ("count",
// "extension", "pin_code", "prefix", "call_type", "circuit", "trunk",
// "charge", "duration", "pulses", "inconsistency"); the interval comes from
// the period.
//
// PDF needs a QGuiApplication (fonts); it may be made on any thread.
// Failures: db::TDbError from the database, TReportFileError for a report
// text, filter text or preset that cannot be used.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPeriod.h"
#include "reports/ReportPreset.h"

namespace reports {

class TReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "txt", "csv" or "pdf".
bool IsReportFormat(std::string_view format);

// The layout's text as a file of the format: txt the text export, csv the
// table (RFC 4180), pdf the printed pages with default printing options.
std::string RenderReport(const TReportTable& table, const TLayoutInput& input, std::string_view format);

// The date-time and time-span formats of the report settings.
TDisplayFormats ReadDisplayFormats(db::TTransaction& transaction);

// The filter lines of the filters (every key above).
std::string FilterStatesText(const TCallsReportFilters& filters);
// Sets the filters named by the lines; throws TReportFileError for a line
// that is not key=state or names an unknown key. Other filters stay as they are.
void ApplyFilterStates(std::string_view text, TCallsReportFilters& filters);

struct TReportKind {
  enum TKind { kDetails, kTotals, kPreset, kSummedPreset };
  TKind kind = kDetails;
  std::string argument;  // the columns or the preset file's name
};
// Throws TReportFileError for a text of none of the forms or unknown columns.
TReportKind ParseReportKind(std::string_view text);

struct TReportRequest {
  std::string report;   // as ParseReportKind reads it
  std::string filters;  // filter lines
  std::string title;    // the first header line; may be empty
  std::filesystem::path presetFolder;  // where preset names are looked up
  TPeriodInterval interval;
  std::string format;
};

struct TReportFile {
  std::string bytes;
  std::size_t rows = 0;  // report rows (separator rows of inconsistencies not counted)
};

// Runs the report on the connection (read-committed transactions of its own).
TReportFile MakeReportFile(db::TDatabase& database, const TReportRequest& request);

}  // namespace reports
