/*
 * Builds the alerts window: a rules editor with its status line sits above the table of fired
 * alerts and the table of the selected alert's calls, in a vertical splitter. All reading and
 * writing goes through the alert store functions on the main database connection, and any
 * std::exception they throw is shown to the operator as an error instead of leaving the slot.
 * shown_ holds the alerts behind the table's rows in row order, so showing calls and acknowledging
 * map a row index back to an alert id. Applying runs the check first, stores the text and only
 * then calls rulesApplied.
 */
#include "alerts/ui/AlertsWindow.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstdio>

#include "runtime/OperatorQuestions.h"

namespace alerts::ui {

namespace {

// Always two decimals, so 12.5 shows as "12.50".
QString Money(double value) { return QString::number(value, 'f', 2); }
QString Time(common::TDateTime value) { return QString::fromStdString(common::FormatDateTime(value)); }

// Read-only tables that select whole rows, with one column per header and the last column
// stretched to the table's width.
QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& headers) {
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(headers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// Fills columns 0 to values.size()-1 of the row; the table takes ownership of each new item,
// replacing whatever item the cell held.
void SetRow(QTableWidget* grid, int row, const QStringList& values) {
  for (int column = 0; column < values.size(); ++column) {
    grid->setItem(row, column, new QTableWidgetItem(values[column]));
  }
}

}  // namespace

TChildFormAlerts::TChildFormAlerts(TAlertsWindowLinks links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
  setObjectName("TChildFormAlerts");
  setWindowTitle(tr("Alerts"));

  rules_ = new QPlainTextEdit(this);
  rules_->setObjectName("memRules");
  rules_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Shown only while the editor is empty, as a sample of the rule syntax.
  rules_->setPlaceholderText(tr("[Night calls abroad]\nphone = 00\nhours = 19:00-07:00\naction = alert, mail"));
  rulesStatus_ = new QLabel(this);
  rulesStatus_->setObjectName("lblRulesStatus");
  rulesStatus_->setWordWrap(true);
  check_ = new QPushButton(tr("Check"), this);
  check_->setObjectName("btnCheck");
  apply_ = new QPushButton(tr("Apply"), this);
  apply_->setObjectName("btnApply");
  auto* rulesButtons = new QHBoxLayout;
  rulesButtons->addWidget(rulesStatus_, 1);
  rulesButtons->addWidget(check_);
  rulesButtons->addWidget(apply_);
  auto* rulesBox = new QWidget(this);
  auto* rulesLayout = new QVBoxLayout(rulesBox);
  rulesLayout->setContentsMargins(0, 0, 0, 0);
  rulesLayout->addWidget(new QLabel(tr("Alert rules (one section a rule; see Help):"), rulesBox));
  rulesLayout->addWidget(rules_, 1);
  rulesLayout->addLayout(rulesButtons);

  alerts_ = Grid(this, "grdAlerts",
                 {tr("Fired"), tr("Rule"), tr("Whose"), tr("Code"), tr("Calls"), tr("Charge"), tr("Last number"),
                  tr("Actions"), tr("Acknowledged")});
  calls_ = Grid(this, "grdAlertCalls",
                {tr("Ended"), tr("Duration"), tr("Number"), tr("Charge"), tr("Extension"), tr("PIN code"), tr("Type")});
  openOnly_ = new QCheckBox(tr("Only not acknowledged"), this);
  openOnly_->setObjectName("cbOpenOnly");
  refresh_ = new QPushButton(tr("Refresh"), this);
  refresh_->setObjectName("btnRefresh");
  acknowledge_ = new QPushButton(tr("Acknowledge"), this);
  acknowledge_->setObjectName("btnAcknowledge");
  auto* alertButtons = new QHBoxLayout;
  alertButtons->addWidget(openOnly_);
  alertButtons->addStretch(1);
  alertButtons->addWidget(refresh_);
  alertButtons->addWidget(acknowledge_);
  auto* alertsBox = new QWidget(this);
  auto* alertsLayout = new QVBoxLayout(alertsBox);
  alertsLayout->setContentsMargins(0, 0, 0, 0);
  alertsLayout->addWidget(new QLabel(tr("Fired alerts:"), alertsBox));
  alertsLayout->addWidget(alerts_, 2);
  alertsLayout->addLayout(alertButtons);
  alertsLayout->addWidget(new QLabel(tr("Calls of the selected alert:"), alertsBox));
  alertsLayout->addWidget(calls_, 1);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(rulesBox);
  splitter->addWidget(alertsBox);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  // Starting heights of 300 and 380 pixels; the equal stretch factors share any later resize
  // evenly.
  splitter->setSizes({300, 380});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  resize(820, 640);

  connect(check_, &QPushButton::clicked, this, [this] { CheckRules(); });
  connect(apply_, &QPushButton::clicked, this, [this] { ApplyRules(); });
  connect(refresh_, &QPushButton::clicked, this, &TChildFormAlerts::RefreshAlerts);
  // Toggling the filter reads the list again from the database with the new setting.
  connect(openOnly_, &QCheckBox::toggled, this, &TChildFormAlerts::RefreshAlerts);
  connect(acknowledge_, &QPushButton::clicked, this, &TChildFormAlerts::AcknowledgeSelected);
  connect(alerts_, &QTableWidget::itemSelectionChanged, this, &TChildFormAlerts::ShowCalls);
  // The window opens already filled with the stored rules text and the alerts.
  Reload();
}

// When the rules text cannot be read, the editor keeps its old text, and the alerts are still
// refreshed.
void TChildFormAlerts::Reload() {
  try {
    rules_->setPlainText(QString::fromStdString(LoadRulesText(links_.database)));
    rulesStatus_->setText(tr("The rules in force."));
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
  }
  RefreshAlerts();
}

// Only parses the editor's text; nothing is stored. The status shows the rule count, or one "Line
// n: reason" line per error.
bool TChildFormAlerts::CheckRules() {
  const TRuleSet set = ParseAlertRules(rules_->toPlainText().toStdString());
  if (set.Ok()) {
    rulesStatus_->setText(tr("No errors. Rules: %1").arg(set.rules.size()));
    return true;
  }
  QStringList lines;
  for (const TRuleError& error : set.errors) {
    lines << tr("Line %1: %2").arg(error.line).arg(QString::fromStdString(error.reason));
  }
  rulesStatus_->setText(lines.join("\n"));
  // The cursor goes to the first faulty line.
  QTextCursor cursor(rules_->document()->findBlockByNumber(set.errors.front().line - 1));
  rules_->setTextCursor(cursor);
  return false;
}

bool TChildFormAlerts::ApplyRules() {
  // The failed check has already listed the errors and moved the cursor; the warning adds that
  // nothing was stored.
  if (!CheckRules()) {
    links_.questions.Warning(tr("The rules have errors and were not applied; the rules in force stay.").toStdString());
    return false;
  }
  try {
    // The store parses the text again and returns the set it kept, whose rule count is shown.
    // rulesApplied runs only after a successful store, and is skipped when empty.
    const TRuleSet set = ApplyRulesText(links_.database, rules_->toPlainText().toStdString());
    if (links_.rulesApplied) links_.rulesApplied();
    rulesStatus_->setText(tr("Applied. Rules in force: %1").arg(set.rules.size()));
    return true;
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
    return false;
  }
}

// When the read fails, both shown_ and the table keep their previous rows.
void TChildFormAlerts::RefreshAlerts() {
  try {
    shown_ = ListAlerts(links_.database, openOnly_->isChecked());
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
    return;
  }
  // Row i shows shown_[i]; the last column stays empty for an alert not yet acknowledged.
  alerts_->setRowCount(static_cast<int>(shown_.size()));
  for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
    const TStoredAlert& a = shown_[static_cast<std::size_t>(row)];
    SetRow(alerts_, row,
           {Time(a.fired), QString::fromStdString(a.rule), a.per == TPer::kPin ? tr("PIN code") : tr("extension"),
            QString::fromStdString(a.code), QString::number(a.calls), Money(a.charge),
            QString::fromStdString(a.phone), QString::fromStdString(a.actions),
            a.acknowledged ? Time(*a.acknowledged) : QString()});
  }
  alerts_->resizeColumnsToContents();
  // The old rows may have moved, so the calls table is emptied until a row is selected again.
  calls_->setRowCount(0);
}

void TChildFormAlerts::ShowCalls() {
  // currentRow is -1 with no current row; the bounds check also guards a row that shown_ no longer
  // holds.
  const int row = alerts_->currentRow();
  calls_->setRowCount(0);
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  try {
    const auto calls = AlertCalls(links_.database, shown_[static_cast<std::size_t>(row)].id);
    calls_->setRowCount(static_cast<int>(calls.size()));
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      const calls::TCallData& c = calls[static_cast<std::size_t>(i)];
      // A missing duration counts as 0; 3725 seconds shows as 1:02:05.
      const int seconds = c.Duration.value_or(0);
      char duration[32];
      std::snprintf(duration, sizeof duration, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
      SetRow(calls_, i,
             {Time(c.DateTime), duration, QString::fromStdString(c.Phone.value_or("")),
              Money(c.RawCharge.value_or(0)), QString::fromStdString(c.Extension.value_or("")),
              QString::fromStdString(c.PinCode.value_or("")), QString::fromStdString(c.CallType.value_or(""))});
    }
    calls_->resizeColumnsToContents();
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
  }
}

void TChildFormAlerts::AcknowledgeSelected() {
  std::vector<std::int64_t> ids;
  // Each selected row yields its alert id once; a row past the end of shown_ is skipped.
  for (const QModelIndex& index : alerts_->selectionModel()->selectedRows()) {
    if (index.row() < static_cast<int>(shown_.size())) ids.push_back(shown_[static_cast<std::size_t>(index.row())].id);
  }
  if (ids.empty()) return;
  try {
    Acknowledge(links_.database, ids);
  } catch (const std::exception& error) {
    links_.questions.Error(error.what());
  }
  // Refreshes even after a failure, so the table reflects what the database holds.
  RefreshAlerts();
}

}  // namespace alerts::ui
