// "Settings" (TDlgFormSettings): program role, charging and blocking,
// shut-down; further pages register in SettingsDialogPages().
#pragma once

#include <QDialog>
#include <QTabWidget>

#include <vector>

#include "app/ui/SettingsWidgets.h"

namespace app {

// The pages of the dialog in tab order; a page is added by one entry here.
const std::vector<TPageFactory>& SettingsDialogPages();

class TDlgFormSettings : public QDialog {
  Q_OBJECT
 public:
  // owners are copied; what they point to must outlive the dialog.
  explicit TDlgFormSettings(const TSettingsOwners& owners, QWidget* parent = nullptr);
  const std::vector<TSettingsPage*>& Pages() const { return pages_; }

  // OK: validate, hand over, save in one batch; stays open on a refusal.
  void accept() override;

 private:
  TSettingsOwners owners_;
  QTabWidget* tabs_;
  std::vector<TSettingsPage*> pages_;
};

}  // namespace app
