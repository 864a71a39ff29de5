/*
 * Seals and opens secret settings with AES-256-GCM through OpenSSL's EVP interface. SealSecret
 * draws a fresh nonce, encrypts, takes the tag and writes prefix, nonce, ciphertext and tag as
 * lowercase hex. OpenSecret undoes this: it unhexes, splits at the fixed sizes and sets the tag
 * before the final step checks it. The installation key is 64 hex digits that Key parses. Key
 * throws on a bad key; OpenSecret turns that into an empty result.
 */
#include "pbx/SecretBox.h"

#include "pbx/CommandEncoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pbx {

namespace {

// Sizes in bytes. A sealed value is 5 + 24 + 2·plain + 32 characters long, so a 10-byte password
// gives 81.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Two digits per byte, high nibble first: byte 0x3A gives "3a".
std::string Hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives nothing for an odd length or any non-hex character; an empty text gives an empty vector.
std::optional<std::vector<unsigned char>> Unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return bytes;
}

std::vector<unsigned char> Key(std::string_view keyHex) {
  auto key = Unhex(keyHex);
  // The size is checked after decoding: 32 bytes, which is 64 hex digits.
  if (!key || key->size() != kKeySize) throw std::runtime_error("The secret key must be 64 hex digits.");
  return *key;
}

}  // namespace

bool IsSecretSetting(std::string_view section, std::string_view key) {
  return ((section == kDefinitySection || section == kSiemensSection) && key == "login_pass") ||
         (section == "Mail" && key == "password");
}

std::string MakeSecretKey() {
  unsigned char key[kKeySize];
  if (RAND_bytes(key, kKeySize) != 1) throw std::runtime_error("No random bytes for a secret key.");
  return Hex(key, kKeySize);
}

// substr clamps, so a stored value shorter than the prefix just compares unequal.
bool IsSealed(std::string_view stored) { return stored.substr(0, kSealedPrefix.size()) == kSealedPrefix; }

std::string SealSecret(std::string_view plain, std::string_view keyHex) {
  const std::vector<unsigned char> key = Key(keyHex);
  unsigned char nonce[kNonceSize];
  // A new random nonce for each seal, so sealing the same password twice gives different text.
  // Reusing a nonce under one key would break GCM.
  if (RAND_bytes(nonce, kNonceSize) != 1) throw std::runtime_error("No random bytes for a nonce.");
  TCipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // GCM produces exactly as many ciphertext bytes as there are plaintext bytes; the extra kTagSize
  // bytes are only slack.
  std::vector<unsigned char> out(plain.size() + kTagSize);
  int length = 0;
  int total = 0;
  unsigned char tag[kTagSize];
  if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(cipher.get(), out.data(), &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1) {
    throw std::runtime_error("Encryption failed.");
  }
  total = length;
  // For GCM, Final writes no more ciphertext, but it must run before the tag can be read.
  if (EVP_EncryptFinal_ex(cipher.get(), out.data() + total, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) {
    throw std::runtime_error("Encryption failed.");
  }
  total += length;
  return std::string(kSealedPrefix) + Hex(nonce, kNonceSize) + Hex(out.data(), static_cast<std::size_t>(total)) +
         Hex(tag, kTagSize);
}

std::optional<std::string> OpenSecret(std::string_view stored, std::string_view keyHex) {
  // A value without the prefix, including an empty one, is returned unchanged.
  if (!IsSealed(stored)) return std::string(stored);
  const auto bytes = Unhex(stored.substr(kSealedPrefix.size()));
  // At least 28 bytes are needed for the nonce and tag; exactly 28 is an empty secret.
  if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  std::vector<unsigned char> key;
  try {
    key = Key(keyHex);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  const unsigned char* nonce = bytes->data();
  const unsigned char* data = nonce + kNonceSize;
  // The ciphertext length: 40 decoded bytes give 40 − 12 − 16 = 12.
  const int size = static_cast<int>(bytes->size()) - kNonceSize - kTagSize;
  std::vector<unsigned char> tag(data + size, data + size + kTagSize);
  TCipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::vector<unsigned char> out(static_cast<std::size_t>(size) + kTagSize);
  int length = 0;
  int total = 0;
  if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(cipher.get(), out.data(), &length, data, size) != 1) {
    return std::nullopt;
  }
  total = length;
  // The expected tag must be set before Final. Final fails on a wrong key or damaged bytes, and
  // the bytes decrypted so far are then dropped.
  if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(cipher.get(), out.data() + total, &length) != 1) {
    return std::nullopt;
  }
  total += length;
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(total));
}

}  // namespace pbx
