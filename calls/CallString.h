// The call string schema (raw-data format): a small language that describes
// the fixed-width line a PBX prints per call, and the parser that turns such a
// line into a TCallData.
//
// A TCallString owns its element list. LoadSchema replaces it only when the
// new text is valid. Parse, Render, SchemaText and RecordLength are const and
// touch no shared state, so several threads may use one schema at once as long
// as nobody loads a new one meanwhile. Nothing here throws on bad input: an
// invalid schema is a false from LoadSchema, a line that is not a call string a
// false from Parse.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallData.h"

namespace calls {

class TCallStringElement;

// The format in force until a stored one loads (record length 81). The \r\n
// are the schema's own escapes.
inline constexpr std::string_view kDefaultCallStringSchema =
    "[DAY:2][MONTH:2][YEAR:2]  [HOUR:2][MIN:2]  (DURHOUR:1][DURMIN:2][DURSEC:1](pincode:7]"
    "(NUMBER:17](EXTENSION:12](circuit:7](trunk:3](pulses:13](type:2]\\r\\n"
    "{swap_extension_and_number:9}{max_extension_length:4}{date_time:end}";

// The language reference shown to users: the first text ends with a line
// break, the second begins with one, so joined they leave one empty line.
extern const std::string_view kCallStringSchemaHelp;
extern const std::string_view kCallStringSchemaTagsHelp;
// Both texts joined.
std::string CallStringSchemaHelpText();

// Today's date as read from the computer's clock: the date components a call
// string does not carry. A caller that parses many lines reads it once for
// all of them.
struct TCallStringToday {
  int year = 0;
  int month = 0;
  int day = 0;
  static TCallStringToday Read();
};

class TCallString {
 public:
  // An empty schema: no elements, record length 0.
  TCallString();
  ~TCallString();
  TCallString(TCallString&&) noexcept;
  TCallString& operator=(TCallString&&) noexcept;
  TCallString(const TCallString&) = delete;
  TCallString& operator=(const TCallString&) = delete;

  // Compiles text; on success it replaces the schema in force, on failure the
  // schema in force stays as it was. Reports nothing itself.
  bool LoadSchema(std::string_view text);

  // Canonical text of the schema in force (the form it is stored in).
  std::string SchemaText() const;

  // Characters of one call string, line end included.
  std::size_t RecordLength() const { return recordLength_; }

  // Whether the text at the 1-based position is a call string of this schema.
  // When fewer than RecordLength characters remain from the position (or the
  // position is outside the text) the result is false and neither the record
  // nor the position is touched. Otherwise the record is cleared and filled
  // element by element, RawString becomes the characters consumed and the
  // position moves past them; the result is true when every element matched
  // and the date read forms a valid date-time. After a true result DateTime is
  // valid (date components not in the schema are today's). After a false one
  // DateTime is 0 rather than today's date: the stream processor tries every
  // byte position, and a failed attempt should not cost a clock read.
  bool Parse(std::string_view text, std::size_t& position, TCallData& call) const;
  // The same with today's date read by the caller: no clock read at all.
  bool Parse(std::string_view text, std::size_t& position, TCallData& call,
             const TCallStringToday& today) const;

  // The reverse direction: the call string this schema would print for call.
  std::string Render(const TCallData& call) const;

  const std::vector<std::unique_ptr<TCallStringElement>>& Elements() const { return elements_; }

 private:
  bool Parse(std::string_view text, std::size_t& position, TCallData& call,
             const TCallStringToday* today) const;

  std::vector<std::unique_ptr<TCallStringElement>> elements_;
  std::size_t recordLength_ = 0;
};

}  // namespace calls
