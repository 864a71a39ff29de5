// The faces of the calls report window (simple, advanced, generator) and its
// state between openings.
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "archive/ui/FrameArchiverSetup.h"
#include "common/Clock.h"
#include "reports/SimpleMode.h"
#include "reports/ui/CallsReportWindow.h"
#include "reports/ui/FrameSimpleModeCalls.h"
#include "reports/ui/ReportGrid.h"
#include "runtime/BusySections.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

namespace {

constexpr const char* kLeaveAdvanced =
    "Switching to simple mode may lose some\r\nof the configuration made it advanced mode!";

enum TFace { kSimpleFace = 0, kAdvancedFace = 1, kGeneratorFace = 2 };

}  // namespace

namespace {
// Scrolls up and down only: as wide as the panel it holds needs (in any
// language), however low.
class TPanelScroll final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize minimumSizeHint() const override {
    const QWidget* panel = widget();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    return {panel ? panel->minimumSizeHint().width() + bar : 0, 60};
  }
  QSize sizeHint() const override {
    QSize size = QScrollArea::sizeHint();
    size.setWidth(std::max(size.width(), minimumSizeHint().width()));
    return size;
  }
};
}  // namespace

void TChildFormCallsInfo::BuildModes() {
  // The report page held the report type and the sort/group setup; the type
  // is chosen in every mode, the setup only in the generator.
  auto* splitter = qobject_cast<QSplitter*>(pages_->parentWidget());
  QWidget* typeBox = findChild<QWidget*>("rgReportType");
  setupBox_ = findChild<QWidget*>("SortGroup");
  inconsistencyBox_ = equal_->parentWidget();
  pages_->removeTab(pages_->indexOf(inconsistencyBox_));
  reports_->setMaximumHeight(QWIDGETSIZE_MAX);

  auto* left = new QWidget(this);
  left->setObjectName("ModePanels");
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(typeBox);
  faces_ = new QStackedWidget(left);
  faces_->setObjectName("faces");
  leftLayout->addWidget(faces_, 1);

  simple_ = new TFrameSimpleModeCalls(unexpected_, faces_);
  auto* simpleFace = new QWidget(faces_);
  auto* simpleLayout = new QVBoxLayout(simpleFace);
  simpleLayout->setContentsMargins(4, 4, 4, 4);
  simpleLayout->addWidget(simple_);
  simpleLayout->addStretch();
  faces_->addWidget(simpleFace);

  // The panel scrolls on a low screen, so the grid and its totals line
  // below it stay in the window (1366x768 with the live panes). It takes
  // the splitter place of the pages before they move into the faces.
  auto* leftScroll = new TPanelScroll(this);
  leftScroll->setObjectName("ModePanelsScroll");
  leftScroll->setWidgetResizable(true);
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  splitter->replaceWidget(0, leftScroll);
  leftScroll->setWidget(left);
  faces_->addWidget(pages_);

  generator_ = new QWidget(faces_);
  generator_->setObjectName("Generator");
  auto* generatorLayout = new QVBoxLayout(generator_);
  generatorLayout->setContentsMargins(0, 0, 0, 0);
  generatorLayout->addWidget(setupBox_, 1);
  generatorLayout->addWidget(inconsistencyBox_);
  generatorLayout->addStretch();
  faces_->addWidget(generator_);
  // No fixed minimum: the splitter keeps the panel's longest row (the quantity
  // kinds, whose first label changes with the charge column) in view.

  connect(simple_, &TFrameSimpleModeCalls::ReportChosen, this, [this](int index) {
    if (index < 0 || index >= reports_->count()) return;
    reports_->setCurrentRow(index);
    LoadPreset(PresetPath(presetFolder_, reports_->item(index)->text().toStdString()));
  });

  auto* toolbar = findChild<QToolBar*>("ToolBar");
  auto* group = new QActionGroup(this);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  auto mode = [&](const char* name, const QString& caption, QKeyCombination key, TReportMode target) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setCheckable(true);
    group->addAction(action);
    toolbar->insertAction(aLoadConfiguration_, action);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, target] {
      if (busy_ || runtime::BusyDepth() > 0) {
        ShowFace();
        return;
      }
      SetMode(target);
    });
    return action;
  };
  aSimpleMode_ = mode("aSimpleMode", tr("Simple mode"), Qt::CTRL | Qt::Key_Q, TReportMode::kSimple);
  aAdvancedMode_ = mode("aAdvancedMode", tr("Advanced mode"), Qt::CTRL | Qt::Key_W, TReportMode::kAdvanced);
  aGenerator_ = mode("aGenerator", tr("Generator"), Qt::CTRL | Qt::Key_G, TReportMode::kGenerator);
  presetSeparator_ = toolbar->insertSeparator(aLoadConfiguration_);
  UpdateConfigurationActions();

  menu_ = new QMenu(tr("Calls"), this);
  menu_->setObjectName("mnuCalls");
  connect(menu_, &QMenu::aboutToShow, this, &TChildFormCallsInfo::FillMenu);
  FillMenu();
}

void TChildFormCallsInfo::FillMenu() {
  // Hidden actions stay out of the menu by themselves.
  menu_->clear();
  menu_->addActions({aApply_, aPrintPreview_, aExportTXT_, aExportPDF_});
  menu_->addSeparator();
  menu_->addActions({aSimpleMode_, aAdvancedMode_, aGenerator_});
  if (aArchiver_) menu_->addAction(aArchiver_);
  menu_->addSeparator();
  menu_->addActions({aLoadConfiguration_, aSaveConfiguration_});
  // The archiver's own action, while its panel is there.
  if (archiver_) {
    menu_->addSeparator();
    menu_->addAction(archiver_->CreateAction());
  }
}

bool TChildFormCallsInfo::SetMode(TReportMode mode) {
  if (mode == mode_) return true;
  switch (mode) {
    case TReportMode::kSimple:
      // Nothing to lose when the advanced filters were not on show since
      // they were last made from the simple choices.
      if (mode_ != TReportMode::kNone && advancedShown_) {
        if (!questions_.OkCancel(kLeaveAdvanced, true) || !AdvancedToSimple()) {
          ShowFace();
          return false;
        }
      } else if (mode_ != TReportMode::kNone) {
        // A preset chosen in the generator shows in the simple report choice too.
        TSimpleChoices choices = simple_->Choices();
        choices.report = reports_->currentRow();
        simple_->SetChoices(choices);
      }
      advancedShown_ = false;
      break;
    case TReportMode::kAdvanced:
    case TReportMode::kGenerator:
      if (mode_ == TReportMode::kSimple) SimpleToAdvanced();
      if (mode == TReportMode::kAdvanced) advancedShown_ = true;
      break;
    case TReportMode::kArchiver:
      // The archiver panel maps, asks and shows its face itself.
      if (!SetArchiverMode(true)) {
        ShowFace();
        return false;
      }
      return true;
    default:
      unexpected_("mReportMode = " + std::to_string(static_cast<int>(mode)));
      ShowFace();
      return false;
  }
  if (archiver_) SetArchiverMode(false);  // leaving the archiver destroys its panel
  mode_ = mode;
  ShowFace();
  return true;
}

void TChildFormCallsInfo::ShowFace() {
  switch (mode_) {
    case TReportMode::kSimple:
      faces_->setCurrentIndex(kSimpleFace);
      setWindowTitle(tr("Calls Report (Simple Mode)"));
      break;
    case TReportMode::kAdvanced:
      faces_->setCurrentIndex(kAdvancedFace);
      setWindowTitle(tr("Calls Report (Advanced Mode)"));
      break;
    case TReportMode::kGenerator:
      faces_->setCurrentIndex(kGeneratorFace);
      setWindowTitle(tr("Calls Report Generator"));
      break;
    case TReportMode::kArchiver:
      faces_->setCurrentIndex(kAdvancedFace);  // the filter pages with the archiver's own
      setWindowTitle(tr("Calls Report Archiver"));
      break;
    default:
      break;
  }
  aSimpleMode_->setChecked(mode_ == TReportMode::kSimple);
  aAdvancedMode_->setChecked(mode_ == TReportMode::kAdvanced);
  aGenerator_->setChecked(mode_ == TReportMode::kGenerator);
  UpdateConfigurationActions();
  UpdateActions();
}

void TChildFormCallsInfo::SimpleToAdvanced() {
  int report = -1;
  MapTo(simple_->Choices(), filters_, report, unexpected_);
  reports_->setCurrentRow(report);
  WriteControls();
}

bool TChildFormCallsInfo::AdvancedToSimple() {
  if (!opening_ && !ReadControls()) return false;
  TSimpleChoices choices = simple_->Choices();
  MapFrom(filters_, reports_->currentRow(), choices, unexpected_);
  simple_->SetChoices(choices);
  WriteControls();  // MapFrom puts a reversed interval right
  return true;
}

// ---------------------------------------------------------------------------
// The pages of advanced mode as the stored state numbers them.

namespace {

int PageOf(const QTabWidget* pages, const QWidget* control) {
  for (int i = 0; i < pages->count(); ++i) {
    if (pages->widget(i)->isAncestorOf(control)) return i;
  }
  return -1;
}

}  // namespace

TCallsMainState TChildFormCallsInfo::PageState() const {
  TCallsMainState state = pageState_;
  const int page = pages_->currentIndex();
  const int main[] = {PageOf(pages_, reports_), PageOf(pages_, from_), PageOf(pages_, extList_),
                      PageOf(pages_, pinList_), PageOf(pages_, lists_.front().on),
                      PageOf(pages_, limits_.front().on), PageOf(pages_, customTitle_)};
  static constexpr int kSheet[] = {0, 1, 2, 2, 3, 4, 5};
  for (int i = 0; i < 7; ++i) {
    if (main[i] == page) {
      state.mainSheet = kSheet[i];
      if (i == 2 || i == 3) state.extPinSheet = i - 2;
    }
  }
  return state;
}

void TChildFormCallsInfo::SelectPages(const TCallsMainState& state) {
  const QWidget* controls[] = {reports_, from_, state.extPinSheet == 1 ? pinList_ : extList_,
                               lists_.front().on, limits_.front().on, customTitle_};
  const int page = PageOf(pages_, controls[std::clamp(state.mainSheet, 0, 5)]);
  if (page >= 0) pages_->setCurrentIndex(page);
}

// ---------------------------------------------------------------------------

void TChildFormCallsInfo::FinishOpening() {
  try {
    simple_->Setup(database_, presetFolder_.empty() ? std::vector<std::string>() : PresetNames(presetFolder_));
  } catch (const std::exception& error) {
    unexpected_(std::string("Error loading the simple mode lists.\n") + error.what());
  }
  const TCallsMainState state = [this] {
    try {
      return RestoreState();
    } catch (const std::exception& error) {
      // The settings store is unreachable: the window opens with its defaults.
      unexpected_(std::string("Error restoring the report window.\n") + error.what());
      return TCallsMainState{};
    }
  }();
  WriteControls();
  AdvancedToSimple();
  // The archiver may not be on offer any more (no archives module).
  if (!SetMode(RestoredMode(state.reportMode, administrator_))) SetMode(TReportMode::kSimple);
  opening_ = false;
  if (QToolBar* toolbar = findChild<QToolBar*>("ToolBar")) toolbar->setEnabled(true);
  SetBusy(false);
  SetReportType(state.reportType == 1   ? TReportType::kTotals
                : state.reportType == 2 ? TReportType::kInconsistencies
                : state.reportType == 4 ? TReportType::kTraffic
                                        : TReportType::kDetails);
  if ((autoRefresh_ & 1) && !(autoRefresh_ & 4)) Refresh();
}

TCallsMainState TChildFormCallsInfo::RestoreState() {
  TSettingsLayoutStore store(settings_);
  const TCallsMainState state = ReadCallsMain(store);
  printOptions_.LoadState(ReadFilterStates(store, filters_, common::Today()));
  pageState_ = state;
  SelectPages(state);
  trafficPeriod_->setCurrentIndex(std::max(0, trafficPeriod_->findData(state.trafficPeriod)));
  trafficByTrunk_->setChecked(state.trafficByTrunk);
  // The first opening keeps the built-in layout.
  if (store.Read("SortGroup", "sort")) {
    TReportLayoutSetup layout = CurrentLayout();
    ReadLayout(store, layout);  // a damaged entry leaves the part read before it
    details_ = layout.details;
    totals_ = layout.totals;
    detailsColumns_ = layout.detailsColumns;
    totalsColumns_ = layout.totalsColumns;
  }
  return state;
}

void TChildFormCallsInfo::SaveState() {
  const int closing = messages_.AddProgress("Closing report interface...");
  if (mode_ == TReportMode::kSimple) SimpleToAdvanced();
  else ReadControls();
  TCallsMainState state = PageState();
  state.reportType = static_cast<int>(type_);
  state.reportMode = mode_ == TReportMode::kNone ? 0 : static_cast<int>(mode_);
  state.trafficPeriod = trafficPeriod_->currentData().toInt();
  state.trafficByTrunk = trafficByTrunk_->isChecked();
  auto* own = dynamic_cast<runtime::TIBIniFile*>(&settings_);
  const bool autoUpdate = own && own->AutoUpdate();
  try {
    // One commit for the whole state.
    if (own) own->SetAutoUpdate(false);
    TSettingsLayoutStore store(settings_);
    WriteCallsMain(state, store);
    WriteFilterStates(filters_, printOptions_.SaveState(), store);
    WriteLayout(CurrentLayout(), store);
    settings_.UpdateFile();
    if (autoUpdate) own->SetAutoUpdate(true);
  } catch (const std::exception& error) {
    unexpected_(std::string("Error saving the report window.\n") + error.what());
    try {
      if (autoUpdate) own->SetAutoUpdate(true);
    } catch (const std::exception&) {
    }
  }
  messages_.RemoveProgress(closing);
}

}  // namespace reports
