// The parts both settings dialogs are made of: the page base class with its
// registration, the owners the pages hand their values to, the serial port
// fields (three times in the advanced dialog) and the VAT editor.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runtime {
class TIBIniFile;
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime
namespace calls {
class TIDM;
class TBUDM;
class TRDM;
class TSocketReceiverDM;
class TCallStreamProcessor;
class TInputBufferMonitor;
class TCommPortDriverEx;
}  // namespace calls
namespace pbx {
class TModemDM;
class TDefinitySerialTerminalDM;
class TSiemensTcpTerminalDM;
class TCommandDrivers;
}
namespace archive {
class TADM;
}

namespace app {

class IGlobalSettings;
class TProgramRoleDM;

// The objects that own the settings. A page whose owner is missing (not
// created, or not built into this program yet) is not shown.
struct TSettingsOwners {
  runtime::TIBIniFile* store = nullptr;              // required
  runtime::TOperatorMessages* messages = nullptr;    // the progress text while applying
  runtime::IOperatorQuestions* questions = nullptr;  // validation messages
  IGlobalSettings* global = nullptr;
  TProgramRoleDM* role = nullptr;
  calls::TIDM* inserter = nullptr;
  calls::TBUDM* limits = nullptr;
  calls::TRDM* serialReceiver = nullptr;
  calls::TSocketReceiverDM* socketReceiver = nullptr;
  calls::TCallStreamProcessor* processor = nullptr;
  calls::TInputBufferMonitor* monitor = nullptr;
  pbx::TModemDM* modem = nullptr;
  archive::TADM* archive = nullptr;
  pbx::TDefinitySerialTerminalDM* definity = nullptr;
  pbx::TSiemensTcpTerminalDM* siemens = nullptr;
  pbx::TCommandDrivers* drivers = nullptr;  // the active terminal follows the PBX type
  // The calls report window exists and reads "Report"/"date_time_format",
  // "time_span_format" and "auto_refresh" when it opens.
  bool reportWindow = false;
  // The program file the language choice is kept for; empty: no language page.
  std::filesystem::path programFile;
  // The installation's key for sealed settings (the mail password); empty: no mail page.
  std::string settingsKey;
};

// One page (tab) of a settings dialog. Opening fills it from the owners; OK
// asks every page to Validate (by rank), then to TakeOver and Save (by rank),
// Save inside one batch of the settings store.
class TSettingsPage : public QWidget {
  Q_OBJECT
 public:
  TSettingsPage(const TSettingsOwners& owners, QWidget* parent);
  // The tab caption.
  virtual QString Title() const = 0;
  // Order of validation, take-over and saving (smaller first).
  virtual int Rank() const { return 100; }
  // The message for the first bad value; empty when everything is good.
  virtual QString Validate() { return {}; }
  virtual void TakeOver() = 0;
  virtual void Save() = 0;

 protected:
  const TSettingsOwners& owners_;
};

// Makes a page, or nothing when its owner is missing.
using TPageFactory = std::function<TSettingsPage*(const TSettingsOwners&, QWidget* parent)>;

// The frame both dialogs are: the pages the factories make (those whose
// owners exist) as tabs named tabsName, the first one shown, above OK and
// Cancel (btnOK, btnCancel). owners must be the dialog's own copy, since the
// pages keep a reference to it.
QTabWidget* BuildPageFrame(QDialog& dialog, const char* tabsName, const std::vector<TPageFactory>& factories,
                           const TSettingsOwners& owners, std::vector<TSettingsPage*>& pages);

// A tab widget of sub-pages, for pages that have them.
QTabWidget* MakeSubPages(QWidget* parent, const char* objectName);
// A page laid out as a column of widgets, stretch at the end.
QWidget* Column(std::initializer_list<QWidget*> widgets, QWidget* parent = nullptr);
QLabel* Note(const QString& text, QWidget* parent = nullptr);

// "Port name:" ... "Device check:" of one serial port, and "Test connection".
class TSerialPortFields : public QWidget {
  Q_OBJECT
 public:
  // prefix names the controls: <prefix>PortName, <prefix>BaudRate, ...
  TSerialPortFields(const QString& prefix, QWidget* parent = nullptr);
  void Load(const calls::TCommPortDriverEx& port);
  // The validation message with its ending, empty when good.
  QString Check(const char* ending) const;
  void TakeOver(calls::TCommPortDriverEx& port) const;
  // Opens the port with the values shown and closes it again; the result text.
  QString TestConnection() const;

  QComboBox* portName;
  QComboBox* baudRate;
  QComboBox* dataBits;
  QComboBox* parity;
  QComboBox* stopBits;
  QComboBox* hwFlow;
  QComboBox* swFlow;
  QComboBox* dtrControl;
  QComboBox* deviceCheck;
  QPushButton* testButton;
  QLabel* testResult;
};

// A masked password field that never holds the stored password: empty keeps
// it, anything typed replaces it.
QLineEdit* PasswordEdit(QWidget* parent, const char* objectName, bool stored);

// The TCP test: connect to host:port (client) or listen on port (server).
QString TestTcpConnection(bool server, const QString& host, int port);

// The VAT editor: per mille values shown as percent ("17.5%").
class TVatSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit TVatSpinBox(QWidget* parent = nullptr);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};

// Validation, take-over and saving of the pages, in rank order. Shows the
// first validation message and returns false without taking anything over.
bool ApplyPages(const std::vector<TSettingsPage*>& pages, const TSettingsOwners& owners);

}  // namespace app
