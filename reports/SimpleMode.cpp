/*
 * Translates between the simple-mode choices and the advanced calls filters. MapTo writes each
 * simple field into its advanced frame and switches off the frames simple mode cannot express.
 * MapFrom reads the frames into a fresh TSimpleChoices and copies it into simple only on success.
 * The helpers below each set or read one code select or one list; anything they throw is caught by
 * the Map function, prefixed with its name and passed to unexpected.
 */
#include "reports/SimpleMode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "reports/Formats.h"

namespace reports {

namespace {

// Any kind other than the three throws, which MapTo uses to reject a bad simple.quantity before it
// turns any quantity frame on.
TQuantityDoubleLimit& QuantityFilter(TCallsReportFilters& filters, int kind) {
  switch (kind) {
    case TSimpleChoices::kCharge: return filters.FrameCharge;
    case TSimpleChoices::kDuration: return filters.FrameDuration;
    case TSimpleChoices::kPulses: return filters.FramePulses;
  }
  throw std::runtime_error("TFrameSimpleModeCalls: Invalid quantity type.");
}

// An empty code leaves the select off, meaning all codes; otherwise only that code is checked, and
// a code the select does not list throws with what in the message.
void SetCodes(TExtsCodesSelect& select, const std::string& code, const char* what) {
  if (code.empty()) {
    select.SetOn(false);
    return;
  }
  select.SetOn(true);
  // One chosen code means that code's calls only, not also the calls without one.
  select.SetIncludeNull(false);
  select.SelectAll(false);
  if (!select.CheckCode(code, true)) throw std::runtime_error(std::string("unknown ") + what + " " + code);
}

// Same shape as SetCodes for comma text: everything unchecked, then the text's items added; the
// first item the list refuses is named in the exception.
void SetList(TListChoice& list, const std::string& text) {
  if (text.empty()) {
    list.SetOn(false);
    return;
  }
  list.SetOn(true);
  list.SetIncludeNull(false);
  list.CheckNone();
  const std::vector<std::string> refused = list.Add(text);
  if (!refused.empty()) throw std::runtime_error("not accepted: " + refused.front());
}

std::string ListText(const TListChoice& list) {
  if (!list.On()) return {};
  std::vector<std::string> items = list.CheckedValues();
  if (list.IncludeNull()) items.emplace_back("null");
  return JoinCommaText(items);
}

// Simple mode holds one code, so only the first checked row is kept; a select that is off, empty
// or fully checked reads as the empty code, "<All>".
std::string FirstChecked(const TExtsCodesSelect& select) {
  if (!select.On() || select.NothingSelected() || select.EverythingSelected()) return {};
  for (const TExtsCodesSelect::TRow& row : select.Rows()) {
    if (row.checked) return row.code;
  }
  return {};
}

// Within half a millisecond of a whole day: 45000.0000001 is about 0.009 ms off and counts as
// midnight.
bool Midnight(common::TDateTime value) {
  return std::fabs(value - std::round(value)) * common::kSecondsPerDay * 1000.0 < 0.5;
}

}  // namespace

common::TDateTime SimpleMinDate() { return *common::EncodeDate(2000, 1, 1); }
common::TDateTime SimpleMaxDate() { return *common::EncodeDate(3000, 1, 1); }

bool MapTo(const TSimpleChoices& simple, TCallsReportFilters& filters, int& advancedReport,
           const TUnexpected& unexpected) {
  try {
    // Time of day is dropped and both days are kept whole: 45000.7 to 45002.3 becomes the interval
    // 45000 to 45003, whose end is exclusive.
    common::TDateTime from = std::floor(simple.fromDate), to = std::floor(simple.toDate);
    if (from > to) std::swap(from, to);
    filters.FrameDateTime.SetMode(TDateTimeSelect::kComputeSpan);
    filters.FrameDateTime.SetInterval(from, to + 1);  // both days whole

    SetCodes(filters.FrameExtensions, simple.extension, "extension");
    SetCodes(filters.FramePinCodes, simple.pinCode, "PIN code");
    SetList(filters.FramePhonePrefix, simple.phonePrefix);
    SetList(filters.FrameCallType, simple.callType);
    filters.FrameCircuit.SetOn(false);
    filters.FrameTrunk.SetOn(false);

    filters.FrameCallCount.SetOn(false);
    QuantityFilter(filters, simple.quantity);  // an unknown kind is an error
    for (int kind : {TSimpleChoices::kCharge, TSimpleChoices::kDuration, TSimpleChoices::kPulses}) {
      TQuantityDoubleLimit& filter = QuantityFilter(filters, kind);
      // Only the chosen kind can be on, and only with a nonzero threshold; a threshold of 0 leaves
      // all three frames off.
      const bool on = kind == simple.quantity && simple.atLeast != 0;
      filter.SetOn(on);
      if (!on) continue;
      filter.Single().SetMode(TQuantityLimit::kAtLeast);
      filter.Single().SetPosition1(std::clamp(simple.atLeast, 0, TSimpleChoices::kMaxAtLeast));
      filter.FrameTotals().SetMode(TQuantityLimit::kAtLeast);
      filter.FrameTotals().SetPosition1(0);
    }
    advancedReport = simple.report;
    return true;
  } catch (const std::exception& error) {
    if (unexpected) unexpected(std::string("MapTo: ") + error.what());
    return false;
  }
}

bool MapFrom(TCallsReportFilters& filters, int advancedReport, TSimpleChoices& simple,
             const TUnexpected& unexpected) {
  try {
    TSimpleChoices result;
    TDateTimeSelect& interval = filters.FrameDateTime;
    if (interval.From() > interval.To()) interval.SetInterval(interval.To(), interval.From());
    // Half a millisecond is added before flooring so a time a hair before midnight counts as the
    // next day.
    common::TDateTime from = std::floor(interval.From() + 0.5 / common::kSecondsPerDay / 1000.0);
    common::TDateTime to = std::floor(interval.To() + 0.5 / common::kSecondsPerDay / 1000.0);
    // The interval's end is exclusive, so an end at midnight makes the day before the last one: To
    // 45003.0 gives toDate 45002, undoing MapTo's to + 1.
    if (Midnight(interval.To())) to -= 1;
    result.fromDate = std::clamp(from, SimpleMinDate(), SimpleMaxDate());
    result.toDate = std::clamp(to, SimpleMinDate(), SimpleMaxDate());

    result.extension = FirstChecked(filters.FrameExtensions);
    result.pinCode = FirstChecked(filters.FramePinCodes);
    result.phonePrefix = ListText(filters.FramePhonePrefix);
    result.callType = ListText(filters.FrameCallType);

    // The first kind, in the order charge, duration, pulses, whose frame is on with an at-least
    // limit wins; with none, simple mode shows charge with no threshold.
    bool found = false;
    for (int kind : {TSimpleChoices::kCharge, TSimpleChoices::kDuration, TSimpleChoices::kPulses}) {
      const TQuantityDoubleLimit& filter = QuantityFilter(filters, kind);
      if (filter.On() && filter.Single().Mode() == TQuantityLimit::kAtLeast) {
        result.quantity = kind;
        result.atLeast = std::clamp(filter.Single().Position1(), 0, TSimpleChoices::kMaxAtLeast);
        found = true;
        break;
      }
    }
    if (!found) {
      result.quantity = TSimpleChoices::kCharge;
      result.atLeast = 0;
    }
    result.report = advancedReport;
    result.pinCodeShown = !result.pinCode.empty();
    static const char* const kCaptions[] = {"Raw charge", "VAT", "Charge"};
    result.chargeCaption = kCaptions[std::clamp(filters.FrameCharge.ChargeField(), 0, 2)];
    simple = std::move(result);
    return true;
  } catch (const std::exception& error) {
    if (unexpected) unexpected(std::string("MapFrom: ") + error.what());
    return false;
  }
}

}  // namespace reports
