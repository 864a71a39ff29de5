/*
 * Implements the archive's byte-level format: the Windows-1251 code page, a UTF-8 decoder shared
 * with terminal escaping, little-endian field writers and readers, the call records and directory
 * strings built from those fields, the "config" header with its range checks, call totals, and a
 * file's key, password, identity and SHA-256. Records, directories and the header all pass through
 * TFieldWriter and TFieldReader. Their encoding decides whether texts are converted to
 * Windows-1251 on write and back to UTF-8 on read. The header's version chooses that encoding, so
 * DecodeHeader reads the version with one reader and the rest with a second. Decoding and check
 * failures throw TArchiveError carrying the operator's text.
 */
#include "archive/ArchiveFormat.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include <openssl/evp.h>

#include "runtime/TextDigest.h"

namespace archive {

// Fields are copied with memcpy in native byte order, so the stored little-endian layout holds
// only on a little-endian machine; any other target fails to build here.
static_assert(std::endian::native == std::endian::little, "the archive layout is little-endian");

std::string CallEntryName(int counter) {
  char name[32];
  // Precision 3 on %d pads with zeros to three digits and lets larger counters grow: 7 gives
  // "CALL007", 1234 gives "CALL1234".
  std::snprintf(name, sizeof name, "CALL%3.3d", counter);
  return name;
}

// ---------------------------------------------------------------- code page

namespace {

// Code points of Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 has no character)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Bytes from 0xC0 map in a straight run (0xC1 gives 0x0410 + 1 = U+0411); the table covers
// 0x80..0xBF, and byte 0x98 gives U+0098.
char32_t Cp1251CodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kCp1251High[byte - 0x80];
}

// The byte of a code point, or -1. 0x98 is not a character of the code page.
int Cp1251Byte(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  if (codePoint >= 0x0410 && codePoint <= 0x044F) return static_cast<int>(0xC0 + (codePoint - 0x0410));
  // Other code points are searched in the 64 table slots. Slot 0x18 (byte 0x98) is skipped, so
  // U+0098 has no byte, and text holding it does not fit the code page even though Cp1251ToUtf8
  // produces it.
  for (int i = 0; i < 64; ++i) {
    if (i != 0x18 && kCp1251High[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

// Decodes one UTF-8 sequence at text[pos]; nullopt for malformed bytes.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // The lead byte's high bits give the count of continuation bytes and its low bits start the
  // value: 0xD0 matches 110xxxxx, so one continuation follows and the value starts at 0x10.
  int extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    // A continuation byte (10xxxxxx) used as a lead, and any lead from 0xF8 up, is malformed; pos
    // is left unchanged.
    return std::nullopt;
  }
  // The last continuation byte sits at pos + extra, so that index must lie below the size; a
  // sequence cut off by the end of the text is malformed.
  if (pos + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation adds six bits: D0 90 gives (0x10 << 6) | 0x10 = U+0410. Overlong forms and
    // surrogates are not refused here; PrintableText tests them itself.
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  // pos moves past the sequence only on success, and PrintableText uses that move to measure the
  // sequence's length.
  pos += extra + 1;
  return value;
}

// Writes at most three bytes, enough for every code point Cp1251CodePoint returns, all of which
// lie below U+10000.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool FitsCp1251(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII bytes are passed over without decoding. Malformed UTF-8 counts as not fitting, as does
    // any code point Cp1251Byte has no byte for.
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = NextCodePoint(utf8, pos);
    if (!c || Cp1251Byte(*c) < 0) return false;
  }
  return true;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  // Each ASCII byte or multi-byte sequence becomes one output byte, so the output is never longer
  // than the input.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      out += utf8[pos++];
      continue;
    }
    const std::optional<char32_t> c = NextCodePoint(utf8, pos);
    const int b = c ? Cp1251Byte(*c) : -1;
    // This is the same test FitsCp1251 makes, so callers that checked FitsCp1251 first never reach
    // this throw.
    if (b < 0) throw std::invalid_argument("text does not fit Windows-1251");
    out += static_cast<char>(b);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a lower bound: each byte from 0x80 up becomes two or three UTF-8 bytes.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, Cp1251CodePoint(b));
    }
  }
  return out;
}

// ---------------------------------------------------------------- fields

void TFieldWriter::Integer(std::optional<std::int32_t> value) {
  // Null is written as kNullInteger, so a present value equal to INT32_MIN reads back as null.
  const std::int32_t v = value ? *value : kNullInteger;
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  buffer_.append(bytes, 4);
}

void TFieldWriter::Real(std::optional<double> value) {
  const double v = value ? *value : kNullReal;
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  buffer_.append(bytes, 8);
}

void TFieldWriter::RawString(std::string_view bytes) {
  // The length prefix is an ordinary 4-byte integer field; an empty text writes length 0 and reads
  // back as "", unlike null's -1.
  Integer(static_cast<std::int32_t>(bytes.size()));
  buffer_.append(bytes);
}

void TFieldWriter::String(const std::optional<std::string>& utf8) {
  if (!utf8) {
    // Null is length -1 with no bytes, the same in both encodings.
    Integer(-1);
    return;
  }
  if (encoding_ == TTextEncoding::kUtf8) {
    RawString(*utf8);
  } else {
    RawString(Utf8ToCp1251(*utf8));
  }
}

std::string_view TFieldReader::Take(std::size_t count) {
  // Comparing count with the bytes left, rather than position_ + count with the size, cannot
  // overflow, because position_ never passes data_.size().
  if (count > data_.size() - position_) throw TArchiveError(overrun_);
  const std::string_view part = data_.substr(position_, count);
  position_ += count;
  return part;
}

std::optional<std::int32_t> TFieldReader::Integer() {
  std::int32_t v;
  std::memcpy(&v, Take(4).data(), 4);
  // The comparison is exact, so every other bit pattern is returned as a value; the same holds for
  // Real, where NaN never equals kNullReal.
  if (v == kNullInteger) return std::nullopt;
  return v;
}

std::optional<double> TFieldReader::Real() {
  double v;
  std::memcpy(&v, Take(8).data(), 8);
  if (v == kNullReal) return std::nullopt;
  return v;
}

std::optional<std::string> TFieldReader::RawString() {
  std::int32_t length;
  std::memcpy(&length, Take(4).data(), 4);
  // Any negative length reads as null, not only -1.
  if (length < 0) return std::nullopt;
  // Take refuses a length that runs past the data, so a damaged length throws the reader's overrun
  // text instead of allocating.
  return std::string(Take(static_cast<std::size_t>(length)));
}

std::optional<std::string> TFieldReader::String() {
  std::optional<std::string> bytes = RawString();
  // Every Windows-1251 byte converts, so reading never fails on text content; UTF-8 texts are
  // returned without validation.
  if (!bytes || encoding_ == TTextEncoding::kUtf8) return bytes;
  return Cp1251ToUtf8(*bytes);
}

// ---------------------------------------------------------------- records

void WriteCallRecord(TFieldWriter& writer, const calls::TCallData& call) {
  // This order is the file format and must match ReadCallRecord field for field; moving one line
  // shifts every later field.
  writer.Real(call.DateTime);
  writer.Integer(call.Duration);
  writer.String(call.Phone);
  writer.Real(call.RawCharge);
  writer.Real(call.Vat);
  writer.String(call.Extension);
  writer.String(call.PinCode);
  writer.Integer(call.Pulses);
  writer.Integer(call.Circuit);
  writer.Integer(call.Trunk);
  writer.String(call.CallType);
}

calls::TCallData ReadCallRecord(TFieldReader& reader) {
  calls::TCallData call;
  // A null date-time becomes 0, which lies inside the checked range, so CheckCallValues accepts
  // it.
  call.DateTime = reader.Real().value_or(0);
  call.Duration = reader.Integer();
  call.Phone = reader.String();
  call.RawCharge = reader.Real();
  call.Vat = reader.Real();
  call.Extension = reader.String();
  call.PinCode = reader.String();
  call.Pulses = reader.Integer();
  call.Circuit = reader.Integer();
  call.Trunk = reader.Integer();
  call.CallType = reader.String();
  // RawString is not stored, so a decoded call always has it empty.
  call.RawString.clear();
  return call;
}

namespace {

std::string ShortNumber(double value) {
  char text[32];
  // %.17g prints enough significant digits to tell any two doubles apart, and prints infinities
  // and NaN as text such as "inf".
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

[[noreturn]] void InvalidValue(std::string_view where, std::string_view field, std::string_view value) {
  throw TArchiveError(std::string(kInvalidValueText) + "\r\n" + std::string(where) + ": " + std::string(field) +
                      " = " + std::string(value));
}

// The lower bound is included and the upper excluded: -693593 passes, 2958466 fails.
bool IsDateTime(double value) { return value >= kFirstDateTime && value < kPastLastDateTime; }

// NaN and infinities fail isfinite; the bound applies to the magnitude, so -1e9 and 1e9 both pass.
bool IsCharge(double value, double largest) { return std::isfinite(value) && std::fabs(value) <= largest; }

}  // namespace

// Only these five fields are checked, and null ones pass; texts, circuit and trunk are never
// checked. The first failing field throws.
void CheckCallValues(const calls::TCallData& call, std::string_view entryName, std::int64_t record) {
  const auto fail = [&](std::string_view field, std::string_view value) {
    InvalidValue(std::string(entryName) + " #" + std::to_string(record), field, value);
  };
  if (!IsDateTime(call.DateTime)) fail("DATETIME", ShortNumber(call.DateTime));
  if (call.Duration && *call.Duration < 0) fail("DURATION", std::to_string(*call.Duration));
  if (call.RawCharge && !IsCharge(*call.RawCharge, kLargestCharge)) fail("RAW_CHARGE", ShortNumber(*call.RawCharge));
  if (call.Vat && !IsCharge(*call.Vat, kLargestCharge)) fail("VAT", ShortNumber(*call.Vat));
  if (call.Pulses && *call.Pulses < 0) fail("PULSES", std::to_string(*call.Pulses));
}

std::int64_t DecodeCalls(std::string_view data, TTextEncoding encoding, std::string_view entryName,
                         const std::function<void(const calls::TCallData&)>& each) {
  TFieldReader reader(data, encoding);
  std::int64_t records = 0;
  // Records follow each other with no count before them, so decoding runs to the exact end; a
  // record cut off midway throws kInappropriateSizeText, the reader's default overrun text.
  while (!reader.AtEnd()) {
    const calls::TCallData call = ReadCallRecord(reader);
    // Numbering starts at 1, and each record is checked before `each` sees it: a bad record is
    // never handed on, though the ones before it already were.
    CheckCallValues(call, entryName, ++records);
    each(call);
  }
  return records;
}

std::string JoinDirectoryString(const TDirectoryEntry& entry) {
  // Because NULs separate the parts, a code, name or group that holds a NUL does not split back
  // into the same parts.
  std::string joined = entry.code;
  joined += '\0';
  joined += entry.name;
  joined += '\0';
  joined += entry.group;
  return joined;
}

TDirectoryEntry SplitDirectoryString(std::string_view joined) {
  TDirectoryEntry entry;
  // Missing separators are tolerated: "101" gives a code alone, and "101\0Desk" gives a code and a
  // name with an empty group.
  const std::size_t first = joined.find('\0');
  entry.code = std::string(joined.substr(0, first));
  if (first == std::string_view::npos) return entry;
  const std::size_t second = joined.find('\0', first + 1);
  entry.name = std::string(joined.substr(first + 1, second == std::string_view::npos
                                                        ? std::string_view::npos
                                                        : second - first - 1));
  if (second != std::string_view::npos) entry.group = std::string(joined.substr(second + 1));
  return entry;
}

std::string EncodeDirectory(const TDirectoryList& list, TTextEncoding encoding) {
  std::string data;
  TFieldWriter writer(data, encoding);
  // Sorted by the stored bytes: Windows-1251 and UTF-8 order Cyrillic alike,
  // but the stored form is what a reader sees.
  std::set<std::string> stored;
  for (const std::string& joined : list) {
    // Conversion throws std::invalid_argument for a text outside Windows-1251. Two UTF-8 strings
    // that convert to the same bytes are stored once.
    stored.insert(encoding == TTextEncoding::kUtf8 ? joined : Utf8ToCp1251(joined));
  }
  // The strings are written raw, already in the entry's encoding, with no count before them; the
  // reader reads to the end.
  for (const std::string& bytes : stored) writer.RawString(bytes);
  return data;
}

std::int64_t DecodeDirectory(std::string_view data, TTextEncoding encoding,
                             const std::function<void(const TDirectoryEntry&)>& each) {
  TFieldReader reader(data, encoding);
  std::int64_t count = 0;
  while (!reader.AtEnd()) {
    const std::optional<std::string> joined = reader.String();
    // A null string is skipped and not counted, so the count can be lower than the number of
    // fields.
    if (!joined) continue;
    ++count;
    each(SplitDirectoryString(*joined));
  }
  return count;
}

// ---------------------------------------------------------------- header

TTextEncoding EncodingOfVersion(std::string_view version) {
  // Only "003" selects UTF-8; every other version, the "2.0" forms included, reads as
  // Windows-1251.
  return version == kVersionUtf8 ? TTextEncoding::kUtf8 : TTextEncoding::kCp1251;
}

std::string EncodeHeader(const TArchiveHeader& header) {
  std::string data;
  const TTextEncoding encoding = EncodingOfVersion(header.version);
  TFieldWriter writer(data, encoding);
  // The version goes first and raw, so DecodeHeader can read it before it knows the encoding. The
  // fields after it must follow DecodeHeader's current layout.
  writer.RawString(header.version);
  writer.Real(header.created);
  writer.Real(header.fromDate);
  writer.Real(header.toDate);
  writer.Integer(header.callCount);
  writer.Integer(header.totalDuration);
  // Totals are stored as doubles: 123450 ten-thousandths is written as 12.345.
  writer.Real(FromFixed4(header.totalRawCharge));
  writer.Real(FromFixed4(header.totalVat));
  writer.Integer(header.totalPulses);
  for (const auto& state : header.filterStates) writer.String(state);
  for (const auto& condition : header.filterConditions) writer.String(condition);
  writer.String(header.comment);
  return data;
}

TArchiveHeader DecodeHeader(std::string_view data) {
  // A header that ends early is treated as one this program cannot read.
  TFieldReader first(data, TTextEncoding::kCp1251, kUnknownVersionText);
  // The version is read raw as bytes. A null version becomes empty, which matches no accepted form
  // and is refused below.
  const std::string version = first.RawString().value_or("");
  // The "2.0 beta" prefix is tested first, because those versions also begin with "2.0" and would
  // otherwise take the current layout.
  const bool older = version.substr(0, 8) == "2.0 beta";
  const bool current = !older && (version.substr(0, 3) == "2.0" || version.substr(0, 3) == "2.1" ||
                                  version == kVersionCp1251 || version == kVersionUtf8);
  if (!older && !current) throw TArchiveError(kUnknownVersionText);

  // A second reader starts over in the version's encoding and skips the version field again.
  TFieldReader reader(data, EncodingOfVersion(version), kUnknownVersionText);
  reader.RawString();
  TArchiveHeader header;
  header.version = version;
  header.created = reader.Real().value_or(0);
  header.fromDate = reader.Real().value_or(0);
  header.toDate = reader.Real().value_or(0);
  header.callCount = reader.Integer().value_or(0);
  header.totalDuration = reader.Integer().value_or(0);
  const double rawCharge = reader.Real().value_or(0);
  const double vat = reader.Real().value_or(0);
  header.totalPulses = reader.Integer().value_or(0);
  if (older) {
    // extensions, PIN codes, phone prefix, charge, call type
    constexpr std::array<int, 5> kOlderOrder = {kFilterExtensions, kFilterPinCodes,
                                                kFilterPhonePrefix, kFilterCharge, kFilterCallType};
    // Older headers hold only these five filters, in this order; the other four slots stay null.
    for (int index : kOlderOrder) header.filterStates[index] = reader.String();
    for (int index : kOlderOrder) header.filterConditions[index] = reader.String();
  } else {
    for (auto& state : header.filterStates) state = reader.String();
    for (auto& condition : header.filterConditions) condition = reader.String();
  }
  // A null comment reads as empty.
  header.comment = reader.String().value_or("");

  // The range checks run only after every field is read, so a header that is too short throws the
  // unknown-version text before any value error.
  const auto date = [](std::string_view field, double value) {
    if (!IsDateTime(value)) InvalidValue(kConfigEntry, field, ShortNumber(value));
  };
  date("CREATED", header.created);
  date("FROM_DATE", header.fromDate);
  date("TO_DATE", header.toDate);
  if (header.callCount < 0) InvalidValue(kConfigEntry, "CALL_COUNT", std::to_string(header.callCount));
  if (header.totalDuration < 0) InvalidValue(kConfigEntry, "DURATION", std::to_string(header.totalDuration));
  if (header.totalPulses < 0) InvalidValue(kConfigEntry, "PULSES", std::to_string(header.totalPulses));
  if (!IsCharge(rawCharge, kLargestTotalCharge)) InvalidValue(kConfigEntry, "RAW_CHARGE", ShortNumber(rawCharge));
  if (!IsCharge(vat, kLargestTotalCharge)) InvalidValue(kConfigEntry, "VAT", ShortNumber(vat));
  // Converting after the range check keeps the product within 64 bits: 9e14 × 10000 is 9e18, below
  // the limit of about 9.22e18.
  header.totalRawCharge = ToFixed4(rawCharge);
  header.totalVat = ToFixed4(vat);
  return header;
}

// The value is scaled first, then rounded: 12.345 becomes 123450. llrint gives an unspecified
// result past the int64 range, which is why callers check ranges before converting.
std::int64_t ToFixed4(double value) { return std::llrint(value * 10000.0); }
double FromFixed4(std::int64_t value) { return static_cast<double>(value) / 10000.0; }

void TCallTotals::Add(const calls::TCallData& call) {
  // Values out of range are refused before they are added; the fixed-point
  // conversion of one is only meaningful within kLargestCharge.
  const auto fixed = [](const std::optional<double>& value) -> std::int64_t {
    if (!value || !IsCharge(*value, kLargestCharge)) return 0;
    return ToFixed4(*value);
  };
  // The sums go into a copy that is committed only when every addition fits, so a throw leaves the
  // totals unchanged.
  TCallTotals next = *this;
  // __builtin_add_overflow returns true when the exact sum does not fit the target type; any one
  // overflow ends the chain.
  if (__builtin_add_overflow(next.count, 1, &next.count) ||
      __builtin_add_overflow(next.duration, std::int64_t{call.Duration.value_or(0)}, &next.duration) ||
      __builtin_add_overflow(next.rawCharge, fixed(call.RawCharge), &next.rawCharge) ||
      __builtin_add_overflow(next.vat, fixed(call.Vat), &next.vat) ||
      __builtin_add_overflow(next.pulses, std::int64_t{call.Pulses.value_or(0)}, &next.pulses)) {
    throw TArchiveError(kCallsMismatchText);
  }
  *this = next;
}

void CheckTotalsAgainstHeader(const TCallTotals& totals, const TArchiveHeader& header) {
  // The header's 32-bit counts are compared exactly with the 64-bit sums. Charges compare as
  // ten-thousandths, so the header's rounded total must equal the sum of each record's rounded
  // charge.
  if (totals.count != header.callCount || totals.duration != header.totalDuration ||
      totals.rawCharge != header.totalRawCharge || totals.vat != header.totalVat ||
      totals.pulses != header.totalPulses) {
    throw TArchiveError(kCallsMismatchText);
  }
}

// ---------------------------------------------------------------- key, password, identity

std::string NewArchiveKey() {
  // Seeded from the clock, and from the system's entropy as well, so two
  // archives made in the same tick still get different keys.
  std::seed_seq seed{static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                     static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()),
                     std::random_device{}()};
  std::mt19937 generator(seed);
  // Both bounds are inclusive, so each of the 20 characters is one of 96 codes.
  std::uniform_int_distribution<int> code(32, 127);
  std::string key;
  for (int i = 0; i < 20; ++i) key += static_cast<char>(code(generator));
  return key;
}

// Reader and writer both derive the password here, so the same key always yields the same
// password.
std::string ArchivePassword(std::string_view key) { return runtime::TextDigest(key); }

namespace {

// read(buffer, count) fills up to count bytes and returns how many it read.
std::string IdentityOf(std::uint64_t length, const std::function<std::size_t(char*, std::size_t)>& read) {
  std::string sample;
  if (length > 0) {
    // The sample holds one running byte sum per block of b bytes, n + 1 blocks in all. For 100
    // bytes, n halves from 32764 down to 63 and b is 1, so 64 bytes are summed one at a time and
    // the last 36 are never read.
    std::uint64_t n = 32764;
    while (n > length) n /= 2;
    const std::uint64_t b = length / n;
    std::vector<char> block(static_cast<std::size_t>(b));
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i <= n; ++i) {
      // A short read near the end adds only the bytes it got, and the sum's low byte is still
      // appended.
      const std::size_t got = b ? read(block.data(), block.size()) : 0;
      for (std::size_t k = 0; k < got; ++k) sum += static_cast<unsigned char>(block[k]);
      sample += static_cast<char>(sum & 0xFF);
    }
  }
  // The identity is the text digest of the MD5 of the sample; a zero-length file gives the digest
  // of an empty sample.
  const runtime::TMd5 first = runtime::Md5(sample);
  return runtime::TextDigest(std::string_view(reinterpret_cast<const char*>(first.data()), first.size()));
}

}  // namespace

std::string IdentityOfBytes(std::string_view bytes) {
  std::size_t position = 0;
  // The reader clamps each read to the bytes left, so IdentityOf sees the same counts it would
  // from a file of these bytes.
  return IdentityOf(bytes.size(), [&](char* buffer, std::size_t count) {
    const std::size_t got = std::min(count, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, got);
    position += got;
    return got;
  });
}

std::string ArchiveIdentity(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // A missing, unreadable or empty file all get the identity of no bytes, so the identity cannot
  // tell them apart.
  if (!in) return IdentityOfBytes({});
  // Opening with ate places the position at the end, so tellg gives the size before seeking back
  // to 0.
  const auto end = in.tellg();
  if (end <= 0) return IdentityOfBytes({});
  in.seekg(0);
  return IdentityOf(static_cast<std::uint64_t>(end), [&](char* buffer, std::size_t count) {
    in.read(buffer, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount());
  });
}

std::string ArchiveSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  std::vector<char> block(1 << 16);
  // The file is read in 64 KiB blocks. The last, partial block still hashes its gcount bytes
  // before end of file ends the loop.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), got) != 1) return {};
  }
  // bad() separates a read error, which yields empty, from the ordinary end of file that also ends
  // the loop.
  if (in.bad()) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first: byte 0x3a becomes "3a".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// ---------------------------------------------------------------- terminal text

std::string PrintableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escapeByte = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      // CR, LF and TAB get two-character escapes; other C0 controls and DEL get \x escapes, so ESC
      // becomes "\x1b".
      if (lead == '\r') {
        out += "\\r";
      } else if (lead == '\n') {
        out += "\\n";
      } else if (lead == '\t') {
        out += "\\t";
      } else if (lead < 0x20 || lead == 0x7F) {
        escapeByte(lead);
      } else {
        out += static_cast<char>(lead);
      }
      continue;
    }
    const std::size_t start = pos;
    const std::optional<char32_t> c = NextCodePoint(text, pos);
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    const std::size_t length = pos - start;
    // The decoded value must need the length it was written in: C0 80 decodes to 0 from two bytes,
    // below 0x80, so it is invalid.
    const bool valid = c && *c <= 0x10FFFF && !(*c >= 0xD800 && *c <= 0xDFFF) &&
                       ((length == 2 && *c >= 0x80) || (length == 3 && *c >= 0x800) || (length == 4 && *c >= 0x10000));
    if (!valid) {
      // Only the lead byte is escaped, and scanning resumes right after it, so each following byte
      // is judged alone: C0 80 gives "\xc0\x80".
      pos = start + 1;
      escapeByte(lead);
      continue;
    }
    // C1 controls (U+0080..U+009F: CSI and others), and the marks that turn
    // the direction of the text the terminal shows.
    const bool hidden = *c <= 0x9F || *c == 0x200E || *c == 0x200F || (*c >= 0x202A && *c <= 0x202E) ||
                        (*c >= 0x2066 && *c <= 0x2069) || *c == 0x2028 || *c == 0x2029;
    if (hidden) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*c));
      out += escape;
    } else {
      out.append(text.substr(start, length));
    }
  }
  return out;
}

}  // namespace archive
