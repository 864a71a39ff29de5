// The extension / PIN-code list of a directory window, on the dataset
// editing frame: its columns, its editors with limits and reset intervals,
// the "Show all" switch and dragging codes onto groups.
#pragma once

#include <QDateTime>

#include "reports/Directory.h"
#include "reports/ui/FrameDataSetModifier.h"
#include "reports/ui/LUDEdit.h"

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;

namespace reports {

class TFrameExtsCodesModifier : public TFrameDataSetModifier {
  Q_OBJECT
 public:
  TFrameExtsCodesModifier(TExtsCodesEditor& editor, QWidget* statusTarget,
                          runtime::IOperatorQuestions& questions, QWidget* parent = nullptr);

  TExtsCodesEditor& Codes() const { return codes_; }
  QCheckBox* cbShowAll = nullptr;

  QString BrowseText() const override;
  QString NewText() const override;
  QString EditText() const override;
  QString CountText() const override;

 protected:
  db::TValue ReadControl(int field, QWidget* control) override;
  void WriteControl(int field, QWidget* control, const db::TValue& value) override;
  void UpdateActions() override;

 private:
  void ShowGroupColumn();

  TExtsCodesEditor& codes_;
  QLineEdit* edNumber_ = nullptr;
  QLineEdit* edName_ = nullptr;
  QLineEdit* edMoneyLeft_ = nullptr;
  QLineEdit* edMoneyLimit_ = nullptr;
  // The reset interval: the stepped value editor on the time-span scale.
  ui::TLUDEdit* ludedtResetInterval_ = nullptr;
  // The stored days read back exactly while the position was not changed.
  double resetDays_ = 7;
  int resetPosition_ = -1;
  QDateTimeEdit* dtpLastReset_ = nullptr;
  QDateTime lastResetShown_;
  db::TValue lastResetStored_;
};

}  // namespace reports
