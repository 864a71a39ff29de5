// Any text given to LoadSchema: no crash, a refused text keeps the schema in
// force, an accepted one loads back from its canonical text as itself, and an
// empty record renders to exactly the record length.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const common::TFixedClock clock(*common::EncodeDateTime({2024, 6, 15, 10, 20, 30, 0}));
  static const common::TScopedClock scope(clock);
  static const std::string defaultText = [] {
    calls::TCallString schema;
    schema.LoadSchema(calls::kDefaultCallStringSchema);
    return schema.SchemaText();
  }();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calls::TCallString schema;
  Require(schema.LoadSchema(calls::kDefaultCallStringSchema));
  if (!schema.LoadSchema(text)) {
    Require(schema.SchemaText() == defaultText && schema.RecordLength() == 81);
    return 0;
  }
  const std::string canonical = schema.SchemaText();
  calls::TCallString again;
  Require(again.LoadSchema(canonical));
  Require(again.SchemaText() == canonical);
  Require(again.RecordLength() == schema.RecordLength());
  if (schema.RecordLength() <= 4096) {
    Require(schema.Render(calls::TCallData()).size() == schema.RecordLength());
  }
  return 0;
}
