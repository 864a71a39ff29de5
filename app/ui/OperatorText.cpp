#include "app/ui/OperatorText.h"

#include <QCoreApplication>
#include <QStringList>

namespace app::ui {

extern const char* const kOperatorPrefixes[];
extern const int kOperatorPrefixCount;

namespace {

constexpr const char* kContext = "Operator";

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

}  // namespace app::ui
