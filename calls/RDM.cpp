/*
 * Makes a serial port driver act as a receiver. The constructor routes the driver's data to the
 * sink, limits its reads to the sink's room, loads the stored port settings and opens the port if
 * it was left switched on. Open and Close connect and disconnect under portMutex_, so LineStatus
 * calls from other threads never meet the port halfway through a change. A pause and a resume only
 * stop and restart polling, and the port stays open.
 */
#include "calls/RDM.h"

#include "runtime/OperatorMessages.h"
#include "runtime/IniFile.h"

namespace calls {

TRDM::TRDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages, IReceivedDataSink& sink,
           const IProgramRole& role)
    : store_(store), messages_(messages), sink_(sink), role_(role) {
  // This name is set before LoadSettings, so a stored port setting can replace it.
  comPort_.SetPortName("\\\\.\\COM1");
  comPort_.OnReceiveData = [this](TCommPortDriverEx& sender, const char* data, size_t count) {
    ComPortReceiveData(sender, data, count);
  };
  // The driver asks for this before reading and takes no more bytes than the processor's input
  // buffer can hold.
  comPort_.ReceiveRoom = [this] { return sink_.Room(); };
  comPort_.LoadSettings(store_, kReceiverSection, "com_port_info");
  if (store_.ReadBool(kReceiverSection, "com_port_active", false)) Open();
}

TRDM::~TRDM() {
  try {
    // SwitchedOn counts a paused receiver as on, so a receiver paused at shutdown opens again at
    // the next start.
    store_.WriteBool(kReceiverSection, "com_port_active", SwitchedOn());
    SaveSettings();
  } catch (const std::exception& error) {
    // A database that is away keeps the settings it had.
    messages_.LiveLog(std::string("Database error with message:\n") + error.what());
  }
  // The port is closed even when storing the settings failed.
  Close();
}

void TRDM::SaveSettings() { comPort_.SaveSettings(store_, kReceiverSection, "com_port_info"); }

int TRDM::LineStatus() const {
  std::lock_guard lock(portMutex_);
  return comPort_.LineStatus();
}

void TRDM::Open() {
  // Outside the receiver role nothing opens and active stays false.
  if (!role_.IsReceiver()) return;
  // Active is set before the attempt; a failed connect clears it again through Close.
  SetActive(true);
  bool connected;
  {
    std::lock_guard lock(portMutex_);
    connected = comPort_.Connect();
    // Switched on while paused: the port is open already and reads on.
    if (connected) comPort_.ResumeReading();
  }
  // The failure is logged and Close runs after the lock is released, because Close takes
  // portMutex_ itself.
  if (!connected) {
    messages_.LiveLog(
        "Could not connect to serial port.\r\nPlease, check port settings and try again."
        "\r\nSerial port receiver is NOT on!");
    Close();
  }
}

void TRDM::Close() {
  SetActive(false);
  std::lock_guard lock(portMutex_);
  comPort_.Disconnect();
}

void TRDM::StopReading() {
  SetActive(false);
  comPort_.PauseReading();
}

void TRDM::ResumeReading() {
  // If the port was disconnected during the pause, or the role has changed, Open reconnects or
  // leaves the receiver inactive.
  if (!role_.IsReceiver() || !comPort_.Connected()) {
    // The port went away meanwhile: open it as the switch would.
    Open();
    return;
  }
  SetActive(true);
  comPort_.ResumeReading();
}

void TRDM::StoreSwitchState() {
  store_.WriteBool(kReceiverSection, "com_port_active", SwitchedOn());
  // UpdateFile commits the store, as StoreSwitchState requires.
  store_.UpdateFile();
}

void TRDM::ComPortReceiveData(TCommPortDriverEx&, const char* data, size_t count) {
  // The view is valid only during this call, which is what the sink's Push contract requires.
  sink_.Push(std::string_view(data, count));
}

}  // namespace calls
