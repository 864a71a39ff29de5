#include "reports/ReportPeriod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/Clock.h"

namespace reports {
namespace {

common::TDateTime At(const char* text) { return *common::ParseDateTime(text); }
std::string Text(common::TDateTime value) { return common::FormatDateTime(value); }

struct TPeriodCase {
  const char* now;
  const char* period;
  const char* from;
  const char* lastDay;  // the date of the last day
};

// Month, year, leap-year and daylight-saving edges (EU: last Sunday of March
// and October; US: second Sunday of March, first of November).
const TPeriodCase kPeriodCases[] = {
    {"2026-01-01 00:00:00", "today", "2026-01-01", "2026-01-01"},
    {"2026-01-01 00:00:00", "yesterday", "2025-12-31", "2025-12-31"},
    {"2026-01-01 09:00:00", "this-week", "2025-12-29", "2026-01-04"},
    {"2026-01-01 09:00:00", "last-week", "2025-12-22", "2025-12-28"},
    {"2026-01-01 09:00:00", "this-month", "2026-01-01", "2026-01-31"},
    {"2026-01-01 09:00:00", "last-month", "2025-12-01", "2025-12-31"},
    {"2025-12-31 23:59:59", "this-month", "2025-12-01", "2025-12-31"},
    {"2025-12-31 23:59:59", "last-month", "2025-11-01", "2025-11-30"},
    {"2024-03-01 08:00:00", "last-month", "2024-02-01", "2024-02-29"},
    {"2024-03-01 08:00:00", "yesterday", "2024-02-29", "2024-02-29"},
    {"2026-03-02 07:00:00", "last-month", "2026-02-01", "2026-02-28"},
    // A Monday: this week begins today, last week is the seven days before.
    {"2026-03-30 00:00:00", "this-week", "2026-03-30", "2026-04-05"},
    {"2026-03-30 07:00:00", "last-week", "2026-03-23", "2026-03-29"},
    // A Sunday is the last day of its week.
    {"2026-03-29 23:00:00", "this-week", "2026-03-23", "2026-03-29"},
    {"2026-03-29 03:30:00", "today", "2026-03-29", "2026-03-29"},
    {"2026-10-25 02:30:00", "today", "2026-10-25", "2026-10-25"},
    {"2026-10-26 07:00:00", "last-week", "2026-10-19", "2026-10-25"},
    {"2026-10-26 07:00:00", "yesterday", "2026-10-25", "2026-10-25"},
    {"2026-03-09 07:00:00", "last-week", "2026-03-02", "2026-03-08"},
    {"2026-11-02 07:00:00", "last-week", "2026-10-26", "2026-11-01"},
    {"2026-11-01 12:00:00", "last-month", "2026-10-01", "2026-10-31"},
};

TEST(ReportPeriodTest, PeriodsAtMonthYearAndDaylightSavingEdges) {
  for (const TPeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(std::string(c.now) + " " + c.period);
    const auto period = ParseReportPeriod(c.period);
    ASSERT_TRUE(period);
    EXPECT_EQ(ReportPeriodName(*period), c.period);
    const TPeriodInterval interval = PeriodInterval(*period, At(c.now));
    EXPECT_EQ(Text(interval.from), std::string(c.from) + " 00:00:00");
    EXPECT_EQ(Text(interval.LastDay()), std::string(c.lastDay) + " 00:00:00");
    // The period holds the last second of its last day and not the midnight after it.
    const common::TDateTime lastSecond = At(c.lastDay) + 1 - common::kOneSecond;
    EXPECT_LT(lastSecond, interval.to);
    EXPECT_LT(interval.to, At(c.lastDay) + 1);
  }
  EXPECT_FALSE(ParseReportPeriod("last-year"));
  EXPECT_FALSE(ParseReportPeriod("Today"));
}

// Consecutive periods neither overlap nor leave a gap: a call ending at
// midnight is counted in exactly one of two successive weekly reports.
TEST(ReportPeriodTest, SuccessivePeriodsMeetAtMidnight) {
  const common::TDateTime monday = At("2026-10-26 07:00:00");
  const TPeriodInterval last = PeriodInterval(TReportPeriod::kLastWeek, monday);
  const TPeriodInterval current = PeriodInterval(TReportPeriod::kThisWeek, monday);
  const common::TDateTime midnight = At("2026-10-26");
  EXPECT_LT(last.to, midnight);
  EXPECT_EQ(current.from, midnight);
  EXPECT_GT(last.to, midnight - common::kOneSecond / 100);
}

// The clock read through the computer's time zone: a moment just after the
// spring shift and one in the repeated hour of autumn fall on the right day.
TEST(ReportPeriodTest, TodayFromTheSystemClockAcrossDaylightSaving) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Sofia", 1);
  tzset();
  struct TCase {
    long long unixSeconds;
    const char* local;
  };
  // 2026-03-29 01:30 UTC is 04:30 EEST; 2026-10-25 00:30 UTC is 03:30 EEST,
  // 01:30 UTC the repeated 03:30 EET.
  for (const TCase& c : {TCase{1774747800, "2026-03-29 04:30:00"}, TCase{1792888200, "2026-10-25 03:30:00"},
                         TCase{1792891800, "2026-10-25 03:30:00"}}) {
    const common::TDateTime now = common::FromUnixLocal(c.unixSeconds);
    EXPECT_EQ(Text(now), c.local);
    common::TFixedClock clock(now);
    common::TScopedClock scoped(clock);
    const TPeriodInterval today = PeriodInterval(TReportPeriod::kToday, common::Now());
    EXPECT_EQ(Text(today.from), std::string(c.local).substr(0, 10) + " 00:00:00");
  }
  if (previous) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

struct TWhenCase {
  const char* when;
  const char* at;
  const char* lastDue;
  const char* nextDue;
};

const TWhenCase kWhenCases[] = {
    {"daily 07:00", "2026-01-01 06:59:59", "2025-12-31 07:00:00", "2026-01-01 07:00:00"},
    {"daily 07:00", "2026-01-01 07:00:00", "2026-01-01 07:00:00", "2026-01-02 07:00:00"},
    // 02:30 does not exist on the spring day in Sofia: a clock that jumps
    // from 02:59 to 04:00 finds it due.
    {"daily 03:30", "2026-03-29 04:00:00", "2026-03-29 03:30:00", "2026-03-30 03:30:00"},
    {"weekly mon 07:00", "2026-03-30 06:00:00", "2026-03-23 07:00:00", "2026-03-30 07:00:00"},
    {"weekly mon 07:00", "2026-03-30 07:00:00", "2026-03-30 07:00:00", "2026-04-06 07:00:00"},
    {"weekly Sunday 23:59", "2026-01-01 00:00:00", "2025-12-28 23:59:00", "2026-01-04 23:59:00"},
    {"monthly 1 00:00", "2026-01-01 00:00:00", "2026-01-01 00:00:00", "2026-02-01 00:00:00"},
    {"monthly 1 06:00", "2026-01-01 05:00:00", "2025-12-01 06:00:00", "2026-01-01 06:00:00"},
    {"monthly 28 23:00", "2026-03-01 10:00:00", "2026-02-28 23:00:00", "2026-03-28 23:00:00"},
    {"monthly 15 12:00", "2026-12-20 00:00:00", "2026-12-15 12:00:00", "2027-01-15 12:00:00"},
};

TEST(ReportPeriodTest, ScheduleDueTimes) {
  for (const TWhenCase& c : kWhenCases) {
    SCOPED_TRACE(std::string(c.when) + " at " + c.at);
    std::string error;
    const auto when = ParseScheduleWhen(c.when, &error);
    ASSERT_TRUE(when) << error;
    EXPECT_EQ(Text(when->LastDue(At(c.at))), c.lastDue);
    EXPECT_EQ(Text(when->NextDue(At(c.at))), c.nextDue);
    // The canonical text reads back as the same schedule.
    const auto again = ParseScheduleWhen(when->Text());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Text(), when->Text());
  }
  EXPECT_EQ(ParseScheduleWhen("weekly Monday 7:00"), std::nullopt);
  for (const char* bad : {"", "daily", "daily 24:00", "daily 07:60", "weekly mo 07:00", "monthly 29 07:00",
                          "monthly 0 07:00", "monthly -1 07:00", "hourly 07:00", "daily 07:00 extra"}) {
    std::string error;
    EXPECT_FALSE(ParseScheduleWhen(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_EQ(ParseScheduleWhen("Weekly FRI 18:05")->Text(), "weekly fri 18:05");
}

TEST(ReportPeriodTest, FileNames) {
  const TPeriodInterval week = PeriodInterval(TReportPeriod::kLastWeek, At("2026-03-30 07:00:00"));
  EXPECT_EQ(ScheduleFileName("Calls by extension", week, "pdf"), "Calls by extension 2026-03-23 2026-03-29.pdf");
  EXPECT_EQ(ScheduleFileName("../etc/x", week, "csv"), ".._etc_x 2026-03-23 2026-03-29.csv");
  EXPECT_EQ(ScheduleFileName("a\nb", week, "txt"), "a_b 2026-03-23 2026-03-29.txt");
}

}  // namespace
}  // namespace reports
