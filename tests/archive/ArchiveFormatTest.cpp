/*
 * Tests the archive format end to end. Sample calls are written through TArchiveWriter and read
 * back through CheckArchive and TArchiveReader, with calls, headers, directories and summaries
 * compared field for field. The lower layers are also tested on their own: CP1251 conversion
 * against iconv, null fields, header versions, fixed-point totals, file identity and digest, key
 * and password, and escaping for a terminal. Damaged and hostile files, made by byte edits, libzip
 * or a raw-entry helper, must each fail with an exact TArchiveError text. The helpers at the top
 * build the samples, and each test works in its own scratch folder.
 */
#include <iconv.h>
#include <zip.h>

#include <cstring>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/ArchiveFile.h"
#include "archive/ArchiveFormat.h"
#include "common/DateTime.h"
#include "runtime/TextDigest.h"
#include "tests/archive/ArchiveTestSupport.h"

namespace archive {
namespace {

using archivetest::SampleCall;
using archivetest::TScratchFolder;

// Reads a whole file as binary. A file that cannot be opened leaves the stream failed, so the
// iterators are equal at once and the result is empty.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixed header values for encode and decode checks. The totals are not taken from any calls; the
// overload below replaces them when the header must agree with real calls.
TArchiveHeader SampleHeader(int count) {
  TArchiveHeader header;
  header.created = 46010.25;
  header.fromDate = 46000;
  header.toDate = 46001.5;
  header.callCount = count;
  header.totalDuration = 1234;
  header.totalRawCharge = 123456;
  header.totalVat = 24691;
  header.totalPulses = 77;
  header.filterStates[kFilterExtensions] = "True,0,True,True,101,102";
  // An empty string, not a null, so the round trip proves that the two stay distinct.
  header.filterStates[kFilterPulses] = "";
  header.filterConditions[kFilterExtensions] = "EXT_CODE in ('101','102')";
  // Cyrillic text, so the header comment exercises the CP1251 encoding and must survive a switch
  // to UTF-8.
  header.comment = "Архив 2026-01-01";
  return header;
}

// The sample header with the count and totals of the calls, as the writer's callers make it.
TArchiveHeader SampleHeader(const std::vector<calls::TCallData>& calls) {
  TArchiveHeader header = SampleHeader(static_cast<int>(calls.size()));
  const TArchiveHeader totals = archivetest::HeaderOf(calls);
  header.totalDuration = totals.totalDuration;
  header.totalRawCharge = totals.totalRawCharge;
  header.totalVat = totals.totalVat;
  header.totalPulses = totals.totalPulses;
  return header;
}

// What WriteSample handed to the writer, plus the header that Finish returned, so a test can
// compare the read-back against exactly what was written.
struct TWritten {
  std::vector<calls::TCallData> calls;
  TDirectoryList extensions, pinCodes;
  TArchiveHeader header;
};

// Adds `count` calls one at a time, then finishes with two extension lines and one PIN code line.
// `extraName` is the group of extension 101; text outside CP1251 there forces the whole archive to
// version 003. The default key is a fresh one on each call.
TWritten WriteSample(const std::string& path, int count, const std::string& key = NewArchiveKey(),
                     const std::string& extraName = "Продажи") {
  TWritten written;
  TArchiveWriter writer(path, key);
  for (int i = 0; i < count; ++i) {
    written.calls.push_back(SampleCall(i));
    writer.AddCall(written.calls.back());
  }
  written.extensions = {JoinDirectoryString({"101", "Иван", extraName}),
                        JoinDirectoryString({"102", "", "<New>"})};
  written.pinCodes = {JoinDirectoryString({"770", "Мария", "Продажи"})};
  // The header Finish returns carries the version it chose, which SampleHeader leaves unset, so
  // tests compare against this value and not against the one passed in.
  written.header = writer.Finish(SampleHeader(written.calls), written.extensions, written.pinCodes);
  return written;
}

// The directory encoding follows the header version, so a version 003 archive is read as UTF-8.
// INT32_MAX means the entry count puts no cap on what is collected.
std::vector<TDirectoryEntry> Directory(const std::string& path, std::string_view name) {
  TArchiveReader reader(path);
  const TTextEncoding encoding = EncodingOfVersion(reader.ReadHeader().version);
  std::vector<TDirectoryEntry> entries;
  reader.ForEachDirectoryEntry(name, encoding, INT32_MAX, [&](const TDirectoryEntry& e) { entries.push_back(e); });
  return entries;
}

// CheckArchive checks the whole file and hands each call to the callback in stored order. The
// summary is copied out only when the caller asks for it.
std::vector<calls::TCallData> ReadCalls(const std::string& path, TArchiveSummary* summary = nullptr) {
  std::vector<calls::TCallData> read;
  TArchiveSummary result = CheckArchive(path, [&](const calls::TCallData& call) { read.push_back(call); });
  if (summary) *summary = result;
  return read;
}

// 40000 calls are enough to spread the records over several CALL entries, which tests the joins
// between entries.
TEST(ArchiveFormat, ManyCallsReadBackFieldForFieldAcrossEntries) {
  TScratchFolder folder;
  const std::string path = folder / "many.dtz";
  const TWritten written = WriteSample(path, 40000);
  TArchiveSummary summary;
  const std::vector<calls::TCallData> read = ReadCalls(path, &summary);

  ASSERT_EQ(read.size(), written.calls.size());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], written.calls[i]) << "call " << i;
  EXPECT_EQ(summary.header, written.header);
  EXPECT_EQ(summary.header.version, "002");
  // 40000 records of 60..90 bytes do not fit one entry of 1048500 bytes.
  EXPECT_GE(summary.callEntries, 2);
  EXPECT_EQ(summary.extensions, 2);
  EXPECT_EQ(Directory(path, kExtensionEntry),
            (std::vector<TDirectoryEntry>{{"101", "Иван", "Продажи"}, {"102", "", "<New>"}}));
  EXPECT_EQ(summary.pinCodes, 1);
  // The summary's identity must equal the one computed from the file on disk after writing.
  EXPECT_EQ(summary.identity, ArchiveIdentity(path));
  EXPECT_EQ(summary.totals.count, 40000);

  // Every entry but the last ends on the first record boundary past the limit.
  TArchiveReader reader(path);
  // Starts at entry 1 and stops before the last. A size above the limit but less than 200 bytes
  // past it shows that a record is never split across two entries.
  for (int i = 1; i < summary.callEntries; ++i) {
    const std::size_t size = reader.ReadEntry(CallEntryName(i)).size();
    EXPECT_GT(size, kCallEntryLimit);
    EXPECT_LT(size, kCallEntryLimit + 200);
  }
  // Nothing follows the counted entries, so callEntries is exact and not merely a lower bound.
  EXPECT_FALSE(reader.HasEntry(CallEntryName(summary.callEntries + 1)));
}

// One call gives exactly one call entry, and zero calls give none. The directory entries are still
// present when they are empty.
TEST(ArchiveFormat, OneCallMakesOneEntryAndNoCallsNone) {
  TScratchFolder folder;
  WriteSample(folder / "one.dtz", 1);
  TArchiveReader one(folder / "one.dtz");
  EXPECT_TRUE(one.HasEntry("CALL001"));
  EXPECT_FALSE(one.HasEntry("CALL002"));
  EXPECT_EQ(one.ReadEntry("PIN_CODE").empty(), false);
  // The PIN codes inside are for the archive's owner alone.
  EXPECT_EQ(std::filesystem::status(folder / "one.dtz").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  TArchiveWriter writer(folder / "none.dtz", NewArchiveKey());
  writer.Finish(SampleHeader(0), {}, {});
  TArchiveReader none(folder / "none.dtz");
  EXPECT_FALSE(none.HasEntry("CALL001"));
  EXPECT_EQ(none.ReadEntry("EXTENSION"), "");
  EXPECT_EQ(none.ReadEntry("PIN_CODE"), "");
}

// Three places where text outside CP1251 can appear: in the directory written last, in a phone
// number midway through, and in a call after earlier entries were already complete. Each must give
// version 003 with every call intact.
TEST(ArchiveFormat, TextOutsideCp1251MakesTheWholeArchiveUtf8UnderVersion003) {
  TScratchFolder folder;
  const std::string path = folder / "greek.dtz";
  // Calls written before the Greek name are rewritten too; the Greek text is
  // in the directory, so the switch happens at the very end.
  const TWritten written = WriteSample(path, 20000, NewArchiveKey(), "Ομάδα");
  TArchiveSummary summary;
  const std::vector<calls::TCallData> read = ReadCalls(path, &summary);
  EXPECT_EQ(summary.header.version, "003");
  // The CP1251 header comment must read the same after the archive switches to UTF-8.
  EXPECT_EQ(summary.header.comment, "Архив 2026-01-01");
  ASSERT_EQ(read.size(), written.calls.size());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], written.calls[i]) << "call " << i;
  EXPECT_EQ(Directory(path, kExtensionEntry)[0].group, "Ομάδα");

  // A Greek phone number in the middle of the calls.
  TArchiveWriter writer(folder / "mid.dtz", NewArchiveKey());
  std::vector<calls::TCallData> calls;
  for (int i = 0; i < 30; ++i) {
    calls.push_back(SampleCall(i));
    // Call 17 of 30 gets a phone number that CP1251 cannot hold.
    if (i == 17) calls.back().Phone = "λ-123";
    writer.AddCall(calls.back());
  }
  writer.Finish(SampleHeader(calls), {}, {});
  TArchiveSummary mid;
  EXPECT_EQ(ReadCalls(folder / "mid.dtz", &mid), calls);
  EXPECT_EQ(mid.header.version, "003");

  // ... and after whole entries were deflated already: they are done again.
  TArchiveWriter late(folder / "late.dtz", NewArchiveKey());
  calls.clear();
  for (int i = 0; i < 40000; ++i) {
    calls.push_back(SampleCall(i));
    // Call 30000 of 40000 comes after at least one full entry has been written under CP1251.
    if (i == 30000) calls.back().Phone = "λ-456";
    late.AddCall(calls.back());
  }
  late.Finish(SampleHeader(calls), {}, {});
  TArchiveSummary lateSummary;
  EXPECT_EQ(ReadCalls(folder / "late.dtz", &lateSummary), calls);
  EXPECT_EQ(lateSummary.header.version, "003");
  EXPECT_GE(lateSummary.callEntries, 2);
}

// Each byte is converted by iconv, then by Cp1251ToUtf8, and then back with Utf8ToCp1251. This
// checks both directions and FitsCp1251 for the whole code page.
TEST(ArchiveFormat, Cp1251AgreesWithIconvForEveryByte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;  // no character in the code page
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    // iconv returns (size_t)-1 on failure. The byte number is streamed so that a failure shows
    // which byte it was.
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << b;
    const std::string utf8(out, outPtr);
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(b))), utf8) << "byte " << b;
    EXPECT_TRUE(FitsCp1251(utf8));
    EXPECT_EQ(Utf8ToCp1251(utf8), std::string(1, static_cast<char>(b)));
  }
  iconv_close(cd);
  // Characters outside the code page, and a UTF-8 lead byte with no continuation, must not count
  // as fitting.
  EXPECT_FALSE(FitsCp1251("α"));
  EXPECT_FALSE(FitsCp1251("日本"));
  EXPECT_FALSE(FitsCp1251("\xC2"));  // cut sequence
}

// Writes a null integer, real and string, then an empty string. The reader must keep the empty
// string distinct from the nulls, and it must treat a negative length as null as well.
TEST(ArchiveFormat, FieldNullsAndNegativeLengths) {
  std::string data;
  TFieldWriter writer(data, TTextEncoding::kCp1251);
  writer.Integer(std::nullopt);
  writer.Real(std::nullopt);
  writer.String(std::nullopt);
  writer.String(std::string());
  // The first four bytes are the null integer's marker as written to the file.
  EXPECT_EQ(data.substr(0, 4), std::string("\x00\x00\x00\x80", 4));
  data += std::string("\xFB\xFF\xFF\xFF", 4);  // length -5 reads as null
  TFieldReader reader(data, TTextEncoding::kCp1251);
  EXPECT_EQ(reader.Integer(), std::nullopt);
  EXPECT_EQ(reader.Real(), std::nullopt);
  EXPECT_EQ(reader.String(), std::nullopt);
  EXPECT_EQ(reader.String(), std::optional<std::string>(""));
  EXPECT_EQ(reader.String(), std::nullopt);
  // The appended negative length takes exactly four bytes, so nothing is left after the fifth
  // string.
  EXPECT_TRUE(reader.AtEnd());
  // Reading past the end must throw the size error and must not read beyond the buffer.
  try {
    reader.Integer();
    FAIL() << "read past the end";
  } catch (const TArchiveError& error) {
    EXPECT_EQ(error.what(), std::string(kInappropriateSizeText));
  }
}

// Covers versions for the current layout, versions for the older layout and rejected versions. The
// older layout is built by hand, field by field. The current one is encoded and then has its
// version text swapped.
TEST(ArchiveFormat, HeaderVersions) {
  struct TCase {
    const char* version;
    bool accepted;
    bool older;
  };
  // "2.1" and "2.0.5" are read with the current layout, and "2.0 beta" forms with the older one.
  // "004", "1.9", an empty text and "02" must be refused.
  const TCase cases[] = {{"002", true, false},      {"003", true, false},   {"2.1", true, false},
                         {"2.0.5", true, false},    {"2.0 beta", true, true}, {"2.0 beta 7", true, true},
                         {"004", false, false},     {"1.9", false, false},  {"", false, false},
                         {"02", false, false}};
  for (const TCase& c : cases) {
    TArchiveHeader header = SampleHeader(5);
    std::string data;
    if (c.older) {
      TFieldWriter writer(data, TTextEncoding::kCp1251);
      writer.RawString(c.version);
      writer.Real(header.created);
      writer.Real(header.fromDate);
      writer.Real(header.toDate);
      writer.Integer(5);
      writer.Integer(header.totalDuration);
      // The older layout stores the charge and VAT totals as reals: 12.3456 must come back as the
      // fixed-point 123456.
      writer.Real(12.3456);
      writer.Real(2.4691);
      writer.Integer(header.totalPulses);
      // The older layout has five filter states and then five conditions, one per filter, in this
      // order.
      for (const char* state : {"e", "p", "t", "c", "y"}) writer.String(std::string(state));
      for (const char* cond : {"E", "P", "T", "C", "Y"}) writer.String(std::string(cond));
      writer.String(header.comment);
    } else {
      header.version = c.version;
      // Encode the current layout under any version text.
      TArchiveHeader current = header;
      // Only "003" needs the UTF-8 layout; every other case is encoded as "002" before its version
      // text is swapped.
      current.version = std::string(c.version) == "003" ? "003" : "002";
      data = EncodeHeader(current);
      // Removes the 4-byte length and the three version characters, which leaves the rest of the
      // current layout to go after the new version text.
      data.replace(0, 7, std::string());
      std::string prefix;
      TFieldWriter(prefix, TTextEncoding::kCp1251).RawString(c.version);
      data = prefix + data;
    }
    if (!c.accepted) {
      try {
        DecodeHeader(data);
        ADD_FAILURE() << c.version << " accepted";
      } catch (const TArchiveError& error) {
        EXPECT_EQ(error.what(), std::string(kUnknownVersionText)) << c.version;
      }
      continue;
    }
    const TArchiveHeader read = DecodeHeader(data);
    EXPECT_EQ(read.version, c.version);
    EXPECT_EQ(read.callCount, 5);
    EXPECT_EQ(read.comment, "Архив 2026-01-01") << c.version;
    if (c.older) {
      // In the older layout the fourth and fifth states map to the charge and call-type filters,
      // and the third condition maps to the phone prefix.
      EXPECT_EQ(read.filterStates[kFilterCharge], "c");
      EXPECT_EQ(read.filterStates[kFilterCallType], "y");
      EXPECT_EQ(read.filterConditions[kFilterPhonePrefix], "T");
      // Filters that the older layout lacks read as null, not as empty strings.
      EXPECT_EQ(read.filterStates[kFilterCircuit], std::nullopt);
      EXPECT_EQ(read.filterStates[kFilterPulses], std::nullopt);
      EXPECT_EQ(read.totalRawCharge, 123456);
    } else {
      EXPECT_EQ(read.filterStates, header.filterStates);
      EXPECT_EQ(read.filterConditions, header.filterConditions);
    }
  }
  // A header cut short is not read beyond its end.
  const std::string full = EncodeHeader(SampleHeader(5));
  // Cuts inside the version length, inside the version, part way through the fields, and one byte
  // short of the end. Each must throw and none may read past the end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{20}, full.size() - 1}) {
    EXPECT_THROW(DecodeHeader(full.substr(0, cut)), TArchiveError) << cut;
  }
}

// ToFixed4 scales by 10000 and rounds ties to even: 0.5 becomes 0 and 3.5 becomes 4.
TEST(ArchiveFormat, FixedPointTotalsRoundHalfToEven) {
  EXPECT_EQ(ToFixed4(0.00005), 0);   // 0.5 ten-thousandths, ties to even
  EXPECT_EQ(ToFixed4(0.00035), 4);
  EXPECT_EQ(ToFixed4(1.2345), 12345);
  EXPECT_EQ(ToFixed4(-0.5), -5000);
  TCallTotals totals;
  calls::TCallData call;
  call.RawCharge = 0.1;
  // The totals add each call's fixed-point value, so ten charges of 0.1 sum to exactly 10000
  // rather than to a drifting binary fraction.
  for (int i = 0; i < 10; ++i) totals.Add(call);
  EXPECT_EQ(totals.rawCharge, 10000);  // no drift of binary fractions
  // The default call has no duration, and it adds nothing to the duration total.
  EXPECT_EQ(totals.duration, 0);
}

TEST(ArchiveFormat, IdentityOfFixedFiles) {
  // Reference values from an independent implementation of the sampling rule.
  EXPECT_EQ(IdentityOfBytes(""), "SAB5B7DYDPF5GB2YVAEGNKM8Z");
  EXPECT_EQ(IdentityOfBytes("abcde"), "VZ0HK8KQB6VNNA031A3NNAH03");
  EXPECT_EQ(IdentityOfBytes("abc"), "99EMNSQSKJJWNCMHF1T6KVVD9");
  std::string big;
  // 40000 bytes of a repeating pattern, long enough that sampling skips some of them.
  for (int i = 0; i < 40000; ++i) big += static_cast<char>(i * 7 % 251);
  EXPECT_EQ(IdentityOfBytes(big), "55TYVRVJGG5RYSHDVF9YMK682");
  // n = 32764, b = 1: bytes after the first 32765 do not count.
  EXPECT_EQ(IdentityOfBytes(big.substr(0, 32765)), IdentityOfBytes(big));
  EXPECT_NE(IdentityOfBytes(big.substr(0, 32764)), IdentityOfBytes(big));
  // 5 bytes: n = 3, b = 1, the fifth byte does not count.
  EXPECT_EQ(IdentityOfBytes("abcdX"), IdentityOfBytes("abcde"));

  TScratchFolder folder;
  std::ofstream(folder / "big.bin", std::ios::binary) << big;
  EXPECT_EQ(ArchiveIdentity(folder / "big.bin"), "55TYVRVJGG5RYSHDVF9YMK682");
  // A missing file gives the same identity as no bytes at all, so ArchiveIdentity does not throw.
  EXPECT_EQ(ArchiveIdentity(folder / "missing.bin"), "SAB5B7DYDPF5GB2YVAEGNKM8Z");

  // The digest covers what the identity leaves out.
  std::ofstream(folder / "abc.bin", std::ios::binary) << "abc";
  EXPECT_EQ(ArchiveSha256(folder / "abc.bin"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string changed = big;
  // The last byte of `big` lies outside what the identity samples. The SHA-256 digest still sees
  // the change.
  changed.back() = static_cast<char>(changed.back() + 1);
  std::ofstream(folder / "changed.bin", std::ios::binary) << changed;
  EXPECT_EQ(ArchiveIdentity(folder / "changed.bin"), ArchiveIdentity(folder / "big.bin"));
  EXPECT_NE(ArchiveSha256(folder / "changed.bin"), ArchiveSha256(folder / "big.bin"));
  // A missing file gives an empty digest, where its identity is still the value computed from no
  // bytes.
  EXPECT_EQ(ArchiveSha256(folder / "missing.bin"), "");
}

// A key is 20 characters, each in 32..127, and a new key differs from the previous one. The
// password comes from the key alone, and a reader recovers the key from the written file.
TEST(ArchiveFormat, KeyAndPassword) {
  const std::string key = NewArchiveKey();
  ASSERT_EQ(key.size(), 20u);
  for (char c : key) {
    EXPECT_GE(static_cast<unsigned char>(c), 32);
    EXPECT_LE(static_cast<unsigned char>(c), 127);
  }
  EXPECT_NE(NewArchiveKey(), key);
  EXPECT_EQ(ArchivePassword("abc"), "GC233KA9EUJ7XBOXY6IREQHKL");

  TScratchFolder folder;
  WriteSample(folder / "k.dtz", 3, key);
  TArchiveReader reader(folder / "k.dtz");
  EXPECT_EQ(reader.Key(), key);
}

// Runs CheckArchive with no callback and requires a TArchiveError whose text matches exactly. A
// file that reads without error is a test failure.
void ExpectFailure(const std::string& path, std::string_view text) {
  try {
    CheckArchive(path);
    ADD_FAILURE() << path << " was read";
  } catch (const TArchiveError& error) {
    EXPECT_EQ(error.what(), std::string(text)) << path;
  }
}

// Each kind of damage has its own text: a wrong key, a truncated or empty file, and a corrupted
// compressed byte.
TEST(ArchiveFormat, DamagedFilesGiveTheirTexts) {
  TScratchFolder folder;
  WriteSample(folder / "good.dtz", 50);

  // Wrong password: the same file under another key.
  std::filesystem::copy_file(folder / "good.dtz", folder / "rekeyed.dtz");
  {
    int error = 0;
    zip_t* z = zip_open((folder / "rekeyed.dtz").c_str(), 0, &error);
    ASSERT_NE(z, nullptr);
    const std::string other = "another key 12345678";
    // Replacing the ZIP archive comment makes the reader fail to decompress, so the key it uses
    // comes from that comment.
    ASSERT_EQ(zip_set_archive_comment(z, other.data(), static_cast<zip_uint16_t>(other.size())), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  ExpectFailure(folder / "rekeyed.dtz", kDecompressFailedText);

  // Cut in the middle of the file: no central directory left.
  const std::string bytes = ReadBytes(folder / "good.dtz");
  // Half the file keeps the local headers but loses the central directory at the end.
  std::ofstream(folder / "cut.dtz", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ExpectFailure(folder / "cut.dtz", kNotAnArchiveText);
  std::ofstream(folder / "empty.dtz", std::ios::binary) << "";
  ExpectFailure(folder / "empty.dtz", kNotAnArchiveText);

  // A flipped byte inside the compressed data of the first entry.
  std::string flipped = bytes;
  // Offset 80 lies past the first local header and its name, inside the first entry's encrypted,
  // compressed data.
  flipped[80] = static_cast<char>(flipped[80] ^ 0x5A);
  std::ofstream(folder / "flipped.dtz", std::ios::binary) << flipped;
  ExpectFailure(folder / "flipped.dtz", kDecompressFailedText);
}

// Fixtures come from a separate writer in a helper; the test skips when that writer's tools are
// absent. It checks nulls against empty strings, the older header layout, and four broken
// fixtures.
TEST(ArchiveFormat, IndependentWriterAndDamagedFixtures) {
  TScratchFolder folder;
  if (!archivetest::MakeIndependentArchives(folder.Path())) GTEST_SKIP() << "python3 or zip missing";

  TArchiveSummary summary;
  const std::vector<calls::TCallData> read = ReadCalls(folder / "independent.dtz", &summary);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].DateTime, 46000.25);
  EXPECT_EQ(read[0].Duration, 65);
  EXPECT_EQ(read[0].Phone, "0888123456");
  EXPECT_EQ(read[0].RawCharge, 0.12);
  EXPECT_EQ(read[0].PinCode, std::nullopt);
  EXPECT_EQ(read[0].Trunk, 3);
  // Record 2 holds nulls and record 3 holds empty strings and zero, so the reader keeps the two
  // apart.
  EXPECT_EQ(read[1].Duration, std::nullopt);
  EXPECT_EQ(read[1].Phone, std::nullopt);
  EXPECT_EQ(read[1].CallType, std::nullopt);
  EXPECT_EQ(read[2].Phone, "");
  EXPECT_EQ(read[2].CallType, "");
  EXPECT_EQ(read[2].Pulses, 0);
  EXPECT_EQ(summary.header.comment, "Проба independent");
  EXPECT_EQ(Directory(folder / "independent.dtz", kExtensionEntry)[0],
            (TDirectoryEntry{"101", "Иван Петров", "Продажи"}));
  EXPECT_EQ(Directory(folder / "independent.dtz", kPinCodeEntry)[0], (TDirectoryEntry{"7777", "Мария", "Продажи"}));
  EXPECT_EQ(summary.header.totalRawCharge, 16200);

  TArchiveSummary older;
  // The fixture with the older header layout must give exactly the same calls.
  EXPECT_EQ(ReadCalls(folder / "older.dtz", &older), read);
  EXPECT_EQ(older.header.filterStates[kFilterExtensions], "True,0,True,True,101,102");
  EXPECT_EQ(older.header.filterStates[kFilterCircuit], std::nullopt);

  ExpectFailure(folder / "truncated.dtz", kInappropriateSizeText);
  ExpectFailure(folder / "nopin.dtz", kDecompressFailedText);
  ExpectFailure(folder / "unknown.dtz", kUnknownVersionText);
  ExpectFailure(folder / "notzip.dtz", kNotAnArchiveText);
}

// The standard unzip tool, given the derived password, must extract every entry. Each extracted
// file must be byte for byte what the reader returns for that entry, and there must be no other
// files.
TEST(ArchiveFormat, UnzipWithTheDerivedPasswordExtractsEveryEntry) {
  if (!archivetest::HaveProgram("unzip")) GTEST_SKIP() << "unzip missing";
  TScratchFolder folder;
  const std::string key = NewArchiveKey();
  WriteSample(folder / "u.dtz", 30000, key);
  const std::string out = folder / "out";
  const std::string command = "unzip -qq -P '" + ArchivePassword(key) + "' -d '" + out + "' '" +
                              (folder / "u.dtz") + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TArchiveReader reader(folder / "u.dtz");
  std::vector<std::string> names = {"EXTENSION", "PIN_CODE", "config"};
  // Collects call entries until the first missing number, so the list matches the count the writer
  // chose.
  for (int i = 1; reader.HasEntry(CallEntryName(i)); ++i) names.push_back(CallEntryName(i));
  // Three fixed entries plus at least two call entries, which shows that 30000 calls spread over
  // more than one entry.
  ASSERT_GE(names.size(), 5u);
  int entries = 0;
  for (const std::string& name : names) {
    ASSERT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
    EXPECT_EQ(ReadBytes(out + "/" + name), reader.ReadEntry(name)) << name;
    ++entries;
  }
  // Counting the extracted files catches any entry that the list above does not name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()),
            entries);
}

// Archives whose bytes a test chose: each is a good small archive with one
// thing changed, and each must be refused with its text by the reader, before
// it holds more than a few entries' worth of memory.
TEST(ArchiveFormat, HostileArchivesAreRefusedWithTheirTexts) {
  using archivetest::TEntries;
  std::vector<calls::TCallData> good;
  for (int i = 1; i <= 6; ++i) good.push_back(SampleCall(i));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // The entries of an archive of `calls` under a header of `header`.
  const auto entries = [](const std::vector<calls::TCallData>& calls, const TArchiveHeader& header) {
    return TEntries{{"CALL001", archivetest::CallRecords(calls)},
                    {"EXTENSION", EncodeDirectory({JoinDirectoryString({"101", "Иван", ""}),
                                                   JoinDirectoryString({"102", "", ""})},
                                                  TTextEncoding::kCp1251)},
                    {"PIN_CODE", EncodeDirectory({JoinDirectoryString({"770", "", ""})}, TTextEncoding::kCp1251)},
                    {"config", EncodeHeader(header)}};
  };
  // Alters only the calls. The header stays that of the good calls, so a count or total mismatch
  // cannot hide a bad value.
  const auto with = [&](std::function<void(std::vector<calls::TCallData>&)> change) {
    std::vector<calls::TCallData> calls = good;
    change(calls);
    // The header agrees with the calls (a bad value is not hidden by a bad total).
    TArchiveHeader header = archivetest::HeaderOf(good);
    return entries(calls, header);
  };
  const auto withHeader = [&](std::function<void(TArchiveHeader&)> change) {
    TArchiveHeader header = archivetest::HeaderOf(good);
    change(header);
    return entries(good, header);
  };
  // Swaps the bytes of the named entry in an otherwise good archive.
  const auto replaced = [&](const std::string& name, std::string bytes) {
    TEntries all = entries(good, archivetest::HeaderOf(good));
    for (auto& [entryName, data] : all) {
      if (entryName == name) data = std::move(bytes);
    }
    return all;
  };
  // Minimal records: a date-time and nulls, 56 bytes each.
  const auto tiny = [](std::size_t count) {
    calls::TCallData call;
    call.DateTime = 46000.5;
    return archivetest::CallRecords(std::vector<calls::TCallData>(count, call));
  };
  // A call entry whose header counts its records, however many.
  const auto manyTiny = [&](std::size_t count) {
    calls::TCallData call;
    call.DateTime = 46000.5;
    TArchiveHeader header = archivetest::HeaderOf({});
    header.callCount = static_cast<std::int32_t>(count);
    TEntries all = entries({}, header);
    all[0] = {"CALL001", tiny(count)};
    return all;
  };
  // An invalid-value error is this text and CRLF, followed by where the value was found (entry
  // name and 1-based record, or "config"), the field name and the value.
  const std::string invalid = std::string(kInvalidValueText) + "\r\n";
  // EncodeHeader takes fixed-point totals; the file holds a real, here an infinite one.
  TEntries infiniteTotal = entries(good, archivetest::HeaderOf(good));
  const std::size_t rawChargeAt = 4 + 3 + 8 * 3 + 4 * 2;  // after "002", three reals and two integers
  // The last entry is "config". The raw double overwrites the encoded raw-charge total in place.
  std::memcpy(infiniteTotal.back().second.data() + rawChargeAt, &inf, sizeof inf);

  struct TCase {
    const char* name;
    TEntries entries;
    std::string text;
  };
  // Size past kLargestEntry gives the decompress error, disagreement between header and records
  // gives the mismatch error, and an out-of-range value gives the invalid-value error with its
  // place. A directory of kLargestEntry + 4 zero bytes is a run of empty strings, each with a zero
  // 4-byte length.
  const TCase cases[] = {
      {"a directory of empty strings past the entry limit",
       replaced("EXTENSION", std::string(kLargestEntry + 4, '\0')), std::string(kDecompressFailedText)},
      {"a call entry of tiny records past the entry limit", manyTiny(kLargestEntry / 56 + 1),
       std::string(kDecompressFailedText)},
      {"more directory strings than calls",
       replaced("PIN_CODE", EncodeDirectory({"1", "2", "3", "4", "5", "6", "7"}, TTextEncoding::kCp1251)),
       std::string(kCallsMismatchText)},
      {"the header says no calls, the file holds six", withHeader([](TArchiveHeader& h) {
         // The whole header becomes that of no calls, so its count and all its totals are zero.
         h = archivetest::HeaderOf({});
       }),
       std::string(kCallsMismatchText)},
      {"a record more than the header says", replaced("CALL001", archivetest::CallRecords(good) + tiny(1)),
       std::string(kCallsMismatchText)},
      {"a record fewer than the header says",
       replaced("CALL001", archivetest::CallRecords({good.begin(), good.end() - 1})),
       std::string(kCallsMismatchText)},
      {"a second call entry the header does not count", [&] {
         // A seventh record in CALL002, while the header still counts six.
         TEntries all = entries(good, archivetest::HeaderOf(good));
         all.emplace_back("CALL002", tiny(1));
         return all;
       }(),
       std::string(kCallsMismatchText)},
      {"totals one ten-thousandth off", withHeader([](TArchiveHeader& h) { h.totalVat += 1; }),
       std::string(kCallsMismatchText)},
      {"total duration off", withHeader([](TArchiveHeader& h) { h.totalDuration += 60; }),
       std::string(kCallsMismatchText)},
      {"an infinite raw charge", with([&](auto& c) { c[1].RawCharge = inf; }),
       invalid + "CALL001 #2: RAW_CHARGE = inf"},
      {"a NaN VAT", with([&](auto& c) { c[2].Vat = nan; }), invalid + "CALL001 #3: VAT = nan"},
      {"a charge beyond any call's", with([&](auto& c) { c[0].RawCharge = -2e9; }),
       invalid + "CALL001 #1: RAW_CHARGE = -2000000000"},
      {"a date-time past the year 9999", with([&](auto& c) { c[3].DateTime = kPastLastDateTime; }),
       invalid + "CALL001 #4: DATETIME = 2958466"},
      {"an infinite date-time", with([&](auto& c) { c[0].DateTime = -inf; }),
       invalid + "CALL001 #1: DATETIME = -inf"},
      {"a negative duration", with([&](auto& c) { c[5].Duration = -5; }), invalid + "CALL001 #6: DURATION = -5"},
      {"negative pulses", with([&](auto& c) { c[4].Pulses = -1; }), invalid + "CALL001 #5: PULSES = -1"},
      {"a bad record in the second entry", [&] {
         // The header counts all seven calls and their totals, so only the infinite VAT in
         // CALL002's first record is left to report.
         std::vector<calls::TCallData> calls = good;
         calls.push_back(SampleCall(7));
         calls.back().Vat = inf;
         TEntries all = entries(good, archivetest::HeaderOf(calls));
         all.emplace_back("CALL002", archivetest::CallRecords({calls.back()}));
         return all;
       }(),
       invalid + "CALL002 #1: VAT = inf"},
      {"an infinite total in the header", infiniteTotal, invalid + "config: RAW_CHARGE = inf"},
      {"a NaN creation time", withHeader([&](TArchiveHeader& h) { h.created = nan; }), invalid + "config: CREATED = nan"},
      {"a negative call count", withHeader([](TArchiveHeader& h) { h.callCount = -1; }),
       invalid + "config: CALL_COUNT = -1"},
  };

  // Marks the EXTENSION entry as strongly encrypted in both of its ZIP headers, and the reader
  // must refuse it with the decompress text.
  TScratchFolder folder;
  {
    // Strong encryption (flag 0x40) marked on "EXTENSION", in its local and
    // central headers: refused before the ZIP library tries it, which leaks.
    const std::string path = folder / "strong.dtz";
    archivetest::WriteRawArchive(path, entries(good, archivetest::HeaderOf(good)));
    std::string bytes = ReadBytes(path);
    for (const std::string signature : {std::string("PK\x03\x04"), std::string("PK\x01\x02")}) {
      // A local header has its name at offset 30 and its flags at 6. A central header has its name
      // at 46 and its flags at 8. The third signature byte tells the two kinds apart.
      const std::size_t nameAt = signature[2] == '\x03' ? 30 : 46;
      // Searching again from at + 1 finds every header, including a central header for the same
      // name.
      for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        if (bytes.compare(at + nameAt, 9, "EXTENSION") == 0) bytes[at + (nameAt == 30 ? 6 : 8)] |= 0x40;
      }
    }
    std::ofstream(path, std::ios::binary) << bytes;
    try {
      CheckArchive(path);
      ADD_FAILURE() << "strong encryption read";
    } catch (const TArchiveError& error) {
      EXPECT_EQ(error.what(), std::string(kDecompressFailedText));
    }
  }
  // Each case overwrites the same file, so every case is read on its own.
  for (const TCase& c : cases) {
    const std::string path = folder / "hostile.dtz";
    archivetest::WriteRawArchive(path, c.entries);
    try {
      CheckArchive(path);
      ADD_FAILURE() << c.name << ": read";
    } catch (const TArchiveError& error) {
      EXPECT_EQ(error.what(), c.text) << c.name;
    }
  }

  // The good archive itself reads, and values at the ends of their ranges are kept.
  std::vector<calls::TCallData> edges = good;
  edges[0].DateTime = kFirstDateTime;
  edges[1].DateTime = std::nextafter(kPastLastDateTime, 0);
  edges[2].RawCharge = -kLargestCharge;
  edges[3].Vat = kLargestCharge;
  edges[4].Duration = 0;
  edges[4].Pulses = 0;
  archivetest::WriteRawArchive(folder / "edges.dtz", entries(edges, archivetest::HeaderOf(edges)));
  EXPECT_EQ(ReadCalls(folder / "edges.dtz"), edges);
  // kFirstDateTime is the encoding of 1 January of year 1, and kPastLastDateTime is one day after
  // 31 December 9999.
  EXPECT_EQ(*common::EncodeDate(1, 1, 1), kFirstDateTime);
  EXPECT_EQ(*common::EncodeDate(9999, 12, 31) + 1, kPastLastDateTime);
}

TEST(ArchiveFormat, PrintableTextEscapesWhatATerminalWouldObey) {
  const std::pair<std::string, std::string> cases[] = {
      {"January 2, Иван Петров 日本 😀 a\\b", "January 2, Иван Петров 日本 😀 a\\b"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"line\r\nnext\ttab", "line\\r\\nnext\\ttab"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"\xc2\x9b" "31m", "\\u009b31m"},                   // the one-byte CSI of C1, written in UTF-8
      {"abc\xe2\x80\xae" "cba", "abc\\u202ecba"},         // right-to-left override
      {"\xff\xfe", "\\xff\\xfe"},                         // not UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                         // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                // a surrogate
      {"cut \xd0", "cut \\xd0"},                          // a sequence cut short
      {"", ""},
  };
  // The expected text is streamed on failure, since the input may hold control bytes.
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << shown;
}

}  // namespace
}  // namespace archive
