/*
 * Joins a list of strings into one line and splits such a line back, with doubled inner quotes in
 * quoted items; splitting treats blanks outside quotes as separators as well as commas.
 */
#include "common/CommaText.h"

#include <algorithm>

namespace common {
namespace {

// A NUL byte is kept inside an item rather than splitting it.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

}  // namespace

std::string JoinCommaText(const std::vector<std::string>& items) {
  // Without this, a lone empty item would join to an empty string, which splits to no items at
  // all.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += ',';
    const std::string& item = items[i];
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
    });
    if (!quote) {
      result += item;
      continue;
    }
    result += '"';
    for (char c : item) {
      // Inner quotes are doubled, so a"b is written as "a""b".
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // A doubled quote is a literal quote, and a single quote closes the item; text after it
          // up to the next comma or blank starts a new item, so "a"b gives a and b.
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      while (p < n && !IsBlank(text[p]) && text[p] != ',') item += text[p++];
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == ',') {
      // A trailing comma adds one empty item, so "a," gives a and an empty item.
      if (p + 1 == n) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace common
