/*
 * Turns a local date-time into Unix seconds and sets the real-time clock to it, milliseconds
 * included.
 */
#include "calls/SystemTime.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace calls {

long long LocalToUnix(common::TDateTime local) {
  // Cleared first, so a leftover errno cannot turn a valid -1 into a failure.
  errno = 0;
  const long long t = common::ToUnixLocal(local);
  // -1 is also 1969-12-31 23:59:59 UTC, so only an errno from mktime makes it a failure.
  if (t == -1 && errno != 0) throw std::runtime_error("Could not retreive time zone information");
  return t;
}

std::optional<std::string> TSystemTime::SetLocal(common::TDateTime local) {
  const common::TDateTimeParts p = common::DecodeDateTime(local);
  timespec ts{};
  ts.tv_sec = static_cast<std::time_t>(LocalToUnix(local));
  // For example, 250 ms gives 250000000 ns.
  ts.tv_nsec = static_cast<long>(p.msec) * 1000000L;
  if (clock_settime(CLOCK_REALTIME, &ts) != 0) return std::system_category().message(errno);
  return std::nullopt;
}

}  // namespace calls
