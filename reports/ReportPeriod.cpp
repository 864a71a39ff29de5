/*
 * Works out report periods, schedule times and schedule file names on the TDateTime scale. Whole
 * days are 1 and the time of day is a fraction, so midnight is DateOf and today + 1 is tomorrow.
 * PeriodInterval turns a named period into an inclusive interval that ends one millisecond before
 * the next period starts. LastDue finds the latest due time not after a moment, and NextDue builds
 * on it. ParseScheduleWhen and TScheduleWhen::Text read and write the same "daily/weekly/monthly"
 * text.
 */
#include "reports/ReportPeriod.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace reports {

namespace {

constexpr std::array<std::string_view, 6> kPeriodNames = {"today",     "yesterday",  "this-week",
                                                          "last-week", "this-month", "last-month"};
constexpr std::array<std::string_view, 7> kDayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 7> kLongDayNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                           "friday", "saturday", "sunday"};
// One millisecond: the stored date-times have at most this resolution.
constexpr double kOneMillisecond = common::kOneSecond / 1000.0;

common::TDateTime Midnight(common::TDateTime value) { return common::DateOf(value); }

// 1 Monday .. 7 Sunday.
int IsoDay(common::TDateTime value) {
  // Maps Sunday = 1 to 7 and shifts the other days down by one, so Monday is 1.
  const int day = common::DayOfWeek(value);  // 1 Sunday .. 7 Saturday
  return day == 1 ? 7 : day - 1;
}

common::TDateTime FirstOfMonth(int year, int month) { return *common::EncodeDate(year, month, 1); }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts exactly "HH:MM" with two digits each, from 00:00 to 23:59. For example, "7:30" and
// "24:00" are refused.
bool ParseClock(const std::string& text, int& hour, int& minute) {
  if (text.size() != 5 || text[2] != ':') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u}) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  hour = (text[0] - '0') * 10 + (text[1] - '0');
  minute = (text[3] - '0') * 10 + (text[4] - '0');
  return hour < 24 && minute < 60;
}

}  // namespace

std::optional<TReportPeriod> ParseReportPeriod(std::string_view text) {
  for (std::size_t i = 0; i < kPeriodNames.size(); ++i) {
    // Names must match exactly; the index in kPeriodNames is the enum value.
    if (kPeriodNames[i] == text) return static_cast<TReportPeriod>(i);
  }
  return std::nullopt;
}

std::string ReportPeriodName(TReportPeriod period) {
  return std::string(kPeriodNames.at(static_cast<std::size_t>(period)));
}

common::TDateTime TPeriodInterval::LastDay() const { return Midnight(to); }

TPeriodInterval PeriodInterval(TReportPeriod period, common::TDateTime now) {
  const common::TDateTime today = Midnight(now);
  common::TDateTime from = today, next = today + 1;
  const common::TDateTimeParts parts = common::DecodeDateTime(today);
  switch (period) {
    case TReportPeriod::kToday: break;
    case TReportPeriod::kYesterday: from = today - 1; next = today; break;
    case TReportPeriod::kThisWeek:
      // A week starts on Monday. On a Wednesday IsoDay is 3, so `from` is two days back and `next`
      // is the following Monday.
      from = today - (IsoDay(today) - 1);
      next = from + 7;
      break;
    case TReportPeriod::kLastWeek:
      next = today - (IsoDay(today) - 1);
      from = next - 7;
      break;
    case TReportPeriod::kThisMonth:
      from = FirstOfMonth(parts.year, parts.month);
      next = parts.month == 12 ? FirstOfMonth(parts.year + 1, 1) : FirstOfMonth(parts.year, parts.month + 1);
      break;
    case TReportPeriod::kLastMonth:
      next = FirstOfMonth(parts.year, parts.month);
      from = parts.month == 1 ? FirstOfMonth(parts.year - 1, 12) : FirstOfMonth(parts.year, parts.month - 1);
      break;
  }
  // The interval is inclusive. Subtracting one millisecond makes `to` the last stored instant of
  // the period, such as 23:59:59.999 of its last day.
  return {from, next - kOneMillisecond};
}

std::string TScheduleWhen::Text() const {
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
  switch (kind) {
    case kDaily: return std::string("daily ") + clock;
    // day counts from 1 (Monday), hence the -1 index into kDayNames.
    case kWeekly: return "weekly " + std::string(kDayNames.at(static_cast<std::size_t>(day - 1))) + " " + clock;
    case kMonthly: return "monthly " + std::to_string(day) + " " + clock;
  }
  return {};
}

common::TDateTime TScheduleWhen::LastDue(common::TDateTime at) const {
  const double time = (hour * 3600.0 + minute * 60.0) / common::kSecondsPerDay;
  const common::TDateTime today = Midnight(at);
  // A tolerance of half a millisecond: the clock's value and the computed one
  // may differ in the last bits of the double.
  const auto notAfter = [&](common::TDateTime due) { return due <= at + kOneMillisecond / 2; };
  switch (kind) {
    case kDaily: {
      const common::TDateTime due = today + time;
      return notAfter(due) ? due : due - 1;
    }
    case kWeekly: {
      // Goes back to the most recent day-of-week `day`, today included. With today a Wednesday (3)
      // and day Friday (5), (3 - 5 + 7) % 7 = 5 days back gives last Friday.
      common::TDateTime due = today - ((IsoDay(today) - day + 7) % 7) + time;
      return notAfter(due) ? due : due - 7;
    }
    case kMonthly: {
      const common::TDateTimeParts parts = common::DecodeDateTime(today);
      // ParseScheduleWhen keeps day within 1 to 28, a day that every month has. This month's date
      // is tried first, then the previous month's, crossing into December of the year before from
      // January.
      const common::TDateTime due = *common::EncodeDate(parts.year, parts.month, day) + time;
      if (notAfter(due)) return due;
      const int year = parts.month == 1 ? parts.year - 1 : parts.year;
      const int month = parts.month == 1 ? 12 : parts.month - 1;
      return *common::EncodeDate(year, month, day) + time;
    }
  }
  return 0;
}

common::TDateTime TScheduleWhen::NextDue(common::TDateTime at) const {
  // The next one is the last one as seen from a full period later, or that
  // period's own when the last one lay exactly at `at`.
  const common::TDateTime last = LastDue(at);
  switch (kind) {
    case kDaily: return last + 1;
    case kWeekly: return last + 7;
    case kMonthly: {
      const common::TDateTimeParts parts = common::DecodeDateTime(last);
      const int year = parts.month == 12 ? parts.year + 1 : parts.year;
      const int month = parts.month == 12 ? 1 : parts.month + 1;
      // Adds one month to the last due date and keeps its time of day, using the same day number.
      return *common::EncodeDate(year, month, day) + (last - Midnight(last));
    }
  }
  return 0;
}

std::optional<TScheduleWhen> ParseScheduleWhen(std::string_view text, std::string* error) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  // Words are split on whitespace and lower-cased, so "Weekly MON 08:00" and "weekly monday 08:00"
  // both parse.
  for (std::string word; in >> word;) words.push_back(Lower(word));
  const auto fail = [&](const std::string& reason) -> std::optional<TScheduleWhen> {
    if (error) *error = reason;
    return std::nullopt;
  };
  if (words.empty()) return fail("expected daily HH:MM, weekly DAY HH:MM or monthly N HH:MM");
  TScheduleWhen when;
  std::size_t clockWord = 1;
  if (words[0] == "daily") {
    when.kind = TScheduleWhen::kDaily;
  } else if (words[0] == "weekly") {
    when.kind = TScheduleWhen::kWeekly;
    if (words.size() != 3) return fail("expected weekly DAY HH:MM");
    when.day = 0;
    for (std::size_t i = 0; i < kDayNames.size(); ++i) {
      if (words[1] == kDayNames[i] || words[1] == kLongDayNames[i]) when.day = static_cast<int>(i) + 1;
    }
    if (when.day == 0) return fail("not a day of the week: " + words[1]);
    clockWord = 2;
  } else if (words[0] == "monthly") {
    when.kind = TScheduleWhen::kMonthly;
    if (words.size() != 3) return fail("expected monthly N HH:MM");
    const std::string& n = words[1];
    // Only one or two digits are accepted, which also keeps std::stoi from seeing a sign or an
    // out-of-range value.
    if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(n) < 1 || std::stoi(n) > 28) {
      return fail("the day of the month must be 1 to 28: " + n);
    }
    when.day = std::stoi(n);
    clockWord = 2;
  } else {
    return fail("expected daily, weekly or monthly: " + words[0]);
  }
  // For daily the time is the second word; any extra or missing words fail here.
  if (words.size() != clockWord + 1) return fail("expected one time HH:MM at the end");
  if (!ParseClock(words[clockWord], when.hour, when.minute)) return fail("not a time HH:MM: " + words[clockWord]);
  return when;
}

std::string ScheduleFileName(std::string_view name, const TPeriodInterval& interval, std::string_view format) {
  std::string safe;
  for (const char c : name) {
    // '/', control characters and DEL become '_'. For example "a/b" gives "a_b".
    safe += (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
  }
  // An empty name becomes "_", and "." and ".." become "_." and "_..".
  if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
  const auto date = [](common::TDateTime value) { return common::FormatDateTime(value).substr(0, 10); };
  // The file name ends with the first ten characters of FormatDateTime for the first and last day.
  // LastDay drops the end's 23:59:59.999, so the last day is the period's own.
  return safe + " " + date(interval.from) + " " + date(interval.LastDay()) + "." + std::string(format);
}

}  // namespace reports
