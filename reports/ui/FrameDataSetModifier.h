// The dataset editing frame: a toolbar (New, Edit, Delete, Refresh, Preview
// & Print), a read-only grid of the table and an edit panel with one input
// control per edited column and OK / Cancel. The editing cycle itself lives
// in TDataSetEditor; the frame copies values between the editor and the
// controls and shows the state.
//
// Ownership: the window owns the editor and its table; the frame borrows
// them and owns its widgets (Qt parent). Main thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "reports/DataSetEditor.h"
#include "reports/ReportLayout.h"
#include "reports/ui/DataSetTableModel.h"

class QAction;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableView;
class QToolBar;

namespace runtime {
class IOperatorQuestions;
}

namespace reports {

class TFrameDataSetModifier : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameDataSetModifier(runtime::IOperatorQuestions& questions, QWidget* parent = nullptr);

  // Binds the frame once. controls has one entry per editor field (nullptr:
  // none); statusTarget's window title shows the status text (nullptr:
  // none); focusField gets the focus when editing starts (-1: none). Users
  // below the administrator level lose New, Edit and Delete for good.
  void Setup(TDataSetEditor& editor, QWidget* statusTarget, int focusField,
             std::vector<QWidget*> controls, std::vector<TGridColumn> columns, int accessLevel);

  TDataSetEditor& Editor() const { return *editor_; }
  TDataSetTableModel* Model() const { return model_; }
  QTableView* Grid() const { return grid_; }
  TFrameReportGrid* ReportGrid() const { return reportGrid_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QWidget* EditPanel() const { return editPanel_; }
  QWidget* Control(int field) const;

  QAction* aNew = nullptr;
  QAction* aEdit = nullptr;
  QAction* aDelete = nullptr;
  QAction* aRefresh = nullptr;
  QAction* aConfirm = nullptr;
  QAction* aCancel = nullptr;
  QAction* aPreviewPrint = nullptr;

  // The list as printed: a header line (the browse caption + date and
  // time), the grid's visible columns in their order and widths, the rows
  // as the grid shows them, and the count caption in place of the totals.
  TReportLayout PrintLayout() const;

  // The status texts as shown; descendants give them in the interface's
  // language (the editor's own are English).
  virtual QString BrowseText() const;
  virtual QString NewText() const;
  virtual QString EditText() const;
  virtual QString CountText() const;

 public slots:
  void New();
  void Edit();
  void Confirm();
  void Cancel();
  virtual void Delete();
  void Refresh();
  void PreviewPrint();

 signals:
  // The state, the status text or the current record changed.
  void StateChanged();
  void CurrentChanged();

 protected:
  // Adds a labelled control to the edit panel, in order.
  void AddControl(const QString& label, QWidget* control);
  // Control <-> value, by control kind; descendants handle their own kinds.
  virtual db::TValue ReadControl(int field, QWidget* control);
  virtual void WriteControl(int field, QWidget* control, const db::TValue& value);
  // Enables the actions for the state; descendants add their own rules.
  virtual void UpdateActions();
  void WriteControls();
  void ReadControls();

  runtime::IOperatorQuestions& questions_;
  QFormLayout* form_ = nullptr;

 private:
  void ShowState();
  void SelectCurrent();

  TDataSetEditor* editor_ = nullptr;
  QWidget* statusTarget_ = nullptr;
  int focusField_ = -1;
  bool administrator_ = true;
  std::vector<QWidget*> controls_;
  TDataSetTableModel* model_ = nullptr;
  TFrameReportGrid* reportGrid_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QAction* editSeparator_ = nullptr;
  QTableView* grid_ = nullptr;
  QWidget* editPanel_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  bool selecting_ = false;  // the grid follows the table, not the other way round
};

// Day numbers and Qt date-times.
QDateTime ToQDateTime(double dayNumber);
double FromQDateTime(const QDateTime& value);

}  // namespace reports
