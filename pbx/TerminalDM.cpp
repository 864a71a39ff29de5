#include "pbx/TerminalDM.h"

#include "calls/ReceiverControl.h"
#include "pbx/SecretBox.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace pbx {

namespace {
constexpr const char* kPasswordKey = "login_pass";
}

TTerminalDM::TTerminalDM(TCDMLinks links, TTerminalLinks terminal)
    : TCDM(links), terminal_(std::move(terminal)), codes_(links.database) {}

void TTerminalDM::Halt(std::string_view text) {
  Messages().LiveLog(std::string(text) + std::string(kQueueHaltedText));
  WriteLog(std::string(text) + " Queue halted.");
  SetHalted(true);
}

void TTerminalDM::PauseReceivers() {
  if (receiversPaused_ || !terminal_.receivers) return;
  terminal_.receivers->PauseReceivers(true, this);
  receiversPaused_ = true;
}

void TTerminalDM::ResumeReceivers() {
  if (!receiversPaused_) return;
  receiversPaused_ = false;
  if (terminal_.receivers) terminal_.receivers->PauseReceivers(false, this);
}

void TTerminalDM::DatabaseFailed(const std::exception& error) {
  Messages().LiveLog(std::string("Database error with message:\r\n") + error.what());
  Halt("PIN codes could not be updated.");
}

void TTerminalDM::LoadPassword() {
  const std::string stored = Settings().ReadString(SectionName(), kPasswordKey, "");
  const auto plain = OpenSecret(stored, terminal_.secretKey);
  if (!plain) {
    // Sealed under another installation's key: the operator enters it again.
    Messages().LiveLog("The stored terminal password could not be read; please enter it again in the settings.");
    loginPass_.clear();
    return;
  }
  loginPass_ = *plain;
  // A password stored in clear (by an older version, or written past the
  // tool) is sealed now rather than at the next save from the settings dialog.
  if (!loginPass_.empty() && !IsSealed(stored) && !terminal_.secretKey.empty()) {
    Settings().WriteString(SectionName(), kPasswordKey, SealSecret(loginPass_, terminal_.secretKey));
  }
}

void TTerminalDM::SavePassword() {
  if (loginPass_.empty()) {
    Settings().WriteString(SectionName(), kPasswordKey, "");
    return;
  }
  // Without the installation's key the password is not written at all:
  // never in clear.
  if (terminal_.secretKey.empty()) return;
  Settings().WriteString(SectionName(), kPasswordKey, SealSecret(loginPass_, terminal_.secretKey));
}

}  // namespace pbx
