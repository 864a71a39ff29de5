// Comma text, the list form of settings, state strings and call-string
// command parameters: items joined by ","; an item holding a blank, a comma,
// a double quote or a control character is quoted with inner quotes doubled;
// a list of one empty item is "". Reading splits at commas and at unquoted
// white space, unquotes quoted items and keeps empty items between commas
// (a comma at the very end adds one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

std::string JoinCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace common
