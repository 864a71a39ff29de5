/*
 * Stores and reads the interface language per program file in an INI file through QSettings, keyed
 * by the program's absolute, normalized path, and maps the -lang switch values to a language.
 */
#include "app/LanguageChoice.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace app {

namespace {

constexpr const char* kBulgarian = "BGR";
constexpr const char* kEnglish = "EXE";

// QSettings keeps "/" as a group separator; a path is written with "\" in the
// file and reads back the same.
QString Key(const std::filesystem::path& programFile) {
  // Absolute and normalized, so "./bin/../bin/prog" and the full path of the same file share one
  // entry.
  return QStringLiteral("Locales/") +
         QString::fromStdString(std::filesystem::absolute(programFile).lexically_normal().string());
}

}  // namespace

std::filesystem::path LanguageChoiceFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::filesystem::path(folder.toStdString()) / "Dialtrove" / "Locales.ini";
}

TLanguage ReadLanguageChoice(const std::filesystem::path& programFile,
                             const std::filesystem::path& choiceFile) {
  QSettings settings(QString::fromStdString(choiceFile.string()), QSettings::IniFormat);
  // Only the exact value "BGR" selects Bulgarian; a missing or any other value falls back to
  // English.
  return settings.value(Key(programFile)).toString() == kBulgarian ? TLanguage::kBulgarian
                                                                   : TLanguage::kEnglish;
}

void WriteLanguageChoice(const std::filesystem::path& programFile, TLanguage language,
                         const std::filesystem::path& choiceFile) {
  QSettings settings(QString::fromStdString(choiceFile.string()), QSettings::IniFormat);
  settings.setValue(Key(programFile), language == TLanguage::kBulgarian ? kBulgarian : kEnglish);
  // Writes the change out before returning.
  settings.sync();
}

std::optional<TLanguage> LanguageFromSwitch(const std::string& value) {
  // Only the all-lower or all-upper form matches, so "Bg" gives nullopt.
  if (value == "bg" || value == "BG") return TLanguage::kBulgarian;
  if (value == "en" || value == "EN") return TLanguage::kEnglish;
  return std::nullopt;
}

}  // namespace app
