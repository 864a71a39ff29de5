/*
 * Builds the extension or PIN-code list on the dataset editing frame. The constructor words the
 * actions for the directory kind, creates the edit controls (money, limit and reset controls only
 * for administrators), defines the grid columns and calls Setup, then wires "Show all", the group
 * column and code dragging. ReadControl and WriteControl convert this frame's own controls and
 * pass every other control to the base frame. WriteControl caches the shown reset interval and
 * last-reset date, so a control the user did not touch reads back the stored value exactly.
 */
#include "reports/ui/FrameExtsCodesModifier.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "common/DateTime.h"
#include "reports/ui/ExtPinDragObject.h"

namespace reports {

// ---- TFrameExtsCodesModifier ----

namespace {

// Builds a grid text getter that shows a row's value at the given column as a string; the column
// index is captured by value, so each getter keeps its own index.
std::function<QString(const TRow&)> Text(int column) {
  return [column](const TRow& row) { return QString::fromStdString(db::AsString(row[column])); };
}

}  // namespace

TFrameExtsCodesModifier::TFrameExtsCodesModifier(TExtsCodesEditor& editor, QWidget* statusTarget,
                                                 runtime::IOperatorQuestions& questions, QWidget* parent)
    : TFrameDataSetModifier(questions, parent), codes_(editor) {
  // Every caption below follows the directory kind: extension wording when true, code wording
  // otherwise.
  const bool extensions = editor.Kind() == TDirectoryKind::kExtensions;
  setObjectName("TFrameExtsCodesModifier");
  aNew->setStatusTip(extensions ? tr("Add a new extension.") : tr("Add a new code."));
  aEdit->setStatusTip(extensions ? tr("Modify selected extension.") : tr("Modify selected code record."));
  aDelete->setStatusTip(extensions ? tr("Delete selected extension if it hasn't been used.")
                                   : tr("Delete selected code if it hasn't been used."));
  // Tool tips copy the status tips just set, so both show the same hint for the kind.
  for (QAction* action : {aNew, aEdit, aDelete}) action->setToolTip(action->statusTip());

  cbShowAll = new QCheckBox(tr("Show all"), this);
  cbShowAll->setObjectName("cbShowAll");
  cbShowAll->setToolTip(tr("Check to disable group filtering."));
  ToolBar()->addSeparator();
  ToolBar()->addWidget(cbShowAll);

  // Controls in field order: number, description, money left, money limit,
  // reset interval, last reset; the group has none.
  edNumber_ = new QLineEdit(EditPanel());
  edNumber_->setObjectName("edNumber");
  edNumber_->setMaxLength(12);
  edName_ = new QLineEdit(EditPanel());
  edName_->setObjectName("edName");
  edName_->setMaxLength(52);
  AddControl(extensions ? tr("Number:") : tr("Code:"), edNumber_);
  AddControl(extensions ? tr("Description:") : tr("Owner:"), edName_);
  std::vector<QWidget*> controls{edNumber_, edName_};
  // Without administrator rights these four controls are never created and their pointers stay
  // nullptr; the controls vector then holds only number, name and group.
  if (editor.IsAdministrator()) {
    edMoneyLeft_ = new QLineEdit(EditPanel());
    edMoneyLeft_->setObjectName("edMoneyLeft");
    edMoneyLimit_ = new QLineEdit(EditPanel());
    edMoneyLimit_->setObjectName("edMoneyLimit");
    ludedtResetInterval_ = new ui::TLUDEdit(EditPanel());
    ludedtResetInterval_->setObjectName("ludedtResetInterval");
    ludedtResetInterval_->SetScale(TScaleKind::kTimeSpan);
    ludedtResetInterval_->SetRange(kResetIntervalMinPosition, kResetIntervalMaxPosition);
    dtpLastReset_ = new QDateTimeEdit(EditPanel());
    dtpLastReset_->setObjectName("dtpLastReset");
    dtpLastReset_->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    dtpLastReset_->setCalendarPopup(true);
    // The picker only accepts dates from 2000-01-01 up to 3000-01-01.
    dtpLastReset_->setDateTimeRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                    QDateTime(QDate(3000, 1, 1), QTime(0, 0)));
    AddControl(tr("Money left:"), edMoneyLeft_);
    AddControl(tr("Money limit:"), edMoneyLimit_);
    AddControl(tr("Reset every:"), ludedtResetInterval_);
    AddControl(tr("Last reset:"), dtpLastReset_);
    // The vector order must match the editor's field order, because Setup pairs entry i with field
    // i.
    controls.insert(controls.end(), {edMoneyLeft_, edMoneyLimit_, ludedtResetInterval_, dtpLastReset_});
    // Leaving the limit lowers the money left to it.
    connect(edMoneyLimit_, &QLineEdit::editingFinished, this, [this] {
      // Example: with a limit of 50 and 80 left, the money left becomes 50; with 30 left, nothing
      // changes.
      const double limit = ReadAmount(edMoneyLimit_->text().toStdString());
      if (ReadAmount(edMoneyLeft_->text().toStdString()) > limit) {
        edMoneyLeft_->setText(QString::fromStdString(AmountText(limit)));
      }
    });
  }
  // The group field has no control; the nullptr keeps each later vector index equal to its field
  // index.
  controls.push_back(nullptr);  // the group
  // Each change to the number re-runs UpdateActions, so OK is enabled exactly while the number has
  // non-blank text.
  connect(edNumber_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

  const TDataSetTable& table = editor.Table();
  const int code = table.ColumnIndex("CODE"), name = table.ColumnIndex("NAME");
  const int group = table.ColumnIndex("GROUP_NAME");
  std::vector<TGridColumn> columns;
  TGridColumn codeColumn{"CODE", extensions ? tr("Number") : tr("Code"), 6, Text(code), code};
  TGridColumn nameColumn{"NAME", extensions ? tr("Name") : tr("Owner"), 18, Text(name), name};
  // Extensions list the number first and codes list the owner first; the group column always comes
  // third.
  if (extensions) {
    columns = {codeColumn, nameColumn};
  } else {
    columns = {nameColumn, codeColumn};
  }
  columns.push_back({"GROUP_NAME", tr("Group"), 20, Text(group), group});
  if (editor.IsAdministrator()) {
    const int left = table.ColumnIndex("MONEY_LEFT"), limit = table.ColumnIndex("MONEY_LIMIT");
    const int interval = table.ColumnIndex("RESET_INTERVAL"), last = table.ColumnIndex("LAST_RESET");
    // This column has no text getter; it carries the money kind instead.
    columns.push_back({"MONEY_LEFT", tr("Money left"), 10, nullptr, left, TColumnKind::kMoney});
    columns.push_back({"LIMIT", tr("Limit"), 18,
                       [limit, interval](const TRow& row) {
                         // A null or zero limit shows "Unmanaged". Otherwise LimitText combines
                         // the amount with the reset interval, and a null interval is read as 0.
                         const double money = db::AsDouble(row[limit]).value_or(0);
                         if (money == 0) return tr("Unmanaged");
                         return QString::fromStdString(LimitText(money, db::AsDouble(row[interval]).value_or(0)));
                       },
                       limit});
    columns.push_back({"LAST_RESET", tr("Last reset"), 18, nullptr, last, TColumnKind::kDateTime});
    if (!extensions) {
      // The old and current COR columns appear only for PIN codes, and only for administrators.
      const int oldCor = table.ColumnIndex("OLDCOR"), cor = table.ColumnIndex("COR");
      columns.push_back({"OLDCOR", tr("Old COR"), 6,
                         [oldCor](const TRow& row) { return QString::fromStdString(CorText(row[oldCor])); },
                         oldCor});
      columns.push_back({"COR", tr("COR/List"), 6,
                         [cor](const TRow& row) { return QString::fromStdString(CorText(row[cor])); }, cor});
    }
  }
  // A non-administrator is passed access level 1, which is below kAdministrator, so Setup removes
  // New, Edit and Delete. The name field gets the focus when editing starts.
  Setup(editor, statusTarget, editor.NameField(), controls, std::move(columns),
        editor.IsAdministrator() ? kAdministrator : 1);
  // The group column follows "Show all"; the column menu leaves it alone.
  ReportGrid()->SetFixedColumns({"GROUP_NAME"});

  if (editor.IsAdministrator()) {
    const QString tableName = QString::fromStdString(table.Table());
    // A row whose code is null starts no drag. Any other row carries the table name and the code;
    // both are captured by value because the payload getter outlives this constructor.
    Model()->dragPayload = [tableName, code](const TRow& row) -> QMimeData* {
      if (db::IsNull(row[code])) return nullptr;
      return new TExtPinDragObject(tableName, QString::fromStdString(db::AsString(row[code])));
    };
    Grid()->setDragEnabled(true);
    Grid()->setDragDropMode(QAbstractItemView::DragOnly);
  }

  // Toggling "Show all" forwards the switch to the editor, which decides whether the group filter
  // applies.
  connect(cbShowAll, &QCheckBox::toggled, this, [this](bool on) { codes_.SetShowAll(on); });
  // The group column is updated after every state change, and once here so the initial state is
  // right.
  connect(this, &TFrameDataSetModifier::StateChanged, this, &TFrameExtsCodesModifier::ShowGroupColumn);
  ShowGroupColumn();
}

QString TFrameExtsCodesModifier::BrowseText() const {
  QString text = codes_.Kind() == TDirectoryKind::kExtensions ? tr("Extensions") : tr("PIN codes");
  if (codes_.Filtered()) {
    // If no group is selected, an empty group name is appended.
    text += " " + tr("in group") + " " + QString::fromStdString(codes_.SelectedGroup().value_or(std::string()));
  }
  return text;
}

QString TFrameExtsCodesModifier::NewText() const {
  return codes_.Kind() == TDirectoryKind::kExtensions ? tr("New extension") : tr("New personal code");
}

QString TFrameExtsCodesModifier::EditText() const {
  const int name = codes_.NameField();
  // A negative name field gives an empty suffix after the caption.
  return (codes_.Kind() == TDirectoryKind::kExtensions ? tr("Edit extension") : tr("Edit code for")) + " " +
         QString::fromStdString(name >= 0 ? db::AsString(codes_.Fields()[name].value) : std::string());
}

QString TFrameExtsCodesModifier::CountText() const {
  return QString::number(codes_.Table().RowCount()) + " " +
         (codes_.Kind() == TDirectoryKind::kExtensions ? tr("Extensions") : tr("PIN codes"));
}

void TFrameExtsCodesModifier::ShowGroupColumn() {
  const int column = Model()->ColumnByName("GROUP_NAME");
  // The group column is hidden while the list is filtered to one group. If the model has no such
  // column, ColumnByName gives a negative index and the grid is left untouched.
  if (column >= 0) Grid()->setColumnHidden(column, codes_.Filtered());
}

void TFrameExtsCodesModifier::UpdateActions() {
  TFrameDataSetModifier::UpdateActions();
  // Outside editing, New stays enabled only if the base rules allow it and the editor's CanNew
  // also agrees.
  if (!codes_.IsEditing()) aNew->setEnabled(aNew->isEnabled() && codes_.CanNew());
  // While editing, OK needs a number that is not blank after trimming.
  if (codes_.IsEditing()) aConfirm->setEnabled(edNumber_ && !edNumber_->text().trimmed().isEmpty());
  // The number of an existing record is not changed.
  if (edNumber_) edNumber_->setReadOnly(codes_.IsEditing() && !codes_.IsNew());
  ShowGroupColumn();
}

db::TValue TFrameExtsCodesModifier::ReadControl(int field, QWidget* control) {
  if (control == edMoneyLeft_ || control == edMoneyLimit_) {
    return ReadAmount(static_cast<QLineEdit*>(control)->text().toStdString());
  }
  if (control == ludedtResetInterval_) {
    const int position = ludedtResetInterval_->Position();
    // Example: if the stored value is 10 days and the control still shows that position, exactly
    // 10 is returned even when the position's span differs. After a change, the position's seconds
    // are divided by 86400: a 172800 s span reads back as 2.0 days.
    return position == resetPosition_ ? resetDays_ : TimeSpanSeconds(position) / 86400.0;
  }
  // The number is stored trimmed, matching the non-blank check in UpdateActions.
  if (control == edNumber_) return edNumber_->text().trimmed().toStdString();
  // The picker keeps milliseconds only: an untouched date reads back exactly as stored.
  if (control == dtpLastReset_ && dtpLastReset_->dateTime() == lastResetShown_) return lastResetStored_;
  return TFrameDataSetModifier::ReadControl(field, control);
}

void TFrameExtsCodesModifier::WriteControl(int field, QWidget* control, const db::TValue& value) {
  // A null value writes nothing, so the control keeps whatever it showed before.
  if (db::IsNull(value)) return;
  if (control == edMoneyLeft_ || control == edMoneyLimit_) {
    static_cast<QLineEdit*>(control)->setText(QString::fromStdString(AmountText(db::AsDouble(value).value_or(0))));
    return;
  }
  if (control == ludedtResetInterval_) {
    // A null interval counts as 7 days. The days are converted to seconds and then to a position
    // clamped to the control's range; that position is kept for the comparison in ReadControl.
    resetDays_ = db::AsDouble(value).value_or(7);
    resetPosition_ = std::clamp(TimeSpanPosition(resetDays_ * 86400), kResetIntervalMinPosition,
                                kResetIntervalMaxPosition);
    ludedtResetInterval_->SetPosition(resetPosition_);
    return;
  }
  // The default name of a new record in the interface's language.
  if (control == edName_ && codes_.IsNew() && db::AsString(value) == DirectoryTexts(codes_.Kind()).defaultName) {
    edName_->setText(codes_.Kind() == TDirectoryKind::kExtensions ? tr("<New extension>") : tr("<John Smith>"));
    return;
  }
  TFrameDataSetModifier::WriteControl(field, control, value);
  // After the base frame shows the date, the shown date-time is cached. If the stored value
  // converts to exactly what is shown, the stored value is kept. Otherwise the shown date's day
  // number becomes the value an untouched picker reads back.
  if (control == dtpLastReset_) {
    lastResetShown_ = dtpLastReset_->dateTime();
    lastResetStored_ = ToQDateTime(db::AsDouble(value).value_or(0)) == lastResetShown_ ? value : db::TValue(FromQDateTime(lastResetShown_));
  }
}

}  // namespace reports
