// The "Raw Data Formats (Call String Schemas)" window: the library of named
// call string schemas, with a list, an edit panel that checks a schema and
// stores its canonical text, deletion, the language reference, and "Use
// selected schema", which makes the call stream processor parse with a
// format at once.
//
// The list and edit panel are a small frame of this window's own; the
// shared dataset editing frame is not used yet. Main thread only.
#pragma once

#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "calls/SchemaLibrary.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolBar;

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
  runtime::IOperatorQuestions& questions;
  runtime::TOperatorMessages* messages = nullptr;  // progress text while loading
  int accessLevel = 0;  // 2: administrator
};

class TFrameCallStringSchemaModifier final : public QWidget {
 public:
  TFrameCallStringSchemaModifier(TCallStringSchemaLinks links, QWidget* parent = nullptr);

  // The actions, for the window's menu.
  QAction* NewAction() const { return aNew_; }
  QAction* EditAction() const { return aEdit_; }
  QAction* DeleteAction() const { return aDelete_; }
  QAction* SetActiveAction() const { return aSetActiveSchema_; }
  QAction* HelpAction() const { return aSchemaBuildingHelp_; }

  bool Editing() const;
  void Refresh(std::string_view keepName = {});
  bool Select(std::string_view name);
  void New();
  void Edit();
  // Checks and stores the edit; false (and the panel stays) when refused.
  bool Confirm();
  void CancelEdit();
  void Delete();
  void UseSelectedSchema();
  void ShowHelp();

 private:
  const TSchemaRow* Selected() const;
  void ShowEditPanel(bool on);
  void UpdateActions();

  TCallStringSchemaLinks links_;
  TSchemaLibrary library_;
  std::vector<TSchemaRow> rows_;
  bool creating_ = false;
  bool editingActive_ = false;
  std::string editedName_;

  QToolBar* toolBar_;
  QTableWidget* grdSchemas_;
  QWidget* pnlEdit_;
  QLabel* lblCaption_;
  QLineEdit* edtName_;
  QPlainTextEdit* memSchema_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
  QAction* aNew_;
  QAction* aEdit_;
  QAction* aDelete_;
  QAction* aSetActiveSchema_;
  QAction* aSchemaBuildingHelp_;
};

class TChildFormCallStringSchema final : public QWidget {
 public:
  TChildFormCallStringSchema(TCallStringSchemaLinks links, QWidget* parent = nullptr);
  TFrameCallStringSchemaModifier& Frame() { return *frame_; }

 private:
  TFrameCallStringSchemaModifier* frame_;
};

}  // namespace calls
