// Any text in dialtrove.conf is read into settings or refused with a
// std::runtime_error; what is read is written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/InstallConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  app::TInstallConfig config;
  try {
    config = app::ParseInstallConfig(text, "dialtrove.conf");
  } catch (const std::runtime_error&) {
    return 0;
  }
  try {
    if (app::ParseInstallConfig(app::InstallConfigText(config), "again") != config) std::abort();
  } catch (const std::runtime_error&) {
    std::abort();
  }
  return 0;
}
