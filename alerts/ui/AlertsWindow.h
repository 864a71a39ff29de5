// The "Alerts" window (administrator level): the rules editor (check,
// apply) above the fired alerts, the calls of the selected one, and
// acknowledging. The rules and alerts live in alerts/AlertStore.h; the
// window shows and asks.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "alerts/AlertStore.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace runtime {
class IOperatorQuestions;
}

namespace alerts::ui {

struct TAlertsWindowLinks {
  db::TDatabase& database;  // the main connection
  runtime::IOperatorQuestions& questions;
  std::function<void()> rulesApplied;  // tells the worker; may be empty
};

class TChildFormAlerts final : public QWidget {
  Q_OBJECT
 public:
  TChildFormAlerts(TAlertsWindowLinks links, QWidget* parent = nullptr);

  // The rules text back from the database, and the alerts.
  void Reload();
  void RefreshAlerts();
  // Checks the editor's text; shows the result. Returns whether it is good.
  bool CheckRules();
  // Checks and stores the text; the rules in force stay when it has errors.
  bool ApplyRules();
  void AcknowledgeSelected();

 private:
  void ShowCalls();

  TAlertsWindowLinks links_;
  QPlainTextEdit* rules_;
  QLabel* rulesStatus_;
  QPushButton* check_;
  QPushButton* apply_;
  QTableWidget* alerts_;
  QTableWidget* calls_;
  QCheckBox* openOnly_;
  QPushButton* refresh_;
  QPushButton* acknowledge_;
  std::vector<TStoredAlert> shown_;
};

}  // namespace alerts::ui
