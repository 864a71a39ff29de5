// Report presets (".rpc" files) and the report layout they carry: the sort,
// group and "Sum by" setups of the details and totals reports and the order,
// visibility and width of their columns. One reader and one writer serve
// both the preset files and the settings store (the window's own state).
//
// Reading is forgiving key by key: a missing or unreadable key takes its
// default, an unknown key is ignored. A file that cannot be read at all, is
// not a preset, or has a column entry whose visibility is not a truth value
// is refused whole: the layout in force stays as it was and the caller is
// told which file was at fault ("Error loading preset.").
//
// Failures: SavePresetFile throws std::runtime_error when the file cannot be
// written; nothing else throws except db::TDbError from the settings store.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ReportSetup.h"

namespace runtime {
class TDBIniFile;
}

namespace reports {

inline constexpr std::string_view kPresetExtension = ".rpc";
inline constexpr std::string_view kErrorLoadingPreset = "Error loading preset.";
// A preset has four sections and a few dozen keys; a file with far more is
// none, and reading it must not hold up the window.
inline constexpr std::size_t kMaxPresetSize = 1 << 20;  // bytes
inline constexpr std::size_t kMaxPresetSections = 64;
inline constexpr std::size_t kMaxPresetKeys = 1024;

// Sections and keys addressed as an ini file.
class ILayoutStore {
 public:
  virtual ~ILayoutStore() = default;
  // Nothing when the key is missing.
  virtual std::optional<std::string> Read(std::string_view section, std::string_view key) const = 0;
  virtual void Write(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual void EraseSection(std::string_view section) = 0;
};

// An ini text in memory: "[Section]" lines and "key=value" lines. Section and
// key names compare without regard to case; the first of repeated keys wins.
class TIniText final : public ILayoutStore {
 public:
  struct TLimits {
    std::size_t sections;  // different sections
    std::size_t keys;      // key lines in sections, repeated ones too
  };
  // Time linear in the text.
  static TIniText Parse(std::string_view text);
  // Nothing, and why in `error`, for a text with more than the limits allow.
  static std::optional<TIniText> Parse(std::string_view text, const TLimits& limits, std::string* error);
  std::string Text() const;
  bool HasSection(std::string_view section) const;

  std::optional<std::string> Read(std::string_view section, std::string_view key) const override;
  void Write(std::string_view section, std::string_view key, std::string_view value) override;
  void EraseSection(std::string_view section) override;

 private:
  struct TSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  TSection* Find(std::string_view section);
  const TSection* Find(std::string_view section) const;
  std::vector<TSection> sections_;
};

// The settings store as a layout store (the window's state between openings).
class TSettingsLayoutStore final : public ILayoutStore {
 public:
  explicit TSettingsLayoutStore(runtime::TDBIniFile& ini) : ini_(ini) {}
  std::optional<std::string> Read(std::string_view section, std::string_view key) const override;
  void Write(std::string_view section, std::string_view key, std::string_view value) override;
  void EraseSection(std::string_view section) override;

 private:
  runtime::TDBIniFile& ini_;
};

struct TReportLayoutSetup {
  TReportLayoutSetup();
  TSortGroupSetup details{false};
  TSortGroupSetup totals{true};
  std::vector<TColumnInfo> detailsColumns;  // display order
  std::vector<TColumnInfo> totalsColumns;   // the placed columns, then the aggregates
};

// Criterion indices of the preset sections.
const std::vector<std::string>& DetailsCriteria();
const std::vector<std::string>& TotalsCriteria();

void WriteLayout(const TReportLayoutSetup& layout, ILayoutStore& store);
// Reads into layout; false when a column entry's visibility is neither a
// number nor true/false (the part read before it stays in layout).
bool ReadLayout(const ILayoutStore& store, TReportLayoutSetup& layout);
void ReadSortGroup(const ILayoutStore& store, std::string_view section, TSortGroupSetup& setup);
bool ReadColumns(const ILayoutStore& store, std::string_view section, std::vector<TColumnInfo>& columns,
                 bool totals);

// The names of the "*.rpc" files of a folder, sorted; none when it is missing.
std::vector<std::string> PresetNames(const std::filesystem::path& folder);
std::filesystem::path PresetPath(const std::filesystem::path& folder, std::string_view name);
// Loads a preset file. On failure the layout is left as it was and
// unexpected gets "Error loading preset." with the file's path.
bool LoadPresetFile(const std::filesystem::path& file, TReportLayoutSetup& layout, const TUnexpected& unexpected);
// The same for a preset's text; false with why in `error`.
bool LoadPresetText(std::string_view text, TReportLayoutSetup& layout, std::string& error);
// Writes through a temporary file beside it, so a failed save leaves the old file.
void SavePresetFile(const std::filesystem::path& file, const TReportLayoutSetup& layout);

// The display columns of a result under a layout: the layout's columns the
// result has, in the layout's order, then the result's other columns.
std::vector<TColumnInfo> ArrangeColumns(const std::vector<TColumnInfo>& layout,
                                        const std::vector<TColumnInfo>& result);

}  // namespace reports
