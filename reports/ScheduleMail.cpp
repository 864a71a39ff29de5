#include "reports/ScheduleMail.h"

namespace reports {

TMailQueue ScheduleMailQueue() {
  // The mail module is not part of this build yet.
  return {};
}

}  // namespace reports
