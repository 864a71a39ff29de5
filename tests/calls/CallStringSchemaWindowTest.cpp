// The raw-data formats window offscreen, over a real database and a real call
// stream processor: a format typed, checked, refused when invalid or named
// twice, stored in canonical form, put in force, and the processor parsing
// with it at once.
#include "calls/ui/CallStringSchemaWindow.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTranslator>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
        TCallStringSchemaLinks{database_, *holder_, rig_.messages, questions_, accessLevel, ""});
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
  // No row holds the built-in default; the line above the list names it.
  const auto inForce = [this] { return window_->ActiveFormatLabel()->text().toStdString(); };
  EXPECT_EQ(inForce().rfind("In force: the built-in default format", 0), 0u) << inForce();
  QCoreApplication::processEvents();
  QPixmap(window_->grab()).save("/tmp/formats-window-built-in-default.png");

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
  EXPECT_EQ(inForce(), "In force: Our exchange (marked *** in the list).");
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

// A day file of a Strata CTX: the manual's example call, each followed by the
// second line the exchange prints for caller ID data.
std::filesystem::path ToshibaDayFile() {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("dt-formats-" + std::to_string(::getpid()) + ".txt");
  std::string day = "2026-12-17 08:00:00 Log created\r\n";
  for (int i = 0; i < 4; ++i) {
    day += "N 001 00     DN1234  T000001 06/28 12:10:50 00:10:30.0 12134567890" +
           std::string(21, ' ') + "\r\n";
    day += " &C2135551234       DISA               5551000 DN1234         \r\n";
  }
  std::ofstream(path, std::ios::binary) << day;
  return path;
}

std::vector<std::string> Column(QTableWidget* table, int column) {
  std::vector<std::string> cells;
  for (int row = 0; row < table->rowCount(); ++row) {
    cells.push_back(table->item(row, column)->text().toStdString());
  }
  return cells;
}

std::string CurrentName(TFrameCallStringSchemaModifier& frame) {
  const reports::TDataSetTable& table = frame.Editor().Table();
  const reports::TRow* row = table.CurrentRow();
  return row ? db::AsString((*row)[table.ColumnIndex("NAME")]) : "";
}

// Matching lists every format by the share of the file's lines it reads, the
// ready formats the list lost too; Select moves the list to the one chosen.
TEST_F(CallStringSchemaWindowTest, MatchingAFileRanksTheFormatsAndSelectsTheChosenOne) {
  const std::filesystem::path day = ToshibaDayFile();
  TFrameCallStringSchemaModifier& frame = Open();
  const std::string lost = "Toshiba Strata CTX SMDR (release 1.03)";
  ASSERT_TRUE(frame.Select(lost));
  questions_.Push(true);
  frame.Delete();
  ASSERT_TRUE(frame.Select(std::string(FormatPresets().front().name)));

  questions_.Push(std::optional<std::string>(day.string()));
  window_->findChild<QAction*>("aMatchFile")->trigger();
  TFormatMatchDialog* dialog = frame.MatchDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Formats for " + QString::fromStdString(day.filename().string()));
  QTableWidget* table = dialog->Table();
  ASSERT_EQ(table->rowCount(), static_cast<int>(FormatPresets().size()));
  const std::vector<std::string> shares = Column(table, 0);
  const std::vector<std::string> names = Column(table, 1);
  EXPECT_EQ(names[0], "Toshiba Strata CTX SMDR (release 1.02 or lower)");
  EXPECT_EQ(shares[0], "50.0 %");
  for (std::size_t row = 1; row < shares.size(); ++row) EXPECT_EQ(shares[row], "0.0 %") << names[row];
  EXPECT_NE(std::find(names.begin(), names.end(), lost + " (ready format, not in the list)"),
            names.end());
  QCoreApplication::processEvents();
  QPixmap(dialog->grab()).save("/tmp/formats-match.png");

  // A format the list lost cannot be selected; the best one can.
  const auto lostRow = std::find(names.begin(), names.end(), lost + " (ready format, not in the list)");
  table->setCurrentCell(static_cast<int>(lostRow - names.begin()), 1);
  EXPECT_FALSE(dialog->SelectButton()->isEnabled());
  table->setCurrentCell(0, 1);
  ASSERT_TRUE(dialog->SelectButton()->isEnabled());
  dialog->SelectButton()->click();
  EXPECT_EQ(CurrentName(frame), "Toshiba Strata CTX SMDR (release 1.02 or lower)");
  EXPECT_FALSE(dialog->isVisible());

  // Cancelled: nothing; a file that cannot be read: said so.
  questions_.Push(std::optional<std::string>());
  frame.MatchFile();
  questions_.Push(std::optional<std::string>((day.parent_path() / "no-such-day.txt").string()));
  frame.MatchFile();
  const auto asked = questions_.Asked();
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[1].kind, runtime::TQuestionKind::kOpenFile);
  EXPECT_EQ(asked[1].text, "Match against file");
  EXPECT_EQ(asked[4].kind, runtime::TQuestionKind::kError);
  EXPECT_EQ(asked[4].text, "Cannot read " + (day.parent_path() / "no-such-day.txt").string() +
                               ": No such file or directory.");
  EXPECT_EQ(questions_.Mismatches(), 0);
  std::filesystem::remove(day);
}

// Matching reads a file and changes nothing: an operator may match too.
TEST_F(CallStringSchemaWindowTest, MatchingInBulgarian) {
  QTranslator translator;
  ASSERT_TRUE(translator.load("dialtrove_bg", DT_BUILD_DIR "/translations"));
  QCoreApplication::installTranslator(&translator);
  const std::filesystem::path day = ToshibaDayFile();
  TFrameCallStringSchemaModifier& frame = Open(1);
  EXPECT_EQ(frame.aMatchFile->text(), QString::fromUtf8("Съпоставяне с файл..."));
  questions_.Push(std::optional<std::string>(day.string()));
  frame.aMatchFile->trigger();
  TFormatMatchDialog* dialog = frame.MatchDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Table()->horizontalHeaderItem(0)->text(), QString::fromUtf8("Разчетени редове"));
  QCoreApplication::processEvents();
  QPixmap(dialog->grab()).save("/tmp/formats-match-bg.png");
  dialog->close();
  // The administrator's toolbar with the longer Bulgarian captions.
  Open(2);
  QCoreApplication::processEvents();
  QPixmap(window_->grab()).save("/tmp/formats-window-bg.png");
  QCoreApplication::removeTranslator(&translator);
  std::filesystem::remove(day);
}

}  // namespace
}  // namespace calls
