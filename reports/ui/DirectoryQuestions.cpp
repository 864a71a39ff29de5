/*
 * Translates the directory editors' fixed English texts. Translate matches a text against a table
 * of patterns, each with at most one "%s" slot, takes the slot's value out of the text and puts it
 * into the translated pattern. Line breaks are compared as "\n" and returned as "\r\n". A database
 * error keeps its prefix and only the rest is translated. A text that matches no pattern, or whose
 * pattern has no translation, comes back exactly as received.
 */
#include "reports/ui/DirectoryQuestions.h"

#include <QCoreApplication>

#include "reports/DataSetEditor.h"

namespace reports {

namespace {

// Must equal the context given to QT_TRANSLATE_NOOP in kTexts, or translate finds no entries.
constexpr const char* kContext = "reports::TDirectoryQuestions";

// Line breaks as "\n"; "%s" stands for a name or code.
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Extension number already registered."),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Code is in use!"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Group already exists!"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Delete extension \"%s\"?"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Delete code record for %s?"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "Cannot delete extension \"%s\"\nbecause calls have been made from it."),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "Cannot delete the code for \"%s\"\nbecause calls have been made with it."),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions", "Delete group \"%s\"\nAND ALL ITS EXTENSIONS AND CODE RECORDS?"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "Cannot delete group because calls have been made\nfrom extensions or with codes belonging to it."),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "More money left than its limit.\nValue will be decreased to money limit!"),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "Inconsistent value for \"last reset\".\nIt will be corrected to closest valid."),
    QT_TRANSLATE_NOOP("reports::TDirectoryQuestions",
                      "The record has been changed or deleted by another user meanwhile.\n"
                      "Cancel to see the stored values, then edit them again."),
};

// Reads the UTF-8 text and turns "\r\n" into "\n", the form the patterns are written in.
QString Normal(std::string_view text) {
  QString normal = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return normal;
}

}  // namespace

std::string TDirectoryQuestions::Translate(std::string_view text) {
  // A database error keeps its first line for the window's own translation.
  if (text.size() > kDatabaseErrorText.size() && text.substr(0, kDatabaseErrorText.size()) == kDatabaseErrorText) {
    return std::string(kDatabaseErrorText) + Translate(text.substr(kDatabaseErrorText.size()));
  }
  const QString normal = Normal(text);
  for (const char* english : kTexts) {
    const QString pattern = QString::fromUtf8(english);
    const qsizetype at = pattern.indexOf(QStringLiteral("%s"));
    QString value;
    if (at < 0) {
      // A pattern without a slot must match the whole text exactly.
      if (normal != pattern) continue;
    } else {
      const QString before = pattern.left(at), after = pattern.mid(at + 2);
      // The size check stops prefix and suffix from overlapping. Example: the pattern Delete
      // extension "%s"? splits into the prefix Delete extension " and the suffix "?, so the text
      // Delete extension "105"? gives the value 105.
      if (normal.size() < before.size() + after.size() || !normal.startsWith(before) || !normal.endsWith(after)) {
        continue;
      }
      value = normal.mid(before.size(), normal.size() - before.size() - after.size());
    }
    QString translated = QCoreApplication::translate(kContext, english);
    // Untranslated: the text as the editor wrote it.
    if (translated == pattern) return std::string(text);
    if (at >= 0) {
      const qsizetype slot = translated.indexOf(QStringLiteral("%s"));
      if (slot < 0) return std::string(text);  // a translation that lost its slot
      translated.replace(slot, 2, value);
    }
    // Line breaks go back to "\r\n", the form the editors write.
    translated.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return translated.toStdString();
  }
  return std::string(text);
}

}  // namespace reports
