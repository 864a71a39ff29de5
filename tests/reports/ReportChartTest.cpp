// The report charts drawn from their numbers: what each series holds, the
// top rows of totals with the rest as "Others", and the PNG as drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QTemporaryDir>
#include <memory>

#include "common/DateTime.h"
#include "reports/ui/ReportChart.h"

namespace reports::ui {
namespace {

// Keeps, in the chart's order, only the series whose runtime type is T (qobject_cast yields null
// for the others), so a chart without that kind of series gives an empty vector.
template <typename T>
std::vector<T*> SeriesOf(QChart& chart) {
  std::vector<T*> found;
  for (QAbstractSeries* series : chart.series()) {
    if (auto* typed = qobject_cast<T*>(series)) found.push_back(typed);
  }
  return found;
}

// Looks only at series that cast to QBarSeries and returns the first bar set with that exact
// label; nullptr when none matches, so callers check the result before using it.
QBarSet* SetNamed(QChart& chart, const QString& name) {
  for (QBarSeries* series : SeriesOf<QBarSeries>(chart)) {
    for (QBarSet* set : series->barSets()) {
      if (set->label() == name) return set;
    }
  }
  return nullptr;
}

// Hourly traffic over the two days from midnight of 2026-03-02, giving 48 slots. There are three
// calls: 09:00–09:30, 09:10–10:10 (whose third argument differs from the first call's) and a
// zero-length call at hour 33, which is 09:00 on the second day. Hour 9 then holds 1800 + 3000 =
// 4800 busy seconds and hour 10 holds 600.
TTrafficResult TwoDays(bool byTrunk) {
  const std::int64_t day = DayNumberSeconds(*common::EncodeDate(2026, 3, 2));
  TTrafficCounter counter(TTrafficPeriod::kHour, byTrunk, day, day + 2 * 86400);
  counter.Add(day + 9 * 3600, day + 9 * 3600 + 1800, 1);
  counter.Add(day + 9 * 3600 + 600, day + 10 * 3600 + 600, 2);
  counter.Add(day + 33 * 3600, day + 33 * 3600, 1);
  return counter.Finish();
}

// Both the plain and the by-trunk counts must give the same bar and line values; only the peak
// set's label differs.
TEST(ReportChart, TrafficHasCallsAndPeakBarsAndAnErlangLinePerPeriod) {
  for (bool byTrunk : {false, true}) {
    SCOPED_TRACE(byTrunk);
    const TTrafficResult result = TwoDays(byTrunk);
    std::unique_ptr<QChart> chart(TrafficChart(result));
    QBarSet* calls = SetNamed(*chart, "Calls");
    QBarSet* peak = SetNamed(*chart, byTrunk ? "Peak (trunks added up)" : "Peak");
    ASSERT_TRUE(calls && peak);
    // 48 slots are two days of 24 hours, and each slot's index is the hour counted from the start
    // of the range.
    ASSERT_EQ(calls->count(), 48);
    ASSERT_EQ(peak->count(), 48);
    const std::vector<QLineSeries*> lines = SeriesOf<QLineSeries>(*chart);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->count(), 48);
    struct {
      int hour;
      double calls, peak, erlang;
    } want[] = {{8, 0, 0, 0}, {9, 2, 2, 4800.0 / 3600}, {10, 0, 1, 600.0 / 3600}, {33, 1, 0, 0}};
    for (const auto& w : want) {
      EXPECT_EQ(calls->at(w.hour), w.calls) << w.hour;
      EXPECT_EQ(peak->at(w.hour), w.peak) << w.hour;
      EXPECT_DOUBLE_EQ(lines[0]->at(w.hour).y(), w.erlang) << w.hour;
    }
    // The busy-hour figure is checked only as it appears in the title text.
    EXPECT_TRUE(chart->title().contains("busy hour 09: 0.667 Erl")) << chart->title().toStdString();
  }
}

// Charges grow with the row number (i × 1.5), so rows 6 to 25 are the largest and rows 1 to 5 are
// folded into one "Others" bar.
TEST(ReportChart, TotalsShowTheLargestRowsAndTheRestAsOthers) {
  TReportTable table;
  table.columns = {*FindColumn("EXT_CODE"), *FindColumn("EXT_NAME"), *FindColumn("TOTAL_COUNT"),
                   *FindColumn("TOTAL_CHARGE")};
  for (int i = 1; i <= 25; ++i) {
    // Two rows share their texts; one has no extension.
    const std::string code = i == 7 ? std::string() : i == 8 ? "106" : std::to_string(100 + i);
    const std::string name = i == 8 ? "Fay" : "N" + std::to_string(i);
    table.rows.push_back({code.empty() ? db::TValue() : db::TValue(code), db::TValue(name),
                          db::TValue(std::int64_t{1}), db::TValue(i * 1.5)});
  }
  // Index 5 is row 6 (rows start at i = 1); after this it has the same code and name as row 8.
  table.rows[5][0] = db::TValue(std::string("106"));  // row 6: the same texts as row 8
  table.rows[5][1] = db::TValue(std::string("Fay"));
  std::unique_ptr<QChart> chart(TotalsChart(table, "TOTAL_CHARGE"));
  const std::vector<QHorizontalBarSeries*> series = SeriesOf<QHorizontalBarSeries>(*chart);
  ASSERT_EQ(series.size(), 1u);
  ASSERT_EQ(series[0]->count(), 1);
  QBarSet* set = series[0]->barSets().front();
  // One bar per top row plus the "Others" bar; the 21 labels below make kChartTopRows 20 here.
  ASSERT_EQ(set->count(), static_cast<int>(kChartTopRows) + 1);
  // Bottom to top: the others (rows 1 to 5), then rows 6 to 25.
  EXPECT_DOUBLE_EQ(set->at(0), 1.5 * (1 + 2 + 3 + 4 + 5));
  // Bar i is row i + 5, e.g. bar 1 is row 6 with 9.0.
  for (int i = 1; i <= 20; ++i) EXPECT_DOUBLE_EQ(set->at(i), (i + 5) * 1.5);
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).front());
  ASSERT_TRUE(axis);
  const QStringList labels = axis->categories();
  ASSERT_EQ(labels.size(), 21);
  EXPECT_EQ(labels[0], "Others");
  // The top bar is row 25, labelled "code / name".
  EXPECT_EQ(labels[20], "125 / N25");
  // Index 3 is row 8 (charge 12.0) and carries the "(2)" suffix, while index 1, row 6 (charge
  // 9.0), keeps the plain text.
  EXPECT_EQ(labels[3], "106 / Fay (2)");  // row 8 above row 6: the larger one keeps the plain text
  EXPECT_EQ(labels[1], "106 / Fay");
  EXPECT_EQ(labels[2], "N7");
}

// The file is read back to check that it exists, has the requested size and shows both series'
// colours.
TEST(ReportChart, WritesThePngAsDrawn) {
  QTemporaryDir folder;
  const QString path = folder.filePath("traffic.png");
  ASSERT_TRUE(WriteChartPng(TrafficChart(TwoDays(false)), path, QSize(800, 400)));
  QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(800, 400));
  // The bars and the line are there in their colours.
  bool callsBlue = false, erlangRed = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The mask drops the alpha byte so only the RGB value is compared.
      const QRgb pixel = image.pixel(x, y) & 0xffffff;
      callsBlue = callsBlue || pixel == 0x1f77b4;
      erlangRed = erlangRed || pixel == 0xd62728;
    }
  }
  EXPECT_TRUE(callsBlue);
  EXPECT_TRUE(erlangRed);
  // With no size given, writing into a subfolder that does not exist must report failure.
  EXPECT_FALSE(WriteChartPng(TrafficChart(TwoDays(false)), folder.filePath("missing/traffic.png")));
}

}  // namespace
}  // namespace reports::ui

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed so charts can render without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
