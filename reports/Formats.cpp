/*
 * Converts report values to text and back with number handling that ignores the C locale:
 * decimals, integers and booleans for stored state and SQL, money, counts, time spans, date-time
 * and duration patterns, and the stepped positions of the value scales. The parsers trim blanks
 * and reject partial input, while the *FromText readers return the caller's old value on failure.
 * Money goes through one process-wide TMoneyFormat held behind a mutex: SetMoneyFormat replaces
 * it, and each money text copies it once through MoneyFormat, so one text never mixes two formats.
 * The format itself is built from the LC_MONETARY conventions or from the report settings.
 */
#include "reports/Formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <mutex>

namespace reports {

namespace {

// A control byte or a space counts as blank, but '\0' does not, unlike Trim, which drops it too.
// Bytes are compared as unsigned, so bytes above 127 are never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

// Drops leading and trailing bytes up to and including space, '\0' and other control bytes among
// them. The result points into the caller's text, so it is valid only while that text lives.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Function-local statics are built on first use, and C++ makes that initialisation thread-safe, so
// the lock and the format exist before any report thread calls in.
std::mutex& MoneyFormatMutex() {
  static std::mutex mutex;
  return mutex;
}
// Holds a default TMoneyFormat (shortest decimals, no symbol, '.') until SetMoneyFormat runs. It
// is only read or written with MoneyFormatMutex held.
TMoneyFormat& MoneyFormatStorage() {
  static TMoneyFormat format;
  return format;
}

// Pads with zeros on the left up to at least the given width and never truncates: Padded(7, 2) is
// "07", and Padded(2024, 2) stays "2024".
std::string Padded(long long value, std::size_t digits) {
  std::string text = std::to_string(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

// Precision 15 in general form drops trailing zeros, so 0.1 prints as "0.1" rather than its binary
// tail. to_chars ignores the C locale, so the separator is always '.'.
std::string FormatDecimal(double value) {
  if (value == 0) return "0";  // no "-0"
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// from_chars rejects a leading '+', so it is dropped first. The whole trimmed text must be
// consumed, so "1.5x" gives nothing. Out-of-range values and the inf/nan spellings that from_chars
// accepts also give nothing.
std::optional<double> ParseDecimal(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Follows the same rules as ParseDecimal: the text is trimmed, one '+' is allowed, and the whole
// text must be consumed. A value outside long long fails with result_out_of_range and gives
// nothing.
std::optional<long long> ParseInteger(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The words are matched without regard to case, so "TRUE" works. Any other integer is true when
// non-zero, so both "-1" from BoolNumber and "1" read as true.
std::optional<bool> ParseBool(std::string_view text) {
  text = Trim(text);
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (auto number = ParseInteger(text)) return *number != 0;
  return std::nullopt;
}

// Doubles every single quote: O'Brien becomes 'O''Brien'.
std::string QuoteLiteral(std::string_view value) {
  std::string result = "'";
  for (char c : value) {
    if (c == '\'') result += '\'';
    result += c;
  }
  result += '\'';
  return result;
}

// Inverts ValueToPosition band by band, and each band's formula meets the previous one at the
// border, so every scale is continuous. For money, positions up to 540 are in cents (130 gives
// 2.50, 540 gives 100) and the rest in whole units (940 gives 500). The sign of the position
// carries over to the value.
double PositionToValue(TScaleKind kind, int position) {
  const double sign = position < 0 ? -1.0 : 1.0;
  // Widening to long long before llabs gives INT_MIN a positive magnitude.
  const long long b = std::llabs(static_cast<long long>(position));
  double value = 0;
  switch (kind) {
    case TScaleKind::kMoney:
      if (b <= 100) value = b / 100.0;
      else if (b <= 280) value = (5 * b - 400) / 100.0;
      else if (b <= 380) value = (10 * b - 1800) / 100.0;
      else if (b <= 540) value = (50 * b - 17000) / 100.0;
      else if (b <= 1440) value = static_cast<double>(b - 440);
      else if (b <= 2340) value = static_cast<double>(10 * b - 13400);
      else if (b <= 3240) value = static_cast<double>(100 * b - 224000);
      else if (b <= 4140) value = static_cast<double>(1000 * b - 3140000);
      else value = static_cast<double>(10000 * b - 40400000);
      break;
    // Counts use the same band borders as money but in whole units: 180 gives 500, and 540 gives
    // 10000.
    case TScaleKind::kCount:
      if (b <= 100) value = static_cast<double>(b);
      else if (b <= 280) value = static_cast<double>(5 * b - 400);
      else if (b <= 380) value = static_cast<double>(10 * b - 1800);
      else if (b <= 540) value = static_cast<double>(50 * b - 17000);
      else if (b <= 1440) value = static_cast<double>(100 * b - 44000);
      else if (b <= 2340) value = static_cast<double>(1000 * b - 1340000);
      else value = static_cast<double>(10000 * b - 22400000);
      break;
    case TScaleKind::kTimeSpan:
      // Values are in seconds: one second a step up to 10, then steps of 5 s, 30 s, 1 min, 5 min
      // and 30 min, and finally whole hours. Position 22 is 120 s, 33 is 600 s, and 59 is 8 h.
      if (b <= 10) value = static_cast<double>(b);
      else if (b <= 20) value = static_cast<double>(5 * b - 40);
      else if (b <= 28) value = static_cast<double>(30 * b - 540);
      else if (b <= 38) value = static_cast<double>((b - 23) * 60);
      else if (b <= 47) value = static_cast<double>((5 * b - 175) * 60);
      else if (b <= 57) value = static_cast<double>((30 * b - 1350) * 60);
      else value = static_cast<double>((b - 51) * 3600);
      break;
  }
  return sign * value;
}

// Rounds the value to the band's unit and divides down with truncation, so a value between two
// steps maps to the lower one. Money 2.52 is 252 cents, and (252-100)/5+100 = 130, which reads
// back as 2.50. Values that sit exactly on a step round-trip through PositionToValue.
int ValueToPosition(TScaleKind kind, double value) {
  const bool negative = value < 0;
  const double a = std::fabs(value);
  long long p = 0;
  switch (kind) {
    case TScaleKind::kMoney: {
      // The amount is taken in cents up to 100.00. Above that it is rounded again to whole units
      // and continues from position 540.
      const long long c = std::llround(a * 100);
      if (c <= 100) p = c;
      else if (c <= 1000) p = (c - 100) / 5 + 100;
      else if (c <= 2000) p = (c - 1000) / 10 + 280;
      else if (c <= 10000) p = (c - 2000) / 50 + 380;
      else {
        const long long u = std::llround(a);
        if (u <= 1000) p = u - 100 + 540;
        else if (u <= 10000) p = (u - 1000) / 10 + 1440;
        else if (u <= 100000) p = (u - 10000) / 100 + 2340;
        else if (u <= 1000000) p = (u - 100000) / 1000 + 3240;
        else p = (u - 1000000) / 10000 + 4140;
      }
      break;
    }
    case TScaleKind::kCount: {
      const long long v = std::llround(a);
      if (v <= 100) p = v;
      else if (v <= 1000) p = (v - 100) / 5 + 100;
      else if (v <= 2000) p = (v - 1000) / 10 + 280;
      else if (v <= 10000) p = (v - 2000) / 50 + 380;
      else if (v <= 100000) p = (v - 10000) / 100 + 540;
      else if (v <= 1000000) p = (v - 100000) / 1000 + 1440;
      else p = (v - 1000000) / 10000 + 2340;
      break;
    }
    case TScaleKind::kTimeSpan: {
      // Works in seconds up to 300, then in minutes up to 360, then in hours. For example, 30 s
      // gives (30+40)/5 = 14, and 120 min gives (120+1350)/30 = 49.
      const long long s = std::llround(a);
      if (s <= 10) p = s;
      else if (s <= 60) p = (s + 40) / 5;
      else if (s <= 300) p = (s + 540) / 30;
      else {
        const long long m = std::llround(a / 60);
        if (m <= 15) p = m + 23;
        else if (m <= 60) p = (m + 175) / 5;
        else if (m <= 360) p = (m + 1350) / 30;
        else p = std::llround(a / 3600) + 51;
      }
      break;
    }
  }
  // Only the top is capped, at 32767, the signed 16-bit maximum. The sign is applied afterwards,
  // so the lowest result is -32767.
  p = std::min<long long>(p, 32767);
  return static_cast<int>(negative ? -p : p);
}

// Replaces the whole format under the lock. Callers already holding a copy from MoneyFormat keep
// the old one until they ask again.
void SetMoneyFormat(const TMoneyFormat& format) {
  std::lock_guard lock(MoneyFormatMutex());
  MoneyFormatStorage() = format;
}
// Returns a copy, so a caller reads symbol, placement, separator and decimals from one consistent
// snapshot even while SetMoneyFormat runs.
TMoneyFormat MoneyFormat() {
  std::lock_guard lock(MoneyFormatMutex());
  return MoneyFormatStorage();
}

// A fractionDigits outside 0-4, like the CHAR_MAX marker, gives two decimals, no symbol and '.'.
// Otherwise the decimals and the trimmed symbol come from the locale, and so does the separator
// when it is a single byte. symbolPrecedes 1 puts the symbol first, and separatedBySpace 1 or 2
// adds a space; any other value means after and no space.
TMoneyFormat MoneyFormatOfLocale(const TLocaleMoney& locale) {
  TMoneyFormat format;
  format.decimals = 2;
  if (locale.fractionDigits < 0 || locale.fractionDigits > 4) return format;  // no monetary conventions
  format.decimals = locale.fractionDigits;
  format.symbol = std::string(Trim(locale.currencySymbol));
  if (locale.decimalPoint.size() == 1) format.decimalSeparator = locale.decimalPoint.front();
  const bool before = locale.symbolPrecedes == 1;
  const bool space = locale.separatedBySpace == 1 || locale.separatedBySpace == 2;
  format.placement = before ? (space ? TMoneyFormat::kBeforeSpace : TMoneyFormat::kBefore)
                            : (space ? TMoneyFormat::kAfterSpace : TMoneyFormat::kAfter);
  return format;
}

// Reads the conventions for positive amounts, the p_ fields. The strings are copied at once. Each
// char field goes through unsigned char, so it lands in 0-255, and the CHAR_MAX marker stays above
// 4 whether char is signed or not.
TLocaleMoney SystemLocaleMoney() {
  const std::lconv* conventions = std::localeconv();
  TLocaleMoney money;
  if (!conventions) return money;
  money.currencySymbol = conventions->currency_symbol ? conventions->currency_symbol : "";
  money.decimalPoint = conventions->mon_decimal_point ? conventions->mon_decimal_point : "";
  money.fractionDigits = static_cast<unsigned char>(conventions->frac_digits);
  money.symbolPrecedes = static_cast<unsigned char>(conventions->p_cs_precedes);
  money.separatedBySpace = static_cast<unsigned char>(conventions->p_sep_by_space);
  return money;
}

// Decimals 0-4 (larger values are capped at 4) override the locale's decimals and symbol, and the
// symbol is placed after the number with a space. The decimal separator still comes from the
// system locale. For example, decimals 2 and symbol " kr " give "12.50 kr" under a '.' locale.
TMoneyFormat MoneyFormatOfSettings(int decimals, std::string_view symbol, const TLocaleMoney& system) {
  TMoneyFormat format = MoneyFormatOfLocale(system);
  if (decimals < 0) return format;
  format.decimals = std::min(decimals, 4);
  format.symbol = std::string(Trim(symbol));
  format.placement = TMoneyFormat::kAfterSpace;
  return format;
}

namespace {
// Builds the digits alone; MoneyText adds the symbol. With shortest decimals the amount is rounded
// to four places and printed by FormatDecimal, so 12.5 stays "12.5" and 1.23456 becomes "1.2346".
std::string MoneyNumberIn(const TMoneyFormat& format, double amount) {
  std::string number;
  if (format.decimals < 0) {
    number = FormatDecimal(std::round(amount * 10000) / 10000);
  } else {
    // to_chars: "." whatever the C locale says.
    char buffer[400];
    // Half a cent rounds away from zero, as money is rounded, not to even.
    const int decimals = std::min(format.decimals, 4);
    // std::round rounds halves away from zero: with two decimals, 0.125 scales to 12.5, rounds to
    // 13 and prints "0.13". The 400-byte buffer fits the widest fixed double with four decimals.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(amount * scale) / scale;
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    number.assign(buffer, written.ptr);
    // A negative amount that rounds to zero, such as -0.001 with two decimals, prints as "-0.00".
    // That text holds only '-', '0' and '.', so the sign is dropped.
    if (number.find_first_not_of("-0.") == std::string::npos && number.front() == '-') number.erase(0, 1);
  }
  // The separator is swapped in last, after to_chars has written '.', so a ',' locale gives
  // "12,50".
  if (format.decimalSeparator != '.') std::replace(number.begin(), number.end(), '.', format.decimalSeparator);
  return number;
}
}  // namespace

std::string MoneyNumber(double amount) { return MoneyNumberIn(MoneyFormat(), amount); }

// With an empty symbol the number stands alone whatever the placement. The final return covers a
// placement value outside the four enumerators.
std::string MoneyText(double amount) {
  const TMoneyFormat format = MoneyFormat();
  const std::string number = MoneyNumberIn(format, amount);
  if (format.symbol.empty()) return number;
  switch (format.placement) {
    case TMoneyFormat::kBefore: return format.symbol + number;
    case TMoneyFormat::kAfter: return number + format.symbol;
    case TMoneyFormat::kBeforeSpace: return format.symbol + " " + number;
    case TMoneyFormat::kAfterSpace: return number + " " + format.symbol;
  }
  return number;
}

// Removes the first occurrence of the symbol, turns the format's separator back into '.', and
// parses the rest with ParseDecimal. For example, with symbol "kr" and ',', "12,50 kr" becomes
// "12.50 " and reads as 12.5. *error is set only when the text had no symbol; with the symbol, a
// failed conversion quietly keeps oldValue.
double MoneyFromText(std::string_view text, double oldValue, bool* error) {
  if (error) *error = false;
  const TMoneyFormat& format = MoneyFormat();
  std::string rest(text);
  const bool hasSymbol = !format.symbol.empty() && rest.find(format.symbol) != std::string::npos;
  if (hasSymbol) rest.erase(rest.find(format.symbol), format.symbol.size());
  if (format.decimalSeparator != '.') std::replace(rest.begin(), rest.end(), format.decimalSeparator, '.');
  if (auto value = ParseDecimal(rest)) return *value;
  if (!hasSymbol && error) *error = true;
  return oldValue;
}

// llround rounds halves away from zero: 2.5 gives "3", and -2.5 gives "-3".
std::string CountText(double value) { return std::to_string(std::llround(value)); }

// Skips leading blanks and reads the integer that starts there, ignoring whatever follows, so "12
// calls" gives 12. from_chars does not accept a leading '+', so "+5", like "abc" or empty text,
// returns oldValue.
double CountFromText(std::string_view text, double oldValue) {
  std::size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  long long value = 0;
  const auto result = std::from_chars(text.data() + p, text.data() + text.size(), value);
  if (result.ec != std::errc()) return oldValue;
  return static_cast<double>(value);
}

// A negative span gets one '-' and is formatted by its magnitude. Units whose amount is zero are
// skipped and the rest are joined by commas: 90061 gives "1d,1h,1m,1s", and 3600 gives "1h".
std::string TimeSpanText(long long seconds) {
  if (seconds < 0) return "-" + TimeSpanText(-seconds);
  static constexpr struct {
    long long length;
    const char* letter;
  } kUnits[] = {{86400, "d"}, {3600, "h"}, {60, "m"}, {1, "s"}};
  if (seconds == 0) return "0s";
  std::string text;
  long long rest = seconds;
  for (const auto& unit : kUnits) {
    const long long amount = rest / unit.length;
    rest %= unit.length;
    if (amount == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(amount) + unit.letter;
  }
  return text;
}

// Looks for the unit letters in the order d, h, m, s, each search starting after the previous unit
// found, and reads the text before each letter as that unit's amount. For example, "1h,2m,5s"
// gives 3600+120+5 = 3725. An amount that is not an integer counts as 0, and a text with none of
// the letters returns oldSeconds.
double TimeSpanFromText(std::string_view text, double oldSeconds) {
  static constexpr struct {
    char letter;
    long long length;
  } kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
  std::string_view rest = text;
  bool found = false;
  long long total = 0;
  for (const auto& unit : kUnits) {
    const std::size_t pos = rest.find(unit.letter);
    if (pos == std::string_view::npos) continue;
    std::string_view part = Trim(rest.substr(0, pos));
    // After the first unit, each part begins with the comma that TimeSpanText puts between units.
    // It is skipped, so ",2" reads as 2.
    if (found && !part.empty() && part.front() == ',') part = Trim(part.substr(1));
    total += ParseInteger(part).value_or(0) * unit.length;
    rest = rest.substr(pos + 1);
    found = true;
  }
  return found ? static_cast<double>(total) : oldSeconds;
}

// Walks the pattern, copying quoted text without its quotes and treating each run of one letter,
// in either case, as a single field, so "yyyy" is one four-digit year. afterHour is set by an h
// run, kept across non-letters such as ':', and cleared by any other letter. This lets "hh:mm"
// print minutes while "dd/mm" prints the month.
std::string FormatDateTimePattern(std::string_view pattern, common::TDateTime value) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const common::TDateTimeParts parts = common::DecodeDateTime(value);
  std::string out;
  bool afterHour = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = pattern.find(c, i + 1);
      // An unterminated quote copies the rest of the pattern.
      out += pattern.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
      i = end == std::string_view::npos ? pattern.size() : end + 1;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == lower) {
      ++run;
    }
    switch (lower) {
      case 'y':
        // One or two y's give the last two digits of the year; three or more give the full year
        // padded to four.
        out += run <= 2 ? Padded(parts.year % 100, 2) : Padded(parts.year, 4);
        break;
      case 'm':
        // A run of mmm or longer indexes kMonths with month-1, so it needs month in 1-12.
        if (afterHour && run <= 2) out += Padded(parts.minute, run);
        else if (run >= 3) out += kMonths[parts.month - 1];
        else out += Padded(parts.month, run);
        break;
      case 'd': out += Padded(parts.day, std::min<std::size_t>(run, 2)); break;
      case 'h': out += Padded(parts.hour, std::min<std::size_t>(run, 2)); break;
      case 'n': out += Padded(parts.minute, std::min<std::size_t>(run, 2)); break;
      case 's': out += Padded(parts.second, std::min<std::size_t>(run, 2)); break;
      // Three or more z's give the milliseconds padded to three digits; fewer z's give them
      // unpadded.
      case 'z': out += Padded(parts.msec, run >= 3 ? 3 : 1); break;
      // Any other character, digits and separators included, is copied as many times as it
      // repeats, in its original case.
      default: out.append(run, c); break;
    }
    if (lower == 'h') afterHour = true;
    else if (std::isalpha(static_cast<unsigned char>(lower))) afterHour = false;
    i += run;
  }
  return out;
}

// Works in two passes. The first records which letters appear outside quotes; the second prints
// each s, n, h or d run from what is left once the larger units present are taken out. For
// example, with 3725 seconds "h:nn:ss" gives "1:02:05", while "nn:ss" gives "62:05" because the
// minutes absorb the hours.
std::string FormatDuration(std::string_view pattern, long long seconds) {
  if (pattern.empty()) return TimeSpanText(seconds);
  bool present[128] = {};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = pattern.find(c, i + 1);
      // An unterminated quote ends the scan, so letters after it are not marked present. The
      // printing pass then copies them as quoted text.
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    // Masking with 127 keeps bytes above 127 inside the 128-entry table.
    present[static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))) & 127] = true;
  }
  const long long a = seconds < 0 ? -seconds : seconds;
  // Each unit is reduced modulo the next larger unit that is present. Seconds with d but without n
  // or h are taken modulo 86400, and days are never reduced.
  auto amount = [&](char unit) -> long long {
    switch (unit) {
      case 's':
        if (present['n']) return a % 60;
        if (present['h']) return a % 3600;
        if (present['d']) return a % 86400;
        return a;
      case 'n':
        if (present['h']) return (a / 60) % 60;
        if (present['d']) return (a / 60) % 1440;
        return a / 60;
      case 'h': return present['d'] ? (a / 3600) % 24 : a / 3600;
      default: return a / 86400;
    }
  };
  // The sign is written once in front, and every amount is computed from the magnitude a.
  std::string out = seconds < 0 ? "-" : "";
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = pattern.find(c, i + 1);
      out += pattern.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
      i = end == std::string_view::npos ? pattern.size() : end + 1;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != 's' && lower != 'n' && lower != 'h' && lower != 'd') {
      out += c;
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == lower) {
      ++run;
    }
    // Padded never truncates, so the run length is a minimum width: "h" with 90000 s prints "25".
    out += Padded(amount(lower), run);
    i += run;
  }
  return out;
}

}  // namespace reports
