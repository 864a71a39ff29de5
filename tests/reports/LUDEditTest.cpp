// The stepped value editor: what the user types (display text or a raw
// position) is what a click steps from and what the position reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "reports/ui/LUDEdit.h"

namespace reports::ui {
namespace {

class TLUDEditProbe : public TLUDEdit {
 public:
  using TLUDEdit::lineEdit;
};

TEST(LUDEditTest, TypedTextIsReadThroughTheScaleAndStepsFromThere) {
  struct Case {
    TScaleKind kind;
    const char* typed;
    int position;    // what the typed text reads as
    const char* up;  // the display text one click up
  };
  const Case cases[] = {
      {TScaleKind::kTimeSpan, "1h,30m", 48, "2h"},   // 90 min, next step 120 min
      {TScaleKind::kTimeSpan, "20", 20, "1m,30s"},   // no unit letter: a raw position (60 s)
      {TScaleKind::kTimeSpan, "7h", 58, "8h"},
      {TScaleKind::kCount, "105", 101, "110"},       // counts are read as values
      {TScaleKind::kCount, "12 calls", 12, "13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TLUDEditProbe edit;
    edit.SetScale(c.kind);
    edit.lineEdit()->setText(c.typed);
    EXPECT_EQ(edit.Position(), c.position);
    edit.lineEdit()->setText(c.typed);
    edit.stepBy(1);
    EXPECT_EQ(edit.Position(), c.position + 1);
    EXPECT_EQ(edit.lineEdit()->text(), c.up);
  }
}

TEST(LUDEditTest, AValueBetweenStepsReadsBackExactlyUntilTheUserMovesIt) {
  TLUDEditProbe edit;
  edit.SetScale(TScaleKind::kTimeSpan);
  const double stored = 7.3 * 86400;  // between the 175h and 176h steps
  edit.SetValue(stored);
  EXPECT_DOUBLE_EQ(edit.Value(), stored);
  edit.stepBy(1);
  EXPECT_DOUBLE_EQ(edit.Value(), PositionToValue(TScaleKind::kTimeSpan, edit.Position()));
  edit.stepBy(-1);  // back on the same step: still the stored value
  EXPECT_DOUBLE_EQ(edit.Value(), stored);
}

TEST(LUDEditTest, MoneyTextRangesAndConversionErrors) {
  SetMoneyFormat({"$", TMoneyFormat::kBefore, '.'});
  TLUDEditProbe edit;
  edit.SetScale(TScaleKind::kMoney);
  edit.SetRange(0, 600);
  QString rejected;
  edit.OnConversionError = [&](const QString& text) { rejected = text; };

  edit.SetValue(2.5);
  EXPECT_EQ(edit.Position(), 130);
  EXPECT_EQ(edit.lineEdit()->text(), "$2.5");

  edit.lineEdit()->setText("$12");  // symbol stripped, amount read
  EXPECT_EQ(edit.Position(), 300);
  EXPECT_DOUBLE_EQ(edit.Value(), 12.0);

  edit.lineEdit()->setText("twelve");  // no symbol, not a number: reported, unchanged
  EXPECT_EQ(edit.Position(), 300);
  EXPECT_EQ(rejected, "twelve");

  edit.SetPosition(5000);  // clamped to the range
  EXPECT_EQ(edit.Position(), 600);
  edit.stepBy(1);
  EXPECT_EQ(edit.Position(), 600);
  edit.SetPosition(-3);
  EXPECT_EQ(edit.Position(), 0);
  SetMoneyFormat({});
}

}  // namespace
}  // namespace reports::ui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
