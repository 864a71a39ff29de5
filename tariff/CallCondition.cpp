/*
 * Reads the key and value entries of a call condition text into TConditionFields, tests call
 * records against those fields, and writes the fields back as canonical text. Keys are compared
 * ignoring ASCII case, and unknown keys are skipped. A list or range left empty accepts any call.
 * Match runs the field tests first and only then the clock, weekday and date tests. Those last
 * tests read the call time through a TCallMoment, which decodes the time once and caches it.
 * CanonicalText writes nothing for a field that accepts anything.
 */
#include "tariff/CallCondition.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/DateTime.h"
#include "tariff/TariffRegex.h"
#include "tariff/TariffSyntax.h"

namespace tariff {

namespace {

// "from N" with an optional "to M". When there is no "to", group 3 reads as no number and
// ReadRange uses kNoUpperLimit.
const TRegex& RangePattern() {
  static const TRegex pattern(R"(from\s*(\d+)(\s*to\s*(\d+))?)");
  return pattern;
}

// Hours and minutes of one or two digits each; groups 1 and 2 are the start, groups 3 and 4 the
// end.
const TRegex& TimePattern() {
  static const TRegex pattern(R"(from\s*(\d\d?):(\d\d?)\s*to\s*(\d\d?):(\d\d?))");
  return pattern;
}

// Seven word characters, one per day, Monday first, with optional whitespace between them.
const TRegex& WeekPattern() {
  static const TRegex pattern(R"((\w)\s*(\w)\s*(\w)\s*(\w)\s*(\w)\s*(\w)\s*(\w))");
  return pattern;
}

const TRegex& DatePattern() {
  static const TRegex pattern(R"((\d\d?)[\-\.\\/](\d\d?)\s*,\s*)");
  return pattern;
}

// Digits that do not fit an int read as "not a number".
std::optional<int> ToInt(std::string_view digits) {
  int value = 0;
  // from_chars rejects text with trailing characters and values that overflow an int, so
  // "99999999999" gives no value.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; other bytes are kept as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<int> ReadIntegers(std::string_view value) {
  std::vector<int> numbers;
  // A number too large for an int cannot equal any trunk or circuit.
  for (const std::string& entry : IntegerEntries(value)) {
    if (auto number = ToInt(entry)) numbers.push_back(*number);
  }
  return numbers;
}

TIntRange ReadRange(std::string_view value) {
  TIntRange range;
  auto match = RangePattern().Search(value);
  if (!match) return range;
  // An overflowing start becomes 0. Example: "from 10 to 5" is swapped to 5..10, and "from 7"
  // gives 7..kNoUpperLimit.
  range.From = ToInt(match->Text(value, 1)).value_or(0);
  range.To = ToInt(match->Text(value, 3)).value_or(kNoUpperLimit);
  if (range.To < range.From) std::swap(range.From, range.To);
  return range;
}

void ReadTime(std::string_view value, TConditionFields& fields) {
  // Reset first, so text that does not match leaves the condition at any time.
  fields.TimeFrom = 0;
  fields.TimeTo = 0;
  auto match = TimePattern().Search(value);
  if (!match) return;
  auto minutes = [&](size_t hourGroup) -> std::optional<int> {
    // Falling back to 99 makes a missing or overflowing group fail the bounds check below.
    const int hour = ToInt(match->Text(value, hourGroup)).value_or(99);
    const int minute = ToInt(match->Text(value, hourGroup + 1)).value_or(99);
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
  };
  if (auto from = minutes(1)) fields.TimeFrom = *from;
  // An invalid end copies the start, and the equal bounds are then cleared to 0/0. Example: "from
  // 22:00 to 25:00" means any time.
  fields.TimeTo = fields.TimeFrom;
  if (auto to = minutes(3)) fields.TimeTo = *to;
  // Equal bounds mean any time; keep one form of it.
  if (fields.TimeTo == fields.TimeFrom) fields.TimeFrom = fields.TimeTo = 0;
}

void ReadWeek(std::string_view value, TConditionFields& fields) {
  fields.EveryDay = true;
  fields.WeekDays = {};
  auto match = WeekPattern().Search(value);
  if (!match) return;
  int selected = 0;
  for (size_t day = 0; day < 7; ++day) {
    const char c = match->Text(value, day + 1).front();
    // '1', 'T' or 'Y' in either case selects a day, and any other character leaves it clear.
    // Example: "1111100" gives Monday to Friday.
    fields.WeekDays[day] = c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
    selected += fields.WeekDays[day];
  }
  // Selecting no day or all seven days both mean every day, so both are stored as EveryDay with
  // the array cleared.
  if (selected == 0 || selected == 7) {
    fields.WeekDays = {};
  } else {
    fields.EveryDay = false;
  }
}

void ReadDates(std::string_view value, TConditionFields& fields) {
  fields.Dates = {};
  fields.EveryDate = true;
  // Example: "12/25, 1.1" becomes "12/25, 1.1," and matches 12/25 and then 1/1. Text between
  // matches is skipped.
  const std::string subject = std::string(value) + ",";
  size_t start = 0;
  while (auto match = DatePattern().Search(subject, start)) {
    const int month = ToInt(match->Text(subject, 1)).value_or(0);
    const int day = ToInt(match->Text(subject, 2)).value_or(0);
    // Any day of a leap year, so 02/29 counts.
    if (common::IsValidDate(2000, month, day)) {
      fields.Dates[month - 1][day - 1] = true;
      fields.EveryDate = false;
    }
    start = match->End();
  }
}

bool InList(const std::vector<std::string>& list, const std::optional<std::string>& field) {
  // An empty list accepts every call, even one without the field. Otherwise the field must be
  // present and equal to an entry, ignoring case.
  if (list.empty()) return true;
  if (!field) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return SameTextIgnoringCase(entry, *field); });
}

bool InArray(const std::vector<int>& array, const std::optional<int>& field) {
  if (array.empty()) return true;
  return field && std::find(array.begin(), array.end(), *field) != array.end();
}

bool InRange(const TIntRange& range, const std::optional<int>& field) {
  if (range.IsAll()) return true;
  return field && range.From <= *field && *field <= range.To;
}

std::string Join(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& entry : entries) {
    if (!out.empty()) out += ", ";
    out += entry;
  }
  return out;
}

std::string Join(const std::vector<int>& entries) {
  std::string out;
  for (int entry : entries) {
    if (!out.empty()) out += ", ";
    out += std::to_string(entry);
  }
  return out;
}

std::string RangeText(const TIntRange& range) {
  if (range.IsAll()) return {};
  if (range.To == kNoUpperLimit) return "from " + std::to_string(range.From);
  return "from " + std::to_string(range.From) + " to " + std::to_string(range.To);
}

std::string Clock(int minutes) {
  char text[32];
  // Minutes are 0..1439 as ReadTime stores them, so the result is always HH:MM.
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

}  // namespace

TCallCondition::TCallCondition(std::string_view text) {
  // A later entry for the same key replaces the earlier one, because each reader overwrites or
  // resets its fields.
  for (const auto& [rawKey, value] : ConditionEntries(text)) {
    const std::string key = Lower(rawKey);
    if (key == "phone") {
      fields_.Phones = ListEntries(value);
    } else if (key == "type") {
      fields_.Types = ListEntries(value);
    } else if (key == "extension") {
      fields_.Extensions = ListEntries(value);
    } else if (key == "pincode") {
      fields_.PinCodes = ListEntries(value);
    } else if (key == "trunk") {
      fields_.Trunks = ReadIntegers(value);
    } else if (key == "circuit") {
      fields_.Circuits = ReadIntegers(value);
    } else if (key == "duration") {
      fields_.Duration = ReadRange(value);
    } else if (key == "pulses") {
      fields_.Pulses = ReadRange(value);
    } else if (key == "time") {
      ReadTime(value, fields_);
    } else if (key == "week") {
      ReadWeek(value, fields_);
    } else if (key == "date") {
      ReadDates(value, fields_);
    }
  }
}

const common::TDateTimeParts& TCallMoment::Parts() {
  // Decoded on first use only, so conditions tested with the same moment share one decode.
  if (!decoded_) {
    parts_ = common::DecodeDateTime(dateTime_);
    decoded_ = true;
  }
  return parts_;
}

int TCallMoment::WeekDay() {
  // -2 means the weekday is not computed yet, and -1 means the date does not encode. The +5 turns
  // Sunday=1 into 6 and Monday=2 into 0.
  if (weekDay_ == -2) {
    const common::TDateTimeParts& parts = Parts();
    const auto date = common::EncodeDate(parts.year, parts.month, parts.day);
    weekDay_ = date ? (common::DayOfWeek(*date) + 5) % 7 : -1;  // DayOfWeek: 1 = Sunday
  }
  return weekDay_;
}

bool TCallCondition::Match(const calls::TCallData& call) const {
  // A fresh moment per call. The two-argument overload lets a caller reuse one moment across
  // several conditions.
  TCallMoment moment(call.DateTime);
  return Match(call, moment);
}

bool TCallCondition::Match(const calls::TCallData& call, TCallMoment& moment) const {
  const TConditionFields& f = fields_;
  if (!f.Phones.empty()) {
    if (!call.Phone) return false;
    const std::string& phone = *call.Phone;
    // Phones are prefixes compared case-sensitively, unlike the other lists. A call without a
    // phone fails.
    if (std::none_of(f.Phones.begin(), f.Phones.end(),
                     [&](const std::string& prefix) { return phone.starts_with(prefix); })) {
      return false;
    }
  }
  if (!InList(f.Types, call.CallType) || !InList(f.Extensions, call.Extension) ||
      !InList(f.PinCodes, call.PinCode) || !InArray(f.Trunks, call.Trunk) ||
      !InArray(f.Circuits, call.Circuit) || !InRange(f.Duration, call.Duration) ||
      !InRange(f.Pulses, call.Pulses)) {
    return false;
  }
  // With no time, weekday or date restriction, the call time is never decoded.
  if (f.TimeFrom == f.TimeTo && f.EveryDay && f.EveryDate) return true;
  // Compared in whole milliseconds: a call stored as 08:00 may be a hair
  // below 8/24 as a day fraction and must still count as 08:00.
  const common::TDateTimeParts& parts = moment.Parts();
  if (f.TimeFrom != f.TimeTo) {
    const long long t = ((parts.hour * 60LL + parts.minute) * 60 + parts.second) * 1000 + parts.msec;
    const long long from = f.TimeFrom * 60000LL;
    const long long to = f.TimeTo * 60000LL;
    // The end is exclusive. When from > to the interval wraps midnight. Example: 22:00 to 06:00
    // gives from=79200000 and to=21600000, so a time matches when it is ≥ 22:00 or < 06:00.
    const bool inside = from < to ? (from <= t && t < to) : (t >= from || t < to);
    if (!inside) return false;
  }
  if (!f.EveryDay) {
    const int mondayFirst = moment.WeekDay();  // 0 = Monday
    if (mondayFirst < 0 || !f.WeekDays[mondayFirst]) return false;
  }
  if (!f.EveryDate) {
    // Guards the array index against a decoded date outside 1..12 / 1..31.
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31) return false;
    if (!f.Dates[parts.month - 1][parts.day - 1]) return false;
  }
  return true;
}

std::string TCallCondition::CanonicalText() const {
  const TConditionFields& f = fields_;
  std::string out;
  auto line = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += "  ";
    out += key;
    out += ": ";
    out += value;
    out += ";\r\n";
  };
  line("phone", Join(f.Phones));
  line("type", Join(f.Types));
  line("extension", Join(f.Extensions));
  line("pincode", Join(f.PinCodes));
  line("trunk", Join(f.Trunks));
  line("circuit", Join(f.Circuits));
  line("duration", RangeText(f.Duration));
  line("pulses", RangeText(f.Pulses));
  line("time", f.TimeFrom == f.TimeTo ? std::string()
                                      : "from " + Clock(f.TimeFrom) + " to " + Clock(f.TimeTo));
  if (!f.EveryDay) {
    // Monday first, with '1' for each selected day, so ReadWeek reads this text back to the same
    // days.
    std::string week = "0000000";
    for (size_t day = 0; day < 7; ++day) {
      if (f.WeekDays[day]) week[day] = '1';
    }
    line("week", week);
  }
  if (!f.EveryDate) {
    std::string dates;
    char text[32];
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        if (!f.Dates[month - 1][day - 1]) continue;
        // Dates are written in month and then day order, each followed by ", "; the trailing
        // separator is removed below.
        std::snprintf(text, sizeof text, "%02d/%02d, ", month, day);
        dates += text;
      }
    }
    if (dates.size() >= 2) dates.resize(dates.size() - 2);
    line("date", dates);
  }
  return out;
}

}  // namespace tariff
