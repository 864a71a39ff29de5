/*
 * Builds a report's print layout from a result table and renders that layout as quoted text.
 * BuildLayout walks the rows in table order, so the rows must already be sorted by the group
 * columns. It opens a group header band where a group key changes and closes the inner groups with
 * footer bands carrying their totals. It ends with a summary band. GroupHeading gives each
 * header's wording, and ExportText writes every band as one CSV-style line.
 */
#include "reports/ReportLayout.h"

namespace reports {

namespace {

// A column missing from the table reads as an empty string, so headings and group keys still form.
std::string Value(const TReportTable& table, const TRow& row, std::string_view column) {
  const int index = table.ColumnIndex(column);
  return index < 0 ? std::string() : db::AsString(row[static_cast<std::size_t>(index)]);
}

// EXT_NAME and PIN_NAME groups break on the code: two extensions of the same
// name stay apart.
std::string BreakColumn(const std::string& column) {
  if (column == "EXT_NAME") return "EXT_CODE";
  if (column == "PIN_NAME") return "PIN_CODE";
  return column;
}

}  // namespace

// Each heading reads its neighbour columns too, such as the name and group of an extension. An
// empty code gives the "unknown number" or "no code" wording. A column with no special wording
// falls back to its bare value.
std::string GroupHeading(const TReportTable& table, const TRow& row, const std::string& column) {
  auto v = [&](std::string_view name) { return Value(table, row, name); };
  if (column == "TEL_NUMBER") return "Phone " + v("TEL_NUMBER");
  if (column == "EXT_CODE") {
    if (v("EXT_CODE").empty()) return "Unknown number (" + v("EXT_NAME") + ")";
    return "Extension " + v("EXT_CODE") + " (\"" + v("EXT_NAME") + "\" from \"" + v("EXT_GROUP") + "\" group)";
  }
  if (column == "EXT_NAME") {
    if (v("EXT_CODE").empty()) return v("EXT_NAME") + " (unknown number)";
    return "Extension \"" + v("EXT_NAME") + "\" (number " + v("EXT_CODE") + " from \"" + v("EXT_GROUP") +
           "\" group)";
  }
  if (column == "PIN_CODE") {
    if (v("PIN_CODE").empty()) return "No code (" + v("PIN_NAME") + ")";
    return "Code " + v("PIN_CODE") + " (" + v("PIN_NAME") + " from \"" + v("PIN_GROUP") + "\" group)";
  }
  if (column == "PIN_NAME") {
    if (v("PIN_CODE").empty()) return v("PIN_NAME") + " (no code)";
    return "Code for " + v("PIN_NAME") + " (number " + v("PIN_CODE") + " from \"" + v("PIN_GROUP") +
           "\" group)";
  }
  if (column == "CIRCUIT") return "Circuit:  " + v("CIRCUIT");
  if (column == "TRUNK") return "Trunk group:  " + v("TRUNK");
  if (column == "CALL_TYPE") return "Call type:  " + v("CALL_TYPE");
  if (column == "EXT_GROUP") return "Group:  " + v("EXT_GROUP");
  if (column == "PIN_GROUP") return "Group:  " + v("PIN_GROUP");
  return v(column);
}

TReportLayout BuildLayout(const TReportTable& table, const TLayoutInput& input) {
  TReportLayout layout;
  layout.headerLines = input.headerLines;
  std::vector<std::string> groups;
  // Group columns missing from the table are dropped, so groupLevels counts only the groups that
  // can break.
  for (const std::string& column : input.groupColumns) {
    if (table.ColumnIndex(column) >= 0) groups.push_back(column);
  }
  layout.groupLevels = static_cast<int>(groups.size());

  const std::vector<TColumnInfo>& display = input.displayColumns.empty() ? table.columns : input.displayColumns;
  std::vector<int> printed;
  for (const TColumnInfo& column : display) {
    const int index = table.ColumnIndex(column.name);
    // Columns that are hidden, missing from the table or already shown as a group heading are not
    // printed.
    if (index < 0 || !column.visible) continue;
    if (std::find(groups.begin(), groups.end(), column.name) != groups.end()) continue;
    printed.push_back(index);
    layout.columns.push_back(column);
  }

  TBand header{TBand::kColumnHeader, 0, {}};
  for (const TColumnInfo& column : layout.columns) header.cells.push_back(column.caption);
  layout.bands.push_back(header);

  const std::size_t levels = groups.size();
  std::vector<std::string> keys(levels);
  std::vector<TTotals> groupTotals(levels);
  TTotals all;
  bool first = true;
  // Closes the levels from the innermost down to `level` and writes each footer with that level's
  // totals.
  auto closeFrom = [&](std::size_t level) {
    for (std::size_t l = levels; l-- > level;) {
      layout.bands.push_back({TBand::kGroupFooter, static_cast<int>(l), {TotalsText(groupTotals[l])}});
    }
  };
  for (const TRow& row : table.rows) {
    std::size_t changed = levels;
    for (std::size_t l = 0; l < levels; ++l) {
      // The key joins the break column and the shown column with a '\x1f' separator. For an
      // EXT_NAME group two extensions named "Anna" with codes 101 and 102 give different keys. The
      // separator keeps "1"+"23" apart from "12"+"3".
      const std::string key = Value(table, row, BreakColumn(groups[l])) + '\x1f' + Value(table, row, groups[l]);
      if (first || key != keys[l]) {
        changed = l;
        break;
      }
    }
    // `changed` is the outermost level whose key differs. With groups [EXT_GROUP, EXT_NAME], a row
    // that changes only EXT_NAME closes and reopens level 1 but not level 0. The first row opens
    // every level.
    if (changed < levels) {
      if (!first) closeFrom(changed);
      for (std::size_t l = changed; l < levels; ++l) {
        keys[l] = Value(table, row, BreakColumn(groups[l])) + '\x1f' + Value(table, row, groups[l]);
        // A reopened level starts its totals from zero, while the outer levels keep adding up.
        groupTotals[l] = TTotals{};
        layout.bands.push_back({TBand::kGroupHeader, static_cast<int>(l), {GroupHeading(table, row, groups[l])}});
      }
    }
    first = false;
    TBand detail{TBand::kDetail, 0, {}};
    for (std::size_t i = 0; i < printed.size(); ++i) {
      detail.cells.push_back(
          CellText(table.columns[static_cast<std::size_t>(printed[i])], row[static_cast<std::size_t>(printed[i])],
                   input.formats));
    }
    layout.bands.push_back(std::move(detail));
    const TTotals share = RowTotals(table, row, input.type);
    // Each row's share is added to every open level and to the grand total.
    for (TTotals& totals : groupTotals) totals.Add(share);
    all.Add(share);
  }
  // With no rows there are no group bands: only the column header and the summary.
  if (!first) closeFrom(0);
  layout.bands.push_back({TBand::kSummary, 0, {input.summaryText.empty() ? TotalsText(all) : input.summaryText}});
  return layout;
}

namespace {
// Wraps a cell in double quotes and doubles any quote inside it: ab"c becomes "ab""c".
std::string Quoted(const std::string& cell) {
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
}  // namespace

std::string ExportText(const TReportLayout& layout) {
  std::string out;
  // Each header line is written as one quoted cell. All lines end in CRLF.
  for (const std::string& line : layout.headerLines) out += Quoted(line) + "\r\n";
  for (const TBand& band : layout.bands) {
    for (std::size_t i = 0; i < band.cells.size(); ++i) {
      if (i > 0) out += ',';
      out += Quoted(band.cells[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace reports
