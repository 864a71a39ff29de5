// The mail sender: a thread of its own with a database connection of its
// own that sends the queued mails (Mail.h) through SMTP, oldest first.
//
// A failed mail is tried again after a growing delay (Mail/retry_seconds,
// doubled each time, at most an hour) and dropped after kMaxAttempts; when
// the server itself failed, every mail due now waits with it, so a server
// that is away costs one live-log line per try, not one per mail. A failure
// never stops the thread: a lost database is attached anew at the next pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "db/Database.h"
#include "mail/MailSettings.h"
#include "mail/SmtpClient.h"
#include "runtime/BetterThread.h"

namespace runtime {
class TOperatorMessages;
}

namespace mail {

inline constexpr int kMaxAttempts = 50;

class TMailSender final : public runtime::TBetterThread {
 public:
  // Borrowed: messages. secretKey opens the sealed password. pollMs: how
  // often the queue is looked at when no one wakes the thread.
  TMailSender(db::TConnectParams params, std::string secretKey, runtime::TOperatorMessages& messages,
              int pollMs = 2000);
  ~TMailSender() override;

  // Looks at the queue now (after a commit that enqueued a mail). Any thread.
  void Wake();
  // Mails sent since the start. Any thread.
  long long Sent() const;

 protected:
  void Execute() override;
  void TerminateHook() override;

 private:
  // One look at the queue: sends what is due.
  void Pass();
  void ReportFailure(const std::string& line);

  db::TConnectParams params_;
  std::string secretKey_;
  runtime::TOperatorMessages& messages_;
  int pollMs_;
  std::unique_ptr<db::TDatabase> database_;  // the thread's own; made on its first pass
  std::string lastProblem_;                 // reported once until it changes
  // Guards woken_ and sent_ for Wake and Sent from other threads.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::atomic<bool> stopping_{false};  // cuts a transfer short at shut-down
  long long sent_ = 0;
};

// Sends a test mail at once with these settings (to their "to" addresses),
// without the queue: the settings page's "Send test mail".
TSendResult SendTestMail(const TMailSettings& settings);

// The whole text the server receives for a stored mail: envelope headers and content.
std::string ComposeMail(const TMailSettings& settings, const std::vector<std::string>& recipients,
                        const std::string& subject, const std::string& content, long long id);

}  // namespace mail
