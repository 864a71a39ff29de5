// "Re-price calls": the interval, a preview of what the script changes (calls,
// old and new raw charge, VAT and charge per extension group), then the
// re-pricing itself with progress and a way to cancel before it is committed.
// The work runs on a thread of its own with its own connection, so capture
// goes on; its closing step runs on the main thread, where the inserter
// writes, and the window stays responsive meanwhile.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "calls/Repricer.h"
#include "db/Database.h"

class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace runtime {
class IOperatorQuestions;
class TLog;
}  // namespace runtime

namespace tariff {

struct TRepriceLinks {
  db::TConnectParams database;  // the re-pricing opens its own connection
  runtime::IOperatorQuestions& questions;
  runtime::TLog* applicationLog = nullptr;  // "application.log"; null: not written
};

class TRepriceDialog final : public QDialog {
 public:
  // options carries the script, VAT and charging settings; the dialog sets
  // the interval.
  TRepriceDialog(TRepriceLinks links, calls::TRepriceOptions options, QWidget* parent = nullptr);
  ~TRepriceDialog() override;

  // For tests and callers: the interval shown.
  void SetInterval(common::TDateTime from, common::TDateTime to);
  // The last summary shown (preview or applied).
  const std::optional<calls::TRepriceSummary>& Summary() const { return summary_; }
  bool Applied() const { return applied_; }
  bool Busy() const { return worker_.joinable(); }

  void Preview();
  void Apply();
  void CancelWork();

 protected:
  void reject() override;

 private:
  struct TWork;
  void Start(bool apply);
  void Poll();
  void Finish();
  void ShowSummary(const calls::TRepriceSummary& summary);
  void SetBusy(bool busy);
  calls::TRepriceOptions CurrentOptions() const;

  TRepriceLinks links_;
  calls::TRepriceOptions options_;
  QDateTimeEdit* edtFrom_;
  QDateTimeEdit* edtTo_;
  QLabel* lblSummary_;
  QTableWidget* grdGroups_;
  QProgressBar* progress_;
  QPushButton* btnPreview_;
  QPushButton* btnApply_;
  QPushButton* btnCancel_;
  QPushButton* btnClose_;
  QTimer* poll_;

  std::shared_ptr<TWork> work_;
  std::thread worker_;
  std::optional<calls::TRepriceSummary> summary_;
  calls::TRepriceOptions previewed_;
  bool applied_ = false;
};

}  // namespace tariff
