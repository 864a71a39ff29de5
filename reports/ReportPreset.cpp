/*
 * Reads and writes report layouts as ini sections through the ILayoutStore interface, with
 * TIniText as the in-memory store behind preset files. WriteLayout stores sort and group lists as
 * ";"-separated positions in DetailsCriteria or TotalsCriteria, "Sum by" as item numbers 0 to 7,
 * and each column as a "fieldN" comma text of name, visibility and width. ReadLayout rebuilds the
 * TSortGroupSetup objects and the column lists from those keys, skipping what it cannot use.
 * LoadPresetText parses under size limits and reads into a copy, so the caller's layout changes
 * only on success; SavePresetFile writes through a temporary file and a rename.
 */
#include "reports/ReportPreset.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "reports/Formats.h"

namespace reports {

namespace {

// Section names as written to the file; TIniText finds them without regard to case.
constexpr std::string_view kSortGroup = "SortGroup";
constexpr std::string_view kSortGroupSum = "SortGroupSum";
constexpr std::string_view kDetailsReport = "DetailsReport";
constexpr std::string_view kTotalsReport = "TotalsReport";

// Compares byte by byte after std::tolower, so the lengths must match; the cast to unsigned char
// keeps bytes above 127 out of tolower's negative range.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Marks "no section yet": key lines before the first header are skipped while current holds it.
constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

// Lower case as SameName compares.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whitespace as std::isspace sees it is cut at both ends; an all-space text becomes empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be the number: "12a", an empty text, a leading "+" (from_chars takes
// none) or a value beyond int range give nothing.
std::optional<int> ParseInt(std::string_view text) {
  text = Trim(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The ";"-separated pieces that are criterion indices, in order. A last
// piece without its ";" counts too: hand-edited files often lack it.
std::vector<int> Indices(std::string_view text, int count) {
  std::vector<int> indices;
  while (!text.empty()) {
    const std::size_t semicolon = text.find(';');
    const auto index = ParseInt(text.substr(0, semicolon));
    // Pieces that are not numbers or fall outside 0..count-1 are dropped silently and repeats are
    // kept: with count 17, "3;x;17;3;5" gives 3, 3, 5, and the caller removes the repeat.
    if (index && *index >= 0 && *index < count) indices.push_back(*index);
    // With no ";" left the whole remainder is consumed, so the loop ends after the last piece.
    text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
  }
  return indices;
}

// Each column becomes its position in criteria followed by ";", and columns not in the list are
// left out; with DetailsCriteria, {"DURATION", "TEL_NUMBER"} becomes "1;3;".
std::string IndexText(const std::vector<std::string>& columns, const std::vector<std::string>& criteria) {
  std::string text;
  for (const std::string& column : columns) {
    const auto at = std::find(criteria.begin(), criteria.end(), column);
    if (at != criteria.end()) text += std::to_string(at - criteria.begin()) + ";";
  }
  return text;
}

std::optional<bool> ParseVisible(std::string_view text) {
  text = Trim(text);
  // Numbers are tried first, so "-1" (as WriteColumns writes it) and any other non-zero number
  // read as visible; "true" and "false" in any case are the only other accepted forms.
  if (const auto number = ParseInt(text)) return *number != 0;
  if (SameName(text, "true")) return true;
  if (SameName(text, "false")) return false;
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------

TIniText TIniText::Parse(std::string_view text) {
  // Limits at the largest size_t, which no text in memory reaches, so the optional below holds a
  // value.
  constexpr std::size_t kAny = static_cast<std::size_t>(-1);
  return *Parse(text, {kAny, kAny}, nullptr);
}

std::optional<TIniText> TIniText::Parse(std::string_view text, const TLimits& limits, std::string* error) {
  TIniText ini;
  // Names seen so far, lower case: looking a name up in the lists themselves
  // made a text of many keys cost the square of their number.
  std::unordered_map<std::string, std::size_t> sectionIndex;
  std::vector<std::unordered_set<std::string>> keysSeen;
  // Index into ini.sections_ of the section that the following key lines belong to.
  std::size_t current = kNoSection;
  // Counts every key line inside a section, repeats included, so a text repeating one key many
  // times still reaches the limit.
  std::size_t keyLines = 0;
  auto refuse = [&](std::string why) -> std::optional<TIniText> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Lines are split at "\n" and then trimmed, so a "\r" before the break is dropped and CRLF
    // text parses like LF text.
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A ";" marks a comment only as the first character of a trimmed line.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      // A repeated header returns to the section made earlier, so its keys join the earlier ones,
      // and the section keeps the spelling of its first header.
      const auto [at, added] = sectionIndex.emplace(Lower(name), ini.sections_.size());
      if (added) {
        // With a limit of 64 this refuses the 65th different section; a repeated header never
        // counts.
        if (ini.sections_.size() == limits.sections) {
          return refuse("more than " + std::to_string(limits.sections) + " sections");
        }
        ini.sections_.push_back(TSection{std::string(name), {}});
        keysSeen.emplace_back();
      }
      current = at->second;
      continue;
    }
    const std::size_t equals = line.find('=');
    // Key lines before any header and lines without "=" are ignored and do not count towards the
    // key limit.
    if (current == kNoSection || equals == std::string_view::npos) continue;
    // The comparison uses the count before the increment, so with a limit of 1024 the 1025th key
    // line is refused.
    if (keyLines++ == limits.keys) return refuse("more than " + std::to_string(limits.keys) + " keys");
    const std::string_view key = Trim(line.substr(0, equals));
    // Only the first spelling of a key in a section is kept; later lines with the same name in any
    // case are dropped.
    if (keysSeen[current].insert(Lower(key)).second) {
      ini.sections_[current].keys.emplace_back(std::string(key), std::string(Trim(line.substr(equals + 1))));
    }
  }
  return ini;
}

// Sections come out in stored order, each header followed by its key lines, with a blank line
// before every section but the first.
std::string TIniText::Text() const {
  std::string text;
  for (const TSection& section : sections_) {
    if (!text.empty()) text += "\n";
    text += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.keys) text += key + "=" + value + "\n";
  }
  return text;
}

// Linear search returning the first section whose name matches in any case.
TIniText::TSection* TIniText::Find(std::string_view section) {
  for (TSection& entry : sections_) {
    if (SameName(entry.name, section)) return &entry;
  }
  return nullptr;
}

const TIniText::TSection* TIniText::Find(std::string_view section) const {
  // The const overload shares the lookup by calling the non-const one, which changes nothing.
  return const_cast<TIniText*>(this)->Find(section);
}

bool TIniText::HasSection(std::string_view section) const { return Find(section) != nullptr; }

// A missing section gives nothing, as a missing key does; a present key with an empty value gives
// an empty string.
std::optional<std::string> TIniText::Read(std::string_view section, std::string_view key) const {
  if (const TSection* entry = Find(section)) {
    for (const auto& [name, value] : entry->keys) {
      if (SameName(name, key)) return value;
    }
  }
  return std::nullopt;
}

void TIniText::Write(std::string_view section, std::string_view key, std::string_view value) {
  TSection* entry = Find(section);
  // A missing section is added at the end under the spelling given here.
  if (!entry) entry = &sections_.emplace_back(TSection{std::string(section), {}});
  for (auto& [name, old] : entry->keys) {
    if (SameName(name, key)) {
      // Replaces the value of the first matching key and keeps that key's own spelling.
      old = value;
      return;
    }
  }
  entry->keys.emplace_back(std::string(key), std::string(value));
}

void TIniText::EraseSection(std::string_view section) {
  // Removes every section with that name in any case, where Find would see only the first.
  sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                 [&](const TSection& entry) { return SameName(entry.name, section); }),
                  sections_.end());
}

// ---------------------------------------------------------------------------

TReportLayoutSetup::TReportLayoutSetup() : detailsColumns(DetailsColumns()), totalsColumns(TotalsColumns()) {
  // Only the details setup gets a default (sort by DATETIME); the totals setup starts with no "Sum
  // by" item checked, so DefaultSortGroup would add nothing there.
  DefaultSortGroup(details);
}

const std::vector<std::string>& DetailsCriteria() {
  // A preset stores positions in this list, so its order is part of the file format: it follows
  // DetailsColumns, and moving an entry would change the meaning of existing presets.
  static const std::vector<std::string> criteria = {
      "DATETIME", "DURATION", "START_DATETIME", "TEL_NUMBER", "RAW_CHARGE", "VAT",
      "CHARGE",   "EXT_CODE", "EXT_NAME",       "EXT_GROUP",  "PIN_CODE",   "PIN_NAME",
      "PIN_GROUP", "PULSES", "CIRCUIT",        "TRUNK",      "CALL_TYPE"};
  return criteria;
}

const std::vector<std::string>& TotalsCriteria() {
  // The same rule holds for the totals sections: ten key columns, then six aggregate names, 16
  // positions in all.
  static const std::vector<std::string> criteria = {
      "TEL_NUMBER", "EXT_CODE",  "EXT_NAME",       "EXT_GROUP",        "PIN_CODE",  "PIN_NAME",
      "PIN_GROUP",  "CIRCUIT",   "TRUNK",          "CALL_TYPE",        "TOTAL_COUNT", "TOTAL_DURATION",
      "TOTAL_RAW_CHARGE", "TOTAL_VAT", "TOTAL_CHARGE", "TOTAL_PULSES"};
  return criteria;
}

namespace {

void WriteColumns(ILayoutStore& store, std::string_view section, const std::vector<TColumnInfo>& columns) {
  // Erasing first drops "fieldN" keys left over from a longer list, because only count entries are
  // written anew.
  store.EraseSection(section);
  store.Write(section, "count", std::to_string(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TColumnInfo& column = columns[i];
    // Visibility goes out as "-1" or "0" for ParseVisible to read back; name, flag and width are
    // joined as one comma text.
    store.Write(section, "field" + std::to_string(i),
                JoinCommaText({column.name, column.visible ? "-1" : "0", std::to_string(column.width)}));
  }
}

}  // namespace

void WriteLayout(const TReportLayoutSetup& layout, ILayoutStore& store) {
  // Positions in the criteria lists are stored, not names; a column missing from the list is left
  // out by IndexText.
  store.Write(kSortGroup, "sort", IndexText(layout.details.SortBy(), DetailsCriteria()));
  store.Write(kSortGroup, "group", IndexText(layout.details.GroupBy(), DetailsCriteria()));
  store.Write(kSortGroupSum, "sort", IndexText(layout.totals.SortBy(), TotalsCriteria()));
  store.Write(kSortGroupSum, "group", IndexText(layout.totals.GroupBy(), TotalsCriteria()));
  std::string sum;
  // The eight "Sum by" items are stored as their numbers, so items 1 and 2 checked give "1;2;".
  for (int item = 0; item < 8; ++item) {
    if (layout.totals.SumBy(item)) sum += std::to_string(item) + ";";
  }
  store.Write(kSortGroupSum, "sum", sum);
  WriteColumns(store, kDetailsReport, layout.detailsColumns);
  WriteColumns(store, kTotalsReport, layout.totalsColumns);
}

void ReadSortGroup(const ILayoutStore& store, std::string_view section, TSortGroupSetup& setup) {
  const bool totals = setup.IsTotals();
  const std::vector<std::string>& criteria = totals ? TotalsCriteria() : DetailsCriteria();
  const int count = static_cast<int>(criteria.size());
  std::vector<int> checked;
  if (totals) {
    // Every "Sum by" item at first, so every criterion can take its place;
    // the items the preset does not check take theirs away at the end.
    for (int item : Indices(store.Read(section, "sum").value_or(""), 8)) checked.push_back(item);
  }
  // Reset empties every list and, for a totals setup, unchecks every item, so the key columns
  // leave available_ until the items are checked again just below.
  setup.Reset();
  if (totals) {
    for (int item = 0; item < 8; ++item) setup.SetSumBy(item, true);
  }
  std::vector<std::string> used;
  auto isUsed = [&](const std::string& column) { return std::find(used.begin(), used.end(), column) != used.end(); };
  std::vector<std::string> sort, group;
  // A criterion named twice, in one list or in both, is taken the first time only.
  for (int index : Indices(store.Read(section, "sort").value_or(""), count)) {
    if (isUsed(criteria[index])) continue;
    used.push_back(criteria[index]);
    sort.push_back(criteria[index]);
  }
  // Criteria that cannot be grouped (anything outside the ten key columns) go to the end of the
  // sort list instead of being lost.
  std::vector<std::string> ungroupable;
  for (int index : Indices(store.Read(section, "group").value_or(""), count)) {
    if (isUsed(criteria[index])) continue;
    used.push_back(criteria[index]);
    (TSortGroupSetup::CanGroup(criteria[index]) ? group : ungroupable).push_back(criteria[index]);
  }
  sort.insert(sort.end(), ungroupable.begin(), ungroupable.end());
  // Beyond kMaxGroups the earliest group columns become sort columns, so the last kMaxGroups named
  // stay as groups.
  while (group.size() > TSortGroupSetup::kMaxGroups) {
    sort.push_back(group.front());
    group.erase(group.begin());
  }
  // AddSort takes a column only from available_, so a name this setup does not offer is dropped
  // here.
  for (const std::string& column : sort) setup.AddSort(column);
  for (const std::string& column : group) {
    // AddGroup needs the column in the sort list and then moves it from there into the group list.
    setup.AddSort(column);
    setup.AddGroup(column);
  }
  if (totals) {
    // An item implies its linked item (Extension brings Ext. Group, ...).
    std::array<bool, 8> on{};
    for (int item : checked) on[static_cast<std::size_t>(item)] = true;
    // Item 1 brings 2, 3 brings 4 and 5 brings 6, the same links SetSumBy keeps; "1;5;" leaves
    // items 1, 2, 5 and 6 checked.
    if (on[1]) on[2] = true;
    if (on[3]) on[4] = true;
    if (on[5]) on[6] = true;
    for (int item = 0; item < 8; ++item) {
      // Unchecking removes the item's key columns from whichever list they reached above, so sort
      // and group hold only summed columns; with "1;5;", TEL_NUMBER, the three pin columns and
      // CALL_TYPE go.
      if (!on[static_cast<std::size_t>(item)]) setup.SetSumBy(item, false);
    }
  }
}

bool ReadColumns(const ILayoutStore& store, std::string_view section, std::vector<TColumnInfo>& columns,
                 bool totals) {
  // For totals the list is rebuilt from every key column and aggregate, keeping the visibility and
  // width of entries already present, so a key column dropped by an earlier read can be placed
  // again.
  if (totals) {
    // All ten key columns present while reading, the aggregates kept.
    std::vector<TColumnInfo> all = TotalsColumns();
    for (TColumnInfo& column : all) {
      const auto old = std::find_if(columns.begin(), columns.end(),
                                    [&](const TColumnInfo& c) { return c.name == column.name; });
      if (old != columns.end()) column = *old;
    }
    columns = all;
  }
  const int total = static_cast<int>(columns.size());
  int count = total;
  // A missing or non-numeric count means every column, and so does a count below 0 or above the
  // number of columns.
  if (const auto text = store.Read(section, "count")) {
    if (const auto number = ParseInt(*text)) count = *number;
  }
  if (count < 0 || count > total) count = total;
  // Columns before placed are in file order; the rest keep their earlier relative order after
  // them.
  std::size_t placed = 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const auto entry = store.Read(section, "field" + std::to_string(i));
    // Missing fields, fields without exactly three items and names not among the unplaced columns
    // are skipped; the last rule also drops a name repeated in the file.
    if (!entry) continue;
    const std::vector<std::string> items = SplitCommaText(*entry);
    if (items.size() != 3) continue;
    const auto at = std::find_if(columns.begin() + static_cast<long>(placed), columns.end(),
                                 [&](const TColumnInfo& c) { return c.name == items[0]; });
    if (at == columns.end()) continue;
    const auto visible = ParseVisible(items[1]);
    // One unreadable visibility stops the read and fails the load; columns placed so far keep
    // their new order and values.
    if (!visible) {
      ok = false;
      break;
    }
    at->visible = *visible;
    // Widths outside what a grid can show keep the current width.
    if (const auto width = ParseInt(items[2]); width && *width > 0 && *width <= 1000) at->width = *width;
    // Moves the found column to position placed and shifts the columns between down by one.
    std::rotate(columns.begin() + static_cast<long>(placed), at, at + 1);
    ++placed;
  }
  if (totals) {
    // Aggregates the file did not name come next, in kAggregateColumns order.
    for (std::string_view aggregate : kAggregateColumns) {
      const auto at = std::find_if(columns.begin() + static_cast<long>(placed), columns.end(),
                                   [&](const TColumnInfo& c) { return c.name == aggregate; });
      if (at == columns.end()) continue;
      std::rotate(columns.begin() + static_cast<long>(placed), at, at + 1);
      ++placed;
    }
    // Key columns the file did not name are dropped from the totals list, even after a failed
    // read; fields naming only EXT_CODE and TOTAL_CHARGE leave EXT_CODE, TOTAL_CHARGE, then the
    // other aggregates.
    columns.resize(placed);
  }
  return ok;
}

bool ReadLayout(const ILayoutStore& store, TReportLayoutSetup& layout) {
  // Both sort-group setups are read first; the totals columns are read only when the details
  // columns succeed, since && stops at the first false.
  ReadSortGroup(store, kSortGroup, layout.details);
  ReadSortGroup(store, kSortGroupSum, layout.totals);
  return ReadColumns(store, kDetailsReport, layout.detailsColumns, false) &&
         ReadColumns(store, kTotalsReport, layout.totalsColumns, true);
}

// ---------------------------------------------------------------------------

std::vector<std::string> PresetNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory error, whether from opening the folder or from checking an entry, ends the listing
  // with the names found so far; a missing folder gives none.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    // The extension compares in any case, so "A.RPC" is listed as "A".
    if (SameName(path.extension().string(), kPresetExtension) && it->is_regular_file(error)) {
      names.push_back(path.stem().string());
    }
  }
  // std::sort orders by byte value, so upper-case names come before lower-case ones.
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path PresetPath(const std::filesystem::path& folder, std::string_view name) {
  // Appends ".rpc" to the name as given, so "Weekly" becomes folder/"Weekly.rpc".
  return folder / (std::string(name) + std::string(kPresetExtension));
}

bool LoadPresetText(std::string_view text, TReportLayoutSetup& layout, std::string& error) {
  const std::optional<TIniText> ini =
      TIniText::Parse(text, {kMaxPresetSections, kMaxPresetKeys}, &error);
  // The parser's reason stays after the prefix, as in "not a report configuration: more than 64
  // sections".
  if (!ini) {
    error = "not a report configuration: " + error;
    return false;
  }
  // A text with none of the four sections, an empty text included, is not taken as a preset.
  if (!ini->HasSection(kSortGroup) && !ini->HasSection(kSortGroupSum) && !ini->HasSection(kDetailsReport) &&
      !ini->HasSection(kTotalsReport)) {
    error = "not a report configuration";
    return false;
  }
  // Reading into a copy leaves the caller's layout untouched when the read fails halfway; the copy
  // also starts the columns from their current values, so columns the file does not name keep
  // theirs.
  TReportLayoutSetup read = layout;
  if (!ReadLayout(*ini, read)) {
    error = "a column entry has a visibility that is neither a number nor true/false";
    return false;
  }
  layout = std::move(read);
  return true;
}

bool LoadPresetFile(const std::filesystem::path& file, TReportLayoutSetup& layout, const TUnexpected& unexpected) {
  // Every failure goes through here: unexpected, when set, gets "Error loading preset." with the
  // path and the reason, and the load returns false.
  auto fail = [&](std::string_view why) {
    if (unexpected) unexpected(std::string(kErrorLoadingPreset) + " " + file.string() + ": " + std::string(why));
    return false;
  };
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return fail(error.message());
  // The size is checked before reading, so a file over kMaxPresetSize (1 MiB) is not read into
  // memory.
  if (size > kMaxPresetSize) return fail("the file is too large to be a report configuration");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Copying the buffer bypasses the stream's own state, so that state reflects the open: a file
  // that could not be opened leaves it failed without eof.
  if (!in && !in.eof()) return fail("the file cannot be read");
  std::string why;
  if (!LoadPresetText(text.str(), layout, why)) return fail(why);
  return true;
}

void SavePresetFile(const std::filesystem::path& file, const TReportLayoutSetup& layout) {
  // WriteLayout sees the ini text only as an ILayoutStore, the same path the settings store takes.
  TIniText ini;
  WriteLayout(layout, ini);
  std::filesystem::path temporary = file;
  // The temporary sits beside the target with ".tmp" appended, as in "Weekly.rpc.tmp", so the
  // rename stays within one folder.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ini.Text();
    // Closing before the check makes a failed flush show in the stream state.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("Cannot write " + file.string());
    }
  }
  std::error_code error;
  // The rename replaces an existing preset; until it succeeds the old file stays whole.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    // error is reused for the cleanup, and its result is not checked.
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("Cannot write " + file.string());
  }
}

std::vector<TColumnInfo> ArrangeColumns(const std::vector<TColumnInfo>& layout,
                                        const std::vector<TColumnInfo>& result) {
  std::vector<TColumnInfo> columns;
  auto has = [](const std::vector<TColumnInfo>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const TColumnInfo& c) { return c.name == name; });
  };
  // Layout columns come first, with the layout's visibility and width, when the result has them,
  // and a repeated name is taken once; layout B, A, X with result A, B, C gives B, A, C.
  for (const TColumnInfo& column : layout) {
    if (has(result, column.name) && !has(columns, column.name)) columns.push_back(column);
  }
  // The result's columns that the layout did not name follow in result order, with the result's
  // own settings.
  for (const TColumnInfo& column : result) {
    if (!has(columns, column.name)) columns.push_back(column);
  }
  return columns;
}

}  // namespace reports
