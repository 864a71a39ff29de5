// Character tests and number reading shared by the schema compiler, its
// elements and the PBX clock stamp. Bytes are taken as unsigned.
#pragma once

#include <string_view>

namespace calls {

// A blank or control character: codes 0 to 32.
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

inline bool EqualsIgnoringCase(std::string_view a, std::string_view lowerCase) {
  if (a.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerCase[i]) return false;
  }
  return true;
}

// A decimal integer: leading blanks allowed, an optional sign, at least one
// digit and nothing after the digits. False for anything else and for values
// beyond the range of long long.
inline bool ReadInteger(std::string_view text, long long& value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankOrControl(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return false;
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return true;
}

}  // namespace calls
