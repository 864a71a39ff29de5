/*
 * Tests TCallString, which loads a schema of tags, literals and commands, parses PBX call lines
 * into TCallData from a 1-based position, and renders records back into lines. Every test runs
 * under a fixed clock installed for the fixture's lifetime, so parsing fills absent date
 * components from that clock. Parse results are compared as tab-separated record lines built by
 * TExpect or FormatCallRecord, while rendering starts from records read with ParseCallRecord.
 * Schema tests check canonical text and record length; parse tests check values, refusals, the
 * position and what the record keeps; render tests check columns and a parse round trip.
 */
#include "calls/CallString.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "calls/CallRecordText.h"
#include "common/Clock.h"

namespace calls {
namespace {

using namespace std::string_literals;

// Today is 2024-06-15 (a leap year; June has 30 days) unless a test says otherwise.
class CallStringTest : public ::testing::Test {
 protected:
  // clock_ must stay declared before scope_: members are built in declaration order and scope_ is
  // built from clock_, so swapping them would hand it an unbuilt clock. The time 10:20:30 never
  // reaches a parsed record, whose date-time starts at midnight.
  common::TFixedClock clock_{*common::EncodeDateTime({2024, 6, 15, 10, 20, 30, 0})};
  common::TScopedClock scope_{clock_};

  // Keeps the time of day fixed so only the date changes; tests call it before Parse, and the
  // century test calls it per case so the window follows the year.
  void SetToday(int year, int month, int day) {
    clock_.Set(*common::EncodeDateTime({year, month, day, 10, 20, 30, 0}));
  }
};

// A refused schema is reported with its text as a test failure, but the schema is still returned
// so the test runs on to its own checks.
TCallString Load(std::string_view text) {
  TCallString schema;
  EXPECT_TRUE(schema.LoadSchema(text)) << text;
  return schema;
}

// The record in the tool's line form, or empty when the text is no call string.
std::optional<std::string> ParseRecord(std::string_view schemaText, std::string_view line) {
  TCallString schema = Load(schemaText);
  TCallData call;
  // Positions are 1-based: 1 is the first character, and the short-text test shows 0 refused.
  std::size_t position = 1;
  // On refusal nothing is formatted, so nullopt tells a refused line apart from one whose fields
  // are all empty.
  if (!schema.Parse(line, position, call)) return std::nullopt;
  return FormatCallRecord(call);
}

// Builds an expected record line: fields not named are empty (\N).
struct TExpect {
  // Today at midnight: a line with no time tags gives 00:00:00, not the clock's 10:20:30.
  std::string dateTime = "2024-06-15 00:00:00";
  std::string duration = "\\N";
  std::string phone = "\\N";
  std::string extension = "\\N";
  std::string pinCode = "\\N";
  std::string pulses = "\\N";
  std::string circuit = "\\N";
  std::string trunk = "\\N";
  std::string callType = "\\N";

  // Columns follow FormatCallRecord order; the two fixed \N columns between phone and extension
  // hold fields no test here sets.
  std::string Line() const {
    return dateTime + "\t" + duration + "\t" + phone + "\t\\N\t\\N\t" + extension + "\t" +
           pinCode + "\t" + pulses + "\t" + circuit + "\t" + trunk + "\t" + callType;
  }
};

// 81 columns: 6 date, 2 blanks, 4 time, 2 blanks, 4 duration, 7 pincode, 17 phone, 12 extension, 7
// circuit, 3 trunk, 13 pulses, 2 type, and \r\n as two escaped characters. The commands swap
// extension and phone for call type 9, exchange them when the extension exceeds 4 characters, and
// keep date_time at end.
const std::string kDefaultCanonical =
    "[DAY:2][MONTH:2][YEAR:2]  [HOUR:2][MIN:2]  (DURHOUR:1][DURMIN:2][DURSEC:1](pincode:7]"
    "(PHONE:17](EXTENSION:12](circuit:7](trunk:3](pulses:13](type:2]\\r\\n"
    "{swap_extension_and_phone:9}{max_extension_length:4}{date_time:end}";

// A default-format line: 16 Mar 2026 14:30, 0 h 12 min 3 x 6 s.
std::string DefaultLine(std::string_view phone, std::string_view extension,
                        std::string_view type = " 1") {
  std::ostringstream line;
  // DURSEC:1 reads its digit as tenths of a minute, so 0 h, 12 min and "3" give 12 × 60 + 3 × 6 =
  // 738 s; year 26 lands in 2026 under the 2024 window. The 7 pincode columns stay blank.
  line << "160326  1430  0123" << std::string(7, ' ');
  // Callers keep phone at most 17 and extension at most 12 characters, as the padding is the width
  // minus the value's size.
  line << std::string(17 - phone.size(), ' ') << phone;
  line << std::string(12 - extension.size(), ' ') << extension;
  // Circuit 5 right-aligned in 7 columns, trunk 2 in 3, pulses 4 in 13, then the two type columns
  // and \r\n, 81 in all.
  line << "      5" << "  2" << "            4" << type << "\r\n";
  return line.str();
}

// ---- schema text ------------------------------------------------------------

TEST_F(CallStringTest, LoadsSchemasAndWritesThemCanonically) {
  struct TCase {
    std::string text;
    std::string canonical;
    std::size_t recordLength;
  };
  // Tag names keep the case they are written in, number becomes phone and
  // swap_extension_and_number becomes swap_extension_and_phone, default widths are filled in (ampm
  // 1, the others 2), blanks around a name and leading zeros in a width are dropped. Each escaped
  // literal takes one column, a lone trailing backslash none, commands none. In command arguments
  // blanks split like commas, quoted text with doubled quotes survives, and an unclosed quote is
  // closed at the end.
  const TCase cases[] = {
      {std::string(kDefaultCallStringSchema), kDefaultCanonical, 81},
      {"", "", 0},
      {"(year)", "(year:2)", 2},
      {"(Year)", "(YEAR:2)", 2},
      {"[year:4]", "[year:4]", 4},
      {"(number:17)", "(phone:17)", 17},
      {"( Day :02]", "(DAY:2]", 2},
      {"(mOnth)[hour)(min](sec)", "(month:2)[hour:2)(min:2](sec:2)", 8},
      {"(ampm)(AmPm:2](SEC:1)", "(ampm:1)(AMPM:2](SEC:1)", 4},
      {"(durhour:3)(durmin)(dursec)(DurSec:1)", "(durhour:3)(durmin:2)(dursec:2)(DURSEC:1)", 8},
      {"(extension:65535)", "(extension:65535)", 65535},
      {"[pincode:4][Type:1](circuit:2)(trunk:2)(pulses:2)",
       "[pincode:4][TYPE:1](circuit:2)(trunk:2)(pulses:2)", 11},
      {"ab\\?\\n\\t\\r\\x", "ab\\?\\n\\t\\r\\x", 7},
      {"a\\", "a\\", 1},
      {"{date_time}", "{date_time:}", 0},
      {"{DATE_TIME:start}", "{date_time:start}", 0},
      {"{swap_extension_and_number: 9 , R}", "{swap_extension_and_phone:9,R}", 0},
      {"{swap_extension_and_phone:a b}", "{swap_extension_and_phone:a,b}", 0},
      {"{swap_extension_and_phone:\"a b\",\"x\"\"y\",z,}",
       "{swap_extension_and_phone:\"a b\",\"x\"\"y\",z,}", 0},
      {"{swap_extension_and_phone:,a}", "{swap_extension_and_phone:,a}", 0},
      {"{max_extension_length:\"\"}", "{max_extension_length:\"\"}", 0},
      {"{max_extension_length:\"}", "{max_extension_length:\"\"}", 0},
      {"{max_extension_length:\"1\"\"}", "{max_extension_length:\"1\"\"\"}", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TCallString schema;
    ASSERT_TRUE(schema.LoadSchema(c.text));
    EXPECT_EQ(schema.SchemaText(), c.canonical);
    EXPECT_EQ(schema.RecordLength(), c.recordLength);
    // The canonical text is what gets stored: it must load back as itself.
    TCallString again;
    ASSERT_TRUE(again.LoadSchema(schema.SchemaText()));
    EXPECT_EQ(again.SchemaText(), c.canonical);
    EXPECT_EQ(again.RecordLength(), c.recordLength);
  }
}

TEST_F(CallStringTest, RefusesInvalidSchemasAndKeepsTheSchemaInForce) {
  // Refused: widths outside a tag's range, durhour without a width, unknown tag or command names,
  // unbalanced or mismatched brackets, blanks inside the width, an empty command, an extension
  // width of 65536 or more, and a literal of 65536 characters.
  const std::string invalid[] = {
      "(year:3)", "(month:1)", "(hour:4)", "(durhour)", "(phone:0)", "(foo:2)",
      "ab)", "]", "x}", "(day:2", "(day: 2)", "(day:2 )", "()", "( )", "[:2]",
      "(day::2)", "(da(y:2)", "(day:2}", "(day", "(", "[", "{", "{}", "{foo}",
      "{date_time", "{date_time:x)", "{date_time(}", "{date_time:a(b}",
      "(extension:65536)", "(extension:99999999999999999999999)", "(sec:3)", "(ampm:3)",
      "(durmin:1)", "(dursec:3)", "(year:0", "(DAY:2)(MONTH:2)(YEAR:2)}",
      std::string(65536, 'x'),
  };
  // Each refusal below must leave this schema and its 81-column length in place, and it must still
  // parse a default line afterwards.
  TCallString schema = Load(kDefaultCallStringSchema);
  const std::string line = DefaultLine("0888123456", "201");
  for (const std::string& text : invalid) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(schema.LoadSchema(text));
    EXPECT_EQ(schema.SchemaText(), kDefaultCanonical);
    EXPECT_EQ(schema.RecordLength(), 81u);
  }
  TCallData call;
  std::size_t position = 1;
  EXPECT_TRUE(schema.Parse(line, position, call));
  // A literal of exactly 65535 characters still counts.
  EXPECT_TRUE(schema.LoadSchema(std::string(65535, 'x')));
}

TEST_F(CallStringTest, ReferenceTextIsTwoTextsWithOneEmptyLineBetween) {
  const std::string text = CallStringSchemaHelpText();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "Schemas consist of tags, literals and commands:");
  EXPECT_EQ(lines[11], "  Example: \\?\\?$ \\t\\n\\r means \"any two characters followed by '$',");
  EXPECT_EQ(lines[17], "  phone number elements, if the call type character is '9' or 'R'.");
  EXPECT_EQ(lines[18], "");
  EXPECT_EQ(lines[19], "List of tags:");
  EXPECT_EQ(lines[32], "  sent by the PBX -- of call initiation or of call completion.");
  EXPECT_EQ(std::string(kCallStringSchemaHelp) + std::string(kCallStringSchemaTagsHelp), text);
}

// ---- parsing ----------------------------------------------------------------

struct TParseCase {
  std::string schema;
  std::string line;
  std::optional<std::string> record;  // empty: not a call string
};

// Each case loads its own schema through ParseRecord, so nothing carries over between cases.
void CheckParses(const std::vector<TParseCase>& cases) {
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.schema + " over \"" + c.line + "\"");
    EXPECT_EQ(ParseRecord(c.schema, c.line), c.record);
  }
}

TEST_F(CallStringTest, DateAndTimeTagsReplaceTheirComponentOfToday) {
  auto at = [](std::string dateTime) { return TExpect{.dateTime = std::move(dateTime)}.Line(); };
  // Upper-case tags are strict: a value out of range or unreadable refuses the line, while a
  // lower-case tag drops it and keeps today's component, as (day) with 32 shows. Blanks and a plus
  // sign before digits are padding, so " 7 5+9" gives 07:05:09. One-column seconds count tenths of
  // a minute: 7 × 6 = 42, 9 × 6 = 54. AMPM adds 12 to hours 1 to 11 on P, turns 12 into 0 on A,
  // leaves 13 alone, accepts either case and refuses a blank.
  CheckParses({
      {"(DAY)", "05", at("2024-06-05 00:00:00")},
      {"(DAY)", "00", std::nullopt},
      {"(DAY)", "32", std::nullopt},
      {"(day)", "32", at("2024-06-15 00:00:00")},
      {"(MONTH)(DAY)", "0229", at("2024-02-29 00:00:00")},
      {"(MONTH)", "13", std::nullopt},
      {"(MONTH)", "0 ", std::nullopt},
      {"(YEAR:4)", "1999", at("1999-06-15 00:00:00")},
      {"(YEAR:4)", "1899", std::nullopt},
      {"(year:4)", "1899", at("2024-06-15 00:00:00")},
      {"(YEAR:4)", "-999", std::nullopt},
      {"(HOUR)(MIN)(SEC)", "235959", at("2024-06-15 23:59:59")},
      {"(HOUR)(MIN)(SEC)", " 7 5+9", at("2024-06-15 07:05:09")},
      {"(HOUR)", "24", std::nullopt},
      {"(MIN)", "60", std::nullopt},
      {"(SEC)", "60", std::nullopt},
      {"(SEC)", "-1", std::nullopt},
      {"[sec:1]", "7", at("2024-06-15 00:00:42")},
      {"[sec:1]", "0", at("2024-06-15 00:00:00")},
      {"(SEC:1)", "9", at("2024-06-15 00:00:54")},
      {"(SEC:1)", "x", std::nullopt},
      {"(HOUR)(AMPM:2)", "12pm", at("2024-06-15 12:00:00")},
      {"(HOUR)(AMPM:2)", "12AM", at("2024-06-15 00:00:00")},
      {"(HOUR)(AMPM)", "12A", at("2024-06-15 00:00:00")},
      {"(HOUR)(AMPM)", "01p", at("2024-06-15 13:00:00")},
      {"(HOUR)(AMPM)", "11P", at("2024-06-15 23:00:00")},
      {"(HOUR)(AMPM:2)", "13PM", at("2024-06-15 13:00:00")},
      {"(HOUR)(AMPM:2)", "05 a", at("2024-06-15 05:00:00")},
      {"(HOUR)(AMPM)", "05X", std::nullopt},
      {"(HOUR)(AMPM:2)", "05PX", std::nullopt},
      {"(HOUR)(AMPM)", "05 ", std::nullopt},
      {"(HOUR)(ampm)", "05X", at("2024-06-15 05:00:00")},
      // ampm acts on the hour read before it only.
      {"(AMPM)(HOUR)", "P05", at("2024-06-15 05:00:00")},
  });
}

TEST_F(CallStringTest, TwoColumnYearsFallInTheCenturyWindowOfTheCurrentYear) {
  struct TCase {
    int currentYear;
    std::string value;
    int year;
  };
  // The year falls in the 100 years from current minus 50 to current plus 49: in 2024, 74 is 1974
  // and 73 is 2073; in 2051 the range starts at 2001, so 00 becomes 2100. A blank before a digit
  // reads as 0, so " 5" is 2005.
  const TCase cases[] = {
      {2024, "74", 1974}, {2024, "99", 1999}, {2024, "73", 2073}, {2024, "00", 2000},
      {2026, "76", 1976}, {2026, "75", 2075}, {2050, "00", 2000}, {2051, "00", 2100},
      {2024, " 5", 2005},
  };
  TCallString schema = Load("(YEAR)(MONTH)(DAY)");
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentYear) + " " + c.value);
    // January 1 keeps every month and day valid, so only the year decides.
    SetToday(c.currentYear, 1, 1);
    TCallData call;
    std::size_t position = 1;
    // Appends month 03 and day 01 to the two year columns.
    ASSERT_TRUE(schema.Parse(c.value + "0301", position, call));
    EXPECT_EQ(call.DateTime, *common::EncodeDate(c.year, 3, 1));
  }
}

// A caller that read today's date itself (the stream processor, once per
// chunk) gets it used for everything the clock would give: missing date
// components, the century window, the judgement of the date.
TEST_F(CallStringTest, AGivenDateStandsForTheClock) {
  struct TCase {
    const char* schema;
    const char* line;
    std::optional<std::string> withClock;  // today 2024-06-15
    std::optional<std::string> withGiven;  // given 2031-02-28
  };
  // Under the given 2031-02-28, 80 lands in 2080 because the window is 1981 to 2080; day 30 does
  // not exist in February and 2031 has no 29 February, so both lines are refused although they
  // pass under the clock.
  const TCase cases[] = {
      {"(HOUR)(MIN)", "0745", "2024-06-15 07:45:00", "2031-02-28 07:45:00"},
      {"(DAY)(MONTH)(YEAR)", "010280", "1980-02-01 00:00:00", "2080-02-01 00:00:00"},
      {"(DAY)", "30", "2024-06-30 00:00:00", std::nullopt},
      {"(MONTH)(DAY)", "0229", "2024-02-29 00:00:00", std::nullopt},
  };
  const TCallStringToday given{2031, 2, 28};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " " + c.line);
    const TCallString schema = Load(c.schema);
    TCallData call;
    std::size_t position = 1;
    // The same record is reused for both parses; the first call takes its date from the clock.
    const bool withClock = schema.Parse(c.line, position, call);
    EXPECT_EQ(withClock ? std::optional(common::FormatDateTime(call.DateTime)) : std::nullopt,
              c.withClock);
    // The first parse advanced the position, so it is set back before parsing the same text again.
    position = 1;
    const bool withGiven = schema.Parse(c.line, position, call, given);
    EXPECT_EQ(withGiven ? std::optional(common::FormatDateTime(call.DateTime)) : std::nullopt,
              c.withGiven);
  }
  // Read from the clock, the date is the clock's.
  const TCallStringToday read = TCallStringToday::Read();
  EXPECT_EQ(std::tuple(read.year, read.month, read.day), std::tuple(2024, 6, 15));
}

TEST_F(CallStringTest, TheDateIsJudgedOnceEveryTagIsRead) {
  auto at = [](std::string dateTime) { return TExpect{.dateTime = std::move(dateTime)}.Line(); };
  // Today is 15 June: day 31 read before the month is fine when the month has it.
  CheckParses({
      {"(DAY)(MONTH)", "3107", at("2024-07-31 00:00:00")},
      {"(DAY)(MONTH)", "3106", std::nullopt},
      {"(DAY)", "31", std::nullopt},
      {"(day)", "31", std::nullopt},
      {"(YEAR)(MONTH)(DAY)", "240229", at("2024-02-29 00:00:00")},
      {"(YEAR)(MONTH)(DAY)", "230229", std::nullopt},
  });
  // A 2-column year read before day and month on 29 February.
  SetToday(2024, 2, 29);
  // Were the date checked as soon as year 23 is read, 2023-02-29 would not exist; checked at the
  // end, the line gives 2023-03-01.
  CheckParses({{"(YEAR)(MONTH)(DAY)", "230301", at("2023-03-01 00:00:00")}});
}

TEST_F(CallStringTest, DurationTagsCombineInAnyOrder) {
  auto lasting = [](std::string seconds) { return TExpect{.duration = std::move(seconds)}.Line(); };
  // Components add up: 1 h + 5 min + 30 s = 3930 s, in any tag order, and a repeated component
  // keeps its last value (2 h = 7200). The total may not exceed 2147483647 s: 596523 h 14 min 7 s
  // reach it exactly and one second more is refused, while lower-case tags drop such a value. With
  // 99 minutes the expected total is 99 × 60 = 5940 and hour 01 adds nothing.
  CheckParses({
      {"(DURHOUR:1][DURMIN:2][DURSEC:2]", "10530", lasting("3930")},
      {"(durhour:1][durmin:2][dursec:2]", " 0530", lasting("330")},
      {"(DURSEC:1]", "9", lasting("54")},
      {"(DURSEC)(DURMIN)(DURHOUR:1)", "30052", lasting("7530")},
      {"(DURMIN)(DURHOUR:2)", "9901", lasting("5940")},  // 99 minutes hold an hour
      {"(DURHOUR:1)(DURHOUR:1)", "12", lasting("7200")},
      {"(DURHOUR:3]", "-01", std::nullopt},
      {"(DURMIN]", " x", std::nullopt},
      {"(DURHOUR:9]", "999999999", std::nullopt},  // more seconds than a duration holds
      {"(durhour:9]", "999999999", TExpect{}.Line()},
      {"(DURHOUR:6](DURMIN](DURSEC]", "5965231407", lasting("2147483647")},
      {"(DURHOUR:6](DURMIN](DURSEC]", "5965231408", std::nullopt},
  });
}

TEST_F(CallStringTest, ValuesAreTrimmedByAlignment) {
  // ( and ) trim blanks and control characters on the left and right, [ and ] keep them. All-blank
  // fields are empty; (TRUNK:3) refuses that while (trunk:3) and (PHONE:10] accept it. Numeric
  // fields take a leading + and zeros but refuse a minus, inner or kept trailing blanks, and
  // values past 2147483647.
  CheckParses({
      {"(EXTENSION:6)", " \t12 \x01", TExpect{.extension = "12"}.Line()},
      {"[EXTENSION:6)", "  12  ", TExpect{.extension = "  12"}.Line()},
      {"(EXTENSION:6]", "  12  ", TExpect{.extension = "12  "}.Line()},
      {"[EXTENSION:6]", "  12  ", TExpect{.extension = "  12  "}.Line()},
      {"(PHONE:10]", std::string(10, ' '), TExpect{}.Line()},
      {"[pincode:4)(type:2)", "0042 9", TExpect{.pinCode = "0042", .callType = "9"}.Line()},
      {"(TRUNK:3)", "   ", std::nullopt},
      {"(trunk:3)", "   ", TExpect{}.Line()},
      {"(CIRCUIT:3)", " 07", TExpect{.circuit = "7"}.Line()},
      {"(CIRCUIT:3)", "+7 ", TExpect{.circuit = "7"}.Line()},
      {"(CIRCUIT:3)", "-7 ", std::nullopt},
      {"(PULSES:4)", "1 2 ", std::nullopt},
      {"[PULSES:3)", " 12", TExpect{.pulses = "12"}.Line()},
      {"(PULSES:3]", "12 ", std::nullopt},
      {"(PULSES:11)", "2147483647 ", TExpect{.pulses = "2147483647"}.Line()},
      {"(PULSES:11)", "2147483648 ", std::nullopt},
      {"(PULSES:40)", std::string(39, '9') + " ", std::nullopt},
  });
}

TEST_F(CallStringTest, LiteralsMatchExactlyExceptTheWildcard) {
  const std::string ok = TExpect{}.Line();
  // \? matches any one character including NUL; other characters must match exactly, case
  // included. A lone trailing backslash matches nothing, so "a\\" consumes only "a".
  CheckParses({
      {"\\?\\?$", "ab$", ok},
      {"\\?\\?$", "$$$", ok},
      {"\\?\\?$", "ab#", std::nullopt},
      {"a\\", "a", ok},
      {"AB", "ab", std::nullopt},
      {"\\t\\r\\n\\\\\\:", "\t\r\n\\:", ok},
      {"\\?", "\0"s, ok},
      // A raw NUL written into a schema is a character, not a wildcard.
      {"x\0"s, "xy", std::nullopt},
      {"x\0"s, "x\0"s, ok},
  });
}

TEST_F(CallStringTest, CommandsActOnTheFieldsParsedBeforeThem) {
  const std::string fields = "(type:1)(extension:6)(phone:6)";
  const std::string swapped = TExpect{.phone = "12", .extension = "34", .callType = "R"}.Line();
  const std::string kept = TExpect{.phone = "34", .extension = "12", .callType = "R"}.Line();
  // The swap happens only when the command follows both fields and an argument equals the call
  // type exactly: r does not match R, and no arguments, a blank type or a command placed before
  // the fields leave them as read.
  CheckParses({
      {fields + "{swap_extension_and_phone:9,R}", "R12    34    ", swapped},
      {fields + "{swap_extension_and_phone:9,r}", "R12    34    ", kept},
      {fields + "{swap_extension_and_phone}", "R12    34    ", kept},
      {"{swap_extension_and_phone:R}" + fields, "R12    34    ", kept},
      {"(type:1)(extension:6)(phone:6){swap_extension_and_phone:9,R}", " 12    34    ",
       TExpect{.phone = "34", .extension = "12"}.Line()},
      // Swapping twice gives the fields back.
      {fields + "{swap_extension_and_phone:R}{swap_extension_and_phone:R}", "R12    34    ", kept},
  });
  const std::string lengths = "(extension:6)(phone:6)";
  // An extension longer than the limit trades places with the phone only when the phone fits the
  // limit: 12345 with phone 12 swaps, with 123456 it stays, and 1234 at the limit stays. No limit
  // or a non-numeric one moves even a one-character extension into the empty phone.
  CheckParses({
      {lengths + "{max_extension_length:4}", "12345 12    ",
       TExpect{.phone = "12345", .extension = "12"}.Line()},
      {lengths + "{max_extension_length:4}", "12345 123456",
       TExpect{.phone = "123456", .extension = "12345"}.Line()},
      {lengths + "{max_extension_length:4}", "1234        ", TExpect{.extension = "1234"}.Line()},
      {lengths + "{max_extension_length}", "1           ", TExpect{.phone = "1"}.Line()},
      {lengths + "{max_extension_length:x}", "1           ", TExpect{.phone = "1"}.Line()},
      {"{max_extension_length:4}" + lengths, "12345 12    ",
       TExpect{.phone = "12", .extension = "12345"}.Line()},
  });
}

TEST_F(CallStringTest, DateTimeStartAddsTheDurationParsedBeforeIt) {
  const std::string fields = "(HOUR)(MIN)(DURMIN)(DURSEC)";
  auto at = [](std::string dateTime, std::string duration = "90") {
    return TExpect{.dateTime = std::move(dateTime), .duration = std::move(duration)}.Line();
  };
  // 23:59 plus 90 s (DURMIN 01, DURSEC 30) gives 00:00:30 on the 16th. The command name ignores
  // case but its argument does not, so Start is ignored; of several arguments the last start or
  // end wins. Before the duration tags, or with an empty duration, nothing is added.
  CheckParses({
      {fields + "{date_time:start}", "23590130", at("2024-06-16 00:00:30")},
      {fields + "{DATE_TIME:start}", "23590130", at("2024-06-16 00:00:30")},
      {fields + "{date_time:end,start,x}", "23590130", at("2024-06-16 00:00:30")},
      {fields + "{date_time:end}", "23590130", at("2024-06-15 23:59:00")},
      {fields + "{date_time}", "23590130", at("2024-06-15 23:59:00")},
      {fields + "{date_time:Start}", "23590130", at("2024-06-15 23:59:00")},
      {fields + "{date_time:start,end}", "23590130", at("2024-06-15 23:59:00")},
      {"(HOUR)(MIN){date_time:start}(DURMIN)(DURSEC)", "23590130", at("2024-06-15 23:59:00")},
      // Tags after the command replace components of the moved date-time.
      {fields + "{date_time:start}(DAY)", "2359013003", at("2024-06-03 00:00:30")},
      {"(HOUR)(MIN)(durmin){date_time:start}", "2359  ", at("2024-06-15 23:59:00", "\\N")},
  });
  // The value is exactly the reported moment plus the duration.
  TCallString schema = Load(fields + "{date_time:start}");
  TCallData call;
  std::size_t position = 1;
  ASSERT_TRUE(schema.Parse("10050115", position, call));
  // 10:05 plus 1 min 15 s; DateTime counts days, so 75 seconds add 75 / 86400 of a day.
  EXPECT_EQ(call.DateTime, *common::EncodeDateTime({2024, 6, 15, 10, 5, 0, 0}) + 75 / 86400.0);
}

TEST_F(CallStringTest, ParsesADefaultFormatLine) {
  TCallString schema = Load(kDefaultCallStringSchema);
  const TExpect common{.dateTime = "2026-03-16 14:30:00",
                       .duration = "738",
                       .pulses = "4",
                       .circuit = "5",
                       .trunk = "2"};
  struct TCase {
    std::string line;
    std::string record;
  };
  auto with = [&](std::string phone, std::string extension, std::string type) {
    TExpect e = common;
    e.phone = std::move(phone);
    e.extension = std::move(extension);
    e.callType = std::move(type);
    return e.Line();
  };
  // Type 9 swaps the printed fields, extension 12345 exceeds the limit of 4 and trades with phone
  // 12, and a blank phone becomes \N.
  const TCase cases[] = {
      {DefaultLine("0888123456", "201"), with("0888123456", "201", "1")},
      // Call type 9: the PBX prints them the other way round.
      {DefaultLine("55", "66", " 9"), with("66", "55", "9")},
      {DefaultLine("12", "12345"), with("12345", "12", "1")},
      {DefaultLine("", "201"), with("\\N", "201", "1")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    TCallData call;
    std::size_t position = 1;
    // Position ends at 82 = 1 + 81 and RawString holds exactly the 81 characters consumed.
    ASSERT_TRUE(schema.Parse(c.line, position, call));
    EXPECT_EQ(FormatCallRecord(call), c.record);
    EXPECT_EQ(call.RawString, c.line);
    EXPECT_EQ(position, 82u);
  }
}

TEST_F(CallStringTest, ShortTextLeavesRecordAndPositionAlone) {
  TCallString schema = Load(kDefaultCallStringSchema);
  const std::string line = DefaultLine("0888123456", "201");
  TCallData call;
  call.Phone = "kept";
  call.RawString = "kept";
  const TCallData before = call;
  struct TCase {
    std::string text;
    std::size_t position;
  };
  // Each case leaves fewer than 81 characters from the position, or uses position 0 or one past
  // the end; unlike a mismatch inside a long enough text, these leave record and position
  // untouched.
  const TCase cases[] = {
      {line.substr(0, 80), 1}, {line, 2}, {"x" + line, 3}, {line, 0}, {line, 83}, {"", 1},
  };
  for (const TCase& c : cases) {
    std::size_t position = c.position;
    EXPECT_FALSE(schema.Parse(c.text, position, call));
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(call, before);
  }
}

TEST_F(CallStringTest, ParsesAtAPositionInsideTheText) {
  TCallString schema = Load(kDefaultCallStringSchema);
  const std::string line = DefaultLine("0888123456", "201");
  // "noise" takes 5 characters, so the first line starts at 6 and the second at 6 + 81 = 87,
  // ending at 168.
  const std::string text = "noise" + line + line;
  TCallData call;
  std::size_t position = 6;
  ASSERT_TRUE(schema.Parse(text, position, call));
  EXPECT_EQ(position, 87u);
  EXPECT_EQ(call.RawString, line);
  ASSERT_TRUE(schema.Parse(text, position, call));
  EXPECT_EQ(position, 168u);
}

TEST_F(CallStringTest, FailureKeepsWhatMatchedBeforeIt) {
  // Eleven columns: 3 extension, 2 minutes, the two dashes, 2 trunk, then \r\n.
  TCallString schema = Load("(extension:3)(DURMIN)--(TRUNK:2)\\r\\n");
  struct TCase {
    std::string text;
    std::string rawString;
    std::optional<std::string> extension;
    std::optional<int> duration;
  };
  // Parsing stops at the first failing element and keeps fields matched before it: xx fails TRUNK
  // after "--", "-+" fails the literal, xx fails DURMIN so duration stays empty, and \n fails \r.
  // The position moves past the matched text.
  const TCase cases[] = {
      {"20105--xx\r\n", "20105--", "201", 300},
      {"20105-+12\r\n", "20105", "201", 300},
      {"201xx--12\r\n", "201", "201", std::nullopt},
      {"20105--12\n\n", "20105--12", "201", 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TCallData call;
    // Pulses is set beforehand to show the record is reset when parsing starts: afterwards Pulses
    // is empty and DateTime 0.
    call.Pulses = 3;
    std::size_t position = 1;
    EXPECT_FALSE(schema.Parse(c.text, position, call));
    EXPECT_EQ(call.RawString, c.rawString);
    EXPECT_EQ(position, 1 + c.rawString.size());
    EXPECT_EQ(call.Extension, c.extension);
    EXPECT_EQ(call.Duration, c.duration);
    EXPECT_FALSE(call.Pulses);
    EXPECT_EQ(call.DateTime, 0);
  }
}

TEST_F(CallStringTest, AnInvalidDateFailsTheWholeLine) {
  TCallString schema = Load("(DAY)(MONTH)(extension:3)\\n");
  TCallData call;
  std::size_t position = 1;
  // Every tag matches, so RawString covers the whole line and the extension is kept, but 31
  // February fails the final date check.
  EXPECT_FALSE(schema.Parse("3102201\n", position, call));
  EXPECT_EQ(call.RawString, "3102201\n");
  EXPECT_EQ(call.Extension, "201");
  position = 1;
  EXPECT_TRUE(schema.Parse("2802201\n", position, call));
  EXPECT_EQ(call.DateTime, *common::EncodeDate(2024, 2, 28));
}

TEST_F(CallStringTest, EmptySchemaMatchesNothingAtAll) {
  TCallString schema;
  EXPECT_EQ(schema.RecordLength(), 0u);
  TCallData call;
  call.Phone = "x";
  std::size_t position = 1;
  // With no elements nothing can fail: Parse succeeds, consumes nothing and still resets the
  // record.
  EXPECT_TRUE(schema.Parse("abc", position, call));
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(call, TCallData());
}

// ---- rendering --------------------------------------------------------------

TCallData Record(std::string_view line) {
  // A line ParseCallRecord refuses fails the test and yields an empty record.
  auto call = ParseCallRecord(line);
  EXPECT_TRUE(call) << line;
  return call.value_or(TCallData());
}

TEST_F(CallStringTest, RendersRecordsColumnByColumn) {
  struct TCase {
    std::string schema;
    std::string record;
    std::string rendered;
  };
  // 15:05:47, 3930 s (1 h 5 min 30 s), phone 0888, extension 201, pulses 4, circuit 5, trunk 2,
  // type 9.
  const std::string at1505 = "2024-06-15 15:05:47\t3930\t0888\t\\N\t\\N\t201\t\\N\t4\t5\t2\t9";
  const std::string empty = "2024-06-15 00:00:00\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N";
  // One-column seconds round down to tenths of a minute: 47 / 6 gives 7, 30 / 6 gives 5; an empty
  // duration renders as blanks. ( ) and [ ] centre with the odd blank on the left, [ )
  // left-aligns, ( ] right-aligns, and wider values are written whole ("2010888"). \? renders a
  // blank. date_time:start subtracts the duration, so 15:05:47 less 1:05:30 gives 14:00:17;
  // max_extension_length:1 keeps the fields because phone 0888 is longer than 1 too.
  const TCase cases[] = {
      {"(DAY)(MONTH)(YEAR)(year:4)", at1505, "1506242024"},
      {"(HOUR)(MIN)(SEC)-(sec:1)", at1505, "150547-7"},
      {"(durhour:3)(durmin)(dursec)-(dursec:1)", at1505, "0010530-5"},
      {"(durhour:2)(durmin)(dursec)", empty, "      "},
      {"(extension:6)", at1505, "  201 "},
      {"[extension:6)", at1505, "201   "},
      {"(extension:6]", at1505, "   201"},
      {"[extension:6]", at1505, "  201 "},
      {"(extension:6)", "2024-06-15 00:00:00\t\\N\t\\N\t\\N\t\\N\t12\t\\N\t\\N\t\\N\t\\N\t\\N",
       "  12  "},
      {"(extension:2)(phone:2)", at1505, "2010888"},
      {"(phone:5](pulses:2](circuit:2](trunk:2](type:2](pincode:2]", at1505, " 0888 4 5 2 9  "},
      {"\\?x\\t\\\\", at1505, " x\t\\"},
      // ampm turns the clock to its 12-hour reading for what follows.
      {"(HOUR)(ampm:2)(HOUR)", at1505, "15PM03"},
      {"(ampm)(HOUR)", "2024-06-15 00:30:00\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
       "A12"},
      {"(ampm)(HOUR)", "2024-06-15 12:30:00\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
       "P12"},
      {"(ampm)(HOUR)", "2024-06-15 11:30:00\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
       "A11"},
      // Commands act on the record for the elements after them.
      {"{date_time:start}(HOUR)(MIN)(SEC)", at1505, "140017"},
      {"(HOUR)(MIN){date_time:start}", at1505, "1505"},
      {"{swap_extension_and_phone:9}(extension:4)(phone:4)", at1505, "0888 201"},
      {"{max_extension_length:1}(extension:4)(phone:4)", at1505, " 2010888"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.schema);
    // A fresh schema per case, so no case depends on another.
    EXPECT_EQ(Load(c.schema).Render(Record(c.record)), c.rendered);
  }
}

TEST_F(CallStringTest, RenderedDefaultLineParsesBackToTheSameRecord) {
  TCallString schema = Load(kDefaultCallStringSchema);
  const TCallData call =
      Record("2026-03-16 14:30:00\t738\t0888123456\t\\N\t\\N\t201\t\\N\t4\t5\t2\t1");
  const std::string line = schema.Render(call);
  // Render writes exactly the text DefaultLine builds, column for column.
  EXPECT_EQ(line, DefaultLine("0888123456", "201"));
  TCallData back;
  std::size_t position = 1;
  ASSERT_TRUE(schema.Parse(line, position, back));
  // Parse fills RawString while a record read from text leaves it empty, so it is cleared before
  // comparing.
  back.RawString.clear();
  EXPECT_EQ(back, call);
}

}  // namespace
}  // namespace calls
