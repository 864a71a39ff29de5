// The print layout of a shown report as a list of bands: the title lines,
// the column headings, group headings and footers, detail lines and the
// totals line. The printed pages, the print preview, the PDF and the text
// export are all made from one layout, so they show the same report.
//
// Plain computation over a result table; no failures.
#pragma once

#include <string>
#include <vector>

#include "reports/CallsReport.h"

namespace reports {

struct TBand {
  enum TKind { kColumnHeader, kGroupHeader, kDetail, kGroupFooter, kSummary };
  TKind kind = kDetail;
  int level = 0;                   // group level, 0 the outermost
  std::vector<std::string> cells;  // one per printed column; one text for the others
};

struct TLayoutInput {
  std::vector<std::string> headerLines;
  std::vector<std::string> groupColumns;  // outermost first
  TReportType type = TReportType::kDetails;
  // The result columns in display order with their widths and visibility
  // (the grid's layout); empty: the table's own columns.
  std::vector<TColumnInfo> displayColumns;
  TDisplayFormats formats;
  // The totals line; empty: the sums of the rows (TotalsText).
  std::string summaryText;
};

struct TReportLayout {
  std::vector<std::string> headerLines;
  std::vector<TColumnInfo> columns;  // printed: visible and not grouped
  int groupLevels = 0;
  std::vector<TBand> bands;
};

TReportLayout BuildLayout(const TReportTable& table, const TLayoutInput& input);

// The heading of a group band for the row ("Extension 101 ("Anna" from
// "Sales" group)", "Phone 0123", ...).
std::string GroupHeading(const TReportTable& table, const TRow& row, const std::string& column);

// The text export: the header lines, then every band, one line each, every
// cell in double quotes (inner quotes doubled) separated by commas.
std::string ExportText(const TReportLayout& layout);

}  // namespace reports
