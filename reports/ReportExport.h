// The grid's report as a spreadsheet: CSV text and an Excel workbook (.xlsx,
// written with libxlsxwriter). Both take the columns as the grid shows them
// (display order, visible only, captions as the reader should see them) and
// keep values as values: numbers stay numbers, date-times are dates, money
// carries the money format, durations are times.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "reports/CallsReport.h"
#include "reports/Formats.h"

namespace reports {

struct TSheetInput {
  const TReportTable* table = nullptr;
  std::vector<TColumnInfo> columns;      // shown ones, in display order, with the captions to write
  std::vector<std::string> headerLines;  // above the table (Excel only)
  std::string dateTimePattern{kDefaultDateTimeFormat};
  TMoneyFormat money;
};

// RFC 4180 CSV, UTF-8 with a byte-order mark (spreadsheets then read the
// Cyrillic right): the captions, then one line a row. Numbers with ".",
// money rounded to the format's decimals, date-times as yyyy-mm-dd hh:nn:ss,
// durations as h:mm:ss, null as an empty field.
std::string SheetCsvText(const TSheetInput& input);

// The Excel number format of a date-time pattern ("dd/mm/yy hh:nn:ss" ->
// "dd/mm/yy hh:mm:ss") and of a money format ("0.00 \"лв\"").
std::string ExcelDateFormat(std::string_view pattern);
std::string ExcelMoneyFormat(const TMoneyFormat& money);

class TExcelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Writes the workbook; throws TExcelError when the file cannot be written.
void WriteExcel(const std::string& path, const TSheetInput& input);

}  // namespace reports
