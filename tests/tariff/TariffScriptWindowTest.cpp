// The "Tariff Rules" window offscreen, over a real call inserter and database:
// the template, applying (the inserter prices with the new script and the
// canonical text is stored), refusing a script that would lose its rules,
// and re-pricing stored calls from the window's dialog.
#include "tariff/ui/TariffScriptWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "calls/Inserter.h"
#include "calls/Repricer.h"
#include "runtime/Executor.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tariff/TariffManager.h"
#include "tariff/TariffScriptCheck.h"
#include "tariff/ui/RepriceDialog.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/calls/RepricerFixture.h"
#include "tests/support/EventLoop.h"

namespace tariff {
namespace {

// Creates one QApplication for all tests on the first call. argc and argv are static because
// QApplication keeps references to them for its whole lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "TariffScriptWindowTest";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

using dttest::LoopUntil;

// QTextEdit holds "\n" line ends. Converting them to "\r\n" lets the shown text be compared with
// stored and canonical scripts.
std::string Shown(QTextEdit* text) {
  QString shown = text->toPlainText();
  shown.replace("\n", "\r\n");
  return shown.toStdString();
}

// A temporary database, an inserter over it and a holder that the window reads scripts from and
// applies them through.
class TariffScriptWindowTest : public ::testing::Test {
 protected:
  // The application must exist before any widget. The executor is set up before the inserter that
  // runs on it.
  TariffScriptWindowTest() {
    App();
    executor_.emplace(&messages_);
    main_ = db_.Temp().Connect();
    inserter_ = std::make_unique<calls::TIDM>(calls::TInserterLinks{
        .mainDatabase = main_,
        .scheduler = scheduler_,
        .messages = messages_,
        .settings = nullptr,
        .blocker = nullptr,
        .dumpFolder = db_.Temp().Folder().string()});
    holder_ = std::make_unique<TInserterTariffScript>(*inserter_);
  }
  // Ends the window, holder, inserter and executor in that order. Each goes before what it was
  // given, and all go before the scheduler, database handle, questions and log that would
  // otherwise be destroyed earlier.
  ~TariffScriptWindowTest() override {
    window_.reset();
    holder_.reset();
    inserter_.reset();
    executor_.reset();
  }

  // Access level 2 allows editing. Level 1 only reads, as the read-only test shows.
  TChildFormTariffScript& Open(int accessLevel = 2) {
    window_ = std::make_unique<TChildFormTariffScript>(TTariffScriptLinks{
        *holder_, questions_, accessLevel, db_.Params(), &log_});
    window_->show();
    return *window_;
  }
  QTextEdit* Text() { return window_->findChild<QTextEdit*>("redtScript"); }
  QAction* Action(const char* name) { return window_->findChild<QAction*>(name); }
  std::string Stored() { return inserter_->LoadTariffScript(); }

  // The raw charge the inserter gives a call of extension 201 now.
  std::string PriceOfANewCall() {
    inserter_->Append(calls::test::StoredCall(calls::test::March(20, 9), 60, "0888123", "201",
                                              std::nullopt, std::nullopt));
    inserter_->Flush();
    const auto rows = db_.Calls();
    return rows.empty() ? "" : rows.back();
  }

  calls::test::TRepriceDatabase db_;
  runtime::TOperatorMessages messages_;
  std::optional<runtime::TExecutor> executor_;
  db::TDatabase main_;
  calls::test::TFakeScheduler scheduler_;
  std::unique_ptr<calls::TIDM> inserter_;
  std::unique_ptr<TInserterTariffScript> holder_;
  runtime::TScriptedQuestions questions_;
  runtime::TLog log_{(db_.Temp().Folder() / "application.log").string(), true};
  std::unique_ptr<TChildFormTariffScript> window_;
};

// The window opens read-only with Apply disabled. "Edit rules" switches the toolbars, and "New
// template" appends a commented template and selects it.
TEST_F(TariffScriptWindowTest, TemplateThenApplyStoresTheCanonicalTextAndPricesWithIt) {
  TChildFormTariffScript& window = Open();
  EXPECT_FALSE(window.Editing());
  EXPECT_TRUE(Text()->isReadOnly());
  EXPECT_FALSE(Action("aApply")->isEnabled());
  EXPECT_FALSE(window.findChild<QToolBar*>("EditToolbar")->isVisible());

  Action("aEditRules")->trigger();
  ASSERT_TRUE(window.Editing());
  EXPECT_FALSE(Text()->isReadOnly());
  EXPECT_TRUE(window.findChild<QToolBar*>("EditToolbar")->isVisible());
  EXPECT_FALSE(window.findChild<QToolBar*>("ToolBar")->isVisible());

  Action("aNewTemplate")->trigger();
  const std::string appended = "\r\n{ " + std::string(kTemplateComment) + " }\r\n\r\n" +
                               TTariffManager::TemplateText();
  EXPECT_EQ(Shown(Text()), appended);
  // The selection is compared without "\r", because the editor holds none.
  EXPECT_EQ(Text()->textCursor().selectedText().size(),
            QString::fromStdString(appended).remove('\r').size());

  // A rule that prices every call at 3 after the template, which does not
  // match the call below.
  Text()->moveCursor(QTextCursor::End);
  Text()->insertPlainText("\nif then rawcharge = 3; endif\n");
  const std::string typed = Shown(Text());
  QPixmap(window.grab()).save("/tmp/formats-tariff-window.png");

  // Apply asks nothing for a clean script, leaves edit mode, stores the canonical text and shows
  // it in place of what was typed.
  Action("aApply")->trigger();
  EXPECT_TRUE(questions_.Asked().empty());
  EXPECT_FALSE(window.Editing());
  const std::string canonical = TTariffManager(typed).CanonicalText();
  EXPECT_EQ(Stored(), canonical);
  EXPECT_EQ(Shown(Text()), canonical);
  EXPECT_NE(canonical.find("{ " + std::string(kTemplateComment) + " }"), std::string::npos);
  // The template applies to extensions 760-764 only; extension 201 pays 3.
  EXPECT_NE(PriceOfANewCall().find("\t3\t0.6\t201\t"), std::string::npos) << PriceOfANewCall();
}

TEST_F(TariffScriptWindowTest, AScriptThatWouldLoseItsRulesIsRefused) {
  TChildFormTariffScript& window = Open();
  const std::string before = Stored();
  window.EditRules();

  // Nothing in it is a rule: refused outright.
  Text()->setPlainText("rawcharge = 2;");
  EXPECT_FALSE(window.Apply());
  ASSERT_EQ(questions_.Asked().size(), 1u);
  EXPECT_EQ(questions_.Asked()[0].kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(questions_.Asked()[0].text, kNoUsableRuleText);
  EXPECT_TRUE(window.Editing());
  EXPECT_EQ(Stored(), before);

  // One good rule and one whose action cannot be read: asked, and No keeps editing.
  Text()->setPlainText("if phone: 00; then rawcharge = 5; endif\nif then rawcharge = 1 endif\n");
  questions_.Push(false);
  EXPECT_FALSE(window.Apply());
  ASSERT_EQ(questions_.Asked().size(), 2u);
  EXPECT_EQ(questions_.Asked()[1].kind, runtime::TQuestionKind::kYesNo);
  EXPECT_NE(questions_.Asked()[1].text.find("price nothing"), std::string::npos);
  EXPECT_TRUE(window.Editing());
  EXPECT_EQ(Stored(), before);

  // Cancel brings back the stored text exactly.
  window.Cancel();
  EXPECT_FALSE(window.Editing());
  EXPECT_EQ(Shown(Text()), before);
  EXPECT_EQ(questions_.Mismatches(), 0);
}

// At level 1 the editing, template and re-pricing actions are never created, and EditRules does
// nothing.
TEST_F(TariffScriptWindowTest, AStandardUserOnlyReads) {
  TChildFormTariffScript& window = Open(1);
  EXPECT_EQ(Action("aEditRules"), nullptr);
  EXPECT_EQ(Action("aNewTemplate"), nullptr);
  EXPECT_EQ(Action("aRepriceCalls"), nullptr);
  EXPECT_FALSE(window.findChild<QToolBar*>("ToolBar")->isVisible());
  window.EditRules();
  EXPECT_FALSE(window.Editing());
  EXPECT_TRUE(Text()->isReadOnly());
}

// Two stored calls carry a raw charge of 1.0 each. The dialog re-prices them with a script that
// charges 2.
TEST_F(TariffScriptWindowTest, TheDialogPreviewsThenRepricesWhileTheProgramRuns) {
  db_.Store({calls::test::StoredCall(calls::test::March(10, 9), 60, "0888111", "201",
                                     std::nullopt, 1.0),
             calls::test::StoredCall(calls::test::March(10, 10), 60, "0888222", "202",
                                     std::nullopt, 1.0)});
  calls::TRepriceOptions options = holder_->PricingOptions();
  options.script = "if then rawcharge = 2; endif";
  TRepriceDialog dialog({db_.Params(), questions_, &log_}, options);
  dialog.SetInterval(calls::test::March(10, 0), calls::test::March(10, 23, 59, 59));
  dialog.show();

  dialog.Preview();
  // Preview works in the background. The loop processes events until it is no longer busy and a
  // summary exists.
  ASSERT_TRUE(LoopUntil([&] {
    QCoreApplication::processEvents();
    return !dialog.Busy() && dialog.Summary();
  }));
  EXPECT_EQ(dialog.Summary()->total.changed, 2);
  const auto* grid = dialog.findChild<QTableWidget*>("grdGroups");
  ASSERT_EQ(grid->rowCount(), 3);  // Sales, Staff, Total
  EXPECT_EQ(grid->item(2, 0)->text(), "Total");
  // The total column is 2 calls * (2 + 0.4 VAT) = 4.80. A preview changes no balance, so extension
  // 201 still has 100.
  EXPECT_EQ(grid->item(2, 7)->text(), "4.80");
  QPixmap(dialog.grab()).save("/tmp/formats-reprice-dialog.png");
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 100);

  // Answering Yes to the confirmation applies the new prices. Each extension pays the extra 2 - 1
  // = 1, leaving 99.
  questions_.Push(true);
  dialog.Apply();
  ASSERT_TRUE(LoopUntil([&] { return dialog.Applied(); }));
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "201"), 99);
  EXPECT_DOUBLE_EQ(db_.MoneyLeft("EXTENSION", "202"), 99);
  const auto asked = questions_.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, runtime::TQuestionKind::kInformation);
  EXPECT_EQ(asked[1].text, "2 calls re-priced.");
  const std::string log =
      calls::test::TRepriceDatabase::ReadText(db_.Temp().Folder() / "application.log");
  // The interval end 23:59:59 is logged as the following midnight.
  EXPECT_NE(log.find("Calls re-priced from 2026-03-10 00:00:00 to 2026-03-11 00:00:00: 2 of 2"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tariff
