/*
 * Connects a serial port driver to the channel. Received bytes go from the driver to the channel's
 * Deliver, settings are stored through the driver under the channel's section and key, and error
 * texts for the operator are chosen here.
 */
#include "calls/SerialChannel.h"

namespace calls {

TSerialChannel::TSerialChannel(runtime::TDBIniFile& store, TReceiveCallback onReceive, std::string section,
                               std::string key)
    : TCustomChannel(store, std::move(onReceive), std::move(section), std::move(key)) {
  // Each chunk the driver reports is copied into a string of count bytes before it is delivered.
  driver_.OnReceiveData = [this](TCommPortDriverEx&, const char* data, size_t count) {
    Deliver(std::string(data, count));
  };
}

void TSerialChannel::LoadSettings() { driver_.LoadSettings(store_, section_, key_); }

void TSerialChannel::SaveSettings() { driver_.SaveSettings(store_, section_, key_); }

std::string TSerialChannel::ConnectErrorText() const {
  return "Could not connect to serial port.\r\nPlease, check port settings and try again.";
}

std::string TSerialChannel::SendErrorText() const {
  // The advice depends on CheckLineStatus: true points at the device being off or the cable, false
  // at the connections and the flow control.
  if (driver_.CheckLineStatus()) {
    return "No device connected to serial port or device is off. Please, turn it on.\r\n"
           "Try setting Device Check to Off in the settings dialog box.\r\n"
           "Also, replace your two wires serial cable with a full wires cable.";
  }
  return "Please, check connections and try again.\r\n"
         "Turn serial device on or, try setting Device Check to On in the settings dialog box.\r\n"
         "Also, disable Hardware Flow Control if you are using a two wires cable.";
}

}  // namespace calls
