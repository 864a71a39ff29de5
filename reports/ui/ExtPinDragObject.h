// What dragging an extension or PIN code onto a group carries: the table
// name and the code. Only the group list of a directory window accepts it.
#pragma once

#include <QMimeData>
#include <QString>

namespace reports {

class TExtPinDragObject : public QMimeData {
  Q_OBJECT
 public:
  static inline const QString kMimeType = QStringLiteral("application/x-dialtrove-extpin");

  TExtPinDragObject(const QString& table, const QString& code) : table_(table), code_(code) {
    setData(kMimeType, (table + QLatin1Char('\n') + code).toUtf8());
  }
  const QString& Table() const { return table_; }
  const QString& Code() const { return code_; }

  // Reads the payload of any mime data (a drag from another process carries
  // only the bytes); false when it is not ours.
  static bool Read(const QMimeData* data, QString& table, QString& code) {
    if (!data || !data->hasFormat(kMimeType)) return false;
    const QString payload = QString::fromUtf8(data->data(kMimeType));
    const qsizetype at = payload.indexOf(QLatin1Char('\n'));
    if (at <= 0) return false;
    table = payload.left(at);
    code = payload.mid(at + 1);
    return !code.isEmpty();
  }

 private:
  QString table_;
  QString code_;
};

}  // namespace reports
