/*
 * Reads a PBX clock stamp into a date-time by checking the room left and the separators, reading
 * four two-digit fields, and adding the computer's current year.
 */
#include "calls/PBXDateTime.h"

#include "calls/CallStringScan.h"
#include "common/Clock.h"

namespace calls {

namespace {

bool ReadPair(std::string_view text, std::size_t offset, int& value) {
  long long number = 0;
  // Exactly two characters go to ReadInteger, so "7:" at the hour fails unless ReadInteger accepts
  // it.
  if (!ReadInteger(text.substr(offset, 2), number)) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

TPBXDateTime::TPBXDateTime() : StampTime(common::Now()) {}

bool TPBXDateTime::ParseStamp(std::string_view text, std::size_t& position) {
  // The position is 1-based, so 0 is rejected and position - 1 is the offset; with 20 characters,
  // position 8 leaves exactly 13.
  if (position == 0 || position - 1 > text.size() ||
      text.size() - (position - 1) < kPBXStampLength) {
    return false;
  }
  const std::string_view stamp = text.substr(position - 1, kPBXStampLength);
  if (!HasStampShape([&](std::size_t i) { return stamp[i]; })) return false;
  common::TDateTimeParts parts;
  if (!ReadPair(stamp, 0, parts.hour) || !ReadPair(stamp, 3, parts.minute) ||
      !ReadPair(stamp, 6, parts.day) || !ReadPair(stamp, 9, parts.month)) {
    return false;
  }
  parts.year = common::CurrentYear();
  parts.second = 0;
  parts.msec = 0;
  const auto value = common::EncodeDateTime(parts);
  // When EncodeDateTime gives no value, StampTime and position stay unchanged.
  if (!value) return false;
  StampTime = *value;
  position += kPBXStampLength;
  return true;
}

}  // namespace calls
