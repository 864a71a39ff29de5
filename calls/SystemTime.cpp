#include "calls/SystemTime.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace calls {

long long LocalToUnix(common::TDateTime local) {
  const common::TDateTimeParts p = common::DecodeDateTime(local);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_isdst = -1;  // the zone decides whether daylight saving applies
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  // -1 is also 1969-12-31 23:59:59 UTC, so only an errno makes it a failure.
  if (t == static_cast<std::time_t>(-1) && errno != 0) {
    throw std::runtime_error("Could not retreive time zone information");
  }
  return static_cast<long long>(t);
}

std::optional<std::string> TSystemTime::SetLocal(common::TDateTime local) {
  const common::TDateTimeParts p = common::DecodeDateTime(local);
  timespec ts{};
  ts.tv_sec = static_cast<std::time_t>(LocalToUnix(local));
  ts.tv_nsec = static_cast<long>(p.msec) * 1000000L;
  if (clock_settime(CLOCK_REALTIME, &ts) != 0) return std::system_category().message(errno);
  return std::nullopt;
}

}  // namespace calls
