// The mail queue scheduled reports go out through: the program's runner and
// the tool's "schedule run" both put their mails here.
#pragma once

#include "reports/ScheduleRunner.h"

namespace reports {

// Empty while the program has no mail queue.
TMailQueue ScheduleMailQueue();

}  // namespace reports
