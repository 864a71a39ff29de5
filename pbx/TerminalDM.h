// What both PBX administration terminal drivers share besides TCDM: the call
// receivers they pause while they hold the PBX's attention, the PIN codes in
// PIN_CODE, the "halt" of an unexpected page, and the login password kept
// encrypted in the settings store.
#pragma once

#include <string>
#include <string_view>

#include "pbx/CDM.h"
#include "pbx/TerminalCodes.h"

namespace calls {
class IReceiverControl;
}

namespace pbx {

struct TTerminalLinks {
  calls::IReceiverControl* receivers = nullptr;  // none: nothing to pause
  std::string secretKey;                         // the installation's key for stored passwords (hex)
};

class TTerminalDM : public TCDM {
 public:
  // The login password; never logged or shown, sent only to the terminal.
  const std::string& LoginPassword() const { return loginPass_; }
  void SetLoginPassword(const std::string& password) { loginPass_ = password; }

 protected:
  TTerminalDM(TCDMLinks links, TTerminalLinks terminal);

  // The text and "\r\nQueue halted." to the live log; the queue is halted.
  void Halt(std::string_view text);
  void PauseReceivers();
  void ResumeReceivers();
  // Database errors of the PIN code work: reported; the queue is halted,
  // since the PBX and the table would drift apart.
  void DatabaseFailed(const std::exception& error);

  // "login_pass": decrypted with the installation's key; a value stored in
  // clear is read as it is and stored sealed at once.
  void LoadPassword();
  void SavePassword();

  TTerminalCodes& Codes() { return codes_; }

 private:
  TTerminalLinks terminal_;
  TTerminalCodes codes_;
  bool receiversPaused_ = false;
  std::string loginPass_;
};

}  // namespace pbx
