/*
 * Builds a directory window: in a read-committed transaction of its own it opens the groups table
 * and the extensions or PIN codes table, puts an editor on each, and shows a groups frame and a
 * codes frame side by side in a splitter. FollowGroup points the codes editor at the groups list's
 * current group. It runs at start, when the current group moves and after any group change. A
 * window menu gathers both frames' commands. Administrators also get a "Move to Group" submenu,
 * rebuilt each time it opens. A search box on the codes toolbar hands its text to the codes
 * editor. On close, open edits are cancelled and the transaction committed; the destructor deletes
 * the frames before the editors and tables they use.
 */
#include "reports/ui/ChildFormDirectory.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "runtime/OperatorMessages.h"
#include "reports/ui/DirectoryQuestions.h"
#include "reports/ui/FrameExtsCodesModifier.h"
#include "reports/ui/FrameGroupsModifier.h"

namespace reports {

namespace {

// Removes the progress text however the constructor ends.
class TProgress {
 public:
  // Keeps the token from AddProgress, so the destructor removes this text and no other.
  TProgress(runtime::TOperatorMessages& messages, std::string_view text)
      : messages_(messages), token_(messages.AddProgress(text)) {}
  ~TProgress() { messages_.RemoveProgress(token_); }
  // Copying is deleted so that the same progress text cannot be removed twice.
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

 private:
  runtime::TOperatorMessages& messages_;
  int token_;
};

}  // namespace

// transaction_ is declared before the tables and editors, so it is built before them and destroyed
// after them; both tables are made on it.
TChildFormDirectory::TChildFormDirectory(const TDirectoryServices& services, TDirectoryKind kind,
                                         QWidget* parent)
    : QWidget(parent), services_(services), kind_(kind), transaction_(services.database, db::kReadCommitted) {
  // The progress text lasts until the constructor returns, layout and sizing included, and goes
  // away even when a step below throws.
  TProgress progress(services.messages, DirectoryTexts(kind).loading);
  // The editors get this translating wrapper, not services.questions itself, so their English
  // questions reach the operator translated.
  questions_ = std::make_unique<TDirectoryQuestions>(services.questions);
  groupsTable_ = MakeGroupsTable(transaction_);
  codesTable_ = MakeDirectoryTable(transaction_, kind, services.accessLevel);
  // Both tables are read before any editor or frame is built on them; a failed read leaves the
  // constructor before any widget exists.
  groupsTable_->Reopen();
  codesTable_->Reopen();
  groups_ = std::make_unique<TGroupsEditor>(*groupsTable_, services.messages, *questions_);
  codes_ = std::make_unique<TExtsCodesEditor>(*codesTable_, kind, services.accessLevel, services.messages,
                                              *questions_, services.scheduleLimitCheck);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter_);

  auto* left = new QWidget(splitter_);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* groupsTitle = new QLabel(tr("Groups"), left);
  groupsTitle->setObjectName("lblGroups");
  QFont bold = groupsTitle->font();
  bold.setBold(true);
  groupsTitle->setFont(bold);
  leftLayout->addWidget(groupsTitle);
  groupsFrame_ = new TFrameGroupsModifier(*groups_, QString::fromStdString(codesTable_->Table()),
                                          services.accessLevel, *questions_, left);
  leftLayout->addWidget(groupsFrame_);
  codesFrame_ = new TFrameExtsCodesModifier(*codes_, this, *questions_, splitter_);
  splitter_->addWidget(left);
  splitter_->addWidget(codesFrame_);
  // Only the codes side stretches when the window is resized. The initial sizes, 26 and 100
  // average characters (182 and 700 pixels at 7 pixels a character), are replaced once the real
  // width is known at the end.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({fontMetrics().averageCharWidth() * 26, fontMetrics().averageCharWidth() * 100});

  menu_ = new QMenu(kind == TDirectoryKind::kExtensions ? tr("Extensions") : tr("PIN codes"), this);
  menu_->setObjectName("mnuDirectory");
  for (QAction* action : {codesFrame_->aNew, codesFrame_->aEdit, codesFrame_->aDelete, codesFrame_->aRefresh,
                          codesFrame_->aPreviewPrint}) {
    menu_->addAction(action);
  }
  menu_->addSeparator();
  for (QAction* action : {groupsFrame_->aNew, groupsFrame_->aEdit, groupsFrame_->aDelete, groupsFrame_->aRefresh}) {
    menu_->addAction(action);
  }
  // The submenu exists for administrators only; otherwise moveMenu_ stays null, which is why the
  // state handler below checks it.
  if (codes_->IsAdministrator()) {
    menu_->addSeparator();
    moveMenu_ = menu_->addMenu(tr("Move to Group"));
    moveMenu_->setObjectName("mnuMoveToGroup");
    moveMenu_->menuAction()->setObjectName("aMoveToGroup");
    moveMenu_->menuAction()->setStatusTip(tr("Move the selected record to another group."));
    // Rebuilt just before each opening, so it lists the groups as they are at that moment.
    connect(moveMenu_, &QMenu::aboutToShow, this, &TChildFormDirectory::BuildMoveMenu);
  }

  // Shortcuts work wherever the focus is inside this window (and only there:
  // several directory windows may be open).
  addActions(codesFrame_->actions());
  addActions(groupsFrame_->actions());

  // A group can be deleted only while no code record is being edited.
  groupsFrame_->mayDelete = [this] { return !codes_->IsEditing(); };
  // After any group change the codes are reread first, and only then pointed at whichever group is
  // now current.
  groups_->onGroupsChanged = [this] {
    codes_->Refresh();
    FollowGroup();
  };
  connect(groupsFrame_, &TFrameDataSetModifier::CurrentChanged, this, &TChildFormDirectory::FollowGroup);
  // A dropped code goes to the groups list's current group; with no current group the drop does
  // nothing.
  connect(groupsFrame_, &TFrameGroupsModifier::CodeDropped, this,
          [this](const QString& code) {
            if (const std::optional<std::string> group = groups_->CurrentGroup()) {
              codes_->MoveToGroup(code.toStdString(), *group);
            }
          });
  // Moving a record to another group is disabled while a code is being edited.
  connect(codesFrame_, &TFrameDataSetModifier::StateChanged, this, [this] {
    if (moveMenu_) moveMenu_->menuAction()->setEnabled(!codes_->IsEditing());
  });
  // A number or a name anywhere in the list, whatever group it is in.
  search_ = new QLineEdit(codesFrame_);
  search_->setObjectName("edSearch");
  search_->setClearButtonEnabled(true);
  search_->setPlaceholderText(kind == TDirectoryKind::kExtensions ? tr("Search extensions and names")
                                                                    : tr("Search PIN codes and owners"));
  search_->setToolTip(tr("Shows the records whose number or name contains the text, in every group."));
  // Wide enough for its hint in either language.
  search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(search_->placeholderText()) + 40);
  codesFrame_->ToolBar()->addSeparator();
  codesFrame_->ToolBar()->addWidget(search_);
  // Each keystroke sets a new search. Emitting the frame's StateChanged by hand re-runs that
  // signal's listeners, such as the handlers that enable the move submenu and this box.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    codes_->SetSearch(text.toStdString());
    emit codesFrame_->StateChanged();
  });
  // The search box is disabled during an edit, so the list's filter cannot change under an open
  // record.
  connect(codesFrame_, &TFrameDataSetModifier::StateChanged, this,
          [this] { search_->setEnabled(!codes_->IsEditing()); });

  // The codes follow the current group before the title and widths are taken, so both reflect the
  // list as first shown.
  FollowGroup();
  setWindowTitle(codesFrame_->BrowseText());
  // Wide enough for the groups and every column of the list, as the screen allows.
  int columns = 0;
  // Only visible columns count toward the wanted width.
  for (int c = 0; c < codesFrame_->Grid()->model()->columnCount(); ++c) {
    if (!codesFrame_->Grid()->isColumnHidden(c)) columns += codesFrame_->Grid()->columnWidth(c);
  }
  const int groupsWidth = left->sizeHint().width();
  // Room for four scroll bars is added as slack. Example: groups 200, columns 900, scroll bar 16
  // gives 200 + 900 + 64 = 1164.
  const int wanted = groupsWidth + columns + 4 * style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QScreen* shown = screen();
  // At most nine tenths of the screen's available width; with no screen known, the wanted width
  // itself. Example: 1920 gives 1728.
  const int room = shown ? shown->availableGeometry().width() * 9 / 10 : wanted;
  // Never narrower than 160 average characters, for example 1120 at 7 pixels. With the numbers
  // above the width is max(1120, min(1164, 1728)) = 1164. The height is 30 text lines.
  resize(std::max(fontMetrics().averageCharWidth() * 160, std::min(wanted, room)), fontMetrics().height() * 30);
  // The groups get their own preferred width and the codes the rest, kept at 1 pixel or more.
  splitter_->setSizes({groupsWidth, std::max(width() - groupsWidth, 1)});
}

TChildFormDirectory::~TChildFormDirectory() {
  // The frames refer to the editors and tables: they go first.
  delete splitter_;
  // Deleting a child widget takes it off this window's children, so QWidget's destructor does not
  // delete it again.
  splitter_ = nullptr;
  // Commits here too when closeEvent did not run. A failure is written to the live log with the
  // database-error prefix instead of leaving the destructor as an exception.
  try {
    if (transaction_.IsActive()) transaction_.Commit();
  } catch (const std::exception& error) {
    services_.messages.LiveLog(std::string(kDatabaseErrorText) + error.what());
  }
}

void TChildFormDirectory::closeEvent(QCloseEvent* event) {
  // Open edits are cancelled, not confirmed, before the transaction is committed.
  if (codes_->IsEditing()) codes_->Cancel();
  if (groups_->IsEditing()) groups_->Cancel();
  try {
    if (transaction_.IsActive()) transaction_.Commit();
  } catch (const std::exception& error) {
    services_.messages.LiveLog(std::string(kDatabaseErrorText) + error.what());
  }
  QWidget::closeEvent(event);
}

void TChildFormDirectory::FollowGroup() {
  const std::optional<std::string> group = groups_->CurrentGroup();
  // The codes editor is set only when the group differs, so an unchanged group, no group included,
  // does not set it again.
  if (group != codes_->SelectedGroup()) codes_->SetSelectedGroup(group);
}

void TChildFormDirectory::BuildMoveMenu() {
  moveMenu_->clear();
  // One action per groups-table row, titled with the row's NAME. Each lambda holds its own copy of
  // the name.
  const int name = groupsTable_->ColumnIndex("NAME");
  for (int i = 0; i < groupsTable_->RowCount(); ++i) {
    const QString group = QString::fromStdString(db::AsString(groupsTable_->Row(i)[name]));
    QAction* action = moveMenu_->addAction(group);
    connect(action, &QAction::triggered, this, [this, group] { MoveCurrentTo(group); });
  }
}

bool TChildFormDirectory::MoveCurrentTo(const QString& group) {
  // The code is taken before the group selection moves and re-filters the list.
  const std::optional<db::TValue> code = codesTable_->CurrentKey();
  // Nothing moves when there is no current record, its key is null, or a code is being edited.
  if (!code || db::IsNull(*code) || codes_->IsEditing()) return false;
  // Locating the group moves the groups list, which re-points the codes at it. When no group has
  // that name, for example one deleted since the menu was built, the result is false.
  if (!groupsTable_->Locate(group.toStdString())) return false;
  return codes_->MoveToGroup(db::AsString(*code), group.toStdString());
}

}  // namespace reports
