// The calls report window's state between openings, kept in the settings
// store: the mode and report type with the selected filter pages
// ("CallsMain") and every filter's state string ("Calls"). The layout
// sections go through ReadLayout/WriteLayout of the presets.
//
// Reading never fails: a missing, non-numeric or out-of-range value takes
// its default, a damaged state string gives that filter its defaults.
#pragma once

#include <string>

#include "common/DateTime.h"
#include "reports/ReportSetup.h"
#include "reports/ReportPreset.h"

namespace reports {

// The faces of the report window. kNone: before the first one is shown.
enum class TReportMode { kSimple = 0, kAdvanced = 1, kGenerator = 2, kArchiver = 3, kNone = 4 };

struct TCallsMainState {
  int reportType = 0;  // 0 details, 1 totals, 2 inconsistencies, 3 none selected
  int reportMode = 0;  // TReportMode, as stored
  int mainSheet = 0;   // "&Report", "&Interval", "&Extension && Pin code", "&Selection", "&Quantities", "&Printing"
  int extPinSheet = 0;     // 0 extension, 1 PIN code
  int selectionSheet = 0;  // phone, call type, circuit, trunk
  int quantitySheet = 0;   // call count, charge, duration, pulses
  int trafficPeriod = 0;   // TTrafficPeriod, as stored: 0 hour, 1 day, 2 hour of the day
  bool trafficByTrunk = false;

  bool operator==(const TCallsMainState&) const = default;
};

TCallsMainState ReadCallsMain(const ILayoutStore& store);
void WriteCallsMain(const TCallsMainState& state, ILayoutStore& store);

// The mode a window opens in: generator and archiver only for administrators;
// anything unknown gives simple mode.
TReportMode RestoredMode(int stored, bool administrator);

// "Calls": the filters' state strings and the print options (printing).
void WriteFilterStates(const TCallsReportFilters& filters, std::string_view printing, ILayoutStore& store);
// The interval is restored at most one day long, ending at its saved To
// (today when there is none). Returns the stored print options.
std::string ReadFilterStates(const ILayoutStore& store, TCallsReportFilters& filters, common::TDateTime today);

}  // namespace reports
