// Conditions of tariff rules: what they read from text, which calls they
// match, and how they are written back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/DateTime.h"
#include "tariff/CallCondition.h"

namespace tariff {
namespace {

using calls::TCallData;

// 2026-12-16 is a Wednesday.
TCallData CallAt(const char* dateTime) {
  // Only DateTime is set; every other field stays default. That is why conditions on phone,
  // duration, pulses, PIN code or circuit fail for cases that fill nothing.
  TCallData call;
  call.DateTime = *common::ParseDateTime(dateTime);
  return call;
}

// fill sets the call fields the condition reads before it is matched.
struct TMatchCase {
  const char* condition;
  const char* dateTime;
  std::function<void(TCallData&)> fill;
  bool matches;
};

// Leaves the call with only its date and time.
void Nothing(TCallData&) {}

// The dates chosen place 2026-12-14 on a Monday and 2026-12-20 on a Sunday, which the week masks
// rely on.
TEST(TariffCondition, Match) {
  const TMatchCase cases[] = {
      // Time windows, including one across midnight; the end is excluded.
      {"time: from 22:00 to 06:00;", "2026-12-16 23:59:00", Nothing, true},
      {"time: from 22:00 to 06:00;", "2026-12-16 05:59:00", Nothing, true},
      {"time: from 22:00 to 06:00;", "2026-12-16 06:00:00", Nothing, false},
      {"time: from 22:00 to 06:00;", "2026-12-16 22:00:00", Nothing, true},
      {"time: from 22:00 to 06:00;", "2026-12-16 12:00:00", Nothing, false},
      {"time: from 08:00 to 17:00;", "2026-12-16 16:59:59", Nothing, true},
      {"time: from 08:00 to 17:00;", "2026-12-16 07:59:59", Nothing, false},
      {"time: from 08:00 to 08:00;", "2026-12-16 03:00:00", Nothing, true},
      // Week days, Monday first.
      {"week: 0000000;", "2026-12-20 12:00:00", Nothing, true},
      {"week: 1111111;", "2026-12-20 12:00:00", Nothing, true},
      {"week: YYYYYNN;", "2026-12-16 12:00:00", Nothing, true},
      {"week: YYYYYNN;", "2026-12-19 12:00:00", Nothing, false},
      {"week: YYYYYNN;", "2026-12-20 12:00:00", Nothing, false},
      {"week: 1000000;", "2026-12-14 12:00:00", Nothing, true},
      {"week: 1000000;", "2026-12-15 12:00:00", Nothing, false},
      {"week: 0000001;", "2026-12-20 00:00:00", Nothing, true},
      {"week: 11111;", "2026-12-20 12:00:00", Nothing, true},  // too short: every day
      // Dates are month/day; invalid pairs are ignored.
      {"date: 12/25, 25/12;", "2026-12-25 12:00:00", Nothing, true},
      {"date: 12/25, 25/12;", "2026-12-12 12:00:00", Nothing, false},
      {"date: 02/29;", "2024-02-29 08:00:00", Nothing, true},
      {"date: 02/29;", "2024-03-01 08:00:00", Nothing, false},
      {"date: 13/01;", "2026-12-16 12:00:00", Nothing, true},  // no valid pair: every date
      // Ranges include both ends; a null field fails a restricting range.
      {"duration: from 60;", "2026-12-16 12:00:00", [](TCallData& c) { c.Duration = 60; }, true},
      {"duration: from 60;", "2026-12-16 12:00:00", [](TCallData& c) { c.Duration = 59; }, false},
      {"duration: from 60;", "2026-12-16 12:00:00", Nothing, false},
      {"duration: from 90 to 30;", "2026-12-16 12:00:00", [](TCallData& c) { c.Duration = 30; },
       true},
      {"duration: from 90 to 30;", "2026-12-16 12:00:00", [](TCallData& c) { c.Duration = 91; },
       false},
      {"pulses: from 10;", "2026-12-16 12:00:00", Nothing, false},
      {"pulses: from 0 to 5;", "2026-12-16 12:00:00", [](TCallData& c) { c.Pulses = 0; }, true},
      // Phone prefixes: case-sensitive; a null phone fails.
      {"phone: 00;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "0044123"; }, true},
      {"phone: 00;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "1004"; }, false},
      {"phone: 00;", "2026-12-16 12:00:00", Nothing, false},
      {"phone: AB;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "ab1"; }, false},
      {"phone: 088, 098;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "0981"; }, true},
      // Types, extensions and PIN codes: whole text, letter case ignored.
      {"type: a;", "2026-12-16 12:00:00", [](TCallData& c) { c.CallType = "A"; }, true},
      {"type: a;", "2026-12-16 12:00:00", [](TCallData& c) { c.CallType = "AB"; }, false},
      {"extension: 760, 761;", "2026-12-16 12:00:00", [](TCallData& c) { c.Extension = "761"; },
       true},
      {"pincode: 1234;", "2026-12-16 12:00:00", Nothing, false},
      {"trunk: 84, 85;", "2026-12-16 12:00:00", [](TCallData& c) { c.Trunk = 85; }, true},
      {"trunk: 84, 85;", "2026-12-16 12:00:00", [](TCallData& c) { c.Trunk = 86; }, false},
      {"circuit: 23;", "2026-12-16 12:00:00", Nothing, false},
      // Keys: letter case ignored, unknown ones ignored, the last one wins.
      {"PHONE: 00;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "123"; }, false},
      {"colour: red;", "2026-12-16 12:00:00", Nothing, true},
      {"phone: 00; phone: 359;", "2026-12-16 12:00:00", [](TCallData& c) { c.Phone = "3592"; },
       true},
      {"", "2026-12-16 12:00:00", Nothing, true},
      // Every part must hold.
      {"phone: 0; time: from 08:00 to 18:00; week: 1111100;", "2026-12-16 09:00:00",
       [](TCallData& c) { c.Phone = "02"; }, true},
      {"phone: 0; time: from 08:00 to 18:00; week: 1111100;", "2026-12-19 09:00:00",
       [](TCallData& c) { c.Phone = "02"; }, false},
  };
  // Each case parses its own condition and fills a new call.
  for (const TMatchCase& c : cases) {
    TCallData call = CallAt(c.dateTime);
    c.fill(call);
    EXPECT_EQ(TCallCondition(c.condition).Match(call), c.matches)
        << c.condition << " at " << c.dateTime;
  }
}

// 1e-11 of a day is 8.64e-4 ms. Rounded to whole milliseconds the call is at 08:00, so it falls in
// the window that starts at 08:00 and not in the one that ends there.
TEST(TariffCondition, TimeBoundsCountInWholeMilliseconds) {
  // A day fraction a hair below 08:00 is 08:00 as the call record means it.
  TCallData call = CallAt("2026-12-16 00:00:00");
  call.DateTime += 8.0 / 24.0 - 1e-11;
  EXPECT_TRUE(TCallCondition("time: from 08:00 to 09:00;").Match(call));
  EXPECT_FALSE(TCallCondition("time: from 07:00 to 08:00;").Match(call));
}

// Canonical text writes keys in a fixed order (phone, type, extension, date here), each as "  key:
// values;" ended by \r\n. It swaps reversed ranges, writes dates as MM/DD in ascending order, and
// drops unreadable values. A field that restricts nothing, such as "from 0" or an all-zero week,
// is not written at all.
TEST(TariffCondition, CanonicalText) {
  struct TCase {
    const char* text;
    const char* canonical;
  };
  const TCase cases[] = {
      {"", ""},
      {"phone:088,098 ; TYPE: 2 ,9,A;", "  phone: 088, 098;\r\n  type: 2, 9, A;\r\n"},
      {"date: 1/1; extension: 760; phone: 1;",
       "  phone: 1;\r\n  extension: 760;\r\n  date: 01/01;\r\n"},
      {"duration: from 90 to 30;", "  duration: from 30 to 90;\r\n"},
      {"duration: from 0;", ""},
      {"duration: to 5;", ""},
      {"duration: from 99999999999 to 5;", "  duration: from 0 to 5;\r\n"},
      {"pulses: from 10;", "  pulses: from 10;\r\n"},
      {"pulses: from 10 to 2147483647;", "  pulses: from 10;\r\n"},
      {"time: from 21:30 to 7:30;", "  time: from 21:30 to 07:30;\r\n"},
      {"time: from 25:00 to 06:00;", "  time: from 00:00 to 06:00;\r\n"},
      {"time: from 08:00 to 24:00;", ""},
      {"week: 0000000;", ""},
      {"week: YYYYYNN;", "  week: 1111100;\r\n"},
      {"week: t n T n t n n;", "  week: 1010100;\r\n"},
      {"date: 12/25, 25/12, 1.2, 3\\3, 2-29;", "  date: 01/02, 02/29, 03/03, 12/25;\r\n"},
      {"trunk: 84, 99999999999, 85;", "  trunk: 84, 85;\r\n"},
      {"circuit: 7 ,8;", "  circuit: 7, 8;\r\n"},
      {"pincode: 0888-1;", "  pincode: 1;\r\n"},
      {"colour: red; phone 00;", ""},
  };
  // Parsing the canonical text again must give the same fields, so writing and reading do not
  // change what a condition means.
  for (const TCase& c : cases) {
    const TCallCondition condition(c.text);
    EXPECT_EQ(condition.CanonicalText(), c.canonical) << c.text;
    // Read back, the written text means the same.
    EXPECT_EQ(TCallCondition(condition.CanonicalText()).Fields(), condition.Fields()) << c.text;
  }
}

}  // namespace
}  // namespace tariff
