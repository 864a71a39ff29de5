/*
 * Runs one report at a time on the worker's own database connection, which is opened on first use
 * and kept until Close. Open builds and starts the query for a request tagged with a generation. A
 * details report keeps its transaction and TReportQuery open in members so FetchMore can page
 * through the rest, while totals, inconsistencies and traffic are read completely at once. Every
 * answer carries its generation, and FetchMore ignores any generation but the last one opened.
 */
#include "reports/ui/ReportWorker.h"

namespace reports {

TReportWorker::TReportWorker(db::TConnectParams params, std::filesystem::path logFolder)
    : params_(std::move(params)), log_(std::move(logFolder)) {}

TReportWorker::~TReportWorker() { Close(); }

void TReportWorker::Connect() {
  if (!database_) database_ = std::make_unique<db::TDatabase>(params_);
}

// Reverse order of creation: the query was made on the transaction, and the transaction on the
// database.
void TReportWorker::Close() {
  query_.reset();
  transaction_.reset();
  database_.reset();
}

void TReportWorker::Open(std::shared_ptr<TReportRequest> request, int generation, int firstRows) {
  // A cancel set during the previous run must not stop this one; generation_ turns FetchMore calls
  // for older runs into no-ops.
  cancel_ = false;
  generation_ = generation;
  auto batch = std::make_shared<TReportBatch>();
  batch->generation = generation;
  const char* failure = request->type == TReportType::kTotals    ? "Error opening totals query."
                        : request->type == TReportType::kTraffic ? "Error opening traffic query."
                                                                 : "Error opening details query.";
  try {
    if (request->type == TReportType::kTraffic) {
      // A details query left open by the previous report is dropped before the run; with query_
      // null afterwards, FetchMore does nothing.
      query_.reset();
      transaction_.reset();
      Connect();
      request->filters.SetReportType(request->type);
      auto result = std::make_shared<TTrafficResult>(
          RunTraffic(*database_, request->filters, request->traffic, &log_, &cancel_));
      TReportTable table = TrafficTable(*result);
      batch->columns = std::move(table.columns);
      batch->rows = std::move(table.rows);
      batch->traffic = std::move(result);
      batch->atEnd = true;
      emit Opened(batch);
      return;
    }
    query_.reset();
    transaction_.reset();
    Connect();
    TDbTempTables tables(*database_);
    request->filters.SetReportType(request->type);
    const bool dayTotals = request->type == TReportType::kTotals &&
                           PrepareDayTotals(*database_, request->filters, request->totals);
    const std::vector<std::string> lines = BuildReportQuery(request->filters, &tables, request->type,
                                                            request->details, request->totals, dayTotals);
    transaction_ = std::make_unique<db::TTransaction>(*database_, db::kReadCommitted);
    query_ = std::make_unique<TReportQuery>(*transaction_, lines, &log_);
    batch->columns = query_->Columns();
    if (request->type == TReportType::kDetails) {
      // Only the first page is read; the open query waits for FetchMore.
      query_->Fetch(batch->rows, static_cast<std::size_t>(firstRows), &cancel_);
    } else {
      // Totals are fetched completely; inconsistencies need every row for the search.
      while (!query_->AtEnd() && !cancel_) {
        // Chunks of 5000 rows, each followed by the running row count; a cancel ends the loop with
        // atEnd false.
        query_->Fetch(batch->rows, 5000, &cancel_);
        emit Progress(generation, static_cast<qint64>(batch->rows.size()));
      }
    }
    batch->atEnd = query_->AtEnd();
    if (request->type == TReportType::kInconsistencies) {
      failure = "Error building inconsistencies.";
      // The fetched rows become the search's input, and the batch gets the rows it found instead.
      // An unexpected detail is reported through Failed, while Opened still follows with the
      // results.
      TReportTable details{batch->columns, std::move(batch->rows)};
      std::string unexpected;
      TReportTable found = FindInconsistencies(details, request->filters.FrameInconsistency,
                                               [&](std::string_view detail) { unexpected = detail; });
      batch->rows = std::move(found.rows);
      batch->atEnd = true;
      if (!unexpected.empty()) emit Failed(generation, failure, QString::fromStdString(unexpected));
    }
    if (batch->atEnd) {
      // A finished query is closed and committed now; otherwise both stay open for FetchMore.
      query_.reset();
      transaction_->Commit();
      transaction_.reset();
    }
    emit Opened(batch);
    // Called after Opened so the first rows reach the grid before the sums run. An exception here
    // is caught below and reported as a details failure after the rows were sent.
    if (request->type == TReportType::kDetails) SendTotals(*request, generation);
  } catch (const std::exception& error) {
    if (request->type != TReportType::kTraffic) log_.Failed(failure);  // the traffic run logs its own
    query_.reset();
    transaction_.reset();
    emit Failed(generation, failure, QString::fromStdString(error.what()));
  }
}

void TReportWorker::SendTotals(const TReportRequest& request, int generation) {
  // The grid fetches details page by page; the totals line covers them all.
  // It comes after the first rows, so they show at once.
  auto batch = std::make_shared<TReportBatch>();
  batch->generation = generation;
  // Uses a transaction of its own, so the details transaction held in transaction_ stays open for
  // paging.
  TDbTempTables tables(*database_);
  TSortGroupSetup none(true);
  TCallsReportFilters filters = request.filters;
  filters.SetReportType(TReportType::kDetails);
  const bool dayTotals = PrepareDayTotals(*database_, filters, none);
  db::TTransaction transaction(*database_, db::kReadCommitted);
  db::TStatement sums(transaction, QueryText(BuildTotalsQuery(filters, &tables, none, dayTotals)));
  sums.Execute();
  if (sums.Fetch()) {
    TTotals totals;
    // Fields 0 to 5 are count, duration, raw charge, VAT, charge and pulses; a null sum reads as
    // 0. With no row, totals stays empty.
    totals.count = db::AsInteger(sums.Field(0)).value_or(0);
    totals.duration = db::AsInteger(sums.Field(1)).value_or(0);
    totals.rawCharge = db::AsDouble(sums.Field(2)).value_or(0);
    totals.vat = db::AsDouble(sums.Field(3)).value_or(0);
    totals.charge = db::AsDouble(sums.Field(4)).value_or(0);
    totals.pulses = db::AsInteger(sums.Field(5)).value_or(0);
    batch->totals = totals;
  }
  sums.Close();
  batch->days = ReadDailyFigures(transaction, filters, &tables);
  transaction.Commit();
  emit TotalsReady(batch);
}

void TReportWorker::FetchMore(int generation, int rows) {
  // On a stale generation or with no open query, nothing is emitted.
  if (generation != generation_ || !query_) return;
  cancel_ = false;
  auto batch = std::make_shared<TReportBatch>();
  batch->generation = generation;
  try {
    // A rows value of 0 or less reads to the end in 5000-row chunks with progress.
    if (rows > 0) {
      query_->Fetch(batch->rows, static_cast<std::size_t>(rows), &cancel_);
    } else {
      while (!query_->AtEnd() && !cancel_) {
        query_->Fetch(batch->rows, 5000, &cancel_);
        emit Progress(generation, static_cast<qint64>(batch->rows.size()));
      }
    }
    batch->atEnd = query_->AtEnd();
    if (batch->atEnd) {
      query_.reset();
      transaction_->Commit();
      transaction_.reset();
    }
    emit Fetched(batch);
  } catch (const std::exception& error) {
    // After a failure the query is gone, so later FetchMore calls return at once.
    query_.reset();
    transaction_.reset();
    emit Failed(generation, "Error opening details query.", QString::fromStdString(error.what()));
  }
}

}  // namespace reports
