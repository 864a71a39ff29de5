// TDefinitySerialTerminalDM: the terminal queue of a Definity PBX, executed
// through its administration port on a serial line. It logs in, switches to
// the direct command mode, reads every authorization code's restriction class
// (COR) into PIN_CODE, then blocks a code by giving it the blocking COR and
// unblocks it by giving back the COR it had before.
//
// Stages: 2 logging in, 3 in command mode, 4 logging out. The call receivers
// are paused from the opening of the port to its closing: the terminal may
// share the serial line they read.
// A main-thread object like every command driver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pbx/PbxDialogue.h"
#include "pbx/TerminalDM.h"

namespace calls {
class TSerialChannel;
}

namespace pbx {

// Section "DefinitySerialTerminal" (the password is kept apart: TTerminalDM).
struct TDefinitySettings {
  int loginDelay = 500;
  int commandDelay = 1000;
  std::string loginName = "dadmin";
  int blockingCor = 1;
  int unblockingCor = 2;
};

class TDefinitySerialTerminalDM final : public TTerminalDM {
 public:
  TDefinitySerialTerminalDM(TCDMLinks links, TTerminalLinks terminal);
  ~TDefinitySerialTerminalDM() override;

  const TDefinitySettings& DefinitySettings() const { return settings_; }
  void SetDefinitySettings(const TDefinitySettings& settings) { settings_ = settings; }
  calls::TSerialChannel& SerialChannel();

  void LoadSettings() override;
  void SaveSettings() override;

 protected:
  void HaltProcessing() override;
  void DataReceived(const std::string& text) override;
  void PortConnected() override;
  void StartProcessing() override;
  void StopProcessing() override;

 private:
  void SendPassword();
  void SendTerminalType();
  void ListCors();
  void CheckCors();
  void SynchronizeCors();
  void SendCommand();
  void CheckCommand();
  void Logout();
  void CheckLogout();
  // The text sent for an encoded command; empty for m, n and bad commands.
  std::string TerminalCommand(std::string_view command);

  TDefinitySettings settings_;
};

}  // namespace pbx
