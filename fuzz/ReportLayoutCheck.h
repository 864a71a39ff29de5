// Checks shared by the report preset and window state fuzz targets: a layout
// read from any text is whole (every column and criterion in exactly one
// place, at most four groups, the totals ending with their aggregates) and
// reads back from its own text as the same layout.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "reports/ReportPreset.h"

namespace fuzzcheck {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline std::string LayoutText(const reports::TReportLayoutSetup& layout) {
  reports::TIniText ini;
  reports::WriteLayout(layout, ini);
  return ini.Text();
}

inline void CheckSetup(const reports::TSortGroupSetup& setup, const std::vector<std::string>& criteria) {
  std::multiset<std::string> used;
  for (const auto* list : {&setup.Available(), &setup.SortBy(), &setup.GroupBy()}) used.insert(list->begin(), list->end());
  for (const std::string& name : used) {
    Require(used.count(name) == 1);
    Require(std::find(criteria.begin(), criteria.end(), name) != criteria.end());
  }
  if (!setup.IsTotals()) Require(used.size() == criteria.size());
  Require(setup.GroupBy().size() <= reports::TSortGroupSetup::kMaxGroups);
  for (const std::string& name : setup.GroupBy()) Require(reports::TSortGroupSetup::CanGroup(name));
}

inline void CheckLayout(const reports::TReportLayoutSetup& layout) {
  CheckSetup(layout.details, reports::DetailsCriteria());
  CheckSetup(layout.totals, reports::TotalsCriteria());
  std::multiset<std::string> details, all;
  for (const auto& column : layout.detailsColumns) details.insert(column.name);
  for (const auto& column : reports::DetailsColumns()) all.insert(column.name);
  Require(details == all);
  std::set<std::string> totals;
  for (const auto& column : layout.totalsColumns) {
    Require(reports::FindColumn(column.name) != nullptr);
    Require(totals.insert(column.name).second);
  }
  for (std::string_view aggregate : reports::kAggregateColumns) Require(totals.count(std::string(aggregate)) == 1);
  for (const auto* columns : {&layout.detailsColumns, &layout.totalsColumns}) {
    for (const auto& column : *columns) Require(column.width > 0 && column.width <= 1000);
  }
}

// The layout's own text reads back as the same layout.
inline void CheckRoundTrip(const reports::TReportLayoutSetup& layout) {
  const std::string text = LayoutText(layout);
  reports::TReportLayoutSetup back;
  Require(reports::ReadLayout(reports::TIniText::Parse(text), back));
  Require(LayoutText(back) == text);
}

}  // namespace fuzzcheck
