// The mail queue scheduled reports go out through: the program's runner and
// the tool's "schedule run" both put their mails here.
#pragma once

#include "reports/ScheduleRunner.h"

namespace reports {

// Puts the mail into the program's mail queue (mail/Mail.h), the report file attached.
TMailQueue ScheduleMailQueue();

}  // namespace reports
