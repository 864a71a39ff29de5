#include "calls/ui/CallStringSchemaWindow.h"

#include <QAction>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace calls {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  owner->addAction(action);
  return action;
}

std::string DatabaseErrorText(const std::exception& error) {
  return std::string("Database error with message:\n") + error.what();
}

}  // namespace

bool TProcessorSchemaHolder::SetSchema(std::string_view text, bool store) {
  return processor_.SetSchema(text, store);
}

std::string TProcessorSchemaHolder::GetSchemaText() const { return processor_.GetSchemaText(); }

TFrameCallStringSchemaModifier::TFrameCallStringSchemaModifier(TCallStringSchemaLinks links,
                                                               QWidget* parent)
    : QWidget(parent), links_(links), library_(links.database) {
  setObjectName("TFrameCallStringSchemaModifier");

  aNew_ = MakeAction(this, "aNew", tr("New"), tr("Add a raw data format."));
  aEdit_ = MakeAction(this, "aEdit", tr("Edit"), tr("Change the selected raw data format."));
  aDelete_ = MakeAction(this, "aDelete", tr("Delete"), tr("Delete the selected raw data format."));
  aSetActiveSchema_ = MakeAction(this, "aSetActiveSchema", tr("Use selected schema"),
                                 tr("Parse incoming call data using the selected schema."));
  aSchemaBuildingHelp_ =
      MakeAction(this, "aSchemaBuildingHelp", tr("Help"), tr("Language description."));

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* action : {aNew_, aEdit_, aDelete_}) toolBar_->addAction(action);
  toolBar_->addSeparator();
  toolBar_->addAction(aSetActiveSchema_);
  toolBar_->addAction(aSchemaBuildingHelp_);

  grdSchemas_ = new QTableWidget(0, 3, this);
  grdSchemas_->setObjectName("grdSchemas");
  grdSchemas_->setHorizontalHeaderLabels({tr("Name"), tr("Schema"), tr("Active")});
  grdSchemas_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdSchemas_->setSelectionMode(QAbstractItemView::SingleSelection);
  grdSchemas_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdSchemas_->verticalHeader()->hide();
  grdSchemas_->setWordWrap(false);
  grdSchemas_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  grdSchemas_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grdSchemas_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

  pnlEdit_ = new QWidget(this);
  pnlEdit_->setObjectName("pnlEdit");
  lblCaption_ = new QLabel(pnlEdit_);
  lblCaption_->setObjectName("lblCaption");
  QFont bold = lblCaption_->font();
  bold.setBold(true);
  lblCaption_->setFont(bold);
  edtName_ = new QLineEdit(pnlEdit_);
  edtName_->setObjectName("edtName");
  edtName_->setMaxLength(static_cast<int>(kMaxSchemaNameLength));
  memSchema_ = new QPlainTextEdit(pnlEdit_);
  memSchema_->setObjectName("memSchema");
  memSchema_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  btnOK_ = new QPushButton(tr("OK"), pnlEdit_);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton(tr("Cancel"), pnlEdit_);
  btnCancel_->setObjectName("btnCancel");
  auto* form = new QFormLayout;
  form->addRow(tr("Name:"), edtName_);
  form->addRow(tr("Schema:"), memSchema_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);
  auto* panelLayout = new QVBoxLayout(pnlEdit_);
  panelLayout->addWidget(lblCaption_);
  panelLayout->addLayout(form, 1);
  panelLayout->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolBar_);
  layout->addWidget(grdSchemas_, 1);
  layout->addWidget(pnlEdit_, 1);

  connect(aNew_, &QAction::triggered, this, [this] { New(); });
  connect(aEdit_, &QAction::triggered, this, [this] { Edit(); });
  connect(aDelete_, &QAction::triggered, this, [this] { Delete(); });
  connect(aSetActiveSchema_, &QAction::triggered, this, [this] { UseSelectedSchema(); });
  connect(aSchemaBuildingHelp_, &QAction::triggered, this, [this] { ShowHelp(); });
  connect(btnOK_, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { CancelEdit(); });
  connect(grdSchemas_, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(grdSchemas_, &QTableWidget::cellDoubleClicked, this, [this] { Edit(); });
  connect(edtName_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(memSchema_, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });

  const int progress = links_.messages ? links_.messages->AddProgress("Loading schemas...") : 0;
  // Below the administrator the list and the help only.
  if (links_.accessLevel < 2) {
    for (QAction* action : {aNew_, aEdit_, aDelete_, aSetActiveSchema_}) {
      action->setVisible(false);
      action->setEnabled(false);
      removeAction(action);
    }
    toolBar_->hide();
  }
  ShowEditPanel(false);
  Refresh();
  if (links_.messages) links_.messages->RemoveProgress(progress);
}

bool TFrameCallStringSchemaModifier::Editing() const { return pnlEdit_->isVisibleTo(this); }

void TFrameCallStringSchemaModifier::Refresh(std::string_view keepName) {
  std::string keep(keepName);
  if (keep.empty()) {
    if (const TSchemaRow* row = Selected()) keep = row->name;
  }
  try {
    rows_ = library_.List();
  } catch (const std::exception& error) {
    links_.questions.Error(DatabaseErrorText(error));
  }
  const std::string active = links_.holder.GetSchemaText();
  grdSchemas_->setRowCount(0);
  for (const TSchemaRow& row : rows_) {
    const int at = grdSchemas_->rowCount();
    grdSchemas_->insertRow(at);
    grdSchemas_->setItem(at, 0, new QTableWidgetItem(Text(row.name)));
    grdSchemas_->setItem(at, 1, new QTableWidgetItem(Text(row.text)));
    auto* mark = new QTableWidgetItem(row.text == active ? "***" : "");
    mark->setTextAlignment(Qt::AlignCenter);
    grdSchemas_->setItem(at, 2, mark);
  }
  if (keep.empty() || !Select(keep)) {
    if (!rows_.empty()) grdSchemas_->selectRow(0);
  }
  UpdateActions();
}

bool TFrameCallStringSchemaModifier::Select(std::string_view name) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].name == name) {
      grdSchemas_->selectRow(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

const TSchemaRow* TFrameCallStringSchemaModifier::Selected() const {
  const auto selected = grdSchemas_->selectionModel()
                            ? grdSchemas_->selectionModel()->selectedRows()
                            : QModelIndexList();
  if (selected.isEmpty()) return nullptr;
  const int row = selected.front().row();
  return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row] : nullptr;
}

void TFrameCallStringSchemaModifier::ShowEditPanel(bool on) {
  pnlEdit_->setVisible(on);
  grdSchemas_->setEnabled(!on);
  toolBar_->setEnabled(!on);
  // Lay out now, so the list takes the panel's room back at once.
  if (layout()) layout()->activate();
  if (on) edtName_->setFocus();
  UpdateActions();
}

void TFrameCallStringSchemaModifier::UpdateActions() {
  const bool admin = links_.accessLevel >= 2;
  const bool browsing = !pnlEdit_->isVisibleTo(this);
  const bool selected = Selected() != nullptr;
  aNew_->setEnabled(admin && browsing);
  aEdit_->setEnabled(admin && browsing && selected);
  aDelete_->setEnabled(admin && browsing && selected);
  aSetActiveSchema_->setEnabled(admin && browsing && !rows_.empty());
  btnOK_->setEnabled(!edtName_->text().trimmed().isEmpty() &&
                     !memSchema_->toPlainText().trimmed().isEmpty());
}

void TFrameCallStringSchemaModifier::New() {
  if (!aNew_->isEnabled()) return;
  creating_ = true;
  editingActive_ = false;
  editedName_.clear();
  lblCaption_->setText(tr("New schema"));
  edtName_->setText(Text(kNewSchemaName));
  memSchema_->setPlainText("");
  ShowEditPanel(true);
  edtName_->selectAll();
}

void TFrameCallStringSchemaModifier::Edit() {
  const TSchemaRow* row = Selected();
  if (!row || !aEdit_->isEnabled()) return;
  creating_ = false;
  editedName_ = row->name;
  editingActive_ = row->text == links_.holder.GetSchemaText();
  lblCaption_->setText(tr("Edit schema") + " " + Text(row->name));
  edtName_->setText(Text(row->name));
  memSchema_->setPlainText(Text(row->text));
  ShowEditPanel(true);
}

bool TFrameCallStringSchemaModifier::Confirm() {
  if (!Editing() || !btnOK_->isEnabled()) return false;
  std::vector<std::string> otherNames;
  for (const TSchemaRow& row : rows_) {
    if (creating_ || row.name != editedName_) otherNames.push_back(row.name);
  }
  const TSchemaEditCheck check = CheckSchemaEdit(edtName_->text().toStdString(),
                                                 memSchema_->toPlainText().toStdString(), otherNames);
  if (!check.error.empty()) {
    links_.questions.Error(check.error);
    return false;
  }
  memSchema_->setPlainText(Text(check.row.text));
  try {
    if (creating_) {
      library_.Insert(check.row);
    } else {
      library_.Update(editedName_, check.row);
    }
  } catch (const std::exception& error) {
    links_.questions.Error(DatabaseErrorText(error));
    return false;
  }
  ShowEditPanel(false);
  Refresh(check.row.name);
  // The format in force was changed: it takes effect at once.
  if (editingActive_) UseSelectedSchema();
  return true;
}

void TFrameCallStringSchemaModifier::CancelEdit() {
  if (!Editing()) return;
  ShowEditPanel(false);
  Refresh();
}

void TFrameCallStringSchemaModifier::Delete() {
  const TSchemaRow* row = Selected();
  if (!row || !aDelete_->isEnabled()) return;
  if (row->text == links_.holder.GetSchemaText()) {
    links_.questions.Error(kActiveSchemaDeleteText);
    return;
  }
  if (!links_.questions.YesNo(DeleteSchemaQuestion(row->name), false)) return;
  try {
    library_.Delete(row->name);
  } catch (const std::exception& error) {
    links_.questions.Error(DatabaseErrorText(error));
  }
  Refresh();
}

void TFrameCallStringSchemaModifier::UseSelectedSchema() {
  const TSchemaRow* row = Selected();
  if (!row || links_.accessLevel < 2) return;
  const std::string name = row->name;
  if (links_.holder.SetSchema(row->text, true)) Refresh(name);
}

void TFrameCallStringSchemaModifier::ShowHelp() {
  links_.questions.Information(CallStringSchemaHelpText());
}

TChildFormCallStringSchema::TChildFormCallStringSchema(TCallStringSchemaLinks links,
                                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName("TChildFormCallStringSchema");
  setWindowTitle(tr("Raw Data Formats (Call String Schemas)"));
  frame_ = new TFrameCallStringSchemaModifier(links, this);
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("mnuMain");
  QMenu* menu = menuBar->addMenu(tr("Raw Data Formats"));
  menu->setObjectName("mnuRawDataFormats");
  if (links.accessLevel >= 2) {
    menu->addAction(frame_->NewAction());
    menu->addAction(frame_->EditAction());
    menu->addAction(frame_->DeleteAction());
    menu->addSeparator();
    menu->addAction(frame_->SetActiveAction());
  }
  menu->addAction(frame_->HelpAction());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  layout->addWidget(frame_);
  resize(760, 420);
}

}  // namespace calls
