/*
 * Main window of a program that receives call data through a serial or TCP/IP receiver. It places
 * an MDI area above two live text panes (raw receiver input and a live log), with a toolbar and a
 * status bar. Named QActions are registered into actions_, and Rebuild places them by name into
 * menus and the toolbar using slot lists made in CreateMenus; other code adds child-window, dialog
 * and command actions later. The access level decides through kLevels which actions and menus are
 * visible, and UpdateActions, run on a timer and on enable changes, decides which are enabled.
 * Operator texts may arrive from any thread: they are buffered under pendingMutex_ and shown on
 * the main thread by one queued Flush.
 */
#include "app/ui/MainWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/ui/AccessLevelDialog.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/LivePane.h"
#include "app/ui/OperatorText.h"
#include "calls/RDM.h"
#include "calls/Receivers.h"
#include "calls/SocketReceiverDM.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "runtime/Executor.h"
#include "runtime/Log.h"
#include "runtime/OperatorQuestions.h"

namespace app::ui {

namespace {

constexpr const char* kVersion = "2.42";
// Interval of the timer that re-runs UpdateActions, so enable rules and receiver states show
// within a quarter second.
constexpr int kIdleMs = 250;
// How long the refused-exit text stays in the status bar, in milliseconds (ten seconds).
constexpr int kNoticeMs = 10000;
constexpr const char* kExitRefusedText =
    "Exit is not allowed at this access level (see the Shutdown settings). Change the access level first: "
    "Tools, Access Level...";

// The level each action needs (the access table); everything not named here
// is there at every level.
struct TLevelOf {
  // Compared with each action's objectName.
  const char* name;
  TAccess level;
};
// Searched linearly by LevelOf. Names absent here, such as aAccessLevel, aMainHelp and aFileExit,
// get kLocked, so they remain reachable even when locked.
constexpr TLevelOf kLevels[] = {
    {"aCalls", TAccess::kUser},          {"aExtensions", TAccess::kUser},
    {"aCodes", TAccess::kUser},          {"aTariffs", TAccess::kUser},
    {"aArchives", TAccess::kUser},       {"aCallStringSchema", TAccess::kUser},
    {"aClearLiveLog", TAccess::kUser},   {"aClearRawInput", TAccess::kUser},
    {"aManualSend", TAccess::kAdmin},    {"aQueue", TAccess::kAdmin},
    {"aHaltModem", TAccess::kAdmin},     {"aHaltTerm", TAccess::kAdmin},
    {"aComPortReceiver", TAccess::kAdmin}, {"aSocketReceiver", TAccess::kAdmin},
    {"aSettings", TAccess::kAdmin},      {"aAdvancedSettings", TAccess::kAdmin},
    {"aClearAllData", TAccess::kAdmin},  {"aScheduledReports", TAccess::kAdmin},
    {"aSetupAssistant", TAccess::kAdmin},
    {"aAlerts", TAccess::kAdmin},
    {"aWindowCascade", TAccess::kUser},  {"aWindowTileHorizontal", TAccess::kUser},
    {"aWindowTileVertical", TAccess::kUser}, {"aWindowMinimizeAll", TAccess::kUser},
};

// Each action's icon (freedesktop names, the first the theme has) and
// whether its text stays beside the icon on the toolbar; the others show
// the icon alone there (their text in the tooltip and the menus), so the
// toolbar fits a 1366 pixel wide screen.
struct TIconOf {
  const char* name;
  // Two theme names tried in order; the first the current theme has wins.
  const char* icons[2];
  // Turned into the action's priority; a low-priority action shows only its icon on a toolbar
  // styled TextBesideIcon.
  bool textOnToolbar;
};
constexpr TIconOf kIcons[] = {
    {"aCalls", {"view-financial-list", "x-office-spreadsheet"}, true},
    {"aExtensions", {"x-office-address-book", "contact-new"}, true},
    {"aCodes", {"password-copy", "dialog-password"}, true},
    {"aTariffs", {"accessories-calculator", "office-chart-line"}, true},
    {"aArchives", {"archive-insert", "package-x-generic"}, false},
    {"aScheduledReports", {"view-calendar-tasks", "x-office-calendar"}, false},
    {"aAlerts", {"mail-mark-important", "dialog-warning"}, false},
    {"aSetupAssistant", {"tools-wizard", "help-hint"}, false},
    {"aManualSend", {"mail-send", "document-send"}, false},
    {"aQueue", {"view-list-text", "format-justify-fill"}, false},
    {"aHaltModem", {"network-modem", "modem"}, true},
    {"aHaltTerm", {"utilities-terminal", "terminal"}, true},
    {"aComPortReceiver", {"drive-removable-media", "network-wired"}, false},
    {"aSocketReceiver", {"network-connect", "network-wired"}, false},
    {"aCallStringSchema", {"document-edit", "accessories-text-editor"}, false},
    {"aSettings", {"configure", "preferences-system"}, false},
    {"aAdvancedSettings", {"preferences-other", "preferences-system"}, false},
    {"aAccessLevel", {"system-lock-screen", "changes-prevent"}, true},
    {"aMainHelp", {"help-contents", "help-browser"}, false},
    {"aAbout", {"help-about", "dialog-information"}, false},
    {"aHelpBrowser", {"internet-web-browser", "applications-internet"}, false},
    {"aFileExit", {"application-exit", "system-log-out"}, true},
    {"aClearAllData", {"edit-delete", "edit-clear"}, false},
    {"aClearLiveLog", {"edit-clear", "edit-delete"}, false},
    {"aClearRawInput", {"edit-clear", "edit-delete"}, false},
    {"aWindowCascade", {"window-duplicate", "window"}, false},
    {"aWindowTileHorizontal", {"view-split-top-bottom", "view-split-left-right"}, false},
    {"aWindowTileVertical", {"view-split-left-right", "view-split-top-bottom"}, false},
    {"aWindowMinimizeAll", {"window-minimize", "go-down"}, false},
};

// Finds the entry whose name matches the action's objectName; an action with no entry is left
// untouched. If neither theme name exists, the action keeps no icon but still gets its priority.
void SetActionIcon(QAction* action) {
  for (const TIconOf& entry : kIcons) {
    if (action->objectName() != QLatin1String(entry.name)) continue;
    QIcon icon;
    for (const char* name : entry.icons) {
      if (name && QIcon::hasThemeIcon(QLatin1String(name))) {
        icon = QIcon::fromTheme(QLatin1String(name));
        break;
      }
    }
    if (!icon.isNull()) action->setIcon(icon);
    action->setPriority(entry.textOnToolbar ? QAction::NormalPriority : QAction::LowPriority);
    return;
  }
}

// Unknown names give kLocked. Since no level compares below it in ApplyAccessTable, such an action
// is visible at every level.
TAccess LevelOf(const QString& name) {
  for (const TLevelOf& entry : kLevels) {
    if (name == QLatin1String(entry.name)) return entry.level;
  }
  return TAccess::kLocked;
}

// Hides separators that would stand first, last or next to another one.
void HideDanglingSeparators(const QList<QAction*>& actions) {
  QAction* pending = nullptr;
  bool seenVisible = false;
  for (QAction* action : actions) {
    if (action->isSeparator()) {
      action->setVisible(false);
      if (seenVisible && !pending) pending = action;
    } else if (action->isVisible()) {
      if (pending) pending->setVisible(true);
      pending = nullptr;
      seenVisible = true;
    }
  }
}

// Separators never count. A submenu counts through its own contents, whatever the visibility of
// its menu action, so an empty Clear submenu does not keep Tools visible.
bool AnyVisible(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (QMenu* sub = action->menu()) {
      if (AnyVisible(sub)) return true;
    } else if (action->isVisible()) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Static, so the resource is loaded once and every call returns the same icon; InstallIcons
// compares cache keys and relies on that.
QIcon ApplicationIcon() {
  static const QIcon icon(QStringLiteral(":/dialtrove/dialtrove.svg"));
  return icon;
}

void InstallIcons() {
  // Under a desktop the platform names its theme; offscreen, under a bare
  // X server or a desktop without one, the Breeze theme the set-up installs.
  // Platforms without a desktop theme (offscreen) search nowhere: add the
  // freedesktop folders.
  QStringList paths = QIcon::themeSearchPaths();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  // Without the variable, the default list of the freedesktop base directory rules is used.
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  // Each data folder contributes its "icons" subfolder, skipping empty parts and paths already
  // listed. For example, "/opt/a/share::/usr/share" adds "/opt/a/share/icons" and
  // "/usr/share/icons".
  for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString icons = dir + QStringLiteral("/icons");
    if (!paths.contains(icons)) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  const QString theme = QIcon::themeName();
  // A platform that names only the hicolor base theme gets the installed theme too, so the named
  // icons in kIcons can be found.
  if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("breeze"));
  QIcon::setFallbackThemeName(QStringLiteral("breeze"));
  // Every window without an icon of its own (the MDI children, dialogs)
  // shows the program's.
  if (QApplication::windowIcon().cacheKey() != ApplicationIcon().cacheKey()) {
    QApplication::setWindowIcon(ApplicationIcon());
  }
}

// The order matters. CreateLayout makes the panes that CreateActions hangs the Clear actions on.
// CreateMenus builds the menu and toolbar slot lists, which Rebuild then fills from actions_.
TMainForm::TMainForm(runtime::TOperatorMessages& messages, runtime::IOperatorQuestions& questions,
                     std::filesystem::path helpFile, QWidget* parent)
    : QMainWindow(parent), messages_(messages), questions_(questions), helpFile_(std::move(helpFile)) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(tr("Dialtrove"));
  InstallIcons();
  setWindowIcon(ApplicationIcon());
  CreateLayout();
  CreateActions();
  CreateMenus();
  Rebuild();

  // Owned by the window and running for its whole life; changeEvent covers enable changes between
  // ticks.
  idle_ = new QTimer(this);
  idle_->setInterval(kIdleMs);
  connect(idle_, &QTimer::timeout, this, &TMainForm::UpdateActions);
  idle_->start();

  // Registered only after every label and pane exists, because the sink callbacks write into them.
  messages_.AddSink(this);
  // The panels may already hold texts from before the window existed.
  lineStatus_->setText(OperatorText(messages_.LineStatus()));
  progress_->setText(OperatorProgressText(messages_.ProgressText()));
  // Starts locked: children are closed, only kLocked actions remain and the live log is hidden
  // (SetAccess does nothing if access_ already holds the level).
  SetAccess(TAccess::kLocked);
  resize(1000, 700);
  // Initial heights of the MDI area and the panes; the stretch factors set in CreateLayout share
  // any later change 4:1.
  vertical_->setSizes({520, 160});
}

TMainForm::~TMainForm() {
  // Children still there (closed ones wait for their deferred delete) go
  // now, while the actions and the map their destruction reports to exist.
  DestroyChildWindows();
  messages_.RemoveSink(this);
  // Leaves the stored level locked when the window goes, unless it already is.
  if (CurrentAccess() != TAccess::kLocked) StoreCurrentAccess(TAccess::kLocked);
}

// Builds the fixed widgets; the actions, menus and toolbar contents come later from CreateActions,
// CreateMenus and Rebuild.
void TMainForm::CreateLayout() {
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("MDIArea"));
  // Each activation, including the null one when no child remains active, swaps the menu bar's
  // merged child menu.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) { MergeChildMenu(window); });
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  rawPane_ = new TLivePane(kLivePaneLimit);
  rawPane_->setObjectName(QStringLiteral("memRawInput"));
  rawPane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The pane's context menu shows the actions added to it, here the Clear action from
  // CreateActions.
  rawPane_->setContextMenuPolicy(Qt::ActionsContextMenu);
  gauge_ = new QProgressBar;
  gauge_->setObjectName(QStringLiteral("pbInputBuffer"));
  gauge_->setTextVisible(false);
  gauge_->setMaximumHeight(10);
  // A range of 0 to 1 with value 0 shows an empty bar until ShowInputBuffer supplies the real
  // sizes.
  gauge_->setRange(0, 1);
  gauge_->setValue(0);
  gauge_->setToolTip(tr("Input buffer. Prevents data overflow."));
  rawBox_ = new QWidget;
  auto* rawLayout = new QVBoxLayout(rawBox_);
  rawLayout->setContentsMargins(0, 0, 0, 0);
  rawLayout->setSpacing(2);
  rawLayout->addWidget(rawPane_, 1);
  rawLayout->addWidget(gauge_);

  liveLog_ = new TLivePane(kLivePaneLimit);
  liveLog_->setObjectName(QStringLiteral("memLiveLog"));
  liveLog_->setContextMenuPolicy(Qt::ActionsContextMenu);

  panes_ = new QSplitter(Qt::Horizontal);
  panes_->setObjectName(QStringLiteral("splPanes"));
  panes_->addWidget(rawBox_);
  panes_->addWidget(liveLog_);
  panes_->setChildrenCollapsible(false);

  vertical_ = new QSplitter(Qt::Vertical, this);
  vertical_->setObjectName(QStringLiteral("splMain"));
  vertical_->addWidget(mdi_);
  vertical_->addWidget(panes_);
  // The window area gets most of a low screen's height (1366x768).
  vertical_->setStretchFactor(0, 4);
  vertical_->setStretchFactor(1, 1);
  vertical_->setChildrenCollapsible(false);
  setCentralWidget(vertical_);

  lineStatus_ = new QLabel;
  lineStatus_->setObjectName(QStringLiteral("pnlLineStatus"));
  lineStatus_->setMinimumWidth(160);
  levelPanel_ = new QLabel;
  levelPanel_->setObjectName(QStringLiteral("pnlAccessLevel"));
  levelPanel_->setMinimumWidth(130);
  progress_ = new QLabel;
  progress_->setObjectName(QStringLiteral("pnlProgress"));
  statusBar()->addWidget(lineStatus_);
  statusBar()->addWidget(levelPanel_);
  // The progress text takes the stretch, so it gets all the width left after the two fixed panels.
  statusBar()->addWidget(progress_, 1);

  toolBar_ = addToolBar(tr("Toolbar"));
  toolBar_->setObjectName(QStringLiteral("tbMain"));
  toolBar_->setMovable(false);
  // Text beside the icon for the everyday commands, the icon alone for the
  // rest (low priority); what still does not fit goes to the toolbar's
  // extension menu at its end.
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setIconSize(QSize(22, 22));
}

// Every action is a child of the window and is owned by it. The tooltip and status tip are set
// only for a non-empty hint, and the shortcut only for a non-empty key.
QAction* TMainForm::NewAction(const QString& name, const QString& caption, const QString& hint,
                              const QKeySequence& key) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (!hint.isEmpty()) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
  }
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

void TMainForm::CreateActions() {
  // The receivers' captions change with their state (UpdateActions).
  QAction* serial = NewAction(QStringLiteral("aComPortReceiver"), tr("Open Serial Port Connection"),
                              tr("Start/Stop serial port receiver"), Qt::Key_F8);
  serial->setCheckable(true);
  // A paused receiver counts as on, so triggering it switches it off. The socket receiver is
  // stopped before the serial one is switched, so starting one stops the other. UpdateActions then
  // corrects the check mark and caption, which the trigger toggled regardless of the outcome.
  connect(serial, &QAction::triggered, this, [this] {
    if (!isEnabled() || !services_.receivers) return;
    calls::TRDM* receiver = services_.receivers->Serial();
    const bool on = receiver && (receiver->Active() || receiver->Paused());
    Guard([&] {
      if (calls::TSocketReceiverDM* socket = services_.receivers->Socket()) socket->Switch(false);
      services_.receivers->SwitchSerial(!on);
    });
    UpdateActions();
  });
  Register(serial);
  QAction* socket = NewAction(QStringLiteral("aSocketReceiver"), tr("Open TCP/IP Connection"),
                              tr("Start/Stop TCP/IP receiver"), Qt::Key_F9);
  socket->setCheckable(true);
  // The mirror of the serial handler: it stops the serial port before switching the socket
  // receiver.
  connect(socket, &QAction::triggered, this, [this] {
    if (!isEnabled() || !services_.receivers) return;
    calls::TSocketReceiverDM* receiver = services_.receivers->Socket();
    const bool on = receiver && (receiver->Active() || receiver->Paused());
    Guard([&] {
      if (calls::TRDM* port = services_.receivers->Serial()) port->Switch(false);
      services_.receivers->SwitchSocket(!on);
    });
    UpdateActions();
  });
  Register(socket);

  QAction* level = NewAction(QStringLiteral("aAccessLevel"), tr("Access Level..."),
                             tr("Change access level."), Qt::Key_F10);
  level->setCheckable(true);
  // Checkable so ShowModal can show it checked while the dialog runs. Without access-store
  // services, AccessLevelDialog returns at once.
  connect(level, &QAction::triggered, this, [this, level] {
    ShowModal(level, [this] { Guard([this] { AccessLevelDialog(); }); });
  });
  Register(level);

  QAction* clearAll = NewAction(QStringLiteral("aClearAllData"), tr("Clear All Data"),
                                tr("Delete all calls, extensions, pin-codes and groups."), {});
  connect(clearAll, &QAction::triggered, this, &TMainForm::ClearAllData);
  Register(clearAll);

  QAction* clearLog = NewAction(QStringLiteral("aClearLiveLog"), tr("Clear"), {}, {});
  // Clears through messages_ rather than the pane directly.
  connect(clearLog, &QAction::triggered, this, [this] { messages_.ClearLiveLog(); });
  liveLog_->addAction(clearLog);
  Register(clearLog);
  QAction* clearRaw = NewAction(QStringLiteral("aClearRawInput"), tr("Clear"), {}, {});
  connect(clearRaw, &QAction::triggered, this, [this] { messages_.ClearRawData(); });
  rawPane_->addAction(clearRaw);
  Register(clearRaw);

  QAction* help = NewAction(QStringLiteral("aMainHelp"), tr("Dialtrove Help..."), {}, Qt::Key_F1);
  connect(help, &QAction::triggered, this, &TMainForm::MainHelp);
  Register(help);
  // The manual as before, in the system's web browser.
  QAction* helpBrowser = NewAction(QStringLiteral("aHelpBrowser"), tr("Help in the Web Browser..."),
                                   tr("Open the manual in the system's web browser."), {});
  // Opens the same helpFile_ that the in-program help window reads; failures are reported by
  // OpenExternally.
  connect(helpBrowser, &QAction::triggered, this, [this] {
    if (isEnabled()) OpenExternally(helpFile_.string());
  });
  Register(helpBrowser);
  // "About" on a button, "About Dialtrove..." in the Help menu.
  QAction* about = NewAction(QStringLiteral("aAbout"), tr("About Dialtrove..."), tr("About Dialtrove"),
                             QKeySequence(Qt::CTRL | Qt::Key_F1));
  about->setIconText(tr("About"));
  about->setCheckable(true);
  connect(about, &QAction::triggered, this, [this, about] { ShowModal(about, [this] { AboutBox(); }); });
  Register(about);
  QAction* exitAction = NewAction(QStringLiteral("aFileExit"), tr("E&xit"),
                                  tr("Close the application."), {});
  // Goes through closeEvent, so the access check and the confirmation still apply.
  connect(exitAction, &QAction::triggered, this, &QWidget::close);
  Register(exitAction);

  struct TArrange {
    const char* name;
    QString caption, hint;
    void (QMdiArea::*arrange)();
  };
  const TArrange arranges[] = {
      {"aWindowCascade", tr("&Cascade"), tr("Cascade"), &QMdiArea::cascadeSubWindows},
      {"aWindowTileHorizontal", tr("Tile &Horizontally"), tr("Tile Horizontal"), nullptr},
      {"aWindowTileVertical", tr("&Tile Vertically"), tr("Tile Vertical"), nullptr},
      {"aWindowMinimizeAll", tr("&Minimize All"), tr("Minimize All"), nullptr}};
  for (const TArrange& arrange : arranges) {
    QAction* action = NewAction(QString::fromLatin1(arrange.name), arrange.caption, arrange.hint, {});
    Register(action);
  }
  // Cascade uses Qt's own arrangement; the other three are connected below.
  connect(actions_.at("aWindowCascade"), &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
  // Qt tiles in a grid; the two directions stack the windows as rows or columns.
  auto tile = [this](bool horizontally) {
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
      QMdiSubWindow* window = windows[i];
      window->showNormal();
      if (horizontally) {
        const int height = area.height() / count;
        window->setGeometry(0, i * height, area.width(), height);
      } else {
        const int width = area.width() / count;
        window->setGeometry(i * width, 0, width, area.height());
      }
    }
  };
  connect(actions_.at("aWindowTileHorizontal"), &QAction::triggered, this, [tile] { tile(true); });
  connect(actions_.at("aWindowTileVertical"), &QAction::triggered, this, [tile] { tile(false); });
  connect(actions_.at("aWindowMinimizeAll"), &QAction::triggered, this, [this] {
    for (QMdiSubWindow* window : mdi_->subWindowList()) window->showMinimized();
  });
}

// Slot lists hold names, not actions, so actions registered later find their place. A nullptr
// entry becomes a slot with an empty name, meaning a separator. "mClear" is a placeholder that
// Rebuild fills with the Clear submenu.
void TMainForm::CreateMenus() {
  auto makeSlots = [](std::initializer_list<const char*> names) {
    std::vector<TSlot> list;
    for (const char* name : names) {
      TSlot slot;
      if (name) {
        slot.name = QString::fromLatin1(name);
        // The level is stored with the slot; ApplyAccessTable itself asks LevelOf for each
        // registered action.
        slot.level = LevelOf(slot.name);
      }
      list.push_back(slot);
    }
    return list;
  };
  QMenu* database = menuBar()->addMenu(tr("&Database"));
  database->setObjectName(QStringLiteral("mDatabase"));
  commandMenu_ = menuBar()->addMenu(tr("&Command"));
  commandMenu_->setObjectName(QStringLiteral("mCommand"));
  receiverMenu_ = menuBar()->addMenu(tr("&Receiver"));
  receiverMenu_->setObjectName(QStringLiteral("mReceiver"));
  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  tools->setObjectName(QStringLiteral("mTools"));
  toolsMenu_ = tools;
  windowMenu_ = menuBar()->addMenu(tr("&Window"));
  windowMenu_->setObjectName(QStringLiteral("mWindow"));
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("mHelp"));

  // Tools › Clear › All › Data › "Clear All Data": three steps keep it out
  // of reach of a stray click.
  clearMenu_ = new QMenu(tr("Clear"), tools);
  clearMenu_->setObjectName(QStringLiteral("mClear"));
  auto* all = new QMenu(tr("All"), clearMenu_);
  all->setObjectName(QStringLiteral("mClearAll"));
  auto* dataMenu = new QMenu(tr("Data"), all);
  dataMenu->setObjectName(QStringLiteral("mClearAllData"));
  clearMenu_->addMenu(all);
  all->addMenu(dataMenu);

  menus_.push_back({database, makeSlots({"aCalls", "aExtensions", "aCodes", "aTariffs", nullptr,
                                     "aArchives", "aScheduledReports", "aAlerts", nullptr, "aFileExit"})});
  menus_.push_back({commandMenu_, makeSlots({"aManualSend", "aQueue", "aHaltModem", "aHaltTerm"})});
  menus_.push_back({receiverMenu_, makeSlots({"aComPortReceiver", "aSocketReceiver"})});
  menus_.push_back({tools, makeSlots({"aAccessLevel", nullptr, "aSetupAssistant", "aCallStringSchema", nullptr, "mClear",
                                  nullptr, "aSettings", "aAdvancedSettings"})});
  // A submenu in menus_: Rebuild fills it, and ApplyAccessTable leaves its visibility to the Clear
  // submenu check because its parent is neither the window nor the menu bar.
  menus_.push_back({dataMenu, makeSlots({"aClearAllData"})});
  menus_.push_back({windowMenu_, makeSlots({"aWindowCascade", "aWindowTileHorizontal",
                                        "aWindowTileVertical", "aWindowMinimizeAll"})});
  menus_.push_back({help, makeSlots({"aMainHelp", "aHelpBrowser", "aAbout"})});
  // Kept apart from menus_, so FindSlot never searches it: an action can be added only if a menu
  // has a place for it, and then it also appears here if listed.
  toolSlots_ = makeSlots({"aCalls", "aExtensions", "aCodes", "aTariffs", nullptr, "aArchives", nullptr,
                      "aManualSend", "aQueue", "aHaltModem", "aHaltTerm", nullptr,
                      "aComPortReceiver", "aSocketReceiver", nullptr, "aCallStringSchema",
                      nullptr, "aSettings", "aAdvancedSettings", nullptr, "aAccessLevel", nullptr,
                      "aMainHelp", "aFileExit"});
}

// Sets the icon and priority, then maps the action by objectName; a later action with the same
// name takes its place in actions_.
QAction* TMainForm::Register(QAction* action) {
  SetActionIcon(action);
  actions_[action->objectName()] = action;
  addAction(action);  // shortcuts work whatever menu shows it
  return action;
}

// Only the menu slot lists are searched; the Add*Action methods use it to refuse names no menu has
// a place for.
const TMainForm::TSlot* TMainForm::FindSlot(const QString& name) const {
  for (const auto& [menu, list] : menus_) {
    for (const TSlot& slot : list) {
      if (slot.name == name) return &slot;
    }
  }
  return nullptr;
}

// Clears and refills every menu and the toolbar from their slot lists. Each slot's action is
// looked up in actions_ and cached in slot.action; a name without a registered action is skipped,
// and separators are always added. ApplyAccessTable then hides the surplus separators and the
// actions above the current level.
void TMainForm::Rebuild() {
  auto fill = [this](std::vector<TSlot>& list, auto add) {
    for (TSlot& slot : list) {
      if (slot.name.isEmpty()) {
        add(nullptr);
        continue;
      }
      const auto found = actions_.find(slot.name);
      slot.action = found == actions_.end() ? nullptr : found->second;
      if (slot.action) add(slot.action);
    }
  };
  for (auto& [menu, list] : menus_) {
    QMenu* target = menu;
    target->clear();
    fill(list, [this, target](QAction* action) {
      if (action) {
        target->addAction(action);
      } else {
        target->addSeparator();
      }
    });
  }
  // The Clear submenu: re-inserted at its slot in Tools.
  for (auto& [menu, list] : menus_) {
    // index counts the entries the fill pass added before the placeholder: separators and resolved
    // actions. For Tools with only aAccessLevel registered from the first five slots, index is 1 +
    // 1 + 0 + 0 + 1 = 3, so the submenu goes before the fourth entry, the separator after it.
    int index = 0;
    for (const TSlot& slot : list) {
      if (slot.name == QLatin1String("mClear")) {
        const QList<QAction*> items = menu->actions();
        // With nothing after the slot, a null before appends the submenu at the end.
        QAction* before = index < items.size() ? items[index] : nullptr;
        menu->insertMenu(before, clearMenu_);
        break;
      }
      if (slot.name.isEmpty() || slot.action) ++index;
    }
  }
  toolBar_->clear();
  fill(toolSlots_, [this](QAction* action) {
    if (action) {
      toolBar_->addAction(action);
    } else {
      toolBar_->addSeparator();
    }
  });
  ApplyAccessTable();
}

// Throws std::logic_error unless a menu slot carries the name. Triggering makes the child window
// once and afterwards brings the existing one forward. A child that is hidden counts as absent, so
// a new one is made. If the factory returns null or throws, Guard reports the error and nothing
// opens.
QAction* TMainForm::AddChildWindowAction(const QString& name, const QString& caption,
                                         const QString& hint, const QKeySequence& key,
                                         TChildFactory factory) {
  if (!FindSlot(name)) throw std::logic_error("No place for the action " + name.toStdString());
  QAction* action = NewAction(name, caption, hint, key);
  action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this, action, factory = std::move(factory)] {
    if (!isEnabled()) return;
    if (!ChildOf(action)) {
      QWidget* widget = nullptr;
      Guard([&] { widget = factory(nullptr); });
      if (!widget) return;
      // Both the widget and its frame are deleted on close; the destroyed handler then drops the
      // map entry and clears the check, so the next trigger builds a fresh child.
      widget->setAttribute(Qt::WA_DeleteOnClose);
      QMdiSubWindow* window = mdi_->addSubWindow(widget);
      window->setAttribute(Qt::WA_DeleteOnClose);
      children_[action] = window;
      connect(window, &QObject::destroyed, this, [this, action] {
        children_.erase(action);
        action->setChecked(false);
      });
      // Sized before it is shown, so it appears at its fitted size.
      FitChild(window);
      window->show();
    }
    OpenChild(action);
  });
  Register(action);
  // Rebuilds so the new action appears in its slot at once and receives the current access
  // visibility.
  Rebuild();
  return action;
}

// Runs run(this) synchronously inside ShowModal, so the action stays checked while it runs. With
// pauseReceivers set, the receivers are paused around it. Because Guard catches the errors run
// throws, the resume call after it is still reached.
QAction* TMainForm::AddDialogAction(const QString& name, const QString& caption, const QString& hint,
                                    const QKeySequence& key,
                                    std::function<void(QWidget* parent)> run,
                                    bool pauseReceivers) {
  if (!FindSlot(name)) throw std::logic_error("No place for the action " + name.toStdString());
  QAction* action = NewAction(name, caption, hint, key);
  action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this, action, pauseReceivers, run = std::move(run)] {
    ShowModal(action, [this, pauseReceivers, &run] {
      calls::TReceivers* receivers = pauseReceivers ? services_.receivers : nullptr;
      if (receivers) receivers->PauseReceivers(true, this);
      Guard([&] { run(this); });
      if (receivers) receivers->PauseReceivers(false, this);
    });
  });
  Register(action);
  Rebuild();
  return action;
}

// Not checkable. The optional enabled rule is stored in enabledRules_ and consulted by
// UpdateActions on every tick, together with the window's own enabled state.
QAction* TMainForm::AddCommandAction(const QString& name, const QString& caption,
                                     const QString& hint, const QKeySequence& key,
                                     std::function<void()> run, std::function<bool()> enabled) {
  if (!FindSlot(name)) throw std::logic_error("No place for the action " + name.toStdString());
  QAction* action = NewAction(name, caption, hint, key);
  connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
    if (isEnabled()) Guard(run);
  });
  if (enabled) enabledRules_[action] = std::move(enabled);
  Register(action);
  Rebuild();
  return action;
}

// Example: a 1000x600 viewport and a child holding an item view with a size hint of 400x300. The
// size grows to 900x540, nine tenths each way, and stays within 1000x600. A child without a list
// is only grown to its size hint and bounded by the viewport.
void TMainForm::FitChild(QMdiSubWindow* window) {
  // A window with a list or a grid takes most of the area; any window at
  // least its size hint; none larger than the area.
  const QSize area = mdi_->viewport()->size();
  if (area.width() < 200 || area.height() < 150) return;  // not laid out yet
  QSize size = window->size().expandedTo(window->sizeHint());
  if (window->widget() && window->widget()->findChild<QAbstractItemView*>()) {
    size = size.expandedTo(QSize(area.width() * 9 / 10, area.height() * 9 / 10));
  }
  window->resize(size.boundedTo(area));
}

// A window that is hidden counts as absent, the same as one never made.
QMdiSubWindow* TMainForm::ChildOf(QAction* action) const {
  const auto found = children_.find(action);
  if (found == children_.end() || !found->second || found->second->isHidden()) return nullptr;
  return found->second;
}

// Without an open child, it triggers the action, whose handler builds the child and calls back
// here. It then returns the new window, or null when the factory made none. An existing window is
// restored if minimized, activated, raised and its action checked.
QMdiSubWindow* TMainForm::OpenChild(QAction* action) {
  QMdiSubWindow* window = ChildOf(action);
  if (!window) {
    action->trigger();
    return ChildOf(action);
  }
  if (window->isMinimized()) window->showNormal();
  mdi_->setActiveSubWindow(window);
  window->raise();
  action->setChecked(true);
  return window;
}

// A child may refuse to close. It is then reported and stays, and so does its entry in children_.
// For a closed child the entry is removed at once, and the later destroyed handler finds nothing
// left to erase.
void TMainForm::CloseChildWindows() {
  for (QMdiSubWindow* window : mdi_->subWindowList()) {
    if (!window->close()) {
      messages_.UnexpectedCondition("KillForm: Could not close form.");
      continue;
    }
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (it->second == window) {
        it->first->setChecked(false);
        children_.erase(it);
        break;
      }
    }
  }
}

namespace {
// Name of the dynamic property on a child widget that holds the menu to merge.
constexpr const char* kChildMenuProperty = "dtChildMenu";
}

// Stored as a QObject pointer; MergeChildMenu reads it back from the active subwindow's widget.
void TMainForm::SetChildMenu(QWidget* child, QMenu* menu) {
  child->setProperty(kChildMenuProperty, QVariant::fromValue<QObject*>(menu));
}

// At most one child menu sits in the menu bar, left of the Window menu. Activating a child without
// one, or no child at all, removes it; the same menu again changes nothing.
void TMainForm::MergeChildMenu(QMdiSubWindow* window) {
  QMenu* menu = nullptr;
  if (window && window->widget()) {
    menu = qobject_cast<QMenu*>(window->widget()->property(kChildMenuProperty).value<QObject*>());
  }
  if (menu == mergedMenu_) return;
  if (mergedMenu_) menuBar()->removeAction(mergedMenu_->menuAction());
  mergedMenu_ = menu;
  if (menu) menuBar()->insertMenu(windowMenu_->menuAction(), menu);
}

void TMainForm::DestroyChildWindows() {
  // The closed ones have left the area's list but still wait to be freed.
  std::vector<QPointer<QMdiSubWindow>> windows;
  // findChildren also finds closed frames still waiting for their deferred delete. QPointer turns
  // null for any frame freed while another is deleted, and deleting null does nothing.
  for (QMdiSubWindow* window : mdi_->findChildren<QMdiSubWindow*>()) windows.emplace_back(window);
  for (const QPointer<QMdiSubWindow>& window : windows) delete window.data();
}

// While the window is disabled, the check the trigger just set is cleared again and nothing runs.
void TMainForm::ShowModal(QAction* action, const std::function<void()>& run) {
  if (!isEnabled()) {
    action->setChecked(false);
    return;
  }
  action->setChecked(true);
  run();
  action->setChecked(false);
}

// The same level again does nothing, so no children are closed. Children close before the new
// level applies, so none outlives a level that may not allow it. kTexts is indexed by the level:
// locked 0, user 1, admin 2. The signal comes last, when menus, panes and texts already match the
// level.
void TMainForm::SetAccess(TAccess level) {
  if (level == access_) return;
  const int token = messages_.AddProgress("Setting access level...");
  CloseChildWindows();
  access_ = level;
  StoreCurrentAccess(level);
  ApplyAccessTable();
  ArrangePanes();
  static constexpr const char* kTexts[] = {"Locked mode", "User mode", "Admin mode"};
  messages_.SetAccessLevelText(kTexts[static_cast<int>(level)]);
  messages_.RemoveProgress(token);
  emit AccessChanged(level);
}

// Deletes any previous page; a null page only removes it.
void TMainForm::SetStartPage(QWidget* page) {
  delete startPage_.data();
  startPage_ = page;
  if (!page) return;
  // A child of the frame's viewport that is no subwindow: the frame leaves
  // it alone, and every subwindow, raised when it opens, stays in front.
  page->setParent(mdi_->viewport());
  page->setGeometry(mdi_->viewport()->rect());
  page->lower();
  page->show();
  mdi_->viewport()->installEventFilter(this);
}

// Keeps the start page covering the viewport and beneath the subwindows on each resize. Every
// event still goes on to the base class.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (startPage_ && watched == mdi_->viewport() && event->type() == QEvent::Resize) {
    startPage_->setGeometry(mdi_->viewport()->rect());
    startPage_->lower();
  }
  return QMainWindow::eventFilter(watched, event);
}

// A user-level action shows at user and admin level, an admin-level one only at admin. A hidden
// action is also disabled.
void TMainForm::ApplyAccessTable() {
  for (const auto& [name, action] : actions_) {
    const bool shown = static_cast<int>(access_) >= static_cast<int>(LevelOf(name));
    action->setVisible(shown);
    if (!shown) action->setEnabled(false);
  }
  const bool admin = access_ == TAccess::kAdmin;
  for (auto& [menu, list] : menus_) HideDanglingSeparators(menu->actions());
  HideDanglingSeparators(toolBar_->actions());
  // The Clear submenu is shown only to an admin, and only with something visible inside.
  clearMenu_->menuAction()->setVisible(admin && AnyVisible(clearMenu_));
  HideDanglingSeparators(toolsMenu_->actions());  // again, with the Clear submenu settled
  // Command and Receiver show only to an admin and only with a visible entry. Window shows at user
  // and admin level. Other top-level menus show when they hold anything visible; submenus in
  // menus_ are left alone.
  for (auto& [menu, list] : menus_) {
    if (menu == commandMenu_ || menu == receiverMenu_) {
      menu->menuAction()->setVisible(admin && AnyVisible(menu));
    } else if (menu == windowMenu_) {
      menu->menuAction()->setVisible(access_ != TAccess::kLocked);
    } else if (menu->parent() == this || menu->parent() == menuBar()) {
      menu->menuAction()->setVisible(AnyVisible(menu));
    }
  }
  UpdateActions();
}

// Locked hides the live log and leaves only the raw input beside it. Otherwise the panes split
// 3:2: a width of 1000 gives 600 and 400.
void TMainForm::ArrangePanes() {
  const bool locked = access_ == TAccess::kLocked;
  liveLog_->setVisible(!locked);
  if (!locked) {
    const int width = std::max(panes_->width(), this->width());
    panes_->setSizes({width * 3 / 5, width - width * 3 / 5});
  }
}

// Every visible action starts from the window's enabled state and its optional rule. The receiver
// and Clear All Data actions are then overridden. A service function left empty counts as false.
void TMainForm::UpdateActions() {
  const bool idle = isEnabled();
  const bool admin = access_ == TAccess::kAdmin;
  for (const auto& [name, action] : actions_) {
    if (!action->isVisible()) {
      action->setEnabled(false);
      continue;
    }
    bool enabled = idle;
    if (const auto rule = enabledRules_.find(action); rule != enabledRules_.end()) {
      enabled = enabled && rule->second();
    }
    action->setEnabled(enabled);
  }
  const bool receiverRole = services_.isReceiver && services_.isReceiver();
  auto receiverAction = [&](const char* name, calls::TReceiver* receiver, const QString& open,
                            const QString& close) {
    // at() finds these names because CreateActions registers them.
    QAction* action = actions_.at(name);
    const bool on = receiver && (receiver->Active() || receiver->Paused());
    action->setText(on ? close : open);
    action->setChecked(on);
    // A receiver action is usable only by an admin, in a receiver role, with a receiver present,
    // and while the window is enabled; its caption and check show whether it is on.
    action->setEnabled(idle && admin && receiverRole && receiver);
  };
  receiverAction("aComPortReceiver", services_.receivers ? services_.receivers->Serial() : nullptr,
                 tr("Open Serial Port Connection"), tr("Close Serial Port Connection"));
  receiverAction("aSocketReceiver", services_.receivers ? services_.receivers->Socket() : nullptr,
                 tr("Open TCP/IP Connection"), tr("Close TCP/IP Connection"));
  actions_.at("aClearAllData")
      ->setEnabled(idle && admin && services_.isReporter && services_.isReporter());
}

// The window shows disabled under a busy cursor; the enable change also refreshes the actions
// through changeEvent.
void TMainForm::BeginStartup() {
  setEnabled(false);
  show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  UpdateActions();
}

// passwords_ exists only with an access store; without one the access level dialog does nothing.
// attached_ switches on the exit checks in closeEvent.
void TMainForm::AttachServices(TMainFormServices services) {
  services_ = std::move(services);
  if (services_.accessStore) {
    passwords_ = std::make_unique<TAccessPasswords>(*services_.accessStore);
    // Said once per start, so an installation left open is noticed.
    if (passwords_->AdminPasswordEmpty()) {
      messages_.LiveLog(
          "The administrator password is empty: anyone can reach the administrator level. "
          "Set one under Tools, Access Level..., Change password.");
    }
  }
  attached_ = true;
}

// Pops every override cursor pushed during start-up, not just the one from BeginStartup.
void TMainForm::EndStartup() {
  showMaximized();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  setEnabled(true);
  UpdateActions();
}

// Skips the access and confirmation checks in closeEvent.
void TMainForm::CloseForShutdown() {
  shuttingDown_ = true;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Before services are attached, or on a shutdown request, the window closes unconditionally.
  if (!attached_ || shuttingDown_) {
    CloseChildWindows();
    event->accept();
    emit Closed();
    return;
  }
  // Without the service, the minimum is 2, the admin level. For example, locked (0) against a
  // minimum of 1 is refused.
  const int minimum = services_.minimumAccessLevel ? services_.minimumAccessLevel() : 2;
  if (static_cast<int>(access_) < minimum) {
    messages_.LiveLog(
        "Insufficient privileges to close program.\r\nChange access level first. Also check "
        "shutdown settings.");
    if (services_.applicationLog) {
      services_.applicationLog->Write("Shutdown denied due to insufficient privileges.");
    }
    // The live log is hidden while locked: the status bar says why too, for a while.
    const int token = messages_.AddProgress(kExitRefusedText);
    // The queued removal checks the alive_ token, so it does nothing once the window is gone.
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(kNoticeMs, this, [this, alive, token] {
      if (alive.lock()) messages_.RemoveProgress(token);
    });
    event->ignore();
    return;
  }
  // Asks only when confirmExit exists and returns true; answering No keeps the window open.
  if (services_.confirmExit && services_.confirmExit() &&
      !questions_.YesNo("Are you sure you want to close Dialtrove?", true)) {
    event->ignore();
    return;
  }
  CloseChildWindows();
  event->accept();
  emit Closed();
}

// Enable changes refresh the actions at once instead of waiting for the timer.
void TMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) UpdateActions();
  QMainWindow::changeEvent(event);
}

// The dialog reports a level only when one was chosen; SetAccess then closes the children and
// applies it.
void TMainForm::AccessLevelDialog() {
  if (!passwords_) return;
  TDlgFormAccessLevel dialog(access_, *passwords_, questions_, this);
  dialog.exec();
  if (const std::optional<TAccess> level = dialog.RequestedLevel()) SetAccess(*level);
}

// A modal dialog on the stack; its labels and buttons are its children and go with it.
void TMainForm::AboutBox() {
  QDialog box(this);
  box.setObjectName(QStringLiteral("TAboutBox"));
  box.setWindowTitle(tr("About Dialtrove"));
  auto* layout = new QVBoxLayout(&box);
  auto* product = new QLabel(tr("Dialtrove"), &box);
  product->setObjectName(QStringLiteral("lblProductName"));
  QFont big = product->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  product->setFont(big);
  product->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(tr("version") + QLatin1Char(' ') + QLatin1String(kVersion), &box);
  version->setObjectName(QStringLiteral("lblVersion"));
  version->setAlignment(Qt::AlignCenter);
  auto* buttons = new QDialogButtonBox(&box);
  QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QStringLiteral("btnClose"));
  connect(close, &QPushButton::clicked, &box, &QDialog::accept);
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addSpacing(12);
  layout->addWidget(buttons, 0, Qt::AlignCenter);
  box.setMinimumWidth(280);
  box.exec();
}

// helpWindow_ is a guarded pointer, so a deleted help window is made again on the next request. It
// is a child of the main window.
void TMainForm::MainHelp() {
  if (!isEnabled()) return;
  // One help window, in the program; raised when it is open already.
  if (!helpWindow_) {
    helpWindow_ = new THelpWindow(helpFile_, [this](const std::string& file) { OpenExternally(file); }, this);
  }
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

THelpWindow* TMainForm::HelpWindow() const { return helpWindow_.data(); }

// Only TExecError is caught and shown to the operator; other exceptions pass on.
void TMainForm::OpenExternally(const std::string& file) {
  try {
    common::ShellOpen(file, common::TShowMode::kAsIs);
  } catch (const common::TExecError& error) {
    questions_.Error(error.what());
  }
}

// Does nothing while disabled or without the service; errors are reported through Guard.
void TMainForm::ClearAllData() {
  if (!isEnabled() || !services_.clearAllData) return;
  Guard(services_.clearAllData);
}

// The database handler comes first, so database errors get their prefix.
void TMainForm::Guard(const std::function<void()>& fn) {
  // An action that fails tells the person who chose it and leaves the
  // window working; nothing escapes into the event loop.
  try {
    fn();
  } catch (const db::TDbError& error) {
    questions_.Error(std::string("Database error with message:\n") + error.what());
  } catch (const std::exception& error) {
    questions_.Error(error.what());
  }
}

// ---- operator messages -------------------------------------------------

void TMainForm::Post() {
  // Called with pendingMutex_ held; one queued flush serves every text that
  // comes before it runs.
  if (posted_) return;
  // Cleared by Flush under the same mutex before it takes the buffers, so any text arriving after
  // that schedules a new flush. Three log lines from a worker before the main loop runs cost one
  // queued call.
  posted_ = true;
  std::weak_ptr<int> alive = alive_;
  // The alive_ token drops the queued flush if the window was destroyed before it ran.
  runtime::RunInMain(false, [this, alive] {
    if (alive.lock()) Flush();
  });
}

void TMainForm::Flush() {
  // The buffers are swapped out under the lock and the widgets are updated after it, so producers
  // never wait on painting.
  std::vector<std::pair<common::TDateTime, std::string>> log;
  std::string raw;
  std::optional<std::string> progress, line, level;
  {
    std::lock_guard lock(pendingMutex_);
    posted_ = false;
    log.swap(pendingLog_);
    raw.swap(pendingRaw_);
    // Only the newest status text since the last flush is kept; intermediate values are never
    // shown.
    if (progressChanged_) progress = pendingProgress_;
    if (lineChanged_) line = pendingLine_;
    if (levelChanged_) level = pendingLevel_;
    progressChanged_ = lineChanged_ = levelChanged_ = false;
  }
  // Latin-1 maps each byte to one character, so any raw bytes can be shown.
  if (!raw.empty()) rawPane_->Append(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
  if (!log.empty()) {
    QString text;
    for (const auto& [time, message] : log) {
      // Each entry becomes a blank line, its time, then the text on the next line.
      text += QLatin1Char('\n') + OperatorLogTime(runtime::FormatLiveLogTime(time)) +
              QLatin1Char('\n') + OperatorText(message) + QLatin1Char('\n');
    }
    liveLog_->Append(text);
  }
  if (progress) progress_->setText(OperatorProgressText(*progress));
  if (line) lineStatus_->setText(OperatorText(*line));
  if (level) levelPanel_->setText(OperatorText(*level));
}

// Any thread may call this; the entry is queued for the next Flush.
void TMainForm::LiveLogMessage(common::TDateTime time, std::string_view message) {
  std::lock_guard lock(pendingMutex_);
  pendingLog_.emplace_back(time, std::string(message));
  Post();
}

void TMainForm::RawData(std::string_view text) {
  std::lock_guard lock(pendingMutex_);
  pendingRaw_.append(text);
  // Only the pane's worth of text can ever be seen.
  if (pendingRaw_.size() > static_cast<std::size_t>(kLivePaneLimit)) {
    // Drops the oldest bytes so that exactly kLivePaneLimit remain, the newest ones.
    pendingRaw_.erase(0, pendingRaw_.size() - kLivePaneLimit);
  }
  Post();
}

void TMainForm::ProgressText(std::string_view joined) {
  // On the main thread the text is set and repainted at once, while the event loop may be busy.
  // Clearing progressChanged_ stops an older worker text still pending from overwriting it at the
  // next Flush.
  if (runtime::IsMainThread()) {
    // Start-up and long main-thread steps show their texts at once.
    progress_->setText(OperatorProgressText(joined));
    progress_->repaint();
    std::lock_guard lock(pendingMutex_);
    progressChanged_ = false;
    return;
  }
  std::lock_guard lock(pendingMutex_);
  pendingProgress_ = joined;
  progressChanged_ = true;
  Post();
}

// Same pattern as ProgressText, without the forced repaint.
void TMainForm::LineStatus(std::string_view text) {
  if (runtime::IsMainThread()) {
    lineStatus_->setText(OperatorText(text));
    std::lock_guard lock(pendingMutex_);
    lineChanged_ = false;
    return;
  }
  std::lock_guard lock(pendingMutex_);
  pendingLine_ = text;
  lineChanged_ = true;
  Post();
}

// Same pattern as LineStatus, for the access level panel.
void TMainForm::AccessLevelText(std::string_view text) {
  if (runtime::IsMainThread()) {
    levelPanel_->setText(OperatorText(text));
    std::lock_guard lock(pendingMutex_);
    levelChanged_ = false;
    return;
  }
  std::lock_guard lock(pendingMutex_);
  pendingLevel_ = text;
  levelChanged_ = true;
  Post();
}

// Drops the entries not yet shown, then clears the pane on the main thread, unless the window is
// gone by then.
void TMainForm::ClearLiveLog() {
  {
    std::lock_guard lock(pendingMutex_);
    pendingLog_.clear();
  }
  std::weak_ptr<int> alive = alive_;
  runtime::RunInMain(false, [this, alive] {
    if (alive.lock()) liveLog_->clear();
  });
}

// Like ClearLiveLog, for the raw input buffer and pane.
void TMainForm::ClearRawData() {
  {
    std::lock_guard lock(pendingMutex_);
    pendingRaw_.clear();
  }
  std::weak_ptr<int> alive = alive_;
  runtime::RunInMain(false, [this, alive] {
    if (alive.lock()) rawPane_->clear();
  });
}

void TMainForm::ShowInputBuffer(std::size_t maximum, std::size_t position,
                                calls::TGaugeColour colour) {
  // The bar counts in kilobytes so a large buffer stays inside int.
  const int scale = maximum > (1u << 30) ? 1024 : 1;
  // A zero maximum still gives a range of 0 to 1, and the position is clamped to the maximum
  // first.
  gauge_->setRange(0, static_cast<int>(std::max<std::size_t>(1, maximum / scale)));
  gauge_->setValue(static_cast<int>(std::min(position, maximum) / scale));
  // Each call restyles the chunk in the receiver's colour.
  gauge_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(%1, %2, %3); }")
                            .arg(colour.red)
                            .arg(colour.green)
                            .arg(colour.blue));
}

}  // namespace app::ui
