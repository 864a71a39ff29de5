// The calls report window offscreen on a real database: it opens, refreshes
// on its worker thread, switches report type, groups, exports text equal to
// dialtrove-tool's, and its print layout renders pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QHeaderView>
#include <fstream>
#include <set>

#include "reports/ui/CallsReportWindow.h"
#include "reports/ui/ReportGrid.h"
#include "reports/ui/LUDEdit.h"
#include "reports/ui/FrameSimpleModeCalls.h"
#include "reports/Formats.h"
#include "reports/ReportPeriod.h"
#include <QChart>
#include <QCheckBox>
#include <QChartView>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QTabWidget>
#include <QTranslator>
#include "reports/ui/ReportTexts.h"
#include <QSpinBox>
#include <QAbstractButton>
#include <QRadioButton>
#include <QStackedWidget>
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/reports/CallsFixture.h"
#include "tests/tool/RunTool.h"

namespace reports {
namespace {

// Fixture for driving the calls report window offscreen. Each test gets a fresh temporary database
// filled with the fixture calls, and a settings store kept in that same database. It also holds
// the message sink and the scripted question answers that the window is given by reference.
class CallsReportWindowTest : public ::testing::Test {
 protected:
  // The order matters: the fixture rows are written before the settings store is built on the
  // connection, so every window sees the filled database.
  void SetUp() override {
    database_ = temp_.Connect();
    reportstest::FillFixture(database_);
    settings_ = std::make_unique<runtime::TIBIniFile>(database_);
  }
  // The settings store was built on the connection, so it is released before the connection is
  // closed.
  void TearDown() override {
    settings_.reset();
    database_.Close();
  }
  // Opens a window the way most tests want it. It waits for the window's own first work, forces
  // advanced mode, and sets the date filter to the fixture day, from Day() to Day() + 1.
  // WriteControls then pushes that filter into the widgets. The test still calls Refresh to run
  // the query.
  std::unique_ptr<TChildFormCallsInfo> Open() {
    auto window = std::make_unique<TChildFormCallsInfo>(database_, *settings_, messages_, questions_,
                                                        temp_.Folder());
    // A fixed size keeps the grid's visible rows and the screenshots comparable from run to run.
    window->resize(1200, 700);
    window->show();
    Wait(*window);
    // These cases work on the advanced filters.
    EXPECT_TRUE(window->SetMode(TReportMode::kAdvanced));
    window->Filters().FrameDateTime.SetInterval(reportstest::Day(), reportstest::Day() + 1);
    window->WriteControls();
    return window;
  }
  // As the program opens it: the access level and the presets first.
  std::unique_ptr<TChildFormCallsInfo> Make(bool administrator) {
    // Unlike Open, no mode or interval is forced. The access level and preset folder are set
    // before show, so the window restores its saved mode with both already known.
    auto window = std::make_unique<TChildFormCallsInfo>(database_, *settings_, messages_, questions_,
                                                        temp_.Folder());
    window->SetAdministrator(administrator);
    window->SetPresetFolder(DT_PRESETS_DIR);
    window->resize(1200, 700);
    window->show();
    Wait(*window);
    return window;
  }
  // The 20 ms pause lets queued events start any worker job before Busy is polled. The loop then
  // allows up to 1000 × 10 ms = 10 s. The ASSERT only leaves this helper; the calling test goes on
  // and reports the failure.
  static void Wait(TChildFormCallsInfo& window) {
    QTest::qWait(20);
    for (int i = 0; i < 1000 && window.Busy(); ++i) QTest::qWait(10);
    ASSERT_FALSE(window.Busy());
  }
  // Refresh starts the query on the worker thread, so every caller needs the wait before reading
  // the grid.
  static void Refresh(TChildFormCallsInfo& window) {
    window.Refresh();
    Wait(window);
  }
  // Screenshots are written for looking at only; no test reads them back.
  static void Shot(QWidget& window, const char* name) {
    QTest::qWait(20);  // toolbars lay their actions out when the events are processed
    window.grab().save(QString("/tmp/dialtrove-report-%1.png").arg(name));
  }

  // Declared first, so it is destroyed last, after the connection and settings built on it.
  dbtest::TTempDatabase temp_;
  db::TDatabase database_;
  std::unique_ptr<runtime::TIBIniFile> settings_;
  // The window reports through this object; tests add sinks to capture what it says.
  runtime::TOperatorMessages messages_;
  // Each file or yes/no question the window asks takes the next pushed answer. Mismatches counts
  // questions that did not fit the answer queued for them.
  runtime::TScriptedQuestions questions_;
};

TEST_F(CallsReportWindowTest, RefreshesSwitchesTypeGroupsAndExports) {
  // The window's text export goes here; after the window is gone it is compared with the tool's
  // standard output for the same interval.
  const std::string exported = (temp_.Folder() / "window.txt").string();
  {
    auto window = Open();
    EXPECT_EQ(window->objectName(), "TChildFormCallsInfo");
    // Open only set the filters, so this refresh runs the query for the fixture day.
    Refresh(*window);
    QTableView* grid = window->findChild<QTableView*>("grid");
    ASSERT_TRUE(grid);
    // All eleven fixture calls fall inside the day's interval.
    EXPECT_EQ(grid->model()->rowCount(), 11);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "End date/time");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "1h");  // c7, the night's call
    EXPECT_TRUE(grid->isColumnHidden(9));                           // Ext. group
    // The query and its plan are logged.
    const std::string last = tooltest::ReadFile(temp_.Folder() / "last_query.txt");
    EXPECT_NE(last.find("from CALL where\n(DATETIME between "), std::string::npos) << last;
    EXPECT_NE(last.find("order by DATETIME\nPLAN "), std::string::npos) << last;
    EXPECT_NE(tooltest::ReadFile(temp_.Folder() / "queries.log").find(" done\n"), std::string::npos);
    QLabel* totals = window->findChild<QLabel*>("lblTotals");
    // The totals line comes after the rows, so it is polled for up to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && totals->text().indexOf("Totals: 11;") < 0; ++i) QTest::qWait(10);
    EXPECT_EQ(totals->text(), "Totals: 11;  1h,23m,35s;  16.5 + 3.3 = 19.8;  41 pls.");
    Shot(*window, "details");
    {
      // The page is 1043 × 734 at 96 dpi. The image is 1123 × 794, which leaves 80 = 2 × 40 and 60
      // = 2 × 30 pixels for the margins made by the painter's translate.
      TReportPrintLayout print(window->Layout(false), window->PrintOptions());
      print.Paginate(QSizeF(1043, 734), 96);
      // Eleven detail rows fit on one page of that size.
      ASSERT_EQ(print.PageCount(), 1);
      QImage page(1123, 794, QImage::Format_RGB32);
      page.fill(Qt::white);
      QPainter painter(&page);
      painter.translate(40, 30);
      print.PaintPage(painter, 0);
      page.save("/tmp/dialtrove-report-preview-details.png");
    }

    // An extension filter with nothing checked and no null matches nothing: no refresh.
    QAction* apply = window->findChild<QAction*>("aApply");
    // With the interval filter alone the report can run.
    EXPECT_TRUE(apply->isEnabled());
    // An active extension filter with every code unchecked and nulls excluded can match no call.
    // WriteControls reflects that by disabling Apply; turning the filter off enables it again.
    window->Filters().FrameExtensions.SetOn(true);
    window->Filters().FrameExtensions.SetIncludeNull(false);
    window->Filters().FrameExtensions.SelectAll(false);
    window->WriteControls();
    EXPECT_FALSE(apply->isEnabled());
    window->Filters().FrameExtensions.SetOn(false);
    window->WriteControls();
    EXPECT_TRUE(apply->isEnabled());

    // The export asks for a file name; this answer makes it write to the path compared with the
    // tool's output at the end.
    questions_.Push(std::optional<std::string>(exported));
    window->findChild<QAction*>("aExportTXT")->trigger();
    // The export runs as window work, so it is waited for like a refresh.
    Wait(*window);

    // Totals by extension, grouped by group.
    auto* sumBy = window->findChild<QListWidget*>("clbSumBy");
    // Changing the type refreshes by itself. With nothing summed yet the totals report is one row.
    window->SetReportType(TReportType::kTotals);
    Wait(*window);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // Item 1 of the sum-by list sums by extension.
    sumBy->item(1)->setCheckState(Qt::Checked);  // Extension, with Ext. Group
    // The group field is added to the sort first, then as a group; the group call must succeed for
    // the grouped layout checked below.
    window->TotalsSetup().AddSort("EXT_GROUP");
    ASSERT_TRUE(window->TotalsSetup().AddGroup("EXT_GROUP"));
    window->PrintOptions().customTitle = "Totals by extension";
    window->WriteControls();
    Refresh(*window);
    // One row per extension plus one for the calls without one gives 7.
    EXPECT_EQ(grid->model()->rowCount(), 7);  // six extensions and the call without one
    EXPECT_EQ(grid->model()->columnCount(), 9);
    // Layout(false) gives the print bands; counting the group header bands shows how many groups
    // the print holds.
    const TReportLayout layout = window->Layout(false);
    int headings = 0;
    // The bool comparison adds 1 for each header band and 0 otherwise.
    for (const TBand& band : layout.bands) headings += band.kind == TBand::kGroupHeader;
    EXPECT_EQ(headings, 3);  // no group, A, B
    Shot(*window, "totals-grouped");

    // The print layout renders pages, and a PDF is written from it.
    EXPECT_EQ(layout.headerLines.front(), "Totals by extension");
    // The custom title set above becomes the layout's first header line, and the print layout is
    // built from that layout.
    TReportPrintLayout print(layout, window->PrintOptions());
    QImage page(1123, 794, QImage::Format_RGB32);
    // Paginate must run before PageCount or PaintPage; it splits the bands over pages of this
    // size.
    print.Paginate(QSizeF(1043, 734), 96);
    ASSERT_GE(print.PageCount(), 1);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      painter.translate(40, 30);
      print.PaintPage(painter, 0);
    }
    page.save("/tmp/dialtrove-report-preview.png");
    // Every third pixel in both directions is sampled, about 375 × 265 points. More than 200 dark
    // ones shows that text and lines were really drawn, not a blank page.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 3) {
      for (int x = 0; x < page.width(); x += 3) dark += qGray(page.pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 200);
    const std::string pdf = (temp_.Folder() / "report.pdf").string();
    // The PDF is written from the same layout; checking for the header is enough to know a PDF
    // came out.
    ASSERT_TRUE(window->WritePdf(pdf));
    EXPECT_EQ(tooltest::ReadFile(pdf).substr(0, 5), "%PDF-");

    // Inconsistencies: same PIN code, different extension.
    window->SetReportType(TReportType::kInconsistencies);
    Wait(*window);
    EXPECT_EQ(grid->model()->rowCount(), 3);
  }
  // The window is destroyed by now, so every question it asked has been matched against the queued
  // answers.
  EXPECT_EQ(questions_.Mismatches(), 0);
  // The settings and the connection are released before the tool runs on the same database file.
  settings_.reset();
  database_.Close();
  // The tool's report uses the same whole-day interval the window used, so both texts come from
  // the same calls.
  const tooltest::TRun tool = tooltest::RunProgram(
      DT_TOOL, {"report", "--db", temp_.Path(), "--from", "2026-03-02 00:00:00", "--to", "2026-03-03 00:00:00"},
      temp_.Folder());
  ASSERT_EQ(tool.status, 0) << tool.err;
  // The window's export must match the tool's output byte for byte.
  EXPECT_EQ(tooltest::ReadFile(exported), tool.out);
  // Reconnecting leaves the fixture members in a state TearDown can reset and close.
  database_ = temp_.Connect();
  settings_ = std::make_unique<runtime::TIBIniFile>(database_);
}

// The interval page computes whichever of From, span and To is marked, and a
// span typed but not yet confirmed still counts at Refresh.
TEST_F(CallsReportWindowTest, IntervalPageComputesTheMarkedField) {
  // Open set the interval to the fixture day, so From starts at midnight and the span at one day.
  auto window = Open();
  auto* from = window->findChild<QDateTimeEdit*>("dtpFrom");
  auto* to = window->findChild<QDateTimeEdit*>("dtpTo");
  auto* span = window->findChild<ui::TLUDEdit*>("ludedtInterval");
  ASSERT_TRUE(from && to && span);
  // All expected times below are offsets from this start.
  const QDateTime day = from->dateTime();
  EXPECT_EQ(span->text(), "1d");
  EXPECT_FALSE(span->isEnabled());  // the span is computed at first

  // The first radio button marks From as the computed field, so its editor is disabled and the
  // span becomes editable.
  window->findChild<QRadioButton*>("rgResult_0")->click();  // From computed: To and the span given
  EXPECT_FALSE(from->isEnabled());
  EXPECT_TRUE(span->isEnabled());
  // A 7 h span with To still at the next midnight gives From = 24 h − 7 h = 17 h after the start.
  span->SetPosition(ValueToPosition(TScaleKind::kTimeSpan, 7 * 3600.0));
  EXPECT_EQ(from->dateTime(), day.addSecs(24 * 3600 - 7 * 3600));
  // Moving To to 12 h recomputes From as 12 h − 7 h = 5 h.
  to->setDateTime(day.addSecs(12 * 3600));
  EXPECT_EQ(from->dateTime(), day.addSecs(5 * 3600));

  // The third radio button marks To as computed, so From stays at 5 h.
  window->findChild<QRadioButton*>("rgResult_2")->click();  // To computed
  EXPECT_FALSE(to->isEnabled());
  // Text set straight into the line edit has not gone through the stepped editor's confirmation.
  // Refresh must still read it.
  span->findChild<QLineEdit*>()->setText("1d,3h");  // typed, not confirmed
  Refresh(*window);
  // To = From + 27 h, written in days, since the filter keeps times as day numbers. With From at 5
  // h, To lands at 5 h + 24 h + 3 h, which is what the editor shows next.
  EXPECT_DOUBLE_EQ(window->Filters().FrameDateTime.To(),
                   window->Filters().FrameDateTime.From() + (86400.0 + 3 * 3600.0) / common::kSecondsPerDay);
  EXPECT_EQ(to->dateTime(), day.addSecs(5 * 3600 + 86400 + 3 * 3600));
  // The filter records that To is the computed field.
  EXPECT_EQ(window->Filters().FrameDateTime.Mode(), TDateTimeSelect::kComputeTo);
  auto* pages = window->findChild<QTabWidget*>("pages");
  // The From editor's parent is the interval page, which is brought to front for the screenshot.
  pages->setCurrentWidget(from->parentWidget());
  Shot(*window, "interval");
}

// The quantity limits are stepped editors: a typed display text or a click
// reaches the filter in the scale's units.
TEST_F(CallsReportWindowTest, QuantityLimitsUseSteppedEditors) {
  // The limit editors are named by limit and field, so each of them is found directly.
  auto window = Open();
  auto* duration = window->findChild<ui::TLUDEdit*>("ludValue1_DURATION");
  auto* charge = window->findChild<ui::TLUDEdit*>("ludTotals1_RAW_CHARGE");
  auto* pulses = window->findChild<ui::TLUDEdit*>("ludValue2_PULSES");
  ASSERT_TRUE(duration && charge && pulses);
  // Typed display texts, not positions: "1h,30m" is 3600 + 1800 = 5400 seconds.
  duration->findChild<QLineEdit*>()->setText("1h,30m");
  pulses->findChild<QLineEdit*>()->setText("250");
  charge->SetPosition(100);  // 1.00 on the money scale
  charge->stepBy(1);         // 1.05: five hundredths a step above 1
  // ReadControls turns the widgets' current texts and positions into the filters' values.
  ASSERT_TRUE(window->ReadControls());
  // The duration scale stores seconds, so the typed text arrives as 5400.
  EXPECT_DOUBLE_EQ(window->Filters().FrameDuration.Single().Value1(), 5400);
  EXPECT_DOUBLE_EQ(window->Filters().FramePulses.Single().Value2(), 250);
  EXPECT_NEAR(window->Filters().FrameCharge.FrameTotals().Value1(), 1.05, 1e-9);
  // Written back as display texts.
  window->WriteControls();
  EXPECT_EQ(duration->text(), "1h,30m");
}

// In Bulgarian the texts the logic hands over (column headings, "Sum by"
// items, the totals line) are translated too.
TEST_F(CallsReportWindowTest, BulgarianTextsFromTheLogic) {
  // The translation file comes from the build tree and is installed for the whole application, so
  // the window and the logic's texts both go through it.
  QTranslator translator;
  ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
  QCoreApplication::installTranslator(&translator);
  // Every text the logic hands over has its Bulgarian (a new column needs one).
  std::vector<std::string> texts;
  for (const TColumnInfo& column : DetailsColumns()) texts.push_back(column.caption);
  for (const TColumnInfo& column : TotalsColumns()) texts.push_back(column.caption);
  for (std::string_view name : TSortGroupSetup::SumByNames()) texts.emplace_back(name);
  // The three inconsistency option names are taken by index.
  for (int i = 0; i < 3; ++i) texts.emplace_back(TInconsistencyOptions::NameOf(i));
  // Traffic columns depend on the result's options; byTrunk is set so that table is built with the
  // trunk split on.
  TTrafficResult traffic;
  traffic.byTrunk = true;
  for (const TColumnInfo& column : TrafficTable(traffic).columns) texts.push_back(column.caption);
  for (const std::string& text : texts) {
    EXPECT_NE(ui::ReportText(text), QString::fromStdString(text)) << text;
  }
  {
    auto window = Open();
    Refresh(*window);
    QTableView* grid = window->findChild<QTableView*>("grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Край"));
    QLabel* totals = window->findChild<QLabel*>("lblTotals");
    // The Bulgarian totals line is polled the same way as the English one, up to 5 s.
    for (int i = 0; i < 500 && totals->text().indexOf(QString::fromUtf8("Общо: 11;")) < 0; ++i) QTest::qWait(10);
    EXPECT_EQ(totals->text(), QString::fromUtf8("Общо: 11;  1h,23m,35s;  16.5 + 3.3 = 19.8;  41 имп."));
    Shot(*window, "bg-details");
    // The totals type refreshes by itself. Its sum-by list is filled only after that, so the list
    // is looked up afterwards.
    window->SetReportType(TReportType::kTotals);
    Wait(*window);
    auto* sumBy = window->findChild<QListWidget*>("clbSumBy");
    ASSERT_TRUE(sumBy);
    EXPECT_EQ(sumBy->item(1)->text(), QString::fromUtf8("Вътрешен номер"));
    sumBy->item(1)->setCheckState(Qt::Checked);
    Refresh(*window);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Брой"));
    Shot(*window, "bg-totals");
    // The traffic type needs its period combo, which is used only once the type is set.
    window->SetReportType(TReportType::kTraffic);
    Wait(*window);
    auto* period = window->findChild<QComboBox*>("cbTrafficPeriod");
    ASSERT_TRUE(period);
    period->setCurrentIndex(2);  // hours of the day
    Refresh(*window);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Период"));
    EXPECT_TRUE(totals->text().startsWith(QString::fromUtf8("Общо: 10 разговора;  "))) << totals->text().toStdString();
    EXPECT_NE(totals->text().indexOf(QString::fromUtf8("натоварен час 00 (0.5 Ерл)")), -1);
    Shot(*window, "bg-traffic");
    // Every filter page, for looking at.
    auto* pages = window->findChild<QTabWidget*>();
    ASSERT_TRUE(pages);
    // Each filter page is shown and shot in turn. The short wait lets the page lay itself out
    // before the grab.
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QTest::qWait(10);
      Shot(*window, QString("bg-page-%1").arg(i).toUtf8().constData());
    }
  }
  // The translator is a local object, so it is uninstalled before it goes out of scope.
  QCoreApplication::removeTranslator(&translator);
}

// A column heading click sorts (the whole report, nulls first, then the
// other way); the search box keeps the rows with a number, code or name
// holding the text; the spreadsheets hold every row with real values.
TEST_F(CallsReportWindowTest, GridSortsSearchesAndExportsSpreadsheets) {
  // The money format is global; it is saved here and set back at the end. Meanwhile charges show
  // with a comma decimal and the currency after a space, as in "6,00 лв".
  const TMoneyFormat savedMoney = MoneyFormat();
  SetMoneyFormat({"лв", TMoneyFormat::kAfterSpace, ',', 2});
  auto window = Open();
  Refresh(*window);
  QTableView* grid = window->findChild<QTableView*>("grid");
  // The window's own grid model gives both the displayed rows and, through TableRow, the table row
  // behind each one.
  auto& model = window->Grid().Model();
  ASSERT_EQ(model.rowCount(), 11);
  // Finds a column by its displayed heading. A missing heading is a non-fatal failure and falls
  // back to column 0, so the test goes on.
  auto column = [&](const char* caption) {
    for (int c = 0; c < model.columnCount(); ++c) {
      if (model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption) return c;
    }
    ADD_FAILURE() << caption;
    return 0;
  };
  const int duration = column("Duration"), phone = column("Phone number"), charge = column("Charge");
  // Clicks the middle of a heading section in viewport coordinates, as a user would. The wait
  // follows because a click re-sorts the whole report, not just the rows shown.
  auto clickHeading = [&](int section) {
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    Wait(*window);
  };
  // Reads raw table values through the row mapping, so the order is checked on numbers rather than
  // on display texts like "1h".
  auto values = [&](int c) {
    std::vector<std::optional<double>> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(db::AsDouble(model.Table().rows[model.TableRow(r)][c]));
    return out;
  };
  clickHeading(duration);
  std::vector<std::optional<double>> seconds = values(duration);
  // An empty optional orders before any value, so is_sorted over optionals also checks that the
  // call without a duration comes first.
  EXPECT_FALSE(seconds.front().has_value()) << "the call without a duration first";
  EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
  EXPECT_EQ(grid->model()->index(1, duration).data().toString(), "10s");
  EXPECT_TRUE(grid->horizontalHeader()->isSortIndicatorShown());
  // A second click on the same heading reverses the order.
  clickHeading(duration);
  seconds = values(duration);
  EXPECT_TRUE(std::is_sorted(seconds.rbegin(), seconds.rend()));
  EXPECT_EQ(grid->model()->index(0, duration).data().toString(), "1h");
  clickHeading(charge);
  const std::vector<std::optional<double>> charges = values(charge);
  EXPECT_TRUE(std::is_sorted(charges.begin(), charges.end()));
  // In ascending order the largest charge is the last of the 11 rows, index 10. Its text shows the
  // comma decimal and the currency set above.
  EXPECT_EQ(grid->model()->index(10, charge).data().toString(), "6,00 лв") << "c3: 5 + 1";
  // Text sorts as text; the next refresh is in the report's own order again.
  clickHeading(phone);
  // Phone numbers are compared as strings, not numbers, so "0123" sorts among the leading-zero
  // numbers.
  EXPECT_EQ(grid->model()->index(1, phone).data().toString(), "0123");
  // The printout's title: the report and the day as chosen, not up to the next midnight.
  EXPECT_EQ(window->Layout(false).headerLines,
            (std::vector<std::string>{"Separate calls", "Interval: 02/03/26"}));
  // A refresh drops the heading sort: the indicator goes away and the report's own first row, the
  // night call, is back on top.
  Refresh(*window);
  EXPECT_FALSE(grid->horizontalHeader()->isSortIndicatorShown());
  EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "1h");  // c7, the night's call

  auto* search = window->findChild<QLineEdit*>("edSearch");
  auto* count = window->findChild<QLabel*>("lblSearchCount");
  // Collects the displayed phone numbers as a multiset, since the search keeps rows in report
  // order and numbers may repeat.
  auto phones = [&] {
    std::multiset<std::string> out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      out.insert(grid->model()->index(r, phone).data().toString().toStdString());
    }
    return out;
  };
  // Matches inside phone numbers: three numbers contain "012".
  search->setText("012");
  EXPECT_EQ(phones(), (std::multiset<std::string>{"0123", "0124", "0125"}));
  EXPECT_EQ(count->text(), "3 of 11 rows");
  // A PIN code matches too, apostrophe included.
  search->setText("9'1");  // a PIN code
  EXPECT_EQ(phones(), (std::multiset<std::string>{"0300", "12%3"}));
  // The surrounding blanks are trimmed and case is ignored, so the text matches a person's name in
  // either name column.
  search->setText(" ANNA ");  // a name, case ignored
  EXPECT_EQ(phones(), (std::multiset<std::string>{"0123", "1299"}));
  search->setText("no such thing");
  // A search with no match leaves the grid empty and the count label says so.
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_EQ(count->text(), "No rows match.");
  QAction* excel = window->findChild<QAction*>("aExportXLSX");
  // Export stays enabled with no row shown, because it writes the whole report, not the search's
  // view.
  EXPECT_TRUE(excel->isEnabled()) << "the export holds the whole report";
  // Clearing the search brings every row back and empties the count label.
  search->clear();
  EXPECT_EQ(grid->model()->rowCount(), 11);
  EXPECT_EQ(count->text(), "");

  // Excel: numbers, dates, times and money as values, read back with openpyxl.
  const std::string workbook = (temp_.Folder() / "calls.xlsx").string();
  // The workbook path answers the export's save question. The question itself is then read back to
  // check the file name and folder the window proposed.
  questions_.Push(std::optional<std::string>(workbook));
  excel->trigger();
  Wait(*window);
  const runtime::TScriptedQuestions::TAsked asked = questions_.Asked().back();
  // The proposed name joins the report's name and the interval's first day.
  EXPECT_EQ(asked.file.fileName, "Separate calls 2026-03-02.xlsx");
  EXPECT_FALSE(asked.file.initialFolder.empty());
  // The save is confirmed where the report's status shows.
  EXPECT_EQ(window->findChild<QLabel*>("lblStatus")->text().toStdString(), "Saved: " + workbook);
  // The script finds the heading row by its first cell and prints the title cell and the headings.
  // It then prints the data row count and the first two data rows, each cell as its Python type,
  // value and number format.
  const char* script = R"(
import sys, openpyxl, datetime
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = list(sheet.iter_rows())
head = next(i for i, r in enumerate(rows) if r[0].value == 'End date/time')
print('title', rows[0][0].value)
print('caps', '|'.join(str(c.value) for c in rows[head]))
print('rows', len(rows) - head - 1)
for r in rows[head + 1:head + 3]:
    print('row', '|'.join(type(c.value).__name__ + ':' + str(c.value) + ':' + c.number_format for c in r))
)";
  // The script is written to a file in the temporary folder and run there with the workbook as its
  // argument.
  std::ofstream(temp_.Folder() / "read.py") << script;
  // A nonzero status means the workbook did not open or the script failed; its stderr is shown.
  const tooltest::TRun read =
      tooltest::RunProgram("/usr/bin/python3", {(temp_.Folder() / "read.py").string(), workbook}, temp_.Folder());
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find("title Separate calls\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("caps End date/time|Duration|Start date/time|Phone number|Raw charge|VAT|Charge|Ext.|"
                          "Ext. name|Pin|Pin owner|Pulses|Type\n"),
            std::string::npos)
      << read.out;
  EXPECT_NE(read.out.find("rows 11\n"), std::string::npos) << read.out;
  // c7 first: ended 00:30 after an hour, 0300, 4 + 0.8, pulses 12.
  EXPECT_NE(read.out.find("row datetime:2026-03-02 00:30:00:dd/mm/yy hh:mm:ss|timedelta:1:00:00:[h]:mm:ss|"
                          "datetime:2026-03-01 23:30:00:dd/mm/yy hh:mm:ss|str:0300:General|"
                          "int:4:#,##0.00 \"лв\"|float:0.8:#,##0.00 \"лв\"|float:4.8:#,##0.00 \"лв\"|"
                          "str:106:General|str:Fay:General|str:9'1:General|str:O'Neil:General|int:12:General|"
                          "str:N:General\n"),
            std::string::npos)
      << read.out;

  // CSV: the same columns, values a spreadsheet reads as numbers and times.
  const std::string csv = (temp_.Folder() / "calls.csv").string();
  questions_.Push(std::optional<std::string>(csv));
  window->findChild<QAction*>("aExportCSV")->trigger();
  Wait(*window);
  const std::string text = tooltest::ReadFile(csv);
  // The CSV starts with the UTF-8 byte order mark, so spreadsheets read the Cyrillic and accented
  // text as UTF-8.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // Rows end with CRLF. Values are plain: ISO date-times, h:mm:ss durations and dot decimals
  // without currency.
  EXPECT_NE(text.find("End date/time,Duration,Start date/time,Phone number,Raw charge,VAT,Charge,Ext.,Ext. name,"
                      "Pin,Pin owner,Pulses,Type\r\n2026-03-02 00:30:00,1:00:00,2026-03-01 23:30:00,0300,4,0.8,4.8,"
                      "106,Fay,9'1,O'Neil,12,N\r\n"),
            std::string::npos)
      << text;
  // A field holding a comma and quotes is wrapped in quotes, with its inner quotes doubled.
  EXPECT_NE(text.find(",\"Eve, \"\"E\"\"\","), std::string::npos) << "quoted as CSV quotes";

  // Sorting a grouped report keeps the groups together.
  window->DetailsSetup().AddSort("EXT_GROUP");
  ASSERT_TRUE(window->DetailsSetup().AddGroup("EXT_GROUP"));
  Refresh(*window);
  // The group column is looked up in the table by field name, since its display position depends
  // on the layout.
  const int group = model.Table().ColumnIndex("EXT_GROUP");
  clickHeading(duration);
  // Consecutive equal group names collapse into one entry. The sequence then shows whether any
  // group was split apart by the duration sort.
  std::vector<std::string> groups;
  for (int r = 0; r < model.rowCount(); ++r) {
    const std::string name = db::AsString(model.Table().rows[model.TableRow(r)][group]);
    if (groups.empty() || groups.back() != name) groups.push_back(name);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"", "A", "B"})) << "each group once";
  // Within a group, durations must not decrease. A missing duration counts as −1, so it sorts
  // first, as the empty optional did above.
  for (int r = 1; r < model.rowCount(); ++r) {
    const TRow& previous = model.Table().rows[model.TableRow(r - 1)];
    const TRow& row = model.Table().rows[model.TableRow(r)];
    if (db::AsString(previous[group]) != db::AsString(row[group])) continue;
    EXPECT_LE(db::AsDouble(previous[duration]).value_or(-1), db::AsDouble(row[duration]).value_or(-1));
  }

  // An overlap search that finds nothing says so.
  window->SetReportType(TReportType::kInconsistencies);
  Wait(*window);  // changing the type refreshes by itself
  // The interval moves to a day ten days after the fixture day. The search there has to report
  // that it found no overlaps.
  window->Filters().FrameDateTime.SetInterval(reportstest::Day() + 10, reportstest::Day() + 11);
  window->WriteControls();
  Refresh(*window);
  QLabel* totals = window->findChild<QLabel*>("lblTotals");
  // The message replaces the totals line once the search ends, so it is polled for up to 3 s.
  for (int i = 0; i < 300 && totals->text() != "No overlapping calls."; ++i) QTest::qWait(10);
  EXPECT_EQ(totals->text(), "No overlapping calls.");
  // Sets the global money format back for the tests that follow.
  SetMoneyFormat(savedMoney);
}

TEST_F(CallsReportWindowTest, PagesThroughManyRows) {
  {
    // Adds 1200 one-minute calls from noon of the fixture day, one second apart; i / 86400.0 is i
    // seconds in day units. With the 11 fixture calls the day then holds 1211.
    db::TTransaction tr(database_, db::kReadCommitted);
    db::TStatement insert(tr, "insert into CALL (DATETIME, DURATION) values (:D, 60)");
    for (int i = 0; i < 1200; ++i) insert.Set("D", reportstest::Day() + 0.5 + i / 86400.0).Execute();
    tr.Commit();
  }
  auto window = Open();
  Refresh(*window);
  QTableView* grid = window->findChild<QTableView*>("grid");
  // The grid fetches only a first page of rows, so fewer than all 1211 are loaded.
  EXPECT_LT(grid->model()->rowCount(), 1211);  // the first page only
  // The totals of every filtered call follow the first rows.
  QLabel* totals = window->findChild<QLabel*>("lblTotals");
  // The totals count every filtered call even though only the first page is loaded.
  for (int i = 0; i < 500 && totals->text().indexOf("Totals: 1211;") < 0; ++i) QTest::qWait(10);
  EXPECT_NE(totals->text().indexOf("Totals: 1211;"), -1) << totals->text().toStdString();
  // Scrolling to the end asks for more rows. The second wait covers a fetch that starts only after
  // the pause's events are handled.
  grid->scrollToBottom();
  Wait(*window);
  QTest::qWait(50);
  Wait(*window);
  EXPECT_GT(grid->model()->rowCount(), 500);
  // Fetching all for an export brings every row.
  const std::string exported = (temp_.Folder() / "all.txt").string();
  questions_.Push(std::optional<std::string>(exported));
  // The text export fetches every remaining row before writing, so the grid then holds all 1211.
  window->ExportText();
  Wait(*window);
  EXPECT_EQ(grid->model()->rowCount(), 1211);
  // In the text export the totals line is quoted, which is why the search includes the opening
  // quote.
  EXPECT_NE(tooltest::ReadFile(exported).find("\"Totals: 1211;"), std::string::npos);
}

// Keeps the live-log messages.
class TLiveLog final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view message) override { messages.emplace_back(message); }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view) override {}
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  std::vector<std::string> messages;
};

TEST_F(CallsReportWindowTest, PresetFromTheListLaysOutTheGrid) {
  // The sink is added before the window exists, so every message the window sends is captured. It
  // is removed only after the window's scope ends.
  TLiveLog log;
  messages_.AddSink(&log);
  {
    auto window = Open();
    // The preset list is filled from the folder; the shipped folder holds four presets.
    window->SetPresetFolder(DT_PRESETS_DIR);
    auto* list = window->findChild<QListWidget*>("lbReports");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "Calls by trunk");

    // "Totals by extension": summed by extension, sorted by its code, the
    // raw charge and VAT columns hidden.
    window->SetReportType(TReportType::kTotals);
    Wait(*window);
    // setCurrentItem alone does not emit itemClicked, so the signal is emitted by hand, as a click
    // would.
    QListWidgetItem* item = list->findItems("Totals by extension", Qt::MatchExactly).at(0);
    list->setCurrentItem(item);
    emit list->itemClicked(item);
    Wait(*window);
    // The preset sets the totals' sum fields and sort, and the sum-by list shows the extension
    // entry checked.
    EXPECT_EQ(window->TotalsSetup().SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP");
    EXPECT_EQ(window->TotalsSetup().SortBy(), (std::vector<std::string>{"EXT_CODE"}));
    auto* sumBy = window->findChild<QListWidget*>("clbSumBy");
    EXPECT_EQ(sumBy->item(1)->checkState(), Qt::Checked);
    Refresh(*window);  // the settings may not ask for one after a preset
    QTableView* grid = window->findChild<QTableView*>("grid");
    ASSERT_EQ(grid->model()->rowCount(), 7);  // six extensions and the calls without one
    const QHeaderView* header = grid->horizontalHeader();
    // logicalIndex maps a visual position to a model column. The preset's layout reorders the
    // columns, so positions 0 and 3 hold these headings, and position 6 is hidden.
    EXPECT_EQ(grid->model()->headerData(header->logicalIndex(0), Qt::Horizontal).toString(), "Ext.");
    EXPECT_EQ(grid->model()->headerData(header->logicalIndex(3), Qt::Horizontal).toString(), "Count");
    EXPECT_TRUE(grid->isColumnHidden(header->logicalIndex(6)));  // Total raw charge
    Shot(*window, "preset-totals-by-extension");

    // A preset saved from the window reads back the same.
    const std::filesystem::path saved = temp_.Folder() / "mine.rpc";
    SavePresetFile(saved, window->CurrentLayout());
    TReportLayoutSetup read;
    ASSERT_TRUE(LoadPresetFile(saved, read, {}));
    EXPECT_EQ(read.totals.SummedBy(), window->TotalsSetup().SummedBy());

    // Administrators save the layout as a preset (it joins the list) and
    // load one from any file.
    QAction* save = window->findChild<QAction*>("aSaveConfiguration");
    EXPECT_FALSE(save->isVisible());
    window->SetAdministrator(true);
    EXPECT_FALSE(save->isVisible());  // only the generator saves
    ASSERT_TRUE(window->SetMode(TReportMode::kGenerator));
    EXPECT_TRUE(save->isVisible());
    // A fresh folder with one copied preset makes the list's contents predictable for the save
    // below.
    const std::filesystem::path folder = temp_.Folder() / "presets";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(std::filesystem::path(DT_PRESETS_DIR) / "Calls by trunk.rpc", folder / "Calls by trunk.rpc");
    window->SetPresetFolder(folder);
    // The answer has no extension; the save adds ".rpc", which the load below relies on. The list
    // is reread from the folder and gains the new entry.
    questions_.Push(std::optional<std::string>((folder / "By extension").string()));
    save->trigger();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "By extension");
    // Loading a file that is in the preset folder also selects its entry in the list.
    questions_.Push(std::optional<std::string>((folder / "Calls by trunk.rpc").string()));
    window->findChild<QAction*>("aLoadConfiguration")->trigger();
    Wait(*window);
    EXPECT_EQ(window->TotalsSetup().SummedBy(), "TRUNK");
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(), "Calls by trunk");
    questions_.Push(std::optional<std::string>((folder / "By extension.rpc").string()));
    window->findChild<QAction*>("aLoadConfiguration")->trigger();
    Wait(*window);
    EXPECT_EQ(window->TotalsSetup().SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP");
    Refresh(*window);

    // A broken file changes nothing and names itself.
    const std::filesystem::path broken = temp_.Folder() / "broken.rpc";
    // A preset with an empty sum list and a field line whose second value is not a boolean.
    std::ofstream(broken) << "[SortGroupSum]\nsum=0;\n[TotalsReport]\nfield0=TEL_NUMBER,maybe,3\n";
    // The load fails and leaves the setup and the grid as they were. The live log names the error
    // and the file.
    EXPECT_FALSE(window->LoadPreset(broken));
    EXPECT_EQ(window->TotalsSetup().SummedBy(), "EXT_CODE,EXT_NAME,EXT_GROUP");
    EXPECT_EQ(grid->model()->rowCount(), 7);
    ASSERT_FALSE(log.messages.empty());
    EXPECT_NE(log.messages.back().find("Error loading preset."), std::string::npos) << log.messages.back();
    EXPECT_NE(log.messages.back().find("broken.rpc"), std::string::npos) << log.messages.back();
  }
  messages_.RemoveSink(&log);
}


// A day choice whose From and To are both the fixture day; the simple panel's dates are whole
// days, so this covers the full day.
TSimpleChoices FixtureDay() {
  TSimpleChoices choices;
  choices.fromDate = reportstest::Day();
  choices.toDate = reportstest::Day();  // the whole day
  return choices;
}

TEST_F(CallsReportWindowTest, OpensInSimpleModeAndReportsFromItsChoices) {
  // A non-administrator on fresh settings opens in simple mode, with the filter pages hidden.
  auto window = Make(false);
  EXPECT_EQ(window->Mode(), TReportMode::kSimple);
  EXPECT_EQ(window->windowTitle(), "Calls Report (Simple Mode)");
  EXPECT_TRUE(window->SimplePanel().isVisible());
  EXPECT_FALSE(window->findChild<QTabWidget*>("pages")->isVisible());
  EXPECT_TRUE(window->findChild<QAction*>("aSimpleMode")->isChecked());
  auto* reportsBox = window->SimplePanel().findChild<QComboBox*>("cbReports");
  ASSERT_EQ(reportsBox->count(), 4);

  // One extension, one whole day.
  TSimpleChoices choices = FixtureDay();
  choices.extension = "105";
  window->SimplePanel().SetChoices(choices);
  Refresh(*window);
  QTableView* grid = window->findChild<QTableView*>("grid");
  // c4 and c11; c5, which has no extension, is not 105's call.
  EXPECT_EQ(grid->model()->rowCount(), 2);
  // The extension choice maps to an extension filter with only that code checked and nulls
  // excluded. The whole-day choice ends at the next midnight.
  EXPECT_FALSE(window->Filters().FrameExtensions.IncludeNull());
  EXPECT_EQ(window->Filters().FrameExtensions.CheckedCodes(), (std::vector<std::string>{"105"}));
  EXPECT_DOUBLE_EQ(window->Filters().FrameDateTime.To(), reportstest::Day() + 1);
  EXPECT_FALSE(grid->isColumnHidden(2));  // Start date/time
  Shot(*window, "simple-mode-window");

  // A preset chosen in simple mode lays the grid out anew.
  const int trunk = reportsBox->findText("Calls by trunk");
  reportsBox->setCurrentIndex(trunk);
  emit reportsBox->activated(trunk);
  Wait(*window);
  // The preset laid out in simple mode sets the details grouping, and the advanced preset list
  // selects the same entry.
  EXPECT_EQ(window->DetailsSetup().GroupBy(), (std::vector<std::string>{"TRUNK"}));
  EXPECT_EQ(window->findChild<QListWidget*>("lbReports")->currentRow(), trunk);
  Refresh(*window);
  // Same filters, so the same two calls; only the columns change, and the preset hides the start
  // time column.
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_TRUE(grid->isColumnHidden(2));

  // Totals by extension over the whole day, as most operators print it.
  choices.extension.clear();
  choices.report = reportsBox->findText("Totals by extension");
  window->SimplePanel().SetChoices(choices);
  emit window->SimplePanel().findChild<QComboBox*>("cbReports")->activated(choices.report);
  // The second button of the report type group chooses totals. This follows the preset choice, so
  // the totals preset's layout is the one in force.
  window->findChild<QWidget*>("rgReportType")->findChildren<QRadioButton*>().at(1)->click();
  Wait(*window);
  Refresh(*window);
  EXPECT_EQ(window->ReportType(), TReportType::kTotals);
  ASSERT_EQ(grid->model()->rowCount(), 7);
  const QHeaderView* header = grid->horizontalHeader();
  EXPECT_EQ(grid->model()->headerData(header->logicalIndex(0), Qt::Horizontal).toString(), "Ext.");
  EXPECT_FALSE(window->Filters().FrameExtensions.On());
  Shot(*window, "simple-preset-totals-by-extension");
  // Nothing in simple mode asked the operator anything.
  EXPECT_EQ(questions_.Asked().size(), 0u);
}

TEST_F(CallsReportWindowTest, LeavingAdvancedModeForSimpleModeAsksFirst) {
  // The confirmation the window shows before it leaves advanced filters for simple mode; compared
  // word for word.
  const std::string question = "Switching to simple mode may lose some\r\nof the configuration made it advanced mode!";
  auto window = Make(true);
  TSimpleChoices choices = FixtureDay();
  choices.extension = "105";
  window->SimplePanel().SetChoices(choices);

  // Simple to advanced never asks: the choices become the advanced filters.
  window->findChild<QAction*>("aAdvancedMode")->trigger();
  EXPECT_EQ(window->Mode(), TReportMode::kAdvanced);
  EXPECT_EQ(window->windowTitle(), "Calls Report (Advanced Mode)");
  EXPECT_TRUE(window->findChild<QTabWidget*>("pages")->isVisible());
  EXPECT_TRUE(questions_.Asked().empty());
  EXPECT_EQ(window->Filters().FrameExtensions.CheckedCodes(), (std::vector<std::string>{"105"}));

  // Two extensions are more than simple mode holds. Cancel keeps them.
  window->Filters().FrameExtensions.CheckCode("101", true);
  window->WriteControls();
  // The queued false answers Cancel, so SetMode returns false and both the mode and the two codes
  // stay.
  questions_.Push(false);
  EXPECT_FALSE(window->SetMode(TReportMode::kSimple));
  EXPECT_EQ(window->Mode(), TReportMode::kAdvanced);
  EXPECT_TRUE(window->findChild<QAction*>("aAdvancedMode")->isChecked());
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].kind, runtime::TQuestionKind::kOkCancel);
  EXPECT_EQ(questions_.Asked()[0].text, question);
  EXPECT_EQ(window->Filters().FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101", "105"}));

  // OK: simple mode shows the first of them, and its next refresh uses only that one.
  questions_.Push(true);
  window->findChild<QAction*>("aSimpleMode")->trigger();
  EXPECT_EQ(window->Mode(), TReportMode::kSimple);
  ASSERT_EQ(questions_.Asked().size(), 2u);
  EXPECT_EQ(window->SimplePanel().Choices().extension, "101");
  Refresh(*window);
  EXPECT_EQ(window->Filters().FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101"}));

  // The generator shows no filters: simple -> generator -> simple asks nothing,
  // but the filters it saw in advanced mode are worth the question.
  QAction* save = window->findChild<QAction*>("aSaveConfiguration");
  EXPECT_FALSE(save->isVisible());
  ASSERT_TRUE(window->SetMode(TReportMode::kGenerator));
  EXPECT_EQ(window->windowTitle(), "Calls Report Generator");
  EXPECT_TRUE(save->isVisible());
  EXPECT_TRUE(window->findChild<QWidget*>("SortGroup")->isVisible());
  Shot(*window, "generator");
  // For the inconsistency report the generator hides the save action and the sort and group panel.
  window->SetReportType(TReportType::kInconsistencies);
  Wait(*window);
  EXPECT_FALSE(save->isVisible());
  EXPECT_FALSE(window->findChild<QWidget*>("SortGroup")->isVisible());
  window->SetReportType(TReportType::kDetails);
  Wait(*window);
  // Simple to generator and back asks nothing, since the generator shows no filters; the count of
  // questions stays at 2.
  ASSERT_TRUE(window->SetMode(TReportMode::kSimple));
  EXPECT_EQ(questions_.Asked().size(), 2u);
  // After a pass through advanced mode the generator carries filters that simple mode may lose, so
  // leaving for simple asks once more.
  ASSERT_TRUE(window->SetMode(TReportMode::kAdvanced));
  ASSERT_TRUE(window->SetMode(TReportMode::kGenerator));
  questions_.Push(true);
  ASSERT_TRUE(window->SetMode(TReportMode::kSimple));
  EXPECT_EQ(questions_.Asked().size(), 3u);
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(CallsReportWindowTest, StateComesBackAfterReopening) {
  QTabWidget* pages = nullptr;
  // Finds the filter page that holds the charge field combo, or −1. The page is found by content
  // because the test needs its index and not its title.
  auto quantitiesPage = [](QTabWidget* tabs) {
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->widget(i)->findChild<QComboBox*>("rgChargeField")) return i;
    }
    return -1;
  };
  {
    // An administrator sets the extension and phone prefix filters, the quantities page, the
    // totals type, a preset and the traffic options. Closing the window then saves them to the
    // settings.
    auto window = Make(true);
    ASSERT_TRUE(window->SetMode(TReportMode::kAdvanced));
    window->Filters().FrameExtensions.SetOn(true);
    window->Filters().FrameExtensions.SelectAll(false);
    window->Filters().FrameExtensions.CheckCode("101", true);
    window->Filters().FrameExtensions.CheckCode("105", true);
    window->Filters().FramePhonePrefix.SetOn(true);
    window->Filters().FramePhonePrefix.Add("0123,0400");
    window->WriteControls();
    pages = window->findChild<QTabWidget*>("pages");
    pages->setCurrentIndex(quantitiesPage(pages));
    window->SetReportType(TReportType::kTotals);
    Wait(*window);
    // Loading the preset changes the totals setup, which the reopened window must show.
    ASSERT_TRUE(window->LoadPreset(std::filesystem::path(DT_PRESETS_DIR) / "Totals by PIN code.rpc"));
    Wait(*window);
    window->findChild<QComboBox*>("cbTrafficPeriod")->setCurrentIndex(2);
    window->findChild<QCheckBox*>("cbTrafficByTrunk")->setChecked(true);
    window->close();
  }
  // Mode 1 is the advanced mode and type 1 the totals type left open above. 4 is the quantities
  // page's index, as the reopened window's check shows.
  EXPECT_EQ(settings_->ReadInteger("CallsMain", "report_mode", -1), 1);
  EXPECT_EQ(settings_->ReadInteger("CallsMain", "report_type", -1), 1);
  EXPECT_EQ(settings_->ReadInteger("CallsMain", "main_sheet", -1), 4);
  {
    auto window = Make(true);
    EXPECT_EQ(window->Mode(), TReportMode::kAdvanced);
    EXPECT_EQ(window->ReportType(), TReportType::kTotals);
    EXPECT_EQ(window->Filters().FrameExtensions.CheckedCodes(), (std::vector<std::string>{"101", "105"}));
    EXPECT_EQ(window->Filters().FramePhonePrefix.CheckedValues(), (std::vector<std::string>{"0123", "0400"}));
    EXPECT_EQ(window->TotalsSetup().SummedBy(), "PIN_CODE,PIN_NAME,PIN_GROUP");
    EXPECT_EQ(window->findChild<QComboBox*>("cbTrafficPeriod")->currentIndex(), 2);
    EXPECT_TRUE(window->findChild<QCheckBox*>("cbTrafficByTrunk")->isChecked());
    pages = window->findChild<QTabWidget*>("pages");
    EXPECT_EQ(pages->currentIndex(), quantitiesPage(pages));
    // Left in simple mode, the simple choices are what comes back.
    TSimpleChoices choices = FixtureDay();
    choices.pinCode = "9002";
    choices.pinCodeShown = true;
    // Leaving advanced filters asks first; the queued true answers OK.
    questions_.Push(true);
    ASSERT_TRUE(window->SetMode(TReportMode::kSimple));
    window->SimplePanel().SetChoices(choices);
    window->close();
  }
  {
    // A window closed in simple mode reopens in it with the panel's choices, and the extension
    // filter is off.
    auto window = Make(false);
    EXPECT_EQ(window->Mode(), TReportMode::kSimple);
    EXPECT_EQ(window->SimplePanel().Choices().pinCode, "9002");
    EXPECT_TRUE(window->SimplePanel().Choices().pinCodeShown);
    EXPECT_EQ(window->Filters().FrameExtensions.On(), false);
  }
  // The generator falls back to simple mode below the administrator level;
  // damaged values take their defaults.
  settings_->WriteString("CallsMain", "report_mode", "2");
  settings_->WriteString("CallsMain", "report_type", "x");
  settings_->WriteString("CallsMain", "main_sheet", "-3");
  settings_->WriteString("Calls", "extension", "True,9,maybe");
  settings_->WriteString("Calls", "datetime", "garbage");
  settings_->WriteString("Calls", "pin_code", "");
  // Of these five entries, only two become sort fields in the reopened window; the repeated,
  // out-of-range and non-numeric ones do not count.
  settings_->WriteString("SortGroup", "sort", "3;3;99;x;7");
  settings_->WriteString("SortGroup", "group", "");
  settings_->WriteString("DetailsReport", "field0", "DURATION,perhaps,6");
  {
    // Below the administrator level the generator falls back to simple mode. Each damaged value
    // takes its default: details, no extension filter and the first page.
    auto window = Make(false);
    EXPECT_EQ(window->Mode(), TReportMode::kSimple);
    EXPECT_EQ(window->ReportType(), TReportType::kDetails);
    EXPECT_FALSE(window->Filters().FrameExtensions.On());
    EXPECT_EQ(window->DetailsSetup().SortBy(), (std::vector<std::string>{"TEL_NUMBER", "EXT_CODE"}));
    EXPECT_EQ(window->findChild<QTabWidget*>("pages")->currentIndex(), 0);
    // Even after damaged settings the advanced filters still run a normal report over the fixture
    // day.
    ASSERT_TRUE(window->SetMode(TReportMode::kAdvanced));
    window->Filters().FrameDateTime.SetInterval(reportstest::Day(), reportstest::Day() + 1);
    window->WriteControls();
    Refresh(*window);
    EXPECT_EQ(window->findChild<QTableView*>("grid")->model()->rowCount(), 11);
  }
  {
    // The same stored mode opens the generator for an administrator.
    auto window = Make(true);
    EXPECT_EQ(window->Mode(), TReportMode::kGenerator);
  }
  // The archiver needs the archives module; without it the window opens in simple mode.
  settings_->WriteString("CallsMain", "report_mode", "3");
  {
    auto window = Make(true);
    EXPECT_EQ(window->Mode(), TReportMode::kSimple);
  }
  EXPECT_EQ(questions_.Mismatches(), 0);
}

// gtest finds this function in the type's namespace and uses it to print choices in failure
// messages instead of raw bytes.
void PrintTo(const TSimpleChoices& c, std::ostream* out) {
  *out << "{report " << c.report << ", " << c.fromDate << ".." << c.toDate << ", pin shown " << c.pinCodeShown
       << ", ext '" << c.extension << "', pin '" << c.pinCode << "', prefix '" << c.phonePrefix << "', type '"
       << c.callType << "', kind " << c.quantity << " at least " << c.atLeast << ", '" << c.chargeCaption << "'}";
}

TEST_F(CallsReportWindowTest, SimpleModePanelKeepsItsChoicesThroughTheFilters) {
  std::vector<std::string> unexpected;
  // The panel reports trouble through this callback; the test expects it never to be called.
  TFrameSimpleModeCalls panel([&](std::string_view d) { unexpected.emplace_back(d); });
  // The panel is filled from the database's directories and the shipped presets' names, without a
  // window around it.
  panel.Setup(database_, PresetNames(DT_PRESETS_DIR));
  panel.resize(460, 380);
  panel.show();
  auto* extensions = panel.findChild<QComboBox*>("cbExtensions");
  // "<All>" first, then the six extensions; each entry shows its code, its name and its group.
  ASSERT_EQ(extensions->count(), 7);
  EXPECT_EQ(extensions->itemText(0), "<All>");
  EXPECT_EQ(extensions->itemText(5), "105 (Eve, \"E\" from \"B\" group)");
  EXPECT_EQ(panel.findChild<QComboBox*>("cbPinCodes")->itemText(1), "9'1 (O'Neil from \"Grp'Q\" group)");

  // All cases share the fixture day's dates. Each one changes a different choice: preset and
  // extension, PIN code, phone prefixes with nulls and call type, and a minimum duration.
  TSimpleChoices base;
  base.fromDate = reportstest::Day();
  base.toDate = reportstest::Day() + 1;
  std::vector<TSimpleChoices> cases(5, base);
  cases[1].report = 3;
  cases[1].extension = "105";
  cases[2].pinCode = "9'1";
  cases[2].pinCodeShown = true;
  cases[3].phonePrefix = "0359,null";
  cases[3].callType = "L";
  cases[4].quantity = TSimpleChoices::kDuration;
  // The minimum is stored as a position on the time-span scale for 300 s; the editor later shows
  // "5m".
  cases[4].atLeast = ValueToPosition(TScaleKind::kTimeSpan, 300);
  for (const TSimpleChoices& choices : cases) {
    // Setting choices and reading them back must give them unchanged.
    panel.SetChoices(choices);
    const TSimpleChoices shown = panel.Choices();
    EXPECT_EQ(shown, choices) << choices.extension << choices.pinCode << choices.phonePrefix;
    // Through the advanced filters and back to the panel.
    TCallsReportFilters filters;
    {
      db::TTransaction transaction(database_, db::kReadCommitted);
      LoadDirectory(transaction, false, filters.FrameExtensions);
      LoadDirectory(transaction, true, filters.FramePinCodes);
      transaction.Commit();
    }
    int report = -1;
    // Maps the shown choices to advanced filters and a preset index, then back. The round trip
    // must give the same choices.
    ASSERT_TRUE(MapTo(shown, filters, report, {}));
    TSimpleChoices back;
    ASSERT_TRUE(MapFrom(filters, report, back, {}));
    panel.SetChoices(back);
    TSimpleChoices expected = choices;
    // Only the charge caption differs: the trip through the advanced filters brings back the
    // caption of their charge column.
    expected.chargeCaption = "Raw charge";  // the advanced charge column's caption comes along
    EXPECT_EQ(panel.Choices(), expected);
  }
  // The "at least" editor shows the kind's own text.
  panel.SetChoices(cases[4]);
  EXPECT_EQ(panel.findChild<QAbstractSpinBox*>("ludedtQuantity")->text(), "5m");
  EXPECT_TRUE(unexpected.empty());
  panel.SetChoices(cases[1]);
  panel.grab().save("/tmp/dialtrove-report-simple-mode.png");
}


TEST_F(CallsReportWindowTest, TrafficWithItsChartExportsAsTheToolDoes) {
  const std::string exported = (temp_.Folder() / "traffic.txt").string();
  {
    auto window = Open();
    QTableView* grid = window->findChild<QTableView*>("grid");
    QWidget* chartPanel = window->findChild<QWidget*>("ChartPanel");
    auto* chart = window->findChild<QChartView*>("chartView");
    ASSERT_TRUE(grid && chartPanel && chart);
    Refresh(*window);
    // Separate calls get the calls and charge of each day once the totals come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartPanel->isVisible(); }, 5000));
    EXPECT_FALSE(window->findChild<QWidget*>("ChartTotalRow")->isVisible());
    EXPECT_EQ(chart->chart()->title(), "Calls and charge by day");
    auto* dayBars = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().value(0));
    ASSERT_TRUE(dayBars);
    // The first bar set holds calls per day; its sum must equal the rows in the grid.
    double dayCalls = 0;
    for (int i = 0; i < dayBars->barSets().front()->count(); ++i) dayCalls += dayBars->barSets().front()->at(i);
    EXPECT_EQ(dayCalls, grid->model()->rowCount());
    Shot(*window, "details-chart");

    window->SetReportType(TReportType::kTraffic);
    Wait(*window);
    // isVisibleTo checks the traffic options against the window, whatever page is shown.
    EXPECT_TRUE(window->findChild<QWidget*>("TrafficOptions")->isVisibleTo(window.get()));
    Refresh(*window);
    // The traffic report splits the fixture day into 24 hourly rows.
    ASSERT_EQ(grid->model()->rowCount(), 24);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Period");
    // 00:00-01:00 holds the last half hour of the call that began the evening before.
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "2026-03-02 00:00:00");
    // The first hour holds the last 30 minutes of a call that began the evening before. 30 minutes
    // of traffic in one hour is 30 / 60 = 0.5 Erlang.
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "30m");
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), "0.5");
    EXPECT_TRUE(chartPanel->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("ChartTotalRow")->isVisible());
    ASSERT_TRUE(chart->chart());
    EXPECT_TRUE(chart->chart()->title().startsWith("Traffic by hour"));
    // The traffic chart has three series, one each for calls, peak and Erlang.
    EXPECT_EQ(chart->chart()->series().size(), 3);  // calls, peak, Erlang
    QLabel* totals = window->findChild<QLabel*>("lblTotals");
    EXPECT_TRUE(totals->text().startsWith("Totals: 10 calls;  ")) << totals->text().toStdString();
    EXPECT_NE(totals->text().indexOf("busy hour 00 (0.5 Erl)"), -1) << totals->text().toStdString();
    Shot(*window, "traffic");
    // The traffic text export is compared with the tool's hourly traffic output at the end.
    questions_.Push(std::optional<std::string>(exported));
    window->findChild<QAction*>("aExportTXT")->trigger();
    Wait(*window);

    // Totals get the chart of one chosen total per row.
    window->SetReportType(TReportType::kTotals);
    Wait(*window);
    window->findChild<QListWidget*>("clbSumBy")->item(1)->setCheckState(Qt::Checked);
    Refresh(*window);
    ASSERT_EQ(grid->model()->rowCount(), 7);
    EXPECT_TRUE(chartPanel->isVisible());
    auto* total = window->findChild<QComboBox*>("cbChartTotal");
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->isVisible());
    // Choosing total duration from the combo redraws the chart for that total, with one bar for
    // each of the seven rows.
    total->setCurrentIndex(1);  // total duration
    EXPECT_EQ(chart->chart()->title(), "Total duration");
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().value(0));
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->barSets().front()->count(), 7);  // one bar per row
    Shot(*window, "totals-chart");
    // The inconsistency report has no chart, so its panel is hidden.
    window->SetReportType(TReportType::kInconsistencies);
    Wait(*window);
    EXPECT_FALSE(chartPanel->isVisible());
  }
  EXPECT_EQ(questions_.Mismatches(), 0);
  settings_.reset();
  database_.Close();
  // The same whole day as the window, with hourly traffic, so both texts come from the same
  // buckets.
  const tooltest::TRun tool = tooltest::RunProgram(DT_TOOL,
                                                   {"report", "--db", temp_.Path(), "--from", "2026-03-02 00:00:00",
                                                    "--to", "2026-03-03 00:00:00", "--traffic", "hour"},
                                                   temp_.Folder());
  ASSERT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(tooltest::ReadFile(exported), tool.out);
  database_ = temp_.Connect();
  settings_ = std::make_unique<runtime::TIBIniFile>(database_);
}

}  // namespace
}  // namespace reports

int main(int argc, char** argv) {
  // The widgets need the application object, so it is created before gtest parses its arguments
  // and runs the tests.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace reports {
namespace {

// Each page's text of a PDF, read back by poppler's pdftotext, in reading
// order with each run of blanks made one (the columns' exact places follow
// the window's column widths).
std::vector<std::string> PdfPages(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  // pdfinfo reports the page count after "Pages:". A failed run or a missing line gives no pages,
  // which the test's page-count assertion then catches.
  const tooltest::TRun info = tooltest::RunProgram("/usr/bin/pdfinfo", {pdf.string()}, folder);
  const std::size_t at = info.out.find("Pages:");
  if (info.status != 0 || at == std::string::npos) return {};
  // stoi skips the blanks that follow the six characters of "Pages:".
  const int count = std::stoi(info.out.substr(at + 6));
  std::vector<std::string> pages;
  // pdftotext is run once per page, first and last page equal, writing to standard output, so each
  // page's text stays separate.
  for (int page = 1; page <= count; ++page) {
    const tooltest::TRun text = tooltest::RunProgram(
        "/usr/bin/pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"}, folder);
    std::string words;
    // Each run of spaces, newlines, tabs or form feeds becomes one space; leading blanks are
    // dropped, and a single trailing space may stay. Layout differences in column spacing then do
    // not matter.
    for (const char c : text.out) {
      const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
      if (!blank) words += c;
      else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    pages.push_back(words);
  }
  return pages;
}

// The tool's PDF of a period has the pages the window exports for the same
// interval: the title block, the column headings, every call, the totals
// line and the page numbers, page for page.
TEST_F(CallsReportWindowTest, ToolPdfHasTheWindowsPages) {
  {
    // Enough calls in the week for several pages.
    db::TTransaction tr(database_, db::kReadCommitted);
    // The inserted calls have a phone number, a 0.5 charge with 0.1 VAT and extension 101. They
    // are enough to spread the week's report over several pages.
    db::TStatement insert(tr,
                          "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE) values "
                          "(:DATETIME, :DURATION, :TEL, 0.5, 0.1, '101')");
    for (int i = 0; i < 120; ++i) {
      // Calls start two days after the fixture day, 1/200 of a day (432 s) apart, with durations
      // of 30 s and more and distinct phone numbers.
      insert.Set("DATETIME", reportstest::Day() + 2 + i / 200.0).Set("DURATION", 30 + i).Set("TEL", "08" + std::to_string(i));
      insert.Execute();
    }
    // Ends at the midnight after the week: the next week's.
    insert.Set("DATETIME", reportstest::Day() + 7).Set("DURATION", 5).Set("TEL", "0999").Execute();
    tr.Commit();
  }
  // The last week relative to the given moment gives the interval the window uses; the tool gets
  // the same period and moment on its command line.
  const TPeriodInterval week = PeriodInterval(TReportPeriod::kLastWeek, *common::ParseDateTime("2026-03-09 07:00:00"));
  const std::filesystem::path windowPdf = temp_.Folder() / "window.pdf";
  {
    auto window = Open();
    window->Filters().FrameDateTime.SetInterval(week.from, week.to);
    window->WriteControls();
    Refresh(*window);
    bool exported = false;
    // WithAllRows runs the callback once every row has been fetched. The callback writes the PDF,
    // and the loop waits for it up to 5 s.
    window->WithAllRows([&] { exported = window->WritePdf(windowPdf.string()); });
    for (int i = 0; i < 500 && !exported; ++i) QTest::qWait(10);
    ASSERT_TRUE(exported);
  }
  // The window is gone; the settings and connection are released before the tool opens the same
  // database.
  settings_.reset();
  database_.Close();
  const std::filesystem::path toolPdf = temp_.Folder() / "tool.pdf";
  const tooltest::TRun tool = tooltest::RunProgram(
      DT_TOOL, {"report", "--db", temp_.Path(), "--period", "last-week", "--now", "2026-03-09 07:00:00", "--format",
                "pdf", "--out", toolPdf.string()},
      temp_.Folder());
  ASSERT_EQ(tool.status, 0) << tool.err;
  // With an output file given, the tool writes nothing to standard output.
  EXPECT_TRUE(tool.out.empty());
  const std::vector<std::string> windowPages = PdfPages(windowPdf, temp_.Folder());
  const std::vector<std::string> toolPages = PdfPages(toolPdf, temp_.Folder());
  // At least three pages, so page breaks and page numbers are really compared.
  ASSERT_GE(windowPages.size(), 3u);
  ASSERT_EQ(toolPages.size(), windowPages.size());
  for (std::size_t page = 0; page < windowPages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    EXPECT_EQ(toolPages[page], windowPages[page]);
    // The page number stands on every page.
    EXPECT_NE(toolPages[page].find(std::to_string(page + 1)), std::string::npos);
  }
  // The report's name and the week as whole days, as the window prints them.
  EXPECT_EQ(toolPages.front().rfind("Separate calls Interval: 02/03/26 \u2013 08/03/26 ", 0), 0u) << toolPages.front();
  EXPECT_NE(toolPages.front().find("End date/time"), std::string::npos);
  EXPECT_NE(toolPages.back().find("Totals: 132;"), std::string::npos) << toolPages.back();
  // The call of the night after the week is not in it.
  for (const std::string& page : toolPages) EXPECT_EQ(page.find("0999"), std::string::npos);
  // Kept for looking at (pdftoppm), with a grouped layout beside it.
  std::filesystem::copy_file(toolPdf, "/tmp/dialtrove-report-weekly.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  // A grouped-layout PDF of the same week is written only for looking at; the test checks just
  // that the tool succeeded.
  const tooltest::TRun grouped = tooltest::RunProgram(
      DT_TOOL, {"report", "--db", temp_.Path(), "--period", "last-week", "--now", "2026-03-09 07:00:00", "--preset",
                std::string(DT_PRESETS_DIR) + "/Details grouped by extension.rpc", "--format", "pdf", "--out",
                "/tmp/dialtrove-report-weekly-grouped.pdf"},
      temp_.Folder());
  EXPECT_EQ(grouped.status, 0) << grouped.err;
  // Reconnecting leaves the fixture members in a state TearDown can reset and close.
  database_ = temp_.Connect();
  settings_ = std::make_unique<runtime::TIBIniFile>(database_);
}

}  // namespace
}  // namespace reports
