// The interface language: English is built in, Bulgarian comes from the
// translation installed beside the program. The choice is kept per program
// file (its full path) in the user's settings, so two installations on one
// machine may speak different languages; it takes effect at the next start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

enum class TLanguage { kEnglish, kBulgarian };

// The user's choices: $XDG_CONFIG_HOME/Dialtrove/Locales.ini (section
// "Locales", the program file's path as key, "BGR" or "EXE" as value).
std::filesystem::path LanguageChoiceFile();

// English when nothing (or anything unknown) is stored.
TLanguage ReadLanguageChoice(const std::filesystem::path& programFile,
                             const std::filesystem::path& choiceFile = LanguageChoiceFile());
void WriteLanguageChoice(const std::filesystem::path& programFile, TLanguage language,
                         const std::filesystem::path& choiceFile = LanguageChoiceFile());

// "bg" / "en" (the -lang switch), nullopt for anything else.
std::optional<TLanguage> LanguageFromSwitch(const std::string& value);

}  // namespace app
