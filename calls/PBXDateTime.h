// The 13-character clock stamps some PBXs interleave with their call lines:
// "hh:nn dd/mm" and two characters not examined (normally the line end).
#pragma once

#include <cstddef>
#include <string_view>

#include "common/DateTime.h"

namespace calls {

class TPBXDateTime {
 public:
  // StampTime starts as the computer's current local date-time.
  TPBXDateTime();

  // Reads a stamp at the 1-based position. On success sets StampTime (in the
  // computer's current year, seconds 0), advances the position by 13 and
  // returns true; otherwise changes nothing and returns false.
  bool ParseStamp(std::string_view text, std::size_t& position);

  // The last stamp parsed successfully.
  common::TDateTime StampTime;
};

// Characters of one stamp.
constexpr std::size_t kPBXStampLength = 13;

// Whether a stamp could begin where at(0) is: its separators stand at their
// places. ParseStamp fails wherever this does.
template <class TAt>
bool HasStampShape(const TAt& at) {
  return at(2) == ':' && at(5) == ' ' && at(8) == '/';
}

}  // namespace calls
