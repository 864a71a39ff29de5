// The raw-data formats window offscreen, over a real database and a real call
// stream processor: a format typed, checked, refused when invalid or named
// twice, stored in canonical form, put in force, and the processor parsing
// with it at once.
#include "calls/ui/CallStringSchemaWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>

#include <string>
#include <vector>

#include "calls/CallString.h"
#include "calls/CallStreamProcessor.h"
#include "calls/FormatPresets.h"
#include "runtime/OperatorQuestions.h"
#include "tests/calls/CallStreamProcessorFixture.h"
#include "tests/db/TempDatabase.h"

namespace calls {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "CallStringSchemaWindowTest";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class CallStringSchemaWindowTest : public ::testing::Test {
 protected:
  CallStringSchemaWindowTest() {
    App();
    rig_.Make();
    holder_ = std::make_unique<TProcessorSchemaHolder>(*rig_.processor);
  }
  ~CallStringSchemaWindowTest() override { window_.reset(); }

  TFrameCallStringSchemaModifier& Open(int accessLevel = 2) {
    window_ = std::make_unique<TChildFormCallStringSchema>(
        TCallStringSchemaLinks{database_, *holder_, rig_.messages, questions_, accessLevel});
    window_->show();
    return window_->Frame();
  }
  int Rows() { return window_->Frame().Model()->rowCount(); }
  QLineEdit* Name() { return window_->findChild<QLineEdit*>("edtName"); }
  QPlainTextEdit* Schema() { return window_->findChild<QPlainTextEdit*>("memSchema"); }
  // The Active mark of the row named name ("***" or empty); "?" when absent.
  std::string Mark(const std::string& name) {
    const auto* model = window_->Frame().Model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->data(model->index(row, 0), Qt::DisplayRole).toString().toStdString() == name) {
        return model->data(model->index(row, 2), Qt::DisplayRole).toString().toStdString();
      }
    }
    return "?";
  }
  std::vector<TSchemaRow> Stored() { return TSchemaLibrary(database_).List(); }
  std::string StoredText(const std::string& name) {
    for (const TSchemaRow& row : Stored()) {
      if (row.name == name) return row.text;
    }
    return "?";
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase database_ = temp_.Connect();
  test::TProcessorRig rig_;
  std::unique_ptr<TProcessorSchemaHolder> holder_;
  runtime::TScriptedQuestions questions_;
  std::unique_ptr<TChildFormCallStringSchema> window_;
};

TEST_F(CallStringSchemaWindowTest, AFormatIsCheckedStoredActivatedAndParsesAtOnce) {
  TFrameCallStringSchemaModifier& frame = Open();
  EXPECT_EQ(Rows(), static_cast<int>(FormatPresets().size()));
  EXPECT_EQ(window_->windowTitle(), "Raw Data Formats (Call String Schemas)");

  // A new format typed over two lines, with a tag written the long way.
  frame.New();
  ASSERT_TRUE(frame.Editing());
  EXPECT_EQ(Name()->text(), "<New schema>");
  Name()->setText("  Our exchange ");
  Schema()->setPlainText("(DAY:2)(MONTH:2)(YEAR:2) (HOUR:2)(MIN:2)\n (DURSEC:2)(number:10)\\r\\n");
  QCoreApplication::processEvents();
  QPixmap(window_->grab()).save("/tmp/formats-schema-edit.png");
  frame.Confirm();
  ASSERT_FALSE(frame.Editing());
  const std::string canonical = "(DAY:2)(MONTH:2)(YEAR:2) (HOUR:2)(MIN:2) (DURSEC:2)(phone:10)\\r\\n";
  EXPECT_EQ(StoredText("Our exchange"), canonical);
  EXPECT_FALSE(frame.Editing());
  EXPECT_EQ(Mark("Our exchange"), "");

  // The same name again, and an invalid text: refused, the panel stays.
  frame.New();
  Name()->setText("Our exchange");
  Schema()->setPlainText("(HOUR:2)\\r\\n");
  frame.Confirm();
  EXPECT_TRUE(frame.Editing());
  Name()->setText("Another");
  Schema()->setPlainText("(day:3)\\r\\n");
  frame.Confirm();
  EXPECT_TRUE(frame.Editing());
  frame.Cancel();
  const auto asked = questions_.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(asked[0].text, "Schema name already used.");
  EXPECT_EQ(asked[1].text, "Invalid call string schema.");
  EXPECT_EQ(Stored().size(), FormatPresets().size() + 1);

  // Put in force: the processor parses with it from now on.
  ASSERT_TRUE(frame.Select("Our exchange"));
  window_->findChild<QAction*>("aSetActiveSchema")->trigger();
  EXPECT_EQ(rig_.processor->GetSchemaText(), canonical);
  EXPECT_EQ(Mark("Our exchange"), "***");
  rig_.processor->Push("170326 1030 450888123456\r\n");
  rig_.processor->ProcessPass();
  ASSERT_EQ(rig_.consumer.Calls().size(), 1u);
  EXPECT_EQ(rig_.consumer.Calls()[0].Phone, "0888123456");
  EXPECT_EQ(rig_.consumer.Calls()[0].Duration, 45);

  // Editing the format in force changes what the processor uses at once.
  frame.Edit();
  Schema()->setPlainText("(DAY:2)(MONTH:2)(YEAR:2) (HOUR:2)(MIN:2) (DURSEC:2)(phone:12)\\r\\n");
  frame.Confirm();
  ASSERT_FALSE(frame.Editing());
  EXPECT_EQ(rig_.processor->GetSchemaText(),
            "(DAY:2)(MONTH:2)(YEAR:2) (HOUR:2)(MIN:2) (DURSEC:2)(phone:12)\\r\\n");
  EXPECT_EQ(Mark("Our exchange"), "***");
  QCoreApplication::processEvents();
  QPixmap(window_->grab()).save("/tmp/formats-schema-window.png");

  // The format in force cannot be deleted; another one is, after asking.
  frame.Delete();
  const std::string preset(FormatPresets().front().name);
  ASSERT_TRUE(frame.Select(preset));
  questions_.Push(true);
  frame.Delete();
  const auto later = questions_.Asked();
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[2].text, "Cannot delete active schema.");
  EXPECT_EQ(later[3].kind, runtime::TQuestionKind::kYesNo);
  EXPECT_EQ(later[3].text, "Delete schema " + preset + "?");
  EXPECT_EQ(StoredText(preset), "?");
  EXPECT_EQ(StoredText("Our exchange"), rig_.processor->GetSchemaText());
  EXPECT_EQ(questions_.Mismatches(), 0);
}

TEST_F(CallStringSchemaWindowTest, AnOperatorSeesTheListAndTheHelpOnly) {
  TFrameCallStringSchemaModifier& frame = Open(1);
  EXPECT_EQ(Rows(), static_cast<int>(FormatPresets().size()));
  EXPECT_FALSE(window_->findChild<QToolBar*>("ToolBar")->isVisible());
  EXPECT_EQ(frame.aSetActiveSchema, nullptr);
  const std::string before = rig_.processor->GetSchemaText();
  frame.UseSelectedSchema();
  frame.New();
  frame.Delete();
  EXPECT_FALSE(frame.Editing());
  EXPECT_EQ(rig_.processor->GetSchemaText(), before);
  frame.aSchemaBuildingHelp->trigger();
  const auto asked = questions_.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, runtime::TQuestionKind::kInformation);
  EXPECT_EQ(asked[0].text, CallStringSchemaHelpText());
}

}  // namespace
}  // namespace calls
