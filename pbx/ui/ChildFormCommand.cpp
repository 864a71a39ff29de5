/*
 * Builds the operator window with two tabs for queuing commands by hand. On the first tab the
 * operator picks block or unblock and extension or PIN code, then an entry from lists read once
 * from the database at construction; BlockUnblock passes that code to the limits service. On the
 * second tab, Post queues the typed text on the modem driver. Every change of a choice runs
 * UpdateEnabling, which decides from the current indexes whether the erase box shows and whether
 * each button is enabled. After queuing, ShowHalted warns in the window and in the status bar when
 * the target queue is halted.
 */
#include "pbx/ui/ChildFormCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "calls/BUDM.h"
#include "pbx/CodeDescriber.h"
#include "pbx/CommandDrivers.h"
#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {

// These indexes follow the order in which the items are added to cbBlockUnblock_ ("Block",
// "Unblock") and cbExtCode_ ("extension", "PIN code"). Reordering the items without changing these
// constants breaks every comparison below. Index -1 means nothing is chosen.
constexpr int kBlock = 0;
constexpr int kUnblock = 1;
constexpr int kExtension = 0;
constexpr int kPinCode = 1;

// The select must return code, name and group in that order. An entry with an empty name shows
// only its code; otherwise the three are formatted together. Items keep the query's order.
void FillList(db::TTransaction& transaction, const char* sql, QComboBox* list) {
  db::TStatement select(transaction, sql);
  select.Execute();
  while (select.Fetch()) {
    const std::string code = db::AsString(select.Field(0));
    const std::string name = db::AsString(select.Field(1));
    const std::string text =
        name.empty() ? code : FormatCodeDescription(code, name, db::AsString(select.Field(2)));
    // The code rides along as the item's data: a code with a blank in it
    // would be cut short if it were read back from the text.
    list->addItem(QString::fromStdString(text), QString::fromStdString(code));
  }
}

}  // namespace

// The signals are connected before Fill, so adding items already runs the handlers. The Fill and
// UpdateEnabling calls at the end still leave both buttons disabled until the operator chooses.
TChildFormCommand::TChildFormCommand(const TManualCommandServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName("TChildFormCommand");
  setWindowTitle("Manual Command Execution");
  setAttribute(Qt::WA_DeleteOnClose);

  pages_ = new QTabWidget(this);
  auto* blockPage = new QWidget;
  blockPage->setObjectName("tsBlockUnblock");
  cbBlockUnblock_ = new QComboBox;
  cbBlockUnblock_->setObjectName("cbBlockUnblock");
  cbBlockUnblock_->addItems({"Block", "Unblock"});
  // Starting at -1 shows the placeholder and keeps "ready" false until a choice is made.
  cbBlockUnblock_->setCurrentIndex(-1);
  cbBlockUnblock_->setPlaceholderText("Block or unblock?");
  cbExtCode_ = new QComboBox;
  cbExtCode_->setObjectName("cbExtCode");
  cbExtCode_->addItems({"extension", "PIN code"});
  cbExtCode_->setCurrentIndex(-1);
  cbExtCode_->setPlaceholderText("extension or PIN code?");
  cbExtensions_ = new QComboBox;
  cbExtensions_->setObjectName("cbExtensions");
  cbCodes_ = new QComboBox;
  cbCodes_->setObjectName("cbCodes");
  // Both lists start disabled, and KindChanged enables the one that matches the chosen kind. Their
  // width fits at least 32 characters.
  for (QComboBox* list : {cbExtensions_, cbCodes_}) {
    list->setEnabled(false);
    list->setMinimumContentsLength(32);
  }
  // With no kind chosen, the extensions list stays visible but disabled and the codes list is
  // hidden (see KindChanged).
  cbCodes_->hide();
  cbErasePinCode_ = new QCheckBox("Erase list for this PIN code:");
  cbErasePinCode_->setObjectName("cbErasePinCode");
  // Right-to-left puts the box after its caption, next to the button.
  cbErasePinCode_->setLayoutDirection(Qt::RightToLeft);
  cbErasePinCode_->setToolTip(
      "Check to block the PIN code permanently so that it won't\nbe unblocked automaticaly when the period elapses.");
  cbErasePinCode_->hide();
  btnBlockUnblock_ = new QPushButton("Block/Unblock");
  btnBlockUnblock_->setObjectName("btnBlockUnblock");

  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(cbBlockUnblock_);
  choiceRow->addWidget(cbExtCode_);
  choiceRow->addStretch();
  auto* blockLayout = new QVBoxLayout(blockPage);
  blockLayout->addLayout(choiceRow);
  blockLayout->addWidget(cbExtensions_);
  blockLayout->addWidget(cbCodes_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(cbErasePinCode_);
  buttonRow->addStretch();
  buttonRow->addWidget(btnBlockUnblock_);
  blockLayout->addLayout(buttonRow);
  blockLayout->addStretch();
  pages_->addTab(blockPage, "Block/Unblock");

  auto* customPage = new QWidget;
  customPage->setObjectName("tsCustomCommand");
  edtCustomCommand_ = new QLineEdit;
  edtCustomCommand_->setObjectName("edtCustomCommand");
  btnPost_ = new QPushButton("Post");
  btnPost_->setObjectName("btnPost");
  auto* customLayout = new QVBoxLayout(customPage);
  auto* commandRow = new QHBoxLayout;
  auto* label = new QLabel("Command:");
  label->setBuddy(edtCustomCommand_);
  commandRow->addWidget(label);
  commandRow->addWidget(edtCustomCommand_, 1);
  commandRow->addWidget(btnPost_);
  customLayout->addLayout(commandRow);
  customLayout->addStretch();
  pages_->addTab(customPage, "Custom Modem Command");

  // Stays hidden until ShowHalted finds a halted queue.
  lblHalted_ = new QLabel(this);
  lblHalted_->setObjectName("lblQueueHalted");
  lblHalted_->setWordWrap(true);
  lblHalted_->setStyleSheet("color: #a33;");
  lblHalted_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(lblHalted_);

  // Each lambda drops the index argument; the handlers read the widgets' current state themselves.
  connect(cbBlockUnblock_, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
  connect(cbExtCode_, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
  connect(cbExtensions_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
  connect(cbCodes_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
  connect(btnBlockUnblock_, &QPushButton::clicked, this, [this] { BlockUnblock(); });
  connect(edtCustomCommand_, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
  connect(btnPost_, &QPushButton::clicked, this, [this] { Post(); });

  Fill();
  UpdateEnabling();
}

// Both lists are read in one read-only transaction. On a database error the message goes to the
// live log, and any rows added before the failure stay in the lists.
void TChildFormCommand::Fill() {
  try {
    db::TTransactionParams readOnly = db::kReadCommitted;
    readOnly.readOnly = true;
    db::TTransaction transaction(services_.database, readOnly);
    FillList(transaction, "select CODE, NAME, GROUP_NAME\nfrom EXTENSION\norder by CODE", cbExtensions_);
    FillList(transaction, "select CODE, NAME, GROUP_NAME\nfrom PIN_CODE\norder by NAME, CODE", cbCodes_);
    transaction.Commit();
  } catch (const db::TDbError& error) {
    services_.messages.LiveLog(std::string("Database error with message:\r\n") + error.what());
  }
  // Adding into an empty combo box selects its first item; resetting to -1 makes the operator pick
  // an entry explicitly.
  cbExtensions_->setCurrentIndex(-1);
  cbCodes_->setCurrentIndex(-1);
}

// True only for blocking a PIN code while the active terminal is the Siemens type and PIN codes do
// not go through the modem. For example, choosing Unblock gives false, so the box hides and
// BlockUnblock passes false for erasing.
bool TChildFormCommand::EraseBoxApplies() const {
  return services_.drivers.ActiveTerminalType() == kSiemensTerminal && !services_.drivers.Modem().PinThroughModem() &&
         cbBlockUnblock_->currentIndex() == kBlock && cbExtCode_->currentIndex() == kPinCode;
}

// The button caption takes the chosen action, for example "Block"; the reset to -1 keeps the last
// caption. The erase box is unchecked on every change so that a check made for one choice never
// carries over to another.
void TChildFormCommand::ChoiceChanged() {
  if (cbBlockUnblock_->currentIndex() >= 0) btnBlockUnblock_->setText(cbBlockUnblock_->currentText());
  cbErasePinCode_->setChecked(false);
  UpdateEnabling();
}

// Kind -1 shows the extensions list disabled; kind 0 shows it enabled; kind 1 hides it and shows
// the enabled codes list.
void TChildFormCommand::KindChanged() {
  const int kind = cbExtCode_->currentIndex();
  cbExtensions_->setVisible(kind != kPinCode);
  cbExtensions_->setEnabled(kind == kExtension);
  cbCodes_->setVisible(kind == kPinCode);
  cbCodes_->setEnabled(kind == kPinCode);
  cbErasePinCode_->setChecked(false);
  UpdateEnabling();
}

void TChildFormCommand::UpdateEnabling() {
  cbErasePinCode_->setVisible(EraseBoxApplies());
  const int kind = cbExtCode_->currentIndex();
  // Example: Block with PIN code chosen but cbCodes_ still at -1 gives false, so the button stays
  // disabled. Post needs text that is not blank once trimmed.
  const bool ready = cbBlockUnblock_->currentIndex() >= 0 &&
                     ((kind == kExtension && cbExtensions_->currentIndex() >= 0) ||
                      (kind == kPinCode && cbCodes_->currentIndex() >= 0));
  btnBlockUnblock_->setEnabled(ready);
  cbErasePinCode_->setEnabled(ready);
  btnPost_->setEnabled(!edtCustomCommand_->text().trimmed().isEmpty());
}

// The code comes from the item data, not the text. An empty code returns without resetting the
// form. After a command is queued, both choices go back to -1, which also runs ChoiceChanged and
// KindChanged. The lists keep their selected entry but are disabled.
void TChildFormCommand::BlockUnblock() {
  const bool block = cbBlockUnblock_->currentIndex() == kBlock;
  const bool siemens = services_.drivers.ActiveTerminalType() == kSiemensTerminal;
  switch (cbExtCode_->currentIndex()) {
    case kExtension: {
      const std::string code = cbExtensions_->currentData().toString().toStdString();
      if (code.empty()) return;
      if (block) {
        services_.limits.BlockExtension(code);
      } else {
        services_.limits.UnblockExtension(code);
      }
      break;
    }
    case kPinCode: {
      const std::string code = cbCodes_->currentData().toString().toStdString();
      if (code.empty()) return;
      if (block) {
        // The erase condition is checked again here, so a checked box counts only while the
        // condition holds.
        services_.limits.BlockPinCode(code, EraseBoxApplies() && cbErasePinCode_->isChecked());
      } else {
        // Unblocking on the Siemens adds the code back into a list.
        services_.limits.UnblockPinCode(code, siemens);
      }
      break;
    }
    // Reached only when BlockUnblock is called with no kind chosen, because the button is disabled
    // then. The form is left as it is.
    default:
      services_.messages.UnexpectedCondition("Invalid cbExtCode.ItemIndex.");
      return;
  }
  cbBlockUnblock_->setCurrentIndex(-1);
  cbExtCode_->setCurrentIndex(-1);
  cbExtensions_->setEnabled(false);
  cbCodes_->setEnabled(false);
  UpdateEnabling();
  // The command went to the modem or the active terminal, as the limits' settings say.
  ShowHalted(true, true);
}

// A null active terminal counts as not halted. The text is chosen by index: both queues halted
// gives 2, only the modem gives 0, and only the terminal gives 1.
void TChildFormCommand::ShowHalted(bool modem, bool terminal) {
  // A command queued while its queue is halted waits: say so here and in the status bar.
  const TCDM* active = services_.drivers.ActiveTerminal();
  const bool modemHalted = modem && services_.drivers.Modem().Halted();
  const bool terminalHalted = terminal && active && active->Halted();
  if (!modemHalted && !terminalHalted) {
    lblHalted_->hide();
    return;
  }
  // The marker only registers the strings for translation; the array keeps the source texts, which
  // are translated for the label below.
  static const char* const kTexts[] = {
      QT_TRANSLATE_NOOP("Operator", "The command is queued, but the modem command queue is halted: it waits until the queue is "
                 "resumed (Command, Resume)."),
      QT_TRANSLATE_NOOP("Operator", "The command is queued, but the terminal command queue is halted: it waits until the queue is "
                 "resumed (Command, Resume)."),
      QT_TRANSLATE_NOOP("Operator", "The command is queued, but the modem and terminal command queues are halted: it waits until "
                 "they are resumed (Command, Resume)."),
  };
  const char* text = kTexts[modemHalted && terminalHalted ? 2 : modemHalted ? 0 : 1];
  // The texts are the operator messages' (translated there for the status bar too).
  lblHalted_->setText(QCoreApplication::translate("Operator", text));
  lblHalted_->show();
  // The status bar shows it for a while.
  const int token = services_.messages.AddProgress(text);
  QTimer::singleShot(kHaltedNoticeMs, this, [this, token] { services_.messages.RemoveProgress(token); });
}

// The text is sent as typed, untrimmed, with an "x" in front. Clearing the edit fires textChanged,
// which disables Post again. Only the modem queue is checked for a halt.
void TChildFormCommand::Post() {
  const QString text = edtCustomCommand_->text();
  if (text.trimmed().isEmpty()) return;
  services_.drivers.Modem().AddCommand("x" + text.toStdString(), "Queued command %s.", 1);
  edtCustomCommand_->clear();
  ShowHalted(true, false);
}

}  // namespace pbx
