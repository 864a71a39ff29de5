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
  bool Connected() const { return port_.IsOpen(); }
  // Sum of kLineCts, kLineDsr, kLineRing, kLineCarrier for the lines that are
  // up; 0 when closed or when the lines cannot be read.
  int LineStatus();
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

  // Everything the settings dialog edits, at once.
  void SetAll(const std::string& portName, unsigned baudRateValue, int dataBits, int parity,
              int stopBits, int hwFlow, int swFlow, bool keepDtrOff, bool noDeviceCheck);

  // Port number 1..16 names "\\.\COM<n>"; 0 means a custom name. Ignored while open.
  int Port() const { return port_number_; }
  void SetPort(int port);
  const std::string& PortName() const { return port_name_; }
  void SetPortName(const std::string& name);

  // Line settings apply at once to an open port, which also purges both
  // queues; the setters return false when an open port refused them.
  TBaudRate BaudRate() const { return baud_rate_; }
  bool SetBaudRate(TBaudRate rate);
  unsigned BaudRateValue() const { return baud_rate_value_; }
  bool SetBaudRateValue(unsigned value);
  int DataBits() const { return data_bits_; }  // 0..3 for 5..8 bits
  bool SetDataBits(int index);
  int StopBits() const { return stop_bits_; }  // 0 one, 1 one and a half, 2 two
  bool SetStopBits(int index);
  int Parity() const { return parity_; }  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  bool SetParity(int index);
  int HwFlow() const { return hw_flow_; }  // 0 none, 1 RTS held on, 2 RTS/CTS
  bool SetHwFlow(int index);
  int SwFlow() const { return sw_flow_; }  // 0 none, 1 XON/XOFF
  bool SetSwFlow(int index);

  // Receive buffer and queue sizes, 128..8192. Ignored while open.
  unsigned InBufSize() const { return in_buf_size_; }
  void SetInBufSize(unsigned size);
  unsigned OutBufSize() const { return out_buf_size_; }
  void SetOutBufSize(unsigned size);
  // Poll period in ms, at least 5.
  int PollingDelay() const { return polling_delay_; }
  void SetPollingDelay(int ms);
  int OutputTimeout() const { return output_timeout_; }
  void SetOutputTimeout(int ms) { output_timeout_ = ms < 0 ? 0 : ms; }
  bool EnableDTROnOpen() const { return enable_dtr_on_open_; }
  bool SetEnableDTROnOpen(bool on);
  bool CheckLineStatus() const { return check_line_status_; }
  void SetCheckLineStatus(bool on) { check_line_status_ = on; }

  // The system's text of the last failed open or apply.
  const std::string& ErrorText() const { return port_.ErrorText(); }

  TReceiveDataEvent OnReceiveData;

 private:
  bool ApplyLineSettings();
  void Poll();

  TSerialPort port_;
  QTimer poll_timer_;
  std::vector<char> receive_buffer_;

  int port_number_ = 2;
  std::string port_name_ = "\\\\.\\COM2";
  TBaudRate baud_rate_ = TBaudRate::br9600;
  unsigned baud_rate_value_ = 9600;
  int data_bits_ = 3;
  int stop_bits_ = 0;
  int parity_ = 0;
  int hw_flow_ = 1;
  int sw_flow_ = 0;
  unsigned in_buf_size_ = 2048;
  unsigned out_buf_size_ = 2048;
  int polling_delay_ = 50;
  int output_timeout_ = 500;
  bool enable_dtr_on_open_ = true;
  bool check_line_status_ = false;
};

}  // namespace calls
