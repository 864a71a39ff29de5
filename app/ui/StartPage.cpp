/*
 * Shows, under a lock, today's and this month's call figures, the PBX line state and active
 * format, the month's top extensions and today's calls by hour. A two-second timer drives Look,
 * which calls Refresh only when new calls were stored and enough looks have passed, or after a
 * long quiet stretch; otherwise it updates only the line text. Refresh reads every figure into
 * figures_ in one call, and ShowFigures paints them. SetAccess switches between the locked label
 * and the figures page and reads the figures at once on unlocking.
 */
#include "app/ui/StartPage.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/OperatorText.h"
#include "calls/Inserter.h"
#include "common/Clock.h"
#include "db/Database.h"
#include "reports/Formats.h"
#include "reports/ui/ReportChart.h"
#include "runtime/OperatorMessages.h"

namespace app::ui {

namespace {

// Milliseconds between looks: with the counts below, a quiet page is read every 30 × 2 s = 60 s,
// and a busy one at most every 4 × 2 s = 8 s.
constexpr int kLookMs = 2000;
// Looks without a new call before the figures are read anyway (the day may
// have changed): about a minute.
constexpr int kLooksPerRefresh = 30;
// At most one reading per this many looks while calls keep coming: the
// month's figures sum many rows, on the main thread.
constexpr int kLooksBetweenRefreshes = 4;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// These texts are not escaped here; callers escape them wherever a label shows rich text.
QString Money(double amount) { return Q(reports::MoneyText(amount)); }
QString Span(std::int64_t seconds) { return Q(reports::TimeSpanText(seconds)); }

QGroupBox* Box(const QString& title, const char* name, QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  return box;
}

// The label shows rich text, so any text set on it that comes from the operator or the database
// must be HTML-escaped first.
QLabel* Figure(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TStartPage::TStartPage(TStartPageLinks links, QWidget* parent) : QWidget(parent), links_(std::move(links)) {
  setObjectName("TStartPage");
  setAutoFillBackground(true);
  // Refresh calls now() unchecked, so a missing clock falls back to the system time here.
  if (!links_.now) links_.now = [] { return common::Now(); };

  // The order of addWidget calls fixes the indexes SetAccess uses: the locked label is 0 and the
  // figures page is 1.
  stack_ = new QStackedWidget(this);
  locked_ = new QLabel(tr("Dialtrove is locked. Choose Tools, Access Level... (F10) to see today's calls."), stack_);
  locked_->setObjectName("lblLocked");
  locked_->setAlignment(Qt::AlignCenter);
  locked_->setWordWrap(true);
  stack_->addWidget(locked_);

  auto* page = new QWidget(stack_);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(10);

  auto* notice = new QWidget(page);
  auto* noticeLayout = new QHBoxLayout(notice);
  noticeLayout->setContentsMargins(0, 0, 0, 0);
  // ShowFigures hides this label's parent row, button included, once any call is stored.
  noCalls_ = new QLabel(tr("No call is stored yet. The setup assistant connects the PBX, chooses the format of its "
                           "records and waits for the first call."),
                        notice);
  noCalls_->setObjectName("lblNoCalls");
  noCalls_->setWordWrap(true);
  assistant_ = new QPushButton(tr("Setup Assistant..."), notice);
  assistant_->setObjectName("btnSetupAssistant");
  noticeLayout->addWidget(noCalls_, 1);
  noticeLayout->addWidget(assistant_);
  notice->setObjectName("wNoCalls");
  grid->addWidget(notice, 0, 0, 1, 3);

  QGroupBox* todayBox = Box(tr("Today"), "gbToday", page);
  today_ = Figure("lblToday", todayBox);
  (new QVBoxLayout(todayBox))->addWidget(today_);
  QGroupBox* monthBox = Box(tr("This month"), "gbMonth", page);
  month_ = Figure("lblMonth", monthBox);
  (new QVBoxLayout(monthBox))->addWidget(month_);
  QGroupBox* lineBox = Box(tr("PBX line"), "gbLine", page);
  line_ = Figure("lblLine", lineBox);
  format_ = Figure("lblFormat", lineBox);
  auto* lineLayout = new QVBoxLayout(lineBox);
  lineLayout->addWidget(line_);
  lineLayout->addWidget(format_);
  grid->addWidget(todayBox, 1, 0);
  grid->addWidget(monthBox, 1, 1);
  grid->addWidget(lineBox, 1, 2);

  QGroupBox* topBox = Box(tr("Top extensions this month"), "gbTopExtensions", page);
  // Five columns, matching the header labels here and the cells filled in ShowFigures.
  top_ = new QTableWidget(0, 5, topBox);
  top_->setObjectName("tblTopExtensions");
  top_->setHorizontalHeaderLabels({tr("Extension"), tr("Name"), tr("Calls"), tr("Duration"), tr("Charge")});
  top_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  top_->setSelectionMode(QAbstractItemView::NoSelection);
  top_->verticalHeader()->hide();
  top_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  top_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // All five rows at once, no scrolling.
  top_->verticalHeader()->setDefaultSectionSize(top_->fontMetrics().height() + 6);
  top_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The height is the header plus kStartTopExtensions rows at the row height set above, plus 4:
  // with a font height of 14, each row is 20, so five rows need the header plus 104.
  top_->setMinimumHeight(top_->horizontalHeader()->sizeHint().height() +
                         reports::kStartTopExtensions * (top_->fontMetrics().height() + 6) + 4);
  (new QVBoxLayout(topBox))->addWidget(top_);
  grid->addWidget(topBox, 2, 0, 1, 2);

  // The alerts module lists its latest alerts here once alerts exist.
  alerts_ = Box(tr("Latest alerts"), "gbAlerts", page);
  auto* alertsText = new QLabel(tr("No alerts."), alerts_);
  alertsText->setObjectName("lblAlerts");
  alertsText->setWordWrap(true);
  (new QVBoxLayout(alerts_))->addWidget(alertsText);
  grid->addWidget(alerts_, 2, 2);

  QGroupBox* chartBox = Box(tr("Today by hour"), "gbTodayByHour", page);
  chart_ = new QChartView(chartBox);
  chart_->setObjectName("chvTodayByHour");
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(150);
  // It shares the box with the chart, and ShowFigures keeps exactly one of the two visible.
  noTraffic_ = new QLabel(tr("No calls today yet."), chartBox);
  noTraffic_->setObjectName("lblNoTraffic");
  noTraffic_->setAlignment(Qt::AlignCenter);
  auto* chartLayout = new QVBoxLayout(chartBox);
  chartLayout->setContentsMargins(2, 2, 2, 2);
  chartLayout->addWidget(chart_);
  chartLayout->addWidget(noTraffic_);
  grid->addWidget(chartBox, 3, 0, 1, 3);
  // The chart row takes any spare height, and the three columns share the width equally.
  grid->setRowStretch(3, 1);
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
  stack_->addWidget(page);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  // Clicking does nothing when no openAssistant callback was given; SetAccess also hides the
  // button in that case.
  connect(assistant_, &QPushButton::clicked, this, [this] {
    if (links_.openAssistant) links_.openAssistant();
  });
  timer_ = new QTimer(this);
  timer_->setInterval(kLookMs);
  connect(timer_, &QTimer::timeout, this, &TStartPage::Look);
  timer_->start();
  // The page starts locked, so nothing is read until SetAccess is given another level.
  SetAccess(TAccess::kLocked);
}

void TStartPage::SetAccess(TAccess level) {
  access_ = level;
  stack_->setCurrentIndex(level == TAccess::kLocked ? 0 : 1);
  // Only administrators see the assistant button, and only when there is a callback to open it.
  assistant_->setVisible(level == TAccess::kAdmin && links_.openAssistant);
  if (level != TAccess::kLocked) Refresh();
}

// Each tick counts a look. A call stored since the last reading triggers a reading no sooner than
// the fourth look. For example, with a call stored at look 2, the figures are read at look 4.
// Without an inserter the count stays 0, so only the thirtieth look triggers a reading.
void TStartPage::Look() {
  if (access_ == TAccess::kLocked) return;
  const std::int64_t stored = links_.inserter ? links_.inserter->StoredCount() : 0;
  ++idleLooks_;
  if ((stored != storedSeen_ && idleLooks_ >= kLooksBetweenRefreshes) || idleLooks_ >= kLooksPerRefresh) {
    Refresh();
  } else {
    // The line changes without calls.
    if (links_.messages) line_->setText(OperatorText(links_.messages->LineStatus()).toHtmlEscaped());
  }
}

// The counters are reset before the read, so a failed or skipped read waits for the next trigger
// like a successful one.
void TStartPage::Refresh() {
  idleLooks_ = 0;
  storedSeen_ = links_.inserter ? links_.inserter->StoredCount() : 0;
  // Without a database, the figures shown so far stay as they are.
  if (!links_.database) return;
  try {
    figures_ = reports::ReadStartFigures(*links_.database, links_.now());
  } catch (const std::exception& error) {
    // Shown where the figures go; the next look tries again.
    today_->setText(tr("The figures could not be read: %1").arg(Q(error.what())).toHtmlEscaped());
    // figures_ keeps its previous values, and the other labels keep what they showed.
    return;
  }
  ShowFigures();
}

void TStartPage::ShowFigures() {
  const auto period = [this](const reports::TPeriodFigures& figures) {
    QString text = tr("<b>%1</b> calls<br>%2<br>charge <b>%3</b>")
                       .arg(figures.calls)
                       .arg(Span(figures.duration).toHtmlEscaped())
                       .arg(Money(figures.charge).toHtmlEscaped());
    // The unpriced line appears only when some call had no charge.
    if (figures.unpriced > 0) text += "<br>" + tr("%1 unpriced (no tariff matched)").arg(figures.unpriced);
    return text;
  };
  today_->setText(period(figures_.today));
  month_->setText(period(figures_.month));

  QString line = links_.messages ? OperatorText(links_.messages->LineStatus()).toHtmlEscaped() : QString();
  line_->setText(line);
  QString format;
  // Without an activeFormat callback, the text holds only the last-call line, after a leading
  // break.
  if (links_.activeFormat) format = OperatorText(calls::ActiveFormatLine(links_.activeFormat())).toHtmlEscaped();
  format += "<br>" + (figures_.lastCall ? tr("Last call: %1").arg(Q(common::FormatDateTime(*figures_.lastCall)))
                                        : tr("Last call: none yet"));
  format_->setText(format);
  // lastCall is empty only while no call is stored, which is exactly when the setup notice
  // applies.
  noCalls_->parentWidget()->setVisible(!figures_.lastCall);

  // Setting the row count drops any rows beyond the new top list, and setItem replaces the items
  // in the rows that remain.
  top_->setRowCount(static_cast<int>(figures_.top.size()));
  for (int row = 0; row < static_cast<int>(figures_.top.size()); ++row) {
    const reports::TExtensionFigures& ext = figures_.top[static_cast<std::size_t>(row)];
    const QString cells[] = {Q(ext.code), Q(ext.name), QString::number(ext.calls), Span(ext.duration),
                             Money(ext.charge)};
    for (int column = 0; column < 5; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // The calls, duration and charge columns are right-aligned so that the figures line up.
      if (column >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      top_->setItem(row, column, item);
    }
  }

  // A day without calls has no scale to draw: a line says so instead.
  const bool traffic = figures_.traffic.totals.calls > 0;
  chart_->setVisible(traffic);
  noTraffic_->setVisible(!traffic);
  if (!traffic) return;
  QChart* chart = reports::ui::TrafficChart(figures_.traffic);
  // The box has the title; the legend beside the bars leaves them the height.
  chart->setTitle(QString());
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  // The old chart is fetched before it is replaced so that it can be freed afterwards; the pointer
  // check keeps a chart that is set again from being deleted.
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  // A chart view owns its chart only until another is set.
  if (old && old != chart) delete old;
}

}  // namespace app::ui
