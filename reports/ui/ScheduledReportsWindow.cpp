/*
 * Lets an administrator list, edit, store, delete and start report schedules. Reload fills the
 * list from the database, and the timer repeats it every three seconds with the list's signals
 * blocked, so a refresh keeps the chosen row and the panel's unsaved edits. Choosing a row copies
 * that schedule into the controls through WriteControls, which also sets editing_ and the filter
 * state text filters_. ReadControls builds a TSchedule from editing_ plus the controls, and Save
 * stores it and reloads. UpdateControls keeps visibility, enabling and the filters summary in step
 * with the choices.
 */
#include "reports/ui/ScheduledReportsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "reports/CallsReport.h"
#include "reports/CallsWindowState.h"
#include "reports/Formats.h"
#include "reports/ReportFile.h"
#include "reports/ReportPreset.h"
#include "reports/ui/ReportTexts.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorQuestions.h"

namespace reports {

namespace {

// The columns of the "Sum by" items, in their order.
constexpr const char* kSumByColumns[] = {"TEL_NUMBER", "EXT_CODE",  "EXT_GROUP", "PIN_CODE",
                                         "PIN_GROUP",  "CIRCUIT",   "TRUNK",     "CALL_TYPE"};
// Stored period codes, paired by index with the texts in Build; the item data, not the text, goes
// into the schedule.
constexpr const char* kPeriods[] = {"today", "yesterday", "this-week", "last-week", "this-month", "last-month"};
// Monday comes first: ReadControls stores a weekday as its index plus one, so mon is 1 and sun is
// 7, and WriteControls subtracts one again.
constexpr const char* kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Splits on '\n' only, so a '\r' stays in its line. An empty text gives no lines, a final newline
// adds no empty line, and "a\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// How often the list shows the runner's latest results while the window is open.
constexpr int kRefreshMs = 3000;

}  // namespace

TChildFormScheduledReports::TChildFormScheduledReports(TScheduledReportsLinks links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
  setObjectName("TChildFormScheduledReports");
  setWindowTitle(tr("Scheduled Reports"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Build makes every widget, the timer included, before Connect wires them. Reload then fills the
  // list, New leaves an empty schedule in the panel, and only then does the timer start.
  Build();
  Connect();
  Reload();
  New();
  refresh_->start(kRefreshMs);
}

void TChildFormScheduledReports::Build() {
  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* top = new QWidget(splitter);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  // Seven columns, filled in the same order by the cells array in Reload.
  list_ = new QTableWidget(0, 7, top);
  list_->setObjectName("lvSchedules");
  list_->setHorizontalHeaderLabels({tr("Name"), tr("Report"), tr("Period"), tr("Format"), tr("Runs"), tr("Last run"),
                                    tr("Last result")});
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(true);
  topLayout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  new_ = new QPushButton(tr("New"), top);
  new_->setObjectName("btnNew");
  delete_ = new QPushButton(tr("Delete"), top);
  delete_->setObjectName("btnDelete");
  runNow_ = new QPushButton(tr("Run now"), top);
  runNow_->setObjectName("btnRunNow");
  runNow_->setToolTip(tr("Makes the report now for the period as seen from now and delivers it."));
  buttons->addWidget(new_);
  buttons->addWidget(delete_);
  buttons->addWidget(runNow_);
  buttons->addStretch();
  topLayout->addLayout(buttons);

  auto* panel = new QGroupBox(tr("Schedule"), splitter);
  auto* form = new QFormLayout(panel);
  // Only the texts take the width; the choices keep their own.
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  name_ = new QLineEdit(panel);
  name_->setObjectName("edName");
  name_->setMaxLength(100);
  form->addRow(tr("Name:"), name_);

  auto* reportRow = new QWidget(panel);
  auto* reportLayout = new QHBoxLayout(reportRow);
  reportLayout->setContentsMargins(0, 0, 0, 0);
  reportKind_ = new QComboBox(reportRow);
  reportKind_->setObjectName("cbReportKind");
  reportKind_->addItem(tr("Details"), "details");
  reportKind_->addItem(tr("Totals by the checked columns"), "totals");
  reportKind_->addItem(tr("Preset, details"), "preset");
  reportKind_->addItem(tr("Preset, totals"), "summed");
  preset_ = new QComboBox(reportRow);
  preset_->setObjectName("cbPreset");
  for (const std::string& name : PresetNames(links_.reportsFolder)) {
    // The item data is the file name with the preset extension; ReadControls stores it after
    // "preset:" or "summed:", and WriteControls looks it up.
    preset_->addItem(QString::fromStdString(name), QString::fromStdString(name + std::string(kPresetExtension)));
  }
  reportLayout->addWidget(reportKind_);
  reportLayout->addWidget(preset_, 1);
  form->addRow(tr("Report:"), reportRow);
  sumBy_ = new QListWidget(panel);
  sumBy_->setObjectName("clbSumBy");
  sumBy_->setFlow(QListView::LeftToRight);
  sumBy_->setWrapping(true);
  sumBy_->setMaximumHeight(56);
  for (std::size_t i = 0; i < std::size(kSumByColumns); ++i) {
    // The texts come from SumByNames by index and the data from kSumByColumns, so both lists must
    // keep the same order; ReadControls and WriteControls go by the data.
    auto* item = new QListWidgetItem(ui::ReportText(TSortGroupSetup::SumByNames()[i]), sumBy_);
    item->setData(Qt::UserRole, kSumByColumns[i]);
    item->setCheckState(Qt::Unchecked);
  }
  form->addRow(tr("Sum by:"), sumBy_);

  auto* filterRow = new QWidget(panel);
  auto* filterLayout = new QHBoxLayout(filterRow);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filtersText_ = new QLabel(filterRow);
  filtersText_->setObjectName("lblFilters");
  filtersText_->setWordWrap(true);
  takeFilters_ = new QPushButton(tr("Take from the calls report"), filterRow);
  takeFilters_->setObjectName("btnTakeFilters");
  takeFilters_->setToolTip(tr("Uses the filters the calls report window had when it was last closed; "
                              "its interval is replaced by the period."));
  clearFilters_ = new QPushButton(tr("No filters"), filterRow);
  clearFilters_->setObjectName("btnClearFilters");
  filterLayout->addWidget(filtersText_, 1);
  filterLayout->addWidget(takeFilters_);
  filterLayout->addWidget(clearFilters_);
  form->addRow(tr("Filters:"), filterRow);

  period_ = new QComboBox(panel);
  period_->setObjectName("cbPeriod");
  const QString periodTexts[] = {tr("Today"),     tr("Yesterday"),  tr("This week"),
                                 tr("Last week"), tr("This month"), tr("Last month")};
  for (std::size_t i = 0; i < std::size(kPeriods); ++i) period_->addItem(periodTexts[i], kPeriods[i]);
  form->addRow(tr("Period:"), period_);
  format_ = new QComboBox(panel);
  format_->setObjectName("cbFormat");
  format_->addItem(tr("PDF document"), "pdf");
  format_->addItem(tr("CSV for spreadsheets"), "csv");
  format_->addItem(tr("Text"), "txt");
  form->addRow(tr("Format:"), format_);

  auto* whenRow = new QWidget(panel);
  auto* whenLayout = new QHBoxLayout(whenRow);
  whenLayout->setContentsMargins(0, 0, 0, 0);
  whenKind_ = new QComboBox(whenRow);
  whenKind_->setObjectName("cbWhen");
  whenKind_->addItem(tr("Daily"), "daily");
  whenKind_->addItem(tr("Weekly, on"), "weekly");
  whenKind_->addItem(tr("Monthly, on day"), "monthly");
  weekDay_ = new QComboBox(whenRow);
  weekDay_->setObjectName("cbWeekDay");
  const QString dayTexts[] = {tr("Monday"), tr("Tuesday"),  tr("Wednesday"), tr("Thursday"),
                              tr("Friday"), tr("Saturday"), tr("Sunday")};
  for (std::size_t i = 0; i < std::size(kDays); ++i) weekDay_->addItem(dayTexts[i], kDays[i]);
  monthDay_ = new QSpinBox(whenRow);
  monthDay_->setObjectName("seMonthDay");
  // Only days 1 to 28, which every month has.
  monthDay_->setRange(1, 28);
  time_ = new QTimeEdit(whenRow);
  time_->setObjectName("dtpTime");
  time_->setDisplayFormat("HH:mm");
  whenLayout->addWidget(whenKind_);
  whenLayout->addWidget(weekDay_);
  whenLayout->addWidget(monthDay_);
  whenLayout->addWidget(new QLabel(tr("at"), whenRow));
  whenLayout->addWidget(time_);
  whenLayout->addStretch();
  form->addRow(tr("Runs:"), whenRow);

  recipients_ = new QLineEdit(panel);
  recipients_->setObjectName("edRecipients");
  recipients_->setPlaceholderText(tr("Mail addresses separated by commas; empty: no mail"));
  form->addRow(tr("Mail to:"), recipients_);
  toFolder_ = new QCheckBox(tr("Keep a copy in the reports/out folder"), panel);
  toFolder_->setObjectName("cbToFolder");
  form->addRow(QString(), toFolder_);
  lastResult_ = new QLabel(panel);
  lastResult_->setObjectName("lblLastResult");
  lastResult_->setWordWrap(true);
  form->addRow(tr("Last result:"), lastResult_);
  save_ = new QPushButton(tr("Save"), panel);
  save_->setObjectName("btnSave");
  form->addRow(QString(), save_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  splitter->setStretchFactor(0, 1);
  refresh_ = new QTimer(this);
}

void TChildFormScheduledReports::Connect() {
  connect(new_, &QPushButton::clicked, this, &TChildFormScheduledReports::New);
  connect(delete_, &QPushButton::clicked, this, &TChildFormScheduledReports::Delete);
  connect(runNow_, &QPushButton::clicked, this, &TChildFormScheduledReports::RunNow);
  connect(save_, &QPushButton::clicked, this, &TChildFormScheduledReports::Save);
  connect(takeFilters_, &QPushButton::clicked, this, &TChildFormScheduledReports::TakeReportFilters);
  // An empty filter text means no filters; UpdateControls then shows that every call of the period
  // counts.
  connect(clearFilters_, &QPushButton::clicked, this, [this] {
    filters_.clear();
    UpdateControls();
  });
  connect(list_, &QTableWidget::itemSelectionChanged, this, &TChildFormScheduledReports::ShowChosen);
  connect(reportKind_, &QComboBox::currentIndexChanged, this, &TChildFormScheduledReports::UpdateControls);
  connect(whenKind_, &QComboBox::currentIndexChanged, this, &TChildFormScheduledReports::UpdateControls);
  connect(refresh_, &QTimer::timeout, this, &TChildFormScheduledReports::Reload);
}

void TChildFormScheduledReports::Reload() {
  try {
    // On failure the timer stops, so the error is not raised again on every tick, and the list
    // keeps what it showed.
    schedules_ = LoadSchedules(links_.database);
  } catch (const std::exception& error) {
    refresh_->stop();
    links_.questions.Error(error.what());
    return;
  }
  // Blocks itemSelectionChanged while rows are rebuilt and reselected, so ShowChosen does not
  // overwrite unsaved edits in the panel.
  const QSignalBlocker block(list_);
  list_->setRowCount(static_cast<int>(schedules_.size()));
  int chosen = -1;
  for (std::size_t row = 0; row < schedules_.size(); ++row) {
    const TSchedule& s = schedules_[row];
    const QString cells[] = {QString::fromStdString(s.name),
                             QString::fromStdString(s.report),
                             QString::fromStdString(s.period),
                             QString::fromStdString(s.format),
                             QString::fromStdString(s.runAt),
                             s.lastRun ? QString::fromStdString(common::FormatDateTime(*s.lastRun)) : QString(),
                             QString::fromStdString(s.lastResult)};
    for (int column = 0; column < 7; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      list_->setItem(static_cast<int>(row), column, item);
    }
    // The schedule being edited stays selected, and only its last result is refreshed in the
    // panel; the other controls keep what was typed. A new schedule (id 0) matches no row.
    if (editing_.id != 0 && s.id == editing_.id) {
      chosen = static_cast<int>(row);
      lastResult_->setText(QString::fromStdString(s.lastResult));
    }
  }
  if (chosen >= 0) list_->selectRow(chosen);
  list_->resizeColumnsToContents();
  UpdateControls();
}

void TChildFormScheduledReports::ShowChosen() {
  const int row = list_->currentRow();
  // A row outside schedules_, or -1 with nothing current, leaves the panel as it is.
  if (row < 0 || row >= static_cast<int>(schedules_.size())) return;
  WriteControls(schedules_[static_cast<std::size_t>(row)]);
}

void TChildFormScheduledReports::New() {
  list_->clearSelection();
  // Clearing the selection fires ShowChosen, which may still write the current row; WriteControls
  // comes after it, so the empty schedule wins.
  WriteControls(TSchedule{});
  name_->setFocus();
}

TSchedule TChildFormScheduledReports::ReadControls() const {
  // Starting from editing_ carries the id and the fields the panel does not edit, such as the last
  // run and the last result.
  TSchedule schedule = editing_;
  schedule.name = name_->text().trimmed().toStdString();
  const std::string kind = reportKind_->currentData().toString().toStdString();
  if (kind == "totals") {
    std::vector<std::string> columns;
    for (int i = 0; i < sumBy_->count(); ++i) {
      if (sumBy_->item(i)->checkState() == Qt::Checked) columns.push_back(sumBy_->item(i)->data(Qt::UserRole).toString().toStdString());
    }
    // The checked column codes, in the list's order, joined by JoinCommaText after "totals:"; with
    // nothing checked, only "totals:" is stored.
    schedule.report = "totals:" + JoinCommaText(columns);
  } else if (kind == "preset" || kind == "summed") {
    // The kind followed by preset_'s data, e.g. "summed:" plus the preset's file name.
    schedule.report = kind + ":" + preset_->currentData().toString().toStdString();
  } else {
    schedule.report = "details";
  }
  schedule.filters = filters_;
  schedule.period = period_->currentData().toString().toStdString();
  schedule.format = format_->currentData().toString().toStdString();
  TScheduleWhen when;
  const std::string whenKind = whenKind_->currentData().toString().toStdString();
  when.kind = whenKind == "weekly" ? TScheduleWhen::kWeekly : whenKind == "monthly" ? TScheduleWhen::kMonthly
                                                                                     : TScheduleWhen::kDaily;
  // Weekly stores the weekday (1 to 7); any other kind stores the spin box value, even daily,
  // where the box is hidden.
  when.day = when.kind == TScheduleWhen::kWeekly ? weekDay_->currentIndex() + 1 : monthDay_->value();
  when.hour = time_->time().hour();
  when.minute = time_->time().minute();
  schedule.runAt = when.Text();
  // Stored as typed, without trimming.
  schedule.recipients = recipients_->text().toStdString();
  schedule.toFolder = toFolder_->isChecked();
  return schedule;
}

void TChildFormScheduledReports::WriteControls(const TSchedule& schedule) {
  // editing_ and filters_ are set first so that UpdateControls, at the end, sees this schedule's
  // id and filters.
  editing_ = schedule;
  filters_ = schedule.filters;
  name_->setText(QString::fromStdString(schedule.name));
  // Every check is cleared first; only a totals report sets some again.
  for (int i = 0; i < sumBy_->count(); ++i) sumBy_->item(i)->setCheckState(Qt::Unchecked);
  try {
    const TReportKind kind = ParseReportKind(schedule.report);
    const char* kinds[] = {"details", "totals", "preset", "summed"};
    // kinds is indexed by kind.kind, so its order has to follow TReportKind's values; findData
    // then picks the matching item.
    reportKind_->setCurrentIndex(reportKind_->findData(kinds[kind.kind]));
    if (kind.kind == TReportKind::kTotals) {
      for (const std::string& column : SplitCommaText(kind.argument)) {
        for (int i = 0; i < sumBy_->count(); ++i) {
          if (sumBy_->item(i)->data(Qt::UserRole).toString().toStdString() == column) sumBy_->item(i)->setCheckState(Qt::Checked);
        }
      }
    }
    if (kind.kind == TReportKind::kPreset || kind.kind == TReportKind::kSummedPreset) {
      int index = preset_->findData(QString::fromStdString(kind.argument));
      // A preset that is not in the reports folder is added with its stored argument as both text
      // and data, so the schedule shows it and saves it back unchanged.
      if (index < 0) {
        preset_->addItem(QString::fromStdString(kind.argument), QString::fromStdString(kind.argument));
        index = preset_->count() - 1;
      }
      preset_->setCurrentIndex(index);
    }
  } catch (const TReportFileError&) {
    // A report text that does not parse shows as Details, and saving then stores "details".
    reportKind_->setCurrentIndex(0);
  }
  // An unknown period or format gives findData -1, which max turns into the first item.
  period_->setCurrentIndex(std::max(0, period_->findData(QString::fromStdString(schedule.period))));
  format_->setCurrentIndex(std::max(0, format_->findData(QString::fromStdString(schedule.format))));
  // A runAt that does not parse falls back to a default TScheduleWhen. The kind converts straight
  // into an index, so the items Daily, Weekly and Monthly follow the enum's order.
  const TScheduleWhen when = ParseScheduleWhen(schedule.runAt).value_or(TScheduleWhen{});
  whenKind_->setCurrentIndex(static_cast<int>(when.kind));
  weekDay_->setCurrentIndex(when.kind == TScheduleWhen::kWeekly ? when.day - 1 : 0);
  // The day control of the other kind is reset, to Monday or to day 1.
  monthDay_->setValue(when.kind == TScheduleWhen::kMonthly ? when.day : 1);
  time_->setTime(QTime(when.hour, when.minute));
  recipients_->setText(QString::fromStdString(schedule.recipients));
  toFolder_->setChecked(schedule.toFolder);
  lastResult_->setText(QString::fromStdString(schedule.lastResult));
  UpdateControls();
}

void TChildFormScheduledReports::UpdateControls() {
  const std::string kind = reportKind_->currentData().toString().toStdString();
  preset_->setVisible(kind == "preset" || kind == "summed");
  sumBy_->setEnabled(kind == "totals");
  const std::string whenKind = whenKind_->currentData().toString().toStdString();
  weekDay_->setVisible(whenKind == "weekly");
  monthDay_->setVisible(whenKind == "monthly");
  // Delete and Run now need a stored schedule; Run now also needs a runner callback.
  const bool stored = editing_.id != 0;
  delete_->setEnabled(stored);
  runNow_->setEnabled(stored && static_cast<bool>(links_.runNow));
  // The filters in words, as the report's header would name them.
  std::string words;
  try {
    TCallsReportFilters filters;
    // A fresh filter object gets the stored states only so they can be worded; an error in the
    // states becomes the text shown.
    ApplyFilterStates(filters_, filters);
    // The selections from their state texts: without the directory loaded
    // the filters would not keep codes they do not know.
    const auto stateOf = [this](std::string_view key) {
      // The value after "key=" on the first line that starts with it; empty when no line does.
      const std::string prefix = std::string(key) + "=";
      for (const std::string& line : SplitLines(filters_)) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      return std::string();
    };
    for (const auto& [prefix, key] : {std::pair<std::string, const char*>{"Extensions: ", "extension"},
                                      {"PIN codes: ", "pin_code"}}) {
      // Extension and PIN selections are worded from their raw state text, e.g. the value of
      // "extension=", and skipped when their description is empty.
      const std::string text = TExtsCodesSelect::Describe(stateOf(key));
      if (!text.empty()) words += prefix + text + "\n";
    }
    const std::vector<std::string> lines = filters.HeaderLines("");
    // The first header line names the interval, which the schedule's period takes the place of, so
    // it is left out.
    for (std::size_t i = 1; i < lines.size(); ++i) words += lines[i] + "\n";  // past the interval line
  } catch (const TReportFileError& error) {
    words = error.what();
  }
  // The last line's newline is dropped; no words at all means no filters.
  if (!words.empty() && words.back() == '\n') words.pop_back();
  filtersText_->setText(words.empty() ? tr("None: every call of the period") : QString::fromStdString(words));
}

bool TChildFormScheduledReports::Save() {
  TSchedule schedule = ReadControls();
  try {
    // SaveSchedule returns the stored id; keeping it in editing_ lets Reload select the saved row
    // and enables Delete and Run now.
    schedule.id = SaveSchedule(links_.database, schedule, common::Now());
    editing_ = schedule;
  } catch (const TScheduleError& error) {
    // A failed schedule check gets a prefix saying nothing was saved; any other failure shows its
    // own text.
    links_.questions.Error(tr("The schedule was not saved: %1").arg(QString::fromStdString(error.what())).toStdString());
    return false;
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
    return false;
  }
  Reload();
  return true;
}

void TChildFormScheduledReports::Delete() {
  if (editing_.id == 0) return;
  if (!links_.questions.YesNo(tr("Delete the schedule \"%1\"?").arg(QString::fromStdString(editing_.name)).toStdString(),
                              false)) {
    return;
  }
  try {
    // Removes by name, not by id. Even when the removal fails, the panel turns to a new schedule
    // and the list reloads.
    RemoveSchedule(links_.database, editing_.name);
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
  }
  editing_ = TSchedule{};
  Reload();
  New();
}

void TChildFormScheduledReports::RunNow() {
  if (editing_.id == 0 || !links_.runNow) return;
  links_.runNow(editing_.name);
  // The label keeps this text until a timer Reload brings the runner's result for this schedule.
  lastResult_->setText(tr("Running..."));
}

void TChildFormScheduledReports::TakeReportFilters() {
  // The stored filter states of the calls report window are read from the settings.
  TSettingsLayoutStore store(links_.settings);
  TCallsReportFilters filters;
  // The selections keep only codes the directory knows.
  try {
    // The directory is loaded first so the selections keep only codes it knows; on failure,
    // filters_ is left unchanged.
    db::TTransaction transaction(links_.database, db::kReadCommitted);
    LoadDirectory(transaction, false, filters.FrameExtensions);
    LoadDirectory(transaction, true, filters.FramePinCodes);
    transaction.Commit();
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
    return;
  }
  // The states are read as of today, then turned back into state text, which UpdateControls words.
  ReadFilterStates(store, filters, common::Today());
  filters_ = FilterStatesText(filters);
  UpdateControls();
}

}  // namespace reports
