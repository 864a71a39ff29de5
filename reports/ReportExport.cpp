/*
 * Turns a report table into CSV text or an .xlsx workbook for the columns listed in a TSheetInput.
 * Both writers look up each listed column by name in the table once, then walk every row and
 * format each cell by its column's kind. A cell is left empty when its column is not in the table
 * or its value is null. The CSV holds '.' numbers without a currency symbol, while the workbook
 * gets raw numbers plus number formats built from the report's date pattern and money format
 * through libxlsxwriter.
 */
#include "reports/ReportExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/DateTime.h"

namespace reports {

namespace {

// Quotes only a field that contains a comma, a double quote, CR or LF, and doubles its quotes: a"b
// becomes "a""b". Leading and trailing blanks stay unquoted.
std::string CsvQuoted(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Hours are not wrapped at 24: 90000 gives "25:00:00", 3725 gives "1:02:05", and -30 gives
// "-0:00:30".
std::string ClockText(long long seconds) {
  const bool negative = seconds < 0;
  if (negative) seconds = -seconds;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld", negative ? "-" : "", seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return buffer;
}

// A money amount with "." and the format's decimals, for CSV.
std::string PlainMoney(double amount, const TMoneyFormat& money) {
  // Shortest decimals round to four places and fixed decimals round to their count. FormatDecimal
  // then drops trailing zeros, so 2.50 with two decimals prints "2.5".
  const int decimals = money.decimals < 0 ? 4 : std::min(money.decimals, 4);
  const double scale = std::pow(10.0, decimals);
  return FormatDecimal(std::round(amount * scale) / scale);
}

}  // namespace

// input.table must not be null. The output starts with the UTF-8 byte order mark, then the caption
// row, then one line per table row, each ended by CRLF.
std::string SheetCsvText(const TSheetInput& input) {
  std::string out = "\xEF\xBB\xBF";
  const TReportTable& table = *input.table;
  std::vector<int> indexes;
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvQuoted(input.columns[i].caption);
    // Each column's index is looked up once. A negative index means the table lacks that column,
    // and it stays empty in every row.
    indexes.push_back(table.ColumnIndex(input.columns[i].name));
  }
  out += "\r\n";
  for (const TRow& row : table.rows) {
    for (std::size_t i = 0; i < input.columns.size(); ++i) {
      // The comma is written before any skip, so missing and null cells still keep later values in
      // their own columns.
      if (i > 0) out += ',';
      if (indexes[i] < 0) continue;
      const db::TValue& value = row[static_cast<std::size_t>(indexes[i])];
      if (db::IsNull(value)) continue;
      switch (input.columns[i].kind) {
        case TColumnKind::kDateTime: out += common::FormatDateTime(db::AsDouble(value).value_or(0)); break;
        case TColumnKind::kDuration: out += ClockText(db::AsInteger(value).value_or(0)); break;
        case TColumnKind::kMoney: out += PlainMoney(db::AsDouble(value).value_or(0), input.money); break;
        case TColumnKind::kInteger: out += std::to_string(db::AsInteger(value).value_or(0)); break;
        case TColumnKind::kDecimal:
          // Decimals are rounded to three places: 1.23456 becomes "1.235".
          out += FormatDecimal(std::round(db::AsDouble(value).value_or(0) * 1000) / 1000);
          break;
        // Only text cells go through CsvQuoted; the other kinds are written as produced.
        case TColumnKind::kText: out += CsvQuoted(db::AsString(value)); break;
      }
    }
    out += "\r\n";
  }
  return out;
}

// Translates the report's date-time pattern into a spreadsheet number format. An empty pattern
// uses the default, and quoted text in either quote kind becomes a double-quoted literal. n
// becomes m for minutes, and z becomes 0 for fraction digits, so the default "dd/mm/yy hh:nn:ss"
// becomes "dd/mm/yy hh:mm:ss".
std::string ExcelDateFormat(std::string_view pattern) {
  if (pattern.empty()) pattern = kDefaultDateTimeFormat;
  std::string format;
  char quote = 0;
  for (char c : pattern) {
    if (quote) {
      if (c == quote) {
        quote = 0;
        format += '"';
      } else {
        format += c;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      format += '"';
      continue;
    }
    switch (c) {
      case 'n': case 'N': format += 'm'; break;  // minutes
      case 'z': case 'Z': format += '0'; break;  // milliseconds after "ss."
      default: format += c; break;
    }
  }
  return format;
}

// Shortest decimals become four optional '#' digits and fixed decimals that many '0' digits: two
// decimals give #,##0.00, and zero give #,##0. Double quotes are dropped from the symbol so its
// quoted literal stays closed, and the symbol is placed as in MoneyText, e.g. #,##0.00 "kr" for
// kAfterSpace.
std::string ExcelMoneyFormat(const TMoneyFormat& money) {
  const int decimals = money.decimals < 0 ? 4 : std::min(money.decimals, 4);
  std::string number = "#,##0";
  if (decimals > 0) number += (money.decimals < 0 ? std::string(".") + std::string(decimals, '#')
                                                  : std::string(".") + std::string(decimals, '0'));
  if (money.symbol.empty()) return number;
  std::string symbol = "\"";
  for (char c : money.symbol) {
    if (c != '"') symbol += c;
  }
  symbol += "\"";
  switch (money.placement) {
    case TMoneyFormat::kBefore: return symbol + number;
    case TMoneyFormat::kAfter: return number + symbol;
    case TMoneyFormat::kBeforeSpace: return symbol + " " + number;
    case TMoneyFormat::kAfterSpace: return number + " " + symbol;
  }
  return number;
}

// Creates all cell formats up front on one sheet named Report and reuses each one for every cell
// of its kind. Then it writes the header lines, the column headings and the data rows, and throws
// TExcelError if the workbook cannot be created or closed.
void WriteExcel(const std::string& path, const TSheetInput& input) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) throw TExcelError("Cannot create " + path);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Report");
  lxw_format* title = workbook_add_format(workbook);
  format_set_bold(title);
  format_set_font_size(title, 13);
  lxw_format* heading = workbook_add_format(workbook);
  format_set_bold(heading);
  format_set_bottom(heading, LXW_BORDER_THIN);
  format_set_text_wrap(heading);
  lxw_format* date = workbook_add_format(workbook);
  const std::string dateFormat = ExcelDateFormat(input.dateTimePattern);
  format_set_num_format(date, dateFormat.c_str());
  lxw_format* duration = workbook_add_format(workbook);
  format_set_num_format(duration, "[h]:mm:ss");
  lxw_format* money = workbook_add_format(workbook);
  const std::string moneyFormat = ExcelMoneyFormat(input.money);
  format_set_num_format(money, moneyFormat.c_str());
  lxw_format* decimal = workbook_add_format(workbook);
  format_set_num_format(decimal, "0.###");

  lxw_row_t line = 0;
  for (const std::string& header : input.headerLines) {
    // Only the first header line uses the title format; the others are written unformatted in the
    // first column.
    worksheet_write_string(sheet, line, 0, header.c_str(), line == 0 ? title : nullptr);
    ++line;
  }
  // A blank row separates the header lines from the column headings, but only when there are
  // header lines.
  if (!input.headerLines.empty()) ++line;
  const TReportTable& table = *input.table;
  std::vector<int> indexes;
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    const auto column = static_cast<lxw_col_t>(i);
    worksheet_write_string(sheet, line, column, input.columns[i].caption.c_str(), heading);
    indexes.push_back(table.ColumnIndex(input.columns[i].name));
    // A width is the column's width plus 2, clamped to 8-40. A date-time column is widened to at
    // least its format's length plus 2.
    double width = std::max(8, std::min(input.columns[i].width + 2, 40));
    if (input.columns[i].kind == TColumnKind::kDateTime) width = std::max<double>(width, dateFormat.size() + 2);
    worksheet_set_column(sheet, column, column, width, nullptr);
  }
  // Freezing below the heading row keeps the header lines and headings in view while the data
  // scrolls.
  worksheet_freeze_panes(sheet, line + 1, 0);
  ++line;
  for (const TRow& row : table.rows) {
    for (std::size_t i = 0; i < input.columns.size(); ++i) {
      if (indexes[i] < 0) continue;
      const db::TValue& value = row[static_cast<std::size_t>(indexes[i])];
      if (db::IsNull(value)) continue;
      const auto column = static_cast<lxw_col_t>(i);
      switch (input.columns[i].kind) {
        // The day numbers count from 30 Dec 1899, as the spreadsheet's do.
        case TColumnKind::kDateTime:
          worksheet_write_number(sheet, line, column, db::AsDouble(value).value_or(0), date);
          break;
        case TColumnKind::kDuration:
          // Seconds become a fraction of a day, which [h]:mm:ss shows with hours past 24: 90000 s
          // is about 1.0417 days and shows as 25:00:00.
          worksheet_write_number(sheet, line, column,
                                 static_cast<double>(db::AsInteger(value).value_or(0)) / 86400.0, duration);
          break;
        case TColumnKind::kMoney:
          worksheet_write_number(sheet, line, column, db::AsDouble(value).value_or(0), money);
          break;
        case TColumnKind::kInteger:
          worksheet_write_number(sheet, line, column, static_cast<double>(db::AsInteger(value).value_or(0)),
                                 nullptr);
          break;
        case TColumnKind::kDecimal:
          worksheet_write_number(sheet, line, column, db::AsDouble(value).value_or(0), decimal);
          break;
        case TColumnKind::kText: {
          const std::string text = db::AsString(value);
          worksheet_write_string(sheet, line, column, text.c_str(), nullptr);
          break;
        }
      }
    }
    ++line;
  }
  // workbook_close writes the file; a failure is reported with libxlsxwriter's message for the
  // returned error code.
  const lxw_error result = workbook_close(workbook);
  if (result != LXW_NO_ERROR) {
    throw TExcelError("Cannot write " + path + ": " + lxw_strerror(result));
  }
}

}  // namespace reports
