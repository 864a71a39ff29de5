// Charts of a report beside its grid, in the printout and as PNG files from
// dialtrove-tool: the traffic (calls and peak per period as bars, Erlang as
// a line on an axis of its own) and the totals (one total per row as bars,
// the 20 largest and the rest as "Others"). Drawn from the report's own
// numbers, so chart and grid always agree.
//
// Needs a QApplication (offscreen is enough). The caller owns the chart.
#pragma once

#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "reports/CallsReport.h"
#include "reports/Traffic.h"

class QChart;

namespace reports::ui {

QChart* TrafficChart(const TTrafficResult& result);

// The rows' labels are their summed-by columns; `total` is one of the six
// aggregates (TOTAL_CHARGE, TOTAL_COUNT, ...).
inline constexpr std::size_t kChartTopRows = 20;
QChart* TotalsChart(const TReportTable& table, const std::string& total);

// The details' day-by-day chart: calls as bars, their charge as a line on an
// axis of its own; days without calls between the first and the last show
// as zero.
QChart* DailyChart(const std::vector<TDayFigures>& days);

// Renders the chart offscreen into a PNG file; false when it cannot be written.
bool WriteChartPng(QChart* chart, const QString& path, QSize size = QSize(1200, 600));

}  // namespace reports::ui
