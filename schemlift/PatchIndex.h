// The index file "patches.ini": section [Versions] maps each version name to
// the comma-separated metadata checksums that identify it. Other sections and
// lines are kept as they are when the index is saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace schemlift {

class TPatchIndex {
 public:
  // A missing file reads as an empty index. Throws std::runtime_error with the
  // system's text when the file exists but cannot be read.
  static TPatchIndex Load(const std::filesystem::path& file);
  // The index from the file's bytes: lines end at "\n", a CR before it is dropped.
  static TPatchIndex Parse(std::string_view text);
  // The file's bytes as Save writes them.
  std::string Text() const;

  // The first version, in file order, whose list holds the checksum. Items
  // that are no number count as 0.
  std::optional<std::string> VersionOf(std::int32_t checksum) const;

  // Appends the checksum to the version's list, adding the version (and the
  // section) when missing.
  void Register(const std::string& version, std::int32_t checksum);

  // Throws std::runtime_error with the system's text.
  void Save(const std::filesystem::path& file) const;

 private:
  struct TEntry {
    size_t line;
    std::string key;
    std::string value;
  };
  std::vector<TEntry> Entries() const;

  std::vector<std::string> lines_;
};

// Whether a name can be a version: it becomes a folder and file name under
// Patches and a key of the index, so no path separators, "." or "..", no
// control characters, no '=', no brackets, and no ';' or '#' first (a
// comment line of the index).
bool IsVersionName(const std::string& name);

}  // namespace schemlift
