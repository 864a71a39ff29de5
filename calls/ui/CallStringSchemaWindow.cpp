#include "calls/ui/CallStringSchemaWindow.h"

#include <QAction>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace calls {

namespace {

QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  owner->addAction(action);
  return action;
}

constexpr int kNameField = 0;
constexpr int kTextField = 1;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool TProcessorSchemaHolder::SetSchema(std::string_view text, bool store) {
  return processor_.SetSchema(text, store);
}

std::string TProcessorSchemaHolder::GetSchemaText() const { return processor_.GetSchemaText(); }

TCallStringSchemaEditor::TCallStringSchemaEditor(reports::TDataSetTable& table,
                                                 runtime::TOperatorMessages& messages,
                                                 runtime::IOperatorQuestions& questions,
                                                 ISchemaHolder& holder)
    : TDataSetEditor(table, messages, questions), holder_(holder) {
  Setup({{"NAME", db::TValue(), db::TValue(std::string(kNewSchemaName)), true},
         {"TEXT", db::TValue(), db::TValue(std::string()), true}},
        kNameField);
}

std::string TCallStringSchemaEditor::BrowseCaption() const {
  return "Raw Data Formats (Call String Schemas)";
}
std::string TCallStringSchemaEditor::NewCaption() const { return "New schema"; }
std::string TCallStringSchemaEditor::EditCaption() const {
  return "Edit schema " + db::AsString(OriginalKey());
}
std::string TCallStringSchemaEditor::DuplicateKeyMessage() const {
  return std::string(kDuplicateSchemaNameText);
}

reports::TValidation TCallStringSchemaEditor::Validate() {
  db::TValue& name = Fields()[kNameField].value;
  name = Trimmed(db::AsString(name));
  const reports::TValidation key = CheckKey();
  if (!key.ok) return key;
  // The key is checked above; the schema check needs no other names.
  const TSchemaEditCheck check =
      CheckSchemaEdit(db::AsString(name), db::AsString(Fields()[kTextField].value), {});
  if (!check.error.empty()) {
    questions_.Error(check.error);
    return reports::TValidation::Refuse(check.error == kInvalidSchemaText ? kTextField : kNameField);
  }
  Fields()[kTextField].value = check.row.text;
  return reports::TValidation::Pass();
}

bool TCallStringSchemaEditor::CanDelete() {
  const reports::TRow* row = Table().CurrentRow();
  if (!row) return false;
  const int text = Table().ColumnIndex("TEXT");
  if (db::AsString((*row)[text]) == holder_.GetSchemaText()) {
    questions_.Error(kActiveSchemaDeleteText);
    return false;
  }
  const int name = Table().ColumnIndex("NAME");
  return questions_.YesNo(DeleteSchemaQuestion(db::AsString((*row)[name])), false);
}

void TCallStringSchemaEditor::AfterEdit() {
  editingActive_ = db::AsString(Fields()[kTextField].value) == holder_.GetSchemaText();
}

void TCallStringSchemaEditor::AfterConfirm(bool saved) {
  if (saved && editingActive_ && useEdited) useEdited();
}

TFrameCallStringSchemaModifier::TFrameCallStringSchemaModifier(TCallStringSchemaEditor& editor,
                                                               ISchemaHolder& holder,
                                                               int accessLevel,
                                                               runtime::IOperatorQuestions& questions,
                                                               QWidget* statusTarget,
                                                               QWidget* parent)
    : TFrameDataSetModifier(questions, parent), holder_(holder), accessLevel_(accessLevel) {
  setObjectName("TFrameCallStringSchemaModifier");
  edtName_ = new QLineEdit(EditPanel());
  edtName_->setObjectName("edtName");
  edtName_->setMaxLength(static_cast<int>(kMaxSchemaNameLength));
  AddControl(tr("Name:"), edtName_);
  memSchema_ = new QPlainTextEdit(EditPanel());
  memSchema_->setObjectName("memSchema");
  memSchema_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memSchema_->setMinimumHeight(fontMetrics().height() * 5);
  AddControl(tr("Schema:"), memSchema_);
  // The schema is long: its box takes the panel's width.
  if (form_) form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  connect(edtName_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(memSchema_, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });

  if (accessLevel >= 2) {
    aSetActiveSchema = MakeAction(this, "aSetActiveSchema", tr("Use selected schema"),
                                  tr("Parse incoming call data using the selected schema."));
    connect(aSetActiveSchema, &QAction::triggered, this, [this] { UseSelectedSchema(); });
  }
  aSchemaBuildingHelp =
      MakeAction(this, "aSchemaBuildingHelp", tr("Help"), tr("Language description."));
  connect(aSchemaBuildingHelp, &QAction::triggered, this, [this] { ShowHelp(); });
  ToolBar()->addSeparator();
  if (aSetActiveSchema) ToolBar()->addAction(aSetActiveSchema);
  ToolBar()->addAction(aSchemaBuildingHelp);

  const int name = editor.Table().ColumnIndex("NAME");
  const int text = editor.Table().ColumnIndex("TEXT");
  ISchemaHolder* active = &holder_;
  Setup(editor, statusTarget, kNameField, {edtName_, memSchema_},
        {{"NAME", tr("Name"), 40,
          [name](const reports::TRow& row) { return QString::fromStdString(db::AsString(row[name])); },
          name},
         {"TEXT", tr("Schema"), 60,
          [text](const reports::TRow& row) { return QString::fromStdString(db::AsString(row[text])); },
          text},
         {"ClcActive", tr("Active"), 6,
          [text, active](const reports::TRow& row) {
            return db::AsString(row[text]) == active->GetSchemaText() ? QString("***") : QString();
          },
          -1}},
        accessLevel);
  Grid()->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // Below the administrator: the list and the help only.
  if (accessLevel < 2) ToolBar()->hide();
}

db::TValue TFrameCallStringSchemaModifier::ReadControl(int field, QWidget* control) {
  if (control == memSchema_) return memSchema_->toPlainText().toStdString();
  return TFrameDataSetModifier::ReadControl(field, control);
}

void TFrameCallStringSchemaModifier::WriteControl(int field, QWidget* control,
                                                  const db::TValue& value) {
  if (control == memSchema_) {
    memSchema_->setPlainText(QString::fromStdString(db::AsString(value)));
    return;
  }
  TFrameDataSetModifier::WriteControl(field, control, value);
}

QString TFrameCallStringSchemaModifier::BrowseText() const { return tr("Raw Data Formats (Call String Schemas)"); }
QString TFrameCallStringSchemaModifier::NewText() const { return tr("New schema"); }
QString TFrameCallStringSchemaModifier::EditText() const {
  return tr("Edit schema") + " " + QString::fromStdString(db::AsString(Editor().OriginalKey()));
}

void TFrameCallStringSchemaModifier::UpdateActions() {
  TFrameDataSetModifier::UpdateActions();
  const bool editing = Editor().IsEditing();
  if (aSetActiveSchema) aSetActiveSchema->setEnabled(!editing && Editor().HasRecords());
  // OK only while both the name and the schema hold more than blanks.
  if (editing) {
    aConfirm->setEnabled(!edtName_->text().trimmed().isEmpty() &&
                         !memSchema_->toPlainText().trimmed().isEmpty());
  }
}

bool TFrameCallStringSchemaModifier::Select(std::string_view name) {
  return Editor().Table().Locate(db::TValue(std::string(name)));
}

void TFrameCallStringSchemaModifier::RefreshList() {
  if (Model()) Model()->Reset();
}

void TFrameCallStringSchemaModifier::UseSelectedSchema() {
  if (!aSetActiveSchema || !aSetActiveSchema->isEnabled()) return;
  const reports::TRow* row = Editor().Table().CurrentRow();
  if (!row) return;
  const int text = Editor().Table().ColumnIndex("TEXT");
  if (holder_.SetSchema(db::AsString((*row)[text]), true)) RefreshList();
}

void TFrameCallStringSchemaModifier::ShowHelp() {
  questions_.Information(CallStringSchemaHelpText());
}

TChildFormCallStringSchema::TChildFormCallStringSchema(TCallStringSchemaLinks links,
                                                       QWidget* parent)
    : QWidget(parent), links_(links), transaction_(links.database, db::kReadCommitted) {
  setObjectName("TChildFormCallStringSchema");
  const int progress = links_.messages.AddProgress("Loading schemas...");
  table_ = std::make_unique<reports::TDataSetTable>(transaction_, "CALL_STRING_SCHEMA",
                                                    std::vector<std::string>{"NAME", "TEXT"},
                                                    "NAME", "NAME");
  try {
    table_->Reopen();
  } catch (const std::exception& error) {
    links_.questions.Error(std::string(reports::kDatabaseErrorText) + error.what());
  }
  editor_ = std::make_unique<TCallStringSchemaEditor>(*table_, links_.messages, links_.questions,
                                                      links_.holder);
  frame_ = new TFrameCallStringSchemaModifier(*editor_, links_.holder, links_.accessLevel,
                                              links_.questions, this, this);
  editor_->useEdited = [this] { frame_->UseSelectedSchema(); };

  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("mnuMain");
  QMenu* menu = menuBar->addMenu(tr("Raw Data Formats"));
  menu->setObjectName("mnuRawDataFormats");
  if (links_.accessLevel >= 2) {
    menu->addAction(frame_->aNew);
    menu->addAction(frame_->aEdit);
    menu->addAction(frame_->aDelete);
    menu->addSeparator();
    menu->addAction(frame_->aSetActiveSchema);
  }
  menu->addAction(frame_->aSchemaBuildingHelp);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  layout->addWidget(frame_);
  resize(800, 440);
  links_.messages.RemoveProgress(progress);
}

TChildFormCallStringSchema::~TChildFormCallStringSchema() {
  // The frame refers to the editor and the table: it goes first.
  delete frame_;
  frame_ = nullptr;
  try {
    if (transaction_.IsActive()) transaction_.Commit();
  } catch (const std::exception& error) {
    links_.messages.LiveLog(std::string(reports::kDatabaseErrorText) + error.what());
  }
}

}  // namespace calls
