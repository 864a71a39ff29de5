// Line settings through termios2, which takes any speed in the same call as
// the other settings; kept apart because the kernel's termios2 header cannot
// share a file with <termios.h>.
#pragma once

namespace calls {

struct TSerialLineSettings;

// Raw binary mode with the given settings (modem control lines aside);
// false with errno set on failure.
bool SetTerminalLineSettings(int fd, const TSerialLineSettings& settings);

}  // namespace calls
