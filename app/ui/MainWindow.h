// The main window TMainForm: the frame of the child windows (an MDI area),
// the live panes under them, the status bar, the actions with their menus
// and toolbar, and the access levels that decide which actions exist.
//
// It displays the operator messages (it is a sink of TOperatorMessages) and
// the input buffer gauge. Main-thread object; the sink calls come from any
// thread and only queue work for the main thread, never wait for it.
//
// Adding a child window (later subsystems): one call, normally in the
// window program where the modules are at hand,
//   form.AddChildWindowAction("aCalls", tr("Calls..."), tr("Call reports - ..."),
//                             Qt::Key_F2, [&](QWidget* parent) { return new TX(..., parent); });
// The name places the action in its menus and toolbar and gives it the
// access level of the table; one window per action, restored and brought to
// front when opened again, freed when closed.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AccessLevel.h"
#include "calls/InputBufferMonitor.h"
#include "runtime/OperatorMessages.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;

namespace calls {
class TReceivers;
}
namespace runtime {
class IOperatorQuestions;
class TLog;
}  // namespace runtime

namespace app::ui {

class TLivePane;
class THelpWindow;

// The program's own icon (an SVG in the resources).
QIcon ApplicationIcon();
// The icon theme (Breeze where the platform names none) and the program's
// icon for every window; called by the main window, harmless twice.
void InstallIcons();

// What the window works with once start-up has made the modules. Everything
// is borrowed; a missing function counts as "no".
struct TMainFormServices {
  IAccessStore* accessStore = nullptr;
  runtime::TLog* applicationLog = nullptr;
  std::function<int()> minimumAccessLevel;  // "Shutdown"/"minimum_access_level"
  std::function<bool()> confirmExit;        // "Shutdown"/"confirm_exit"
  std::function<bool()> isReceiver;
  std::function<bool()> isReporter;
  std::function<void()> clearAllData;
  calls::TReceivers* receivers = nullptr;
};

class TMainForm final : public QMainWindow,
                        public runtime::IOperatorSink,
                        public calls::IInputBufferGauge {
  Q_OBJECT
 public:
  using TChildFactory = std::function<QWidget*(QWidget* parent)>;

  // Starts locked, with only the actions that need no module. Registers
  // itself as a sink of messages until it is destroyed.
  TMainForm(runtime::TOperatorMessages& messages, runtime::IOperatorQuestions& questions,
            std::filesystem::path helpFile, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up: the window disabled with the busy cursor, then the services
  // attached and the window enabled (Attach before EndStartup). Attaching
  // warns in the live log while the administrator password is empty.
  void BeginStartup();
  void AttachServices(TMainFormServices services);
  void EndStartup();
  bool HasServices() const { return attached_; }

  // A service stop (SIGTERM): close without the close rules.
  void CloseForShutdown();

  // Child window actions. name picks the place in menus and toolbar and the
  // access level; throws std::logic_error for a name the window does not
  // know. The action is returned for tests and for later wiring.
  QAction* AddChildWindowAction(const QString& name, const QString& caption, const QString& hint,
                                const QKeySequence& key, TChildFactory factory);
  // A modal dialog: created by run, shown modally and freed there; the
  // action shows checked meanwhile. With pauseReceivers the receivers are
  // paused (the main window as requester) while it is open, as the advanced
  // settings need.
  QAction* AddDialogAction(const QString& name, const QString& caption, const QString& hint,
                           const QKeySequence& key, std::function<void(QWidget* parent)> run,
                           bool pauseReceivers = false);
  // Any other action; enabled (at its access level) while enabled() says so.
  QAction* AddCommandAction(const QString& name, const QString& caption, const QString& hint,
                            const QKeySequence& key, std::function<void()> run,
                            std::function<bool()> enabled = {});

  // An extra enabling rule for any action (evaluated when idle, on top of
  // its access level), e.g. "Advanced Settings..." while no driver executes.
  void SetEnabledRule(QAction* action, std::function<bool()> enabled) {
    enabledRules_[action] = std::move(enabled);
  }

  // A child window's own menu, shown in the menu bar (before "Window")
  // while that window is the active one.
  static void SetChildMenu(QWidget* child, QMenu* menu);

  // Opens the action's window, or restores and raises the one it has.
  QMdiSubWindow* OpenChild(QAction* action);
  QMdiSubWindow* ChildOf(QAction* action) const;
  // Closes every child window; a child that refuses is an unexpected condition.
  void CloseChildWindows();
  // Frees every child window at once, closed or not: before the modules the
  // windows use are shut down, and when the main window goes.
  void DestroyChildWindows();

  TAccess Access() const { return access_; }
  // Closes the child windows and applies the table of the level.
  void SetAccess(TAccess level);
  // The enabling rules; run whenever the window is idle.
  void UpdateActions();

  // The start page: shown in the frame's empty area, behind the child
  // windows, sized with it. The window takes ownership.
  void SetStartPage(QWidget* page);
  QWidget* StartPage() const { return startPage_; }
  // The administrator's password (null before the services are attached).
  TAccessPasswords* Passwords() const { return passwords_.get(); }

  TLivePane& RawPane() const { return *rawPane_; }
  TLivePane& LiveLogPane() const { return *liveLog_; }
  QMdiArea& MdiArea() const { return *mdi_; }

  // IOperatorSink (any thread).
  void LiveLogMessage(common::TDateTime time, std::string_view message) override;
  void RawData(std::string_view text) override;
  void ProgressText(std::string_view joined) override;
  void LineStatus(std::string_view text) override;
  void AccessLevelText(std::string_view text) override;
  void ClearLiveLog() override;
  void ClearRawData() override;

  // IInputBufferGauge (main thread).
  void ShowInputBuffer(std::size_t maximum, std::size_t position,
                       calls::TGaugeColour colour) override;

  // The manual's window (opened by "Dialtrove Help..."), none before.
  THelpWindow* HelpWindow() const;

 signals:
  // The window closed for good: the program leaves its event loop.
  void Closed();
  // A new access level is in force.
  void AccessChanged(app::TAccess level);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct TSlot {
    QString name;            // empty for a separator
    TAccess level = TAccess::kLocked;
    QAction* action = nullptr;
  };
  void CreateActions();
  void CreateMenus();
  void CreateLayout();
  QAction* NewAction(const QString& name, const QString& caption, const QString& hint,
                     const QKeySequence& key);
  QAction* Register(QAction* action);
  void Rebuild();
  void ApplyAccessTable();
  void ArrangePanes();
  void AccessLevelDialog();
  void AboutBox();
  void MainHelp();
  void OpenExternally(const std::string& file);
  void ClearAllData();
  void ShowModal(QAction* action, const std::function<void()>& run);
  void MergeChildMenu(QMdiSubWindow* window);
  void FitChild(QMdiSubWindow* window);
  void Guard(const std::function<void()>& fn);
  void Flush();  // main thread: the pending pane text and panel texts
  void Post();
  const TSlot* FindSlot(const QString& name) const;

  runtime::TOperatorMessages& messages_;
  runtime::IOperatorQuestions& questions_;
  std::filesystem::path helpFile_;
  TMainFormServices services_;
  bool attached_ = false;
  bool shuttingDown_ = false;
  TAccess access_ = TAccess::kAdmin;  // so the first SetAccess(kLocked) applies
  std::unique_ptr<TAccessPasswords> passwords_;

  QMdiArea* mdi_ = nullptr;
  QSplitter* vertical_ = nullptr;
  QSplitter* panes_ = nullptr;
  QWidget* rawBox_ = nullptr;
  TLivePane* rawPane_ = nullptr;
  TLivePane* liveLog_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QLabel* lineStatus_ = nullptr;
  QLabel* levelPanel_ = nullptr;
  QLabel* progress_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTimer* idle_ = nullptr;
  QPointer<QWidget> startPage_;

  // Menus and toolbar as lists of slots, in their fixed order; actions that
  // exist fill their slots.
  std::vector<std::pair<QMenu*, std::vector<TSlot>>> menus_;
  std::vector<TSlot> toolSlots_;
  QMenu* commandMenu_ = nullptr;
  QMenu* receiverMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QMenu* clearMenu_ = nullptr;
  QPointer<QMenu> mergedMenu_;  // the active child's menu in the menu bar
  QPointer<THelpWindow> helpWindow_;
  std::map<QString, QAction*> actions_;
  std::map<QAction*, std::function<bool()>> enabledRules_;
  std::map<QAction*, QPointer<QMdiSubWindow>> children_;

  // Text from any thread waiting for the main thread; guarded by pendingMutex_.
  std::mutex pendingMutex_;
  std::vector<std::pair<common::TDateTime, std::string>> pendingLog_;
  std::string pendingRaw_;
  std::string pendingProgress_, pendingLine_, pendingLevel_;
  bool progressChanged_ = false, lineChanged_ = false, levelChanged_ = false;
  bool posted_ = false;
  // Queued work checks it on the main thread, where the window dies.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace app::ui
