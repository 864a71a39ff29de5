/*
 * Shows the stored tariff script in a read-only text box, lets an administrator switch to edit
 * mode, and saves or discards the text through an ITariffScriptHolder, which TInserterTariffScript
 * backs with the call inserter. Text is converted by ForDisplay on loading and FromDisplay on
 * saving, so the box holds LF while storage gets CR LF. Apply runs CheckTariffScript first,
 * refusing text with no usable rule and asking before saving text with dropped parts. Re-pricing
 * opens a modal TRepriceDialog with the holder's pricing settings and the text in the box.
 */
#include "tariff/ui/TariffScriptWindow.h"

#include <QAction>
#include <QFont>
#include <QFontDatabase>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

#include "calls/Inserter.h"
#include "calls/Repricer.h"
#include "runtime/OperatorQuestions.h"
#include "tariff/TariffManager.h"
#include "tariff/TariffScriptCheck.h"
#include "tariff/ui/RepriceDialog.h"

namespace tariff {

namespace {

// Scripts are stored with CR LF; the text box works with LF.
QString ForDisplay(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  return shown;
}

std::string FromDisplay(const QString& text) {
  QString stored = text;
  // For example "a\nb" is stored as "a\r\nb", and ForDisplay turns it back.
  stored.replace("\n", "\r\n");
  return stored.toStdString();
}

// The tooltip falls back to the caption when the hint is empty; the shortcut fires only while
// focus is inside the owner, so Escape or Ctrl+S do not reach other windows.
QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  owner->addAction(action);
  return action;
}

}  // namespace

std::string TInserterTariffScript::LoadTariffScript() { return inserter_.LoadTariffScript(); }

void TInserterTariffScript::ApplyTariffScript(std::string_view script) {
  inserter_.ApplyTariffScript(script);
}

// Only VAT and charging settings are copied; RepriceCalls adds the script and the dialog the
// interval.
calls::TRepriceOptions TInserterTariffScript::PricingOptions() {
  const calls::TInserterSettings settings = inserter_.Settings();
  calls::TRepriceOptions options;
  options.vatPerMille = settings.vatPerMille;
  options.extensionCharging = settings.extensionCharging;
  options.codeCharging = settings.codeCharging;
  return options;
}

TChildFormTariffScript::TChildFormTariffScript(TTariffScriptLinks links, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
  setObjectName("TChildFormTariffScript");
  setWindowTitle(tr("Tariff Rules"));

  redtScript_ = new QTextEdit(this);
  redtScript_->setObjectName("redtScript");
  redtScript_->setReadOnly(true);
  redtScript_->setAcceptRichText(false);
  redtScript_->setLineWrapMode(QTextEdit::NoWrap);
  redtScript_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  redtScript_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  redtScript_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  aEditRules_ = MakeAction(this, "aEditRules", tr("Edit Rules"), QString(),
                           QKeySequence(Qt::CTRL | Qt::Key_Return));
  aNewEmpty_ = MakeAction(this, "aNewEmpty", tr("New empty"), tr("Start a new rule from scratch."),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
  aNewTemplate_ = MakeAction(this, "aNewTemplate", tr("New template"),
                             tr("Generate a rich demo rule to start with."),
                             QKeySequence(Qt::CTRL | Qt::Key_Insert));
  aCancel_ = MakeAction(this, "aCancel", tr("Cancel"), tr("Cancel changes and reload tariff rules."),
                        QKeySequence(Qt::Key_Escape));
  aApply_ = MakeAction(this, "aApply", tr("Apply"), tr("Save and apply tariff rules."),
                       QKeySequence(Qt::CTRL | Qt::Key_S));
  aRepriceCalls_ = MakeAction(this, "aRepriceCalls", tr("Re-price calls..."),
                              tr("Apply these rules to calls already stored."), QKeySequence());

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->addAction(aEditRules_);
  toolBar_->addAction(aRepriceCalls_);
  editToolbar_ = new QToolBar(this);
  editToolbar_->setObjectName("EditToolbar");
  editToolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  editToolbar_->addAction(aNewEmpty_);
  editToolbar_->addAction(aNewTemplate_);
  editToolbar_->addSeparator();
  editToolbar_->addAction(aCancel_);
  editToolbar_->addAction(aApply_);
  editToolbar_->addSeparator();
  editToolbar_->addAction(aRepriceCalls_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addWidget(editToolbar_);
  layout->addWidget(redtScript_, 1);

  connect(aEditRules_, &QAction::triggered, this, [this] { EditRules(); });
  connect(aNewEmpty_, &QAction::triggered, this, [this] { NewEmpty(); });
  connect(aNewTemplate_, &QAction::triggered, this, [this] { NewTemplate(); });
  connect(aCancel_, &QAction::triggered, this, [this] { Cancel(); });
  connect(aApply_, &QAction::triggered, this, [this] { Apply(); });
  connect(aRepriceCalls_, &QAction::triggered, this, [this] { RepriceCalls(); });

  // The access pruning below relies on this initial state being set first.
  SetEditMode(false);
  // Below the administrator the script can only be read.
  if (links_.accessLevel < 2) {
    // Removing and deleting the actions and nulling their members turns EditRules and RepriceCalls
    // into no-ops, as they, SetEditMode and the toolbar code check for null; aCancel_ and aApply_
    // stay, but edit mode cannot be reached.
    for (QAction*& action : {std::ref(aEditRules_), std::ref(aNewEmpty_), std::ref(aNewTemplate_),
                             std::ref(aRepriceCalls_)}) {
      action->setVisible(false);
      action->setEnabled(false);
      removeAction(action);
      delete action;
      action = nullptr;
    }
    toolBar_->hide();
  }
  Reload();
  resize(640, 480);
}

void TChildFormTariffScript::SetEditMode(bool on) {
  editing_ = on;
  redtScript_->setReadOnly(!on);
  for (QAction* action : {aNewEmpty_, aNewTemplate_, aCancel_, aApply_}) {
    if (action) action->setEnabled(on);
  }
  editToolbar_->setVisible(on);
  // The plain toolbar shows only outside edit mode and only while aEditRules_ exists.
  toolBar_->setVisible(!on && aEditRules_);
  if (on) redtScript_->setFocus();
}

void TChildFormTariffScript::Reload() {
  try {
    redtScript_->setPlainText(ForDisplay(links_.holder.LoadTariffScript()));
  } catch (const std::exception& error) {
    links_.questions.Error(std::string("Database error with message:\n") + error.what());
  }
}

void TChildFormTariffScript::EditRules() {
  if (aEditRules_) SetEditMode(true);
}

void TChildFormTariffScript::AppendAndSelect(const std::string& text) {
  // The start position is taken before inserting so the whole inserted text can be selected and
  // overtyped at once.
  QTextCursor cursor(redtScript_->document());
  cursor.movePosition(QTextCursor::End);
  const int start = cursor.position();
  cursor.insertText(ForDisplay(text));
  cursor.setPosition(start);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  redtScript_->setTextCursor(cursor);
  redtScript_->ensureCursorVisible();
}

void TChildFormTariffScript::NewEmpty() {
  if (!editing_) return;
  // The leading CR LF puts the new rule on a line of its own; ForDisplay turns it into LF.
  AppendAndSelect("\r\n" + std::string(TTariffManager::EmptyRuleText()));
}

void TChildFormTariffScript::NewTemplate() {
  if (!editing_) return;
  // The comment is wrapped in braces, the form SplitScript reads as a rule's comment.
  AppendAndSelect("\r\n{ " + std::string(kTemplateComment) + " }\r\n\r\n" +
                  TTariffManager::TemplateText());
}

void TChildFormTariffScript::Cancel() {
  // Discards the edits by reading the stored script again.
  if (!editing_) return;
  SetEditMode(false);
  Reload();
}

bool TChildFormTariffScript::Apply() {
  if (!editing_) return false;
  const std::string script = FromDisplay(redtScript_->toPlainText());
  const TScriptCheck check = CheckTariffScript(script);
  // The window stays in edit mode with the text untouched.
  if (check.NothingUsable()) {
    links_.questions.Error(kNoUsableRuleText);
    return false;
  }
  // Parts the check flags are saved only if the operator agrees; the default is no.
  if (!check.Clean() && !links_.questions.YesNo(ScriptCheckQuestion(check), false)) return false;
  // Edit mode ends before writing; on a database error the message is shown, Reload shows the
  // stored text, and the result is still true.
  SetEditMode(false);
  try {
    links_.holder.ApplyTariffScript(script);
  } catch (const std::exception& error) {
    links_.questions.Error(std::string("Database error with message:\n") + error.what());
  }
  // Shows the form the holder stored rather than the text as typed.
  Reload();
  return true;
}

void TChildFormTariffScript::RepriceCalls() {
  if (!aRepriceCalls_) return;
  calls::TRepriceOptions options;
  try {
    // Without the settings no dialog opens.
    options = links_.holder.PricingOptions();
  } catch (const std::exception& error) {
    links_.questions.Error(std::string("Database error with message:\n") + error.what());
    return;
  }
  // The script as shown: being edited, or the one in force.
  options.script = FromDisplay(redtScript_->toPlainText());
  // The dialog lives on the stack; its destructor waits for any running worker before exec's
  // caller goes on.
  TRepriceDialog dialog({links_.database, links_.questions, links_.applicationLog}, options, this);
  dialog.exec();
}

}  // namespace tariff
