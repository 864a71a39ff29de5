/*
 * Shows the modem queue and the terminal queue, each as a list that the drivers fill themselves.
 * Each TTreeQueueView is attached to a driver as its IQueueView and copies clears, appends and
 * removals into its tree row by row, so a row's index is the command's position in the queue. The
 * window issues Delete and Clear only through the drivers, and the lists change when the callbacks
 * come back. Action enabling is recomputed after each view change, on selection changes and on a
 * 250 ms timer.
 */
#include "pbx/ui/ChildFormQueue.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pbx/CommandDrivers.h"

namespace pbx {

// A report list view mirroring a driver's queue.
class TTreeQueueView final : public IQueueView {
 public:
  // changed_ lets the window recompute its actions after every row change.
  TTreeQueueView(QTreeWidget* tree, std::function<void()> changed) : tree_(tree), changed_(std::move(changed)) {}
  void QueueCleared() override {
    tree_->clear();
    changed_();
  }
  void RowAppended(const std::string& description, int retries) override {
    tree_->addTopLevelItem(
        new QTreeWidgetItem({QString::fromStdString(description), QString::number(retries)}));
    changed_();
  }
  void RowRemoved(int index) override {
    // takeTopLevelItem detaches the row and delete frees it. The index is the removed command's
    // position in the queue.
    delete tree_->takeTopLevelItem(index);
    changed_();
  }

 private:
  QTreeWidget* tree_;
  std::function<void()> changed_;
};

namespace {

QTreeWidget* MakeList(const char* name, const char* caption) {
  auto* list = new QTreeWidget;
  list->setObjectName(name);
  list->setHeaderLabels({caption, "Retry"});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->header()->setStretchLastSection(false);
  // The caption column takes the spare width; "Retry" fits its contents.
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  return list;
}

QAction* MakeAction(QWidget* owner, const char* name, const char* caption, const char* hint,
                    QList<QKeySequence> keys) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setShortcuts(keys);
  // The shortcuts work only while the focus is inside this window.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  owner->addAction(action);
  return action;
}

}  // namespace

TChildFormQueue::TChildFormQueue(TCommandDrivers& drivers, QWidget* parent)
    : QWidget(parent), drivers_(drivers), terminal_(drivers.ActiveTerminal()) {
  setObjectName("TChildFormQueue");
  setWindowTitle("Command Queues");
  setAttribute(Qt::WA_DeleteOnClose);

  lvModem_ = MakeList("lvModem", "Modem interface commands");
  lvTerm_ = MakeList("lvTerm", "Terminal interface commands");
  aDeleteModem_ = MakeAction(this, "aDeleteModem", "Delete", "Delete selected modem command.",
                             {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_D)});
  aClearModem_ = MakeAction(this, "aClearModem", "Clear Modem Queue", "Clear modem command queue.",
                            {QKeySequence(Qt::CTRL | Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_D)});
  aDeleteTerm_ = MakeAction(this, "aDeleteTerm", "Delete", "Delete selected terminal command.",
                            {QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
  aClearTerm_ = MakeAction(this, "aClearTerm", "Clear Terminal Queue", "Clear terminal command queue.",
                           {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)});

  auto column = [](QTreeWidget* list, QAction* remove, QAction* clear) {
    auto* box = new QWidget;
    auto* tools = new QToolBar;
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(remove);
    tools->addAction(clear);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(list);
    return box;
  };
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(column(lvModem_, aDeleteModem_, aClearModem_));
  layout->addWidget(column(lvTerm_, aDeleteTerm_, aClearTerm_));

  // The context menu offers the modem queue's commands.
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu holds only the modem actions, whichever list was clicked.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(aDeleteModem_);
    menu.addAction(aClearModem_);
    menu.exec(mapToGlobal(at));
  });
  for (QTreeWidget* list : {lvModem_, lvTerm_}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each list forwards its right-clicks as the window's own signal. The point is mapped from the
    // list's viewport to window coordinates, so the menu opens where the click was.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { emit customContextMenuRequested(mapFromGlobal(list->viewport()->mapToGlobal(at))); });
  }

  connect(aDeleteModem_, &QAction::triggered, this, [this] { Delete(&drivers_.Modem(), lvModem_); });
  connect(aClearModem_, &QAction::triggered, this, [this] { drivers_.Modem().ClearQueue(false); });
  connect(aDeleteTerm_, &QAction::triggered, this, [this] {
    if (terminal_) Delete(terminal_, lvTerm_);
  });
  connect(aClearTerm_, &QAction::triggered, this, [this] {
    if (terminal_) terminal_->ClearQueue(false);
  });
  for (QTreeWidget* list : {lvModem_, lvTerm_}) {
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  }

  // The lambdas and views exist before attaching, so the first callback from a driver already
  // finds a complete window.
  modemView_ = std::make_unique<TTreeQueueView>(lvModem_, [this] { UpdateActions(); });
  drivers_.Modem().AttachQueueView(modemView_.get());
  if (terminal_) {
    termView_ = std::make_unique<TTreeQueueView>(lvTerm_, [this] { UpdateActions(); });
    terminal_->AttachQueueView(termView_.get());
  }
  // A driver's stage has no notification: the first row's Delete follows it.
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this] { UpdateActions(); });
  poll->start(250);
  UpdateActions();
  resize(760, 320);
}

// Detaching first means the drivers never call a view after the unique_ptr members free it.
TChildFormQueue::~TChildFormQueue() {
  drivers_.Modem().AttachQueueView(nullptr);
  if (terminal_) terminal_->AttachQueueView(nullptr);
}

// Needs a driver, a selected current row, and a row inside the driver's Count. Row 0 also needs
// the driver to be idle. Example: Count 3 and the driver busy makes row 0 false and row 1 true.
bool TChildFormQueue::CanDelete(const TCDM* driver, const QTreeWidget* view) const {
  if (!driver) return false;
  const QTreeWidgetItem* item = view->currentItem();
  if (!item || !item->isSelected()) return false;
  const int row = view->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  if (row < 0 || row >= driver->Count()) return false;
  return row > 0 || !driver->Busy();
}

void TChildFormQueue::UpdateActions() {
  aDeleteModem_->setEnabled(CanDelete(&drivers_.Modem(), lvModem_));
  aClearModem_->setEnabled(drivers_.Modem().Count() > 0);
  aDeleteTerm_->setEnabled(CanDelete(terminal_, lvTerm_));
  aClearTerm_->setEnabled(terminal_ && terminal_->Count() > 0);
}

// Checks again just before removing, since a shortcut can fire between two polls after the first
// row became busy.
void TChildFormQueue::Delete(TCDM* driver, QTreeWidget* view) {
  UpdateActions();
  if (!CanDelete(driver, view)) return;
  driver->RemoveCommand(view->indexOfTopLevelItem(view->currentItem()), "Deleted command %s.");
}

}  // namespace pbx
