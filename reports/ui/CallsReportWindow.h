// The calls report window: the filter pages, the report type with its sort
// and group setup, the grid, the totals line, printing and export. Queries
// run on a worker thread with a connection of its own; the window stays
// responsive and a running query can be cancelled.
//
// Services come through the constructor: the database (its parameters open
// the worker's connection; the directory is read through it), the settings
// store, operator messages and questions. The main window shows it as an
// MDI child; it sets the access level and the presets folder right after
// construction, and the window finishes opening (saved state, mode, first
// refresh) when the event loop next turns.
//
// Faces: simple mode (the default; a few everyday choices mapped to the
// filters before every refresh), advanced mode (every filter page) and the
// generator (sort, group and "Sum by", inconsistency options, presets).
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/Database.h"
#include "reports/CallsReport.h"
#include "reports/CallsWindowState.h"
#include "reports/ReportLayout.h"
#include "reports/ReportExport.h"
#include "reports/ReportPreset.h"
#include "reports/ui/ReportPrintLayout.h"
#include "reports/ui/ReportWorker.h"

class QAction;
class QButtonGroup;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
namespace reports::ui {
class TLUDEdit;
}
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QThread;

namespace reports::ui {
class TLUDEdit;
}

namespace archive {
class TADM;
class TFrameArchiverSetup;
}  // namespace archive
namespace runtime {
class TDBIniFile;
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace reports {

class TFrameReportGrid;
class TFrameSimpleModeCalls;

class TChildFormCallsInfo : public QWidget {
  Q_OBJECT
 public:
  TChildFormCallsInfo(db::TDatabase& database, runtime::TDBIniFile& settings,
                      runtime::TOperatorMessages& messages, runtime::IOperatorQuestions& questions,
                      std::filesystem::path logFolder = {}, QWidget* parent = nullptr);
  ~TChildFormCallsInfo() override;

  // A query or a fetch is running.
  bool Busy() const { return busy_; }
  TReportType ReportType() const { return type_; }
  void SetReportType(TReportType type);
  TCallsReportFilters& Filters() { return filters_; }
  TSortGroupSetup& DetailsSetup() { return details_; }
  TSortGroupSetup& TotalsSetup() { return totals_; }
  TFrameReportGrid& Grid() { return *grid_; }
  TPrintOptions& PrintOptions() { return printOptions_; }

  // The folder of the report presets (the installation's reports folder);
  // fills the list of report types. None: an empty list.
  void SetPresetFolder(std::filesystem::path folder);
  // Lays the report out as the preset file says (sort, group, sum by, columns).
  // A bad file is reported and changes nothing.
  bool LoadPreset(const std::filesystem::path& file);
  // The layout now in force, as a preset would keep it.
  TReportLayoutSetup CurrentLayout() const;
  // Administrators may load a preset from any file and save the layout as one.
  void SetAdministrator(bool administrator);
  // The archives module of the "Advanced archiver" mode (administrators
  // only); none: the mode is not offered.
  void SetArchives(archive::TADM* adm, std::function<bool()> isReporter);
  // Enters (asking first when ask) or leaves the "Advanced archiver" mode;
  // returns whether the window is in it.
  bool SetArchiverMode(bool on, bool ask = true);
  archive::TFrameArchiverSetup* Archiver() const { return archiver_; }
  // Copies the filter controls into the filters; false with the reason shown.
  bool ReadControls();
  void WriteControls();

  // The layout of what the grid shows (all rows must be fetched).
  TReportLayout Layout(bool forExport) const;
  // Fetches every row (refreshing first when "auto_refresh" asks so), then runs the action.
  void WithAllRows(std::function<void()> action);
  bool WriteText(const std::string& path);
  // The report's name for titles and file names.
  QString ReportName() const;
  bool WritePdf(const std::string& path);
  bool WriteCsv(const std::string& path);
  bool WriteExcel(const std::string& path);
  // The export dialogs' suggestion: the report's name and interval in the
  // user's documents folder.
  std::string SuggestedFile(const char* extension) const;

 public slots:
  void Refresh();
  void Cancel();
  void PrintPreview();
  void ExportText();
  void ExportPdf();
  void ExportCsv();
  void ExportExcel();
  void LoadConfiguration();
  void SaveConfiguration();

  // Faces of the window (CallsReportModes.cpp). Leaving advanced mode for
  // simple mode asks first; false when the user kept the mode.
 public:
  TReportMode Mode() const { return mode_; }
  bool SetMode(TReportMode mode);
  TFrameSimpleModeCalls& SimplePanel() { return *simple_; }
  // The window's "Calls" menu (merged into the main window's menu bar).
  QMenu* Menu() const { return menu_; }
  // The state kept between openings: written when the window closes.
  void SaveState();
  // Calls were archived away or imported: a report on show is refreshed as
  // soon as neither it nor another busy section is running.
  void CallsChanged();

 signals:
  void Finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  QWidget* BuildReportPage();
  QWidget* BuildIntervalPage();
  // Shows the interval filter's From, span and To, the computed one disabled.
  void ShowInterval();
  QWidget* BuildCodesPage(TExtsCodesSelect& select, QCheckBox*& on, QCheckBox*& includeNull, QListWidget*& list,
                          const QStringList& captions);
  QWidget* BuildListsPage();
  QWidget* BuildQuantitiesPage();
  QWidget* BuildInconsistencyPage();
  QWidget* BuildPrintingPage();
  void FillSetupLists();
  void FillPresetList();
  void UpdateConfigurationActions();
  void SetupMove(const std::function<bool(TSortGroupSetup&, std::string_view)>& move, QListWidget* from);
  TSortGroupSetup& CurrentSetup() { return type_ == TReportType::kTotals ? totals_ : details_; }
  void SetBusy(bool busy, const QString& text = {});
  void OnOpened(TReportBatchPtr batch);
  void OnFetched(TReportBatchPtr batch);
  void OnFailed(int generation, QString text, QString message);
  void AfterRows();
  void UpdateActions();
  bool ControlsCanRefresh() const;
  void UpdateTotals();
  // The chart beside the grid: traffic, or one total per row of totals.
  void UpdateChart();
  void BuildModes();
  void FinishOpening();
  TCallsMainState RestoreState();
  void SimpleToAdvanced();
  bool AdvancedToSimple();
  void ShowFace();
  TCallsMainState PageState() const;
  void SelectPages(const TCallsMainState& state);
  void FillMenu();
  void UpdateArchiverAction();
  void ArchiveAfterRefresh();
  void ShowSearchCount();
  void RefreshAfterChange();
  void ConfirmSaved(bool saved, const std::string& path);
  TSheetInput SheetInput() const;

  db::TDatabase& database_;
  runtime::TDBIniFile& settings_;
  runtime::TOperatorMessages& messages_;
  runtime::IOperatorQuestions& questions_;
  TUnexpected unexpected_;
  TCallsReportFilters filters_;
  TSortGroupSetup details_{false};
  TSortGroupSetup totals_{true};
  std::filesystem::path presetFolder_;
  std::vector<TColumnInfo> detailsColumns_, totalsColumns_;  // empty: the result's own
  TReportType type_ = TReportType::kDetails;
  TReportType shownType_ = TReportType::kDetails;
  TPrintOptions printOptions_;
  int autoRefresh_ = 15;
  TDisplayFormats formats_;
  std::optional<TTotals> queryTotals_;
  std::optional<std::vector<TDayFigures>> days_;  // the details' day-by-day chart
  QSplitter* gridAndChart_ = nullptr;
  bool smallChart_ = false;
  std::shared_ptr<const TTrafficResult> traffic_;  // of the traffic report shown
  TTrafficRequest shownTraffic_;

  QThread* thread_ = nullptr;
  TReportWorker* worker_ = nullptr;
  int generation_ = 0;
  bool busy_ = false;
  int progressToken_ = 0;
  std::function<void()> afterAllRows_;

  QAction *aApply_, *aPrintPreview_, *aExportTXT_, *aExportPDF_, *aCancel_;
  QAction *aExportCSV_ = nullptr, *aExportXLSX_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* searchCount_ = nullptr;
  QAction *aLoadConfiguration_, *aSaveConfiguration_;
  bool administrator_ = false;
  archive::TADM* adm_ = nullptr;
  std::function<bool()> isReporter_;
  QAction* aArchiver_ = nullptr;
  archive::TFrameArchiverSetup* archiver_ = nullptr;
  bool archiveAfterRefresh_ = false;
  int refreshTries_ = 0;  // CallsChanged waiting for the busy work to end
  QString captionBeforeArchiver_;
  TFrameReportGrid* grid_;
  QLabel* totalsLabel_;
  QWidget* trafficBox_ = nullptr;
  QComboBox* trafficPeriod_ = nullptr;
  QCheckBox* trafficByTrunk_ = nullptr;
  QWidget* chartPanel_ = nullptr;
  QComboBox* chartTotal_ = nullptr;
  QChartView* chartView_ = nullptr;
  QLabel* statusLabel_;
  QProgressBar* progress_;
  QTabWidget* pages_;
  QButtonGroup* rgReportType_;
  QListWidget* reports_;
  QListWidget *available_, *sortBy_, *groupBy_, *sumBy_;
  QDateTimeEdit *from_, *to_;
  ui::TLUDEdit* ludedtInterval_;
  QButtonGroup* rgResult_;
  QComboBox* startOrEnd_;
  QCheckBox *extOn_, *extNull_, *pinOn_, *pinNull_;
  QListWidget *extList_, *pinList_;
  struct TListControls {
    TListChoice* list;
    QCheckBox *on, *includeNull;
    QLineEdit* values;
  };
  std::vector<TListControls> lists_;
  struct TLimitControls {
    TQuantityDoubleLimit* filter;
    QCheckBox* on;
    QComboBox *mode, *totalsMode;
    ui::TLUDEdit *value1, *value2, *totals1, *totals2;
    QCheckBox *includeNull, *totalsNull;
  };
  std::vector<TLimitControls> limits_;
  bool conversionError_ = false;  // set by a stepped editor that could not read its text
  QComboBox* chargeField_;
  QComboBox *equal_, *different_;
  QCheckBox* inconsistencyNull_;
  QSpinBox* overlap_;

  TReportMode mode_ = TReportMode::kNone;
  // The advanced filters were on show since simple mode was left: going back
  // may lose some of them.
  bool advancedShown_ = false;
  bool opening_ = true;
  TCallsMainState pageState_;  // sub-pages this window has no place for are kept as read
  QStackedWidget* faces_ = nullptr;
  TFrameSimpleModeCalls* simple_ = nullptr;
  QWidget* generator_ = nullptr;
  QWidget* setupBox_ = nullptr;
  QWidget* inconsistencyBox_ = nullptr;
  QAction *aSimpleMode_ = nullptr, *aAdvancedMode_ = nullptr, *aGenerator_ = nullptr;
  QAction* presetSeparator_ = nullptr;  // shown with the preset actions
  QMenu* menu_ = nullptr;
  QLineEdit* customTitle_;
  QCheckBox *firstPageTitle_, *pageNumbers_;
};

}  // namespace reports
