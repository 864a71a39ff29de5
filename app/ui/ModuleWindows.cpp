/*
 * Registers the module windows and commands with the main window, each only when every module it
 * dereferences is linked, and keeps the two Halt/Resume buttons in step with the modem and the
 * active terminal driver. The window factories capture this and run when an action is first
 * opened, so they read links_ and the access level at that moment rather than at construction.
 * Each THaltAction is handed to a driver, which reports its halted flag through it. The terminal
 * button re-attaches itself from its enabling rule whenever the active terminal changes. The
 * destructor undoes every attachment and the archive list hook.
 */
#include "app/ui/ModuleWindows.h"

#include <QAction>
#include <QMdiArea>

#include "app/ui/AdvancedSettingsDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SettingsDialog.h"
#include "calls/BUDM.h"
#include "pbx/CommandDrivers.h"
#include "pbx/ui/ChildFormCommand.h"
#include "pbx/ui/ChildFormQueue.h"
#include "archive/ADM.h"
#include "archive/ui/ArchivesWindow.h"
#include "alerts/ui/AlertsWindow.h"
#include "calls/ui/CallStringSchemaWindow.h"
#include "pbx/CDM.h"
#include "reports/ui/CallsReportWindow.h"
#include "reports/ui/ChildFormDirectory.h"
#include "reports/ui/ScheduledReportsWindow.h"
#include "tariff/ui/TariffScriptWindow.h"

namespace app::ui {

// The driver tells the action of every change of its halted flag; the
// button is pressed while the queue runs.
// The two buttons read the same; their icons (modem, terminal) and
// tooltips tell which queue each one halts or resumes.
class TModuleWindows::THaltAction final : public pbx::IHaltAction {
 public:
  // modem only chooses between the two tooltip wordings; the caption and checked state are the
  // same for both queues.
  THaltAction(QAction* action, bool modem) : action_(action), modem_(modem) {}
  void ShowHalted(bool halted) override {
    // The QPointer turns null once the QAction is destroyed, so a late report from the driver does
    // nothing.
    if (!action_) return;
    action_->setText(halted ? TModuleWindows::tr("Resume") : TModuleWindows::tr("Halt"));
    // Checked means running: a halted queue shows the button released with the caption "Resume".
    action_->setChecked(!halted);
    QString tip;
    if (modem_) {
      tip = halted ? TModuleWindows::tr("Resume the modem command queue (halted now).")
                   : TModuleWindows::tr("Halt the modem command queue (running now).");
    } else {
      tip = halted ? TModuleWindows::tr("Resume the terminal command queue (halted now).")
                   : TModuleWindows::tr("Halt the terminal command queue (running now).");
    }
    action_->setToolTip(tip);  // the status bar keeps the action's hint
  }

 private:
  QPointer<QAction> action_;
  bool modem_;
};

TModuleWindows::TModuleWindows(TMainForm& form, TModuleWindowLinks links)
    : form_(form), links_(std::move(links)) {
  // Evaluated on each call, so a window created later gets the level in force when it opens, not
  // the one at construction.
  auto level = [this] { return static_cast<int>(form_.Access()); };

  // Each block tests exactly the pointers its factory dereferences; optional links such as adm,
  // isReporter and logFolder are passed on as they are, possibly null or empty.
  if (links_.database && links_.settings && links_.messages && links_.questions) {
    form.AddChildWindowAction("aCalls", tr("Calls..."), tr("Call reports - view, print, export..."),
                              Qt::Key_F2, [this, level](QWidget* parent) -> QWidget* {
                                auto* window = new reports::TChildFormCallsInfo(
                                    *links_.database, *links_.settings, *links_.messages,
                                    *links_.questions, links_.logFolder, parent);
                                // The "Advanced archiver" mode and saving presets: administrators only.
                                window->SetAdministrator(level() >= 2);
                                // adm may be null here, since this block does not require it.
                                window->SetArchives(links_.adm, links_.isReporter);
                                window->SetPresetFolder(links_.reportsFolder);
                                TMainForm::SetChildMenu(window, window->Menu());
                                return window;
                              });
  }

  if (links_.database && links_.messages && links_.questions) {
    // Builds a new TDirectoryServices for every window, so both the extensions and the codes
    // windows see the current level and share no state between them.
    auto directory = [this, level] {
      return reports::TDirectoryServices{*links_.database, *links_.messages, *links_.questions,
                                         links_.scheduleLimitCheck, level()};
    };
    form.AddChildWindowAction("aExtensions", tr("Extensions..."), tr("View/Edit extensions..."),
                              Qt::Key_F3, [directory](QWidget* parent) -> QWidget* {
                                auto* window = new reports::TChildFormExtensions(directory(), parent);
                                TMainForm::SetChildMenu(window, window->WindowMenu());
                                return window;
                              });
    // The hint's old misspelling ("pesronal") is mended here.
    form.AddChildWindowAction("aCodes", tr("Personal codes..."), tr("View/Edit personal codes..."),
                              Qt::Key_F4, [directory](QWidget* parent) -> QWidget* {
                                auto* window = new reports::TChildFormCodes(directory(), parent);
                                TMainForm::SetChildMenu(window, window->WindowMenu());
                                return window;
                              });
  }

  if (links_.tariffHolder && links_.questions) {
    form.AddChildWindowAction(
        "aTariffs", tr("Tariffs..."), tr("View/Edit tariff rules..."), Qt::Key_F5,
        [this, level](QWidget* parent) -> QWidget* {
          return new tariff::TChildFormTariffScript(
              tariff::TTariffScriptLinks{*links_.tariffHolder, *links_.questions, level(),
                                         links_.connectParams, links_.applicationLog},
              parent);
        });
  }

  if (links_.adm && links_.questions) {
    form.AddChildWindowAction(
        "aArchives", tr("Archives..."), tr("Create and import archives."), QKeySequence(),
        [this, level](QWidget* parent) -> QWidget* {
          auto* window = new archive::TChildFormArchives(
              archive::TArchivesWindowLinks{*links_.adm, *links_.questions, links_.isReporter, level},
              parent);
          TMainForm::SetChildMenu(window, window->Menu());
          // Only the most recently opened archives window is remembered; the QPointer goes null
          // when it is destroyed, so the hook below then skips it.
          archives_ = window;
          return window;
        });
    // An archive made or imported (also by the automatic archiving) shows in the open window.
    // So do the calls it took away or brought back, in every open calls report.
    links_.adm->SetListChanged([this](const std::string& checksum) {
      if (archives_) archives_->Refresh(checksum);
      // The calls reports are looked up among the MDI area's children on every change, so one that
      // has been closed is simply not found.
      for (auto* report : form_.MdiArea().findChildren<reports::TChildFormCallsInfo*>()) report->CallsChanged();
    });
  }

  if (links_.database && links_.settings && links_.questions) {
    form.AddChildWindowAction(
        "aScheduledReports", tr("Scheduled Reports..."),
        tr("Reports made on their own and sent by mail or to a folder."), QKeySequence(),
        [this](QWidget* parent) -> QWidget* {
          // Unlike most windows here, this one receives no access level.
          return new reports::TChildFormScheduledReports(
              reports::TScheduledReportsLinks{*links_.database, *links_.settings, *links_.questions,
                                              links_.reportsFolder, links_.runScheduleNow},
              parent);
        });
  }
  if (links_.database && links_.questions) {
    form.AddChildWindowAction("aAlerts", tr("Alerts..."), tr("Alert rules and the alerts they fired."),
                              QKeySequence(), [this](QWidget* parent) -> QWidget* {
                                return new alerts::ui::TChildFormAlerts(
                                    alerts::ui::TAlertsWindowLinks{*links_.database, *links_.questions,
                                                                   links_.rulesApplied},
                                    parent);
                              });
  }

  if (links_.database && links_.schemaHolder && links_.messages && links_.questions) {
    form.AddChildWindowAction(
        "aCallStringSchema", tr("Raw data formats..."),
        tr("Teach Dialtrove the format of the data received from the PBX."), Qt::Key_F11,
        [this, level](QWidget* parent) -> QWidget* {
          return new calls::TChildFormCallStringSchema(
              calls::TCallStringSchemaLinks{*links_.database, *links_.schemaHolder,
                                            *links_.messages, *links_.questions, level(),
                                            links_.dumpFolder.string()},
              parent);
        });
  }

  if (links_.database && links_.limits && links_.drivers && links_.messages) {
    form.AddChildWindowAction("aManualSend", tr("Send Manually..."), tr("Execute a command manually."),
                              Qt::Key_F6, [this](QWidget* parent) -> QWidget* {
                                return new pbx::TChildFormCommand(
                                    pbx::TManualCommandServices{*links_.database, *links_.limits,
                                                                *links_.drivers, *links_.messages},
                                    parent);
                              });
  }
  if (links_.drivers) {
    form.AddChildWindowAction("aQueue", tr("View Queue"), tr("View command queue."), Qt::Key_F7,
                              [this](QWidget* parent) -> QWidget* {
                                // Needs only the drivers, so it can exist where the manual send
                                // window cannot.
                                return new pbx::TChildFormQueue(*links_.drivers, parent);
                              });
  }

  if (links_.settingsOwners) {
    form.AddDialogAction("aSettings", tr("Settings..."), tr("General settings"), QKeySequence(),
                         [this](QWidget* parent) {
                           // Constructed, run and destroyed within the action; AddDialogAction
                           // keeps the action checked until this returns.
                           TDlgFormSettings dialog(*links_.settingsOwners, parent);
                           dialog.exec();
                         });
    // The session pauses the receivers and halts the queues while the
    // dialog is open, and gives every queue its halt state back afterwards.
    QAction* advanced = form.AddDialogAction(
        "aAdvancedSettings", tr("Advanced Settings..."),
        tr("Modem, receiver and communication ports settings."), QKeySequence(),
        [this](QWidget* parent) {
          // Declared before the dialog so it is destroyed after it: the receivers and queues are
          // restored only once the dialog has closed. A null drivers pointer passes a null
          // terminal.
          TAdvancedSettingsSession session(
              links_.receivers, {links_.modem, links_.drivers ? links_.drivers->ActiveTerminal() : nullptr});
          TDlgFormAdvancedSettings dialog(*links_.settingsOwners, parent);
          dialog.exec();
        });
    // The dialog stays disabled while the modem or the active terminal is busy; a module that is
    // not linked counts as idle.
    form.SetEnabledRule(advanced, [this] {
      const pbx::TCDM* terminal = links_.drivers ? links_.drivers->ActiveTerminal() : nullptr;
      return !(links_.modem && links_.modem->Busy()) && !(terminal && terminal->Busy());
    });
  }

  // Added in every case so the toolbar slot is filled; the enabling rule keeps it disabled when no
  // modem is linked.
  QAction* halt = form.AddCommandAction(
      "aHaltModem", tr("Halt"), tr("Halt/resume processing of modem command queue."),
      QKeySequence(),
      [this] {
        // Only toggles the flag; the caption and checked state change when the driver reports back
        // through ShowHalted.
        if (links_.modem) links_.modem->SetHalted(!links_.modem->Halted());
      },
      [this] { return links_.modem != nullptr; });
  halt->setCheckable(true);
  haltModem_ = std::make_unique<THaltAction>(halt, true);
  if (links_.modem) {
    links_.modem->AttachHaltAction(haltModem_.get());
    // Shows the modem's current state straight away rather than waiting for its first report; with
    // no modem the button shows "Resume", released.
    haltModem_->ShowHalted(links_.modem->Halted());
  } else {
    haltModem_->ShowHalted(true);
  }

  // The active terminal changes with the PBX type (settings): the action
  // follows whichever is active, checked whenever the window is idle.
  QAction* haltTerm = form.AddCommandAction(
      "aHaltTerm", tr("Halt"), tr("Halt/resume processing of terminal command queue."),
      QKeySequence(),
      [this] {
        if (pbx::TCDM* terminal = links_.drivers ? links_.drivers->ActiveTerminal() : nullptr) {
          terminal->SetHalted(!terminal->Halted());
        }
      },
      [this] {
        // This enabling rule also tracks the active terminal, since it runs whenever the window is
        // idle; when the terminal has not changed it only reports whether one exists.
        pbx::TCDM* terminal = links_.drivers ? links_.drivers->ActiveTerminal() : nullptr;
        if (terminal != shownTerminal_) {
          // The old terminal is detached before the new one is attached, so only the terminal
          // shown on the button can report to it.
          if (shownTerminal_) shownTerminal_->AttachHaltAction(nullptr);
          if (terminal) terminal->AttachHaltAction(haltTerm_.get());
          shownTerminal_ = terminal;
          // The button is refreshed only on a change of terminal; after that the attached terminal
          // reports its own changes. With no terminal it shows "Resume".
          haltTerm_->ShowHalted(!terminal || terminal->Halted());
        }
        return terminal != nullptr;
      });
  haltTerm->setCheckable(true);
  haltTerm_ = std::make_unique<THaltAction>(haltTerm, false);
  // Stays at "Resume" until an idle check finds an active terminal and attaches to it.
  haltTerm_->ShowHalted(true);
}

// Detaches everything the drivers and the archive manager hold, so no callback reaches this object
// or its halt actions after they are freed.
TModuleWindows::~TModuleWindows() {
  if (links_.modem) links_.modem->AttachHaltAction(nullptr);
  if (shownTerminal_) shownTerminal_->AttachHaltAction(nullptr);
  // An empty function replaces the hook that captured this.
  if (links_.adm) links_.adm->SetListChanged({});
}

}  // namespace app::ui
