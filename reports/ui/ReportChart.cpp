/*
 * Builds Qt Charts objects from report results, and renders a chart to a PNG file. TrafficChart
 * sums rows per period into a map that already holds every period of the range. It then draws
 * calls and peak as bars on two value axes, with the Erlang figure as a line. DailyChart fills the
 * days between the first and last given day with zeros. TotalsChart ranks table rows by one total
 * column and folds everything past kChartTopRows into "Others". Every chart is created with new
 * and returned to the caller.
 */
#include "reports/ui/ReportChart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHorizontalBarSeries>
#include <QBarCategoryAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>

#include "common/DateTime.h"


namespace reports::ui {

namespace {


// Labels every `step` periods, chosen so that they fit a narrow chart: an hour
// "08", a day "02.03", midnight of an hour chart across days "02.03".
int LabelStep(TTrafficPeriod period, int count) {
  // The smallest step that leaves at most 8 labels wins. For example, 24 hours gives 24/1 = 24 and
  // 24/2 = 12, then 24/3 = 8, so every third hour is labelled.
  const int steps[] = {1, 2, 3, 6, 12, 24, 48, 168, 336, 720};
  for (int step : steps) {
    if (count / step <= 8) return step;
  }
  // Past the last step, the count is divided so that at most about 8 labels remain.
  return count / 8 + 1;
}

QString PeriodLabel(TTrafficPeriod period, std::int64_t start, bool severalDays) {
  const std::string text = TrafficPeriodText(period, start);  // yyyy-mm-dd hh:nn:ss or hh
  if (period == TTrafficPeriod::kHourOfDay) return QString::fromStdString(text);
  // Characters 11-12 of the text are the hour, 8-9 the day and 5-6 the month.
  const std::string hour = text.substr(11, 2);
  // An hour chart labels hours, except midnight when the range spans several days, which shows the
  // day instead. A day chart always shows day.month.
  if (period == TTrafficPeriod::kHour && (hour != "00" || !severalDays)) return QString::fromStdString(hour);
  return QString::fromStdString(text.substr(8, 2) + "." + text.substr(5, 2));
}

}  // namespace

QChart* TrafficChart(const TTrafficResult& result) {
  // One point per period: a by-trunk result adds its trunks up (their peaks
  // too: the most lines the trunks can need together).
  std::map<std::int64_t, TTrafficRow> periods;
  // By trunk, a period without traffic has no row; the chart keeps its place.
  if (result.period == TTrafficPeriod::kHourOfDay) {
    // Hour-of-day charts always have 24 slots, keyed 0..23.
    for (std::int64_t hour = 0; hour < 24; ++hour) periods[hour].start = hour;
  } else {
    const std::int64_t unit = result.period == TTrafficPeriod::kHour ? kSecondsPerHour : kSecondsPerDayInt;
    // Periods run from from up to but not including to. For example, two days by hour give 48
    // slots.
    for (std::int64_t start = result.from; start < result.to; start += unit) {
      TTrafficRow& empty = periods[start];
      empty.start = start;
      empty.seconds = unit;
    }
  }
  for (const TTrafficRow& row : result.rows) {
    TTrafficRow& sum = periods[row.start];
    sum.start = row.start;
    // The row's own length replaces the prefilled unit. The counts are added, so several trunk
    // rows for one start become one point.
    sum.seconds = row.seconds;
    sum.calls += row.calls;
    sum.duration += row.duration;
    sum.peak += row.peak;
  }
  auto* chart = new QChart;
  QString title = result.period == TTrafficPeriod::kHour  ? QCoreApplication::translate("ReportChart", "Traffic by hour")
                  : result.period == TTrafficPeriod::kDay ? QCoreApplication::translate("ReportChart", "Traffic by day")
                                                          : QCoreApplication::translate("ReportChart", "Traffic by hour of the day");
  // The busy hour on a line of its own: a chart beside the grid is narrow.
  title = title.toHtmlEscaped();
  // A negative busyHour means there is no busy hour to show.
  if (result.busyHour >= 0) {
    title += "<br>" + QCoreApplication::translate("ReportChart", "(busy hour %1: %2 Erl)")
                        .arg(QString::fromStdString(TrafficPeriodText(TTrafficPeriod::kHourOfDay, result.busyHour)))
                        .arg(result.busyHourErlang, 0, 'f', 3)
                        .toHtmlEscaped();
  }
  chart->setTitle(title);
  // Calls and peak have their own axes (hundreds of calls, a few lines):
  // each series holds both sets, its other one empty, so the bars of a
  // period stand side by side.
  auto* calls = new QBarSet(QCoreApplication::translate("ReportChart", "Calls"));
  auto* callsGap = new QBarSet(QString());
  auto* peak = new QBarSet(result.byTrunk ? QCoreApplication::translate("ReportChart", "Peak (trunks added up)") : QCoreApplication::translate("ReportChart", "Peak"));
  auto* peakGap = new QBarSet(QString());
  calls->setColor(QColor(0x1f, 0x77, 0xb4));
  peak->setColor(QColor(0xff, 0x7f, 0x0e));
  for (QBarSet* set : {calls, peak}) set->setBorderColor(set->color());
  for (QBarSet* gap : {callsGap, peakGap}) {
    gap->setColor(Qt::transparent);
    gap->setBorderColor(Qt::transparent);
  }
  auto* erlang = new QLineSeries;
  erlang->setName(QCoreApplication::translate("ReportChart", "Erlang"));
  auto* xAxis = new QCategoryAxis;
  xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // This runs in map order, that is, by period start.
  const int count = static_cast<int>(periods.size());
  const int step = LabelStep(result.period, count);
  double maxLines = 0;
  int index = 0;
  for (const auto& [start, row] : periods) {
    calls->append(static_cast<double>(row.calls));
    callsGap->append(0);
    peak->append(static_cast<double>(row.peak));
    peakGap->append(0);
    // The Erlang line is placed at the same category index as the bars.
    erlang->append(index, row.Erlang());
    // The right axis must fit both the Erlang value and the peak.
    maxLines = std::max({maxLines, row.Erlang(), static_cast<double>(row.peak)});
    if (index % step == 0) {
      // The axis keeps one label per text: hours of later days get as many
      // zero-width spaces as days before them.
      QString label = PeriodLabel(result.period, start, result.to - result.from > kSecondsPerDayInt);
      // For example, an hour on the third day of the range gets 2 zero-width spaces.
      label += QString(static_cast<int>((start - result.from) / kSecondsPerDayInt), QChar(0x200B));
      xAxis->append(label, index);
    }
    ++index;
  }
  auto* callBars = new QBarSeries;
  callBars->append(calls);
  // In each series, the calls set takes the left slot and the peak set the right slot, so the two
  // bars of a period stand side by side without overlapping.
  callBars->append(callsGap);
  auto* peakBars = new QBarSeries;
  peakBars->append(peakGap);
  peakBars->append(peak);
  chart->addSeries(callBars);
  chart->addSeries(peakBars);
  chart->addSeries(erlang);
  // Each category index sits at the centre of a unit-wide band, so the bars are not cut off at
  // either edge.
  xAxis->setRange(-0.5, count - 0.5);
  chart->addAxis(xAxis, Qt::AlignBottom);
  for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{callBars, peakBars, erlang}) {
    series->attachAxis(xAxis);
  }
  auto* callsAxis = new QValueAxis;
  callsAxis->setTitleText(QCoreApplication::translate("ReportChart", "Calls"));
  callsAxis->setLabelFormat("%.0f");
  chart->addAxis(callsAxis, Qt::AlignLeft);
  callBars->attachAxis(callsAxis);
  // The minimum is set after attaching, so the calls axis starts at 0 before nice numbers round
  // its top.
  callsAxis->setMin(0);
  callsAxis->applyNiceNumbers();
  auto* linesAxis = new QValueAxis;
  linesAxis->setTitleText(QCoreApplication::translate("ReportChart", "Lines: peak, Erlang"));
  // 10% headroom above the highest line count. An empty chart gets the range 0..1.
  linesAxis->setRange(0, maxLines > 0 ? maxLines * 1.1 : 1);
  linesAxis->applyNiceNumbers();
  chart->addAxis(linesAxis, Qt::AlignRight);
  peakBars->attachAxis(linesAxis);
  erlang->attachAxis(linesAxis);
  QPen pen(QColor(0xd6, 0x27, 0x28));
  pen.setWidth(3);
  erlang->setPen(pen);
  // This hides the legend entries of the unnamed gap sets.
  for (QLegendMarker* marker : chart->legend()->markers()) {
    if (marker->label().isEmpty()) marker->setVisible(false);
  }
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

QChart* DailyChart(const std::vector<TDayFigures>& days) {
  auto* chart = new QChart;
  chart->setTitle(QCoreApplication::translate("ReportChart", "Calls and charge by day"));
  auto* calls = new QBarSet(QCoreApplication::translate("ReportChart", "Calls"));
  calls->setColor(QColor(0x1f, 0x77, 0xb4));
  calls->setBorderColor(calls->color());
  auto* charge = new QLineSeries;
  charge->setName(QCoreApplication::translate("ReportChart", "Charge"));
  QPen pen(QColor(0xd6, 0x27, 0x28));
  pen.setWidth(2);
  charge->setPen(pen);
  charge->setPointsVisible(true);  // a single day is a point, not a line
  auto* xAxis = new QCategoryAxis;
  xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  std::map<std::int64_t, const TDayFigures*> byDay;
  // Days are keyed by their day number. If the same day is given twice, the later entry wins.
  for (const TDayFigures& day : days) byDay[day.day] = &day;
  const std::int64_t first = byDay.empty() ? 0 : byDay.begin()->first;
  // With no days, first 0 and last -1 give a count of 0.
  const std::int64_t last = byDay.empty() ? -1 : byDay.rbegin()->first;
  const int count = static_cast<int>(last - first + 1);
  const int step = LabelStep(TTrafficPeriod::kDay, count);
  double maxCharge = 0;
  for (int index = 0; index < count; ++index) {
    const auto found = byDay.find(first + index);
    // Days between the first and the last that have no figures are drawn as zero.
    const double dayCalls = found == byDay.end() ? 0 : static_cast<double>(found->second->calls);
    const double dayCharge = found == byDay.end() ? 0 : found->second->charge;
    calls->append(dayCalls);
    charge->append(index, dayCharge);
    maxCharge = std::max(maxCharge, dayCharge);
    if (index % step == 0) {
      // The day number is decoded as a date to build the dd.mm label.
      const common::TDateTimeParts parts = common::DecodeDateTime(static_cast<double>(first + index));
      xAxis->append(QString("%1.%2").arg(parts.day, 2, 10, QChar('0')).arg(parts.month, 2, 10, QChar('0')), index);
    }
  }
  auto* bars = new QBarSeries;
  bars->append(calls);
  chart->addSeries(bars);
  chart->addSeries(charge);
  // max(count, 1) keeps the axis range valid when there are no days.
  xAxis->setRange(-0.5, std::max(count, 1) - 0.5);
  chart->addAxis(xAxis, Qt::AlignBottom);
  bars->attachAxis(xAxis);
  charge->attachAxis(xAxis);
  auto* callsAxis = new QValueAxis;
  callsAxis->setLabelFormat("%.0f");
  chart->addAxis(callsAxis, Qt::AlignLeft);
  bars->attachAxis(callsAxis);
  callsAxis->setMin(0);
  callsAxis->applyNiceNumbers();
  auto* chargeAxis = new QValueAxis;
  chargeAxis->setLabelFormat("%.2f");
  chargeAxis->setRange(0, maxCharge > 0 ? maxCharge * 1.1 : 1);
  chargeAxis->applyNiceNumbers();
  chart->addAxis(chargeAxis, Qt::AlignRight);
  charge->attachAxis(chargeAxis);
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

QChart* TotalsChart(const TReportTable& table, const std::string& total) {
  const int value = table.ColumnIndex(total);
  std::vector<int> keys;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string& name = table.columns[c].name;
    // Every column whose name does not start with "TOTAL_" is a key column. The non-empty key
    // texts of a row form its label, joined with " / ".
    if (name.rfind("TOTAL_", 0) != 0) keys.push_back(static_cast<int>(c));
  }
  std::vector<std::pair<double, QString>> rows;
  for (const TRow& row : table.rows) {
    QStringList parts;
    for (int k : keys) {
      const std::string text = db::AsString(row[static_cast<std::size_t>(k)]);
      if (!text.empty()) parts << QString::fromStdString(text);
    }
    // A missing total column or a value that does not convert counts as 0.
    const double amount = value < 0 ? 0 : db::AsDouble(row[static_cast<std::size_t>(value)]).value_or(0);
    rows.emplace_back(amount, parts.isEmpty() ? QCoreApplication::translate("ReportChart", "(none)") : parts.join(" / "));
  }
  // A stable sort keeps the table order among rows with equal amounts.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (rows.size() > kChartTopRows) {
    double others = 0;
    for (std::size_t i = kChartTopRows; i < rows.size(); ++i) others += rows[i].first;
    rows.resize(kChartTopRows);
    // With more than kChartTopRows rows, the rest are added up into one "Others" bar.
    rows.emplace_back(others, QCoreApplication::translate("ReportChart", "Others"));
  }
  const TColumnInfo* column = FindColumn(total);
  // The column captions are translated in the context of the grid.
  const QString caption = column ? QCoreApplication::translate("ReportTexts", column->caption.c_str())
                                 : QString::fromStdString(total);
  auto* set = new QBarSet(caption);
  QStringList labels;
  std::set<QString> used;
  // The largest at the top: a horizontal chart draws its first category at the bottom.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    QString label = row->second;
    // Repeated labels get " (2)", " (3)" and so on. Because this walks from the smallest row up,
    // the smallest of the duplicates keeps the plain label.
    for (int n = 2; used.count(label); ++n) label = row->second + QString(" (%1)").arg(n);
    used.insert(label);
    labels << label;
    set->append(row->first);
  }
  auto* chart = new QChart;
  chart->setTitle(caption);
  auto* bars = new QHorizontalBarSeries;
  bars->append(set);
  bars->setLabelsVisible(true);
  chart->addSeries(bars);
  auto* names = new QBarCategoryAxis;
  names->append(labels);
  chart->addAxis(names, Qt::AlignLeft);
  bars->attachAxis(names);
  auto* amounts = new QValueAxis;
  const bool money = column && column->kind == TColumnKind::kMoney;
  // Amounts show two decimals only for a money column.
  amounts->setLabelFormat(money ? "%.2f" : "%.0f");
  chart->addAxis(amounts, Qt::AlignBottom);
  bars->attachAxis(amounts);
  amounts->setMin(0);
  amounts->applyNiceNumbers();
  chart->legend()->hide();
  return chart;
}

bool WriteChartPng(QChart* chart, const QString& path, QSize size) {
  // The view takes ownership of the chart, so the chart is deleted when this function returns. The
  // result is false when the image cannot be saved.
  QChartView view(chart);
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(size);
  return view.grab().save(path, "PNG");
}

}  // namespace reports::ui
