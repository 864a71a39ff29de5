/*
 * Hashes text with OpenSSL's one-shot EVP_Digest and packs the first 125 of its 128 bits into 25
 * alphabet symbols, so the top three bits of the last byte are never used.
 */
#include "runtime/TextDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace runtime {

static_assert(kSymbolAlphabet.size() == 32);

TMd5 Md5(std::string_view text) {
  TMd5 result{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), result.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != result.size()) {
    throw std::runtime_error("MD5 is not available from the crypto library");
  }
  return result;
}

std::string EncodeSymbols(const TMd5& value) {
  std::string result(kDigestLength, ' ');
  for (std::size_t i = 0; i < kDigestLength; ++i) {
    unsigned symbol = 0;
    for (unsigned j = 0; j < 5; ++j) {
      const std::size_t k = 5 * i + j;
      // For i = 1, k runs 5..9: bits 5 to 7 of byte 0 become symbol bits 0 to 2, and bits 0 and 1
      // of byte 1 become bits 3 and 4.
      symbol |= ((value[k / 8] >> (k % 8)) & 1u) << j;
    }
    result[i] = kSymbolAlphabet[symbol];
  }
  return result;
}

std::string TextDigest(std::string_view text) { return EncodeSymbols(Md5(text)); }

}  // namespace runtime
