/*
 * Converts a call to and from its one-line text form. FormatCallRecord writes the eleven fields in
 * storage order through the Append helpers, with \N for an absent field. ParseCallRecord counts
 * and cuts the line into eleven views and reads each through a Read helper that maps \N back to
 * absent. Numbers use to_chars and from_chars, so they do not depend on the locale and read back
 * as the same value.
 */
#include "calls/CallRecordText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace calls {

namespace {

constexpr std::string_view kNull = "\\N";

// Indexed like the parsed fields; used only to name the first bad field in an error.
constexpr const char* kFieldNames[kStoredFieldCount] = {
    "DATETIME", "DURATION", "TEL_NUMBER", "RAW_CHARGE", "VAT",      "EXT_CODE",
    "PIN_CODE", "PULSES",   "CIRCUIT",    "TRUNK",      "CALL_TYPE"};

void AppendText(std::string& out, const std::optional<std::string>& value) {
  out += value ? std::string_view(*value) : kNull;
}

void AppendInt(std::string& out, const std::optional<int>& value) {
  out += value ? std::to_string(*value) : std::string(kNull);
}

void AppendReal(std::string& out, const std::optional<double>& value) {
  out += value ? FormatNumber(*value) : std::string(kNull);
}

// Besides \N, only a whole decimal int is accepted. "12x", "+5", an empty field or an out-of-range
// number fails and leaves out unchanged.
bool ReadInt(std::string_view text, std::optional<int>& out) {
  if (text == kNull) {
    out.reset();
    return true;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  out = value;
  return true;
}

bool ReadReal(std::string_view text, std::optional<double>& out) {
  if (text == kNull) {
    out.reset();
    return true;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads inf and nan spellings; isfinite rejects them, and an out-of-range value
  // fails through ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
      !std::isfinite(value)) {
    return false;
  }
  out = value;
  return true;
}

// Never fails: any other text, the empty one included, becomes a present value.
void ReadText(std::string_view text, std::optional<std::string>& out) {
  if (text == kNull) {
    out.reset();
  } else {
    out = std::string(text);
  }
}

}  // namespace

// to_chars with no format picks the shortest form that reads back exactly, e.g. 2.5 gives "2.5"
// and 1e20 gives "1e+20".
std::string FormatNumber(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string FormatCallRecord(const TCallData& call) {
  std::string out = common::FormatDateTime(call.DateTime);
  out += '\t';
  AppendInt(out, call.Duration);
  out += '\t';
  AppendText(out, call.Phone);
  out += '\t';
  AppendReal(out, call.RawCharge);
  out += '\t';
  AppendReal(out, call.Vat);
  out += '\t';
  AppendText(out, call.Extension);
  out += '\t';
  AppendText(out, call.PinCode);
  out += '\t';
  AppendInt(out, call.Pulses);
  out += '\t';
  AppendInt(out, call.Circuit);
  out += '\t';
  AppendInt(out, call.Trunk);
  out += '\t';
  AppendText(out, call.CallType);
  return out;
}

std::optional<TCallData> ParseCallRecord(std::string_view line, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<TCallData> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Counted before they are cut: a line of millions of tabs costs no memory.
  const auto found = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
  // For example, 9 tabs make 10 fields and the error reports found 10.
  if (found != kStoredFieldCount) {
    return fail("expected " + std::to_string(kStoredFieldCount) + " tab-separated fields, found " +
                std::to_string(found));
  }
  std::array<std::string_view, kStoredFieldCount> fields;
  // For the last field, find returns npos, which substr takes as the rest of the line. The start
  // computed after it is never used.
  for (std::size_t i = 0, start = 0; i < fields.size(); ++i) {
    const std::size_t tab = line.find('\t', start);
    fields[i] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    start = tab + 1;
  }
  TCallData call;
  auto dateTime = common::ParseDateTime(fields[0]);
  if (!dateTime) return fail("bad DATETIME: " + std::string(fields[0]));
  call.DateTime = *dateTime;
  bool ok = true;
  int bad = -1;
  // Every field is still read after a failure; bad keeps only the first failing index, so the
  // message names the leftmost bad numeric field.
  auto check = [&](bool result, int index) {
    if (!result && ok) {
      ok = false;
      bad = index;
    }
  };
  check(ReadInt(fields[1], call.Duration), 1);
  ReadText(fields[2], call.Phone);
  check(ReadReal(fields[3], call.RawCharge), 3);
  check(ReadReal(fields[4], call.Vat), 4);
  ReadText(fields[5], call.Extension);
  ReadText(fields[6], call.PinCode);
  check(ReadInt(fields[7], call.Pulses), 7);
  check(ReadInt(fields[8], call.Circuit), 8);
  check(ReadInt(fields[9], call.Trunk), 9);
  ReadText(fields[10], call.CallType);
  // For example, a Duration of "x" gives "bad DURATION: x".
  if (!ok) return fail(std::string("bad ") + kFieldNames[bad] + ": " + std::string(fields[bad]));
  return call;
}

}  // namespace calls
