// The one place where report values become text and text becomes values:
// comma texts, decimal numbers for SQL and state strings, money, counts,
// time spans and date-times. The grid, the printout, the text export and the
// command-line tool all format through here, so they always agree.
//
// Plain logic: no Qt, no database. Thread-safe; the money format may change
// while reports run (the settings dialog), each text takes it whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CommaText.h"
#include "common/DateTime.h"

namespace reports {

// Comma text: items joined by ","; an item holding a blank, a comma, a double
// quote or a control character is quoted with inner quotes doubled; a list of
// one empty item is "". Reading splits at commas and unquoted white space.
using common::JoinCommaText;
using common::SplitCommaText;

// Shortest general form with at most 15 significant digits and "." whatever
// the locale: 420, 0.1, 1.5e+20.
std::string FormatDecimal(double value);
// A number written with "." (blanks around it allowed); nothing otherwise.
std::optional<double> ParseDecimal(std::string_view text);
// An integer, optionally signed; nothing otherwise.
std::optional<long long> ParseInteger(std::string_view text);
// "True"/"False", "-1"/"0" or any integer (non-zero is true); nothing otherwise.
std::optional<bool> ParseBool(std::string_view text);
inline std::string BoolText(bool value) { return value ? "True" : "False"; }
inline std::string BoolNumber(bool value) { return value ? "-1" : "0"; }

// A value placed in an SQL condition: single-quoted with its quotes doubled.
std::string QuoteLiteral(std::string_view value);

// Stepped value scales: a 16-bit position mapped to a value so that small
// values take small steps and large values large ones.
enum class TScaleKind { kMoney, kCount, kTimeSpan };
double PositionToValue(TScaleKind kind, int position);
int ValueToPosition(TScaleKind kind, double value);

// How money is shown: the currency symbol and where it stands.
struct TMoneyFormat {
  std::string symbol;  // empty: no symbol
  enum TPlacement { kBefore = 0, kAfter = 1, kBeforeSpace = 2, kAfterSpace = 3 } placement = kAfter;
  char decimalSeparator = '.';
  // Fixed number of decimals (0-4); kShortestDecimals: the shortest form
  // with at most four.
  int decimals = -1;
};
inline constexpr int kShortestDecimals = -1;
void SetMoneyFormat(const TMoneyFormat& format);
TMoneyFormat MoneyFormat();

// The money format of a locale's monetary conventions (the fields of
// std::lconv). A locale without one (C/POSIX: frac_digits CHAR_MAX) gives
// two decimals and no symbol, so amounts in one column still line up.
struct TLocaleMoney {
  std::string currencySymbol;
  std::string decimalPoint;
  int fractionDigits = 127;  // CHAR_MAX: not given
  int symbolPrecedes = 127;
  int separatedBySpace = 127;
};
TMoneyFormat MoneyFormatOfLocale(const TLocaleMoney& locale);
// The process's LC_MONETARY conventions (setlocale must have run).
TLocaleMoney SystemLocaleMoney();
// "Report"/"money_decimals" and "currency_symbol": decimals below 0 mean the
// system's format (symbol, placement and decimals); 0-4 with the symbol as
// set (placed after it with a space when it is not empty).
TMoneyFormat MoneyFormatOfSettings(int decimals, std::string_view symbol, const TLocaleMoney& system);

// Money text: the amount in the money format, with the symbol.
std::string MoneyText(double amount);
// The number alone (decimals and separator of the format, no symbol).
std::string MoneyNumber(double amount);
// The amount a money text stands for. With the symbol: the rest, or the old
// value when it does not convert. Without the symbol the text must be a
// number: *error tells the caller to show the conversion error.
double MoneyFromText(std::string_view text, double oldValue, bool* error = nullptr);

// Count text: the integer. Reading takes the leading integer; text without
// one leaves the value unchanged.
std::string CountText(double value);
double CountFromText(std::string_view text, double oldValue);

// Time-span text: 3725 seconds are 1h,2m,5s; 0 is 0s.
std::string TimeSpanText(long long seconds);
double TimeSpanFromText(std::string_view text, double oldSeconds);

// Date-time patterns: d dd m mm mmm yy yyyy h hh n nn s ss (an m or mm right
// after an hour means minutes), quoted text copied without its quotes.
std::string FormatDateTimePattern(std::string_view pattern, common::TDateTime value);
inline constexpr std::string_view kDefaultDateTimeFormat = "dd/mm/yy hh:nn:ss";

// The report settings, read by the calls report window and the tool, written
// by the settings dialog: the two patterns (empty: the defaults) and the
// occasions that refresh the report, a bit each (1 the window opens, 2 the
// report type changes, 4 details and totals switch, 8 print preview or
// export); all four by default.
inline constexpr const char* kReportSection = "Report";
inline constexpr const char* kDateTimeFormatKey = "date_time_format";
inline constexpr const char* kTimeSpanFormatKey = "time_span_format";
inline constexpr const char* kAutoRefreshKey = "auto_refresh";
inline constexpr int kAutoRefreshDefault = 15;

// The "time_span_format" pattern: s n h d for seconds, minutes, hours, days;
// k equal letters print at least k digits; larger units present reduce the
// smaller ones. An empty pattern gives the time-span text.
std::string FormatDuration(std::string_view pattern, long long seconds);

}  // namespace reports
