// The "Scheduled Reports" window (administrators): the list of schedules
// with their last run and result, and an edit panel for a new or chosen
// one: name, report (details, totals by the checked columns, or a preset
// of the reports folder as details or as its totals), the filters taken
// from the calls report window, period, format, when it runs, recipients
// and the copy to reports/out/. "Run now" asks the program's runner to make
// the report at once; the list shows the result when it is done.
//
// The checks and the storing are the schedules' own (reports/Schedules.h);
// the window reads its controls into a TSchedule and shows what they say.
// Main-thread widget over the main connection.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

#include "db/Database.h"
#include "reports/Schedules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;
class QTimer;

namespace runtime {
class TDBIniFile;
class IOperatorQuestions;
}  // namespace runtime

namespace reports {

struct TScheduledReportsLinks {
  db::TDatabase& database;
  runtime::TDBIniFile& settings;  // the calls report window's saved filters
  runtime::IOperatorQuestions& questions;
  std::filesystem::path reportsFolder;  // the presets
  // Asks the runner to run a schedule now; empty: no runner (the button is disabled).
  std::function<void(const std::string& name)> runNow;
};

class TChildFormScheduledReports : public QWidget {
  Q_OBJECT
 public:
  explicit TChildFormScheduledReports(TScheduledReportsLinks links, QWidget* parent = nullptr);

  // Reads the list again, keeping the chosen schedule.
  void Reload();
  // The edit panel as a schedule (the one chosen, or a new one).
  TSchedule ReadControls() const;
  void WriteControls(const TSchedule& schedule);
  // Stores the panel's schedule; false with the reason shown.
  bool Save();
  void New();
  void Delete();
  void RunNow();
  // The filters of the calls report window as it was last closed.
  void TakeReportFilters();

 private:
  void Build();
  void Connect();
  void ShowChosen();
  void UpdateControls();

  TScheduledReportsLinks links_;
  std::vector<TSchedule> schedules_;
  TSchedule editing_;  // id 0: a new one
  std::string filters_;

  QTableWidget* list_;
  QPushButton *new_, *delete_, *runNow_, *save_;
  QLineEdit* name_;
  QComboBox *reportKind_, *preset_;
  QListWidget* sumBy_;
  QLabel* filtersText_;
  QPushButton *takeFilters_, *clearFilters_;
  QComboBox *period_, *format_, *whenKind_, *weekDay_;
  QSpinBox* monthDay_;
  QTimeEdit* time_;
  QLineEdit* recipients_;
  QCheckBox* toFolder_;
  QLabel* lastResult_;
  QTimer* refresh_;
};

}  // namespace reports
