// The mail queue: what other modules call to send a mail. The sender
// (MailSender.h) works the queue on its own thread.
#pragma once

#include "db/Database.h"
#include "mail/MailMessage.h"

namespace mail {

// Stores the message in the mail queue table inside the caller's transaction, so it is
// sent only if that transaction commits and survives a restart. Throws db::TDbError.
void Enqueue(db::TTransaction& tx, const TMailMessage& message);

}  // namespace mail
