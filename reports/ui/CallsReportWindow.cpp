/*
 * Provides the advanced calls report window: filter pages on the left, a result grid with an
 * optional chart on the right, and a toolbar to refresh, print and export. The controls are copied
 * into `filters_` and the sort and group setups by `ReadControls`, and back into the controls by
 * `WriteControls`. `Refresh` bundles that state into a `TReportRequest` and queues it to a
 * `TReportWorker` living on its own `QThread`. The worker's batches come back through `OnOpened`,
 * `OnFetched` and `OnFailed`. Every request raises `generation_`, so replies to an older request
 * are dropped. `SetBusy` wraps each running request in a global busy section and emits `Finished`
 * when it ends; refresh, sorting and exports refuse to start while any busy section is open.
 */
#include "reports/ui/CallsReportWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>

#include "archive/ui/FrameArchiverSetup.h"
#include "common/Clock.h"
#include "reports/ReportExport.h"
#include "reports/ui/FrameSimpleModeCalls.h"
#include "reports/ui/LUDEdit.h"
#include "reports/ui/ReportChart.h"
#include "reports/ui/ReportGrid.h"
#include "reports/ui/ReportTexts.h"
#include "runtime/BusySections.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

namespace {

// Page size for `Open` and for scrolling requests; `AfterRows` passes 0 instead while it loads all
// remaining rows.
constexpr int kPageRows = 500;

// `QTime` is built from hours, minutes and seconds only, so any fraction of a second in `value` is
// dropped.
QDateTime ToQDateTime(common::TDateTime value) {
  const common::TDateTimeParts p = common::DecodeDateTime(value);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// Milliseconds are always passed as 0; when `EncodeDateTime` yields no value, the result falls
// back to 0.
common::TDateTime FromQDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return common::EncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0}).value_or(0);
}

// The item order is the limit mode index: `WriteControls` and `ReadControls` pass `currentIndex`
// straight to and from the limit's `Mode`, so 0 is "At least", 1 "Between" and 2 "At most".
QComboBox* ModeCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->addItems({QObject::tr("At least"), QObject::tr("Between"), QObject::tr("At most")});
  return combo;
}

}  // namespace

// `filters_` is constructed with `unexpected_`, which forwards unexpected conditions to
// `messages_`; members initialise in declaration order, so `unexpected_` must come first in the
// class.
TChildFormCallsInfo::TChildFormCallsInfo(db::TDatabase& database, runtime::TDBIniFile& settings,
                                         runtime::TOperatorMessages& messages,
                                         runtime::IOperatorQuestions& questions, std::filesystem::path logFolder,
                                         QWidget* parent)
    : QWidget(parent),
      database_(database),
      settings_(settings),
      messages_(messages),
      questions_(questions),
      unexpected_([this](std::string_view detail) { messages_.UnexpectedCondition(detail); }),
      filters_(unexpected_) {
  setObjectName("TChildFormCallsInfo");
  setWindowTitle(tr("Calls Report (Advanced Mode)"));
  // Both types travel through queued signal and slot calls between the worker thread and this
  // window, so Qt must know them as meta types first.
  qRegisterMetaType<TReportBatchPtr>();
  qRegisterMetaType<std::shared_ptr<TReportRequest>>();

  // Bits of this integer decide which actions refresh by themselves: 2 after loading a preset, 4
  // after changing the report type, and 8 before an action that needs all rows.
  autoRefresh_ = settings_.ReadInteger(kReportSection, kAutoRefreshKey, kAutoRefreshDefault);
  formats_.dateTime = settings_.ReadString(kReportSection, kDateTimeFormatKey, "");
  // An empty stored date/time format falls back to the default; an empty time span format is kept
  // as it is.
  if (formats_.dateTime.empty()) formats_.dateTime = kDefaultDateTimeFormat;
  formats_.timeSpan = settings_.ReadString(kReportSection, kTimeSpanFormatKey, "");
  {
    // Both directories are read in one read-committed transaction: `false` loads the extensions
    // and `true` the PIN codes, and `BuildCodesPage` later turns their rows into check lists.
    db::TTransaction transaction(database_, db::kReadCommitted);
    LoadDirectory(transaction, false, filters_.FrameExtensions);
    LoadDirectory(transaction, true, filters_.FramePinCodes);
    transaction.Commit();
  }
  filters_.FrameDateTime.LoadState("", 1.0, common::Today());
  // Only the details get a default sort and grouping here; the totals get theirs in
  // `SetReportType`, the first time they are chosen with both lists empty.
  DefaultSortGroup(details_);

  // The worker has no parent, which `moveToThread` requires; it is deleted through `deleteLater`
  // when the thread finishes, which the destructor waits for.
  thread_ = new QThread(this);
  worker_ = new TReportWorker(database_.Params(), std::move(logFolder));
  worker_->moveToThread(thread_);
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  // These connections cross threads, so each slot runs on this window's thread; every handler
  // first compares the batch's generation with `generation_`, so results of a request that has
  // since been replaced are ignored.
  connect(worker_, &TReportWorker::Opened, this, &TChildFormCallsInfo::OnOpened);
  connect(worker_, &TReportWorker::Fetched, this, &TChildFormCallsInfo::OnFetched);
  // The query's own totals and daily values replace the sum of the loaded rows, so the totals line
  // and the daily chart cover every row, including rows not yet fetched.
  connect(worker_, &TReportWorker::TotalsReady, this, [this](TReportBatchPtr batch) {
    if (batch->generation != generation_) return;
    queryTotals_ = batch->totals;
    days_ = batch->days;
    UpdateTotals();
    UpdateChart();
  });
  connect(worker_, &TReportWorker::Failed, this, &TChildFormCallsInfo::OnFailed);
  connect(worker_, &TReportWorker::Progress, this, [this](int generation, qint64 rows) {
    if (generation == generation_) statusLabel_->setText(tr("Loading all data... %1 rows").arg(rows));
  });
  thread_->start();

  // `Build` creates every widget, and `SetBusy`, `WriteControls` and `SetReportType` below all use
  // those widgets, so it must run before them.
  Build();
  // `SetBusy(false)` emits `Finished` each time work ends; the archive flag is consumed on the
  // first such signal after `ArchiveAfterRefresh` set it.
  connect(this, &TChildFormCallsInfo::Finished, this, [this] {
    if (!archiveAfterRefresh_) return;
    archiveAfterRefresh_ = false;
    // Outside the refresh's own handlers: creating asks questions and queues work.
    QTimer::singleShot(0, this, [this] {
      // Conditions are checked again because the state may change before the queued call runs; a
      // grid with no columns means the refresh failed and `OnFailed` cleared the model. A
      // successful archive queues another refresh, so the grid then shows the calls that remain.
      if (!archiver_ || busy_ || grid_->Model().columnCount() == 0) return;
      if (archiver_->CreateArchive()) QTimer::singleShot(0, this, &TChildFormCallsInfo::Refresh);
    });
  });
  // The caller sets the access level and the presets folder first; the saved
  // state (mode, filters, layout) comes back once the event loop turns.
  findChild<QToolBar*>("ToolBar")->setEnabled(false);
  // While `busy_` is set, `Refresh`, sorting and the exports refuse to start and `closeEvent`
  // refuses to close.
  SetBusy(true, "Starting report interface...");
  WriteControls();
  SetReportType(TReportType::kDetails);
  // Queued, so `FinishOpening` runs only after control returns to the event loop, which is after
  // the caller's setup calls that follow construction.
  QMetaObject::invokeMethod(this, &TChildFormCallsInfo::FinishOpening, Qt::QueuedConnection);
}

// `BusyDepth` counts every open busy section, including ones opened elsewhere, so a close request
// is ignored while any of them is open.
void TChildFormCallsInfo::closeEvent(QCloseEvent* event) {
  // Closing waits until no busy section is open (Cancel ends this window's own).
  if (runtime::BusyDepth() > 0) {
    event->ignore();
    return;
  }
  // While opening, the saved state has not been restored yet, so it is not written back.
  if (!opening_) SaveState();
  QWidget::closeEvent(event);
}

// Ends this window's own busy section so the global depth does not stay raised after it is gone.
// It then asks the worker to stop and queues `Close` on the worker's thread before stopping that
// thread and waiting for it to end.
TChildFormCallsInfo::~TChildFormCallsInfo() {
  if (busy_) runtime::EndBusy();
  worker_->CancelFlag() = true;
  QMetaObject::invokeMethod(worker_, &TReportWorker::Close, Qt::QueuedConnection);
  thread_->quit();
  thread_->wait();
  if (progressToken_) messages_.RemoveProgress(progressToken_);
}

// Creates the toolbar actions, the filter tabs, the grid with its search row and status line, and
// the chart panel, then connects them. `BuildModes` runs only after every page and the grid exist.
void TChildFormCallsInfo::Build() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName("ToolBar");
  aApply_ = toolbar->addAction(tr("Refresh"));
  aApply_->setObjectName("aApply");
  // Return and Enter both refresh, wherever the focus is in this window.
  aApply_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  aPrintPreview_ = toolbar->addAction(tr("Preview && Print..."));
  aPrintPreview_->setObjectName("aPrintPreview");
  aPrintPreview_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  aExportTXT_ = toolbar->addAction(tr("Export to TXT..."));
  aExportTXT_->setObjectName("aExportTXT");
  aExportTXT_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  aExportPDF_ = toolbar->addAction(tr("Export to PDF..."));
  aExportPDF_->setObjectName("aExportPDF");
  aExportCSV_ = toolbar->addAction(tr("Export to CSV..."));
  aExportCSV_->setObjectName("aExportCSV");
  aExportXLSX_ = toolbar->addAction(tr("Export to Excel..."));
  aExportXLSX_->setObjectName("aExportXLSX");
  toolbar->addSeparator();
  aLoadConfiguration_ = toolbar->addAction(tr("Load Configuration..."));
  aLoadConfiguration_->setObjectName("aLoadConfiguration");
  aSaveConfiguration_ = toolbar->addAction(tr("Save Configuration..."));
  aSaveConfiguration_->setObjectName("aSaveConfiguration");
  connect(aLoadConfiguration_, &QAction::triggered, this, &TChildFormCallsInfo::LoadConfiguration);
  connect(aSaveConfiguration_, &QAction::triggered, this, &TChildFormCallsInfo::SaveConfiguration);
  // Hidden until `UpdateConfigurationActions` shows them for administrators in generator mode.
  aLoadConfiguration_->setVisible(false);
  aSaveConfiguration_->setVisible(false);
  aArchiver_ = toolbar->addAction(tr("Advanced archiver"));
  aArchiver_->setObjectName("aArchiver");
  aArchiver_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  aArchiver_->setCheckable(true);
  // Checkable, so its checked state can mirror whether the archiver panel is open;
  // `UpdateArchiverAction` decides whether it is visible.
  aArchiver_->setVisible(false);
  connect(aArchiver_, &QAction::triggered, this, [this](bool on) { SetArchiverMode(on); });
  toolbar->addSeparator();
  aCancel_ = toolbar->addAction(tr("Cancel"));
  aCancel_->setObjectName("aCancel");
  // Icons from the desktop's theme; the text stays beside them.
  const std::pair<QAction*, const char*> icons[] = {
      {aApply_, "view-refresh"},          {aPrintPreview_, "document-print-preview"},
      {aExportTXT_, "text-plain"},        {aExportPDF_, "application-pdf"},
      {aExportCSV_, "text-csv"},          {aExportXLSX_, "x-office-spreadsheet"},
      {aLoadConfiguration_, "document-open"}, {aSaveConfiguration_, "document-save"},
      {aArchiver_, "package-x-generic"},  {aCancel_, "process-stop"}};
  // `QIcon::fromTheme` yields an empty icon when the theme has no such name, and the text still
  // shows beside it.
  for (const auto& [action, icon] : icons) action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar->setIconSize(QSize(16, 16));
  // These actions are also added to the window itself, so their shortcuts belong to this window;
  // the configuration and archiver actions are not added here.
  for (QAction* action : {aApply_, aPrintPreview_, aExportTXT_, aExportPDF_, aExportCSV_, aExportXLSX_, aCancel_}) {
    addAction(action);
  }

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->addTab(BuildReportPage(), tr("Report"));
  pages_->addTab(BuildIntervalPage(), tr("Interval"));
  // `BuildCodesPage` stores the checkboxes and list it creates through its reference parameters,
  // which fills `extOn_`, `extNull_` and `extList_` here and the PIN members below.
  pages_->addTab(BuildCodesPage(filters_.FrameExtensions, extOn_, extNull_, extList_,
                                {tr("Number"), tr("Description"), tr("Group")}),
                 tr("Extensions"));
  pages_->addTab(BuildCodesPage(filters_.FramePinCodes, pinOn_, pinNull_, pinList_,
                                {tr("PIN code"), tr("Owner"), tr("Group")}),
                 tr("PIN codes"));
  pages_->addTab(BuildListsPage(), tr("Lists"));
  {
    // Four limits with two lines each are taller than the window may be.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(BuildQuantitiesPage());
    pages_->addTab(scroll, tr("Quantities"));
  }
  pages_->addTab(BuildInconsistencyPage(), tr("Overlaps"));
  pages_->addTab(BuildPrintingPage(), tr("&Printing"));
  pages_->setMinimumWidth(300);

  grid_ = new TFrameReportGrid(this);
  grid_->setObjectName("FrameCallsReportGrid");
  grid_->Model().SetFormats(formats_);
  // The model calls this when it needs more rows for scrolling. The generation is captured when
  // the request is made, so `OnFetched` drops a reply that arrives after a newer refresh.
  grid_->Model().SetMoreRequest([this] {
    SetBusy(true, "Loading report...");
    QMetaObject::invokeMethod(worker_, [w = worker_, g = generation_] { w->FetchMore(g, kPageRows); },
                              Qt::QueuedConnection);
  });
  // Sorting by a heading reads the whole report first, so the order is of every row.
  grid_->SetSortRequest([this](int column, Qt::SortOrder order) {
    // Sorting needs the complete report, and that cannot start while a request or any other busy
    // section is running.
    if (busy_ || runtime::BusyDepth() > 0) return;
    // The sort is stored in `afterAllRows_` and runs once every row has been read; `AfterRows`
    // runs it at once if the model is already at the end, and otherwise fetches the rest first.
    afterAllRows_ = [this, column, order] {
      TReportModel& model = grid_->Model();
      model.sort(column, order);
      // Groups stay together (the printout heads and totals each once): the
      // order is by the clicked column within each group.
      const std::vector<std::string>& groups =
          shownType_ == TReportType::kTotals ? totals_.GroupBy() : details_.GroupBy();
      // Traffic and inconsistency reports keep the plain sort by the clicked column.
      if (shownType_ != TReportType::kDetails && shownType_ != TReportType::kTotals) return;
      // Sorting by the innermost group first and the outermost last makes the outermost group the
      // leading key. For groups {A, B} the order is: clicked column, then B, then A. The clicked
      // column's order survives within groups only where the model's sort keeps equal rows in
      // place. A group that is the clicked column itself is skipped, so its chosen direction is
      // not overwritten with ascending.
      for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        const int index = model.Table().ColumnIndex(*group);
        if (index >= 0 && index != column) model.sort(index, Qt::AscendingOrder);
      }
    };
    AfterRows();
  });
  search_ = new QLineEdit(this);
  search_->setObjectName("edSearch");
  search_->setClearButtonEnabled(true);
  search_->setPlaceholderText(tr("Search phone numbers and codes"));
  search_->setToolTip(tr("Shows the rows with a phone number, extension, PIN code or name containing the text."));
  searchCount_ = new QLabel(this);
  searchCount_->setObjectName("lblSearchCount");
  // The model filters its rows by the text, and the count label then reports how many rows match.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    grid_->Model().SetSearch(text);
    ShowSearchCount();
  });
  totalsLabel_ = new QLabel(this);
  totalsLabel_->setObjectName("lblTotals");
  // The totals line stays whole however narrow the window: it wraps.
  totalsLabel_->setWordWrap(true);
  totalsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName("lblStatus");
  progress_ = new QProgressBar(this);
  // A 0..0 range makes Qt draw an indeterminate busy indicator instead of a percentage.
  progress_->setRange(0, 0);
  progress_->setMaximumWidth(120);
  progress_->hide();

  chartPanel_ = new QWidget(this);
  chartPanel_->setObjectName("ChartPanel");
  auto* chartLayout = new QVBoxLayout(chartPanel_);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  auto* totalRowWidget = new QWidget(chartPanel_);
  totalRowWidget->setObjectName("ChartTotalRow");
  auto* totalRow = new QHBoxLayout(totalRowWidget);
  totalRow->setContentsMargins(0, 0, 0, 0);
  chartTotal_ = new QComboBox(totalRowWidget);
  chartTotal_->setObjectName("cbChartTotal");
  // Each item shows the column's caption and keeps the column name as data; `UpdateChart` passes
  // that name to `TotalsChart`.
  for (std::string_view total : kAggregateColumns) {
    chartTotal_->addItem(ui::ReportText(FindColumn(total)->caption), QString::fromUtf8(total.data(), total.size()));
  }
  chartTotal_->setCurrentIndex(4);  // the charge
  totalRow->addWidget(new QLabel(tr("Chart of:"), totalRowWidget));
  totalRow->addWidget(chartTotal_, 1);
  chartLayout->addWidget(totalRowWidget);
  chartView_ = new QChartView(chartPanel_);
  chartView_->setObjectName("chartView");
  chartView_->setRenderHint(QPainter::Antialiasing);
  chartView_->setMinimumWidth(320);
  chartLayout->addWidget(chartView_, 1);
  chartPanel_->hide();
  // Choosing another total redraws the chart from the rows already loaded.
  connect(chartTotal_, &QComboBox::currentIndexChanged, this, &TChildFormCallsInfo::UpdateChart);

  auto* gridAndChart = new QSplitter(this);
  // Kept as a member so `UpdateChart` can share the width between grid and chart when the report
  // kind changes.
  gridAndChart_ = gridAndChart;
  gridAndChart->addWidget(grid_);
  gridAndChart->addWidget(chartPanel_);
  // Extra width goes to grid and chart in a 3:2 ratio; 500 and 340 are the starting widths.
  gridAndChart->setStretchFactor(0, 3);
  gridAndChart->setStretchFactor(1, 2);
  gridAndChart->setSizes({500, 340});
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(search_, 1);
  searchRow->addWidget(searchCount_);
  rightLayout->addLayout(searchRow);
  rightLayout->addWidget(gridAndChart, 1);
  auto* status = new QHBoxLayout;
  status->addWidget(totalsLabel_, 1);
  status->addWidget(statusLabel_);
  status->addWidget(progress_);
  rightLayout->addLayout(status);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(pages_);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({360, 840});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(toolbar);
  layout->addWidget(splitter, 1);

  // Any change to a selection can make a refresh possible or impossible, so `UpdateActions` checks
  // `ControlsCanRefresh` again.
  for (QCheckBox* box : {extOn_, extNull_, pinOn_, pinNull_}) {
    connect(box, &QCheckBox::toggled, this, &TChildFormCallsInfo::UpdateActions);
  }
  for (QListWidget* list : {extList_, pinList_}) {
    connect(list, &QListWidget::itemChanged, this, &TChildFormCallsInfo::UpdateActions);
  }
  for (const TListControls& c : lists_) {
    connect(c.on, &QCheckBox::toggled, this, &TChildFormCallsInfo::UpdateActions);
    connect(c.includeNull, &QCheckBox::toggled, this, &TChildFormCallsInfo::UpdateActions);
    connect(c.values, &QLineEdit::textChanged, this, &TChildFormCallsInfo::UpdateActions);
  }
  connect(aApply_, &QAction::triggered, this, &TChildFormCallsInfo::Refresh);
  connect(aCancel_, &QAction::triggered, this, &TChildFormCallsInfo::Cancel);
  connect(aPrintPreview_, &QAction::triggered, this, &TChildFormCallsInfo::PrintPreview);
  connect(aExportTXT_, &QAction::triggered, this, &TChildFormCallsInfo::ExportText);
  connect(aExportPDF_, &QAction::triggered, this, &TChildFormCallsInfo::ExportPdf);
  connect(aExportCSV_, &QAction::triggered, this, &TChildFormCallsInfo::ExportCsv);
  connect(aExportXLSX_, &QAction::triggered, this, &TChildFormCallsInfo::ExportExcel);
  BuildModes();
  // Sets the first enabled states: Refresh depends on `ControlsCanRefresh`, and the exports stay
  // off until there are rows.
  UpdateActions();
}

// Builds the preset list, the report type buttons, the traffic options and the sort, group and sum
// setup editors.
QWidget* TChildFormCallsInfo::BuildReportPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(tr("Select a report type:"), page));
  reports_ = new QListWidget(page);
  reports_->setObjectName("lbReports");
  reports_->setMaximumHeight(90);
  layout->addWidget(reports_);
  // Activating or clicking a preset name loads the file with that name from `presetFolder_`;
  // `LoadPreset` does nothing while a request is running.
  connect(reports_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    LoadPreset(PresetPath(presetFolder_, item->text().toStdString()));
  });
  connect(reports_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    LoadPreset(PresetPath(presetFolder_, item->text().toStdString()));
  });
  auto* typeBox = new QGroupBox(tr("Report type"), page);
  typeBox->setObjectName("rgReportType");
  auto* typeLayout = new QVBoxLayout(typeBox);
  rgReportType_ = new QButtonGroup(page);
  const QString names[] = {tr("&A Display separate calls"), tr("&Z Display totals only"), tr("Inconsistencies"),
                           tr("&T Traffic")};
  const TReportType types[] = {TReportType::kDetails, TReportType::kTotals, TReportType::kInconsistencies,
                               TReportType::kTraffic};
  // Each button's id is its `TReportType` value, so `idClicked` converts straight to a type and
  // `SetReportType` finds the button with `button(type)`.
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(names[i], typeBox);
    rgReportType_->addButton(button, static_cast<int>(types[i]));
    typeLayout->addWidget(button);
  }
  layout->addWidget(typeBox);

  // Visible only for traffic reports; `UpdateConfigurationActions` switches it.
  auto* trafficBox = new QGroupBox(tr("Traffic"), page);
  trafficBox->setObjectName("TrafficOptions");
  trafficBox_ = trafficBox;
  auto* trafficLayout = new QVBoxLayout(trafficBox);
  trafficPeriod_ = new QComboBox(trafficBox);
  trafficPeriod_->setObjectName("cbTrafficPeriod");
  trafficPeriod_->addItem(tr("Each hour"), static_cast<int>(TTrafficPeriod::kHour));
  trafficPeriod_->addItem(tr("Each day"), static_cast<int>(TTrafficPeriod::kDay));
  trafficPeriod_->addItem(tr("Hours of the day, over all days"), static_cast<int>(TTrafficPeriod::kHourOfDay));
  trafficLayout->addWidget(new QLabel(tr("Periods:"), trafficBox));
  trafficLayout->addWidget(trafficPeriod_);
  trafficByTrunk_ = new QCheckBox(tr("Per trunk"), trafficBox);
  trafficByTrunk_->setObjectName("cbTrafficByTrunk");
  trafficLayout->addWidget(trafficByTrunk_);
  layout->addWidget(trafficBox);
  connect(rgReportType_, &QButtonGroup::idClicked, this,
          [this](int id) { SetReportType(static_cast<TReportType>(id)); });

  auto* setup = new QGroupBox(tr("Sort and group"), page);
  setup->setObjectName("SortGroup");
  auto* grid = new QGridLayout(setup);
  available_ = new QListWidget(setup);
  available_->setObjectName("lbAvailable");
  sortBy_ = new QListWidget(setup);
  sortBy_->setObjectName("lbSortBy");
  groupBy_ = new QListWidget(setup);
  groupBy_->setObjectName("lbGroupBy");
  sumBy_ = new QListWidget(setup);
  sumBy_->setObjectName("clbSumBy");
  // Rows follow the order of `SumByNames`, and a row's index is the index passed to `SetSumBy` and
  // `SumBy`.
  for (std::string_view name : TSortGroupSetup::SumByNames()) {
    auto* item = new QListWidgetItem(ui::ReportText(name), sumBy_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  for (QListWidget* list : {available_, sortBy_, groupBy_, sumBy_}) list->setMinimumHeight(70);
  grid->addWidget(new QLabel(tr("Available criteria:")), 0, 0);
  grid->addWidget(available_, 1, 0, 3, 1);
  grid->addWidget(new QLabel(tr("Sort by:")), 0, 2);
  grid->addWidget(sortBy_, 1, 2);
  grid->addWidget(new QLabel(tr("Group by:")), 2, 2);
  grid->addWidget(groupBy_, 3, 2);
  grid->addWidget(new QLabel(tr("Sum by:")), 4, 0);
  grid->addWidget(sumBy_, 5, 0, 1, 3);
  auto* buttons = new QVBoxLayout;
  // Each button carries an operation on the current setup plus the list whose current item names
  // the column to act on. The lambda captures `buttons` and `setup` by reference and is used only
  // during this method.
  auto button = [&](const char* name, const QString& text, const QString& hint, auto handler) {
    auto* b = new QPushButton(text, setup);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setMaximumWidth(36);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
  };
  // ">" adds from the available list, "<" removes from the sort list, "v" groups by the selected
  // sort column, and "^" stops grouping by the selected group column.
  button("btnAddSort", ">", tr("Add available criterion."),
         [this] { SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.AddSort(c); }, available_); });
  button("btnRemoveSort", "<", tr("Remove selected criterion."),
         [this] { SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.RemoveSort(c); }, sortBy_); });
  button("btnAddGroup", "v", tr("Group by the selected criterion."),
         [this] { SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.AddGroup(c); }, sortBy_); });
  button("btnRemoveGroup", "^", tr("Stop grouping by the selected criterion."),
         [this] { SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.RemoveGroup(c); }, groupBy_); });
  button("btnUp", "+", tr("Increase priority."), [this] {
    // "+" and "-" act on the group list only when it has both focus and a current item; otherwise
    // they act on the sort list.
    QListWidget* list = groupBy_->currentItem() && groupBy_->hasFocus() ? groupBy_ : sortBy_;
    SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.MoveUp(c); }, list);
  });
  button("btnDown", "-", tr("Decrease priority."), [this] {
    QListWidget* list = groupBy_->currentItem() && groupBy_->hasFocus() ? groupBy_ : sortBy_;
    SetupMove([](TSortGroupSetup& s, std::string_view c) { return s.MoveDown(c); }, list);
  });
  buttons->addStretch();
  grid->addLayout(buttons, 1, 1, 3, 1);
  layout->addWidget(setup, 1);
  // A changed sum-by check updates `totals_`. `FillSetupLists` then redraws the lists and blocks
  // `sumBy_`'s signals while resetting the checks, so this handler is not called again.
  connect(sumBy_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    totals_.SetSumBy(sumBy_->row(item), item->checkState() == Qt::Checked);
    FillSetupLists();
  });
  return page;
}

// Reads the column name stored in the current item's `UserRole` and applies `move` to the setup of
// the current report type. The lists are redrawn only when `move` reports a change. Afterwards
// whichever list now holds the column selects it. For example, ">" on a column in the available
// list moves it to the sort list, and it is selected there, so "v" can group by it next.
void TChildFormCallsInfo::SetupMove(const std::function<bool(TSortGroupSetup&, std::string_view)>& move,
                                    QListWidget* from) {
  QListWidgetItem* item = from->currentItem();
  if (!item) return;
  const std::string column = item->data(Qt::UserRole).toString().toStdString();
  if (move(CurrentSetup(), column)) FillSetupLists();
  for (QListWidget* list : {available_, sortBy_, groupBy_}) {
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->data(Qt::UserRole).toString().toStdString() == column) list->setCurrentRow(i);
    }
  }
}

// The preset folder is also where report list clicks and the configuration file dialogs look.
void TChildFormCallsInfo::SetPresetFolder(std::filesystem::path folder) {
  presetFolder_ = std::move(folder);
  FillPresetList();
}

// Losing administrator rights closes an open archiver panel, because only administrators may have
// it.
void TChildFormCallsInfo::SetAdministrator(bool administrator) {
  administrator_ = administrator;
  UpdateConfigurationActions();
  if (!administrator_) SetArchiverMode(false);
  UpdateArchiverAction();
}

// The archiver panel is built on a reference to `*adm_`, so it is closed before `adm_` is
// replaced.
void TChildFormCallsInfo::SetArchives(archive::TADM* adm, std::function<bool()> isReporter) {
  SetArchiverMode(false);
  adm_ = adm;
  isReporter_ = std::move(isReporter);
  UpdateArchiverAction();
}

void TChildFormCallsInfo::UpdateArchiverAction() {
  // Called before `Build` has created the action, for example through `UpdateActions`.
  if (!aArchiver_) return;
  // Archiving exactly the report's calls: administrators, separate calls, a report that can refresh.
  aArchiver_->setVisible(adm_ && administrator_);
  // The action stays enabled while the panel is open so it can be closed; opening it requires an
  // idle window, a refreshable selection and separate calls.
  aArchiver_->setEnabled(archiver_ || (!busy_ && ControlsCanRefresh() && type_ == TReportType::kDetails));
  aArchiver_->setChecked(archiver_ != nullptr);
  // The panel can create an archive only when a refresh could run now, because creating refreshes
  // first.
  if (archiver_) archiver_->SetCanCreate(!busy_ && ControlsCanRefresh());
}

// Opens or closes the archiver panel and returns whether archiver mode is on afterwards. Asking
// for the current state changes nothing and returns it. Closing removes the panel's toolbar action
// and tab, restores the caption and the report type buttons, and falls back from archiver mode to
// advanced mode. Opening is refused without archives, administrator rights or the separate calls
// type, or while busy outside opening. It is also refused when the user cancels the question.
bool TChildFormCallsInfo::SetArchiverMode(bool on, bool ask) {
  if (on == (archiver_ != nullptr)) return on;
  if (!on) {
    if (QToolBar* toolbar = findChild<QToolBar*>("ToolBar")) toolbar->removeAction(archiver_->CreateAction());
    pages_->removeTab(pages_->indexOf(archiver_));
    archiver_->deleteLater();
    archiver_ = nullptr;
    archiveAfterRefresh_ = false;
    setWindowTitle(captionBeforeArchiver_);
    for (QAbstractButton* button : rgReportType_->buttons()) button->setEnabled(true);
    UpdateArchiverAction();
    if (mode_ == TReportMode::kArchiver) {
      mode_ = TReportMode::kAdvanced;
      ShowFace();
    }
    return false;
  }
  // While opening, the saved mode comes back without the question.
  if (opening_) ask = false;
  if (!adm_ || !administrator_ || type_ != TReportType::kDetails || (busy_ && !opening_)) {
    UpdateArchiverAction();
    return false;
  }
  if (ask && !questions_.OkCancel(tr("From here you can archive precisely the data in the report.\r\n"
                                     "This should rarely be necessary. You are encouraged\r\n"
                                     "to use the standard archiver instead (menu Database->Archives)")
                                      .toStdString(),
                                  true)) {
    UpdateArchiverAction();
    return false;
  }
  // The panel is bound to the advanced filters: simple choices go there first.
  if (mode_ == TReportMode::kSimple) SimpleToAdvanced();
  else if (!opening_) ReadControls();
  archiver_ = new archive::TFrameArchiverSetup(
      archive::TArchiverLinks{*adm_, filters_, database_, questions_, isReporter_, formats_.dateTime}, pages_);
  archiver_->SetCreateRequest([this] { ArchiveAfterRefresh(); });
  pages_->insertTab(0, archiver_, tr("Archiver"));
  pages_->setCurrentIndex(0);
  if (QToolBar* toolbar = findChild<QToolBar*>("ToolBar")) toolbar->addAction(archiver_->CreateAction());
  // Saved after the tab is added but before the caption changes, so closing can restore the
  // caption shown before archiver mode.
  captionBeforeArchiver_ = windowTitle();
  setWindowTitle(tr("Calls Report Archiver"));
  // The archiver works on separate calls only.
  for (QAbstractButton* button : rgReportType_->buttons()) button->setEnabled(false);
  mode_ = TReportMode::kArchiver;
  advancedShown_ = true;  // the filter pages are on show with the panel
  ShowFace();
  UpdateArchiverAction();
  return true;
}

// Sets the flag, then refreshes; the `Finished` handler in the constructor creates the archive
// once the refresh ends.
void TChildFormCallsInfo::ArchiveAfterRefresh() {
  // The report is refreshed first, so the archive holds the calls the grid shows.
  if (!archiver_ || busy_ || runtime::BusyDepth() > 0) return;
  archiveAfterRefresh_ = true;
  Refresh();
  // If `Refresh` did not start a request, the flag is cleared so a later, unrelated refresh does
  // not archive.
  if (!busy_) archiveAfterRefresh_ = false;
}

// Presets apply only in generator mode to separate calls and totals; traffic and inconsistency
// reports show their own option boxes instead of the sort and group setup. Each optional widget is
// checked for null before use.
void TChildFormCallsInfo::UpdateConfigurationActions() {
  const bool presets =
      mode_ == TReportMode::kGenerator && type_ != TReportType::kInconsistencies && type_ != TReportType::kTraffic;
  aLoadConfiguration_->setVisible(administrator_ && presets);
  aSaveConfiguration_->setVisible(administrator_ && presets);
  if (presetSeparator_) presetSeparator_->setVisible(administrator_ && presets);
  if (setupBox_) setupBox_->setVisible(type_ != TReportType::kInconsistencies && type_ != TReportType::kTraffic);
  if (trafficBox_) trafficBox_->setVisible(type_ == TReportType::kTraffic);
  if (inconsistencyBox_) inconsistencyBox_->setVisible(type_ == TReportType::kInconsistencies);
}

namespace {
// Fields in order: dialog title, filter, starting folder, an empty default file name, and the
// default extension.
runtime::TFileQuestion ConfigurationQuestion(const char* title, const std::filesystem::path& folder) {
  return {title, "Dialtrove report configuration (*.rpc)|*.rpc", folder.string(), "", "rpc"};
}
}  // namespace

// Asks for a configuration file and loads it. The list keeps a preset selected only when the
// chosen file is that same preset in `presetFolder_`; otherwise the selection is cleared, so
// `ReportName` falls back to the report kind.
void TChildFormCallsInfo::LoadConfiguration() {
  if (!administrator_ || busy_) return;
  const auto chosen = questions_.OpenFile(ConfigurationQuestion("Load report configuration", presetFolder_), std::nullopt);
  if (!chosen || chosen->empty()) return;
  const std::filesystem::path file(*chosen);
  // The list shows the preset only when the file is that preset.
  std::error_code error;
  const bool listed = !presetFolder_.empty() &&
                      std::filesystem::equivalent(file, PresetPath(presetFolder_, file.stem().string()), error);
  reports_->clearSelection();
  reports_->setCurrentItem(nullptr);
  if (listed) {
    const auto items = reports_->findItems(QString::fromStdString(file.stem().string()), Qt::MatchExactly);
    if (!items.isEmpty()) reports_->setCurrentItem(items.front());
  }
  LoadPreset(file);
}

// Saves the current layout to a chosen file, adding the preset extension when the name has none. A
// write failure is shown as an error; on success the preset list is refilled so a file saved into
// the preset folder shows up at once.
void TChildFormCallsInfo::SaveConfiguration() {
  if (!administrator_ || mode_ != TReportMode::kGenerator || type_ == TReportType::kInconsistencies) return;
  const auto chosen = questions_.SaveFile(ConfigurationQuestion("Save report configuration", presetFolder_), std::nullopt);
  if (!chosen || chosen->empty()) return;
  std::filesystem::path file(*chosen);
  if (!file.has_extension()) file += kPresetExtension;
  try {
    SavePresetFile(file, CurrentLayout());
  } catch (const std::exception& failure) {
    questions_.Error(failure.what());
    return;
  }
  FillPresetList();
  ConfirmSaved(true, file.string());
}

// With no preset folder both lists end up empty; the simple mode frame, when present, gets the
// same names as the list.
void TChildFormCallsInfo::FillPresetList() {
  reports_->clear();
  const std::vector<std::string> names = presetFolder_.empty() ? std::vector<std::string>() : PresetNames(presetFolder_);
  for (const std::string& name : names) reports_->addItem(QString::fromStdString(name));
  if (simple_) simple_->SetReports(names);
}

// Starts from the setups and stored column layouts. When the grid shows a details or totals
// report, the grid's current column layout replaces the stored one for that kind, so column
// changes made in the grid are saved too.
TReportLayoutSetup TChildFormCallsInfo::CurrentLayout() const {
  TReportLayoutSetup layout;
  layout.details = details_;
  layout.totals = totals_;
  if (!detailsColumns_.empty()) layout.detailsColumns = detailsColumns_;
  if (!totalsColumns_.empty()) layout.totalsColumns = totalsColumns_;
  // What the grid shows now is the latest word on its report's columns.
  if (grid_->Model().columnCount() > 0 && shownType_ != TReportType::kInconsistencies &&
      shownType_ != TReportType::kTraffic) {
    std::vector<TColumnInfo>& shown = shownType_ == TReportType::kTotals ? layout.totalsColumns : layout.detailsColumns;
    shown = grid_->DisplayColumns();
  }
  return layout;
}

// Refused while busy. `LoadPresetFile` works on a copy of the current layout, and nothing here
// changes when it reports failure. On success the setups and column layouts are taken over, and
// the old rows are dropped together with any reply still pending for them.
bool TChildFormCallsInfo::LoadPreset(const std::filesystem::path& file) {
  if (busy_) return false;
  TReportLayoutSetup layout = CurrentLayout();
  if (!LoadPresetFile(file, layout, unexpected_)) return false;
  details_ = layout.details;
  totals_ = layout.totals;
  detailsColumns_ = layout.detailsColumns;
  totalsColumns_ = layout.totalsColumns;
  FillSetupLists();
  // The shown rows were laid out the old way; they go until the next refresh.
  ++generation_;
  grid_->Model().Clear();
  queryTotals_.reset();
  UpdateTotals();
  UpdateActions();
  // Bit 2 of the auto refresh setting refreshes after a preset is loaded.
  if (autoRefresh_ & 2) Refresh();
  return true;
}

// Redraws the three setup lists for the current report type. Each item shows the column's caption,
// or the raw name when `FindColumn` does not know it, and keeps the name in `UserRole` for
// `SetupMove` and the sort buttons. The sum-by checks always come from `totals_` and can be edited
// only for totals.
void TChildFormCallsInfo::FillSetupLists() {
  const TSortGroupSetup& setup = CurrentSetup();
  auto fill = [](QListWidget* list, const std::vector<std::string>& columns) {
    list->clear();
    for (const std::string& name : columns) {
      const TColumnInfo* column = FindColumn(name);
      auto* item = new QListWidgetItem(column ? ui::ReportText(column->caption) : QString::fromStdString(name), list);
      item->setData(Qt::UserRole, QString::fromStdString(name));
    }
  };
  fill(available_, setup.Available());
  fill(sortBy_, setup.SortBy());
  fill(groupBy_, setup.GroupBy());
  const QSignalBlocker blocker(sumBy_);
  for (int i = 0; i < sumBy_->count(); ++i) {
    sumBy_->item(i)->setCheckState(totals_.SumBy(i) ? Qt::Checked : Qt::Unchecked);
  }
  sumBy_->setEnabled(type_ == TReportType::kTotals);
}

QWidget* TChildFormCallsInfo::BuildIntervalPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  from_ = new QDateTimeEdit(page);
  from_->setObjectName("dtpFrom");
  to_ = new QDateTimeEdit(page);
  to_->setObjectName("dtpTo");
  for (QDateTimeEdit* edit : {from_, to_}) {
    edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    edit->setCalendarPopup(true);
  }
  ludedtInterval_ = new ui::TLUDEdit(page);
  ludedtInterval_->setObjectName("ludedtInterval");
  ludedtInterval_->SetScale(TScaleKind::kTimeSpan);
  // The span editor moves over positions from 0 to `kMaxSpanPosition`; `TDateTimeSelect` turns a
  // position into a span.
  ludedtInterval_->SetRange(0, TDateTimeSelect::kMaxSpanPosition);
  // The checked button marks the field computed from the other two.
  rgResult_ = new QButtonGroup(page);
  const QString captions[] = {tr("From:"), tr("Span:"), tr("To:")};
  QWidget* fields[] = {from_, ludedtInterval_, to_};
  // The row index is both the button's id and the mode passed to `SetMode`, and `ShowInterval`
  // checks the button whose id equals `Mode()`.
  for (int row = 0; row < 3; ++row) {
    auto* computed = new QRadioButton(page);
    computed->setObjectName(QString("rgResult_%1").arg(row));
    computed->setToolTip(tr("Computed from the other two."));
    rgResult_->addButton(computed, row);
    grid->addWidget(computed, row, 0);
    grid->addWidget(new QLabel(captions[row], page), row, 1);
    grid->addWidget(fields[row], row, 2);
  }
  grid->setColumnStretch(2, 1);
  startOrEnd_ = new QComboBox(page);
  startOrEnd_->setObjectName("rgStartOrEnd");
  startOrEnd_->addItems({tr("Start date/time."), tr("End date/time.")});
  grid->addWidget(new QLabel(tr("Apply interval to"), page), 3, 1);
  grid->addWidget(startOrEnd_, 3, 2);
  layout->addLayout(grid);
  layout->addStretch(1);

  // Each edit updates `filters_.FrameDateTime`, which recomputes the computed field, and
  // `ShowInterval` writes the result back to the three editors.
  connect(from_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
    filters_.FrameDateTime.SetFrom(FromQDateTime(value));
    ShowInterval();
  });
  connect(to_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
    filters_.FrameDateTime.SetTo(FromQDateTime(value));
    ShowInterval();
  });
  connect(ludedtInterval_, &ui::TLUDEdit::positionChanged, this, [this](int position) {
    filters_.FrameDateTime.SetSpanPosition(position);
    ShowInterval();
  });
  connect(rgResult_, &QButtonGroup::idClicked, this, [this](int mode) {
    filters_.FrameDateTime.SetMode(mode);
    ShowInterval();
  });
  return page;
}

// Copies the interval to the editors. The signal blockers keep these setters from firing the
// handlers in `BuildIntervalPage`, which would feed the values back into the filter. The field
// chosen as computed is disabled, so only the other two can be typed.
void TChildFormCallsInfo::ShowInterval() {
  const TDateTimeSelect& interval = filters_.FrameDateTime;
  const QSignalBlocker blockFrom(from_), blockTo(to_), blockSpan(ludedtInterval_);
  from_->setDateTime(ToQDateTime(interval.From()));
  to_->setDateTime(ToQDateTime(interval.To()));
  ludedtInterval_->SetPosition(interval.SpanPosition());
  if (QAbstractButton* button = rgResult_->button(interval.Mode())) button->setChecked(true);
  from_->setEnabled(interval.Mode() != TDateTimeSelect::kComputeFrom);
  ludedtInterval_->setEnabled(interval.Mode() != TDateTimeSelect::kComputeSpan);
  to_->setEnabled(interval.Mode() != TDateTimeSelect::kComputeTo);
}

// Builds one code selection page. Each list item's text joins code, name and group, and its
// `UserRole` holds the bare code that `WriteControls`, `ReadControls` and `ControlsCanRefresh`
// match on. The created widgets are returned to the caller through the reference parameters.
QWidget* TChildFormCallsInfo::BuildCodesPage(TExtsCodesSelect& select, QCheckBox*& on, QCheckBox*& includeNull,
                                             QListWidget*& list, const QStringList& captions) {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  on = new QCheckBox(tr("Filter on"), page);
  includeNull = new QCheckBox(tr("Include null."), page);
  auto* top = new QHBoxLayout;
  top->addWidget(on);
  top->addWidget(includeNull);
  layout->addLayout(top);
  auto* header = new QLabel(captions.join("  |  "), page);
  layout->addWidget(header);
  list = new QListWidget(page);
  list->setObjectName("ListView");
  for (const TExtsCodesSelect::TRow& row : select.Rows()) {
    auto* item = new QListWidgetItem(QString::fromStdString(row.code + "  " + row.name + "  (" + row.group + ")"), list);
    item->setData(Qt::UserRole, QString::fromStdString(row.code));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list, 1);
  auto* buttons = new QHBoxLayout;
  auto* all = new QPushButton(tr("Select All"), page);
  auto* none = new QPushButton(tr("Select None"), page);
  buttons->addWidget(all);
  buttons->addWidget(none);
  layout->addLayout(buttons);
  // The lambda keeps its own copy of the list pointer rather than a reference to the caller's
  // member, so it does not depend on that reference.
  QListWidget* target = list;
  // Setting each check emits `itemChanged`, which `Build` connects to `UpdateActions`, so Refresh
  // follows "Select All" and "Select None".
  auto setAll = [target](bool checked) {
    for (int i = 0; i < target->count(); ++i) target->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  };
  connect(all, &QPushButton::clicked, this, [setAll] { setAll(true); });
  connect(none, &QPushButton::clicked, this, [setAll] { setAll(false); });
  return page;
}

// One box per list filter; `lists_` keeps the same order, and each entry points to the filter its
// controls edit.
QWidget* TChildFormCallsInfo::BuildListsPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  struct {
    TListChoice* list;
    QString caption;
  } entries[] = {{&filters_.FramePhonePrefix, tr("Phone prefix:")},
                 {&filters_.FrameCallType, tr("Call Type ID:")},
                 {&filters_.FrameCircuit, tr("Circuit:")},
                 {&filters_.FrameTrunk, tr("Trunk:")}};
  for (const auto& entry : entries) {
    auto* box = new QGroupBox(entry.caption, page);
    auto* boxLayout = new QGridLayout(box);
    TListControls controls{entry.list, new QCheckBox(tr("Filter on"), box), new QCheckBox(tr("Include null."), box),
                           new QLineEdit(box)};
    controls.values->setPlaceholderText(tr("values separated by commas"));
    boxLayout->addWidget(controls.on, 0, 0);
    boxLayout->addWidget(controls.includeNull, 0, 1);
    boxLayout->addWidget(controls.values, 1, 0, 1, 2);
    layout->addWidget(box);
    lists_.push_back(controls);
  }
  layout->addStretch();
  return page;
}

// One box per quantity limit, with controls for single calls and for totals. The call count entry
// has no single-call text, so its single controls are hidden and its main checkbox takes the
// totals caption.
QWidget* TChildFormCallsInfo::BuildQuantitiesPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  struct {
    TQuantityDoubleLimit* filter;
    QString single, totals;
  } entries[] = {{&filters_.FrameCharge, tr(" Single calls must be charged: "), tr(" Total charge must be: ")},
                 {&filters_.FrameDuration, tr(" Duration of single calls must be: "), tr(" Total duration must be: ")},
                 {&filters_.FramePulses, tr("Pulses of single calls must be: "), tr(" Total pulses must be: ")},
                 {&filters_.FrameCallCount, QString(), tr(" Call count must be: ")}};
  for (const auto& entry : entries) {
    auto* box = new QGroupBox(page);
    auto* grid = new QGridLayout(box);
    // Stepped editors: one click is a small step for small values and a
    // large one for large values; a display text or a position may be typed.
    const TScaleKind scale = entry.filter->Single().Kind();
    auto stepped = [&](const char* name) {
      auto* edit = new ui::TLUDEdit(box);
      edit->setObjectName(QString(name) + entry.filter->Column().c_str());
      edit->SetScale(scale);
      // The range is symmetric, so the editors can hold negative positions as well as positive
      // ones.
      edit->SetRange(-TQuantityLimit::kMaxPosition, TQuantityLimit::kMaxPosition);
      // A text the editor cannot convert sets `conversionError_`, which `ReadControls` checks
      // after asking each editor for its value.
      edit->OnConversionError = [this](const QString&) { conversionError_ = true; };
      edit->setMinimumWidth(75);
      return edit;
    };
    TLimitControls c{entry.filter, new QCheckBox(entry.single.isEmpty() ? entry.totals.trimmed() : entry.single.trimmed(), box),
                     ModeCombo(box), ModeCombo(box), stepped("ludValue1_"), stepped("ludValue2_"),
                     stepped("ludTotals1_"), stepped("ludTotals2_"), new QCheckBox(tr("Include null."), box),
                     new QCheckBox(tr("Include null."), box)};
    // Mode and the two values on one line, "Include null." below them: the
    // page is narrow and the values need room for texts such as 1h,30m.
    grid->addWidget(c.on, 0, 0, 1, 3);
    if (!entry.single.isEmpty()) {
      grid->addWidget(c.mode, 1, 0);
      grid->addWidget(c.value1, 1, 1);
      grid->addWidget(c.value2, 1, 2);
      grid->addWidget(c.includeNull, 2, 0, 1, 3);
      grid->addWidget(new QLabel(entry.totals.trimmed(), box), 3, 0, 1, 3);
    } else {
      // For the call count only the totals controls remain visible.
      for (QWidget* w : std::initializer_list<QWidget*>{c.mode, c.value1, c.value2, c.includeNull}) w->hide();
    }
    grid->addWidget(c.totalsMode, 4, 0);
    grid->addWidget(c.totals1, 4, 1);
    grid->addWidget(c.totals2, 4, 2);
    grid->addWidget(c.totalsNull, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // The call count total has no "Include null." choice.
    if (entry.filter == &filters_.FrameCallCount) c.totalsNull->hide();
    // Only the charge limit can choose which charge figure it applies to.
    if (entry.filter == &filters_.FrameCharge) {
      chargeField_ = new QComboBox(box);
      chargeField_->setObjectName("rgChargeField");
      chargeField_->addItems({tr("Raw charge"), tr("VAT"), tr("Charge")});
      grid->addWidget(new QLabel(tr("Apply filter to:"), box), 6, 0);
      grid->addWidget(chargeField_, 6, 1, 1, 2);
    }
    layout->addWidget(box);
    limits_.push_back(c);
  }
  layout->addStretch();
  return page;
}

QWidget* TChildFormCallsInfo::BuildInconsistencyPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  equal_ = new QComboBox(page);
  different_ = new QComboBox(page);
  for (int i = 0; i < 4; ++i) {
    if (i < 3) equal_->addItem(ui::ReportText(TInconsistencyOptions::NameOf(i)));
    different_->addItem(ui::ReportText(TInconsistencyOptions::NameOf(i)));
  }
  inconsistencyNull_ = new QCheckBox(tr("that have no value in\nthe equality column."), page);
  overlap_ = new QSpinBox(page);
  overlap_->setRange(-32400, 32400);
  overlap_->setSuffix(tr(" s"));
  overlap_->setToolTip(tr("The lower the value the more calls will be found."));
  form->addRow(new QLabel(tr("Find overlaping calls with"), page));
  form->addRow(tr(" equal: "), equal_);
  form->addRow(tr(" different: "), different_);
  form->addRow(tr("Find overlapping calls"), inconsistencyNull_);
  form->addRow(tr("Minimum overlap:"), overlap_);
  form->addRow(new QLabel(tr("* Values can be negative."), page));
  return page;
}

// The font button edits `printOptions_.font` directly. Title and checkbox values reach
// `printOptions_` only in `ReadControls`.
QWidget* TChildFormCallsInfo::BuildPrintingPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* box = new QGroupBox(tr(" Printing options "), page);
  box->setObjectName("TFramePrintOptions");
  auto* form = new QFormLayout(box);
  customTitle_ = new QLineEdit(box);
  customTitle_->setObjectName("lbledtCustomTitle");
  firstPageTitle_ = new QCheckBox(tr("Show title on first page only"), box);
  firstPageTitle_->setObjectName("cbFirstPageTitle");
  pageNumbers_ = new QCheckBox(tr("Show page numbers"), box);
  pageNumbers_->setObjectName("cbPageNumbers");
  auto* font = new QPushButton(tr("Font"), box);
  form->addRow(tr("Custom title:"), customTitle_);
  form->addRow(firstPageTitle_);
  form->addRow(pageNumbers_);
  form->addRow(font);
  layout->addWidget(box);
  layout->addStretch();
  connect(font, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, printOptions_.font, this);
    if (ok) printOptions_.font = chosen;
  });
  return page;
}

// Copies the print options and every filter into the controls; `ReadControls` is its reverse.
void TChildFormCallsInfo::WriteControls() {
  customTitle_->setText(printOptions_.customTitle);
  firstPageTitle_->setChecked(printOptions_.firstPageTitle);
  pageNumbers_->setChecked(printOptions_.pageNumbers);
  ShowInterval();
  startOrEnd_->setCurrentIndex(filters_.FrameDateTime.ApplyTo());
  // Checks are matched by code, so rows missing from the list are skipped and list items without a
  // row keep their check; every item is compared with every row.
  auto codes = [](const TExtsCodesSelect& select, QCheckBox* on, QCheckBox* includeNull, QListWidget* list) {
    on->setChecked(select.On());
    includeNull->setChecked(select.IncludeNull());
    for (int i = 0; i < list->count(); ++i) {
      const std::string code = list->item(i)->data(Qt::UserRole).toString().toStdString();
      for (const auto& row : select.Rows()) {
        if (row.code == code) list->item(i)->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
      }
    }
  };
  codes(filters_.FrameExtensions, extOn_, extNull_, extList_);
  codes(filters_.FramePinCodes, pinOn_, pinNull_, pinList_);
  for (TListControls& c : lists_) {
    c.on->setChecked(c.list->On());
    c.includeNull->setChecked(c.list->IncludeNull());
    // The checked values are written back as one comma-separated text, the form `ReadControls`
    // passes to `Add`.
    c.values->setText(QString::fromStdString(JoinCommaText(c.list->CheckedValues())));
  }
  for (TLimitControls& c : limits_) {
    c.on->setChecked(c.filter->On());
    c.mode->setCurrentIndex(c.filter->Single().Mode());
    c.value1->SetValue(c.filter->Single().Value1());
    c.value2->SetValue(c.filter->Single().Value2());
    c.includeNull->setChecked(c.filter->Single().IncludeNull());
    c.totalsMode->setCurrentIndex(c.filter->FrameTotals().Mode());
    c.totals1->SetValue(c.filter->FrameTotals().Value1());
    c.totals2->SetValue(c.filter->FrameTotals().Value2());
    c.totalsNull->setChecked(c.filter->FrameTotals().IncludeNull());
  }
  chargeField_->setCurrentIndex(filters_.FrameCharge.ChargeField());
  equal_->setCurrentIndex(filters_.FrameInconsistency.Equal());
  different_->setCurrentIndex(filters_.FrameInconsistency.Different());
  inconsistencyNull_->setChecked(filters_.FrameInconsistency.IncludeNull());
  overlap_->setValue(filters_.FrameInconsistency.MinimumOverlap());
}

// Copies the controls into `printOptions_`, `filters_` and the interval and returns false at the
// first value that cannot be used, after showing an error. Everything read before that point keeps
// its new value.
bool TChildFormCallsInfo::ReadControls() {
  printOptions_.customTitle = customTitle_->text();
  printOptions_.firstPageTitle = firstPageTitle_->isChecked();
  printOptions_.pageNumbers = pageNumbers_->isChecked();
  // The fields as shown, then the span as typed (it may not be confirmed yet)
  // recomputing the computed end.
  TDateTimeSelect& interval = filters_.FrameDateTime;
  interval.SetInterval(FromQDateTime(from_->dateTime()), FromQDateTime(to_->dateTime()));
  // When the span itself is the computed field, the span editor's position is ignored.
  if (interval.Mode() != TDateTimeSelect::kComputeSpan) interval.SetSpanPosition(ludedtInterval_->Position());
  ShowInterval();
  interval.SetApplyTo(startOrEnd_->currentIndex());
  auto codes = [](TExtsCodesSelect& select, QCheckBox* on, QCheckBox* includeNull, QListWidget* list) {
    select.SetOn(on->isChecked());
    select.SetIncludeNull(includeNull->isChecked());
    for (int i = 0; i < list->count(); ++i) {
      select.CheckCode(list->item(i)->data(Qt::UserRole).toString().toStdString(),
                       list->item(i)->checkState() == Qt::Checked);
    }
  };
  codes(filters_.FrameExtensions, extOn_, extNull_, extList_);
  codes(filters_.FramePinCodes, pinOn_, pinNull_, pinList_);
  for (TListControls& c : lists_) {
    // Each list is reset with an empty state before the typed values are added, and then its
    // switches are set again from the checkboxes.
    c.list->LoadState("");
    c.list->SetOn(c.on->isChecked());
    c.list->SetIncludeNull(c.includeNull->isChecked());
    // `Add` returns the entries it refused; only the first is named in the error.
    const std::vector<std::string> refused = c.list->Add(c.values->text().toStdString());
    if (!refused.empty()) {
      questions_.Error(tr("Not a whole number: %1").arg(QString::fromStdString(refused.front())).toStdString());
      return false;
    }
  }
  for (TLimitControls& c : limits_) {
    c.filter->SetOn(c.on->isChecked());
    auto read = [&](TQuantityLimit& limit, QComboBox* mode, ui::TLUDEdit* v1, ui::TLUDEdit* v2,
                    QCheckBox* includeNull) {
      limit.SetMode(mode->currentIndex());
      // The flag is cleared before the first value is converted and checked after each one. Typing
      // "abc" as the first value sets it through `OnConversionError`, so the read stops there.
      conversionError_ = false;
      limit.SetValue1(v1->Value());
      if (conversionError_) return false;
      limit.SetValue2(v2->Value());
      limit.SetIncludeNull(includeNull->isChecked());
      return !conversionError_;
    };
    // The totals values are not read when the single-call values have already failed.
    if (!read(c.filter->Single(), c.mode, c.value1, c.value2, c.includeNull) ||
        !read(c.filter->FrameTotals(), c.totalsMode, c.totals1, c.totals2, c.totalsNull)) {
      questions_.Error(tr("The amount is not a number.").toStdString());
      return false;
    }
  }
  filters_.FrameCharge.SetChargeField(chargeField_->currentIndex());
  filters_.FrameInconsistency.SetEqual(equal_->currentIndex());
  filters_.FrameInconsistency.SetDifferent(different_->currentIndex());
  filters_.FrameInconsistency.SetIncludeNull(inconsistencyNull_->isChecked());
  filters_.FrameInconsistency.SetMinimumOverlap(overlap_->value());
  return true;
}

// Sets the report type and updates the visible options. While the archiver panel is open the type
// is forced back to separate calls.
void TChildFormCallsInfo::SetReportType(TReportType type) {
  if (archiver_ && type != TReportType::kDetails) type = TReportType::kDetails;
  type_ = type;
  filters_.SetReportType(type);
  UpdateConfigurationActions();
  if (QAbstractButton* button = rgReportType_->button(static_cast<int>(type))) button->setChecked(true);
  // Totals get a default sort and grouping only when both their lists are empty, so a setup chosen
  // earlier is kept.
  if (type == TReportType::kTotals && totals_.SortBy().empty() && totals_.GroupBy().empty()) {
    DefaultSortGroup(totals_);
  }
  FillSetupLists();
  // Bit 4 of the auto refresh setting refreshes after the type changes.
  if (autoRefresh_ & 4) Refresh();
}

// `BeginBusy` and `EndBusy` are called only when `busy_` changes, so repeated calls with the same
// value never nest or unbalance the global count. The progress entry in `messages_` follows the
// same rule. `Finished` is emitted on every call with `busy` false, even when the window was not
// busy.
void TChildFormCallsInfo::SetBusy(bool busy, const QString& text) {
  // The watchdog and the archive operations see a running report as busy work.
  if (busy && !busy_) runtime::BeginBusy();
  if (!busy && busy_) runtime::EndBusy();
  busy_ = busy;
  progress_->setVisible(busy);
  statusLabel_->setText(busy ? text : QString());
  if (busy && !progressToken_) progressToken_ = messages_.AddProgress(text.toStdString());
  if (!busy && progressToken_) {
    messages_.RemoveProgress(progressToken_);
    progressToken_ = 0;
  }
  UpdateActions();
  if (!busy) emit Finished();
}

// Checks whether the current controls could match any call. For example, extensions "Filter on"
// checked, "Include null." unchecked and no code checked blocks the refresh, and so does a list
// filter that is on with neither values nor null.
bool TChildFormCallsInfo::ControlsCanRefresh() const {
  // Simple choices always make filters that can match (a refresh maps them first).
  if (mode_ == TReportMode::kSimple) return true;
  // A selection that is on with nothing in it and without null matches nothing.
  auto blocked = [](QCheckBox* on, QCheckBox* includeNull, QListWidget* list) {
    if (!on->isChecked() || includeNull->isChecked()) return false;
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->checkState() == Qt::Checked) return false;
    }
    return true;
  };
  if (blocked(extOn_, extNull_, extList_) || blocked(pinOn_, pinNull_, pinList_)) return false;
  for (const TListControls& c : lists_) {
    if (c.on->isChecked() && !c.includeNull->isChecked() && c.values->text().trimmed().isEmpty()) return false;
  }
  return true;
}

// Refresh needs an idle window and a selection that can match; printing and exports also need
// loaded rows; Cancel is available only while busy.
void TChildFormCallsInfo::UpdateActions() {
  const bool rows = grid_ && !grid_->Model().Table().rows.empty();
  aApply_->setEnabled(!busy_ && ControlsCanRefresh());
  aPrintPreview_->setEnabled(!busy_ && rows);
  aExportTXT_->setEnabled(!busy_ && rows);
  aExportPDF_->setEnabled(!busy_ && rows);
  aExportCSV_->setEnabled(!busy_ && rows);
  aExportXLSX_->setEnabled(!busy_ && rows);
  aCancel_->setEnabled(busy_);
  UpdateArchiverAction();
}

// Starts a new report request. Simple choices are mapped first, then the controls must be usable
// and readable, and `filters_` must agree that a refresh is possible.
void TChildFormCallsInfo::Refresh() {
  if (busy_ || runtime::BusyDepth() > 0) return;
  if (mode_ == TReportMode::kSimple) SimpleToAdvanced();
  if (!ControlsCanRefresh() || !ReadControls()) return;
  if (archiver_) archiver_->UpdateDescriptions();
  FillSetupLists();
  if (!filters_.CanRefresh()) {
    UpdateActions();
    return;
  }
  // The request takes the filters, setups and traffic options as they are now, so later edits in
  // the controls do not reach this query.
  auto request = std::make_shared<TReportRequest>();
  request->filters = filters_;
  request->type = type_;
  request->details = details_;
  request->totals = totals_;
  request->traffic.period = static_cast<TTrafficPeriod>(trafficPeriod_->currentData().toInt());
  request->traffic.byTrunk = trafficByTrunk_->isChecked();
  // The new generation makes every pending reply to an older request stale. The totals, daily
  // values, traffic data and grid of the last report are dropped, and `UpdateChart` then hides the
  // chart.
  ++generation_;
  shownType_ = type_;
  shownTraffic_ = request->traffic;
  queryTotals_.reset();
  days_.reset();
  traffic_.reset();
  grid_->Model().Clear();
  UpdateChart();
  SetBusy(true, "Loading report...");
  QMetaObject::invokeMethod(
      worker_, [w = worker_, request, g = generation_] { w->Open(request, g, kPageRows); }, Qt::QueuedConnection);
}

// Refreshes after the stored calls have changed, but only when a report is on show.
// `refreshTries_` above zero means a retry is already scheduled, so repeated changes cause one
// refresh.
void TChildFormCallsInfo::CallsChanged() {
  if (opening_ || grid_->Model().columnCount() == 0) return;  // nothing on show yet
  if (refreshTries_ > 0) return;                               // one is waiting already
  refreshTries_ = 1;
  QTimer::singleShot(0, this, &TChildFormCallsInfo::RefreshAfterChange);
}

// Retries every 250 ms, up to 240 tries, which is 240 × 250 ms = 60 s; after that it gives up and
// resets the counter so a later change can try again.
void TChildFormCallsInfo::RefreshAfterChange() {
  // The archive operation itself may still hold a busy section; try for a minute.
  if (!busy_ && runtime::BusyDepth() == 0) {
    refreshTries_ = 0;
    Refresh();
  } else if (++refreshTries_ < 240) {
    QTimer::singleShot(250, this, &TChildFormCallsInfo::RefreshAfterChange);
  } else {
    refreshTries_ = 0;
  }
}

// Sets the worker's cancel flag. A pending action that waits for all rows, such as an export, is
// dropped so it does not run on a partial report.
void TChildFormCallsInfo::Cancel() {
  worker_->CancelFlag() = true;
  afterAllRows_ = nullptr;
}

// Shows the first batch of a new report. The search count is queued until after the grid has taken
// the rows. Stored column layouts apply to details and totals only; other kinds use the worker's
// columns as they are. Once the busy state ends, `AfterRows` may start the next fetch for a
// pending action.
void TChildFormCallsInfo::OnOpened(TReportBatchPtr batch) {
  if (batch->generation != generation_) return;
  QTimer::singleShot(0, this, &TChildFormCallsInfo::ShowSearchCount);
  static const std::vector<TColumnInfo> kNone;
  const std::vector<TColumnInfo>& columns = shownType_ == TReportType::kDetails  ? detailsColumns_
                                            : shownType_ == TReportType::kTotals ? totalsColumns_
                                                                                 : kNone;
  traffic_ = batch->traffic;
  grid_->ShowResult(std::move(batch->columns), std::move(batch->rows), batch->atEnd, columns);
  UpdateTotals();
  UpdateChart();
  SetBusy(false);
  AfterRows();
}

// Appends a further batch. `AfterRows` then either runs the pending action or, while rows are
// still missing, asks for the rest.
void TChildFormCallsInfo::OnFetched(TReportBatchPtr batch) {
  if (batch->generation != generation_) return;
  grid_->Model().Append(std::move(batch->rows), batch->atEnd);
  ShowSearchCount();
  UpdateTotals();
  SetBusy(false);
  AfterRows();
}

// Reports the failure and drops any action waiting for all rows. For the inconsistency build error
// the grid and the busy state are left as they are; any other failure clears the grid and ends the
// busy state.
void TChildFormCallsInfo::OnFailed(int generation, QString text, QString message) {
  if (generation != generation_) return;
  messages_.UnexpectedCondition(text.toStdString() + "\n" + message.toStdString());
  afterAllRows_ = nullptr;
  if (text != "Error building inconsistencies.") {
    grid_->Model().Clear();
    SetBusy(false);
  }
}

// Writes the totals line. Traffic reports use their own sums, and "none" appears when `busyHour`
// is below 0. A completed inconsistency report with no rows says so. Separate calls show
// "counting..." until the query's totals arrive or every row is read. Otherwise the query's totals
// are used when present, else the loaded rows are summed, with a note while more rows remain.
void TChildFormCallsInfo::UpdateTotals() {
  if (shownType_ == TReportType::kTraffic) {
    if (!traffic_) {
      totalsLabel_->clear();
      return;
    }
    const TTrafficRow& sums = traffic_->totals;
    const QString busy =
        traffic_->busyHour < 0
            ? tr("none")
            : tr("%1 (%2 Erl)")
                  .arg(QString::fromStdString(TrafficPeriodText(TTrafficPeriod::kHourOfDay, traffic_->busyHour)))
                  .arg(QString::fromStdString(FormatDecimal(RoundErlang(traffic_->busyHourErlang))));
    totalsLabel_->setText(tr("Totals: %1 calls;  %2;  %3 Erl;  peak %4;  busy hour %5")
                              .arg(sums.calls)
                              .arg(QString::fromStdString(FormatDuration(formats_.timeSpan, sums.duration)))
                              .arg(QString::fromStdString(FormatDecimal(RoundErlang(sums.Erlang()))))
                              .arg(sums.peak)
                              .arg(busy));
    return;
  }
  if (shownType_ == TReportType::kInconsistencies && grid_->Model().columnCount() > 0 && grid_->Model().AtEnd() &&
      grid_->Model().Table().rows.empty()) {
    totalsLabel_->setText(tr("No overlapping calls."));
    return;
  }
  TTotals totals;
  if (shownType_ == TReportType::kDetails && !grid_->Model().AtEnd() && !queryTotals_) {
    totalsLabel_->setText(tr("Totals: counting..."));
    return;
  }
  if (queryTotals_) {
    totals = *queryTotals_;
  } else {
    const TReportTable& table = grid_->Model().Table();
    for (const TRow& row : table.rows) totals.Add(RowTotals(table, row, shownType_));
  }
  totalsLabel_->setText(ui::TotalsLine(TotalsText(totals)) +
                        (grid_->Model().AtEnd() ? QString() : tr("  (more rows as you scroll)")));
}

// Picks the chart for the shown report: the traffic chart, the chosen total for a complete totals
// report, or the daily chart for separate calls. With none of these the panel hides.
void TChildFormCallsInfo::UpdateChart() {
  QChart* chart = nullptr;
  if (shownType_ == TReportType::kTraffic && traffic_) {
    chart = ui::TrafficChart(*traffic_);
  } else if (shownType_ == TReportType::kTotals && grid_->Model().columnCount() > 0 && grid_->Model().AtEnd()) {
    chart = ui::TotalsChart(grid_->Model().Table(), chartTotal_->currentData().toString().toStdString());
  } else if (shownType_ == TReportType::kDetails && days_ && !days_->empty()) {
    chart = ui::DailyChart(*days_);
  }
  // The details' many columns keep most of the width; their chart is a glance.
  const bool small = shownType_ == TReportType::kDetails;
  // Widths change only when switching between the details chart and a larger one. At a width of
  // 1000, a large chart takes 1000 × 2 / 5 = 400 and the grid 600; the details chart takes only
  // the view's minimum width.
  if (chart && small != smallChart_) {
    smallChart_ = small;
    const int width = gridAndChart_->width();
    const int chartWidth = small ? chartView_->minimumWidth() : width * 2 / 5;
    gridAndChart_->setSizes({width - chartWidth, chartWidth});
  }
  chartPanel_->setVisible(chart != nullptr);
  chartTotal_->parentWidget()->setVisible(shownType_ == TReportType::kTotals);
  if (!chart) return;
  // The view hands the old chart back without deleting it.
  QChart* old = chartView_->chart();
  chartView_->setChart(chart);
  delete old;
}

// Runs `action` once the whole report is loaded. With bit 8 of the auto refresh setting the report
// is refreshed first, and `OnOpened` then continues through `AfterRows`.
void TChildFormCallsInfo::WithAllRows(std::function<void()> action) {
  if (busy_ || runtime::BusyDepth() > 0) return;
  afterAllRows_ = std::move(action);
  if (autoRefresh_ & 8) Refresh();
  else AfterRows();
}

// Drives a pending action. While rows are missing, it asks the worker for all the rest (0 as the
// page size), and `OnFetched` calls back here. The action is moved out and cleared before it runs,
// so it can set a new one. It is skipped when the report has no rows.
void TChildFormCallsInfo::AfterRows() {
  if (!afterAllRows_ || busy_) return;
  if (!grid_->Model().AtEnd()) {
    SetBusy(true, "Loading all data...");
    QMetaObject::invokeMethod(worker_, [w = worker_, g = generation_] { w->FetchMore(g, 0); }, Qt::QueuedConnection);
    return;
  }
  auto action = std::move(afterAllRows_);
  afterAllRows_ = nullptr;
  if (!grid_->Model().Table().rows.empty()) action();
}

// `rowCount` counts the rows matching the search, and the table size counts every row read so far;
// for example 12 matches among 500 read rows show "12 of 500 rows".
void TChildFormCallsInfo::ShowSearchCount() {
  const TReportModel& model = grid_->Model();
  if (model.Search().isEmpty()) {
    searchCount_->clear();
    return;
  }
  const int shown = model.rowCount();
  const int read = static_cast<int>(model.Table().rows.size());
  searchCount_->setText(shown == 0 ? tr("No rows match.") : tr("%1 of %2 rows").arg(shown).arg(read));
}

// Builds the printable layout of the shown report. For export the header omits the report name and
// uses no date/time pattern; a traffic report takes its own title, unless a custom title is set,
// and adds its totals summary. Details and totals pass their group columns so the layout can head
// and total each group.
TReportLayout TChildFormCallsInfo::Layout(bool forExport) const {
  TLayoutInput input;
  // The text export keeps its header as readers of the file know it; the
  // printout names the report and shows the interval as chosen.
  const std::string pattern = forExport ? std::string() : formats_.dateTime;
  std::string title = customTitle_->text().toStdString();
  if (title.empty() && !forExport) title = ReportName().toStdString();
  input.headerLines = filters_.HeaderLines(title, pattern);
  input.type = shownType_;
  input.formats = formats_;
  if (shownType_ == TReportType::kTraffic && traffic_) {
    const std::string custom = customTitle_->text().toStdString();
    input.headerLines = filters_.HeaderLines(custom.empty() ? TrafficTitle(shownTraffic_) : custom, pattern);
    input.summaryText = TrafficTotalsText(*traffic_);
  }
  input.displayColumns = grid_->DisplayColumns();
  if (shownType_ == TReportType::kDetails) input.groupColumns = details_.GroupBy();
  if (shownType_ == TReportType::kTotals) input.groupColumns = totals_.GroupBy();
  return BuildLayout(grid_->Model().Table(), input);
}

QString TChildFormCallsInfo::ReportName() const {
  // The report chosen from the list, else the kind of report shown.
  if (QListWidgetItem* item = reports_->currentItem(); item && item->isSelected()) return item->text();
  // The names are translated under this window's context.
  static const char* const kNames[] = {QT_TR_NOOP("Separate calls"), QT_TR_NOOP("Totals"),
                                       QT_TR_NOOP("Overlapping calls"), QT_TR_NOOP("Traffic")};
  (void)kNames;
  return tr(ReportTypeName(shownType_));
}

// The stream state is checked after closing, so a failure to open or to write ends in the same
// error.
bool TChildFormCallsInfo::WriteText(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << reports::ExportText(Layout(true));
  out.close();
  if (!out) {
    questions_.Error(tr("Cannot write %1").arg(QString::fromStdString(path)).toStdString());
    return false;
  }
  return true;
}

bool TChildFormCallsInfo::WritePdf(const std::string& path) {
  if (WriteReportPdf(path, Layout(false), printOptions_)) return true;
  questions_.Error(tr("Cannot write %1").arg(QString::fromStdString(path)).toStdString());
  return false;
}

// Builds the preview only once every row is loaded; an exception while building it is reported
// instead of escaping the action.
void TChildFormCallsInfo::PrintPreview() {
  WithAllRows([this] {
    try {
      ShowPrintPreview(this, Layout(false), printOptions_, QPageLayout::Landscape);
    } catch (const std::exception& error) {
      messages_.UnexpectedCondition(std::string("Error building preview.\n") + error.what());
    }
  });
}

// Suggests a file named after the report and its interval, in the documents folder, or in the home
// folder when that is missing.
std::string TChildFormCallsInfo::SuggestedFile(const char* extension) const {
  // "Separate calls 2026-12-11 - 2026-12-17.xlsx" in the documents folder.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  const TDateTimeSelect& interval = filters_.FrameDateTime;
  QString name = ReportName() + QLatin1Char(' ') +
                 QString::fromStdString(IntervalTitle(interval.Lower(), interval.Upper(), "yyyy-mm-dd"));
  // The en dash and characters such as / or : are replaced with "-", so a name like "Totals a/b"
  // becomes "Totals a-b" and can be a file name.
  name.replace(QString::fromUtf8("\u2013"), QStringLiteral("-"));
  static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|]"));
  name.replace(unsafe, QStringLiteral("-"));
  return QDir(folder).filePath(name + QLatin1Char('.') + QLatin1String(extension)).toStdString();
}

// On success the saved path appears in the status line and in the live log; a failed write has
// already shown its own error.
void TChildFormCallsInfo::ConfirmSaved(bool saved, const std::string& path) {
  if (!saved) return;
  statusLabel_->setText(tr("Saved: %1").arg(QString::fromStdString(path)));
  messages_.LiveLog("Report saved: " + path);
}

namespace {
// Splits the suggested path into the dialog's starting folder and default file name.
runtime::TFileQuestion SaveQuestion(const char* filter, const std::string& suggested, const char* extension) {
  const std::filesystem::path file(suggested);
  return {"Save report as", filter, file.parent_path().string(), file.filename().string(), extension};
}
}  // namespace

// Each export first waits for every row through `WithAllRows`, then asks for a file; nothing is
// written when the dialog is cancelled.
void TChildFormCallsInfo::ExportText() {
  WithAllRows([this] {
    const auto question = SaveQuestion("Tab-separated text, readable in Excel (*.txt)|*.txt", SuggestedFile("txt"), "txt");
    if (auto path = questions_.SaveFile(question, std::nullopt)) ConfirmSaved(WriteText(*path), *path);
  });
}

void TChildFormCallsInfo::ExportPdf() {
  WithAllRows([this] {
    const auto question = SaveQuestion("PDF documents (*.pdf)|*.pdf", SuggestedFile("pdf"), "pdf");
    if (auto path = questions_.SaveFile(question, std::nullopt)) ConfirmSaved(WritePdf(*path), *path);
  });
}

void TChildFormCallsInfo::ExportCsv() {
  WithAllRows([this] {
    const auto question = SaveQuestion("Comma-separated values (*.csv)|*.csv", SuggestedFile("csv"), "csv");
    if (auto path = questions_.SaveFile(question, std::nullopt)) ConfirmSaved(WriteCsv(*path), *path);
  });
}

void TChildFormCallsInfo::ExportExcel() {
  WithAllRows([this] {
    const auto question = SaveQuestion("Excel workbooks (*.xlsx)|*.xlsx", SuggestedFile("xlsx"), "xlsx");
    if (auto path = questions_.SaveFile(question, std::nullopt)) ConfirmSaved(WriteExcel(*path), *path);
  });
}

// Collects the visible columns in the grid's current order with translated captions, plus the
// printout header. `table` points into the grid's model, so the input must be used before the
// model changes.
TSheetInput TChildFormCallsInfo::SheetInput() const {
  TSheetInput input;
  input.table = &grid_->Model().Table();
  for (TColumnInfo column : grid_->DisplayColumns()) {
    if (!column.visible) continue;
    column.caption = ui::ReportText(column.caption).toStdString();
    input.columns.push_back(std::move(column));
  }
  input.headerLines = Layout(false).headerLines;
  input.dateTimePattern = formats_.dateTime;
  input.money = MoneyFormat();
  return input;
}

// Like `WriteText`, a failure to open or to write shows up in the stream state after closing.
bool TChildFormCallsInfo::WriteCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << SheetCsvText(SheetInput());
  out.close();
  if (!out) {
    questions_.Error(tr("Cannot write %1").arg(QString::fromStdString(path)).toStdString());
    return false;
  }
  return true;
}

// Only `TExcelError` is caught and shown; other exceptions leave this method.
bool TChildFormCallsInfo::WriteExcel(const std::string& path) {
  try {
    reports::WriteExcel(path, SheetInput());
  } catch (const TExcelError& error) {
    questions_.Error(error.what());
    return false;
  }
  return true;
}

}  // namespace reports
