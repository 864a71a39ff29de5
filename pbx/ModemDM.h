// TModemDM: executes the modem queue by having a modem on a serial port dial
// the PBX's feature codes, one per command, and decides from the modem's
// answer whether the command took effect.
//
// Stages: 2 initialising, 3 dialling or recovering, 4 stopping. A main-thread
// object like every command driver.
#pragma once

#include <string>
#include <string_view>

#include "pbx/CDM.h"
#include "pbx/PbxDialogue.h"

namespace calls {
class TSerialChannel;
}

namespace pbx {

class TModemDM final : public TCDM {
 public:
  // Loads the queue and the settings; starts dialling when the stored queue
  // is not halted and holds commands.
  explicit TModemDM(TCDMLinks links);
  ~TModemDM() override;

  const TModemSettings& ModemSettings() const { return settings_; }
  void SetModemSettings(const TModemSettings& settings) { settings_ = settings; }
  // PIN code commands go through the modem (letters c and d).
  bool PinThroughModem() const { return settings_.pinThroughModem; }
  calls::TSerialChannel& SerialChannel();

  void LoadSettings() override;
  void SaveSettings() override;

 protected:
  void HaltProcessing() override;
  void ResumeProcessing() override;
  void DataReceived(const std::string& text) override;
  void PortConnected() override;

 private:
  void CheckInit();
  void Dial();
  void Evaluate();
  void Stop();
  void CheckStop();
  std::string ModemCommand(std::string_view command);

  TModemSettings settings_;
  bool awaitingAnswer_ = false;  // the stage timer is armed for Evaluate
};

}  // namespace pbx
