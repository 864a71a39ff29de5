/*
 * Holds a patch index file as its raw lines and reads the [Versions] section, whose keys are
 * version names and whose values are comma-separated checksums. Entries rescans the lines on every
 * call; VersionOf and Register build on it, Register editing or inserting lines, and Save writes
 * them all back through a temporary file renamed over the target.
 */
#include "schemlift/PatchIndex.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace schemlift {

namespace {

constexpr std::string_view kVersions = "Versions";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A section header's name, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  // The name is trimmed too, so "[ versions ]" matches the Versions section.
  return Trim(line.substr(1, line.size() - 2));
}

std::int32_t ItemValue(std::string_view item) {
  item = Trim(item);
  // from_chars takes no plus sign, so one is removed first.
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
  // Anything that is not a whole 32-bit integer, such as "", "12x" or an out-of-range number,
  // reads as 0.
  if (item.empty() || error != std::errc() || end != item.data() + item.size()) return 0;
  return value;
}

}  // namespace

TPatchIndex TPatchIndex::Load(const std::filesystem::path& file) {
  std::error_code error;
  // A missing file, or one whose existence cannot be checked, gives an empty index.
  if (!std::filesystem::exists(file, error)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  return Parse(text);
}

TPatchIndex TPatchIndex::Parse(std::string_view text) {
  TPatchIndex index;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still taken, and a final newline adds no empty line; Text
    // writes each line with a newline, so CR LF endings are saved as LF.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    index.lines_.emplace_back(line);
  }
  return index;
}

std::string TPatchIndex::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + '\n';
  return text;
}

std::vector<TPatchIndex::TEntry> TPatchIndex::Entries() const {
  std::vector<TEntry> entries;
  bool inVersions = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (const auto section = SectionName(lines_[i])) {
      // Every section named Versions in any case counts, so several such sections are all read.
      inVersions = SameName(*section, kVersions);
      continue;
    }
    const std::string_view line = Trim(lines_[i]);
    if (!inVersions || line.empty() || line.front() == ';' || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The line index is kept so Register can rewrite that line; "v1 = 5, 7" gives key "v1" and
    // value "5, 7".
    entries.push_back({i, std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
  }
  return entries;
}

std::optional<std::string> TPatchIndex::VersionOf(std::int32_t checksum) const {
  for (const TEntry& entry : Entries()) {
    std::string_view rest = entry.value;
    while (true) {
      const size_t comma = rest.find(',');
      // For checksum 7 and value "5, 7", the item "5" fails, then " 7" trims to 7 and matches; the
      // first entry in file order wins.
      if (ItemValue(rest.substr(0, comma)) == checksum) return entry.key;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

void TPatchIndex::Register(const std::string& version, std::int32_t checksum) {
  const std::string item = std::to_string(checksum);
  for (const TEntry& entry : Entries()) {
    if (SameName(entry.key, version)) {
      // Only the first matching entry is rewritten, as key=value without its original blanks,
      // keeping the stored key's spelling.
      lines_[entry.line] = entry.key + "=" + (entry.value.empty() ? item : entry.value + "," + item);
      return;
    }
  }
  // A new key goes after the last entry of the section, or right below its header.
  std::optional<size_t> insertAt;
  bool inVersions = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (const auto section = SectionName(lines_[i])) {
      inVersions = SameName(*section, kVersions);
      if (inVersions) insertAt = i + 1;
    } else if (inVersions && !Trim(lines_[i]).empty()) {
      // Comment lines count as entries here, and trailing blank lines do not, so the new key lands
      // before them; with several Versions sections the last one takes it.
      insertAt = i + 1;
    }
  }
  const std::string line = version + "=" + item;
  if (insertAt) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAt), line);
  } else {
    // A blank line separates the new section from a last line that is not blank.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(kVersions) + "]");
    lines_.push_back(line);
  }
}

void TPatchIndex::Save(const std::filesystem::path& file) const {
  std::filesystem::path temporary = file;
  temporary += ".saving";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Text();
    out.close();
    if (!out) {
      const std::string text = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error(file.string() + ": " + text);
    }
  }
  std::error_code error;
  // The data is written to the temporary file first, so a failed write leaves the existing index
  // as it was.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error(file.string() + ": " + error.message());
  }
}

bool IsVersionName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Its index line would read as a comment: registered, never found again.
  if (name.front() == ';' || name.front() == '#') return false;
  for (const char c : name) {
    // These characters would break the index syntax: "=" splits key from value, brackets read as a
    // header, and slashes leave the patch folder.
    if (static_cast<unsigned char>(c) < ' ' || c == '/' || c == '\\' || c == '=' || c == '[' || c == ']') {
      return false;
    }
  }
  // Leading or trailing blanks are refused because Entries trims keys, so such a name would never
  // match again.
  return Trim(name).size() == name.size();
}

}  // namespace schemlift
