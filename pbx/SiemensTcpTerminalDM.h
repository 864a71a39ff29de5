// TSiemensTcpTerminalDM: the terminal queue of a Siemens PBX, executed through
// its service menu over TCP. It logs in, enters the account-code menu, walks
// the numbered code lists to learn which PIN code sits in which list (COR in
// PIN_CODE), then enters, replaces or empties list entries to add, unblock,
// block or erase codes.
//
// Stages: 2 logging in, 3 in the code menu (receivers paused). The walk's
// changes are committed when it completes; a successful command's at once; a
// failed command's, and a halted walk's, are rolled back. A main-thread object.
#pragma once

#include <string>
#include <string_view>

#include "pbx/PbxDialogue.h"
#include "pbx/TerminalDM.h"

namespace calls {
class TTcpChannel;
}

namespace pbx {

// Section "SiemensTcpTerminal" (the password is kept apart: TTerminalDM).
struct TSiemensSettings {
  int loginDelay = 400;
  int commandDelay = 400;
  int iterationDelay = 180;
  std::string loginName = "58207";
  int maxListNumber = 0;
};

class TSiemensTcpTerminalDM final : public TTerminalDM {
 public:
  TSiemensTcpTerminalDM(TCDMLinks links, TTerminalLinks terminal);
  ~TSiemensTcpTerminalDM() override;

  const TSiemensSettings& SiemensSettings() const { return settings_; }
  void SetSiemensSettings(const TSiemensSettings& settings) { settings_ = settings; }
  calls::TTcpChannel& TcpChannel();

  void LoadSettings() override;
  void SaveSettings() override;

 protected:
  void HaltProcessing() override;
  void DataReceived(const std::string& text) override;
  void PortConnected() override;
  void StopProcessing() override;

 private:
  void SendStar95();
  void SendName();
  void SendPassword();
  void EnterCodeMenu();
  void CheckCodeMenu();
  void SynchronizeList();
  void NextList();
  void PrepareCommand();
  bool Prepare(const std::string& command);
  void SendEntry();
  void Confirm();
  void CheckResult();
  void CheckMenuReentered();

  TSiemensSettings settings_;
  int currentList_ = 0;
  std::string entry_;  // "-": an empty entry
};

}  // namespace pbx
