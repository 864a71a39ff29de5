/*
 * Builds the shared parts of the settings dialogs and carries out their OK step. BuildPageFrame
 * asks each factory for a page, keeps the pages made in the caller's list and shows them as tabs
 * above OK and Cancel. ApplyPages takes such a list: first every page validates, then every page
 * takes its values over, then every page saves inside one batch of the store, each pass in rank
 * order. TSerialPortFields fills its boxes from a port driver with Load, checks them with Check
 * and writes them back with TakeOver; its own test opens the port directly, apart from the driver.
 * The other helpers make small widgets, a TCP test and the VAT spin box.
 */
#include "app/ui/SettingsWidgets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/SettingsPages.h"
#include "app/ui/OperatorText.h"
#include "calls/CommPortDriverEx.h"
#include "calls/SerialPort.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace app {

// owners_ is a reference, so whatever object is passed here has to outlive the page.
TSettingsPage::TSettingsPage(const TSettingsOwners& owners, QWidget* parent) : QWidget(parent), owners_(owners) {}

// Pages are appended in factory order to the caller's vector, which is not cleared first. A
// factory returning null adds neither a tab nor an entry, so tab index and vector index stay in
// step.
QTabWidget* BuildPageFrame(QDialog& dialog, const char* tabsName, const std::vector<TPageFactory>& factories,
                           const TSettingsOwners& owners, std::vector<TSettingsPage*>& pages) {
  auto* tabs = new QTabWidget(&dialog);
  tabs->setObjectName(tabsName);
  tabs->setUsesScrollButtons(false);  // every page caption in sight
  for (const TPageFactory& make : factories) {
    if (TSettingsPage* page = make(owners, tabs)) {
      pages.push_back(page);
      tabs->addTab(page, page->Title());
    }
  }
  tabs->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  // Qt's own button texts stay English without its translations installed.
  buttons->button(QDialogButtonBox::Ok)->setText(TSettingsPage::tr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TSettingsPage::tr("Cancel"));
  // OK goes to the dialog's accept, so a dialog that overrides accept decides whether OK closes
  // it.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The layout is installed on the dialog itself, so the dialog must not have a layout already.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  return tabs;
}

// The layout is installed on parent, so parent must not have one yet; the 4-pixel margins keep the
// inner tabs close to the page edge.
QTabWidget* MakeSubPages(QWidget* parent, const char* objectName) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(objectName);
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(tabs);
  return tabs;
}

QWidget* Column(std::initializer_list<QWidget*> widgets, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  layout->addStretch(1);
  return page;
}

QLabel* Note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// ---- serial port fields ----

TSerialPortFields::TSerialPortFields(const QString& prefix, QWidget* parent) : QWidget(parent) {
  // Each box is named prefix plus suffix, so field sets with different prefixes are told apart by
  // object name; the minimum content length keeps every box at least 14 characters wide.
  auto combo = [&](const char* name, const QStringList& items, bool editable = false) {
    auto* box = new QComboBox(this);
    box->setObjectName(prefix + name);
    box->addItems(items);
    box->setEditable(editable);
    box->setMinimumContentsLength(14);
    return box;
  };
  QStringList rates;
  for (unsigned rate : StandardBaudRates()) rates << QString::number(rate);
  // Port name and baud rate are editable, so a value outside the list can be typed; Check and
  // TakeOver read their text, not an index.
  portName = combo("PortName", {}, true);
  baudRate = combo("BaudRate", rates, true);
  dataBits = combo("DataBits", {"5", "6", "7", "8"});
  parity = combo("Parity", {tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")});
  stopBits = combo("StopBits", {"1", "1.5", "2"});
  hwFlow = combo("HwFlow", {tr("None"), tr("None but RTS on"), tr("RTS/CTS")});
  swFlow = combo("SwFlow", {tr("None"), tr("XON/XOFF")});
  dtrControl = combo("DtrControl", {tr("Standard"), tr("Keep off")});
  deviceCheck = combo("DeviceCheck", {tr("Yes"), tr("No")});

  testButton = new QPushButton(tr("Test connection"), this);
  testButton->setObjectName(prefix + "TestConnection");
  testResult = new QLabel(this);
  testResult->setObjectName(prefix + "TestResult");
  testResult->setWordWrap(true);
  connect(testButton, &QPushButton::clicked, this, [this] { testResult->setText(TestConnection()); });

  auto* form = new QFormLayout;
  form->addRow(tr("Port name:"), portName);
  form->addRow(tr("Baud rate:"), baudRate);
  form->addRow(tr("Data bits:"), dataBits);
  form->addRow(tr("Parity:"), parity);
  form->addRow(tr("Stop bits:"), stopBits);
  form->addRow(tr("Hardware flow:"), hwFlow);
  form->addRow(tr("Software flow:"), swFlow);
  form->addRow(tr("DTR control:"), dtrControl);
  form->addRow(tr("Device check:"), deviceCheck);
  auto* test = new QHBoxLayout;
  test->addWidget(testButton);
  test->addWidget(testResult, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(test);
  layout->addStretch(1);
}

void TSerialPortFields::Load(const calls::TCommPortDriverEx& port) {
  portName->clear();
  // The port list is rebuilt on each Load from the choices offered for the driver's current name.
  // The shown name is then set as text, which an editable box shows even when it is not among the
  // items.
  for (const std::string& choice : SerialPortChoices(port.PortName())) portName->addItem(QString::fromStdString(choice));
  portName->setCurrentText(QString::fromStdString(ShownPortName(port.PortName())));
  baudRate->setCurrentText(QString::number(port.BaudRateValue()));
  // The other boxes take the driver's values directly as indexes; the two yes/no boxes show index
  // 0 when the driver's flag is set.
  dataBits->setCurrentIndex(port.DataBits());
  parity->setCurrentIndex(port.Parity());
  stopBits->setCurrentIndex(port.StopBits());
  hwFlow->setCurrentIndex(port.HwFlow());
  swFlow->setCurrentIndex(port.SwFlow());
  dtrControl->setCurrentIndex(port.EnableDTROnOpen() ? 0 : 1);
  deviceCheck->setCurrentIndex(port.CheckLineStatus() ? 0 : 1);
}

QString TSerialPortFields::Check(const char* ending) const {
  // Only the port name and baud text are checked here; ending is handed on to CheckSerialFields,
  // which shapes the message with it.
  return QString::fromStdString(
      CheckSerialFields(portName->currentText().toStdString(), baudRate->currentText().toStdString(), ending));
}

void TSerialPortFields::TakeOver(calls::TCommPortDriverEx& port) const {
  // A baud text that ReadBaudRate cannot read keeps the driver's current rate instead of failing;
  // surrounding spaces are trimmed from the port name.
  port.SetAll(portName->currentText().trimmed().toStdString(),
              ReadBaudRate(baudRate->currentText().toStdString()).value_or(port.BaudRateValue()),
              dataBits->currentIndex(), parity->currentIndex(), stopBits->currentIndex(), hwFlow->currentIndex(),
              swFlow->currentIndex(), dtrControl->currentIndex() == 1, deviceCheck->currentIndex() == 1);
}

QString TSerialPortFields::TestConnection() const {
  // Check runs first with an empty ending; if it returns a message, that message comes back as
  // operator text and the port is never opened.
  const QString error = Check("");
  if (!error.isEmpty()) return ui::OperatorText(error.toStdString());
  const QString name = portName->currentText().trimmed();
  const std::string path = calls::SerialDevicePath(name.toStdString());
  calls::TSerialPort port;
  if (!port.Open(path)) {
    return tr("Could not open %1: %2").arg(QString::fromStdString(path), QString::fromStdString(port.ErrorText()));
  }
  calls::TSerialLineSettings line;
  line.BaudRate = *ReadBaudRate(baudRate->currentText().toStdString());
  // The data-bits box lists 5 to 8, so its index plus 5 is the bit count: index 3 gives 8 bits.
  line.DataBits = dataBits->currentIndex() + 5;
  line.Parity = parity->currentIndex();
  line.StopBits = stopBits->currentIndex();
  line.HwFlow = hwFlow->currentIndex();
  // Index 1 of the software-flow box is XON/XOFF and index 0 of the DTR box is Standard, which is
  // why they are compared with those indexes.
  line.SwFlow = swFlow->currentIndex() == 1;
  line.Dtr = dtrControl->currentIndex() == 0;
  if (!port.Apply(line)) {
    return tr("%1 opened, but it refused the line settings: %2")
        .arg(QString::fromStdString(path), QString::fromStdString(port.ErrorText()));
  }
  QString text = tr("%1 opened at %2 baud.").arg(QString::fromStdString(path)).arg(line.BaudRate);
  // If the port cannot report its modem lines, no sentence is added; otherwise any nonzero line
  // state counts as a device answering.
  if (const std::optional<int> lines = port.ModemLines()) {
    text += *lines != 0 ? tr(" A device answers on the status lines.") : tr(" No device answers on the status lines.");
  }
  return text;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* objectName, bool stored) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setEchoMode(QLineEdit::Password);
  // The edit is never filled; the placeholder only shows whether a password is stored, so callers
  // must take empty text as "keep".
  edit->setPlaceholderText(stored ? QObject::tr("(stored)") : QObject::tr("(none)"));
  edit->setToolTip(QObject::tr("Type a new password to change it; leave empty to keep the stored one."));
  return edit;
}

QString TestTcpConnection(bool server, const QString& host, int port) {
  if (server) {
    QTcpServer listener;
    // Server mode only proves that the port can be bound on every address: the listener closes
    // again when it goes out of scope at return.
    if (!listener.listen(QHostAddress::Any, static_cast<quint16>(port))) {
      return QObject::tr("Cannot listen on port %1: %2").arg(port).arg(listener.errorString());
    }
    return QObject::tr("Port %1 is free: the program can listen on it.").arg(port);
  }
  QTcpSocket socket;
  socket.connectToHost(host.trimmed(), static_cast<quint16>(port));
  // waitForConnected blocks the calling thread for at most 5000 ms. The host is trimmed the same
  // way in the connect call and in both messages.
  if (!socket.waitForConnected(5000)) {
    return QObject::tr("Could not connect to %1:%2: %3").arg(host.trimmed()).arg(port).arg(socket.errorString());
  }
  socket.disconnectFromHost();
  return QObject::tr("Connected to %1:%2.").arg(host.trimmed()).arg(port);
}

// ---- VAT editor ----

TVatSpinBox::TVatSpinBox(QWidget* parent) : QSpinBox(parent) {
  setRange(0, 30000);
  setSingleStep(10);
}

QString TVatSpinBox::textFromValue(int value) const { return QString::fromStdString(VatText(value)); }

// The current value is the fallback handed to ReadVatText, so unreadable text leaves it unchanged.
int TVatSpinBox::valueFromText(const QString& text) const { return ReadVatText(text.toStdString(), value()); }

QValidator::State TVatSpinBox::validate(QString& text, int& pos) const {
  (void)text;
  (void)pos;
  // Anything may be typed; an unreadable text keeps the previous value.
  return QValidator::Acceptable;
}

// ---- applying ----

bool ApplyPages(const std::vector<TSettingsPage*>& pages, const TSettingsOwners& owners) {
  // The sort works on a copy, so the caller's vector keeps tab order. stable_sort also keeps pages
  // of equal rank, such as several at the default 100, in tab order.
  std::vector<TSettingsPage*> ordered = pages;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TSettingsPage* a, const TSettingsPage* b) { return a->Rank() < b->Rank(); });
  auto showError = [&](const QString& text) {
    if (owners.questions) {
      owners.questions->Error(text.toStdString());
    } else {
      QMessageBox::critical(nullptr, QObject::tr("Error"), text);
    }
  };
  // Every page validates before any TakeOver, so one bad value leaves all owners untouched; only
  // the first message by rank is shown.
  for (TSettingsPage* page : ordered) {
    const QString error = page->Validate();
    if (!error.isEmpty()) {
      showError(error);
      return false;
    }
  }
  // -1 stands for no progress entry. It is never passed on, because RemoveProgress is guarded by
  // owners.messages as well.
  const int progress = owners.messages ? owners.messages->AddProgress(kApplyingSettingsText) : -1;
  bool done = false;
  try {
    for (TSettingsPage* page : ordered) page->TakeOver();
    // store is dereferenced unchecked and must be set. The batch begins after all TakeOver calls,
    // so only the saves fall inside it. An exception from any TakeOver or Save is shown and makes
    // the result false; pages before it have already taken over.
    TSettingsBatch batch(*owners.store);
    for (TSettingsPage* page : ordered) page->Save();
    batch.Commit();
    done = true;
  } catch (const std::exception& e) {
    showError(QString::fromStdString(e.what()));
  }
  // The progress entry goes on success and failure alike, because the catch does not return.
  if (owners.messages) owners.messages->RemoveProgress(progress);
  return done;
}

}  // namespace app
