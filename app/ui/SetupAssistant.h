// The setup assistant: from a fresh installation to the first stored call.
// Its pages: the PBX connection (serial port or TCP/IP, tried for real, with
// the lines received shown as they come), the raw-data format (every format
// of the list and every ready one tried on those lines, or one written by
// hand, with the fields it reads shown), the tariff (the template, or none,
// which stores calls unpriced), the administrator password, and the first
// call, which it waits for and shows. It finishes only once a line the PBX
// sent has been stored as a call.
//
// It opens by itself at the start of the window program while the
// installation is new (ShowAtStart), and from Tools > Setup Assistant...
// Main-thread object; everything it is given is borrowed.
#pragma once

#include <QPointer>
#include <QWizard>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "calls/CallData.h"

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace db {
class TDatabase;
}
namespace runtime {
class IOperatorQuestions;
class TIBIniFile;
class TOperatorMessages;
}  // namespace runtime
namespace calls {
class ISchemaHolder;
class TIDM;
class TRDM;
class TReceivers;
class TSocketReceiverDM;
}  // namespace calls
namespace tariff {
class ITariffScriptHolder;
}

namespace app {
class TAccessPasswords;
}

namespace app::ui {

// The settings key that says the assistant has been finished.
inline constexpr const char* kSetupSection = "Setup";
inline constexpr const char* kAssistantDoneKey = "assistant_done";

// Whether the assistant opens at start: it has never been finished, no call
// is stored, and the administrator password is still empty (an installation
// someone has secured never shows an administrator's tool to whoever sits
// at the window).
bool ShowAtStart(runtime::TIBIniFile& settings, db::TDatabase& database, bool adminPasswordEmpty);

struct TSetupAssistantLinks {
  db::TDatabase* database = nullptr;  // the main connection
  runtime::TIBIniFile* settings = nullptr;
  runtime::TOperatorMessages* messages = nullptr;
  runtime::IOperatorQuestions* questions = nullptr;
  calls::TReceivers* receivers = nullptr;
  calls::TRDM* serial = nullptr;
  calls::TSocketReceiverDM* socket = nullptr;
  calls::ISchemaHolder* schemaHolder = nullptr;
  tariff::ITariffScriptHolder* tariffHolder = nullptr;
  calls::TIDM* inserter = nullptr;
  TAccessPasswords* passwords = nullptr;
};

class TSetupAssistant final : public QWizard {
  Q_OBJECT

 public:
  // Page ids, in order. Mail (alerts) gets its page between the password and
  // the first call once the program sends mail.
  enum TPage { kWelcomePage, kConnectionPage, kFormatPage, kTariffPage, kPasswordPage, kFirstCallPage };

  TSetupAssistant(TSetupAssistantLinks links, QWidget* parent = nullptr);
  ~TSetupAssistant() override;

  const TSetupAssistantLinks& Links() const { return links_; }
  // Everything received since the connection was tried, as received.
  std::string Received() const;
  // The call shown on the last page (DateTime 0 until one is stored).
  const calls::TCallData& FirstCall() const { return firstCall_; }
  void SetFirstCall(const calls::TCallData& call) { firstCall_ = call; }

  // Finishing stores kAssistantDoneKey.
  void done(int result) override;

 signals:
  void ReceivedChanged();

 private:
  class TRawCollector;
  void TakeRaw();

  TSetupAssistantLinks links_;
  std::unique_ptr<TRawCollector> collector_;
  QTimer* rawTimer_ = nullptr;
  std::string received_;
  calls::TCallData firstCall_;
};

}  // namespace app::ui
