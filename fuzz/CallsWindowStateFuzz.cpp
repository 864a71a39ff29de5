// Any settings text given as the calls report window's saved state: the
// pages and modes read are ones the window has, the filters and the layout
// take what they can, and the state written from them reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "fuzz/ReportLayoutCheck.h"
#include "reports/CallsWindowState.h"

namespace {

using fuzzcheck::Require;

std::string FilterStates(const reports::TCallsReportFilters& filters, const std::string& printing) {
  reports::TIniText ini;
  reports::WriteFilterStates(filters, printing, ini);
  return ini.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const common::TDateTime today = *common::EncodeDateTime({2026, 12, 16, 0, 0, 0, 0});
  const reports::TIniText ini =
      reports::TIniText::Parse(std::string_view(reinterpret_cast<const char*>(data), size));

  const reports::TCallsMainState main = reports::ReadCallsMain(ini);
  Require(main.reportType >= 0 && main.reportType <= 3);
  Require(main.mainSheet >= 0 && main.mainSheet <= 5);
  Require(main.extPinSheet >= 0 && main.extPinSheet <= 1);
  Require(main.selectionSheet >= 0 && main.selectionSheet <= 3);
  Require(main.quantitySheet >= 0 && main.quantitySheet <= 3);
  for (bool administrator : {false, true}) {
    const reports::TReportMode mode = reports::RestoredMode(main.reportMode, administrator);
    Require(mode != reports::TReportMode::kNone);
    Require(administrator || mode == reports::TReportMode::kSimple || mode == reports::TReportMode::kAdvanced);
  }
  reports::TIniText mainAgain;
  reports::WriteCallsMain(main, mainAgain);
  Require(reports::ReadCallsMain(mainAgain) == main);

  reports::TCallsReportFilters filters;
  const std::string printing = reports::ReadFilterStates(ini, filters, today);
  const std::string states = FilterStates(filters, printing);
  reports::TCallsReportFilters again;
  const std::string printingAgain = reports::ReadFilterStates(reports::TIniText::Parse(states), again, today);
  Require(FilterStates(again, printingAgain) == states);

  reports::TReportLayoutSetup layout;
  reports::ReadLayout(ini, layout);
  fuzzcheck::CheckLayout(layout);
  fuzzcheck::CheckRoundTrip(layout);
  return 0;
}
