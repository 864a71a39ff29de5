#include "common/DateTime.h"

#include <gtest/gtest.h>

#include "common/Clock.h"

namespace common {
namespace {

TEST(DateTimeTest, KnownDayNumbers) {
  struct Case {
    int y, m, d;
    double day;
  } cases[] = {{1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},
               {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2026, 12, 16, 46372}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day);
    const auto parts = DecodeDateTime(c.day);
    EXPECT_EQ(parts.year, c.y);
    EXPECT_EQ(parts.month, c.m);
    EXPECT_EQ(parts.day, c.d);
  }
}

TEST(DateTimeTest, InvalidPartsAreRefused) {
  EXPECT_FALSE(EncodeDate(2023, 2, 29));
  EXPECT_TRUE(EncodeDate(2024, 2, 29));
  EXPECT_FALSE(EncodeDate(1900, 2, 29));
  EXPECT_FALSE(EncodeDate(2024, 4, 31));
  EXPECT_FALSE(EncodeDate(2024, 13, 1));
  EXPECT_FALSE(EncodeTime(24, 0, 0));
  EXPECT_FALSE(EncodeTime(12, 60, 0));
  EXPECT_FALSE(ParseDateTime("2024-02-30 10:00:00"));
  EXPECT_FALSE(ParseDateTime("2024-02-01 10:00"));
  EXPECT_FALSE(ParseDateTime("2024-0x-01"));
}

TEST(DateTimeTest, TimeOfDayRoundsToTheMillisecondAndCarries) {
  const double noonish = *EncodeDateTime({2024, 3, 5, 12, 34, 56, 0});
  EXPECT_EQ(FormatDateTime(noonish), "2024-03-05 12:34:56");
  // Accumulated seconds lose precision; decoding must still give whole seconds.
  double sum = *EncodeDate(2024, 3, 5);
  for (int i = 0; i < 3599; ++i) sum += kOneSecond;
  EXPECT_EQ(FormatDateTime(sum), "2024-03-05 00:59:59");
  const double almostMidnight = *EncodeDate(2024, 3, 5) + (kSecondsPerDay - 0.0001) / kSecondsPerDay;
  EXPECT_EQ(FormatDateTime(almostMidnight), "2024-03-06 00:00:00");
  EXPECT_EQ(ParseDateTime("2024-03-05 12:34:56"), noonish);
}

TEST(DateTimeTest, DayOfWeekStartsOnSunday) {
  EXPECT_EQ(DayOfWeek(*EncodeDate(2026, 12, 13)), 1);  // a Sunday
  EXPECT_EQ(DayOfWeek(*EncodeDate(2026, 12, 16) + 0.9), 4);
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
}

TEST(DateTimeTest, NonFiniteValuesDecodeWithoutFault) {
  EXPECT_NO_THROW(DecodeDateTime(1e300));
  EXPECT_NO_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ClockTest, ScopedClockPinsNowAndRestores) {
  const double pinned = *EncodeDateTime({2023, 12, 31, 23, 59, 30, 0});
  {
    TFixedClock fixed(pinned);
    TScopedClock scope(fixed);
    EXPECT_EQ(Now(), pinned);
    EXPECT_EQ(CurrentYear(), 2023);
    fixed.Advance(60);
    EXPECT_EQ(CurrentYear(), 2024);
    EXPECT_EQ(Today(), *EncodeDate(2024, 1, 1));
  }
  EXPECT_GT(CurrentYear(), 2023);
}

TEST(ClockTest, LocalUnixRoundTrip) {
  const long long t = 1700000000;
  EXPECT_EQ(ToUnixLocal(FromUnixLocal(t)), t);
}

}  // namespace
}  // namespace common
