/*
 * Checks how TPBXDateTime takes its time. A new one reads the current moment from the installed
 * clock. ParseStamp reads an "hh:mm dd/mm" stamp followed by two more bytes at a 1-based position,
 * and dates it in the clock's current year. A successful parse sets StampTime and moves the
 * position past the 13 bytes; a failed one leaves both as they were. TFixedClock and TScopedClock
 * pin the current moment for each case.
 */
#include "calls/PBXDateTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/Clock.h"

namespace calls {
namespace {

// Dereferences the encoding's result without a check, so every call here passes a real date.
common::TDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  return *common::EncodeDateTime({year, month, day, hour, minute, second, 0});
}

TEST(PBXDateTimeTest, StartsAtTheCurrentMoment) {
  common::TFixedClock clock(At(2024, 6, 15, 10, 20, 30));
  common::TScopedClock scope(clock);
  EXPECT_EQ(TPBXDateTime().StampTime, At(2024, 6, 15, 10, 20, 30));
}

TEST(PBXDateTimeTest, ReadsStampsInTheCurrentYear) {
  struct TCase {
    int currentYear;
    std::string text;
    std::size_t position;
    std::optional<common::TDateTime> stamp;  // empty: not a stamp
  };
  const TCase cases[] = {
      {2024, "08:05 17/03\r\n", 1, At(2024, 3, 17, 8, 5)},
      {2024, "08:05 17/03\r", 1, std::nullopt},
      {2024, "xx08:05 17/03\r\n", 3, At(2024, 3, 17, 8, 5)},
      {2024, "xx08:05 17/03\r\n", 1, std::nullopt},
      {2024, "xx08:05 17/03\r", 3, std::nullopt},
      {2024, "08:05 17/03??", 1, At(2024, 3, 17, 8, 5)},
      {2024, "23:59 31/12\r\n", 1, At(2024, 12, 31, 23, 59)},
      {2024, "00:00 01/01\r\n", 1, At(2024, 1, 1, 0, 0)},
      {2024, " 8:05 17/ 3\r\n", 1, At(2024, 3, 17, 8, 5)},
      {2024, "24:00 01/01\r\n", 1, std::nullopt},
      {2024, "12:60 01/01\r\n", 1, std::nullopt},
      {2024, "10:00 00/05\r\n", 1, std::nullopt},
      {2024, "10:00 31/04\r\n", 1, std::nullopt},
      {2024, "10:00 01/13\r\n", 1, std::nullopt},
      {2024, "10:00 29/02\r\n", 1, At(2024, 2, 29, 10, 0)},
      {2023, "10:00 29/02\r\n", 1, std::nullopt},
      {2024, "-1:00 01/01\r\n", 1, std::nullopt},
      {2024, "0a:05 17/03\r\n", 1, std::nullopt},
      {2024, "08 :5 17/03\r\n", 1, std::nullopt},
      {2024, "08-05 17/03\r\n", 1, std::nullopt},
      {2024, "08:05_17/03\r\n", 1, std::nullopt},
      {2024, "08:05 17-03\r\n", 1, std::nullopt},
      {2024, "08:05 17/03\r\n", 0, std::nullopt},
      {2024, "08:05 17/03\r\n", 15, std::nullopt},
  };
  // A value far from every expected stamp, so a failed parse is seen to leave StampTime untouched.
  const common::TDateTime before = At(2000, 1, 1, 0, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentYear) + " \"" + c.text + "\" at " +
                 std::to_string(c.position));
    common::TFixedClock clock(At(c.currentYear, 6, 15, 10, 20, 30));
    common::TScopedClock scope(clock);
    TPBXDateTime stamp;
    stamp.StampTime = before;
    std::size_t position = c.position;
    EXPECT_EQ(stamp.ParseStamp(c.text, position), c.stamp.has_value());
    EXPECT_EQ(stamp.StampTime, c.stamp.value_or(before));
    // On success the position moves on by 13, for example from 3 to 16 for the text with the "xx"
    // prefix.
    EXPECT_EQ(position, c.stamp ? c.position + 13 : c.position);
  }
}

// At 00:02 on 1 January 2025 a stamp of 23:59 31/12 gets the clock's year, 2025, not the year just
// ended.
TEST(PBXDateTimeTest, StampOfTheOldYearReceivedInTheNewOneIsDatedInTheNewYear) {
  common::TFixedClock clock(At(2025, 1, 1, 0, 2, 0));
  common::TScopedClock scope(clock);
  TPBXDateTime stamp;
  std::size_t position = 1;
  ASSERT_TRUE(stamp.ParseStamp("23:59 31/12\r\n", position));
  EXPECT_EQ(stamp.StampTime, At(2025, 12, 31, 23, 59));
}

}  // namespace
}  // namespace calls
