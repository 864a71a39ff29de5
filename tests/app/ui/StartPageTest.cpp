// The start page offscreen on a real database: its figures against the calls
// stored (today, this month, the top extensions, the last call, the hourly
// traffic), nothing while locked, and a refresh once the inserter stores a
// call. Also the pictures of the main window with it, in two screen sizes
// and two languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTranslator>
#include <cmath>

#include "app/ui/MainWindow.h"
#include "app/ui/SetupAssistant.h"
#include "app/ui/StartPage.h"
#include "calls/Inserter.h"
#include "common/DateTime.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/db/TempDatabase.h"

namespace app::ui {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "StartPageTest";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

template <typename Condition>
bool LoopUntil(Condition condition, int limitMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs scheduled work at once on the calling thread is not wanted here: the
// test flushes the inserter itself.
class TIdleScheduler final : public calls::IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

common::TDateTime At(int month, int day, int hour, int minute) {
  return *common::EncodeDateTime({2026, month, day, hour, minute, 0, 0});
}

class StartPageTest : public ::testing::Test {
 protected:
  StartPageTest() : main_(temp_.Connect()) {
    App();
    std::filesystem::create_directories(temp_.Folder() / "dump");
    executor_.emplace(&messages_);
    settings_.emplace(main_);
    inserter_ = std::make_unique<calls::TIDM>(calls::TInserterLinks{.mainDatabase = main_,
                                                                    .scheduler = scheduler_,
                                                                    .messages = messages_,
                                                                    .settings = &*settings_,
                                                                    .blocker = nullptr,
                                                                    .dumpFolder = (temp_.Folder() / "dump").string()});
    // A cent a second, VAT 20 %: every charge below is duration * 0.012.
    inserter_->ApplyTariffScript("if\r\n  phone: 0;\r\nthen\r\n  rawcharge = duration * 0.01;\r\nendif\r\n");
  }
  ~StartPageTest() override {
    inserter_.reset();
    settings_.reset();
    executor_.reset();
  }

  void Store(common::TDateTime end, int duration, const std::string& extension, const std::string& phone) {
    calls::TCallData call;
    call.DateTime = end;
    call.Duration = duration;
    call.Extension = extension;
    call.Phone = phone;
    call.RawString = phone + "\r\n";
    inserter_->Append(call);
  }

  TStartPageLinks Links() {
    TStartPageLinks links;
    links.database = &main_;
    links.messages = &messages_;
    links.inserter = inserter_.get();
    links.activeFormat = [] { return calls::TActiveFormat{}; };
    links.now = [this] { return now_; };
    return links;
  }

  // The calls of the fixture: 17 Dec 2026 is today.
  void StoreFixture() {
    Store(At(12, 17, 9, 5), 60, "201", "0888100001");    // today
    Store(At(12, 17, 9, 40), 120, "201", "0888100002");  // today
    Store(At(12, 17, 11, 0), 30, "202", "0888100003");   // today
    Store(At(12, 17, 11, 30), 10, "203", "1234");        // today, unpriced (no rule for it)
    Store(At(12, 2, 15, 0), 600, "202", "0888100004");   // this month
    Store(At(12, 16, 23, 59), 300, "204", "0888100005"); // yesterday, this month
    Store(At(11, 30, 23, 0), 999, "201", "0888100006");  // last month
    Store(At(12, 18, 8, 0), 45, "205", "0888100007");    // tomorrow's: after now, counts for the month
    inserter_->Flush();
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase main_;
  runtime::TOperatorMessages messages_;
  std::optional<runtime::TExecutor> executor_;
  std::optional<runtime::TIBIniFile> settings_;
  TIdleScheduler scheduler_;
  std::unique_ptr<calls::TIDM> inserter_;
  common::TDateTime now_ = At(12, 17, 12, 0);
};

TEST_F(StartPageTest, FiguresMatchTheStoredCalls) {
  StoreFixture();
  TStartPage page(Links());
  page.resize(1200, 800);
  page.show();
  // Locked: nothing read, nothing shown.
  EXPECT_EQ(page.Figures().today.calls, 0);
  page.SetAccess(TAccess::kUser);
  const reports::TStartFigures& f = page.Figures();
  EXPECT_EQ(f.today.calls, 4);
  EXPECT_EQ(f.today.duration, 220);
  EXPECT_NEAR(f.today.charge, 210 * 0.012, 1e-9);
  EXPECT_EQ(f.today.unpriced, 1);
  EXPECT_EQ(f.month.calls, 7);
  EXPECT_EQ(f.month.duration, 220 + 600 + 300 + 45);
  EXPECT_NEAR(f.month.charge, (210 + 600 + 300 + 45) * 0.012, 1e-9);
  ASSERT_EQ(f.top.size(), 5u);
  // This month by charge: 202 (630 s), 204 (300), 201 (180), 205 (45), 203 (unpriced).
  const std::vector<std::string> order = {"202", "204", "201", "205", "203"};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(f.top[i].code, order[i]) << i;
  EXPECT_EQ(f.top[0].calls, 2);
  EXPECT_EQ(f.top[0].duration, 630);
  EXPECT_EQ(f.top[4].charge, 0);
  ASSERT_TRUE(f.lastCall);
  EXPECT_EQ(common::FormatDateTime(*f.lastCall), "2026-12-18 08:00:00");
  // Today by hour: 24 hours, the calls in the hours they started.
  ASSERT_EQ(f.traffic.rows.size(), 24u);
  EXPECT_EQ(f.traffic.rows[9].calls, 2);
  EXPECT_EQ(f.traffic.rows[10].calls, 1);  // 11:00 after 30 s began at 10:59:30
  EXPECT_EQ(f.traffic.rows[11].calls, 1);
  EXPECT_EQ(f.traffic.totals.calls, 4);
  // What is shown says the same.
  auto* top = page.findChild<QTableWidget*>("tblTopExtensions");
  ASSERT_EQ(top->rowCount(), 5);
  EXPECT_EQ(top->item(0, 0)->text(), "202");
  EXPECT_EQ(top->item(0, 2)->text(), "2");
  const QString today = page.findChild<QLabel*>("lblToday")->text();
  EXPECT_TRUE(today.contains("<b>4</b> calls")) << today.toStdString();
  EXPECT_TRUE(today.contains("1 unpriced")) << today.toStdString();
  EXPECT_TRUE(page.findChild<QLabel*>("lblFormat")->text().contains("Last call: 2026-12-18 08:00:00"));
  EXPECT_FALSE(page.findChild<QWidget*>("wNoCalls")->isVisible());
}

TEST_F(StartPageTest, AnEmptyDatabaseOffersTheAssistantAndAStoredCallRefreshesThePage) {
  int opened = 0;
  TStartPageLinks links = Links();
  links.openAssistant = [&] { ++opened; };
  TStartPage page(std::move(links));
  page.resize(1200, 800);
  page.show();
  page.SetAccess(TAccess::kAdmin);
  EXPECT_TRUE(page.findChild<QWidget*>("wNoCalls")->isVisible());
  auto* button = page.findChild<QPushButton*>("btnSetupAssistant");
  ASSERT_TRUE(button->isVisible());
  button->click();
  EXPECT_EQ(opened, 1);
  // A standard user does not get the administrator's tool.
  page.SetAccess(TAccess::kUser);
  EXPECT_FALSE(button->isVisible());

  Store(At(12, 17, 10, 0), 100, "201", "0888100001");
  inserter_->Flush();
  ASSERT_TRUE(LoopUntil([&] { return page.Figures().today.calls == 1; }));
  EXPECT_FALSE(page.findChild<QWidget*>("wNoCalls")->isVisible());
  EXPECT_NEAR(page.Figures().today.charge, 1.2, 1e-9);
}

// The main window with the start page in its frame, at two screen sizes and
// in both languages, for the eye; a child window opens in front of it.
TEST_F(StartPageTest, MainWindowShowsThePageBehindItsChildWindows) {
  StoreFixture();
  for (const char* language : {"en", "bg"}) {
    QTranslator translator;
    if (std::string(language) == "bg") {
      ASSERT_TRUE(translator.load("dialtrove_bg", QString(DT_BUILD_DIR) + "/translations"));
      QCoreApplication::installTranslator(&translator);
    }
    for (const QSize size : {QSize(1600, 1000), QSize(1366, 768)}) {
      runtime::TScriptedQuestions questions;
      TMainForm form(messages_, questions, temp_.Folder() / "index.html");
      auto* page = new TStartPage(Links());
      form.SetStartPage(page);
      QObject::connect(&form, &TMainForm::AccessChanged, page, &TStartPage::SetAccess);
      form.resize(size);
      form.show();
      form.SetAccess(TAccess::kUser);
      QApplication::processEvents();
      EXPECT_EQ(page->geometry(), form.MdiArea().viewport()->rect());
      EXPECT_EQ(page->Figures().today.calls, 4);
      form.grab().save(QString("/tmp/dialtrove-start-page-%1x%2-%3.png")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(language));
      // A subwindow covers it; the page stays behind.
      QMdiSubWindow* child = form.MdiArea().addSubWindow(new QLabel("child"));
      child->show();
      QApplication::processEvents();
      EXPECT_EQ(form.MdiArea().viewport()->childAt(child->geometry().center()) == page, false);
    }
    if (std::string(language) == "bg") QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace app::ui

namespace app::ui {
namespace {

// The assistant opens at start only on a fresh installation: never finished,
// no call stored, the administrator password still empty.
TEST_F(StartPageTest, TheAssistantOpensAtStartOnlyOnAFreshInstallation) {
  EXPECT_TRUE(ShowAtStart(*settings_, main_, true));
  EXPECT_FALSE(ShowAtStart(*settings_, main_, false));  // someone has secured it
  settings_->WriteBool(kSetupSection, kAssistantDoneKey, true);
  EXPECT_FALSE(ShowAtStart(*settings_, main_, true));
  settings_->WriteBool(kSetupSection, kAssistantDoneKey, false);
  EXPECT_TRUE(ShowAtStart(*settings_, main_, true));
  Store(At(12, 17, 10, 0), 100, "201", "0888100001");
  inserter_->Flush();
  EXPECT_FALSE(ShowAtStart(*settings_, main_, true));  // calls are stored already
}

}  // namespace
}  // namespace app::ui
