// Runs report queries off the main thread on a connection of its own (so its
// temporary selection tables are its own too). Lives in its own QThread;
// every slot is called through queued connections and answers with signals.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/TrafficReport.h"

namespace reports {

struct TReportRequest {
  TCallsReportFilters filters;
  TReportType type = TReportType::kDetails;
  TSortGroupSetup details{false};
  TSortGroupSetup totals{true};
  TTrafficRequest traffic;
};

struct TReportBatch {
  int generation = 0;
  std::vector<TColumnInfo> columns;
  std::vector<TRow> rows;
  bool atEnd = false;
  std::optional<TTotals> totals;  // over every filtered call (details)
  std::shared_ptr<const TTrafficResult> traffic;  // the traffic report's numbers
  std::optional<std::vector<TDayFigures>> days;   // per day (details, with the totals)
};
using TReportBatchPtr = std::shared_ptr<TReportBatch>;

class TReportWorker : public QObject {
  Q_OBJECT
 public:
  TReportWorker(db::TConnectParams params, std::filesystem::path logFolder);
  ~TReportWorker() override;
  // Set from any thread: the fetch in progress stops at the next row.
  std::atomic<bool>& CancelFlag() { return cancel_; }

 public slots:
  void Open(std::shared_ptr<TReportRequest> request, int generation, int firstRows);
  void FetchMore(int generation, int rows);  // rows 0: all, with progress
  void Close();

 signals:
  void Opened(reports::TReportBatchPtr batch);
  // The sums over every filtered call of a details report.
  void TotalsReady(reports::TReportBatchPtr batch);
  void Fetched(reports::TReportBatchPtr batch);
  void Progress(int generation, qint64 rows);
  void Failed(int generation, QString text, QString message);

 private:
  void Connect();
  void SendTotals(const TReportRequest& request, int generation);

  db::TConnectParams params_;
  TQueryLog log_;
  std::atomic<bool> cancel_{false};
  // Owned by the worker thread, destroyed in this order.
  std::unique_ptr<db::TDatabase> database_;
  std::unique_ptr<db::TTransaction> transaction_;
  std::unique_ptr<TReportQuery> query_;
  int generation_ = 0;
};

}  // namespace reports

Q_DECLARE_METATYPE(reports::TReportBatchPtr)
Q_DECLARE_METATYPE(std::shared_ptr<reports::TReportRequest>)
