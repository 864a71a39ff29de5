// Any text as a tariff script: parsing and pricing must not crash or run
// away, the saved form must read back to itself, and a script must price
// calls the same before and after it is saved.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "tariff/TariffManager.h"

namespace {

calls::TCallData SampleCall(int variant) {
  calls::TCallData call;
  call.DateTime = *common::EncodeDate(2024, 2, 29) + variant * 0.37;
  call.Duration = variant * 47;
  call.Phone = variant % 2 ? "0888123456" : "0044";
  call.Extension = "760";
  call.CallType = variant % 3 ? "A" : "2";
  call.Trunk = 84 + variant;
  if (variant % 2) call.Pulses = variant;
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The calculator's date and time variables must not differ between runs.
  static const common::TFixedClock clock(*common::EncodeDate(2026, 12, 16) + 0.5);
  static const common::TScopedClock scoped(clock);

  const std::string_view script(reinterpret_cast<const char*>(data), size);
  tariff::TTariffManager manager(script);
  const std::string saved = manager.CanonicalText();
  tariff::TTariffManager reread(saved);
  if (reread.CanonicalText() != saved) std::abort();

  for (int variant = 0; variant < 4; ++variant) {
    calls::TCallData first = SampleCall(variant);
    calls::TCallData second = first;
    const bool priced = manager.Price(first);
    if (reread.Price(second) != priced || !(first == second)) std::abort();
  }
  return 0;
}
