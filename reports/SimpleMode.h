// The simple-mode choices of the calls report and their translation to and
// from the advanced filters. Both directions lose what the other side cannot
// hold (several extensions, circuits, trunks, times of day), which is why
// the window asks before leaving advanced mode.
//
// Failures: MapTo and MapFrom report an error through unexpected as
// "MapTo: ..." / "MapFrom: ..." and return false; MapTo stops there.
#pragma once

#include <string>

#include "common/DateTime.h"
#include "reports/CallsReport.h"

namespace reports {

struct TSimpleChoices {
  enum TQuantityKind { kCharge = 0, kDuration = 1, kPulses = 2 };
  static constexpr int kMaxAtLeast = 30000;

  int report = -1;                // index in the preset list, -1 none
  common::TDateTime fromDate = 0;  // whole days
  common::TDateTime toDate = 0;
  bool pinCodeShown = false;  // "Pin code" chosen instead of "Extension"
  std::string extension;      // a code; empty: "<All>"
  std::string pinCode;        // a code; empty: "<All>"
  std::string phonePrefix;    // comma text
  std::string callType;       // comma text
  int quantity = kCharge;
  int atLeast = 0;  // position on the quantity's scale
  // The label of the charge kind: the charge column chosen in advanced mode.
  std::string chargeCaption = "Charge";

  bool operator==(const TSimpleChoices&) const = default;
};

// The dates the simple mode offers.
common::TDateTime SimpleMinDate();
common::TDateTime SimpleMaxDate();

// Simple -> advanced. advancedReport gets the simple report index.
bool MapTo(const TSimpleChoices& simple, TCallsReportFilters& filters, int& advancedReport,
           const TUnexpected& unexpected);
// Advanced -> simple (may exchange the advanced From and To when reversed).
bool MapFrom(TCallsReportFilters& filters, int advancedReport, TSimpleChoices& simple,
             const TUnexpected& unexpected);

}  // namespace reports
