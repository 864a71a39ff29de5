// A stored secret of any shape is opened, refused or taken as clear text,
// never a crash; whatever is sealed opens again as it was, and only with its
// own key. The input is the stored value; its bytes are also sealed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pbx/SecretBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key(64, '7');
  static const std::string otherKey = std::string(63, '7') + "6";
  const std::string_view stored(reinterpret_cast<const char*>(data), size);
  const auto opened = pbx::OpenSecret(stored, key);
  if (!pbx::IsSealed(stored) && opened != std::string(stored)) std::abort();
  // A short key is refused, never read past.
  if (pbx::IsSealed(stored) && pbx::OpenSecret(stored, key.substr(0, 10))) std::abort();

  const std::string sealed = pbx::SealSecret(stored, key);
  if (!pbx::IsSealed(sealed) || pbx::OpenSecret(sealed, key) != std::string(stored)) std::abort();
  if (pbx::OpenSecret(sealed, otherKey)) std::abort();
  // A changed character of the sealed text is noticed.
  std::string damaged = sealed;
  const std::size_t at = pbx::kSealedPrefix.size() + size % (damaged.size() - pbx::kSealedPrefix.size());
  damaged[at] = damaged[at] == '0' ? '1' : '0';
  if (pbx::OpenSecret(damaged, key)) std::abort();
  return 0;
}
