/*
 * Implements a spin box whose integer position is clamped to a 16-bit range and shown through a
 * replaceable text conversion. WriteText turns the position into display text, and Position()
 * parses the text back into a position. Each step, each confirmed edit and each Value() call goes
 * through Position() first. SetScale installs a matching pair of conversions for money, count or
 * time-span values. SetValue also remembers an exact value for as long as the position stays where
 * it put it.
 */
#include "reports/ui/LUDEdit.h"

#include <QLineEdit>
#include <algorithm>

namespace reports::ui {

TLUDEdit::TLUDEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setAccelerated(true);
  // With keyboard tracking off, typed text is taken up on editingFinished, where a change of
  // position emits positionChanged once.
  setKeyboardTracking(false);
  WriteText();
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
    const int before = position_;
    const int now = Position();
    // The text is rewritten even when the position did not change, so an unparsable entry snaps
    // back to the current display.
    WriteText();
    if (now != before) emit positionChanged(now);
  });
}

void TLUDEdit::SetScale(TScaleKind kind) {
  kind_ = kind;
  onSetText_ = [kind](const QString& positionText) {
    const double value = PositionToValue(kind, positionText.toInt());
    switch (kind) {
      case TScaleKind::kMoney: return QString::fromStdString(MoneyText(value));
      case TScaleKind::kCount: return QString::fromStdString(CountText(value));
      case TScaleKind::kTimeSpan: return QString::fromStdString(TimeSpanText(static_cast<long long>(value)));
    }
    return positionText;
  };
  // The typed text is parsed with the value at the given position as its fallback.
  onGetText_ = [this, kind](const QString& text, int position) {
    const std::string typed = text.toStdString();
    const double old = PositionToValue(kind, position);
    double value = old;
    switch (kind) {
      case TScaleKind::kMoney: {
        bool error = false;
        value = MoneyFromText(typed, old, &error);
        if (error) {
          if (OnConversionError) OnConversionError(text);
          // On a money text that does not convert, the position stays as it was.
          return position;
        }
        break;
      }
      case TScaleKind::kCount: value = CountFromText(typed, old); break;
      case TScaleKind::kTimeSpan: value = TimeSpanFromText(typed, old); break;
    }
    // A text that parses to the value already at that position keeps the position rather than
    // going through ValueToPosition.
    return value == old ? position : ValueToPosition(kind, value);
  };
  WriteText();
}

void TLUDEdit::SetOnSetText(TLUDSetTextEvent event) {
  onSetText_ = std::move(event);
  WriteText();
}

void TLUDEdit::SetOnGetText(TLUDGetTextEvent event) { onGetText_ = std::move(event); }

void TLUDEdit::SetRange(int min, int max) {
  min_ = std::clamp(min, -32768, 32767);
  // The maximum is raised to at least the minimum, and the current position is pulled into the new
  // range.
  max_ = std::clamp(max, min_, 32767);
  position_ = Clamp(position_);
  WriteText();
}

int TLUDEdit::Position() {
  const QString text = lineEdit()->text().trimmed();
  bool ok = false;
  int position = text.toInt(&ok);
  // Text that is not a plain integer starts from the last position, which the onGetText_ hook may
  // then replace.
  if (!ok) position = position_;
  if (onGetText_) position = onGetText_(text, position);
  position = Clamp(position);
  position_ = position;
  return position;
}

void TLUDEdit::SetPosition(int position) {
  const int clamped = Clamp(position);
  // The text is always rewritten, but positionChanged fires only when the clamped position
  // differs.
  const bool changed = clamped != position_;
  position_ = clamped;
  WriteText();
  if (changed) emit positionChanged(position_);
}

double TLUDEdit::Value() {
  const int position = Position();
  if (hasExact_ && position == exactPosition_) return exactValue_;
  return PositionToValue(kind_, position);
}

void TLUDEdit::SetValue(double value) {
  SetPosition(ValueToPosition(kind_, value));
  // hasExact_ stays false when clamping moved the position away from the value's own position.
  hasExact_ = position_ == ValueToPosition(kind_, value);
  exactValue_ = value;
  exactPosition_ = position_;
}

void TLUDEdit::stepBy(int steps) {
  // The typed text counts before the click applies its step.
  const int from = Position();
  // Clamping here also keeps steps from going past min_ or max_.
  SetPosition(from + steps);
  WriteText();
}

QAbstractSpinBox::StepEnabled TLUDEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  StepEnabled enabled = StepNone;
  // These checks use the stored position, not text the user has not yet confirmed.
  if (position_ > min_) enabled |= StepDownEnabled;
  if (position_ < max_) enabled |= StepUpEnabled;
  return enabled;
}

int TLUDEdit::Clamp(int position) const { return std::clamp(position, min_, max_); }

void TLUDEdit::WriteText() {
  const QString raw = QString::number(position_);
  // Without a setter, the raw position number is shown.
  lineEdit()->setText(onSetText_ ? onSetText_(raw) : raw);
}

}  // namespace reports::ui
