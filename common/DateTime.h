// Day numbers: the date-time type of memory, database and archives.
// A value is the number of days since 1899-12-30 00:00 local time; the
// fraction is the time of day, so one second is 1/86400.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

using TDateTime = double;

constexpr double kSecondsPerDay = 86400.0;
constexpr double kOneSecond = 1.0 / kSecondsPerDay;

struct TDateTimeParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec = 0);

// Empty when the parts do not form a valid date or time.
std::optional<TDateTime> EncodeDate(int year, int month, int day);
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int msec = 0);
std::optional<TDateTime> EncodeDateTime(const TDateTimeParts& parts);

// Rounds to the nearest millisecond; 23:59:59.9996 becomes the next day.
TDateTimeParts DecodeDateTime(TDateTime value);

// Whole days part (the date at midnight).
TDateTime DateOf(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// "yyyy-mm-dd hh:nn:ss".
std::string FormatDateTime(TDateTime value);
// Accepts "yyyy-mm-dd hh:nn:ss" and "yyyy-mm-dd"; empty for anything else or
// an invalid date.
std::optional<TDateTime> ParseDateTime(std::string_view text);

// Conversions with the computer's calendar time (seconds since the epoch, UTC).
TDateTime FromUnixLocal(long long unixSeconds, int msec = 0);
// The local date and time of day of a calendar second (msec 0); false when
// they make no valid date-time.
bool LocalParts(long long unixSeconds, TDateTimeParts& parts);
long long ToUnixLocal(TDateTime value);

}  // namespace common
