// A stored access-password digest of any shape opens its level or not, never
// a crash, and never costs more than the bounded work of a real digest. The
// input is the stored value, optionally followed by a NUL byte and a password.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/AccessLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view stored = input.substr(0, split);
  const std::string_view password = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const auto digest = app::ParseAccessDigest(stored);
  if (digest) {
    if (digest->iterations < 1000 || digest->iterations > 5000000) std::abort();
    if (digest->salt.size() < 8 || digest->salt.size() > 64) std::abort();
    if (digest->key.size() < 16 || digest->key.size() > 64) std::abort();
  }
  // Checking costs the digest's own count; keep the runs quick.
  if (!digest || digest->iterations <= 2000) {
    const bool opens = app::AccessPasswordMatches(stored, password);
    if (stored.empty() && opens != password.empty()) std::abort();
    if (!digest && !app::IsLegacyDigest(stored) && !stored.empty() && opens) std::abort();
  }
  return 0;
}
