// Report periods counted from a moment ("last week" seen from a Monday
// morning) and the times a scheduled report comes due.
//
// Day numbers are local time, so a midnight is a whole number whatever the
// daylight-saving shifts; a period runs from one midnight up to just before
// the next one it ends at, so a call that ends exactly at midnight belongs
// to one period only. Weeks run Monday to Sunday.
//
// Plain logic; no failures but the empty results of the parsers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace reports {

enum class TReportPeriod { kToday, kYesterday, kThisWeek, kLastWeek, kThisMonth, kLastMonth };

// "today", "yesterday", "this-week", "last-week", "this-month", "last-month".
std::optional<TReportPeriod> ParseReportPeriod(std::string_view text);
std::string ReportPeriodName(TReportPeriod period);

struct TPeriodInterval {
  common::TDateTime from = 0;  // a midnight
  common::TDateTime to = 0;    // one millisecond before the midnight that ends it
  // The date of the last day of the period (midnight).
  common::TDateTime LastDay() const;
};
TPeriodInterval PeriodInterval(TReportPeriod period, common::TDateTime now);

// When a schedule runs: "daily HH:MM", "weekly DAY HH:MM" (DAY mon..sun,
// or the day's whole English name), "monthly N HH:MM" with N 1..28.
struct TScheduleWhen {
  enum TKind { kDaily, kWeekly, kMonthly };
  TKind kind = kDaily;
  int day = 1;  // weekly: 1 Monday .. 7 Sunday; monthly: day of the month
  int hour = 0, minute = 0;

  // The canonical text ("weekly mon 07:00").
  std::string Text() const;
  // The latest time it comes due at or before `at`.
  common::TDateTime LastDue(common::TDateTime at) const;
  // The first time it comes due after `at`.
  common::TDateTime NextDue(common::TDateTime at) const;
};
// Empty with the reason in *error for a text that is none of the forms.
std::optional<TScheduleWhen> ParseScheduleWhen(std::string_view text, std::string* error = nullptr);

// The file name of one run: "<name> <from yyyy-mm-dd> <to yyyy-mm-dd>.<format>",
// with characters a file name cannot hold ("/", control characters) replaced by "_".
std::string ScheduleFileName(std::string_view name, const TPeriodInterval& interval, std::string_view format);

}  // namespace reports
