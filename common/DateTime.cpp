/*
 * Converts day-number date-times, counted as whole days from 1899-12-30 with the time of day as
 * the fraction, to and from calendar parts, fixed-format text and Unix seconds in local time.
 * Encoding checks the parts and returns nullopt on bad input. Decoding rounds to whole
 * milliseconds.
 */
#include "common/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace common {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is taken to start in March, so the leap day falls last, and era counts 400-year
  // cycles of 146097 days, rounded down for negative years. 719468 is the number of days from
  // 0000-03-01 to 1970-01-01: for 1970-01-01, doe plus era*146097 is exactly 719468, which gives
  // 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  // This is the inverse of DaysFromCivil and uses the same March-based year, so mp values 10 and
  // 11 become January and February of the next calendar year.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

// Day number of 1970-01-01.
constexpr long long kUnixEpochDay = 25569;

bool ParseFixed(std::string_view text, size_t pos, size_t len, int& out) {
  if (pos + len > text.size()) return false;
  for (size_t i = pos; i < pos + len; ++i) {
    // Only digits are accepted, so from_chars cannot stop early or accept a sign.
    if (text[i] < '0' || text[i] > '9') return false;
  }
  std::from_chars(text.data() + pos, text.data() + pos + len, out);
  return true;
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A zero returned for a bad month also makes IsValidDate fail, because day must be at least 1.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month),
                                              static_cast<unsigned>(day)) +
                                kUnixEpochDay);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int msec) {
  if (!IsValidTime(hour, minute, second, msec)) return std::nullopt;
  // The result is the fraction of a day, so 12:00:00.000 gives 0.5.
  return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / (kSecondsPerDay * 1000.0);
}

std::optional<TDateTime> EncodeDateTime(const TDateTimeParts& parts) {
  auto date = EncodeDate(parts.year, parts.month, parts.day);
  auto time = EncodeTime(parts.hour, parts.minute, parts.second, parts.msec);
  if (!date || !time) return std::nullopt;
  // Before 1899-12-30 the fraction counts away from zero, as day numbers do.
  return *date >= 0 ? *date + *time : *date - *time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  // Non-finite or very large values return the parts as default-constructed.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return parts;
  double days = std::trunc(value);
  long long msecs = std::llround(std::fabs(value - days) * kSecondsPerDay * 1000.0);
  // Rounding can reach a full day: 0.999999999 gives 86400000 ms, which carries over to day 1 at
  // 00:00:00.
  if (msecs >= 86400000LL) {
    msecs -= 86400000LL;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<long long>(days) - kUnixEpochDay, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(msecs / 3600000);
  parts.minute = static_cast<int>(msecs / 60000 % 60);
  parts.second = static_cast<int>(msecs / 1000 % 60);
  parts.msec = static_cast<int>(msecs % 1000);
  return parts;
}

TDateTime DateOf(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return EncodeDate(p.year, p.month, p.day).value_or(0.0);
}

int DayOfWeek(TDateTime value) {
  // Day 0 (1899-12-30) was a Saturday.
  const long long days = static_cast<long long>(std::floor(DateOf(value)));
  // The double remainder keeps negative days in range. Day 0 yields 7 and day 1 yields 1, so
  // Saturday is 7 and Sunday is 1.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

std::string FormatDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

std::optional<TDateTime> ParseDateTime(std::string_view text) {
  TDateTimeParts p;
  // The size check comes before text[4] and text[7] are read, because ParseFixed only ensured that
  // four characters exist.
  if (!ParseFixed(text, 0, 4, p.year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !ParseFixed(text, 5, 2, p.month) || !ParseFixed(text, 8, 2, p.day)) {
    return std::nullopt;
  }
  if (text.size() != 10) {
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        !ParseFixed(text, 11, 2, p.hour) || !ParseFixed(text, 14, 2, p.minute) ||
        !ParseFixed(text, 17, 2, p.second)) {
      return std::nullopt;
    }
  }
  // Only "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" reach this line; a month of 13 or an April 31 is
  // refused by EncodeDateTime.
  return EncodeDateTime(p);
}

bool LocalParts(long long unixSeconds, TDateTimeParts& parts) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Seconds are capped at 59 because a leap second of 60 would fail IsValidTime; milliseconds
  // start at zero.
  parts = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59),
           0};
  return EncodeDateTime(parts).has_value();
}

TDateTime FromUnixLocal(long long unixSeconds, int msec) {
  TDateTimeParts p;
  LocalParts(unixSeconds, p);
  p.msec = msec;
  // A date that cannot be encoded, or a msec outside 0..999, gives 0.0.
  return EncodeDateTime(p).value_or(0.0);
}

long long ToUnixLocal(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // A value of -1 lets mktime decide whether daylight saving time applies; milliseconds are
  // dropped.
  local.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&local));
}

}  // namespace common
