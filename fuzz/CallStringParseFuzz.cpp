// Parse at every position of any text, as the stream processor does, with the
// default schema or, when the input holds a 0xFF byte, with the schema before
// it over the text after it. No crash; a match consumes exactly the record
// length and gives a valid date-time; a failure leaves DateTime 0. Today's
// date read once and given to Parse changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calls/CallString.h"
#include "common/Clock.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t kMaxRenderedLength = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const common::TFixedClock clock(*common::EncodeDateTime({2024, 6, 15, 10, 20, 30, 0}));
  static const common::TScopedClock scope(clock);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  calls::TCallString schema;
  Require(schema.LoadSchema(calls::kDefaultCallStringSchema));
  const std::size_t separator = text.find('\xff');
  if (separator != std::string_view::npos) {
    if (!schema.LoadSchema(text.substr(0, separator))) return 0;
    text.remove_prefix(separator + 1);
  }
  const std::size_t length = schema.RecordLength();
  calls::TCallData call;
  calls::TCallData given;
  const calls::TCallStringToday today = calls::TCallStringToday::Read();
  for (std::size_t start = 1; start <= text.size() + 1; ++start) {
    std::size_t position = start;
    std::size_t givenPosition = start;
    const bool parsed = schema.Parse(text, position, call);
    Require(schema.Parse(text, givenPosition, given, today) == parsed);
    Require(givenPosition == position && (!parsed || given == call));
    if (!parsed) {
      Require(position == start || call.DateTime == 0);
      continue;
    }
    Require(position == start + length);
    Require(call.RawString == text.substr(start - 1, length));
    const common::TDateTimeParts parts = common::DecodeDateTime(call.DateTime);
    Require(parts.year >= 1 && parts.year <= 9999 && call.DateTime > 0);
    Require(common::EncodeDateTime(parts).has_value());
    if (length <= kMaxRenderedLength) (void)schema.Render(call);
  }
  return 0;
}
