// "Advanced Settings" (TDlgFormAdvancedSettings): receivers, buffers, modem;
// further pages register in AdvancedSettingsDialogPages().
#pragma once

#include <QDialog>
#include <QTabWidget>

#include <vector>

#include "app/ui/SettingsWidgets.h"

namespace calls {
class TReceivers;
}
namespace pbx {
class TCDM;
}

namespace app {

const std::vector<TPageFactory>& AdvancedSettingsDialogPages();

class TDlgFormAdvancedSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgFormAdvancedSettings(const TSettingsOwners& owners, QWidget* parent = nullptr);
  const std::vector<TSettingsPage*>& Pages() const { return pages_; }
  void accept() override;

 private:
  TSettingsOwners owners_;
  QTabWidget* tabs_;
  std::vector<TSettingsPage*> pages_;
};

// What surrounds the advanced dialog while it is open: the receivers paused
// (this object as requester) and the command queues halted; on destruction
// the receivers resume with their new settings and every queue gets back its
// halted state (stored again, since saving the drivers wrote the state of the
// moment). Null members are skipped.
class TAdvancedSettingsSession {
 public:
  TAdvancedSettingsSession(calls::TReceivers* receivers, std::vector<pbx::TCDM*> queues);
  ~TAdvancedSettingsSession();
  TAdvancedSettingsSession(const TAdvancedSettingsSession&) = delete;
  TAdvancedSettingsSession& operator=(const TAdvancedSettingsSession&) = delete;

 private:
  calls::TReceivers* receivers_;
  std::vector<std::pair<pbx::TCDM*, bool>> queues_;
};

}  // namespace app
