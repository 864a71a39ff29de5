// The start page: what the main window shows behind its child windows.
// Today's and this month's calls, duration and charge, the extensions that
// spent most this month, the PBX line with the time of the last call and the
// format in force, today's calls by hour as a chart, and the latest alerts.
// Refreshed when calls are stored (and at least once a minute, so a new day
// starts at zero). Locked, it shows no figures.
//
// Main-thread widget; everything it is given is borrowed.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "app/AccessLevel.h"
#include "calls/ActiveFormat.h"
#include "reports/StartFigures.h"

class QChartView;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace db {
class TDatabase;
}
namespace runtime {
class TOperatorMessages;
}
namespace calls {
class TIDM;
}

namespace app::ui {

struct TStartPageLinks {
  db::TDatabase* database = nullptr;  // the main connection
  runtime::TOperatorMessages* messages = nullptr;  // the line status
  calls::TIDM* inserter = nullptr;  // its count of stored calls says when to refresh
  std::function<calls::TActiveFormat()> activeFormat;
  std::function<void()> openAssistant;  // empty: no button
  std::function<common::TDateTime()> now;  // the clock; tests give their own
};

class TStartPage final : public QWidget {
  Q_OBJECT

 public:
  explicit TStartPage(TStartPageLinks links, QWidget* parent = nullptr);

  // Locked shows a short text instead of the figures; the assistant's button
  // is there at the administrator level only.
  void SetAccess(TAccess level);
  // Reads the figures again now.
  void Refresh();
  const reports::TStartFigures& Figures() const { return figures_; }

 private:
  void Look();
  void ShowFigures();

  TStartPageLinks links_;
  TAccess access_ = TAccess::kLocked;
  reports::TStartFigures figures_;
  std::int64_t storedSeen_ = -1;
  int idleLooks_ = 0;

  QStackedWidget* stack_;
  QLabel* locked_;
  QLabel* noCalls_;
  QPushButton* assistant_;
  QLabel* today_;
  QLabel* month_;
  QTableWidget* top_;
  QLabel* line_;
  QLabel* format_;
  QChartView* chart_;
  QLabel* noTraffic_;
  QGroupBox* alerts_;
  QTimer* timer_;
};

}  // namespace app::ui
