/*
 * Turns the dataset editing frame into the group list. The constructor renames New, Edit, Delete
 * and Refresh with group captions and shortcuts, rebuilds the toolbar as a two-by-two button grid,
 * adds the single name control and binds a one-column grid. Below the administrator level, the
 * toolbar stays hidden and drops are refused. An event filter on the grid's viewport accepts
 * extension or PIN drags from the matching table, makes the target row current and emits
 * CodeDropped with the code.
 */
#include "reports/ui/FrameGroupsModifier.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QGridLayout>
#include <QToolBar>
#include <QToolButton>

#include "reports/ui/ExtPinDragObject.h"

namespace reports {

// administrator_ uses the same kAdministrator threshold as the accessLevel passed to Setup below.
TFrameGroupsModifier::TFrameGroupsModifier(TGroupsEditor& editor, const QString& table, int accessLevel,
                                           runtime::IOperatorQuestions& questions, QWidget* parent)
    : TFrameDataSetModifier(questions, parent),
      groups_(editor),
      table_(table),
      administrator_(accessLevel >= kAdministrator) {
  setObjectName("TFrameGroupsModifier");
  struct TNaming {
    QAction* action;
    const char* name;
    QString caption;
    QString hint;
    QKeySequence shortcut;
  };
  const TNaming namings[] = {
      {aNew, "aNewGroup", tr("New Group"), tr("Create a new empty group."),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert)},
      {aEdit, "aRenameGroup", tr("Rename Group"), tr("Rename selected group."),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
      {aDelete, "aDeleteGroup", tr("Delete Group"), tr("Delete selected group."),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
      {aRefresh, "aRefreshGroups", tr("Refresh Groups"), tr("Refresh Groups"),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)},
  };
  // Each action gets its object name, caption, a hint used as both status tip and tool tip, and a
  // Ctrl+Shift shortcut.
  for (const TNaming& naming : namings) {
    naming.action->setObjectName(naming.name);
    naming.action->setText(naming.caption);
    naming.action->setStatusTip(naming.hint);
    naming.action->setToolTip(naming.hint);
    naming.action->setShortcut(naming.shortcut);
  }
  aConfirm->setObjectName("aConfirmGroup");
  aCancel->setObjectName("aCancelGroup");
  aPreviewPrint->setObjectName("aPreviewPrintGroups");
  aPreviewPrint->setVisible(false);  // the groups list is not printed
  // Two rows of buttons: the captions are long for a narrow panel.
  ToolBar()->clear();
  auto* buttons = new QWidget(ToolBar());
  auto* grid = new QGridLayout(buttons);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  // The list is const, so setDefaultAction, which takes a non-const action, needs the const_cast.
  const QAction* order[] = {aNew, aEdit, aDelete, aRefresh};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QToolButton(buttons);
    button->setDefaultAction(const_cast<QAction*>(order[i]));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // i / 2 picks the row and i % 2 the column: New and Rename on top, Delete and Refresh below.
    grid->addWidget(button, i / 2, i % 2);
  }
  ToolBar()->addWidget(buttons);

  edGroupName_ = new QLineEdit(EditPanel());
  edGroupName_->setObjectName("edGroupName");
  edGroupName_->setMaxLength(50);
  AddControl(tr("Group:"), edGroupName_);
  connect(edGroupName_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

  const int name = editor.Table().ColumnIndex("NAME");
  // There is no status target. Field 0, the group name, gets the focus when editing starts.
  Setup(editor, nullptr, 0, {edGroupName_},
        {{"NAME", tr("Group Name"), 20,
          [name](const TRow& row) { return QString::fromStdString(db::AsString(row[name])); }, name}},
        accessLevel);
  Grid()->horizontalHeader()->hide();
  ReportGrid()->SetFixedColumns({"NAME"});  // the only column
  Grid()->setSortingEnabled(false);
  if (!administrator_) ToolBar()->hide();
  // Drag and drop events arrive at the viewport, not the view, so the filter is installed there.
  Grid()->viewport()->installEventFilter(this);
  Grid()->setAcceptDrops(administrator_);
  Grid()->viewport()->setAcceptDrops(administrator_);
  Grid()->setDragDropMode(QAbstractItemView::DropOnly);
  Grid()->setDropIndicatorShown(false);
}

void TFrameGroupsModifier::UpdateActions() {
  TFrameDataSetModifier::UpdateActions();
  // While editing, OK needs a group name that is not blank after trimming.
  if (groups_.IsEditing()) aConfirm->setEnabled(!edGroupName_->text().trimmed().isEmpty());
  // The groups toolbar stays hidden for users below the administrator level.
  if (!administrator_ && ToolBar()) ToolBar()->hide();
}

QString TFrameGroupsModifier::CountText() const {
  return QString::number(groups_.Table().RowCount()) + " " + tr("Groups");
}

void TFrameGroupsModifier::WriteControl(int field, QWidget* control, const db::TValue& value) {
  // The default name of a new group in the interface's language.
  if (control == edGroupName_ && groups_.IsNew() && db::AsString(value) == "<New group>") {
    edGroupName_->setText(tr("<New group>"));
    return;
  }
  TFrameDataSetModifier::WriteControl(field, control, value);
}

void TFrameGroupsModifier::Delete() {
  // The optional mayDelete callback can veto the deletion; when it is unset, the base Delete runs
  // directly.
  if (mayDelete && !mayDelete()) return;
  TFrameDataSetModifier::Delete();
}

bool TFrameGroupsModifier::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Grid()->viewport()) return TFrameDataSetModifier::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      QString table, code;
      // A drag is taken as a copy only if the user is an administrator, no edit is open, the
      // payload names this frame's table and the pointer is over a row.
      const bool ours = administrator_ && !groups_.IsEditing() &&
                        TExtPinDragObject::Read(drag->mimeData(), table, code) && table == table_ &&
                        Grid()->indexAt(drag->position().toPoint()).isValid();
      if (ours) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else if (event->type() == QEvent::DragEnter && administrator_ &&
                 TExtPinDragObject::Read(drag->mimeData(), table, code) && table == table_) {
        drag->accept();  // over the empty part of the list; a row may come
      } else {
        drag->ignore();
      }
      // Returning true keeps the view's own drag handling from running.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QString table, code;
      const QModelIndex index = Grid()->indexAt(drop->position().toPoint());
      // All checks are repeated at drop time, because the state or the pointer may have changed
      // since the last move event.
      if (!administrator_ || groups_.IsEditing() || !index.isValid() ||
          !TExtPinDragObject::Read(drop->mimeData(), table, code) || table != table_) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The target group is made current before the signal, so handlers of CodeDropped see it as
      // the current record.
      groups_.Table().SetCurrent(index.row());
      emit CodeDropped(code);
      return true;
    }
    default:
      return TFrameDataSetModifier::eventFilter(watched, event);
  }
}

}  // namespace reports
