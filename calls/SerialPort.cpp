/*
 * Wraps one POSIX serial descriptor. Open claims it exclusively, Apply sets termios and the modem
 * lines, non-blocking Read and Write move bytes, and Close or the destructor releases the claim.
 * Each failing call records its errno text through Fail and returns false or -1, so ErrorText must
 * be read right after a failure.
 */
#include "calls/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "calls/SerialTermios.h"

namespace calls {

TSerialPort::~TSerialPort() { Close(); }

// The moved-from port is left with -1, so its destructor closes nothing.
TSerialPort::TSerialPort(TSerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

TSerialPort& TSerialPort::operator=(TSerialPort&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool TSerialPort::Fail(const char* what) {
  error_ = std::string(what) + ": " + std::strerror(errno);
  return false;
}

bool TSerialPort::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("open");
  // The flock keeps out other processes that use flock, and TIOCEXCL keeps out other opens of the
  // terminal. If either fails, the descriptor is closed, and errno is saved around the close so
  // that the reported error is the claim's.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return Fail("claim");
  }
  fd_ = fd;
  return true;
}

void TSerialPort::Close() {
  if (fd_ < 0) return;
  // The exclusive flag belongs to the terminal, not to the descriptor: a
  // pseudo-terminal whose other end stays open would keep it.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool TSerialPort::SetModemLine(int line, bool on) {
  // line is a TIOCM_* bit; TIOCMBIS raises it and TIOCMBIC lowers it.
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  // Pseudo-terminals and some adapters have no modem control lines.
  if (errno == ENOTTY || errno == EINVAL) return true;
  return Fail("modem line");
}

bool TSerialPort::Apply(const TSerialLineSettings& settings) {
  if (fd_ < 0) return false;
  if (!SetTerminalLineSettings(fd_, settings)) return Fail("line settings");
  // The termios settings come first; a device without modem lines still passes here, because
  // SetModemLine accepts ENOTTY and EINVAL.
  if (!SetModemLine(TIOCM_DTR, settings.Dtr)) return false;
  // With the handshake the driver moves RTS itself.
  if (settings.HwFlow != 2 && !SetModemLine(TIOCM_RTS, settings.HwFlow == 1)) return false;
  return true;
}

int TSerialPort::InputWaiting() {
  int count = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &count) != 0) return -1;
  return count;
}

int TSerialPort::OutputQueued() {
  int count = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &count) != 0) return -1;
  return count;
}

ssize_t TSerialPort::Read(char* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // The descriptor is non-blocking, so EAGAIN means nothing is waiting and is returned as 0;
    // EINTR retries the read.
    if (errno == EAGAIN) return 0;
    Fail("read");
    return -1;
  }
}

ssize_t TSerialPort::Write(const char* data, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::write(fd_, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    Fail("write");
    return -1;
  }
}

void TSerialPort::WaitWritable(int timeoutMs) {
  if (fd_ < 0) return;
  pollfd p{fd_, POLLOUT, 0};
  ::poll(&p, 1, timeoutMs);
}

bool TSerialPort::Purge(bool input, bool output) {
  if (fd_ < 0) return false;
  if (!input && !output) return true;
  // With both flags, TCIOFLUSH flushes both queues; with one flag, TCIFLUSH or TCOFLUSH is used.
  const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(fd_, which) != 0) return Fail("tcflush");
  return true;
}

std::optional<int> TSerialPort::ModemLines() const {
  int lines = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &lines) != 0) return std::nullopt;
  int result = 0;
  if (lines & TIOCM_CTS) result |= kLineCts;
  if (lines & TIOCM_DSR) result |= kLineDsr;
  if (lines & TIOCM_RI) result |= kLineRing;
  if (lines & TIOCM_CD) result |= kLineCarrier;
  return result;
}

std::string SerialDevicePath(const std::string& portName) {
  static constexpr std::string_view kPrefix = "\\\\.\\COM";
  // Accepts the prefix in any letter case, followed by one or two characters; a leading 0 is
  // rejected. For example, "\\.\COM3" gives /dev/ttyS2, while "\\.\COM17" and "\\.\COM03" are
  // returned unchanged.
  if (portName.size() > kPrefix.size() && portName.size() <= kPrefix.size() + 2 &&
      ::strncasecmp(portName.c_str(), kPrefix.data(), kPrefix.size()) == 0) {
    int number = 0;
    bool digits = portName[kPrefix.size()] != '0';
    for (size_t i = kPrefix.size(); i < portName.size() && digits; ++i) {
      digits = portName[i] >= '0' && portName[i] <= '9';
      number = number * 10 + (portName[i] - '0');
    }
    if (digits && number >= 1 && number <= 16) return "/dev/ttyS" + std::to_string(number - 1);
  }
  return portName;
}

}  // namespace calls
