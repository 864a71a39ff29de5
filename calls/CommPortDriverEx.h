// The program's serial port: opens a port by name, applies the line settings,
// polls for received bytes on the owner's thread and hands them on, writes
// with a time-out, reports the modem status lines and keeps its settings as
// one comma text.
//
// A main-thread object: its poll timer and OnReceiveData run on the thread
// that owns it, and it holds no lock. Failures come back as results.
#pragma once

#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/SerialPort.h"

namespace runtime {
class TDBIniFile;
}

namespace calls {

enum class TBaudRate {
  brCustom,
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000,
};

class TCommPortDriverEx {
 public:
  // sender, received bytes, their count
  using TReceiveDataEvent = std::function<void(TCommPortDriverEx&, const char*, size_t)>;

  TCommPortDriverEx();
  ~TCommPortDriverEx();
  TCommPortDriverEx(const TCommPortDriverEx&) = delete;
  TCommPortDriverEx& operator=(const TCommPortDriverEx&) = delete;

  // Opens the port when closed; true when it is open afterwards.
  bool Connect();
  // Stops polling and closes the port.
  void Disconnect();
  // Stops and restarts polling of an open port, which stays open: while
  // nothing is read the driver's input queue fills and the line's flow
  // control holds the sender back.
  void PauseReading();
  void ResumeReading();
  bool Reading() const { return pollTimer_.isActive(); }
  bool Connected() const { return port_.IsOpen(); }
  // Sum of kLineCts, kLineDsr, kLineRing, kLineCarrier for the lines that are
  // up; 0 when closed or when the lines cannot be read.
  int LineStatus() const;
  // Discards pending input and/or output; false when closed.
  bool Purge(bool input, bool output);
  // Room left in the output queue; -1 when closed.
  int OutputFree();
  // Writes count bytes, giving up after timeoutMs without progress or, with
  // CheckLineStatus, as soon as no status line is up. Returns the bytes written.
  size_t Write(const char* data, size_t count, int timeoutMs);
  // Writes all of text within OutputTimeout; true when every byte went out.
  bool SendString(std::string_view text);

  // The nine-item settings text, and loading one (fewer than nine items load
  // the fixed defaults).
  std::string SettingsText() const;
  void LoadSettingsText(std::string_view text);
  // The settings text kept in the store under section and key.
  void LoadSettings(runtime::TDBIniFile& store, const std::string& section, const std::string& key);
  void SaveSettings(runtime::TDBIniFile& store, const std::string& section, const std::string& key) const;

  // Everything the settings dialog edits, at once.
  void SetAll(const std::string& portName, unsigned baudRateValue, int dataBits, int parity,
              int stopBits, int hwFlow, int swFlow, bool keepDtrOff, bool noDeviceCheck);

  // Port number 1..16 names "\\.\COM<n>"; 0 means a custom name. Ignored while open.
  int Port() const { return portNumber_; }
  void SetPort(int port);
  const std::string& PortName() const { return portName_; }
  void SetPortName(const std::string& name);

  // Line settings apply at once to an open port, which also purges both
  // queues; the setters return false when an open port refused them.
  TBaudRate BaudRate() const { return baudRate_; }
  bool SetBaudRate(TBaudRate rate);
  unsigned BaudRateValue() const { return baudRateValue_; }
  bool SetBaudRateValue(unsigned value);
  int DataBits() const { return dataBits_; }  // 0..3 for 5..8 bits
  bool SetDataBits(int index);
  int StopBits() const { return stopBits_; }  // 0 one, 1 one and a half, 2 two
  bool SetStopBits(int index);
  int Parity() const { return parity_; }  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  bool SetParity(int index);
  int HwFlow() const { return hwFlow_; }  // 0 none, 1 RTS held on, 2 RTS/CTS
  bool SetHwFlow(int index);
  int SwFlow() const { return swFlow_; }  // 0 none, 1 XON/XOFF
  bool SetSwFlow(int index);

  // Receive buffer and queue sizes, 128..8192. Ignored while open.
  unsigned InBufSize() const { return inBufSize_; }
  void SetInBufSize(unsigned size);
  unsigned OutBufSize() const { return outBufSize_; }
  void SetOutBufSize(unsigned size);
  // Poll period in ms, at least 5.
  int PollingDelay() const { return pollingDelay_; }
  void SetPollingDelay(int ms);
  int OutputTimeout() const { return outputTimeout_; }
  void SetOutputTimeout(int ms) { outputTimeout_ = ms < 0 ? 0 : ms; }
  bool EnableDTROnOpen() const { return enableDtrOnOpen_; }
  bool SetEnableDTROnOpen(bool on);
  bool CheckLineStatus() const { return checkLineStatus_; }
  void SetCheckLineStatus(bool on) { checkLineStatus_ = on; }

  // The system's text of the last failed open or apply.
  const std::string& ErrorText() const { return port_.ErrorText(); }

  TReceiveDataEvent OnReceiveData;
  // When set, how many bytes OnReceiveData may be handed now; a poll reads no
  // more and leaves the rest queued in the port.
  std::function<size_t()> ReceiveRoom;

 private:
  bool ApplyLineSettings();
  void Poll();

  TSerialPort port_;
  QTimer pollTimer_;
  std::vector<char> receiveBuffer_;

  int portNumber_ = 2;
  std::string portName_ = "\\\\.\\COM2";
  TBaudRate baudRate_ = TBaudRate::br9600;
  unsigned baudRateValue_ = 9600;
  int dataBits_ = 3;
  int stopBits_ = 0;
  int parity_ = 0;
  int hwFlow_ = 1;
  int swFlow_ = 0;
  unsigned inBufSize_ = 2048;
  unsigned outBufSize_ = 2048;
  int pollingDelay_ = 50;
  int outputTimeout_ = 500;
  bool enableDtrOnOpen_ = true;
  bool checkLineStatus_ = false;
};

}  // namespace calls
