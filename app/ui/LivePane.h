// The two live panes under the child windows: read-only text that keeps only
// its last characters, with the caret at the end after every append.
#pragma once

#include <QPlainTextEdit>

namespace app::ui {

inline constexpr int kLivePaneLimit = 128000;

class TLivePane final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TLivePane(int limit = kLivePaneLimit, QWidget* parent = nullptr);

  // Appends text ("\r\n" and lone "\r" become line breaks); when the pane
  // then holds more than the limit, the characters over it go from the start.
  void Append(const QString& text);
  // Characters held (line breaks count one each).
  int Length() const;
  int Limit() const { return limit_; }

 private:
  int limit_;
};

}  // namespace app::ui
