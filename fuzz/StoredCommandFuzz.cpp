// Rows of table COMMAND as another version, a hand edit or a damaged
// database may have left them: the stored form, the description and the
// modem's dialled text of any encoded command. No crash; a row read and
// written again reads back the same; what is refused for sending has a
// control character, and its log text has none.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pbx/CommandEncoding.h"
#include "pbx/PbxDialogue.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class TDescriber final : public pbx::ICodeDescriber {
 public:
  std::string DescribeExtension(const std::string& code) override { return code + " (ext)"; }
  std::string DescribePinCode(const std::string& code) override { return code + " (pin)"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view row(reinterpret_cast<const char*>(data), size);
  const pbx::TQueueEntry entry = pbx::ParseStoredCommand(row);
  Require(entry.retries >= pbx::kUnlimitedRetries);
  Require(pbx::ParseStoredCommand(pbx::StoredCommandText(entry)) == entry);

  TDescriber describer;
  std::string internalError;
  const std::string description = pbx::DescribeCommand(entry.command, describer, internalError);
  Require(description.empty() == !internalError.empty());

  pbx::TModemSettings settings;
  const std::string dialled = pbx::ModemCommandFor(settings, entry.command, internalError);
  const bool safe = pbx::SafeCommandText(settings.cmdSend + dialled);
  // The default templates add no control character of their own.
  Require(safe || !pbx::SafeCommandText(entry.command));
  const std::string visible = pbx::VisibleText(description);
  Require(pbx::SafeCommandText(visible));
  Require(pbx::VisibleText(visible) == visible);
  return 0;
}
