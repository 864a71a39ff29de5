#include "runtime/TextDigest.h"

#include <gtest/gtest.h>

#include <set>

namespace runtime {
namespace {

TEST(TextDigestTest, AlphabetIsThirtyTwoDistinctDigitsAndCapitals) {
  const std::set<char> distinct(kSymbolAlphabet.begin(), kSymbolAlphabet.end());
  EXPECT_EQ(distinct.size(), 32u);
  for (char c : kSymbolAlphabet) {
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
  }
}

// Expected values computed independently (Python hashlib, 128-bit little-endian
// integer cut into 5-bit groups); they pin the stored format.
TEST(TextDigestTest, KnownDigests) {
  struct Case {
    std::string_view text;
    std::string_view md5Hex;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "ME7RRCZH0GC9GM3G906SEWB8Y"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "GC005CJ7JYK0BBVJZ9ZGJGZFJ"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "SZTJPYHFQX4V899BF9CMTR7CG"},
      {"Password", "dc647eb65e6711e155375218212b3964", "W6SW7VTB7B42YAX6J262JN474"},
      {"password", "5f4dcc3b5aa765d61d8327deb882cf99", "ZAKRWX8B7DSCXECG7HQHB1YSS"},
  };
  for (const Case& c : cases) {
    const TMd5 md5 = Md5(c.text);
    std::string hex;
    for (std::uint8_t byte : md5) {
      constexpr char kHex[] = "0123456789abcdef";
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    EXPECT_EQ(hex, c.md5Hex) << c.text;
    EXPECT_EQ(TextDigest(c.text), c.digest) << c.text;
  }
  EXPECT_NE(TextDigest("Password"), TextDigest("password"));
}

TEST(TextDigestTest, BytesBeyondAsciiAreDigestedAsGiven) {
  // "é" in UTF-8 and in ISO-8859-1 are different bytes, hence different digests.
  EXPECT_NE(TextDigest("\xC3\xA9"), TextDigest("\xE9"));
  EXPECT_EQ(TextDigest(std::string_view("a\0b", 3)).size(), kDigestLength);
  EXPECT_NE(TextDigest(std::string_view("a\0b", 3)), TextDigest("a"));
}

TEST(TextDigestTest, EachStreamBitLandsInItsSymbol) {
  // Bit k alone gives symbol k div 5 the value 2^(k mod 5), every other symbol
  // 0; bits 125 to 127 are not encoded.
  for (int k = 0; k < 128; ++k) {
    TMd5 value{};
    value[k / 8] = static_cast<std::uint8_t>(1u << (k % 8));
    std::string expected(kDigestLength, kSymbolAlphabet[0]);
    if (k < 125) expected[k / 5] = kSymbolAlphabet[1u << (k % 5)];
    EXPECT_EQ(EncodeSymbols(value), expected) << "bit " << k;
  }
}

TEST(TextDigestTest, FirstSymbolsCrossTheByteBoundary) {
  TMd5 value{};
  value[0] = 0xA3;  // 101 00011
  value[1] = 0x02;  // bit 1
  const std::string encoded = EncodeSymbols(value);
  EXPECT_EQ(encoded[0], kSymbolAlphabet[0x03]);
  EXPECT_EQ(encoded[1], kSymbolAlphabet[0x05 | (0x02 << 3)]);
  value.fill(0xFF);
  EXPECT_EQ(EncodeSymbols(value), std::string(kDigestLength, kSymbolAlphabet[31]));
}

}  // namespace
}  // namespace runtime
