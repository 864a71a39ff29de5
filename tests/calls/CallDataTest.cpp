/*
 * Checks TCallData's default state and its copy and swap rules, then the tab-separated record
 * text. FormatCallRecord and ParseCallRecord must round-trip a call, and a parse error names the
 * field that failed. The fixed clock makes "today" predictable.
 */
#include "calls/CallData.h"

#include <gtest/gtest.h>

#include "calls/CallRecordText.h"
#include "common/Clock.h"

namespace calls {
namespace {

TEST(CallDataTest, FreshRecordIsTodayAtMidnightWithEveryFieldEmpty) {
  common::TFixedClock clock(*common::EncodeDateTime({2026, 5, 7, 15, 4, 3, 0}));
  common::TScopedClock scope(clock);
  TCallData call;
  // A new record takes today's date with the time of day dropped, not the current time.
  EXPECT_EQ(call.DateTime, *common::EncodeDate(2026, 5, 7));
  // A constructed record equals a cleared one, so the constructor and Clear agree on every field.
  EXPECT_EQ(call, [] {
    TCallData empty;
    empty.Clear();
    return empty;
  }());
  EXPECT_FALSE(call.Duration || call.Phone || call.Extension || call.PinCode || call.Pulses ||
               call.Circuit || call.Trunk || call.CallType || call.RawCharge || call.Vat);
  EXPECT_TRUE(call.RawString.empty());
}

TEST(CallDataTest, AssignKeepsEmptinessAndSwapMovesEmptiness) {
  TCallData source;
  source.Phone = "0888123456";
  source.Duration.reset();
  source.RawString = "raw\r\n";
  TCallData target;
  target.Duration = 0;
  // Assign copies absence too: the target's Duration of 0 becomes empty, and RawString is copied
  // with its CR LF.
  target.Assign(source);
  EXPECT_FALSE(target.Duration.has_value());
  EXPECT_EQ(target.RawString, "raw\r\n");

  TCallData call;
  call.Extension = "123";
  // The swap also moves emptiness: the empty Phone becomes an empty Extension.
  call.SwapExtensionAndPhone();
  EXPECT_FALSE(call.Extension.has_value());
  EXPECT_EQ(call.Phone, "123");
}

TEST(CallRecordTextTest, RoundTripsInStorageOrder) {
  TCallData call;
  call.DateTime = *common::EncodeDateTime({2024, 2, 29, 23, 5, 9, 0});
  call.Duration = 75;
  call.Phone = "0035929";
  call.RawCharge = 0.1;
  call.Vat = 0.02;
  call.Extension = "201";
  call.Trunk = 3;
  call.CallType = "";
  const std::string line = FormatCallRecord(call);
  // Absent fields are written as \N, while the empty CallType becomes an empty last field after
  // the final tab, so an empty value and a missing one read back differently.
  EXPECT_EQ(line, "2024-02-29 23:05:09\t75\t0035929\t0.1\t0.02\t201\t\\N\t\\N\t\\N\t3\t");
  auto back = ParseCallRecord(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, call);
}

TEST(CallRecordTextTest, MalformedLinesSayWhichField) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"2024-02-29 23:05:09\t75", "expected 11 tab-separated fields, found 2"},
      {"2024-02-30 23:05:09\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N", "bad DATETIME"},
      {"2024-02-29 23:05:09\t7x\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N", "bad DURATION: 7x"},
      {"2024-02-29 23:05:09\t\\N\t\\N\tnan\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N", "bad RAW_CHARGE"},
      {"2024-02-29 23:05:09\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\t\\N", "bad TRUNK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_FALSE(ParseCallRecord(c.line, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace calls
