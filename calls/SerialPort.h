// A serial device opened through POSIX termios: the few operations the serial
// port driver needs and nothing more. Not thread-safe; one owner uses it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace calls {

// Line settings in the driver's own terms.
struct TSerialLineSettings {
  unsigned BaudRate = 9600;  // bits per second, any positive value
  int DataBits = 8;          // 5..8
  int Parity = 0;            // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int StopBits = 0;          // 0 one, 1 one and a half, 2 two
  int HwFlow = 1;            // 0 none (RTS off), 1 none with RTS held on, 2 RTS/CTS handshake
  bool SwFlow = false;       // XON (17) / XOFF (19) in both directions
  bool Dtr = true;           // DTR raised while open
};

// Modem status lines as TIOCMGET reports them, mapped to the driver's bits.
inline constexpr int kLineCts = 1;
inline constexpr int kLineDsr = 2;
inline constexpr int kLineRing = 4;
inline constexpr int kLineCarrier = 8;

// Owns one open device descriptor; closing releases the exclusive claim.
// Failures come back as results; ErrorText() holds the system's text of the
// last one.
class TSerialPort {
 public:
  TSerialPort() = default;
  ~TSerialPort();
  TSerialPort(TSerialPort&& other) noexcept;
  TSerialPort& operator=(TSerialPort&& other) noexcept;
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Opens the device for reading and writing, claimed exclusively (TIOCEXCL
  // keeps out other users, an flock keeps out other instances even when they
  // run as root). Never becomes the controlling terminal; reads and writes do
  // not block.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Raw binary mode with the given line settings, modem control lines
  // included. Devices without modem control lines (pseudo-terminals) accept
  // everything else.
  bool Apply(const TSerialLineSettings& settings);

  // Bytes waiting to be read (FIONREAD), bytes queued for output (TIOCOUTQ);
  // -1 on failure.
  int InputWaiting();
  int OutputQueued();
  // Reads up to size bytes; 0 when none are waiting, -1 on failure.
  ssize_t Read(char* buffer, size_t size);
  // Writes up to size bytes; 0 when the device takes none now, -1 on failure.
  ssize_t Write(const char* data, size_t size);
  // Waits until the device may take more output, at most timeoutMs.
  void WaitWritable(int timeoutMs);
  // Discards pending input and/or output.
  bool Purge(bool input, bool output);
  // kLine* bits of the lines that are up; empty when the device has no modem
  // status lines or they cannot be read.
  std::optional<int> ModemLines() const;

  const std::string& ErrorText() const { return error_; }

 private:
  bool Fail(const char* what);
  bool SetModemLine(int line, bool on);

  int fd_ = -1;
  std::string error_;
};

// The device path a stored port name stands for: "\\.\COM1" .. "\\.\COM16"
// are the machine's first sixteen serial ports /dev/ttyS0 .. /dev/ttyS15;
// any other name is the path itself.
std::string SerialDevicePath(const std::string& portName);

// The speed of a terminal device, custom rates included; empty on failure.
std::optional<unsigned> TerminalBaudRate(int fd);

}  // namespace calls
