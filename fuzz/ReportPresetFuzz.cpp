// Any text given as a report preset is refused with a reason, leaving the
// layout as it was, or read into a whole layout that reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/ReportLayoutCheck.h"
#include "reports/ReportPreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzcheck::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  reports::TReportLayoutSetup layout;
  const std::string before = fuzzcheck::LayoutText(layout);
  std::string why;
  if (!reports::LoadPresetText(text, layout, why)) {
    Require(!why.empty());
    Require(fuzzcheck::LayoutText(layout) == before);
    return 0;
  }
  fuzzcheck::CheckLayout(layout);
  fuzzcheck::CheckRoundTrip(layout);
  return 0;
}
