/*
 * Runs a re-pricing of stored calls from a dialog. The operator picks an interval, and a worker
 * thread previews or applies the re-pricing through calls::TRepricer. A 100 ms timer on the main
 * thread polls shared atomics for progress and completion. Start hands a fresh TWork to the
 * worker, and Poll calls Finish once finished is set; Finish joins the thread, shows the summary
 * or the error and unlocks the controls. Apply repeats the interval of the last preview, only
 * after a yes/no question, and its closing step is sent to the main thread, where a cancel made
 * before it runs still stops it.
 */
#include "tariff/ui/RepriceDialog.h"

#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "runtime/Executor.h"
#include "runtime/Log.h"
#include "runtime/OperatorQuestions.h"

namespace tariff {

namespace {

// Only year to second go into the encoding (milliseconds are passed as 0); if EncodeDateTime
// yields no value the result is 0.
common::TDateTime ToDayNumber(const QDateTime& moment) {
  const QDate date = moment.date();
  const QTime time = moment.time();
  return common::EncodeDateTime({date.year(), date.month(), date.day(), time.hour(),
                                 time.minute(), time.second(), 0})
      .value_or(0);
}

// Only the year-to-second parts of the decoded value are used.
QDateTime FromDayNumber(common::TDateTime value) {
  const common::TDateTimeParts parts = common::DecodeDateTime(value);
  return QDateTime(QDate(parts.year, parts.month, parts.day),
                   QTime(parts.hour, parts.minute, parts.second));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Shared with the worker thread: progress and the outcome.
struct TRepriceDialog::TWork {
  // Written by the worker's progress callback and read by Poll; total stays 0 until the first
  // callback, which Poll shows as 0%.
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
  // Set by the main thread (CancelWork, destructor); after it the progress callback returns false
  // and the finisher throws instead of running the closing step.
  std::atomic<bool> cancel{false};
  // Set as the worker's last act, so once Poll sees it, summary and error are complete and join
  // will not wait long.
  std::atomic<bool> finished{false};
  // Set before the thread starts and never changed after, so it needs no atomic.
  bool apply = false;
  // Written by the worker before finished is set, read after.
  std::optional<calls::TRepriceSummary> summary;
  // Stays empty when the run succeeded or failed after a cancel.
  std::string error;
};

// Apply and Cancel start disabled; the date editors, buttons and timer are wired to Preview,
// Apply, CancelWork, reject and Poll.
TRepriceDialog::TRepriceDialog(TRepriceLinks links, calls::TRepriceOptions options,
                               QWidget* parent)
    : QDialog(parent), links_(std::move(links)), options_(std::move(options)) {
  setObjectName("TRepriceDialog");
  setWindowTitle(tr("Re-price calls"));

  edtFrom_ = new QDateTimeEdit(this);
  edtFrom_->setObjectName("edtFrom");
  edtTo_ = new QDateTimeEdit(this);
  edtTo_->setObjectName("edtTo");
  for (QDateTimeEdit* edit : {edtFrom_, edtTo_}) {
    edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    edit->setCalendarPopup(true);
  }
  // This month so far, the usual case after a tariff change.
  const QDate today = QDate::currentDate();
  // From midnight on the first day of the current month to 23:59:59 today.
  edtFrom_->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
  edtTo_->setDateTime(QDateTime(today, QTime(23, 59, 59)));

  lblSummary_ = new QLabel(tr("Choose the calls to re-price and press \"Preview\"."), this);
  lblSummary_->setObjectName("lblSummary");
  lblSummary_->setWordWrap(true);

  // Eight columns, matching the eight cells ShowSummary's addRow builds per row.
  grdGroups_ = new QTableWidget(0, 8, this);
  grdGroups_->setObjectName("grdGroups");
  grdGroups_->setHorizontalHeaderLabels({tr("Group"), tr("Calls"), tr("Old raw charge"),
                                         tr("New raw charge"), tr("Old VAT"), tr("New VAT"),
                                         tr("Old charge"), tr("New charge")});
  grdGroups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdGroups_->verticalHeader()->hide();
  grdGroups_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grdGroups_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("pbProgress");
  progress_->setRange(0, 100);
  progress_->setValue(0);

  btnPreview_ = new QPushButton(tr("Preview"), this);
  btnPreview_->setObjectName("btnPreview");
  btnApply_ = new QPushButton(tr("Re-price"), this);
  btnApply_->setObjectName("btnApply");
  // Enabled only by Finish after a preview in which at least one call changed.
  btnApply_->setEnabled(false);
  btnCancel_ = new QPushButton(tr("Cancel"), this);
  btnCancel_->setObjectName("btnCancel");
  btnCancel_->setEnabled(false);
  btnClose_ = new QPushButton(tr("Close"), this);
  btnClose_->setObjectName("btnClose");

  auto* form = new QFormLayout;
  form->addRow(tr("Calls ended from:"), edtFrom_);
  form->addRow(tr("to:"), edtTo_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnPreview_);
  buttons->addWidget(btnApply_);
  buttons->addStretch();
  buttons->addWidget(btnCancel_);
  buttons->addWidget(btnClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lblSummary_);
  layout->addWidget(grdGroups_, 1);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  resize(860, 420);

  poll_ = new QTimer(this);
  poll_->setInterval(100);

  connect(btnPreview_, &QPushButton::clicked, this, [this] { Preview(); });
  connect(btnApply_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { CancelWork(); });
  // Goes through the reject override, which cancels instead of closing while work runs.
  connect(btnClose_, &QPushButton::clicked, this, [this] { reject(); });
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
  // A changed interval needs a new preview before anything is written.
  for (QDateTimeEdit* edit : {edtFrom_, edtTo_}) {
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { btnApply_->setEnabled(false); });
  }
}

// A plain join could hang because the worker may be waiting in RunInMain for this thread, so
// pending main-thread tasks are served every 5 ms until finished is set. work_ is non-null
// whenever worker_ is joinable, since Finish moves it out only after joining.
TRepriceDialog::~TRepriceDialog() {
  if (work_) work_->cancel = true;
  if (worker_.joinable()) {
    // The closing step may be waiting for the main thread: serve it.
    while (!work_->finished.load()) {
      runtime::RunPendingInMain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker_.join();
  }
}

// Setting the editors fires dateTimeChanged, which disables Apply until a new preview.
void TRepriceDialog::SetInterval(common::TDateTime from, common::TDateTime to) {
  edtFrom_->setDateTime(FromDayNumber(from));
  edtTo_->setDateTime(FromDayNumber(to));
}

calls::TRepriceOptions TRepriceDialog::CurrentOptions() const {
  // Copies the script, VAT and charging settings given to the constructor; only from and to come
  // from the editors.
  calls::TRepriceOptions options = options_;
  options.from = ToDayNumber(edtFrom_->dateTime());
  // The end is shown to the second and included.
  options.to = ToDayNumber(edtTo_->dateTime()) + common::kOneSecond;
  return options;
}

void TRepriceDialog::Preview() { Start(false); }

void TRepriceDialog::Apply() {
  // After one successful apply, applied_ blocks any further apply in this dialog.
  if (!summary_ || applied_) return;
  const QString question =
      tr("Re-price %1 calls? Their charges go from %2 to %3 and the money left of extensions "
         "and PIN codes moves by the difference.")
          .arg(summary_->total.changed)
          .arg(Text(calls::FormatMoney(summary_->total.OldCharge())))
          .arg(Text(calls::FormatMoney(summary_->total.NewCharge())));
  // The default answer is no.
  if (!links_.questions.YesNo(question.toStdString(), false)) return;
  Start(true);
}

void TRepriceDialog::Start(bool apply) {
  // Only one worker at a time; a second click while busy does nothing.
  if (worker_.joinable()) return;
  // Applying reuses the previewed interval, so what is written matches the preview the operator
  // saw and confirmed.
  const calls::TRepriceOptions options = apply ? previewed_ : CurrentOptions();
  // Equal editor values still pass, because CurrentOptions adds kOneSecond to the end.
  if (options.to <= options.from) {
    links_.questions.Error(tr("The end of the interval is before its start.").toStdString());
    return;
  }
  if (!apply) previewed_ = options;
  // Each run gets a new TWork; the thread holds its own shared_ptr, so the TWork outlives Finish
  // moving work_ out.
  work_ = std::make_shared<TWork>();
  work_->apply = apply;
  SetBusy(true);
  lblSummary_->setText(apply ? tr("Re-pricing calls...") : tr("Reading calls..."));
  // The lambda captures only the work, options and connection parameters, never the dialog, so the
  // thread touches no widget.
  worker_ = std::thread([work = work_, options, database = links_.database] {
    const auto progress = [&work](std::int64_t done, std::int64_t total) {
      work->done = done;
      work->total = total;
      return !work->cancel.load();
    };
    // The closing step on the main thread; its failure comes back here.
    const auto finisher = [&work](const std::function<void()>& step) {
      std::exception_ptr failure;
      bool ran = false;
      // Any exception from the step, including the "cancelled" one thrown when cancel was set
      // before the step ran, is caught on the main thread and rethrown here on the worker.
      const bool queued = runtime::RunInMain(true, [&] {
        ran = true;
        try {
          if (work->cancel.load()) throw std::runtime_error("cancelled");
          step();
        } catch (...) {
          failure = std::current_exception();
        }
      });
      // When the lambda could not be queued or did not run, the step runs on the worker thread
      // instead.
      if (!queued || !ran) step();
      if (failure) std::rethrow_exception(failure);
    };
    try {
      calls::TRepricer repricer(database);
      work->summary = work->apply ? repricer.Apply(options, progress, finisher)
                                  : repricer.Preview(options, progress);
    } catch (const std::exception& error) {
      // An exception after a cancel is not reported, so Finish sees neither summary nor error and
      // reports the run as cancelled.
      if (!work->cancel.load()) work->error = error.what();
    }
    work->finished = true;
  });
  poll_->start();
}

void TRepriceDialog::Poll() {
  if (!work_) return;
  const std::int64_t total = work_->total.load();
  // For example, done 250 of total 1000 gives 250 * 100 / 1000 = 25; the product is formed in 64
  // bits before dividing.
  progress_->setValue(total > 0 ? static_cast<int>(work_->done.load() * 100 / total) : 0);
  if (work_->finished.load()) Finish();
}

void TRepriceDialog::Finish() {
  poll_->stop();
  worker_.join();
  // Moving work_ out leaves CancelWork and the destructor nothing to act on; Busy turns false with
  // the join above.
  const std::shared_ptr<TWork> work = std::move(work_);
  SetBusy(false);
  progress_->setValue(0);
  if (!work->error.empty()) {
    lblSummary_->setText(tr("Nothing was changed."));
    links_.questions.Error("Database error with message:\n" + work->error);
    return;
  }
  // No summary and no error only happens after a cancel; summary_ and the table keep the previous
  // result.
  if (!work->summary) {
    lblSummary_->setText(work->apply ? tr("Re-pricing cancelled: nothing was changed.")
                                     : tr("Preview cancelled."));
    return;
  }
  summary_ = work->summary;
  ShowSummary(*summary_);
  if (work->apply) {
    applied_ = true;
    btnApply_->setEnabled(false);
    if (links_.applicationLog) {
      // Logs the previewed interval, the one Start used for the apply.
      links_.applicationLog->Write(calls::RepriceLogLine(previewed_, *summary_));
    }
    lblSummary_->setText(tr("%1 calls re-priced.").arg(summary_->total.changed));
    links_.questions.Information(
        tr("%1 calls re-priced.").arg(summary_->total.changed).toStdString());
  } else {
    // A preview without changed calls leaves nothing to apply.
    btnApply_->setEnabled(summary_->total.changed > 0);
  }
}

void TRepriceDialog::ShowSummary(const calls::TRepriceSummary& summary) {
  // Rebuilds the table: one row per group in the summary's order, then a Total row.
  grdGroups_->setRowCount(0);
  const auto addRow = [this](const QString& caption, const calls::TRepriceTotals& totals) {
    const int row = grdGroups_->rowCount();
    grdGroups_->insertRow(row);
    const QString cells[] = {caption,
                             QString::number(totals.calls),
                             Text(calls::FormatMoney(totals.oldRawCharge)),
                             Text(calls::FormatMoney(totals.newRawCharge)),
                             Text(calls::FormatMoney(totals.oldVat)),
                             Text(calls::FormatMoney(totals.newVat)),
                             Text(calls::FormatMoney(totals.OldCharge())),
                             Text(calls::FormatMoney(totals.NewCharge()))};
    for (int column = 0; column < 8; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Every column but the caption holds a number, so it is right-aligned.
      if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grdGroups_->setItem(row, column, item);
    }
  };
  for (const calls::TRepriceGroup& group : summary.groups) {
    addRow(Text(calls::GroupCaption(group.group)), group.totals);
  }
  addRow(tr("Total"), summary.total);
  // The extension and PIN code charges are shown negated as the change in money left.
  lblSummary_->setText(
      tr("%1 calls in the interval, %2 with a new price. Money left: %3 extensions by %4, %5 "
         "PIN codes by %6.")
          .arg(summary.total.calls)
          .arg(summary.total.changed)
          .arg(summary.extensionsAdjusted)
          .arg(Text(calls::FormatMoney(-summary.extensionCharges)))
          .arg(summary.pinCodesAdjusted)
          .arg(Text(calls::FormatMoney(-summary.pinCodeCharges))));
}

void TRepriceDialog::CancelWork() {
  // Only raises the flag; the worker notices it at its next progress call or before the closing
  // step, and the window updates when Poll sees finished.
  if (work_) work_->cancel = true;
}

void TRepriceDialog::reject() {
  // Closing while busy cancels first; the dialog closes once the work stopped.
  if (worker_.joinable()) {
    CancelWork();
    return;
  }
  QDialog::reject();
}

void TRepriceDialog::SetBusy(bool busy) {
  edtFrom_->setEnabled(!busy);
  edtTo_->setEnabled(!busy);
  btnPreview_->setEnabled(!busy);
  // Apply is disabled in both states; Finish enables it again where it fits.
  btnApply_->setEnabled(false);
  btnCancel_->setEnabled(busy);
  btnClose_->setEnabled(!busy);
}

}  // namespace tariff
