/*
 * Keeps the process-wide access level in an atomic, and makes and checks access password digests
 * with OpenSSL PBKDF2-HMAC-SHA256. A new digest gets a random salt and is written as scheme,
 * iteration count, hex salt and hex key joined by '$'. Matching accepts three stored forms:
 * nothing stored, the old fixed-length text digest, or a parsed PBKDF2 digest whose bounds are
 * checked before any key is derived. TAccessPasswords ties these to the settings store and
 * replaces an old digest at its first good match.
 */
#include "app/AccessLevel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "runtime/TextDigest.h"

namespace app {

namespace {

// 0 is kLocked, so the level starts locked until the main window stores another.
std::atomic<int> currentAccess{0};

constexpr std::string_view kScheme = "PBKDF2-SHA256";
// About a quarter of a second on an office workstation: nothing for a
// person typing a password, a lot for someone trying millions of them.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// What a stored digest may ask for. A value out of these ranges is a damaged
// or planted digest: a count of billions would stall the check for hours.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 5000000;
constexpr std::size_t kMinSaltBytes = 8;
constexpr std::size_t kMaxSaltBytes = 64;
constexpr std::size_t kMinKeyBytes = 16;
constexpr std::size_t kMaxKeyBytes = 64;

// Two lowercase digits per byte, high nibble first: byte 171 becomes "ab".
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

// Odd length fails; "0aff" yields {10, 255}. Each pair must be two hex digits, otherwise the whole
// text fails.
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
  // key has the requested length, so a check derives exactly as many bytes as the stored key
  // holds.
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
  // Zero and negative counts both fall back to the default of 600000.
  if (iterations <= 0) iterations = kIterations;
  if (iterations < kMinIterations || iterations > kMaxIterations) {
    throw std::invalid_argument("PBKDF2 iterations out of range");
  }
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) {
    throw std::runtime_error("No random numbers from the crypto library");
  }
  const std::vector<unsigned char> key = Derive(password, salt, iterations, kKeyBytes);
  // With the defaults this is the scheme, "600000", 32 hex characters of salt and 64 of key.
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         Hex(salt.data(), salt.size()) + "$" + Hex(key.data(), key.size());
}

bool IsLegacyDigest(std::string_view stored) {
  return stored.size() == runtime::kDigestLength;
}

std::optional<TAccessDigest> ParseAccessDigest(std::string_view stored) {
  // scheme$iterations$salt$key
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Stops after five parts, so a text with four or more '$' ends with at least six parts and is
  // rejected below.
  for (std::size_t pos; parts.size() < 5 && (pos = stored.find('$', start)) != std::string_view::npos;
       start = pos + 1) {
    parts.push_back(stored.substr(start, pos - start));
  }
  parts.push_back(stored.substr(start));
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  TAccessDigest digest;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), digest.iterations);
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || digest.iterations < kMinIterations ||
      digest.iterations > kMaxIterations) {
    return std::nullopt;
  }
  // Lengths are checked before decoding: 16 salt bytes need 32 hex characters, within 16 to 128.
  if (parts[2].size() < 2 * kMinSaltBytes || parts[2].size() > 2 * kMaxSaltBytes ||
      parts[3].size() < 2 * kMinKeyBytes || parts[3].size() > 2 * kMaxKeyBytes) {
    return std::nullopt;
  }
  if (!FromHex(parts[2], digest.salt) || !FromHex(parts[3], digest.key)) return std::nullopt;
  return digest;
}

bool AccessPasswordMatches(std::string_view stored, std::string_view password) {
  // With nothing stored, only the empty password opens the level.
  if (stored.empty()) return password.empty();
  // The old form is recognised by its length alone.
  if (IsLegacyDigest(stored)) return runtime::TextDigest(password) == stored;
  const std::optional<TAccessDigest> digest = ParseAccessDigest(stored);
  if (!digest) return false;
  const std::vector<unsigned char> key = Derive(password, digest->salt, digest->iterations, digest->key.size());
  // CRYPTO_memcmp takes the same time whichever byte differs, so timing does not show how much of
  // a guess was right.
  return CRYPTO_memcmp(key.data(), digest->key.data(), key.size()) == 0;
}

bool TAccessPasswords::Check(TAccess level, std::string_view password) {
  const std::string stored = store_.Read(AccessKey(level));
  // The digest is replaced only after the password matched; hashing or writing may throw after a
  // good match.
  if (!AccessPasswordMatches(stored, password)) return false;
  // The old unsalted form gives way to a salted digest at the first good login.
  if (IsLegacyDigest(stored)) store_.Write(AccessKey(level), HashAccessPassword(password, iterations_));
  return true;
}

void TAccessPasswords::Change(TAccess level, std::string_view newPassword) {
  store_.Write(AccessKey(level), HashAccessPassword(newPassword, iterations_));
}

bool TAccessPasswords::AdminPasswordEmpty() {
  // True when nothing is stored, or when the stored digest matches the empty password.
  return AccessPasswordMatches(store_.Read(AccessKey(TAccess::kAdmin)), "");
}

}  // namespace app
