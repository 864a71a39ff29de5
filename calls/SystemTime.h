// Setting the computer's clock from a local date-time (PBX clock stamps).
#pragma once

#include <optional>
#include <string>

#include "common/DateTime.h"

namespace calls {

class ISystemTime {
 public:
  virtual ~ISystemTime() = default;
  // Sets the computer's clock to the local date-time. Returns the system's
  // text when the clock could not be set (e.g. the process may not), empty on
  // success. Throws std::runtime_error("Could not retreive time zone
  // information") when the local time cannot be converted to UTC.
  virtual std::optional<std::string> SetLocal(common::TDateTime local) = 0;
};

// The real clock, through clock_settime(CLOCK_REALTIME); the local offset
// (daylight saving included) comes from the time zone in force.
class TSystemTime final : public ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime local) override;
};

// Unix seconds (UTC) of a local date-time; throws like SetLocal.
long long LocalToUnix(common::TDateTime local);

}  // namespace calls
