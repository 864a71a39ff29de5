// Short text digests for passwords and archive identities: the first 25
// symbols of a 5-bit encoding of MD5. Stored digests and archive files travel
// between installations, so the alphabet below is part of the archive format
// and must never change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Symbol v (0..31) is kSymbolAlphabet[v]: the digits, then the capital
// letters without I, L, O and U (they read as 1, 1, 0 and V), in order.
inline constexpr std::string_view kSymbolAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kDigestLength = 25;

using TMd5 = std::array<std::uint8_t, 16>;

// MD5 of the text's bytes.
TMd5 Md5(std::string_view text);

// The first 25 symbols of the 128 bits read as one stream, bit k being bit
// (k mod 8) of byte (k div 8), least significant first; symbol i is stream
// bits 5i..5i+4, the lowest first.
std::string EncodeSymbols(const TMd5& value);

// EncodeSymbols(Md5(text)): 25 characters of kSymbolAlphabet.
std::string TextDigest(std::string_view text);

}  // namespace runtime
