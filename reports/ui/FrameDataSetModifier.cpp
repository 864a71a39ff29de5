/*
 * Provides the list-and-form frame shared by the directory panels: a command toolbar, the report
 * grid over a TDataSetEditor's table, and a panel of field controls that replaces the toolbar
 * while a record is edited. Setup binds the editor, one control per editor field by index, and the
 * grid columns. The table's reset and current-changed callbacks and the editor's state callback
 * keep the grid selection, the actions and the title in step. New and Edit copy field values into
 * the controls; Confirm reads them back. When the editor refuses, Confirm rewrites the controls
 * and focuses the refused field. Until Setup runs, the commands do nothing.
 */
#include "reports/ui/FrameDataSetModifier.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/Directory.h"
#include "reports/Formats.h"
#include "reports/ui/LUDEdit.h"
#include "reports/ui/ReportPrintLayout.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

QDateTime ToQDateTime(double dayNumber) {
  const common::TDateTimeParts p = common::DecodeDateTime(dayNumber);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

// Date-time parts the encoder rejects become 0.
double FromQDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return common::EncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()})
      .value_or(0);
}

namespace {

QString DateTimeText(const QDateTime& value) {
  return QString::fromStdString(common::FormatDateTime(FromQDateTime(value)));
}

}  // namespace

TFrameDataSetModifier::TFrameDataSetModifier(runtime::IOperatorQuestions& questions, QWidget* parent)
    : QWidget(parent), questions_(questions) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  // Each action is also added to the frame itself. With WidgetWithChildrenShortcut its shortcut
  // then works whenever the focus is inside the frame, and actions() lists it for the window.
  auto makeAction = [this](const char* name, const QString& text, const QString& hint,
                           const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? text : hint);
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    return action;
  };
  aNew = makeAction("aNew", tr("New"), {}, QKeySequence(Qt::CTRL | Qt::Key_Insert));
  aEdit = makeAction("aEdit", tr("Edit"), {}, QKeySequence(Qt::CTRL | Qt::Key_Return));
  aDelete = makeAction("aDelete", tr("Delete"), {}, QKeySequence(Qt::CTRL | Qt::Key_Delete));
  aRefresh = makeAction("aRefresh", tr("Refresh"), tr("Refresh data in grid."), QKeySequence(Qt::CTRL | Qt::Key_F5));
  aPreviewPrint = makeAction("aPreviewPrint", tr("Preview && Print..."), tr("Preview and print data in grid."),
                             QKeySequence(Qt::CTRL | Qt::Key_P));
  // OK and Cancel get no toolbar button and no shortcut; the edit panel's buttons trigger them.
  aConfirm = makeAction("aConfirm", tr("OK"), {}, {});
  aCancel = makeAction("aCancel", tr("Cancel"), {}, {});
  // Icons from the desktop's theme, the text beside them.
  const std::pair<QAction*, const char*> icons[] = {
      {aNew, "document-new"},     {aEdit, "document-edit"},   {aDelete, "edit-delete"},
      {aRefresh, "view-refresh"}, {aPreviewPrint, "document-print-preview"},
      {aConfirm, "dialog-ok"},    {aCancel, "dialog-cancel"}};
  // A name missing from the desktop theme gives an empty icon, and the action shows its text
  // alone.
  for (const auto& [action, icon] : icons) action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(aNew);
  toolBar_->addAction(aEdit);
  toolBar_->addAction(aDelete);
  // The separator is kept so it can be hidden along with the edit commands for non-administrators.
  editSeparator_ = toolBar_->addSeparator();
  toolBar_->addAction(aRefresh);
  toolBar_->addAction(aPreviewPrint);
  layout->addWidget(toolBar_);

  // The calls report's grid: its formats, column widths and column menu.
  reportGrid_ = new TFrameReportGrid(this);
  grid_ = reportGrid_->Grid();
  grid_->setObjectName("Grid");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With sorting enabled, a click on a column title calls the model's sort, which sorts the table.
  grid_->setSortingEnabled(true);
  grid_->horizontalHeader()->setSortIndicatorShown(true);
  grid_->horizontalHeader()->setToolTip(tr("Click column headers to sort."));
  grid_->verticalHeader()->hide();
  layout->addWidget(reportGrid_, 1);

  editPanel_ = new QWidget(this);
  editPanel_->setObjectName("EditPanel");
  auto* panelLayout = new QVBoxLayout(editPanel_);
  panelLayout->setContentsMargins(6, 6, 6, 6);
  form_ = new QFormLayout;
  form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* formRow = new QHBoxLayout;
  formRow->addLayout(form_, 0);
  formRow->addStretch(1);
  panelLayout->addLayout(formRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  okButton_ = new QPushButton(tr("OK"), editPanel_);
  okButton_->setObjectName("btnOK");
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(tr("Cancel"), editPanel_);
  cancelButton_->setObjectName("btnCancel");
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  panelLayout->addLayout(buttons);
  // The panel is shown only while editing; ShowState swaps it with the toolbar.
  editPanel_->hide();
  layout->addWidget(editPanel_);

  connect(aNew, &QAction::triggered, this, &TFrameDataSetModifier::New);
  connect(aEdit, &QAction::triggered, this, &TFrameDataSetModifier::Edit);
  connect(aDelete, &QAction::triggered, this, &TFrameDataSetModifier::Delete);
  connect(aRefresh, &QAction::triggered, this, &TFrameDataSetModifier::Refresh);
  connect(aPreviewPrint, &QAction::triggered, this, &TFrameDataSetModifier::PreviewPrint);
  connect(aConfirm, &QAction::triggered, this, &TFrameDataSetModifier::Confirm);
  connect(aCancel, &QAction::triggered, this, &TFrameDataSetModifier::Cancel);
  // The buttons go through the actions, so the actions' enabled state governs them, and the two
  // handlers below copy that state onto the buttons.
  connect(okButton_, &QPushButton::clicked, aConfirm, &QAction::trigger);
  connect(cancelButton_, &QPushButton::clicked, aCancel, &QAction::trigger);
  connect(aConfirm, &QAction::changed, this, [this] { okButton_->setEnabled(aConfirm->isEnabled()); });
  connect(aCancel, &QAction::changed, this, [this] { cancelButton_->setEnabled(aCancel->isEnabled()); });
  // A double-click edits only when Edit is allowed and shown, so it does nothing for
  // non-administrators.
  connect(grid_, &QTableView::doubleClicked, this, [this] {
    if (aEdit->isEnabled() && aEdit->isVisible()) Edit();
  });
}

void TFrameDataSetModifier::Setup(TDataSetEditor& editor, QWidget* statusTarget, int focusField,
                                  std::vector<QWidget*> controls, std::vector<TGridColumn> columns,
                                  int accessLevel) {
  editor_ = &editor;
  statusTarget_ = statusTarget;
  focusField_ = focusField;
  controls_ = std::move(controls);
  // The control list is padded with nulls, or cut, to the editor's field count. Each field's
  // hasControl tells the editor whether a control shows it.
  controls_.resize(editor.Fields().size(), nullptr);
  // Any access level at or above kAdministrator may create, edit and delete; others see no edit
  // commands.
  administrator_ = accessLevel >= kAdministrator;
  for (std::size_t i = 0; i < controls_.size(); ++i) editor.Fields()[i].hasControl = controls_[i] != nullptr;
  if (!administrator_) {
    aNew->setVisible(false);
    aEdit->setVisible(false);
    aDelete->setVisible(false);
    editSeparator_->setVisible(false);
  }

  model_ = new TDataSetTableModel(editor.Table(), std::move(columns), this);
  // The table's own order until a title is clicked.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  reportGrid_->UseModel(model_);
  // Widths in characters, never narrower than the column's title.
  reportGrid_->ShowResult(model_->ColumnInfos(), model_->Table().rows, true);
  // A lone column fills the grid; several keep their widths and scroll.
  grid_->horizontalHeader()->setStretchLastSection(model_->columnCount() == 1);
  // After a reset the model copies the rows again before the selection is restored, so the
  // selected row index matches the new rows.
  editor.Table().onReset = [this] {
    model_->Reset();
    SelectCurrent();
    UpdateActions();
  };
  editor.Table().onCurrentChanged = [this] {
    SelectCurrent();
    UpdateActions();
    emit CurrentChanged();
  };
  editor.onStateChanged = [this] { ShowState(); };
  // A row the user selects becomes the table's current row. The selecting_ flag keeps
  // SelectCurrent's own selection from being fed back to the table.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!selecting_ && current.isValid()) editor_->Table().SetCurrent(current.row());
          });
  SelectCurrent();
  ShowState();
}

QWidget* TFrameDataSetModifier::Control(int field) const {
  // An index outside the controls, -1 included, gives null, so focusing it does nothing.
  return field >= 0 && field < static_cast<int>(controls_.size()) ? controls_[field] : nullptr;
}

void TFrameDataSetModifier::AddControl(const QString& label, QWidget* control) {
  // Every form control is at least 40 average characters wide.
  control->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  form_->addRow(label, control);
}

void TFrameDataSetModifier::SelectCurrent() {
  if (!model_) return;
  selecting_ = true;
  const int row = editor_->Table().Current();
  // A current row outside the model, such as -1 for an empty table, clears the selection.
  if (row >= 0 && row < model_->rowCount()) {
    const QModelIndex index = model_->index(row, 0);
    grid_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(index);
  } else {
    grid_->selectionModel()->clearSelection();
  }
  selecting_ = false;
}

void TFrameDataSetModifier::ShowState() {
  if (!editor_) return;
  const bool editing = editor_->IsEditing();
  toolBar_->setVisible(!editing);
  editPanel_->setVisible(editing);
  if (statusTarget_) {
    // The title is the browse caption, or the new or edit caption while a record is open.
    statusTarget_->setWindowTitle(!editing ? BrowseText() : editor_->IsNew() ? NewText() : EditText());
  }
  UpdateActions();
  emit StateChanged();
}

void TFrameDataSetModifier::UpdateActions() {
  if (!editor_) return;
  const bool editing = editor_->IsEditing();
  const bool records = editor_->HasRecords();
  // The edit commands need administrator rights and no open edit; Edit, Delete and Preview also
  // need a record. OK and Cancel are enabled only while editing.
  aNew->setEnabled(administrator_ && !editing);
  aEdit->setEnabled(administrator_ && !editing && records);
  aDelete->setEnabled(administrator_ && !editing && records);
  aRefresh->setEnabled(!editing);
  aPreviewPrint->setEnabled(!editing && records);
  aConfirm->setEnabled(editing);
  aCancel->setEnabled(editing);
}

void TFrameDataSetModifier::WriteControls() {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    // Fields without a control keep their values untouched.
    if (controls_[i]) WriteControl(static_cast<int>(i), controls_[i], editor_->Fields()[i].value);
  }
}

void TFrameDataSetModifier::ReadControls() {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i]) editor_->Fields()[i].value = ReadControl(static_cast<int>(i), controls_[i]);
  }
}

void TFrameDataSetModifier::New() {
  // Checking the action's enabled state makes a shortcut or a direct call obey the same rules as
  // the toolbar.
  if (!editor_ || !aNew->isEnabled()) return;
  editor_->New();
  WriteControls();
  UpdateActions();
  if (QWidget* control = Control(focusField_)) control->setFocus();
}

void TFrameDataSetModifier::Edit() {
  if (!editor_ || !aEdit->isEnabled()) return;
  editor_->Edit();
  WriteControls();
  UpdateActions();
  if (QWidget* control = Control(focusField_)) control->setFocus();
}

void TFrameDataSetModifier::Confirm() {
  if (!editor_ || !editor_->IsEditing() || !aConfirm->isEnabled()) return;
  ReadControls();
  // When the editor accepts, its state callback hides the panel and the focus returns to the grid.
  if (editor_->Confirm()) {
    grid_->setFocus();
    return;
  }
  // Still editing: show what validation corrected, focus what it refused.
  WriteControls();
  UpdateActions();
  if (QWidget* control = Control(editor_->RefusedField())) control->setFocus();
}

void TFrameDataSetModifier::Cancel() {
  if (!editor_ || !editor_->IsEditing()) return;
  editor_->Cancel();
  grid_->setFocus();
}

void TFrameDataSetModifier::Delete() {
  if (!editor_ || !aDelete->isEnabled()) return;
  editor_->Delete();
  UpdateActions();
}

void TFrameDataSetModifier::Refresh() {
  // Refresh is refused while a record is open.
  if (!editor_ || editor_->IsEditing()) return;
  editor_->Refresh();
}

db::TValue TFrameDataSetModifier::ReadControl(int, QWidget* control) {
  // The first matching control type decides the value; a combo box gives its current item's data
  // as an integer, and a control of none of these types gives an empty value.
  if (auto* stepped = qobject_cast<ui::TLUDEdit*>(control)) return db::TValue(std::int64_t{stepped->Position()});
  if (auto* spin = qobject_cast<QSpinBox*>(control)) return db::TValue(std::int64_t{spin->value()});
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) return FromQDateTime(picker->dateTime());
  if (auto* combo = qobject_cast<QComboBox*>(control)) return db::TValue(std::int64_t{combo->currentData().toInt()});
  return {};
}

void TFrameDataSetModifier::WriteControl(int, QWidget* control, const db::TValue& value) {
  // A null value leaves the control showing what it had.
  if (db::IsNull(value)) return;
  if (auto* stepped = qobject_cast<ui::TLUDEdit*>(control)) {
    stepped->SetPosition(static_cast<int>(db::AsInteger(value).value_or(0)));
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    const int position = static_cast<int>(db::AsInteger(value).value_or(0));
    // First to another value, so that a change is always signalled.
    spin->setValue(position == spin->minimum() ? spin->maximum() : spin->minimum());
    spin->setValue(position);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(QString::fromStdString(db::AsString(value)));
  } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
    // A date outside the picker's range is clamped to the nearest bound, and the operator is
    // warned with both dates.
    const QDateTime wanted = ToQDateTime(db::AsDouble(value).value_or(0));
    QDateTime shown = wanted;
    if (wanted < picker->minimumDateTime()) shown = picker->minimumDateTime();
    if (wanted > picker->maximumDateTime()) shown = picker->maximumDateTime();
    picker->setDateTime(shown);
    if (shown != wanted) {
      questions_.Warning(tr("Date corrected from %1 to %2!")
                             .arg(DateTimeText(wanted), DateTimeText(shown))
                             .toStdString());
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // A value with no matching item leaves the combo box's selection as it was.
    const int index = combo->findData(static_cast<int>(db::AsInteger(value).value_or(0)));
    if (index >= 0) combo->setCurrentIndex(index);
  }
}

QString TFrameDataSetModifier::BrowseText() const { return QString::fromStdString(editor_->BrowseCaption()); }
QString TFrameDataSetModifier::NewText() const { return QString::fromStdString(editor_->NewCaption()); }
QString TFrameDataSetModifier::EditText() const { return QString::fromStdString(editor_->EditCaption()); }
QString TFrameDataSetModifier::CountText() const { return QString::fromStdString(editor_->CountCaption()); }

TReportLayout TFrameDataSetModifier::PrintLayout() const {
  TLayoutInput input;
  input.formats = model_->Formats();
  const double now = common::Now();
  // The single header line is the browse caption followed by the current time in the report's
  // date-time format.
  input.headerLines = {(BrowseText() + " (" +
                        QString::fromStdString(FormatDateTimePattern(input.formats.dateTime, now)) + ")")
                           .toStdString()};
  input.displayColumns = reportGrid_->DisplayColumns();
  TReportLayout layout = BuildLayout(model_->Table(), input);
  // A list has no totals: its count stands in their place.
  if (!layout.bands.empty() && layout.bands.back().kind == TBand::kSummary) {
    layout.bands.back().cells = {CountText().toStdString()};
  }
  return layout;
}

void TFrameDataSetModifier::PreviewPrint() {
  if (!editor_ || !aPreviewPrint->isEnabled()) return;
  // The list's own font is none: the print options' default; page numbers on
  // and the header on every page.
  ShowPrintPreview(this, PrintLayout(), TPrintOptions{}, QPageLayout::Portrait);
}

}  // namespace reports
