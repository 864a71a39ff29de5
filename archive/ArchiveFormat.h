// The archive file's own encoding inside its ZIP entries: field encodings,
// call records, directory strings, the "config" header, the text encodings,
// the archive password and the archive identity. Archives travel between
// installations, so every byte written here is part of the file format.
//
// Plain C++ (no Qt, no database); failures throw TArchiveError with the text
// the operator is shown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"
#include "common/DateTime.h"

namespace archive {

inline constexpr std::string_view kNotAnArchiveText = "This is not an archive file.";
inline constexpr std::string_view kDecompressFailedText = "Failed decompressing archive.";
inline constexpr std::string_view kInappropriateSizeText =
    "Inappropriate size of data in archive.\r\nDatabase may now contain some extra call records.";
inline constexpr std::string_view kUnknownVersionText =
    "Unknown archive version.\r\nPerhaps created by a newer version of Dialtrove";
inline constexpr std::string_view kCompressFailedText = "Failed compressing archive.";
// A value a call or the header cannot hold; a second line names the entry,
// the record and the field ("CALL002 #17: RAW_CHARGE = inf").
inline constexpr std::string_view kInvalidValueText = "Invalid value in archive.";
// The records do not add up to the header's count and totals (or to the
// archive's row in the history).
inline constexpr std::string_view kCallsMismatchText = "The calls in this archive do not match its totals.";
// The file differs from the one recorded when the archive was made.
inline constexpr std::string_view kChangedText = "This archive was changed after it was created.";

inline constexpr std::string_view kArchiveExtension = "dtz";
inline constexpr std::string_view kArchiveFilter = "Dialtrove Calls Archive (*.dtz)|*.dtz";

// Entry names.
inline constexpr std::string_view kExtensionEntry = "EXTENSION";
inline constexpr std::string_view kPinCodeEntry = "PIN_CODE";
inline constexpr std::string_view kConfigEntry = "config";
// "CALL" and the counter with at least three digits: CALL001, CALL002, ...
std::string CallEntryName(int counter);

// A call entry is closed once its records have grown beyond this size.
inline constexpr std::size_t kCallEntryLimit = 1048500;
// The largest entry a reader inflates. This program's call entries end one
// record past kCallEntryLimit; a damaged or hostile file must not make the
// reader hold (or the import store) more than a few of them at once.
inline constexpr std::size_t kLargestEntry = 8 * kCallEntryLimit;

// The ranges a stored value must lie in: day numbers of the years 1 to 9999
// (what the program can show), charges and VAT far beyond any call's but
// small enough that totals of four decimals never overflow.
inline constexpr double kFirstDateTime = -693593;   // 0001-01-01
inline constexpr double kPastLastDateTime = 2958466;  // 10000-01-01
inline constexpr double kLargestCharge = 1e9;
inline constexpr double kLargestTotalCharge = 9e14;

// Header versions. Texts of "002" are Windows-1251; an archive with a text
// that code page cannot hold is written whole in UTF-8 under "003", which
// older readers refuse as unknown instead of misreading.
inline constexpr std::string_view kVersionCp1251 = "002";
inline constexpr std::string_view kVersionUtf8 = "003";

class TArchiveError : public std::runtime_error {
 public:
  explicit TArchiveError(std::string_view text) : std::runtime_error(std::string(text)) {}
};

// How the texts of an archive's entries are stored.
enum class TTextEncoding { kCp1251, kUtf8 };

// Whether every character of the UTF-8 text has a Windows-1251 byte.
bool FitsCp1251(std::string_view utf8);
// Windows-1251 bytes of a text that fits (FitsCp1251); throws std::invalid_argument otherwise.
std::string Utf8ToCp1251(std::string_view utf8);
// Every byte is a character; the one byte without a character (0x98) keeps its
// value as a code point, so nothing read is lost.
std::string Cp1251ToUtf8(std::string_view bytes);

// Field encodings, little-endian: integer 4 bytes (null 0x80000000), real 8
// bytes (null -1.7e308), string a length and its bytes (null length -1).
inline constexpr std::int32_t kNullInteger = INT32_MIN;
inline constexpr double kNullReal = -1.7e308;

// Appends encoded fields to a byte buffer; texts go in the archive's encoding.
class TFieldWriter {
 public:
  TFieldWriter(std::string& buffer, TTextEncoding encoding) : buffer_(buffer), encoding_(encoding) {}
  void Integer(std::optional<std::int32_t> value);
  void Real(std::optional<double> value);
  // UTF-8 text, converted to the archive's encoding.
  void String(const std::optional<std::string>& utf8);
  // Bytes written as they are.
  void RawString(std::string_view bytes);

 private:
  std::string& buffer_;
  TTextEncoding encoding_;
};

// Decodes fields from the start of an entry to its end. A field that runs
// past the end throws TArchiveError(overrun).
class TFieldReader {
 public:
  TFieldReader(std::string_view data, TTextEncoding encoding,
               std::string_view overrun = kInappropriateSizeText)
      : data_(data), encoding_(encoding), overrun_(overrun) {}
  bool AtEnd() const { return position_ >= data_.size(); }
  std::optional<std::int32_t> Integer();
  std::optional<double> Real();
  // Converted to UTF-8.
  std::optional<std::string> String();
  std::optional<std::string> RawString();

 private:
  std::string_view Take(std::size_t count);
  std::string_view data_;
  TTextEncoding encoding_;
  std::string_view overrun_;
  std::size_t position_ = 0;
};

// The eleven stored fields of a call, in storage order. RawString is not archived.
void WriteCallRecord(TFieldWriter& writer, const calls::TCallData& call);
// Reads one record as it is; the date-time of a record is never null (a null
// reads as 0).
calls::TCallData ReadCallRecord(TFieldReader& reader);
// Throws TArchiveError(kInvalidValueText + the entry, the record's number
// from 1 and the field) for a date-time outside the years 1 to 9999, a
// negative duration or pulse count, or a charge or VAT that is not finite or
// beyond kLargestCharge.
void CheckCallValues(const calls::TCallData& call, std::string_view entryName, std::int64_t record);
// Decodes the records of one call entry in order, checking each
// (CheckCallValues), and hands each to `each` as it is read; nothing is
// collected. Returns the number of records.
std::int64_t DecodeCalls(std::string_view data, TTextEncoding encoding, std::string_view entryName,
                         const std::function<void(const calls::TCallData&)>& each);

// A directory string: code, NUL, name, NUL, group (UTF-8 in memory).
struct TDirectoryEntry {
  std::string code;
  std::string name;
  std::string group;
  auto operator<=>(const TDirectoryEntry&) const = default;
};
// Sorted by the joined bytes, without duplicates.
std::string JoinDirectoryString(const TDirectoryEntry& entry);
TDirectoryEntry SplitDirectoryString(std::string_view joined);
// Sorted, duplicate-free, case-sensitive list of joined directory strings.
using TDirectoryList = std::set<std::string>;
std::string EncodeDirectory(const TDirectoryList& list, TTextEncoding encoding);
// Hands each directory string of the entry to `each` in order (a null string
// is skipped); returns how many were handed.
std::int64_t DecodeDirectory(std::string_view data, TTextEncoding encoding,
                             const std::function<void(const TDirectoryEntry&)>& each);

// The nine filters, in header order.
inline constexpr int kFilterCount = 9;
enum TFilterIndex : int {
  kFilterExtensions = 0,
  kFilterPinCodes,
  kFilterPhonePrefix,
  kFilterCallType,
  kFilterCircuit,
  kFilterTrunk,
  kFilterCharge,
  kFilterDuration,
  kFilterPulses,
};

// The "config" header. Raw charge and VAT totals are fixed point with four
// decimals (value × 10000).
struct TArchiveHeader {
  std::string version{kVersionCp1251};
  common::TDateTime created = 0;
  common::TDateTime fromDate = 0;
  common::TDateTime toDate = 0;
  std::int32_t callCount = 0;
  std::int32_t totalDuration = 0;
  std::int64_t totalRawCharge = 0;  // ten-thousandths
  std::int64_t totalVat = 0;        // ten-thousandths
  std::int32_t totalPulses = 0;
  std::array<std::optional<std::string>, kFilterCount> filterStates;
  std::array<std::optional<std::string>, kFilterCount> filterConditions;
  std::string comment;

  bool operator==(const TArchiveHeader&) const = default;
};

// Writes the current layout under header.version ("002" or "003").
std::string EncodeHeader(const TArchiveHeader& header);
// Accepts "2.0 beta..." (older layout), "2.0...", "2.1..." and "002" (current
// layout, Windows-1251) and "003" (current layout, UTF-8); anything else, or
// a header too short for its fields, throws TArchiveError(kUnknownVersionText).
// Date-times out of range, negative counts or totals and charge totals that
// are not finite or beyond kLargestTotalCharge throw TArchiveError(kInvalidValueText ...).
TArchiveHeader DecodeHeader(std::string_view data);
// The encoding of entries under a version read from DecodeHeader.
TTextEncoding EncodingOfVersion(std::string_view version);

// Fixed point with four decimals, ties to even.
std::int64_t ToFixed4(double value);
double FromFixed4(std::int64_t value);

// Totals over call records, null counted as 0. Add throws
// TArchiveError(kCallsMismatchText) when a sum would leave 64 bits.
struct TCallTotals {
  std::int64_t count = 0;
  std::int64_t duration = 0;
  std::int64_t rawCharge = 0;  // ten-thousandths
  std::int64_t vat = 0;        // ten-thousandths
  std::int64_t pulses = 0;
  void Add(const calls::TCallData& call);
  bool operator==(const TCallTotals&) const = default;
};

// 20 characters, each from codes 32..127.
std::string NewArchiveKey();
// The entry password: the text digest of the key.
std::string ArchivePassword(std::string_view key);

// Throws TArchiveError(kCallsMismatchText) unless the records' count and
// totals are the header's (the header's 32-bit fields as the writer stores them).
void CheckTotalsAgainstHeader(const TCallTotals& totals, const TArchiveHeader& header);

// The identity of a finished archive file from a sample of its bytes.
std::string ArchiveIdentity(const std::string& path);
// The identity sample's rule over bytes in memory (for files and tests alike).
std::string IdentityOfBytes(std::string_view bytes);
// SHA-256 of the whole file in lower-case hex; empty when it cannot be read.
std::string ArchiveSha256(const std::string& path);

// A text read from an archive as it may be shown on a terminal: control
// characters (C0, DEL, C1), bidirectional overrides and bytes that are not
// UTF-8 become escapes (\r, \n, \t, \x1b, \u202e); printable UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace archive
