/*
 * Lists, edits and applies the call string schemas kept in the CALL_STRING_SCHEMA table.
 * TChildFormCallStringSchema owns a transaction, a TDataSetTable on it, a TCallStringSchemaEditor
 * that validates rows and guards deletes, and a TFrameCallStringSchemaModifier that shows the grid
 * and the edit boxes. The schema in force lives in an ISchemaHolder; a row counts as active when
 * its TEXT equals the holder's text, which drives the "***" column, the delete guard and the label
 * above the grid. Match against file tries every listed and ready format on a day file and shows
 * the ranking in a TFormatMatchDialog.
 */
#include "calls/ui/CallStringSchemaWindow.h"

#include "calls/ActiveFormat.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>
#include <set>

#include "calls/CallStreamProcessor.h"
#include "reports/ui/DataSetTableModel.h"
#include "calls/CallString.h"
#include "calls/FormatPresets.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace calls {

namespace {

// The action becomes a child of owner and one of its actions, so it is deleted with owner. An
// empty hint leaves the caption as the tool tip and an empty status tip.
QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  owner->addAction(action);
  return action;
}

// These field indices follow the order in which Setup receives the fields and the frame lists its
// controls.
constexpr int kNameField = 0;
constexpr int kTextField = 1;

// Strips spaces, tabs, CR and LF at both ends, so "  Day 1 \n" gives "Day 1"; a text of blanks
// only gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Returns whatever the processor's SetSchema returns; store is passed through unchanged.
bool TProcessorSchemaHolder::SetSchema(std::string_view text, bool store) {
  return processor_.SetSchema(text, store);
}

std::string TProcessorSchemaHolder::GetSchemaText() const { return processor_.GetSchemaText(); }

TCallStringSchemaEditor::TCallStringSchemaEditor(reports::TDataSetTable& table,
                                                 runtime::TOperatorMessages& messages,
                                                 runtime::IOperatorQuestions& questions,
                                                 ISchemaHolder& holder)
    : TDataSetEditor(table, messages, questions), holder_(holder) {
  // A new row starts with the name kNewSchemaName and an empty schema; NAME is the key field.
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
  // The name is trimmed in place before the key check, so " Main" and "Main" count as the same key
  // and the stored name has no outer blanks.
  name = Trimmed(db::AsString(name));
  const reports::TValidation key = CheckKey();
  if (!key.ok) return key;
  // The key is checked above; the schema check needs no other names.
  const TSchemaEditCheck check =
      CheckSchemaEdit(db::AsString(name), db::AsString(Fields()[kTextField].value), {});
  if (!check.error.empty()) {
    questions_.Error(check.error);
    // The refused field is the schema box for kInvalidSchemaText and the name box for any other
    // error.
    return reports::TValidation::Refuse(check.error == kInvalidSchemaText ? kTextField : kNameField);
  }
  // The row stores the text as CheckSchemaEdit returned it, not as it was typed.
  Fields()[kTextField].value = check.row.text;
  return reports::TValidation::Pass();
}

bool TCallStringSchemaEditor::CanDelete() {
  const reports::TRow* row = Table().CurrentRow();
  if (!row) return false;
  const int text = Table().ColumnIndex("TEXT");
  // The active schema is known by its text: a row whose TEXT equals the holder's is refused with
  // an error, and no question is asked.
  if (db::AsString((*row)[text]) == holder_.GetSchemaText()) {
    questions_.Error(kActiveSchemaDeleteText);
    return false;
  }
  const int name = Table().ColumnIndex("NAME");
  // Otherwise the deletion goes ahead only on the operator's yes.
  return questions_.YesNo(DeleteSchemaQuestion(db::AsString((*row)[name])), false);
}

void TCallStringSchemaEditor::AfterEdit() {
  // Notes whether the edited text is the one in force. AfterConfirm then applies a saved edit
  // through useEdited only in that case, so editing another row leaves the schema in force alone.
  editingActive_ = db::AsString(Fields()[kTextField].value) == holder_.GetSchemaText();
}

void TCallStringSchemaEditor::AfterConfirm(bool saved) {
  // When useEdited is unset, nothing is applied.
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
  // Both boxes refresh the actions on every keystroke, so the OK button follows the blank check in
  // UpdateActions.
  connect(edtName_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(memSchema_, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });

  // Below level 2 aSetActiveSchema stays null, and every later use tests it first.
  if (accessLevel >= 2) {
    aSetActiveSchema = MakeAction(this, "aSetActiveSchema", tr("Use selected schema"),
                                  tr("Parse incoming call data using the selected schema."));
    connect(aSetActiveSchema, &QAction::triggered, this, [this] { UseSelectedSchema(); });
  }
  aSchemaBuildingHelp =
      MakeAction(this, "aSchemaBuildingHelp", tr("Help"), tr("Language description."));
  connect(aSchemaBuildingHelp, &QAction::triggered, this, [this] { ShowHelp(); });
  // Reads a file and changes nothing: every access level may match.
  aMatchFile = MakeAction(this, "aMatchFile", tr("Match against file..."),
                          tr("Try every format on the first lines of a day file and list them by "
                             "the share of lines each reads."));
  // The toolbar is full: a short caption there, the whole one in the menu.
  aMatchFile->setIconText(tr("Match"));
  connect(aMatchFile, &QAction::triggered, this, [this] { MatchFile(); });
  ToolBar()->addSeparator();
  if (aSetActiveSchema) ToolBar()->addAction(aSetActiveSchema);
  ToolBar()->addAction(aMatchFile);
  ToolBar()->addAction(aSchemaBuildingHelp);

  const int name = editor.Table().ColumnIndex("NAME");
  const int text = editor.Table().ColumnIndex("TEXT");
  ISchemaHolder* active = &holder_;
  // The control list follows the field indices: edtName_ for NAME (0) and memSchema_ for TEXT (1).
  Setup(editor, statusTarget, kNameField, {edtName_, memSchema_},
        {{"NAME", tr("Name"), 40,
          [name](const reports::TRow& row) { return QString::fromStdString(db::AsString(row[name])); },
          name},
         {"TEXT", tr("Schema"), 60,
          [text](const reports::TRow& row) { return QString::fromStdString(db::AsString(row[text])); },
          text},
         {"ClcActive", tr("Active"), 6,
          [text, active](const reports::TRow& row) {
            // Computed each time the cell is shown, against the holder's text at that moment, so
            // the mark moves once the schema in force changes and the model is reset. The -1 ties
            // this column to no table field.
            return db::AsString(row[text]) == active->GetSchemaText() ? QString("***") : QString();
          },
          -1}},
        accessLevel);
  // Column 1 holds the schema text, which takes the spare width.
  Grid()->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // Below the administrator: the list and the help only.
  if (accessLevel < 2) ToolBar()->hide();
}

db::TValue TFrameCallStringSchemaModifier::ReadControl(int field, QWidget* control) {
  // The schema box is read and written here as plain text; every other control goes to the base
  // class.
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
  // Using a schema needs at least one record and no edit in progress; Match needs only that no
  // edit is open.
  if (aSetActiveSchema) aSetActiveSchema->setEnabled(!editing && Editor().HasRecords());
  if (aMatchFile) aMatchFile->setEnabled(!editing);
  // OK only while both the name and the schema hold more than blanks.
  if (editing) {
    // For example, a name of two spaces disables OK.
    aConfirm->setEnabled(!edtName_->text().trimmed().isEmpty() &&
                         !memSchema_->toPlainText().trimmed().isEmpty());
  }
}

bool TFrameCallStringSchemaModifier::Select(std::string_view name) {
  // Finds the row by its NAME value and returns false when no row has that name.
  return Editor().Table().Locate(db::TValue(std::string(name)));
}

void TFrameCallStringSchemaModifier::RefreshList() {
  // Resetting the model redraws every row, so the "***" column and the label above the grid are
  // recomputed.
  if (Model()) Model()->Reset();
}

void TFrameCallStringSchemaModifier::UseSelectedSchema() {
  // The enabled test keeps the menu item, the toolbar button and useEdited from applying a schema
  // while an edit is open or the list is empty; below level 2 the action is null.
  if (!aSetActiveSchema || !aSetActiveSchema->isEnabled()) return;
  const reports::TRow* row = Editor().Table().CurrentRow();
  if (!row) return;
  const int text = Editor().Table().ColumnIndex("TEXT");
  // The list is redrawn only when the holder accepted the text.
  if (holder_.SetSchema(db::AsString((*row)[text]), true)) RefreshList();
}

void TFrameCallStringSchemaModifier::ShowHelp() {
  questions_.Information(CallStringSchemaHelpText());
}

void TFrameCallStringSchemaModifier::MatchFile() {
  if (Editor().IsEditing()) return;
  const runtime::TFileQuestion question{tr("Match against file").toStdString(),
                                        tr("Day files (*.txt)|*.txt|All files (*)|*").toStdString(),
                                        dumpFolder_, "", ""};
  const std::optional<std::string> path = questions_.OpenFile(question, std::nullopt);
  if (!path || path->empty()) return;
  // ReadMatchSample reads the file's opening lines; if it returns an error, that text is shown
  // together with the path.
  const TMatchSample sample = ReadMatchSample(*path);
  if (!sample.error.empty()) {
    questions_.Error(tr("Cannot read %1: %2.")
                         .arg(QString::fromStdString(*path), QString::fromStdString(sample.error))
                         .toStdString());
    return;
  }
  // The formats of the list, then the ready formats it no longer holds.
  const reports::TDataSetTable& table = Editor().Table();
  const int name = table.ColumnIndex("NAME");
  const int text = table.ColumnIndex("TEXT");
  std::vector<TFormatCandidate> candidates;
  std::set<std::string> listed;
  // Listed rows come first, and a ready format is added only when no row has its name. For
  // example, rows A and B with ready formats B and C try A, B (with the row's text) and C.
  for (int row = 0; row < table.RowCount(); ++row) {
    candidates.push_back({db::AsString(table.Row(row)[name]), db::AsString(table.Row(row)[text])});
    listed.insert(candidates.back().name);
  }
  for (const TFormatPreset& preset : FormatPresets()) {
    if (!listed.count(std::string(preset.name))) {
      candidates.push_back({std::string(preset.name), std::string(preset.text)});
    }
  }
  const std::vector<TFormatMatch> matches = MatchFormats(sample.text, candidates);
  // No match at all, or a first entry that tried no lines, means the file had nothing to read.
  if (matches.empty() || matches.front().lines == 0) {
    questions_.Information(tr("The file holds no lines to try.").toStdString());
    return;
  }
  std::vector<bool> inList;
  // Runs parallel to matches: true for the formats the list holds, which are the only ones the
  // dialog lets the operator select.
  for (const TFormatMatch& match : matches) inList.push_back(listed.count(match.name) > 0);
  // Only one result dialog is open at a time: the earlier one closes, and WA_DeleteOnClose frees
  // each dialog when it closes.
  if (matchDialog_) matchDialog_->close();
  matchDialog_ = new TFormatMatchDialog(QFileInfo(QString::fromStdString(*path)).fileName(),
                                        matches, inList, this);
  matchDialog_->setAttribute(Qt::WA_DeleteOnClose);
  // Choosing a format in the dialog moves the grid's current row to it.
  matchDialog_->onSelect = [this](const std::string& format) { Select(format); };
  matchDialog_->show();
}

TFormatMatchDialog::TFormatMatchDialog(const QString& fileName,
                                       const std::vector<TFormatMatch>& matches,
                                       const std::vector<bool>& inList, QWidget* parent)
    : QDialog(parent), matches_(matches), inList_(inList) {
  setObjectName("TFormatMatchDialog");
  setWindowTitle(tr("Formats for %1").arg(fileName));
  // The count of lines tried is taken from the first match and shown once, in the label.
  const int lines = matches.empty() ? 0 : static_cast<int>(matches.front().lines);
  auto* label = new QLabel(
      tr("The share of the file's first lines that each format reads, best first (lines tried: "
         "%1):")
          .arg(lines),
      this);
  label->setWordWrap(true);
  table_ = new QTableWidget(static_cast<int>(matches.size()), 2, this);
  table_->setObjectName("tblMatches");
  table_->setHorizontalHeaderLabels({tr("Lines read"), tr("Format")});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  for (int row = 0; row < static_cast<int>(matches.size()); ++row) {
    const TFormatMatch& match = matches[static_cast<std::size_t>(row)];
    // ShareText gives the figure; the " %" is appended here.
    auto* share = new QTableWidgetItem(QString::fromStdString(ShareText(match)) + " %");
    share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, 0, share);
    QString format = QString::fromStdString(match.name);
    // Ready formats outside the list are labelled as such, and both the Select button and a
    // double-click ignore them.
    if (!inList[static_cast<std::size_t>(row)]) format += " " + tr("(ready format, not in the list)");
    table_->setItem(row, 1, new QTableWidgetItem(format));
  }
  // One line a format: names are short, and rows sized before the dialog is
  // laid out would wrap them into tall cells.
  table_->setWordWrap(false);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

  auto* buttons = new QDialogButtonBox(this);
  select_ = buttons->addButton(tr("Select"), QDialogButtonBox::AcceptRole);
  select_->setObjectName("btnSelect");
  QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
  close->setObjectName("btnClose");
  // Close maps to reject; accept is reached only through choose.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Shared by the Select button and a double-click. Nothing happens without a current row or on a
  // ready format; otherwise onSelect, if set, gets the name and the dialog closes with accept.
  const auto choose = [this] {
    const int row = table_->currentRow();
    if (row < 0 || !inList_[static_cast<std::size_t>(row)]) return;
    if (onSelect) onSelect(matches_[static_cast<std::size_t>(row)].name);
    accept();
  };
  connect(select_, &QPushButton::clicked, this, choose);
  connect(table_, &QTableWidget::cellDoubleClicked, this, choose);
  connect(table_, &QTableWidget::currentCellChanged, this, [this] { UpdateButtons(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(table_);
  layout->addWidget(buttons);
  // The best match starts selected, and UpdateButtons sets the Select button for it before the
  // dialog is shown.
  if (!matches.empty()) table_->selectRow(0);
  UpdateButtons();
  resize(620, 440);
}

void TFormatMatchDialog::UpdateButtons() {
  const int row = table_->currentRow();
  // Enabled only on a row that the list holds.
  select_->setEnabled(row >= 0 && inList_[static_cast<std::size_t>(row)]);
}

TChildFormCallStringSchema::TChildFormCallStringSchema(TCallStringSchemaLinks links,
                                                       QWidget* parent)
    : QWidget(parent), links_(links), transaction_(links.database, db::kReadCommitted) {
  setObjectName("TChildFormCallStringSchema");
  // The progress note stays up until the end of the constructor.
  const int progress = links_.messages.AddProgress("Loading schemas...");
  table_ = std::make_unique<reports::TDataSetTable>(transaction_, "CALL_STRING_SCHEMA",
                                                    std::vector<std::string>{"NAME", "TEXT"},
                                                    "NAME", "NAME");
  // A failed open is reported, and the window is still built with whatever the table holds.
  try {
    table_->Reopen();
  } catch (const std::exception& error) {
    links_.questions.Error(std::string(reports::kDatabaseErrorText) + error.what());
  }
  editor_ = std::make_unique<TCallStringSchemaEditor>(*table_, links_.messages, links_.questions,
                                                      links_.holder);
  frame_ = new TFrameCallStringSchemaModifier(*editor_, links_.holder, links_.accessLevel,
                                              links_.questions, this, this);
  // After a saved edit of the schema in force, the frame applies the current row again, with store
  // set to true.
  editor_->useEdited = [this] { frame_->UseSelectedSchema(); };
  frame_->SetDumpFolder(links_.dumpFolder);

  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("mnuMain");
  QMenu* menu = menuBar->addMenu(tr("Raw Data Formats"));
  menu->setObjectName("mnuRawDataFormats");
  // The edit actions and Use selected schema appear only for level 2 and up, since
  // aSetActiveSchema is null below that; Match and Help appear for everyone.
  if (links_.accessLevel >= 2) {
    menu->addAction(frame_->aNew);
    menu->addAction(frame_->aEdit);
    menu->addAction(frame_->aDelete);
    menu->addSeparator();
    menu->addAction(frame_->aSetActiveSchema);
  }
  menu->addAction(frame_->aMatchFile);
  menu->addAction(frame_->aSchemaBuildingHelp);
  // The format in force, also when it is the built-in default, which no
  // row of the list holds and so no "***" marks.
  lblActiveFormat_ = new QLabel(this);
  lblActiveFormat_->setObjectName("lblActiveFormat");
  lblActiveFormat_->setWordWrap(true);
  lblActiveFormat_->setContentsMargins(6, 4, 6, 4);
  // Every change to the model's rows redraws the label, so it follows edits, deletes and a newly
  // applied schema.
  if (reports::TDataSetTableModel* model = frame_->Model()) {
    connect(model, &QAbstractItemModel::modelReset, this, &TChildFormCallStringSchema::UpdateActiveFormat);
    connect(model, &QAbstractItemModel::dataChanged, this, &TChildFormCallStringSchema::UpdateActiveFormat);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TChildFormCallStringSchema::UpdateActiveFormat);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TChildFormCallStringSchema::UpdateActiveFormat);
  }
  UpdateActiveFormat();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  layout->addWidget(lblActiveFormat_);
  layout->addWidget(frame_);
  resize(800, 440);
  links_.messages.RemoveProgress(progress);
}

void TChildFormCallStringSchema::UpdateActiveFormat() {
  std::vector<TNamedFormat> rows;
  try {
    // The names come from a fresh read of the database through TSchemaLibrary, not from the grid's
    // table.
    for (const TSchemaRow& row : TSchemaLibrary(links_.database).List()) rows.push_back({row.name, row.text});
  } catch (const std::exception&) {
    // The list could not be read: the format is told by its text alone.
  }
  // DescribeActiveFormat decides the kind from the rows and the holder's text.
  const TActiveFormat format = DescribeActiveFormat(rows, links_.holder.GetSchemaText());
  QString text;
  switch (format.kind) {
    case TActiveFormat::TKind::kNamed:
      text = tr("In force: %1 (marked *** in the list).").arg(QString::fromStdString(format.name));
      break;
    case TActiveFormat::TKind::kBuiltInDefault:
      text = tr("In force: the built-in default format, which is not in the list. If no calls are stored, "
                "choose the format of your PBX and \"Use selected schema\", or run Tools, Setup Assistant...");
      break;
    case TActiveFormat::TKind::kUnlisted:
      text = tr("In force: a format that is not in the list (it was changed or deleted here).");
      break;
  }
  lblActiveFormat_->setText(text);
  // The tool tip shows the full text in force.
  lblActiveFormat_->setToolTip(QString::fromStdString(format.text));
}

TChildFormCallStringSchema::~TChildFormCallStringSchema() {
  // The frame refers to the editor and the table: it goes first.
  delete frame_;
  frame_ = nullptr;
  try {
    // A still-open transaction is committed. A failure goes to the live log, because an exception
    // leaving a destructor would end the program.
    if (transaction_.IsActive()) transaction_.Commit();
  } catch (const std::exception& error) {
    links_.messages.LiveLog(std::string(reports::kDatabaseErrorText) + error.what());
  }
}

}  // namespace calls
