// Every ready format reads a call line laid out as its exchange's
// documentation shows it into the record the line describes.
#include "calls/FormatPresets.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calls/CallString.h"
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
  // The record expected. A date of 0 stands for today (the layout has no date).
  common::TDateTimeParts end;
  int duration;
  std::optional<std::string> extension, phone, pinCode, callType;
  std::optional<int> trunk, circuit, pulses;
};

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

    common::TDateTimeParts expected = sample.end;
    if (expected.year == 0) {
      const common::TDateTimeParts today = common::DecodeDateTime(common::DateOf(call.DateTime));
      expected.year = today.year;
      expected.month = today.month;
      expected.day = today.day;
    }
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

TEST(FormatPresets, AHeaderOrAnUnfinishedCallIsNoCall) {
  // A Panasonic printout's header line, and a NEC record without duration.
  TCallString panasonic;
  ASSERT_TRUE(panasonic.LoadSchema(Preset("Panasonic KX-TDA/TDE/NS SMDR A (mm/dd/yy)").text));
  const std::string header = Left("  Date    Time   Ext   CO Dial Number              Ring "
                                  "Duration Acc code   CD",
                                  80) +
                             "\r\n";
  std::size_t position = 1;
  TCallData call;
  EXPECT_FALSE(panasonic.Parse(header, position, call));

  TCallString nec;
  ASSERT_TRUE(nec.LoadSchema(Preset("NEC SL1100 SMDR").text));
  const std::string noDuration = Left("ALB", 4) + " 10:53 " + Left("002", 10) + " " + Left("", 8) +
                                 " " + Left("201", 10) + " " + Left("", 20) + " " + Left("", 16) +
                                 "\r\n";
  position = 1;
  EXPECT_FALSE(nec.Parse(noDuration, position, call));
}

}  // namespace
}  // namespace calls
