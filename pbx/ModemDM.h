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

namespace calls {
class TSerialChannel;
}

namespace pbx {

// Section "Modem".
struct TModemSettings {
  std::string answerRoger = "OK";
  std::string answerSuccess = "BUSY";
  std::string answerFailure;
  std::string answerOther = "NO CARRIER";
  std::string cmdInit = "atx3";
  std::string cmdSend = "atdt";
  std::string cmdStop = "ath";
  std::string cmdRecover = "at";
  int rogerTimeout = 500;
  int answerTimeout = 15000;
  int recoverDelay = 500;
  std::string blockExtCommand = "*4,1,n";
  std::string unblockExtCommand = "*4,1,n";
  std::string blockPinCommand = "n";
  std::string unblockPinCommand = "n";
  bool pinThroughModem = false;
};

// Answer classes after dialling.
enum class TModemAnswer : int {
  kRoger = 0,
  kSuccess = 1,
  kFailure = 2,
  kOther = 3,
  kNone = 4,
  kAmbiguous = 5,
};

// Which of the four answers occur in the buffer (an empty answer never does).
TModemAnswer ClassifyModemAnswer(const TModemSettings& settings, std::string_view buffer);

// The dialled text of an encoded command; an empty text and internalError
// ("Modem command too short.", "Modem command abbr code x") for a bad one.
std::string ModemCommandFor(const TModemSettings& settings, std::string_view command, std::string& internalError);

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
