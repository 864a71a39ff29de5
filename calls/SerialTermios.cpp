/*
 * Puts a terminal into raw mode at an arbitrary speed through the termios2 ioctls. The current
 * settings are read first, so flags not touched here are kept; the output speed can be read back
 * afterwards.
 */
#include "calls/SerialTermios.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

#include "calls/SerialPort.h"

namespace calls {

bool SetTerminalLineSettings(int fd, const TSerialLineSettings& settings) {
  if (settings.BaudRate == 0) {
    // Speed 0 would hang the line up.
    errno = EINVAL;
    return false;
  }
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  // Input, output and local processing are all cleared, so bytes pass through unchanged and are
  // not buffered by lines.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL | CBAUD | (CBAUD << IBSHIFT));
  // BOTHER in both the output and the input speed fields makes the kernel take c_ospeed and
  // c_ispeed as plain numbers. CLOCAL ignores the carrier, and HUPCL stays cleared so that closing
  // does not hang up.
  tio.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = settings.BaudRate;
  tio.c_ospeed = settings.BaudRate;
  static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  // Out-of-range sizes are clamped: below 5 gives CS5 and above 8 gives CS8; DataBits 7 picks
  // index 2, which is CS7.
  tio.c_cflag |= kSizes[settings.DataBits < 5 ? 0 : settings.DataBits > 8 ? 3 : settings.DataBits - 5];
  // termios has no 1.5 stop bits; UARTs send 1.5 when asked for two with five data bits.
  if (settings.StopBits != 0) tio.c_cflag |= CSTOPB;
  switch (settings.Parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (settings.HwFlow == 2) tio.c_cflag |= CRTSCTS;
  if (settings.SwFlow) tio.c_iflag |= IXON | IXOFF;
  tio.c_cc[VSTART] = 17;
  tio.c_cc[VSTOP] = 19;
  // Reads return at once with what is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<unsigned> TerminalBaudRate(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  return tio.c_ospeed;
}

}  // namespace calls
