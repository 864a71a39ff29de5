// Every ready format reads a call line laid out as its exchange's
// documentation shows it into the record the line describes.
#include "calls/FormatPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calls/CallString.h"
#include "calls/FormatMatch.h"
#include "common/Clock.h"
#include "common/DateTime.h"

namespace calls {
namespace {

// A field of a documented width: the value, left-aligned, padded with blanks.
std::string Left(const std::string& value, std::size_t width) {
  EXPECT_LE(value.size(), width) << value;
  return value + std::string(width - value.size(), ' ');
}
std::string Right(const std::string& value, std::size_t width) {
  EXPECT_LE(value.size(), width) << value;
  return std::string(width - value.size(), ' ') + value;
}

const TFormatPreset& Preset(std::string_view name) {
  for (const TFormatPreset& preset : FormatPresets()) {
    if (preset.name == name) return preset;
  }
  ADD_FAILURE() << "no preset " << name;
  static const TFormatPreset none{};
  return none;
}

struct TSample {
  std::string_view preset;
  std::string line;  // as the exchange sends it
  std::size_t printedColumns;  // the documented line width, line end excluded
  // The record expected. A year of 0 stands for this year (the layout has no
  // year), a month of 0 for today (it has no date).
  common::TDateTimeParts end;
  int duration;
  std::optional<std::string> extension, phone, pinCode, callType;
  std::optional<int> trunk, circuit, pulses;
};

// A Mitel standard SMDR record of 90 characters: long call flag, date mm/dd,
// start time hh:mmp (p: afternoon on the 12-hour clock, blank otherwise),
// duration, calling party, attendant flag and time to answer, digits dialed
// (26), call completion status, speed call flag, called party, transfer flag,
// third party, account code (12), route optimisation flag, system
// identifier, two blanks.
std::string MitelStandard(const std::string& start, const std::string& duration,
                          const std::string& calling, const std::string& answer,
                          const std::string& digits, const std::string& status,
                          const std::string& called, const std::string& account) {
  return " 06/28 " + start + " " + duration + " " + Left(calling, 4) + " " + Right(answer, 4) + " " +
         Left(digits, 26) + status + " " + Left(called, 4) + "  " + Left("", 4) + " " +
         Left(account, 12) + " " + "001" + "  " + "\r\n";
}

// The second line a Strata CTX prints for a call with caller ID, DNIS or
// authorisation data (Table 12-2, line 2).
std::string ToshibaSecondLine() {
  return " &" + Left("C2135551234", 17) + " DISA " + Left("", 13) + " " + Left("5551000", 7) + " " +
         Left("DN1234", 7) + " " + Left("", 7) + "\r\n";
}

common::TDateTimeParts Expected(common::TDateTimeParts end) {
  const common::TDateTimeParts today = common::DecodeDateTime(common::Now());
  if (end.year == 0) end.year = today.year;
  if (end.month == 0) {
    end.month = today.month;
    end.day = today.day;
  }
  return end;
}

std::vector<TSample> Samples() {
  std::vector<TSample> samples;
  {
    // Pattern A: Date(8) Time(7) Ext(5) CO(2) Dial Number(25) Ring(4)
    // Duration(8) Acc code(10) CD(3), separated by one blank: 80 columns.
    const std::string rest = " 10:07AM " + Left("1200", 5) + " 01 " + Left("1234567890123456", 25) +
                             " 0'05 00:01'05 9876543210 " + Left("TR", 3);
    samples.push_back({"Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)", "01/02/02" + rest + "\r\n", 80,
                       {2002, 1, 2, 10, 7, 0, 0}, 65, "1200", "1234567890123456", "9876543210",
                       "TR", 1, std::nullopt, std::nullopt});
    samples.push_back({"Panasonic KX-TDA/TDE/NS SMDR A (dd/mm/yy)", "01/02/02" + rest + "\r\n", 80,
                       {2002, 2, 1, 10, 7, 0, 0}, 65, "1200", "1234567890123456", "9876543210",
                       "TR", 1, std::nullopt, std::nullopt});
    // An incoming call in the afternoon without account code: 12-hour clock.
    samples.push_back({"Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)",
                       "12/31/24 01:07PM " + Left("1234", 5) + " 01 " + Left("<I>", 25) + " 5'15 " +
                           "00:12'05 " + Left("", 10) + " " + Left("", 3) + "\r\n",
                       80, {2024, 12, 31, 13, 7, 0, 0}, 725, "1234", "<I>", std::nullopt,
                       std::nullopt, 1, std::nullopt, std::nullopt});
  }
  {
    // GetAccount: date, time, trunk, node, extension, seconds, hh:mm:ss,
    // number, units, call type, account code, MSN, trunk, LCR route: 109
    // columns and CR LF.
    samples.push_back({"Siemens HiPath 3000/5000 GetAccount",
                       "13.09.00" "14:14:00" + Right("1", 3) + Right("1", 3) + Right("123", 6) +
                           Right("274", 5) + "00:04:34" + Left("0891234567", 25) +
                           Right("12", 11) + "2" + Left("4711", 11) + Right("", 11) +
                           Right("1", 5) + Right("", 4) + "\r\n",
                       109, {2000, 9, 13, 14, 14, 0, 0}, 274, "123", "0891234567", "4711", "2", 1,
                       std::nullopt, 12});
  }
  {
    // TELESEER: 3 blanks, time hhmm, duration h mm tenths, condition code,
    // access codes dialed and used, dialed number (15), calling number (5),
    // account code (15), FRL, IXC, circuits in and out, feature flag,
    // authorization code (7), 7 blanks; then CR LF and three nulls.
    samples.push_back({"Avaya DEFINITY/MultiVantage TELESEER",
                       std::string("   ") + "1025" + "0053" + "7" + Left("9", 3) + Right("101", 3) +
                           Left("5551234", 15) + Left("22345", 5) + Left("", 15) + "0" + " " +
                           Right("", 3) + Right("12", 3) + "0" + "1234567" + Left("", 7) + "\r\n" +
                           std::string(3, '\0'),
                       76, {0, 0, 0, 10, 25, 0, 0}, 318, "22345", "5551234", "1234567", "7", 101,
                       12, std::nullopt});
  }
  {
    // SMDR record: call type (4), time placed or answered, line (10),
    // duration, station (10), number dialled (20), account (16).
    samples.push_back({"NEC SL1100 SMDR",
                       Left("POT", 4) + " 10:53 " + Left("002", 10) + " 00:01:05 " + Left("201", 10) +
                           " " + Left("2142623801", 20) + " " + Left("", 16) + "\r\n",
                       79, {0, 0, 0, 10, 54, 5, 0}, 65, "201", "2142623801", std::nullopt, "POT",
                       2, std::nullopt, std::nullopt});
  }
  {
    // Outgoing, 12-hour clock: started 2:35 p.m., lasted 12:05.
    samples.push_back({"Mitel MiVoice Business/3300 SMDR",
                       MitelStandard("02:35P", "00:12:05", "2201", "", "918005551234", "A", "", "4711"),
                       90, {0, 6, 28, 14, 47, 5, 0}, 725, "2201", "918005551234", "4711", "A",
                       std::nullopt, std::nullopt, std::nullopt});
    // The same call on the 24-hour clock; a morning one on the 12-hour clock.
    samples.push_back({"Mitel MiVoice Business/3300 SMDR",
                       MitelStandard("14:35 ", "00:12:05", "2201", "", "918005551234", "A", "", ""),
                       90, {0, 6, 28, 14, 47, 5, 0}, 725, "2201", "918005551234", std::nullopt, "A",
                       std::nullopt, std::nullopt, std::nullopt});
    // Incoming on trunk 012, answered after 6 seconds by extension 2202.
    samples.push_back({"Mitel MiVoice Business/3300 SMDR",
                       MitelStandard("09:05 ", "01:00:00", "T012", "006", "", " ", "2202", ""), 90,
                       {0, 6, 28, 10, 5, 0, 0}, 3600, "T012", std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // With meter pulses: 20 digits dialed, then the pulses (columns 55-59).
    samples.push_back({"Mitel MiVoice Business/3300 SMDR, meter pulses",
                       MitelStandard("14:35 ", "00:12:05", "2201", "", Left("918005551234", 21) + "00042",
                                "A", "", ""),
                       90, {0, 6, 28, 14, 47, 5, 0}, 725, "2201", "918005551234", std::nullopt, "A",
                       std::nullopt, std::nullopt, 42});
    // Extended digit length, 101 characters: duration hhhh:mm:ss (15-24),
    // calling party (26-32), attendant flag and time to answer, digits dialed
    // (39-64), then the called and third parties, account code and flags.
    samples.push_back({"Mitel MiVoice Business/3300 SMDR, extended digits",
                       "+06/28 23:10  0001:02:03 " + Left("4402201", 7) + " " + Right("", 4) + " " +
                           Left("0049891234567", 26) + "A " + Left("", 7) + "  " + Left("", 7) +
                           " " + Left("", 12) + " " + "001" + "  " + "\r\n",
                       101, {0, 6, 29, 0, 12, 3, 0}, 3723, "4402201", "0049891234567",
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  }
  {
    // Table 12-2 with the manual's own example: a simple outgoing call from
    // DN 1234 on trunk 1, answered 06/28 12:10:50, 10 min 30.0 s to 12134567890.
    samples.push_back({"Toshiba Strata CTX SMDR (release 1.02 or lower)",
                       "N 001 " + Left("00", 6) + " " + Left("DN1234", 7) + " " + Left("T000001", 7) +
                           " 06/28 12:10:50 00:10:30.0 " + Left("12134567890", 32) + "\r\n",
                       87, {0, 6, 28, 12, 10, 50, 0}, 630, "DN1234", "12134567890", std::nullopt,
                       "N", std::nullopt, std::nullopt, std::nullopt});
    // Table 12-4: originating and terminating party in 9 columns.
    samples.push_back({"Toshiba Strata CTX SMDR (release 1.03)",
                       "N 001 " + Left("00", 6) + " " + Left("T00100101", 9) + " " +
                           Left("DN1234", 9) + " 06/28 12:10:50 00:10:30.0 " + Left("", 32) + "\r\n",
                       91, {0, 6, 28, 12, 10, 50, 0}, 630, "T00100101", std::nullopt, std::nullopt,
                       "N", std::nullopt, std::nullopt, std::nullopt});
  }
  {
    // DBS SMDR format (column ruler 0-77): call type, date MM/DD, call start
    // time, duration HH:MM.SS, extension (3), dialed digits or caller ID (28),
    // account code (10), verified account or walking COS code (5), trunk (2).
    samples.push_back({"Panasonic DBS SMDR (CPC-S, CPC-M, CPC-B 3.1+)",
                       "O 06/28 14:35:10 00:12.05 201 " + Left("18005551234", 28) + " " +
                           Left("4711", 10) + " " + Left("", 5) + " 03\r\n",
                       78, {0, 6, 28, 14, 47, 15, 0}, 725, "201", "18005551234", "4711", "O", 3,
                       std::nullopt, std::nullopt});
    samples.push_back({"Panasonic DBS SMDR (CPC-S, CPC-M, CPC-B 3.1+)",
                       "I 12/30 23:59:00 01:00.00 120 " + Left("Out of Area", 28) + " " + Left("", 10) +
                           " " + "V0012" + " 64\r\n",
                       78, {0, 12, 31, 0, 59, 0, 0}, 3600, "120", "Out of Area", std::nullopt, "I", 64,
                       std::nullopt, std::nullopt});
  }
  return samples;
}

TEST(FormatPresets, EveryPresetIsCanonicalUniqueAndFitsItsTable) {
  std::set<std::string_view> names;
  for (const TFormatPreset& preset : FormatPresets()) {
    EXPECT_TRUE(names.insert(preset.name).second) << preset.name;
    EXPECT_LE(preset.name.size(), 50u);
    EXPECT_LE(preset.text.size(), 1000u);
    EXPECT_FALSE(preset.source.empty());
    TCallString schema;
    ASSERT_TRUE(schema.LoadSchema(preset.text)) << preset.name;
    EXPECT_EQ(schema.SchemaText(), preset.text) << preset.name;
  }
}

TEST(FormatPresets, EachReadsItsDocumentedLineIntoTheRecord) {
  std::set<std::string_view> sampled;
  for (const TSample& sample : Samples()) {
    SCOPED_TRACE(std::string(sample.preset));
    sampled.insert(sample.preset);
    TCallString schema;
    ASSERT_TRUE(schema.LoadSchema(Preset(sample.preset).text));
    const std::size_t lineEnd = sample.line.find("\r\n");
    EXPECT_EQ(lineEnd, sample.printedColumns);
    EXPECT_EQ(schema.RecordLength(), sample.line.size());

    // Led by noise, as in the stream: the record is found at its own position.
    const std::string stream = "xy" + sample.line;
    std::size_t position = 3;
    TCallData call;
    ASSERT_TRUE(schema.Parse(stream, position, call));
    EXPECT_EQ(position, 3 + sample.line.size());
    EXPECT_EQ(call.RawString, sample.line);

    const common::TDateTimeParts expected = Expected(sample.end);
    EXPECT_EQ(common::FormatDateTime(call.DateTime),
              common::FormatDateTime(*common::EncodeDateTime(expected)));
    EXPECT_EQ(call.Duration, sample.duration);
    EXPECT_EQ(call.Extension, sample.extension);
    EXPECT_EQ(call.Phone, sample.phone);
    EXPECT_EQ(call.PinCode, sample.pinCode);
    EXPECT_EQ(call.CallType, sample.callType);
    EXPECT_EQ(call.Trunk, sample.trunk);
    EXPECT_EQ(call.Circuit, sample.circuit);
    EXPECT_EQ(call.Pulses, sample.pulses);
    EXPECT_FALSE(call.RawCharge);

    // One column short of a record is no call.
    std::string cut = sample.line.substr(0, sample.line.size() - 1);
    position = 1;
    EXPECT_FALSE(schema.Parse(cut, position, call));
  }
  for (const TFormatPreset& preset : FormatPresets()) {
    EXPECT_TRUE(sampled.count(preset.name)) << "no sample line for " << preset.name;
  }
}

TEST(FormatPresets, LinesThatAreNoCallAreRefused) {
  const std::string mitel = MitelStandard("14:35 ", "00:12:05", "2201", "", "918005551234", "A", "", "");
  const std::string toshiba = "N 001 " + Left("00", 6) + " " + Left("DN1234", 7) + " " +
                              Left("T000001", 7) + " 06/28 12:10:50 00:10:30.0 " +
                              Left("12134567890", 32) + "\r\n";
  const struct {
    std::string_view preset;
    std::string line;  // followed by a call line, so that length alone refuses nothing
    std::string why;
  } cases[] = {
      {"Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)",
       Left("  Date    Time   Ext   CO Dial Number              Ring Duration Acc code   CD", 80) +
           "\r\n",
       "the printout's header"},
      {"NEC SL1100 SMDR",
       Left("ALB", 4) + " 10:53 " + Left("002", 10) + " " + Left("", 8) + " " + Left("201", 10) +
           " " + Left("", 20) + " " + Left("", 16) + "\r\n",
       "all lines busy: no duration"},
      {"Toshiba Strata CTX SMDR (release 1.02 or lower)", ToshibaSecondLine(), "the second line"},
      {"Toshiba Strata CTX SMDR (release 1.03)", ToshibaSecondLine(), "the second line"},
      {"Mitel MiVoice Business/3300 SMDR",
       mitel.substr(0, 90) + " " + Left("2135551234", 10) + " " + Left("5551000", 10) + "\r\n",
       "a record with ANI/DNIS reporting, 112 characters"},
      {"Mitel MiVoice Business/3300 SMDR, extended digits", mitel + mitel,
       "a standard record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + ": " + c.why);
    TCallString schema;
    ASSERT_TRUE(schema.LoadSchema(Preset(c.preset).text));
    const std::string text = c.line + (c.preset.substr(0, 7) == "Toshiba" ? toshiba : mitel);
    std::size_t position = 1;
    TCallData call;
    EXPECT_FALSE(schema.Parse(text, position, call));
  }
}

// A capture of each exchange: the day file's first line, its call lines and
// the other lines it prints. The format of those calls ranks first, formats of
// other exchanges strictly lower (variants that read the same columns
// differently, such as dd/mm and mm/dd, may tie with it).
TEST(FormatPresets, MatchingRanksTheFormatOfACaptureFirst) {
  std::vector<TFormatCandidate> candidates;
  for (const TFormatPreset& preset : FormatPresets()) {
    candidates.push_back({std::string(preset.name), std::string(preset.text)});
  }
  // The maker and the model: "Panasonic DBS", "Mitel MiVoice".
  const auto exchange = [](std::string_view name) {
    return name.substr(0, name.find(' ', name.find(' ') + 1));
  };
  std::set<std::string_view> presets;
  for (const TSample& sample : Samples()) presets.insert(sample.preset);
  for (std::string_view preset : presets) {
    SCOPED_TRACE(std::string(preset));
    std::string capture = "2026-12-17 08:00:00 Log created\r\n";
    std::size_t calls = 0;
    for (int round = 0; round < 3; ++round) {
      for (const TSample& sample : Samples()) {
        if (sample.preset != preset) continue;
        capture += sample.line;
        if (exchange(preset) == "Toshiba Strata") capture += ToshibaSecondLine();
        ++calls;
      }
    }
    const std::vector<TFormatMatch> matches = MatchFormats(capture, candidates);
    ASSERT_EQ(matches.size(), candidates.size());
    const auto mine = std::find_if(matches.begin(), matches.end(),
                                   [&](const TFormatMatch& m) { return m.name == preset; });
    ASSERT_NE(mine, matches.end());
    EXPECT_EQ(mine->parsedLines, calls);
    EXPECT_EQ(mine->parsedLines, matches.front().parsedLines) << "first: " << matches.front().name;
    for (const TFormatMatch& other : matches) {
      if (exchange(other.name) != exchange(preset)) {
        EXPECT_LT(other.parsedLines, mine->parsedLines) << other.name;
      }
    }
  }
}

}  // namespace
}  // namespace calls
