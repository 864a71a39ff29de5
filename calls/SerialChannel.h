// A channel over a serial port.
#pragma once

#include "calls/CommPortDriverEx.h"
#include "calls/CustomChannel.h"

namespace calls {

// Open, Close and Send forward to the driver, which holds the port and its line settings; received
// data reaches the base class through the callback the constructor sets on the driver.
class TSerialChannel final : public TCustomChannel {
 public:
  TSerialChannel(runtime::TDBIniFile& store, TReceiveCallback onReceive, std::string section, std::string key);

  bool Open() override { return driver_.Connect(); }
  void Close() override { driver_.Disconnect(); }
  bool Send(const std::string& text) override { return driver_.SendString(text); }
  void LoadSettings() override;
  void SaveSettings() override;
  std::string ConnectErrorText() const override;
  std::string SendErrorText() const override;

  // For the settings dialog.
  TCommPortDriverEx& Driver() { return driver_; }

 private:
  TCommPortDriverEx driver_;
};

}  // namespace calls
