/*
 * Turns parameter texts into report filter settings: each function either sets one filter or
 * throws TBadParameter naming the parameter and the piece it refused. Setting a filter also
 * switches it on.
 */
#include "reports/ReportRequest.h"

#include <optional>

namespace reports {

common::TDateTime DateTimeParameter(const std::string& name, const std::string& text) {
  auto value = common::ParseDateTime(text);
  // A ten-character text is retried with " 00:00:00" appended, so a bare date means its midnight.
  if (!value && text.size() == 10) value = common::ParseDateTime(text + " 00:00:00");
  if (!value) throw TBadParameter{name, "expected yyyy-mm-dd hh:nn:ss: " + text};
  return *value;
}

void SetCodesParameter(TExtsCodesSelect& filter, const std::string& name, const std::string& list) {
  // The old selection is cleared before the codes are checked, so an unknown code throws with the
  // filter on and the codes before it selected; an empty list leaves the filter on with nothing
  // selected.
  filter.SetOn(true);
  filter.SetIncludeNull(false);
  filter.SelectAll(false);
  for (const std::string& code : SplitCommaText(list)) {
    if (code == "null") {
      filter.SetIncludeNull(true);
    } else if (!filter.CheckCode(code, true)) {
      throw TBadParameter{name, "unknown code: " + code};
    }
  }
}

void SetPrefixParameter(TListChoice& filter, const std::string& name, const std::string& prefix) {
  if (prefix.empty()) throw TBadParameter{name, "empty prefix"};
  // Joined as comma text, so a comma or a quote stays part of the one prefix.
  SetListParameter(filter, name, JoinCommaText({prefix}));
}

void SetListParameter(TListChoice& filter, const std::string& name, const std::string& list) {
  filter.SetOn(true);
  const std::vector<std::string> refused = filter.Add(list);
  // Only the first refused value is reported.
  if (!refused.empty()) throw TBadParameter{name, "not a whole number: " + refused.front()};
}

void SetRangeParameter(TQuantityDoubleLimit& filter, const std::string& name, const std::string& text,
                       bool timeSpan) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) throw TBadParameter{name, "expected MIN:MAX"};
  auto value = [&](const std::string& part) -> std::optional<double> {
    // An empty side means no bound on that side: "60:" is at least 60 and ":5" is at most 5.
    if (part.empty()) return std::nullopt;
    if (auto number = ParseDecimal(part)) return *number;
    if (timeSpan) {
      const double seconds = TimeSpanFromText(part, -1);
      // A span counts only when TimeSpanFromText gives a non-negative value, which rejects the -1
      // fallback, and the text holds only digits, d, h, m, s, commas and spaces.
      if (seconds >= 0 && part.find_first_not_of("0123456789dhms, ") == std::string::npos) return seconds;
    }
    throw TBadParameter{name, "not a number: " + part};
  };
  // The split is at the first colon, and both sides are parsed before the filter is touched, so a
  // bad side leaves the filter as it was.
  const auto low = value(text.substr(0, colon));
  const auto high = value(text.substr(colon + 1));
  if (!low && !high) throw TBadParameter{name, "expected MIN:MAX"};
  filter.SetOn(true);
  TQuantityLimit& limit = filter.Single();
  if (low && high) {
    limit.SetMode(TQuantityLimit::kBetween);
    limit.SetValue1(*low);
    limit.SetValue2(*high);
  } else if (low) {
    limit.SetMode(TQuantityLimit::kAtLeast);
    limit.SetValue1(*low);
  } else {
    limit.SetMode(TQuantityLimit::kAtMost);
    limit.SetValue1(*high);
  }
}

}  // namespace reports
