// The groups panel of a directory window, on the dataset editing frame: one
// column of group names with no title row, its own actions, and the drop
// target for codes dragged from the list beside it.
#pragma once

#include <functional>

#include "reports/Directory.h"
#include "reports/ui/FrameDataSetModifier.h"

class QLineEdit;

namespace reports {

class TFrameGroupsModifier : public TFrameDataSetModifier {
  Q_OBJECT
 public:
  // table: the table whose codes may be dropped here (EXTENSION or PIN_CODE).
  TFrameGroupsModifier(TGroupsEditor& editor, const QString& table, int accessLevel,
                       runtime::IOperatorQuestions& questions, QWidget* parent = nullptr);

  TGroupsEditor& Groups() const { return groups_; }
  // "Delete Group" does nothing while this says no (the codes list is editing).
  std::function<bool()> mayDelete;

  QString BrowseText() const override { return tr("Groups"); }
  QString NewText() const override { return tr("New group"); }
  QString EditText() const override { return tr("Edit group"); }
  QString CountText() const override;

 public slots:
  void Delete() override;

 signals:
  // A code of the table was dropped on a group row, which is now the current one.
  void CodeDropped(const QString& code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void UpdateActions() override;
  void WriteControl(int field, QWidget* control, const db::TValue& value) override;

 private:
  TGroupsEditor& groups_;
  QString table_;
  bool administrator_;
  QLineEdit* edGroupName_ = nullptr;
};

}  // namespace reports
