/*
 * Saves and restores the calls window's layout through an ILayoutStore, keeping the window's
 * report type, mode, sheet and traffic choices apart from the filter frames' states. Reading never
 * fails. A missing, unparsable or out-of-range integer falls back to its default, and a missing
 * text reads as empty. The write and read functions of each section use the same keys, so a state
 * written by one is read back by the other.
 */
#include "reports/CallsWindowState.h"

#include <climits>

#include "reports/Formats.h"

namespace reports {

namespace {

// Two sections of the store: the window choices go under "CallsMain", and the filter frames and
// the printing text go under "Calls".
constexpr std::string_view kCallsMain = "CallsMain";
constexpr std::string_view kCalls = "Calls";

// The range check runs on the parsed long long before the narrowing cast, so huge values fall back
// instead of wrapping. For example, report_type "7" against 0..4 gives the default 0.
int ReadInt(const ILayoutStore& store, std::string_view key, int low, int high, int defaultValue) {
  const std::optional<std::string> text = store.Read(kCallsMain, key);
  if (!text) return defaultValue;
  const std::optional<long long> value = ParseInteger(*text);
  if (!value || *value < low || *value > high) return defaultValue;
  return static_cast<int>(*value);
}

// An absent key gives an empty string, which the frame's LoadState then receives.
std::string ReadText(const ILayoutStore& store, std::string_view key) {
  return store.Read(kCalls, key).value_or(std::string());
}

}  // namespace

TCallsMainState ReadCallsMain(const ILayoutStore& store) {
  TCallsMainState state;
  state.reportType = ReadInt(store, "report_type", 0, 4, 0);
  // Any integer: RestoredMode decides what an unknown mode becomes.
  state.reportMode = ReadInt(store, "report_mode", INT_MIN, INT_MAX, 0);
  state.mainSheet = ReadInt(store, "main_sheet", 0, 5, 0);
  state.extPinSheet = ReadInt(store, "ext_pin_sheet", 0, 1, 0);
  state.selectionSheet = ReadInt(store, "selection_sheet", 0, 3, 0);
  state.quantitySheet = ReadInt(store, "quantity_sheet", 0, 3, 0);
  state.trafficPeriod = ReadInt(store, "traffic_period", 0, 2, 0);
  // Only a stored 1 means true. Anything outside 0..1 falls back to 0 and so reads as false.
  state.trafficByTrunk = ReadInt(store, "traffic_by_trunk", 0, 1, 0) == 1;
  return state;
}

void WriteCallsMain(const TCallsMainState& state, ILayoutStore& store) {
  store.Write(kCallsMain, "report_type", std::to_string(state.reportType));
  store.Write(kCallsMain, "report_mode", std::to_string(state.reportMode));
  store.Write(kCallsMain, "main_sheet", std::to_string(state.mainSheet));
  store.Write(kCallsMain, "ext_pin_sheet", std::to_string(state.extPinSheet));
  store.Write(kCallsMain, "selection_sheet", std::to_string(state.selectionSheet));
  store.Write(kCallsMain, "quantity_sheet", std::to_string(state.quantitySheet));
  store.Write(kCallsMain, "traffic_period", std::to_string(state.trafficPeriod));
  // Written as "1" or "0", the only values that the read side's 0..1 range accepts.
  store.Write(kCallsMain, "traffic_by_trunk", state.trafficByTrunk ? "1" : "0");
}

// Stored modes 2 and 3 need administrator rights, or they fall back to kSimple. Any other number,
// such as -1 or 9, also gives kSimple.
TReportMode RestoredMode(int stored, bool administrator) {
  switch (stored) {
    case 0: return TReportMode::kSimple;
    case 1: return TReportMode::kAdvanced;
    case 2: return administrator ? TReportMode::kGenerator : TReportMode::kSimple;
    case 3: return administrator ? TReportMode::kArchiver : TReportMode::kSimple;
  }
  return TReportMode::kSimple;
}

// The printing text is kept beside the filter states in the same section and comes back from
// ReadFilterStates.
void WriteFilterStates(const TCallsReportFilters& filters, std::string_view printing, ILayoutStore& store) {
  store.Write(kCalls, "datetime", filters.FrameDateTime.SaveState());
  store.Write(kCalls, "count", filters.FrameCallCount.SaveState());
  store.Write(kCalls, "extension", filters.FrameExtensions.SaveState());
  store.Write(kCalls, "pin_code", filters.FramePinCodes.SaveState());
  store.Write(kCalls, "prefix", filters.FramePhonePrefix.SaveState());
  store.Write(kCalls, "call_type", filters.FrameCallType.SaveState());
  store.Write(kCalls, "circuit", filters.FrameCircuit.SaveState());
  store.Write(kCalls, "trunk", filters.FrameTrunk.SaveState());
  store.Write(kCalls, "charge", filters.FrameCharge.SaveState());
  store.Write(kCalls, "duration", filters.FrameDuration.SaveState());
  store.Write(kCalls, "pulses", filters.FramePulses.SaveState());
  store.Write(kCalls, "printing", printing);
  store.Write(kCalls, "inconsistency", filters.FrameInconsistency.SaveState());
}

std::string ReadFilterStates(const ILayoutStore& store, TCallsReportFilters& filters, common::TDateTime today) {
  // Only the date-time frame takes extra arguments, including today, which the other frames'
  // LoadState calls do not need.
  filters.FrameDateTime.LoadState(ReadText(store, "datetime"), 1.0, today);
  filters.FrameCallCount.LoadState(ReadText(store, "count"));
  filters.FrameExtensions.LoadState(ReadText(store, "extension"));
  filters.FramePinCodes.LoadState(ReadText(store, "pin_code"));
  filters.FramePhonePrefix.LoadState(ReadText(store, "prefix"));
  filters.FrameCallType.LoadState(ReadText(store, "call_type"));
  filters.FrameCircuit.LoadState(ReadText(store, "circuit"));
  filters.FrameTrunk.LoadState(ReadText(store, "trunk"));
  filters.FrameCharge.LoadState(ReadText(store, "charge"));
  filters.FrameDuration.LoadState(ReadText(store, "duration"));
  filters.FramePulses.LoadState(ReadText(store, "pulses"));
  filters.FrameInconsistency.LoadState(ReadText(store, "inconsistency"));
  // The printing text saved by WriteFilterStates, or empty when it was never written.
  return ReadText(store, "printing");
}

}  // namespace reports
