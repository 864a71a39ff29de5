// The serial-port receiver: reads the PBX's call-detail output from a serial
// port and pushes every chunk into the call stream processor.
#pragma once

#include <mutex>

#include "calls/CommPortDriverEx.h"
#include "calls/ProgramRole.h"
#include "calls/ReceivedDataSink.h"
#include "calls/Receiver.h"

namespace runtime {
class TOperatorMessages;
}
namespace runtime {
class TDBIniFile;
}

namespace calls {

// Created on the main thread after the processor; loads "com_port_info" and
// opens itself when "com_port_active" is stored true. Destruction stores both
// settings and closes the port. Everything it is given is borrowed and must
// outlive it.
class TRDM final : public TReceiver {
 public:
  TRDM(runtime::TDBIniFile& store, runtime::TOperatorMessages& messages, IReceivedDataSink& sink,
       const IProgramRole& role);
  ~TRDM() override;

  // The port's settings, for the settings dialog. Open and close it through
  // the receiver only.
  TCommPortDriverEx& ComPort() { return comPort_; }
  // Writes "com_port_info".
  void SaveSettings();

  // The port's modem status lines (0 when closed); any thread.
  int LineStatus() const;
  bool IsConnected() const override { return LineStatus() != 0; }

 protected:
  void Open() override;
  void Close() override;
  // The port stays open and keeps its lines; only polling stops.
  void StopReading() override;
  void ResumeReading() override;
  void StoreSwitchState() override;

 private:
  void ComPortReceiveData(TCommPortDriverEx& sender, const char* data, size_t count);

  runtime::TDBIniFile& store_;
  runtime::TOperatorMessages& messages_;
  IReceivedDataSink& sink_;
  const IProgramRole& role_;
  // Guards opening and closing the port against LineStatus from other
  // threads (line status, restart timer); never held while waiting.
  mutable std::mutex portMutex_;
  TCommPortDriverEx comPort_;
};

}  // namespace calls
