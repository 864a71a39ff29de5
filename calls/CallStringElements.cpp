/*
 * Implements the elements a call string schema compiles into, and the per-line state they share
 * while matching. During a parse, each element's Match consumes its columns at a 1-based position.
 * Data tags trim those columns and pass them to StoreValue, which writes either into the record or
 * into TCallStringMatch's separate date-time components. Commands consume nothing; they change the
 * record or add a pending day shift. Finish encodes the components, with missing date parts filled
 * from today, into the record. When rendering, each element produces its columns from the record,
 * and ampm tags and commands may change the record's date-time for the elements after them.
 */
#include "calls/CallStringElements.h"

#include <climits>
#include <cstring>

#include "calls/CallStringScan.h"
#include "common/Clock.h"
#include "common/CommaText.h"

namespace calls {

// ---- date-time being read -------------------------------------------------

void TCallStringMatch::ReadToday() {
  // The clock is read at most once per match; when the constructor was given today's date,
  // todayRead_ is already set and no clock read happens.
  if (todayRead_) return;
  const TCallStringToday today = TCallStringToday::Read();
  todayYear_ = today.year;
  todayMonth_ = today.month;
  todayDay_ = today.day;
  todayRead_ = true;
}

// Folds the pending shift into the components by encoding them (missing date parts taken from
// today), adding the shift in days and decoding back, so after a shift every date part is
// concrete.
void TCallStringMatch::ApplyShift() {
  const double shift = shift_;
  shift_ = 0;  // first, so the reads of today's components below do not settle again
  common::TDateTimeParts parts = parts_;
  parts.year = Year();
  parts.month = Month();
  parts.day = Day();
  const auto value = common::EncodeDateTime(parts);
  // Components that make no date-time (say day 31 in month 2) mark the match invalid, which makes
  // Finish fail; the pending shift is dropped.
  if (!value) {
    invalid_ = true;
    return;
  }
  parts_ = common::DecodeDateTime(*value + shift);
}

// Settles first so a pending shift is seen; a stored 0 means no tag gave the year, so today's year
// stands in.
int TCallStringMatch::Year() {
  Settle();
  if (parts_.year != 0) return parts_.year;
  ReadToday();
  return todayYear_;
}

int TCallStringMatch::Month() {
  Settle();
  if (parts_.month != 0) return parts_.month;
  ReadToday();
  return todayMonth_;
}

int TCallStringMatch::Day() {
  Settle();
  if (parts_.day != 0) return parts_.day;
  ReadToday();
  return todayDay_;
}

// Shifts add up and stay pending until a component is next read or set, or until Finish adds them
// to the encoded value.
void TCallStringMatch::Shift(double days) { shift_ += days; }

// Ignores the parsed components; the two-digit year window needs the clock's year, not one read
// from the line.
int TCallStringMatch::CurrentYear() {
  ReadToday();
  return todayYear_;
}

// Fills date parts no tag gave from today, encodes, then adds any pending shift; parts_ here is
// the unshifted state because Finish does not settle.
bool TCallStringMatch::Finish() {
  if (invalid_) return false;
  common::TDateTimeParts parts = parts_;
  // The clock is only needed when a date part is missing, so a line with a full date never reads
  // it.
  if (parts.year == 0 || parts.month == 0 || parts.day == 0) ReadToday();
  if (parts.year == 0) parts.year = todayYear_;
  if (parts.month == 0) parts.month = todayMonth_;
  if (parts.day == 0) parts.day = todayDay_;
  const auto value = common::EncodeDateTime(parts);
  if (!value) return false;
  if (shift_ == 0) {
    call_.DateTime = *value;
    return true;
  }
  const double shifted = *value + shift_;
  // A shift that carries the date-time past year 9999 rejects the line rather than storing it.
  if (common::DecodeDateTime(shifted).year > 9999) return false;
  call_.DateTime = shifted;
  return true;
}

// ---- literal ----------------------------------------------------------------

TCallStringLiteral::TCallStringLiteral(std::string written, std::string decoded,
                                       std::vector<bool> wildcards, bool hasWildcard)
    : TCallStringElement(static_cast<std::uint16_t>(decoded.size())),
      written_(std::move(written)),
      decoded_(std::move(decoded)),
      wildcards_(std::move(wildcards)),
      hasWildcard_(hasWildcard) {}

// Decodes backslash escapes: \? is a wildcard matching any one character, \n \r \t give those
// control characters, and any other escaped character stands for itself. For example, a\?b decodes
// to 'a', code 0, 'b' with wildcard flags false, true, false.
std::unique_ptr<TCallStringLiteral> TCallStringLiteral::Create(std::string_view written) {
  std::string decoded;
  std::vector<bool> wildcards;
  bool hasWildcard = false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    bool wildcard = false;
    if (c == '\\') {
      if (++i == written.size()) break;  // a backslash at the very end is dropped
      c = written[i];
      switch (c) {
        case '?':
          c = '\0';
          wildcard = true;
          hasWildcard = true;
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        default:
          break;
      }
    }
    decoded += c;
    wildcards.push_back(wildcard);
  }
  // A literal's length is counted in 16 bits, so a longer decoded text yields null.
  if (decoded.size() > UINT16_MAX) return nullptr;
  // The written form is kept as given, so SchemaText reproduces the schema exactly.
  return std::unique_ptr<TCallStringLiteral>(new TCallStringLiteral(
      std::string(written), std::move(decoded), std::move(wildcards), hasWildcard));
}

bool TCallStringLiteral::Match(std::string_view text, std::size_t& position,
                               TCallStringMatch& /*match*/) const {
  // Fits ensures position - 1 + length stays within text, so the reads below stay inside it.
  if (!Fits(text, position)) return false;
  // Position is 1-based, hence the - 1.
  const char* at = text.data() + (position - 1);
  if (!hasWildcard_) {
    // Literals between columns are a few characters: compared in place.
    const char* literal = decoded_.data();
    for (std::size_t i = 0, n = decoded_.size(); i < n; ++i) {
      if (at[i] != literal[i]) return false;
    }
  } else {
    for (std::size_t i = 0; i < decoded_.size(); ++i) {
      // A wildcard column accepts any character, including code 0 in the text.
      if (!wildcards_[i] && at[i] != decoded_[i]) return false;
    }
  }
  // The position only advances on success, so a failed match leaves it where it was.
  position += decoded_.size();
  return true;
}

// Wildcard columns render as blanks, since they stand for no fixed character.
std::string TCallStringLiteral::Render(TCallData& /*call*/) const {
  std::string out = decoded_;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (wildcards_[i]) out[i] = ' ';
  }
  return out;
}

// ---- data tags --------------------------------------------------------------

namespace {

// Leading blanks and control characters are trimmed unless the tag is left aligned, trailing ones
// unless it is right aligned; a [x] tag keeps both sides, a (x) tag trims both.
std::string_view TrimByAlignment(std::string_view value, TAlignment alignment) {
  if (!(alignment & kAlignLeft)) {
    while (!value.empty() && IsBlankOrControl(value.front())) value.remove_prefix(1);
  }
  if (!(alignment & kAlignRight)) {
    while (!value.empty() && IsBlankOrControl(value.back())) value.remove_suffix(1);
  }
  return value;
}

// value in decimal, zero-padded to width characters.
std::string Digits(long long value, std::size_t width) {
  // Zeros go after any minus sign: -5 with width 3 gives "-05". Wider values are not cut.
  std::string out = std::to_string(value);
  const std::size_t sign = value < 0 ? 1 : 0;
  if (out.size() < width) out.insert(sign, width - out.size(), '0');
  return out;
}

common::TDateTimeParts PartsOf(const TCallData& call) {
  return common::DecodeDateTime(call.DateTime);
}

// An empty value leaves the field as it was, so a value from an earlier tag survives.
void StoreText(std::string_view value, std::optional<std::string>& field) {
  if (!value.empty()) field.emplace(value);
}

// Negative or non-numeric values and values above INT_MAX are rejected with the field untouched.
bool StoreCount(std::string_view value, std::optional<int>& field) {
  long long number = 0;
  if (!ReadInteger(value, number) || number < 0 || number > INT_MAX) return false;
  field = static_cast<int>(number);
  return true;
}

// Reads an integer within [low, high].
bool ReadInRange(std::string_view value, long long low, long long high, long long& number) {
  return ReadInteger(value, number) && number >= low && number <= high;
}

bool StoreDuration(long long seconds, TCallData& call) {
  if (seconds < 0 || seconds > INT_MAX) return false;
  call.Duration = static_cast<int>(seconds);
  return true;
}

std::string CountText(const std::optional<int>& field) {
  return field ? std::to_string(*field) : std::string();
}

}  // namespace

// For example, a mandatory phone tag of length 10, right aligned, reads "(PHONE:10]". The
// upper-casing relies on name_ being lower case.
std::string TCallStringData::SchemaText() const {
  std::string out(1, (alignment_ & kAlignLeft) ? '[' : '(');
  if (mandatory_) {
    for (char c : name_) out += static_cast<char>(c - 'a' + 'A');
  } else {
    out += name_;
  }
  out += ':';
  out += std::to_string(Length());
  out += (alignment_ & kAlignRight) ? ']' : ')';
  return out;
}

bool TCallStringData::Match(std::string_view text, std::size_t& position,
                            TCallStringMatch& match) const {
  if (!Fits(text, position)) return false;
  const std::string_view value =
      TrimByAlignment(text.substr(position - 1, Length()), alignment_);
  // An optional tag whose value is rejected still consumes its columns; only a mandatory tag fails
  // the line.
  if (!StoreValue(value, match) && mandatory_) return false;
  position += Length();
  return true;
}

std::string TCallStringData::Pad(std::string value) const {
  // Values already as long as the tag are returned whole, not cut.
  if (value.size() >= Length()) return value;
  const std::size_t missing = Length() - value.size();
  std::size_t left = 0;
  switch (alignment_) {
    case kAlignLeft:
      left = 0;
      break;
    case kAlignRight:
      left = missing;
      break;
    case kNoAlignment:
    case kAlignBoth:
      // With 3 blanks missing, left is 2 and right is 1.
      left = missing - missing / 2;  // an odd blank goes to the left
      break;
  }
  return std::string(left, ' ') + value + std::string(missing - left, ' ');
}

bool TCallStringYear::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long year = 0;
  if (!ReadInteger(value, year) || year < 0) return false;
  if (Length() == 2) {
    if (year > 99) return false;
    // The century window: the 100 years from 50 years ago.
    const long long pivot = match.CurrentYear() - 50;
    // With a current year of 2024 the pivot is 1974, giving the window 1974 to 2073: "80" becomes
    // 80 + 1900 = 1980, and "10" becomes 10 + 1900 + 100 = 2010.
    year += 100 * (pivot / 100) + (year < pivot % 100 ? 100 : 0);
  }
  // Four-digit years outside 1900 to 9999 are rejected, as are two-digit ones that land there.
  if (year < 1900 || year > 9999) return false;
  match.SetYear(static_cast<int>(year));
  return true;
}

std::string TCallStringYear::Render(TCallData& call) const {
  const int year = PartsOf(call).year;
  // A two-digit tag renders only the last two digits, so 2010 gives "10".
  return Length() == 4 ? Digits(year, 4) : Digits(year % 100, 2);
}

bool TCallStringMonth::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long month = 0;
  if (!ReadInRange(value, 1, 12, month)) return false;
  match.SetMonth(static_cast<int>(month));
  return true;
}

std::string TCallStringMonth::Render(TCallData& call) const {
  return Digits(PartsOf(call).month, 2);
}

bool TCallStringDay::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long day = 0;
  if (!ReadInRange(value, 1, 31, day)) return false;
  match.SetDay(static_cast<int>(day));
  return true;
}

std::string TCallStringDay::Render(TCallData& call) const { return Digits(PartsOf(call).day, 2); }

bool TCallStringHour::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long hour = 0;
  if (!ReadInRange(value, 0, 23, hour)) return false;
  match.SetHour(static_cast<int>(hour));
  return true;
}

std::string TCallStringHour::Render(TCallData& call) const {
  return Digits(PartsOf(call).hour, 2);
}

// Accepts A, P, AM or PM in any letter case and converts the hour already read to 24-hour time. An
// hour tag placed after the ampm tag is not converted, and with no hour read yet, Hour() is 0 and
// stays 0.
bool TCallStringAmPm::StoreValue(std::string_view value, TCallStringMatch& match) const {
  char marker[2] = {};
  if (value.empty() || value.size() > 2) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    marker[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if ((value.size() == 2 && marker[1] != 'M') || (marker[0] != 'A' && marker[0] != 'P')) {
    return false;
  }
  const int hour = match.Hour();
  // 3 PM becomes 15 and 12 AM becomes 0; 12 PM and the hours already past 12 stay as they are.
  if (marker[0] == 'P' && hour >= 1 && hour <= 11) match.SetHour(hour + 12);
  if (marker[0] == 'A' && hour == 12) match.SetHour(0);
  return true;
}

// Besides the marker, shifts the record by half a day so that an hour tag rendered after it shows
// 12-hour time: hour 0 moves to 12 and hour 15 to 3, both on the same day. Hour 12 stays as it is.
std::string TCallStringAmPm::Render(TCallData& call) const {
  const int hour = PartsOf(call).hour;
  std::string out = hour < 12 ? "A" : "P";
  if (Length() == 2) out += 'M';
  if (hour == 0) {
    call.DateTime += 0.5;
  } else if (hour >= 13) {
    call.DateTime -= 0.5;
  }
  return out;
}

bool TCallStringMin::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long minute = 0;
  if (!ReadInRange(value, 0, 59, minute)) return false;
  match.SetMinute(static_cast<int>(minute));
  return true;
}

std::string TCallStringMin::Render(TCallData& call) const {
  return Digits(PartsOf(call).minute, 2);
}

bool TCallStringSec::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long second = 0;
  if (!ReadInRange(value, 0, 59, second)) return false;
  // A single column holds tenths of a minute: "7" stores 42 seconds, and rendering gives 42 / 6 =
  // 7.
  if (Length() == 1) second *= 6;
  if (second > 59) return false;
  match.SetSecond(static_cast<int>(second));
  return true;
}

std::string TCallStringSec::Render(TCallData& call) const {
  const int second = PartsOf(call).second;
  return Length() == 1 ? Digits(second / 6, 1) : Digits(second, 2);
}

// Keeps the minutes and seconds of a duration already read, so duration tags may come in any
// order. For example, an old duration of 3725 (1:02:05) with hours "3" gives 10800 + 120 + 5 =
// 10925.
bool TCallStringDurHour::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long hours = 0;
  // The upper bound keeps hours * 3600 within INT_MAX; StoreDuration still rejects a sum that
  // exceeds it.
  if (!ReadInRange(value, 0, INT_MAX / 3600, hours)) return false;
  TCallData& call = match.Call();
  long long seconds = hours * 3600;
  if (call.Duration) {
    const long long old = *call.Duration;
    seconds += old % 3600 / 60 * 60 + old % 60;
  }
  return StoreDuration(seconds, call);
}

std::string TCallStringDurHour::Render(TCallData& call) const {
  // Digits already pads to the tag's length, so Pad only fills blanks when no duration is set.
  return Pad(call.Duration ? Digits(*call.Duration / 3600, Length()) : std::string());
}

// Keeps the hours and seconds already read. Minutes are not capped at 59, so "90" adds 5400
// seconds, while rendering shows only the minutes within the hour.
bool TCallStringDurMin::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long minutes = 0;
  if (!ReadInRange(value, 0, INT_MAX / 60, minutes)) return false;
  TCallData& call = match.Call();
  long long seconds = minutes * 60;
  if (call.Duration) {
    const long long old = *call.Duration;
    seconds += old / 3600 * 3600 + old % 60;
  }
  return StoreDuration(seconds, call);
}

std::string TCallStringDurMin::Render(TCallData& call) const {
  return Pad(call.Duration ? Digits(*call.Duration % 3600 / 60, 2) : std::string());
}

bool TCallStringDurSec::StoreValue(std::string_view value, TCallStringMatch& match) const {
  long long seconds = 0;
  // The bound leaves room for the * 6 of a single-column tag.
  if (!ReadInRange(value, 0, INT_MAX / 6, seconds)) return false;
  if (Length() == 1) seconds *= 6;
  TCallData& call = match.Call();
  if (call.Duration) {
    const long long old = *call.Duration;
    // Keeps the hours and minutes already read, replacing only the seconds.
    seconds += old / 3600 * 3600 + old % 3600 / 60 * 60;
  }
  return StoreDuration(seconds, call);
}

std::string TCallStringDurSec::Render(TCallData& call) const {
  if (!call.Duration) return Pad(std::string());
  const int seconds = *call.Duration % 60;
  return Pad(Length() == 1 ? Digits(seconds / 6, 1) : Digits(seconds, 2));
}

bool TCallStringExtension::StoreValue(std::string_view value, TCallStringMatch& match) const {
  // Always accepts, even an empty value, which just leaves the field unset or as it was; the same
  // holds for the phone, pin code and call type tags.
  StoreText(value, match.Call().Extension);
  return true;
}

std::string TCallStringExtension::Render(TCallData& call) const {
  // An absent field renders as blanks of the tag's length.
  return Pad(call.Extension.value_or(std::string()));
}

bool TCallStringPhone::StoreValue(std::string_view value, TCallStringMatch& match) const {
  StoreText(value, match.Call().Phone);
  return true;
}

std::string TCallStringPhone::Render(TCallData& call) const {
  return Pad(call.Phone.value_or(std::string()));
}

bool TCallStringPinCode::StoreValue(std::string_view value, TCallStringMatch& match) const {
  StoreText(value, match.Call().PinCode);
  return true;
}

std::string TCallStringPinCode::Render(TCallData& call) const {
  return Pad(call.PinCode.value_or(std::string()));
}

bool TCallStringCallType::StoreValue(std::string_view value, TCallStringMatch& match) const {
  StoreText(value, match.Call().CallType);
  return true;
}

std::string TCallStringCallType::Render(TCallData& call) const {
  return Pad(call.CallType.value_or(std::string()));
}

bool TCallStringTrunk::StoreValue(std::string_view value, TCallStringMatch& match) const {
  // A non-numeric value is rejected: an optional tag is skipped, a mandatory one fails the line.
  return StoreCount(value, match.Call().Trunk);
}

std::string TCallStringTrunk::Render(TCallData& call) const { return Pad(CountText(call.Trunk)); }

bool TCallStringCircuit::StoreValue(std::string_view value, TCallStringMatch& match) const {
  return StoreCount(value, match.Call().Circuit);
}

std::string TCallStringCircuit::Render(TCallData& call) const {
  return Pad(CountText(call.Circuit));
}

bool TCallStringPulses::StoreValue(std::string_view value, TCallStringMatch& match) const {
  return StoreCount(value, match.Call().Pulses);
}

std::string TCallStringPulses::Render(TCallData& call) const {
  return Pad(CountText(call.Pulses));
}

namespace {

// Which lengths a tag takes, and how many columns each gives.
enum class TLengths { kTwo, kYear, kAmPm, kSeconds, kAny };

// One row per written tag name. ownName is what the element keeps as a string_view, so it must
// point at static storage such as these literals.
struct TTagKind {
  std::string_view name;     // as written, lower case
  std::string_view ownName;  // canonical
  TLengths lengths;
  std::unique_ptr<TCallStringData> (*create)(std::string_view, bool, TAlignment, std::uint16_t);
};

template <class T>
std::unique_ptr<TCallStringData> Make(std::string_view name, bool mandatory, TAlignment alignment,
                                      std::uint16_t length) {
  return std::make_unique<T>(name, mandatory, alignment, length);
}

// "number" is an alias: it builds a phone tag named "phone", so SchemaText writes it as phone.
constexpr TTagKind kTags[] = {
    {"year", "year", TLengths::kYear, &Make<TCallStringYear>},
    {"month", "month", TLengths::kTwo, &Make<TCallStringMonth>},
    {"day", "day", TLengths::kTwo, &Make<TCallStringDay>},
    {"hour", "hour", TLengths::kTwo, &Make<TCallStringHour>},
    {"ampm", "ampm", TLengths::kAmPm, &Make<TCallStringAmPm>},
    {"min", "min", TLengths::kTwo, &Make<TCallStringMin>},
    {"sec", "sec", TLengths::kSeconds, &Make<TCallStringSec>},
    {"durhour", "durhour", TLengths::kAny, &Make<TCallStringDurHour>},
    {"durmin", "durmin", TLengths::kTwo, &Make<TCallStringDurMin>},
    {"dursec", "dursec", TLengths::kSeconds, &Make<TCallStringDurSec>},
    {"extension", "extension", TLengths::kAny, &Make<TCallStringExtension>},
    {"phone", "phone", TLengths::kAny, &Make<TCallStringPhone>},
    {"number", "phone", TLengths::kAny, &Make<TCallStringPhone>},
    {"pincode", "pincode", TLengths::kAny, &Make<TCallStringPinCode>},
    {"circuit", "circuit", TLengths::kAny, &Make<TCallStringCircuit>},
    {"trunk", "trunk", TLengths::kAny, &Make<TCallStringTrunk>},
    {"pulses", "pulses", TLengths::kAny, &Make<TCallStringPulses>},
    {"type", "type", TLengths::kAny, &Make<TCallStringCallType>},
};

// Columns for a length as written, 0 when the tag does not take it.
std::size_t Columns(TLengths lengths, std::size_t length) {
  // For example, year with no length gives 2, with 4 gives 4 and with 3 gives 0; a kAny tag with
  // no length also gives 0, so such tags need an explicit length.
  switch (lengths) {
    case TLengths::kTwo:
      return length == 0 || length == 2 ? 2 : 0;
    case TLengths::kYear:
      return length == 0 || length == 2 ? 2 : length == 4 ? 4 : 0;
    case TLengths::kAmPm:
      return length == 0 || length == 1 ? 1 : length == 2 ? 2 : 0;
    case TLengths::kSeconds:
      return length == 0 || length == 2 ? 2 : length == 1 ? 1 : 0;
    case TLengths::kAny:
      return length <= UINT16_MAX ? length : 0;
  }
  return 0;
}

}  // namespace

std::unique_ptr<TCallStringData> CreateCallStringTag(std::string_view name, std::size_t length,
                                                     TAlignment alignment) {
  if (name.empty()) return nullptr;
  // The letter case of the first character alone decides whether the tag is mandatory: Phone is
  // mandatory, phone is not.
  const bool mandatory = name.front() >= 'A' && name.front() <= 'Z';
  for (const TTagKind& kind : kTags) {
    if (!EqualsIgnoringCase(name, kind.name)) continue;
    const std::size_t columns = Columns(kind.lengths, length);
    // A length the tag does not take rejects the name outright; later rows are not tried.
    if (columns == 0) return nullptr;
    // Columns never exceeds UINT16_MAX, so the cast keeps the value.
    return kind.create(kind.ownName, mandatory, alignment, static_cast<std::uint16_t>(columns));
  }
  return nullptr;
}

// ---- commands ---------------------------------------------------------------

std::string TCallStringCommand::SchemaText() const {
  // Parameters are joined in canonical comma text, as in {date_time:start}.
  return "{" + std::string(name_) + ":" + JoinCommandParameters(parameters_) + "}";
}

// Consumes no columns and always succeeds. The command runs at its place in the schema, so it sees
// only the fields read by the tags before it.
bool TCallStringCommand::Match(std::string_view /*text*/, std::size_t& /*position*/,
                               TCallStringMatch& match) const {
  ApplyOnParse(match);
  return true;
}

std::string TCallStringCommand::Render(TCallData& call) const {
  ApplyOnRender(call);
  return std::string();
}

// Parse and render apply the same swap, so rendering undoes a swap made while parsing.
void TCallStringSwapExtAndPhone::ApplyOnParse(TCallStringMatch& match) const {
  ApplyOnRender(match.Call());
}

void TCallStringSwapExtAndPhone::ApplyOnRender(TCallData& call) const {
  if (!call.CallType) return;
  for (const std::string& callType : Parameters()) {
    // The call type must equal one of the parameters exactly, letter case included.
    if (callType == *call.CallType) {
      call.SwapExtensionAndPhone();
      return;
    }
  }
}

TCallStringMaxExtensionLength::TCallStringMaxExtensionLength(std::string_view name,
                                                             std::vector<std::string> parameters)
    : TCallStringCommand(name, std::move(parameters)), limit_(0) {
  long long limit = 0;
  // The limit comes from the first parameter; a missing or non-numeric one leaves it at 0.
  if (!Parameters().empty() && ReadInteger(Parameters().front(), limit)) limit_ = limit;
}

void TCallStringMaxExtensionLength::ApplyOnParse(TCallStringMatch& match) const {
  TCallData& call = match.Call();
  const long long extension = call.Extension ? static_cast<long long>(call.Extension->size()) : 0;
  const long long phone = call.Phone ? static_cast<long long>(call.Phone->size()) : 0;
  // An absent field counts as length 0. With limit 4, an extension of 7 characters and a phone of
  // 3 are swapped.
  if (extension > limit_ && phone < extension) call.SwapExtensionAndPhone();
}

// Rendering does nothing, so a swap made while parsing stays in the record.
void TCallStringMaxExtensionLength::ApplyOnRender(TCallData& /*call*/) const {}

TCallStringDateTime::TCallStringDateTime(std::string_view name,
                                         std::vector<std::string> parameters)
    : TCallStringCommand(name, std::move(parameters)) {
  // When several are given, the last of "start" and "end" wins; with neither, start_ stays false.
  for (const std::string& parameter : Parameters()) {
    if (parameter == "start") start_ = true;
    if (parameter == "end") start_ = false;
  }
}

void TCallStringDateTime::ApplyOnParse(TCallStringMatch& match) const {
  const TCallData& call = match.Call();
  // Adds a pending shift of the duration divided by kSecondsPerDay, moving the start time read
  // from the line to the call's end; the duration tags must come before the command.
  if (start_ && call.Duration) match.Shift(*call.Duration / common::kSecondsPerDay);
}

void TCallStringDateTime::ApplyOnRender(TCallData& call) const {
  // Moves the record back by the same amount, so date tags rendered after the command show the
  // start time.
  if (start_ && call.Duration) call.DateTime -= *call.Duration / common::kSecondsPerDay;
}

std::unique_ptr<TCallStringCommand> CreateCallStringCommand(std::string_view name,
                                                            std::vector<std::string> parameters) {
  // Both names build the same command under its canonical name, which the element keeps as a
  // string_view of the literal.
  if (EqualsIgnoringCase(name, "swap_extension_and_phone") ||
      EqualsIgnoringCase(name, "swap_extension_and_number")) {
    return std::make_unique<TCallStringSwapExtAndPhone>("swap_extension_and_phone",
                                                        std::move(parameters));
  }
  if (EqualsIgnoringCase(name, "max_extension_length")) {
    return std::make_unique<TCallStringMaxExtensionLength>("max_extension_length",
                                                           std::move(parameters));
  }
  if (EqualsIgnoringCase(name, "date_time")) {
    return std::make_unique<TCallStringDateTime>("date_time", std::move(parameters));
  }
  return nullptr;
}

// Delegates to the shared comma-text splitter.
std::vector<std::string> SplitCommandParameters(std::string_view text) { return common::SplitCommaText(text); }

// Delegates to the shared comma-text joiner, the reverse of SplitCommandParameters.
std::string JoinCommandParameters(const std::vector<std::string>& parameters) {
  return common::JoinCommaText(parameters);
}

}  // namespace calls
