#include "app/AccessLevel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "runtime/TextDigest.h"

namespace app {

namespace {

std::atomic<int> currentAccess{0};

constexpr std::string_view kScheme = "PBKDF2-SHA256";
// About a quarter of a second on an office workstation: nothing for a
// person typing a password, a lot for someone trying millions of them.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

std::string Hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

bool FromHex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations, std::size_t length) {
  std::vector<unsigned char> key(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 is not available from the crypto library");
  }
  return key;
}

}  // namespace

TAccess CurrentAccess() { return static_cast<TAccess>(currentAccess.load()); }
void StoreCurrentAccess(TAccess level) { currentAccess.store(static_cast<int>(level)); }

std::string_view AccessKey(TAccess level) {
  return level == TAccess::kAdmin ? "admin" : "user";
}

std::string HashAccessPassword(std::string_view password, int iterations) {
  if (iterations <= 0) iterations = kIterations;
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) {
    throw std::runtime_error("No random numbers from the crypto library");
  }
  const std::vector<unsigned char> key = Derive(password, salt, iterations, kKeyBytes);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         Hex(salt.data(), salt.size()) + "$" + Hex(key.data(), key.size());
}

bool IsLegacyDigest(std::string_view stored) {
  return stored.size() == runtime::kDigestLength;
}

bool AccessPasswordMatches(std::string_view stored, std::string_view password) {
  if (stored.empty()) return password.empty();
  if (IsLegacyDigest(stored)) return runtime::TextDigest(password) == stored;
  // scheme$iterations$salt$key
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t pos; (pos = stored.find('$', start)) != std::string_view::npos; start = pos + 1) {
    parts.push_back(stored.substr(start, pos - start));
  }
  parts.push_back(stored.substr(start));
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations <= 0) return false;
  std::vector<unsigned char> salt, expected;
  if (!FromHex(parts[2], salt) || !FromHex(parts[3], expected) || expected.empty()) return false;
  const std::vector<unsigned char> key = Derive(password, salt, iterations, expected.size());
  return CRYPTO_memcmp(key.data(), expected.data(), key.size()) == 0;
}

bool TAccessPasswords::Check(TAccess level, std::string_view password) {
  return AccessPasswordMatches(store_.Read(AccessKey(level)), password);
}

void TAccessPasswords::Change(TAccess level, std::string_view newPassword) {
  store_.Write(AccessKey(level), HashAccessPassword(newPassword));
}

bool TAccessPasswords::AdminPasswordEmpty() { return Check(TAccess::kAdmin, ""); }

}  // namespace app
