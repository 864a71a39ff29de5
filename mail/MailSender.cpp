/*
 * Keeps outgoing mail in the MAIL_QUEUE table and sends it from a worker thread. Enqueue stores
 * the finished MIME content inside the caller's transaction, due at once. Execute repeats Pass,
 * then waits up to pollMs_ or until Wake. Pass reads the settings and up to 20 due rows, commits,
 * then sends each row through SendSmtp with headers made fresh by ComposeMail. A sent row is
 * deleted. A failed one is postponed with a doubling delay, or dropped after kMaxAttempts. mutex_
 * guards woken_ and sent_, and stopping_ lets SendSmtp cut a send short.
 */
#include "mail/MailSender.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "common/Clock.h"
#include "common/CommaText.h"
#include "common/DateTime.h"
#include "mail/Mail.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace mail {

namespace {

constexpr int kBatch = 20;
// Postponement never waits more than one hour.
constexpr int kMaxDelaySeconds = 3600;

// Rows come oldest ID first. Due rows past the first 20 wait for a later pass.
constexpr const char* kSelectDue =
    "select first 20 ID, ORIGIN, RECIPIENTS, SUBJECT, CONTENT, ATTEMPTS from MAIL_QUEUE "
    "where NEXT_TRY <= :NOW order by ID";
constexpr const char* kDelete = "delete from MAIL_QUEUE where ID = :ID";
constexpr const char* kPostpone =
    "update MAIL_QUEUE set ATTEMPTS = :ATTEMPTS, NEXT_TRY = :NEXT_TRY, LAST_ERROR = :ERROR where ID = :ID";
// The other due mails wait for a server that failed, without losing a try.
constexpr const char* kHoldDue =
    "update MAIL_QUEUE set NEXT_TRY = :NEXT_TRY where NEXT_TRY <= :NOW and ID <> :ID";
// ATTEMPTS is not set here. A NULL read later counts as 0 attempts.
constexpr const char* kInsert =
    "insert into MAIL_QUEUE (CREATED, ORIGIN, RECIPIENTS, SUBJECT, CONTENT, NEXT_TRY) "
    "values (:CREATED, :ORIGIN, :RECIPIENTS, :SUBJECT, :CONTENT, :NEXT_TRY)";

std::string RandomHex(int bytes) {
  // One engine per thread, so callers on different threads share no generator state.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    const auto value = static_cast<unsigned>(random() & 0xff);
    out += kDigits[value >> 4];
    out += kDigits[value & 15];
  }
  return out;
}

std::string DomainOf(const std::string& address) {
  const std::size_t at = address.find('@');
  // If the From setting held no usable address, AddressOf gave an empty string and the message id
  // domain becomes "localhost".
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

int DelaySeconds(const TMailSettings& settings, int attempts) {
  double delay = settings.retrySeconds;
  // With retrySeconds 60: try 1 waits 60 s, try 2 waits 120 s, try 3 waits 240 s. By try 7 the
  // delay has doubled to 3840, which is clipped to 3600.
  for (int i = 1; i < attempts && delay < kMaxDelaySeconds; ++i) delay *= 2;
  return static_cast<int>(std::min<double>(delay, kMaxDelaySeconds));
}

std::string DelayText(int seconds) {
  if (seconds < 120) return std::to_string(seconds) + " s";
  // Minutes are rounded to the nearest whole one, so 150 s shows as "3 min" and 3600 s as "60
  // min".
  return std::to_string((seconds + 30) / 60) + " min";
}

std::string Clip(std::string text, std::size_t length) {
  // Keeps the first length bytes.
  if (text.size() > length) text.resize(length);
  return text;
}

}  // namespace

void Enqueue(db::TTransaction& tx, const TMailMessage& message) {
  // The boundary starts with "=_", which the base64 and text content never hold, and ends with 24
  // random hex digits.
  const std::string boundary = "=_dialtrove_" + RandomHex(12);
  db::TStatement insert(tx, kInsert);
  // CREATED and NEXT_TRY share one time, so the row is due on the very next pass.
  const common::TDateTime now = common::Now();
  insert.Set("CREATED", now)
      .Set("ORIGIN", message.origin.empty() ? std::string("mail") : Clip(message.origin, 20))
      .Set("SUBJECT", Clip(message.subject, 1000))
      .Set("CONTENT", BuildContent(message, boundary))
      .Set("NEXT_TRY", now);
  if (message.to.empty()) {
    // A NULL list makes Pass use the Mail/to setting at send time, so a change to that setting
    // also reaches mails already queued.
    insert.SetNull("RECIPIENTS");
  } else {
    insert.Set("RECIPIENTS", Clip(common::JoinCommaText(message.to), 2000));
  }
  insert.Execute();
}

std::string ComposeMail(const TMailSettings& settings, const std::vector<std::string>& recipients,
                        const std::string& subject, const std::string& content, long long id) {
  TEnvelope envelope;
  envelope.from = settings.from;
  envelope.to = recipients;
  envelope.subject = subject;
  // The Date is the time of this try, not of queueing, because envelope headers are built on every
  // send.
  envelope.unixTime = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  envelope.messageId = "<" + std::to_string(id) + "." + RandomHex(8) + ".dialtrove@" +
                       DomainOf(AddressOf(settings.from)) + ">";
  return BuildEnvelopeHeaders(envelope) + content;
}

// Sends directly and returns the result to the caller. The queue, its retries and the attempt
// count are not used.
TSendResult SendTestMail(const TMailSettings& settings) {
  TMailMessage message;
  message.to = settings.to;
  message.origin = "test";
  message.subject = "Dialtrove test mail";
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  message.body = "This is a test mail from Dialtrove on " + std::string(host) + ", sent at " +
                 common::FormatDateTime(common::Now()) + ".\nThe mail settings work.\n";
  if (settings.to.empty()) return TSendResult{false, false, "no recipient address (Mail/to)"};
  const std::string text =
      ComposeMail(settings, settings.to, message.subject, BuildContent(message, "=_dialtrove_" + RandomHex(12)), 0);
  return SendSmtp(settings, settings.to, text);
}

TMailSender::TMailSender(db::TConnectParams params, std::string secretKey, runtime::TOperatorMessages& messages,
                         int pollMs)
    : params_(std::move(params)), secretKey_(std::move(secretKey)), messages_(messages), pollMs_(pollMs) {}

// The thread is stopped and joined before the members it uses (database_, mutex_, wake_) are
// destroyed.
TMailSender::~TMailSender() { StopAndJoin(); }

void TMailSender::Wake() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex. A Wake that arrives during Pass is then seen by the wait
    // predicate, and the next pass starts without waiting.
    woken_ = true;
  }
  wake_.notify_all();
}

long long TMailSender::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void TMailSender::TerminateHook() {
  // stopping_ is also passed to SendSmtp, so a send in progress can stop as well as the wait.
  stopping_ = true;
  Wake();
}

void TMailSender::ReportFailure(const std::string& line) {
  // Only a line different from the last one is logged. lastProblem_ is cleared on success or an
  // empty queue, so the same problem is logged again after a recovery.
  if (line == lastProblem_) return;
  lastProblem_ = line;
  messages_.LiveLog(line);
}

void TMailSender::Execute() {
  while (!Terminated()) {
    try {
      Pass();
    } catch (const std::exception& error) {
      // The next pass attaches anew; the mails stay queued meanwhile.
      ReportFailure(std::string("The mail queue could not be read: ") + error.what());
      database_.reset();
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(pollMs_), [this] { return woken_ || Terminated(); });
    // Cleared after the wait, so only a Wake that comes later can cut the next wait short.
    woken_ = false;
  }
  // The connection is released on the worker thread before it ends.
  database_.reset();
}

void TMailSender::Pass() {
  if (!database_) database_ = std::make_unique<db::TDatabase>(params_);
  struct TQueued {
    long long id;
    std::string origin;
    std::vector<std::string> recipients;
    std::string subject;
    std::string content;
    int attempts;
  };
  std::vector<TQueued> due;
  TMailSettings settings;
  {
    // Settings and due rows are read together, and this transaction is committed before any send,
    // so no transaction stays open during SMTP.
    db::TTransaction tr(*database_, db::kReadCommitted);
    runtime::TDBIniFile store(tr);
    settings = LoadMailSettings(store, secretKey_);
    db::TStatement select(tr, kSelectDue);
    select.Set("NOW", common::Now()).Execute();
    while (select.Fetch()) {
      TQueued mail;
      mail.id = db::AsInteger(select.Field("ID")).value_or(0);
      mail.origin = db::AsString(select.Field("ORIGIN"));
      for (const std::string& item : common::SplitCommaText(db::AsString(select.Field("RECIPIENTS")))) {
        if (!item.empty()) mail.recipients.push_back(item);
      }
      mail.subject = db::AsString(select.Field("SUBJECT"));
      mail.content = db::AsString(select.Field("CONTENT"));
      mail.attempts = static_cast<int>(db::AsInteger(select.Field("ATTEMPTS")).value_or(0));
      due.push_back(std::move(mail));
    }
    tr.Commit();
  }
  if (due.empty()) {
    lastProblem_.clear();
    return;
  }
  // The rows are not touched. The log line contains the count of waiting mails, so it is logged
  // again whenever that count changes.
  if (const std::string problem = settings.Problem(); !problem.empty()) {
    // Nothing can be sent until the settings are made; no try is counted.
    ReportFailure("Mail cannot be sent (Settings, Mail): " + problem + "; mails waiting: " +
                  std::to_string(due.size()));
    return;
  }
  for (TQueued& mail : due) {
    if (Terminated()) return;
    if (mail.recipients.empty()) mail.recipients = settings.to;
    TSendResult result;
    if (mail.recipients.empty()) {
      // Counts as a failed try without contacting any server. serverFailed stays false, so the
      // remaining mails are still tried.
      result.error = "no recipient address (Mail/to)";
    } else {
      result = SendSmtp(settings, mail.recipients, ComposeMail(settings, mail.recipients, mail.subject, mail.content, mail.id),
                        &stopping_);
      if (!result.sent && stopping_) return;  // cut short: stays due for the next start
    }
    // Each mail's outcome is committed in its own transaction, so an error later on does not undo
    // mails already settled.
    db::TTransaction tr(*database_, db::kReadCommitted);
    if (result.sent) {
      db::TStatement(tr, kDelete).Set("ID", mail.id).Execute();
      tr.Commit();
      {
        std::lock_guard lock(mutex_);
        ++sent_;
      }
      lastProblem_.clear();
      continue;
    }
    // A row stored with 2 attempts is on try 3 here.
    const int attempts = mail.attempts + 1;
    const std::string what = "(" + mail.origin + ") \"" + mail.subject + "\"";
    if (attempts >= kMaxAttempts) {
      db::TStatement(tr, kDelete).Set("ID", mail.id).Execute();
      tr.Commit();
      // A dropped mail is always logged, without ReportFailure's check for a repeated line.
      messages_.LiveLog("Mail dropped after its last try: " + what + ", try " + std::to_string(attempts) + ": " +
                        result.error);
      continue;
    }
    const int delay = DelaySeconds(settings, attempts);
    const common::TDateTime now = common::Now();
    const common::TDateTime next = now + delay * common::kOneSecond;
    db::TStatement(tr, kPostpone)
        .Set("ATTEMPTS", attempts)
        .Set("NEXT_TRY", next)
        .Set("ERROR", Clip(result.error, 1000))
        .Set("ID", mail.id)
        .Execute();
    if (result.serverFailed) {
      db::TStatement(tr, kHoldDue).Set("NEXT_TRY", next).Set("NOW", now).Set("ID", mail.id).Execute();
    }
    tr.Commit();
    // One line for each failed try; the same failure again is not repeated.
    lastProblem_.clear();
    ReportFailure("Mail not sent: " + what + ", try " + std::to_string(attempts) + ": " + result.error +
                  "; next try in " + DelayText(delay) + ".");
    if (result.serverFailed) return;
  }
}

}  // namespace mail
