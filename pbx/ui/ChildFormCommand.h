// "Manual Command Execution": an operator queues the block or unblock of an
// extension or PIN code through limit management, or a custom modem command.
// Main thread only.
#pragma once

#include <QWidget>

#include "db/Database.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace calls {
class TBUDM;
}
namespace runtime {
class TOperatorMessages;
}

namespace pbx {

class TCommandDrivers;

struct TManualCommandServices {
  db::TDatabase& database;  // the main connection: the lists of extensions and codes
  calls::TBUDM& limits;     // queues block and unblock commands
  TCommandDrivers& drivers; // the modem (custom commands) and the active terminal
  runtime::TOperatorMessages& messages;
};

class TChildFormCommand : public QWidget {
  Q_OBJECT
 public:
  // Fills the two lists; a database error leaves them empty and is reported.
  explicit TChildFormCommand(const TManualCommandServices& services, QWidget* parent = nullptr);

  void BlockUnblock();  // the "Block/Unblock" button
  void Post();          // the "Post" button

 private:
  void Fill();
  void ChoiceChanged();
  void KindChanged();
  void UpdateEnabling();
  bool EraseBoxApplies() const;
  void ShowHalted(bool modem, bool terminal);
  static constexpr int kHaltedNoticeMs = 8000;

  TManualCommandServices services_;
  QTabWidget* pages_ = nullptr;
  QComboBox* cbBlockUnblock_ = nullptr;
  QComboBox* cbExtCode_ = nullptr;
  QComboBox* cbExtensions_ = nullptr;
  QComboBox* cbCodes_ = nullptr;
  QCheckBox* cbErasePinCode_ = nullptr;
  QPushButton* btnBlockUnblock_ = nullptr;
  QLineEdit* edtCustomCommand_ = nullptr;
  QPushButton* btnPost_ = nullptr;
  QLabel* lblHalted_ = nullptr;
};

}  // namespace pbx
