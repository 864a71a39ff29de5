// The stepped value editor: a text field bound to an up-down on a 16-bit
// position. The position maps to a value through a scale (money, count,
// time span) so one click is a small step for small values and a large one
// for large values. The user may type either the display text (1h,30m) or a
// raw position; reading the position parses whichever was typed.
#pragma once

#include <QAbstractSpinBox>
#include <functional>

#include "reports/Formats.h"

namespace reports::ui {

class TLUDEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  // Receives the position as a decimal text and returns the display text.
  using TLUDSetTextEvent = std::function<QString(const QString& positionText)>;
  // Receives the text and the position read from it as a plain integer (or
  // the last position) and returns the position the text stands for.
  using TLUDGetTextEvent = std::function<int(const QString& text, int position)>;

  explicit TLUDEdit(QWidget* parent = nullptr);

  // Installs display texts of one scale: money text, count text or time-span
  // text of the scale's value. A money text that does not convert calls
  // OnConversionError with the text (the window shows it to the user).
  void SetScale(TScaleKind kind);
  void SetOnSetText(TLUDSetTextEvent event);
  void SetOnGetText(TLUDGetTextEvent event);
  std::function<void(const QString& text)> OnConversionError;

  void SetRange(int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }

  // Reads the typed text first, so the result follows what the user sees.
  int Position();
  void SetPosition(int position);

  // The scale's value at the current position (SetScale first). A value set
  // between two steps reads back exactly while the position stays where
  // SetValue put it, so an untouched editor never rounds a stored value.
  double Value();
  void SetValue(double value);

  void stepBy(int steps) override;

 signals:
  void positionChanged(int position);

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int Clamp(int position) const;
  void WriteText();

  int min_ = -32768;
  int max_ = 32767;
  int position_ = 0;
  double exactValue_ = 0;
  int exactPosition_ = -1;
  bool hasExact_ = false;
  TScaleKind kind_ = TScaleKind::kCount;
  TLUDSetTextEvent onSetText_;
  TLUDGetTextEvent onGetText_;
};

}  // namespace reports::ui
