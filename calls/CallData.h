// One telephone call as it travels through the system: parsed from a call
// string, priced, stored as a row of CALL, written to and read from archives.
#pragma once

#include <optional>
#include <string>

#include "common/DateTime.h"

namespace calls {

struct TCallData {
  TCallData() { Clear(); }

  // Today's date at midnight, every nullable field empty, RawString empty.
  void Clear();
  // Copies every field, emptiness and RawString included.
  void Assign(const TCallData& source) { *this = source; }
  // Exchanges the contents (value or emptiness) of Extension and Phone.
  void SwapExtensionAndPhone() { Extension.swap(Phone); }

  bool operator==(const TCallData&) const = default;

  // Storage order (the CALL insert, archives, the tool's record lines):
  // DateTime Duration Phone RawCharge Vat Extension PinCode Pulses Circuit Trunk CallType.
  common::TDateTime DateTime = 0;  // the moment the call ended
  std::optional<int> Duration;     // seconds
  std::optional<std::string> Phone;
  std::optional<std::string> Extension;
  std::optional<std::string> PinCode;
  std::optional<int> Pulses;
  std::optional<int> Circuit;
  std::optional<int> Trunk;
  std::optional<std::string> CallType;
  std::optional<double> RawCharge;  // price before tax
  std::optional<double> Vat;        // tax amount, not a rate
  std::string RawString;            // the call string, line end included
};

}  // namespace calls
