// The simple-mode choices translated to the advanced filters and back: each
// choice survives the round trip, and the lossy cases lose what they should.
#include <gtest/gtest.h>

#include "reports/Formats.h"
#include "reports/SimpleMode.h"

namespace reports {
namespace {

// Dates are built through the library's encoder, so they compare equal to the dates the mapping
// produces.
common::TDateTime Date(int y, int m, int d) { return *common::EncodeDate(y, m, d); }

TCallsReportFilters Filters(std::vector<std::string>* unexpected = nullptr) {
  // When a vector is given, every diagnostic the filters report lands in it; the round-trip test
  // expects none.
  TCallsReportFilters filters([unexpected](std::string_view d) {
    if (unexpected) unexpected->emplace_back(d);
  });
  // Extensions 101, 105 and 110, spread over groups A and B, and PIN codes 9001 and 9002 form the
  // directory that simple-mode choices are checked against.
  filters.FrameExtensions.SetDirectory({"A", "B"}, {{"101", "Bob", "A"}, {"105", "Eve", "B"}, {"110", "Ann", "A"}});
  filters.FramePinCodes.SetDirectory({"A"}, {{"9001", "Pat", "A"}, {"9002", "Quinn", "A"}});
  return filters;
}

TSimpleChoices Base() {
  TSimpleChoices simple;
  // A five-day span from 1 to 5 March 2024, with every other choice at its default.
  simple.fromDate = Date(2024, 3, 1);
  simple.toDate = Date(2024, 3, 5);
  return simple;
}

TEST(SimpleModeTest, EachChoiceComesBackFromTheAdvancedFilters) {
  std::vector<std::pair<const char*, TSimpleChoices>> cases;
  cases.emplace_back("defaults", Base());
  // Copies the base choices, changes one field and keeps the result under its name, so each case
  // differs from the defaults in one way only.
  auto with = [&](const char* name, auto change) {
    TSimpleChoices simple = Base();
    change(simple);
    cases.emplace_back(name, simple);
  };
  with("one day", [](TSimpleChoices& s) { s.toDate = s.fromDate; });
  with("report", [](TSimpleChoices& s) { s.report = 2; });
  with("extension", [](TSimpleChoices& s) { s.extension = "105"; });
  with("PIN code", [](TSimpleChoices& s) { s.pinCode = "9002"; s.pinCodeShown = true; });
  with("prefixes", [](TSimpleChoices& s) { s.phonePrefix = "0359,021"; });
  with("prefix and null", [](TSimpleChoices& s) { s.phonePrefix = "0359,null"; });
  // A quoted value with a comma inside must come back exactly as written.
  with("call types", [](TSimpleChoices& s) { s.callType = "L,\"a,b\""; });
  with("charge", [](TSimpleChoices& s) { s.atLeast = 120; });
  with("duration", [](TSimpleChoices& s) { s.quantity = TSimpleChoices::kDuration; s.atLeast = 300; });
  with("pulses", [](TSimpleChoices& s) { s.quantity = TSimpleChoices::kPulses; s.atLeast = 30000; });
  with("latest", [](TSimpleChoices& s) { s.fromDate = s.toDate = SimpleMaxDate(); });
  for (const auto& [name, simple] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::string> unexpected;
    TCallsReportFilters filters = Filters(&unexpected);
    // Starts at -5, which is no report, so a round trip only passes if `MapTo` writes the report
    // number.
    int report = -5;
    ASSERT_TRUE(MapTo(simple, filters, report, {}));
    TSimpleChoices back;
    ASSERT_TRUE(MapFrom(filters, report, back, {}));
    EXPECT_EQ(back.fromDate, simple.fromDate);
    EXPECT_EQ(back.toDate, simple.toDate);
    EXPECT_EQ(back.report, simple.report);
    EXPECT_EQ(back.extension, simple.extension);
    EXPECT_EQ(back.pinCode, simple.pinCode);
    EXPECT_EQ(back.pinCodeShown, simple.pinCodeShown);
    EXPECT_EQ(back.phonePrefix, simple.phonePrefix);
    EXPECT_EQ(back.callType, simple.callType);
    EXPECT_EQ(back.quantity, simple.quantity);
    EXPECT_EQ(back.atLeast, simple.atLeast);
    EXPECT_TRUE(unexpected.empty());
  }
}

TEST(SimpleModeTest, MapToSetsTheAdvancedFilters) {
  TCallsReportFilters filters = Filters();
  filters.FrameCircuit.SetOn(true);
  filters.FrameCallCount.SetOn(true);
  filters.FrameCharge.SetOn(true);
  filters.FrameExtensions.SetIncludeNull(true);
  TSimpleChoices simple = Base();
  // The "to" date now comes before the "from" date.
  std::swap(simple.fromDate, simple.toDate);  // reversed: exchanged first
  simple.extension = "101";
  simple.phonePrefix = "0359,null";
  simple.quantity = TSimpleChoices::kDuration;
  // `atLeast` holds a position on the scale, not seconds; this position is the one that becomes
  // "DURATION >= 300" below.
  simple.atLeast = ValueToPosition(TScaleKind::kTimeSpan, 300);
  int report = 0;
  ASSERT_TRUE(MapTo(simple, filters, report, {}));
  EXPECT_EQ(filters.FrameDateTime.From(), Date(2024, 3, 1));
  // The span ends at the midnight after the last chosen day: 5 March inclusive becomes 6 March
  // 00:00.
  EXPECT_EQ(filters.FrameDateTime.To(), Date(2024, 3, 6));
  EXPECT_EQ(filters.FrameDateTime.Mode(), TDateTimeSelect::kComputeSpan);
  EXPECT_EQ(filters.FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101"}));
  EXPECT_FALSE(filters.FrameExtensions.IncludeNull());  // 101's calls only, not those without an extension
  EXPECT_FALSE(filters.FramePinCodes.On());
  EXPECT_TRUE(filters.FramePhonePrefix.IncludeNull());
  EXPECT_EQ(filters.FramePhonePrefix.CheckedValues(), (std::vector<std::string>{"0359"}));
  // Frames that simple mode has no choice for are switched off, whatever they were before.
  EXPECT_FALSE(filters.FrameCircuit.On());
  EXPECT_FALSE(filters.FrameCallCount.On());
  EXPECT_FALSE(filters.FrameCharge.On());
  EXPECT_TRUE(filters.FrameDuration.On());
  EXPECT_EQ(filters.FrameDuration.GetCondition(), "DURATION >= 300");

  // Position 0 switches every quantity filter off.
  simple.atLeast = 0;
  ASSERT_TRUE(MapTo(simple, filters, report, {}));
  EXPECT_FALSE(filters.FrameDuration.On());

  // An unknown code or kind stops the translation with its reason.
  std::vector<std::string> unexpected;
  simple.extension = "999";
  // An extension missing from the directory (101, 105, 110) stops the mapping with a diagnostic
  // naming it.
  EXPECT_FALSE(MapTo(simple, filters, report, [&](std::string_view d) { unexpected.emplace_back(d); }));
  simple.extension.clear();
  // 7 is none of the quantity kinds, so `MapTo` fails and reports an invalid quantity type.
  simple.quantity = 7;
  EXPECT_FALSE(MapTo(simple, filters, report, [&](std::string_view d) { unexpected.emplace_back(d); }));
  EXPECT_EQ(unexpected, (std::vector<std::string>{"MapTo: unknown extension 999",
                                                  "MapTo: TFrameSimpleModeCalls: Invalid quantity type."}));
}

TEST(SimpleModeTest, MapFromLosesWhatSimpleModeCannotShow) {
  TCallsReportFilters filters = Filters();
  // To at 13:00 shows that day; at 00:00 the day before.
  filters.FrameDateTime.SetInterval(Date(2024, 3, 1) + 0.25, Date(2024, 3, 5) + 13.0 / 24);
  TSimpleChoices simple;
  ASSERT_TRUE(MapFrom(filters, 1, simple, {}));
  EXPECT_EQ(simple.fromDate, Date(2024, 3, 1));
  EXPECT_EQ(simple.toDate, Date(2024, 3, 5));
  filters.FrameDateTime.SetInterval(Date(2024, 3, 5), Date(2024, 3, 1));  // reversed
  ASSERT_TRUE(MapFrom(filters, 1, simple, {}));
  // `MapFrom` puts the reversed interval back in order in the filters themselves; the "to" end,
  // midnight of 5 March, then shows as 4 March.
  EXPECT_EQ(filters.FrameDateTime.From(), Date(2024, 3, 1));
  EXPECT_EQ(simple.toDate, Date(2024, 3, 4));

  // Two extensions checked: the first is shown, and going back checks only it.
  filters.FrameExtensions.SetOn(true);
  filters.FrameExtensions.SelectAll(false);
  filters.FrameExtensions.CheckCode("105", true);
  // 105 is checked first, yet 101 is the one shown, so "first" follows the codes' order and not
  // the order in which they were checked.
  filters.FrameExtensions.CheckCode("101", true);
  // Every extension checked reads as "<All>".
  filters.FramePinCodes.SetOn(true);
  filters.FramePinCodes.SelectAll(true);
  // Charge "between" is not "at least": the later duration filter is taken.
  filters.FrameCharge.SetOn(true);
  filters.FrameCharge.Single().SetMode(TQuantityLimit::kBetween);
  // Charge field 1 is what gives the caption "VAT".
  filters.FrameCharge.SetChargeField(1);
  filters.FrameDuration.SetOn(true);
  filters.FrameDuration.Single().SetPosition1(40);
  // Trunk has no simple-mode choice, so it is dropped when going back.
  filters.FrameTrunk.SetOn(true);
  ASSERT_TRUE(MapFrom(filters, 1, simple, {}));
  EXPECT_EQ(simple.extension, "101");
  EXPECT_EQ(simple.pinCode, "");
  EXPECT_FALSE(simple.pinCodeShown);
  EXPECT_EQ(simple.quantity, TSimpleChoices::kDuration);
  EXPECT_EQ(simple.atLeast, 40);
  EXPECT_EQ(simple.chargeCaption, "VAT");
  int report = 0;
  ASSERT_TRUE(MapTo(simple, filters, report, {}));
  EXPECT_EQ(filters.FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101"}));
  EXPECT_FALSE(filters.FrameTrunk.On());
  EXPECT_FALSE(filters.FrameCharge.On());

  // Nothing found: charge at 0.
  filters.FrameDuration.SetOn(false);
  // With no "at least" filter left, the quantity falls back to charge at position 0.
  ASSERT_TRUE(MapFrom(filters, 1, simple, {}));
  EXPECT_EQ(simple.quantity, TSimpleChoices::kCharge);
  EXPECT_EQ(simple.atLeast, 0);
}

}  // namespace
}  // namespace reports
