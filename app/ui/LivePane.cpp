/*
 * Keeps a read-only text pane limited to its last limit_ characters. Append normalizes line
 * breaks, adds the text at the end, trims the start when the total passes the limit, then moves
 * the caret to the end and scrolls to it.
 */
#include "app/ui/LivePane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace app::ui {

TLivePane::TLivePane(int limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // An undo history would otherwise grow with every append.
  setUndoRedoEnabled(false);
  // Read-only panes still show where new text lands.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// characterCount includes the final paragraph separator: "ab\ncd" counts 6, Length gives 5.
int TLivePane::Length() const { return document()->characterCount() - 1; }

void TLivePane::Append(const QString& text) {
  if (text.isEmpty()) return;
  QString normal = text;
  // "\r\n" must become one break before lone "\r" are replaced, or it would become two.
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // More than the pane holds: only the tail can stay.
  if (normal.size() > limit_) normal = normal.right(limit_);

  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(normal);
  // With limit 10, holding 8 and appending 5 gives 13, so the first 3 characters are removed.
  const int over = Length() - limit_;
  if (over > 0) {
    QTextCursor head(document());
    head.movePosition(QTextCursor::Start);
    head.setPosition(over, QTextCursor::KeepAnchor);
    head.removeSelectedText();
  }
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  setTextCursor(end);
  ensureCursorVisible();
}

}  // namespace app::ui
