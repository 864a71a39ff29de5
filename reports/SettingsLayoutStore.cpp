// The settings store as a layout store: the database side of the presets.
#include "reports/ReportPreset.h"
#include "runtime/IniFile.h"

namespace reports {

std::optional<std::string> TSettingsLayoutStore::Read(std::string_view section, std::string_view key) const {
  // A value no store holds tells a missing row from an empty one.
  static constexpr std::string_view kMissing = "\x01<missing>\x01";
  std::string value = ini_.ReadString(section, key, kMissing);
  if (value == kMissing) return std::nullopt;
  return value;
}

void TSettingsLayoutStore::Write(std::string_view section, std::string_view key, std::string_view value) {
  ini_.WriteString(section, key, value);
}

void TSettingsLayoutStore::EraseSection(std::string_view section) { ini_.EraseSection(section); }

}  // namespace reports
