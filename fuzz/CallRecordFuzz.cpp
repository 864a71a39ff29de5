// Record lines as dialtrove-tool reads them back (one per line, a CR before
// the line end dropped, blank lines skipped): a line is refused with a reason
// or gives a call whose own record line reads back as the same call.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calls/CallRecordText.h"
#include "common/Clock.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const common::TFixedClock clock(*common::EncodeDateTime({2026, 12, 16, 14, 5, 9, 0}));
  static const common::TScopedClock scope(clock);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string error;
    const auto call = calls::ParseCallRecord(line, &error);
    if (!call) {
      Require(!error.empty());
      continue;
    }
    const std::string written = calls::FormatCallRecord(*call);
    const auto back = calls::ParseCallRecord(written, &error);
    Require(back.has_value());
    Require(calls::FormatCallRecord(*back) == written);
    Require(back->Duration == call->Duration && back->Phone == call->Phone && back->Vat == call->Vat &&
            back->RawCharge == call->RawCharge && back->Extension == call->Extension &&
            back->PinCode == call->PinCode && back->Pulses == call->Pulses && back->Circuit == call->Circuit &&
            back->Trunk == call->Trunk && back->CallType == call->CallType);
  }
  return 0;
}
