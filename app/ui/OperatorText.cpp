/*
 * Looks up English texts from services in the "Operator" translation context and returns them in
 * the interface language. It tries the whole text first, then falls back to single lines, runs of
 * words, single words, and known prefixes followed by a value. A text that nothing matches comes
 * back as it was. QCoreApplication::translate returns its source when it knows no translation, so
 * each step detects a hit by comparing the result with its input.
 */
#include "app/ui/OperatorText.h"

#include <QCoreApplication>
#include <QStringList>

namespace app::ui {

// These are defined in OperatorTexts.cpp. Line searches them in table order, and the first prefix
// a line starts with wins.
extern const char* const kOperatorPrefixes[];
extern const int kOperatorPrefixCount;

namespace {

constexpr const char* kContext = "Operator";

// Example: "Report saved: a.pdf" has no whole-line entry, so "Report saved: " is translated and
// "a.pdf" is appended unchanged.
QString Line(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  const QString whole = QCoreApplication::translate(kContext, bytes.constData());
  if (whole != line) return whole;
  for (int i = 0; i < kOperatorPrefixCount; ++i) {
    const QString prefix = QString::fromUtf8(kOperatorPrefixes[i]);
    if (line.startsWith(prefix)) {
      return QCoreApplication::translate(kContext, kOperatorPrefixes[i]) + line.mid(prefix.size());
    }
  }
  return line;
}

}  // namespace

QString OperatorText(std::string_view text) {
  QString normal = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QByteArray whole = normal.toUtf8();
  const QString translated = QCoreApplication::translate(kContext, whole.constData());
  if (translated != normal) return translated;
  QStringList lines = normal.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (!line.isEmpty()) line = Line(line);
  }
  return lines.join(QLatin1Char('\n'));
}

QString OperatorProgressText(std::string_view joined) {
  const QString whole = OperatorText(joined);
  if (whole != QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size()))) return whole;
  const QStringList words = whole.split(QLatin1Char(' '));
  QStringList out;
  for (qsizetype at = 0; at < words.size();) {
    qsizetype taken = 1;
    QString text = words[at];
    // Only runs of two or more words are tried here, longest first. For example, "Building
    // archive... Writing... 45 %" takes "Building archive..." as one run, then "Writing..."
    // through Line, and leaves "45" and "%" as they are.
    for (qsizetype end = words.size(); end > at + 1; --end) {
      const QString run = words.mid(at, end - at).join(QLatin1Char(' '));
      const QByteArray bytes = run.toUtf8();
      const QString translated = QCoreApplication::translate(kContext, bytes.constData());
      if (translated != run) {
        taken = end - at;
        text = translated;
        break;
      }
    }
    if (taken == 1) text = Line(words[at]);
    out.append(text);
    at += taken;
  }
  return out.join(QLatin1Char(' '));
}

QString OperatorLogTime(std::string_view time) {
  QString text = QString::fromUtf8(time.data(), static_cast<qsizetype>(time.size()));
  // For "17 Dec, 08:28:11", begin is 3 and end is 6, so "Dec" is replaced. With no blank, or no
  // comma after it, the text comes back unchanged.
  const qsizetype begin = text.indexOf(QLatin1Char(' ')) + 1;
  const qsizetype end = text.indexOf(QLatin1Char(','), begin);
  if (begin <= 0 || end < 0) return text;
  const QByteArray month = text.mid(begin, end - begin).toUtf8();
  return text.replace(begin, end - begin, QCoreApplication::translate(kContext, month.constData()));
}

}  // namespace app::ui
