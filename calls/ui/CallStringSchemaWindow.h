// The "Raw Data Formats (Call String Schemas)" window: the library of named
// call string schemas, with a list, an edit panel that checks a schema and
// stores its canonical text, deletion, the language reference, and "Use
// selected schema", which makes the call stream processor parse with a
// format at once.
//
// The list and edit panel are the dataset editing frame; the editing cycle
// is TCallStringSchemaEditor. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "calls/FormatMatch.h"
#include "calls/SchemaLibrary.h"
#include "reports/DataSetEditor.h"
#include "reports/ui/FrameDataSetModifier.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace runtime {
class IOperatorQuestions;
class TOperatorMessages;
}  // namespace runtime

namespace calls {

class TCallStreamProcessor;

// What the window needs of the call stream processor.
class ISchemaHolder {
 public:
  virtual ~ISchemaHolder() = default;
  // False (and the error shown) when the text is refused; with store the
  // canonical text becomes the "Receiver"/"schema_text" setting.
  virtual bool SetSchema(std::string_view text, bool store) = 0;
  virtual std::string GetSchemaText() const = 0;
};

class TProcessorSchemaHolder final : public ISchemaHolder {
 public:
  explicit TProcessorSchemaHolder(TCallStreamProcessor& processor) : processor_(processor) {}
  bool SetSchema(std::string_view text, bool store) override;
  std::string GetSchemaText() const override;

 private:
  TCallStreamProcessor& processor_;
};

struct TCallStringSchemaLinks {
  db::TDatabase& database;  // the main connection
  ISchemaHolder& holder;
  runtime::TOperatorMessages& messages;
  runtime::IOperatorQuestions& questions;
  int accessLevel = 0;  // 2: administrator
  std::string dumpFolder;  // where "Match against file..." starts: the day files
};

// The editing cycle of CALL_STRING_SCHEMA: fields NAME (the key) and TEXT.
class TCallStringSchemaEditor final : public reports::TDataSetEditor {
 public:
  TCallStringSchemaEditor(reports::TDataSetTable& table, runtime::TOperatorMessages& messages,
                          runtime::IOperatorQuestions& questions, ISchemaHolder& holder);

  // Run after the format in force was edited and saved: puts it in force again.
  std::function<void()> useEdited;

  std::string BrowseCaption() const override;
  std::string NewCaption() const override;
  std::string EditCaption() const override;
  std::string DuplicateKeyMessage() const override;

 protected:
  reports::TValidation Validate() override;
  bool CanDelete() override;
  void AfterEdit() override;
  void AfterConfirm(bool saved) override;

 private:
  ISchemaHolder& holder_;
  bool editingActive_ = false;
};

// The outcome of "Match against file...": every format with the share of the
// file's first lines it reads, best first. "Select" moves the list to the
// chosen format (when the list holds it) and closes.
class TFormatMatchDialog final : public QDialog {
  Q_OBJECT

 public:
  // inList: whether each match's format is a row of the window's list (a
  // ready format the user deleted or renamed is tried all the same).
  TFormatMatchDialog(const QString& fileName, const std::vector<TFormatMatch>& matches,
                     const std::vector<bool>& inList, QWidget* parent = nullptr);

  QTableWidget* Table() const { return table_; }
  QPushButton* SelectButton() const { return select_; }
  // Called with the name of the format chosen by "Select".
  std::function<void(const std::string&)> onSelect;

 private:
  void UpdateButtons();

  std::vector<TFormatMatch> matches_;
  std::vector<bool> inList_;
  QTableWidget* table_;
  QPushButton* select_;
};

class TFrameCallStringSchemaModifier final : public reports::TFrameDataSetModifier {
  Q_OBJECT

 public:
  TFrameCallStringSchemaModifier(TCallStringSchemaEditor& editor, ISchemaHolder& holder,
                                 int accessLevel, runtime::IOperatorQuestions& questions,
                                 QWidget* statusTarget, QWidget* parent = nullptr);

  QAction* aSetActiveSchema = nullptr;  // null below the administrator level
  QAction* aSchemaBuildingHelp = nullptr;
  QAction* aMatchFile = nullptr;

  bool Editing() const { return Editor().IsEditing(); }
  bool Select(std::string_view name);
  void UseSelectedSchema();
  void ShowHelp();
  // Asks for a day file (or any file of captured lines), tries every format of
  // the list and every ready format on its first lines and shows the ranking.
  void MatchFile();
  // The ranking of the last "Match against file...", while it is open.
  TFormatMatchDialog* MatchDialog() const { return matchDialog_; }
  // The grid again, keeping the current record.
  void RefreshList();
  // Where "Match against file..." starts.
  void SetDumpFolder(std::string folder) { dumpFolder_ = std::move(folder); }

 protected:
  db::TValue ReadControl(int field, QWidget* control) override;
  void WriteControl(int field, QWidget* control, const db::TValue& value) override;
  void UpdateActions() override;
  // The editor's captions in the interface language.
  QString BrowseText() const override;
  QString NewText() const override;
  QString EditText() const override;

 private:
  ISchemaHolder& holder_;
  int accessLevel_;
  QLineEdit* edtName_;
  QPlainTextEdit* memSchema_;
  std::string dumpFolder_;
  QPointer<TFormatMatchDialog> matchDialog_;
};

class TChildFormCallStringSchema final : public QWidget {
  Q_OBJECT

 public:
  explicit TChildFormCallStringSchema(TCallStringSchemaLinks links, QWidget* parent = nullptr);
  ~TChildFormCallStringSchema() override;
  TFrameCallStringSchemaModifier& Frame() { return *frame_; }
  // The line above the list that names the format in force.
  QLabel* ActiveFormatLabel() const { return lblActiveFormat_; }
  void UpdateActiveFormat();

 private:
  TCallStringSchemaLinks links_;
  db::TTransaction transaction_;
  std::unique_ptr<reports::TDataSetTable> table_;
  std::unique_ptr<TCallStringSchemaEditor> editor_;
  TFrameCallStringSchemaModifier* frame_ = nullptr;
  QLabel* lblActiveFormat_ = nullptr;
};

}  // namespace calls
