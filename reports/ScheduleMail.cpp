/*
 * Hands a scheduled report to the program's mail queue as one message with the report file as its
 * only attachment, marked with origin "schedule" and enqueued inside the caller's transaction.
 */
#include "reports/ScheduleMail.h"

#include "mail/Mail.h"

namespace reports {

TMailQueue ScheduleMailQueue() {
  return [](db::TTransaction& transaction, const TScheduleMail& scheduled) {
    mail::TMailMessage message;
    message.to = scheduled.to;
    message.subject = scheduled.subject;
    message.body = scheduled.body;
    message.attachments.push_back({scheduled.fileName, scheduled.contentType, scheduled.data});
    message.origin = "schedule";
    mail::Enqueue(transaction, message);
  };
}

}  // namespace reports
