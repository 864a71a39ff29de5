/*
 * Runs the alert check on a worker thread. CallsCommitted queues stored calls under mutex_;
 * Execute wakes, takes the whole queue, reloads rules when asked or when rulesPollMs has passed,
 * and feeds each call to the TAlertMatcher. WriteIn stores a firing with its calls, its optional
 * mail and the exhausting of the code's money in one transaction. Only after that commit does Done
 * log the firing and post the block to the main thread through RunInMain. While the database is
 * unreachable, firings wait in order in unwritten_, each with its own copy of the rule, and are
 * retried every two seconds.
 */
#include "alerts/AlertWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "calls/Inserter.h"
#include "common/Clock.h"
#include "calls/LimitBlocker.h"
#include "mail/Mail.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"

namespace alerts {

namespace {

// RETURNING ID lets WriteIn read the new alert's id from the insert and tie the ALERT_CALL rows to
// it.
constexpr const char* kInsertAlert =
    "insert into ALERT (FIRED, RULE_NAME, PER_KIND, CODE, CALL_COUNT, CHARGE, TEL_NUMBER, ACTIONS) "
    "values (:FIRED, :RULE_NAME, :PER_KIND, :CODE, :CALL_COUNT, :CHARGE, :TEL_NUMBER, :ACTIONS) returning ID";
constexpr const char* kInsertAlertCall =
    "insert into ALERT_CALL (ALERT_ID, DATETIME, DURATION, TEL_NUMBER, CHARGE, EXT_CODE, PIN_CODE, CALL_TYPE) "
    "values (:ALERT_ID, :DATETIME, :DURATION, :TEL_NUMBER, :CHARGE, :EXT_CODE, :PIN_CODE, :CALL_TYPE)";
// A code out of money is blocked or being blocked already; taking a managed
// code's money to 0 makes its next limit reset unblock it, as for any
// exhausted limit.
constexpr const char* kExtensionMoney = "select MONEY_LEFT, MONEY_LIMIT from EXTENSION where CODE = :CODE";
constexpr const char* kPinCodeMoney = "select MONEY_LEFT, MONEY_LIMIT from PIN_CODE where CODE = :CODE";
constexpr const char* kExhaustExtension = "update EXTENSION set MONEY_LEFT = 0 where CODE = :CODE";
constexpr const char* kExhaustPinCode = "update PIN_CODE set MONEY_LEFT = 0 where CODE = :CODE";
// Calls are measured from the newest stored call, not from the current time, so a restart after a
// quiet spell still refills the windows.
constexpr const char* kLookBackCalls =
    "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, CALL_TYPE from CALL "
    "where DATETIME > (select max(DATETIME) from CALL) - :DAYS order by DATETIME";
// Returns one row per rule, kind and code with its latest firing time, which LookBack passes to
// RememberFiring.
constexpr const char* kLookBackFirings =
    "select RULE_NAME, PER_KIND, CODE, max(FIRED) as FIRED from ALERT where FIRED > :SINCE "
    "group by RULE_NAME, PER_KIND, CODE";

// Formats with two decimals: 12.5 becomes "12.50".
std::string Money(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Actions(const TAlertRule& rule) {
  std::string actions = "alert";
  if (rule.mail) actions += ",mail";
  if (rule.block) actions += ",block";
  return actions;
}

std::string Duration(int seconds) {
  char text[32];
  // Hours are not wrapped: 3725 seconds gives "1:02:05".
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Tabs and line breaks become spaces, so no field can break the tab-separated alert log line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

// Held through a shared_ptr captured by the posted block, so a block still sees DetachBlocker's
// null even after the worker is gone.
struct TAlertWorker::TShared {
  calls::ILimitBlocker* blocker = nullptr;  // main thread only
};

std::string AlertLogLine(common::TDateTime fired, const std::string& rule, TPer per, const std::string& code,
                         int calls, double charge, const std::string& phone) {
  return common::FormatDateTime(fired) + "\t" + OneLine(rule) + "\t" + PerText(per) + "\t" + OneLine(code) + "\t" +
         std::to_string(calls) + "\t" + Money(charge) + "\t" + OneLine(phone);
}

TAlertMail AlertMail(const TFiring& firing) {
  const TAlertRule& rule = *firing.rule;
  const std::string who = rule.per == TPer::kPin ? "PIN code" : "extension";
  TAlertMail mail;
  mail.subject = "Dialtrove alert: " + rule.name + " \xE2\x80\x94 " + who + " " + firing.code;
  mail.body = "The alert rule \"" + rule.name + "\" fired for " + who + " " + firing.code + ".\n" +
              std::to_string(firing.calls.size()) + (firing.calls.size() == 1 ? " call" : " calls") +
              ", charge " + Money(firing.charge) + ".\n";
  if (rule.block) mail.body += "The " + who + " is being blocked on the PBX.\n";
  mail.body += "\nEnded               Duration  Number                Charge  Extension  PIN code  Type\n";
  for (const calls::TCallData& call : firing.calls) {
    char line[256];
    // Each call becomes one fixed-width row, cut by snprintf to fit the 256-byte buffer.
    std::snprintf(line, sizeof line, "%-19s %8s  %-20s %7s  %-9s  %-8s  %s\n",
                  common::FormatDateTime(call.DateTime).c_str(), Duration(call.Duration.value_or(0)).c_str(),
                  call.Phone.value_or("").c_str(), Money(ChargeOf(call)).c_str(), call.Extension.value_or("").c_str(),
                  call.PinCode.value_or("").c_str(), call.CallType.value_or("").c_str());
    mail.body += line;
  }
  return mail;
}

TAlertWorker::TAlertWorker(TAlertLinks links)
    : links_(std::move(links)), shared_(std::make_shared<TShared>()), alertsLog_(links_.alertsLogPath, false) {
  // The blocker is copied into TShared because the main-thread block reads it from there.
  shared_->blocker = links_.blocker;
}

TAlertWorker::~TAlertWorker() { StopAndJoin(); }

void TAlertWorker::DetachBlocker() { shared_->blocker = nullptr; }

void TAlertWorker::CallsCommitted(std::vector<calls::TCallData> calls) noexcept {
  // Every offered call is counted, including those dropped below.
  received_.fetch_add(static_cast<std::int64_t>(calls.size()));
  {
    std::lock_guard lock(mutex_);
    // A batch that would push the queue past kMaxWaitingCalls is dropped whole, not in part.
    // Execute reports the count.
    if (waiting_.size() + calls.size() > kMaxWaitingCalls) {
      dropped_ += static_cast<std::int64_t>(calls.size());
      return;
    }
    try {
      // Moving into an empty queue avoids copying. Appending may throw bad_alloc, which is caught
      // because the function is noexcept.
      if (waiting_.empty()) {
        waiting_ = std::move(calls);
      } else {
        waiting_.insert(waiting_.end(), std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
      }
    } catch (const std::bad_alloc&) {
      dropped_ += static_cast<std::int64_t>(calls.size());
      return;
    }
  }
  // Notifying after the lock is released lets the worker take the lock at once.
  wake_.notify_one();
}

void TAlertWorker::ReloadRules() {
  {
    std::lock_guard lock(mutex_);
    // Execute reads and clears the flag under the same mutex.
    reload_ = true;
  }
  wake_.notify_one();
}

void TAlertWorker::TerminateHook() { wake_.notify_all(); }

void TAlertWorker::Connect() {
  // The connection is made lazily and reset after errors, so the next use reconnects.
  if (!database_) database_ = std::make_unique<db::TDatabase>(links_.params);
}

void TAlertWorker::LoadRules(bool atStart) {
  Connect();
  std::string text;
  {
    db::TTransaction tr(*database_, db::kReadCommitted);
    runtime::TDBIniFile store(tr);
    text = store.ReadString(kAlertsSection, kRulesKey, "");
    tr.Commit();
  }
  // Polls skip parsing when the stored text equals the last one seen; at start the text is always
  // parsed.
  if (!atStart && text == rulesText_) return;
  TRuleSet set = ParseAlertRules(text);
  if (!set.Ok()) {
    // The tool and the window refuse such a text; one written around them
    // leaves the rules in force as they are.
    links_.messages.LiveLog("The stored alert rules have errors; the rules in force stay.\n" +
                            ErrorText(set.errors));
    // Remembering the faulty text means it is reported once, not at every poll, until the text
    // changes.
    rulesText_ = text;
    return;
  }
  rulesText_ = text;
  const std::size_t count = set.rules.size();
  // SetRules invalidates rule pointers in earlier firings; kept firings use their own copy of the
  // rule.
  matcher_.SetRules(std::move(set.rules));
  if (!atStart) links_.messages.LiveLog("Alert rules in force: " + std::to_string(count));
}

void TAlertWorker::LookBack() {
  // With no rules nothing can match, so nothing is read.
  if (matcher_.Rules().empty()) return;
  int window = 0;
  int suppress = 0;
  for (const TAlertRule& rule : matcher_.Rules()) {
    // The largest window decides how far back calls are replayed, so every rule's window is
    // refilled.
    window = std::max(window, rule.windowMinutes);
    suppress = std::max(suppress, rule.SuppressMinutes());
  }
  Connect();
  db::TTransaction tr(*database_, db::kReadCommitted);
  common::TDateTime latest = 0;
  if (window > 0) {
    db::TStatement select(tr, kLookBackCalls);
    // The window in minutes becomes days for the query: 1440 minutes gives 1.0.
    select.Set("DAYS", window / 1440.0).Execute();
    while (select.Fetch()) {
      calls::TCallData call;
      call.DateTime = db::AsDouble(select.Field(0)).value_or(0);
      if (const auto d = db::AsInteger(select.Field(1))) call.Duration = static_cast<int>(*d);
      if (!db::IsNull(select.Field(2))) call.Phone = db::AsString(select.Field(2));
      call.RawCharge = db::AsDouble(select.Field(3));
      call.Vat = db::AsDouble(select.Field(4));
      if (!db::IsNull(select.Field(5))) call.Extension = db::AsString(select.Field(5));
      if (!db::IsNull(select.Field(6))) call.PinCode = db::AsString(select.Field(6));
      if (!db::IsNull(select.Field(7))) call.CallType = db::AsString(select.Field(7));
      // Replayed calls only refill windows; nothing fires for them.
      matcher_.Remember(call);
      latest = std::max(latest, call.DateTime);
    }
  }
  db::TStatement firings(tr, kLookBackFirings);
  // Restores lastFired from the firings of the last 400 days, so a rule that fired just before a
  // restart stays suppressed.
  firings.Set("SINCE", common::Now() - 400).Execute();
  while (firings.Fetch()) {
    const TPer per = db::AsString(firings.Field(1)) == "pin" ? TPer::kPin : TPer::kExtension;
    matcher_.RememberFiring(db::AsString(firings.Field(0)), per, db::AsString(firings.Field(2)),
                            db::AsDouble(firings.Field(3)).value_or(0));
  }
  tr.Commit();
}

void TAlertWorker::Begin() {
  try {
    // Rules must load before LookBack, which replays calls only through the rules in force.
    LoadRules(true);
    LookBack();
  } catch (const std::exception& error) {
    links_.messages.LiveLog(std::string("The alert rules could not be loaded: ") + error.what());
    // The thread starts even when loading failed, and its next poll tries again on a fresh
    // connection.
    database_.reset();
  }
  Start();
}

void TAlertWorker::Execute() {
  auto lastPoll = std::chrono::steady_clock::now();
  auto lastRetry = lastPoll;
  for (;;) {
    std::vector<calls::TCallData> batch;
    bool reload = false;
    std::int64_t dropped = 0;
    // Terminated is read before waiting. Once stopping, the loop skips the wait, takes and checks
    // the queue one last time, and leaves.
    const bool stopping = Terminated();
    {
      std::unique_lock lock(mutex_);
      if (!stopping) {
        // The wait is capped at 500 ms so polls and retries still run when no calls arrive.
        wake_.wait_for(lock, std::chrono::milliseconds(500),
                       [this] { return !waiting_.empty() || reload_ || Terminated(); });
      }
      batch.swap(waiting_);
      reload = reload_;
      reload_ = false;
      // The drop is reported once; later drops are only counted.
      if (dropped_ > 0 && !droppedTold_) {
        dropped = dropped_;
        droppedTold_ = true;
      }
    }
    if (dropped > 0) {
      links_.messages.LiveLog("The alert check is behind; calls stored without it: " + std::to_string(dropped));
    }
    const auto now = std::chrono::steady_clock::now();
    if (reload || now - lastPoll >= std::chrono::milliseconds(links_.rulesPollMs)) {
      lastPoll = now;
      try {
        LoadRules(false);
      } catch (const std::exception& error) {
        // The rules in force stay; the next look tries again.
        database_.reset();
        static_cast<void>(error);
      }
    }
    // Retries run at most every two seconds. A failed write stops the loop, so the kept firings
    // stay in order.
    if (!unwritten_.empty() && now - lastRetry >= std::chrono::seconds(2)) {
      lastRetry = now;
      while (!unwritten_.empty()) {
        TPendingFiring& pending = unwritten_.front();
        // The rule pointer is set to the copy held in the same deque element.
        pending.firing.rule = &pending.rule;
        bool alreadyBlocked = false;
        std::int64_t id = 0;
        if (!Write(pending.firing, alreadyBlocked, id)) break;
        Done(pending.firing, alreadyBlocked);
        unwritten_.pop_front();
      }
      if (unwritten_.empty() && databaseAway_) {
        databaseAway_ = false;
        links_.messages.LiveLog("The database is back; the alerts kept are written.");
      }
    }
    // Check runs after the retries, so new firings line up behind the kept ones.
    Check(batch);
    if (stopping) break;
  }
  database_.reset();
}

void TAlertWorker::Check(std::vector<calls::TCallData>& batch) {
  std::vector<TFiring> fired;
  for (const calls::TCallData& stored : batch) {
    // Matching runs on DatabaseTextOf of the stored call, not on the call as committed.
    const calls::TCallData call = calls::DatabaseTextOf(stored);
    std::vector<TFiring> firings;
    try {
      firings = matcher_.Check(call);
    } catch (const std::exception& error) {
      // An exception from the matcher loses that call's firings but not the rest of the batch.
      links_.messages.UnexpectedCondition(std::string("Alerts: ") + error.what());
    }
    for (TFiring& firing : firings) fired.push_back(std::move(firing));
  }
  // Firings are gathered over the whole batch before acting, so several can share one transaction.
  ActAll(fired);
  checked_.fetch_add(static_cast<std::int64_t>(batch.size()));
}

void TAlertWorker::ActAll(const std::vector<TFiring>& firings) {
  if (firings.empty()) return;
  // A single firing, or any backlog, goes through Act, which keeps new firings behind unwritten
  // ones.
  if (firings.size() == 1 || !unwritten_.empty()) {
    for (const TFiring& firing : firings) Act(firing);
    return;
  }
  // A batch's alerts in one transaction: a burst of alerts costs one commit, not one each.
  std::vector<bool> alreadyBlocked(firings.size(), false);
  try {
    Connect();
    db::TTransaction tr(*database_, db::kReadCommitted);
    for (std::size_t i = 0; i < firings.size(); ++i) {
      bool blocked = false;
      WriteIn(tr, firings[i], blocked);
      alreadyBlocked[i] = blocked;
    }
    tr.Commit();
  } catch (const db::TDbError& error) {
    // Nothing of the batch was committed. Act then writes each firing on its own, so a firing at
    // fault is dropped and the rest are stored, or all are kept while the database is away.
    if (error.IsConnectionLost()) database_.reset();
    // Each on its own finds the one at fault, or keeps them all for later.
    for (const TFiring& firing : firings) Act(firing);
    return;
  }
  // Done runs only after the commit, so logs and blocks follow stored alerts.
  for (std::size_t i = 0; i < firings.size(); ++i) Done(firings[i], alreadyBlocked[i]);
}

void TAlertWorker::Act(const TFiring& firing) {
  // Behind firings still unwritten: kept in order.
  if (unwritten_.empty()) {
    bool alreadyBlocked = false;
    std::int64_t id = 0;
    if (Write(firing, alreadyBlocked, id)) {
      Done(firing, alreadyBlocked);
      return;
    }
  }
  // The rule is copied because the matcher's rules may be replaced before the retry, and the
  // pointer is set to that copy.
  TPendingFiring& pending = unwritten_.emplace_back(TPendingFiring{*firing.rule, firing});
  pending.firing.rule = &pending.rule;
}

void TAlertWorker::WriteIn(db::TTransaction& tr, const TFiring& firing, bool& alreadyBlocked) {
  const TAlertRule& rule = *firing.rule;
  // The last call is the one that completed the rule, so its end time and number stand for the
  // alert.
  const calls::TCallData& last = firing.calls.back();
  db::TStatement insert(tr, kInsertAlert);
  insert.Set("FIRED", last.DateTime)
      .Set("RULE_NAME", rule.name)
      .Set("PER_KIND", PerText(rule.per))
      .Set("CODE", firing.code)
      .Set("CALL_COUNT", static_cast<int>(firing.calls.size()))
      .Set("CHARGE", firing.charge)
      .Set("TEL_NUMBER", last.Phone)
      .Set("ACTIONS", Actions(rule));
  insert.Execute();
  const std::int64_t id = db::AsInteger(insert.Field(0)).value_or(0);
  db::TStatement call(tr, kInsertAlertCall);
  for (const calls::TCallData& c : firing.calls) {
    call.Set("ALERT_ID", static_cast<long long>(id))
        .Set("DATETIME", c.DateTime)
        .Set("DURATION", c.Duration)
        .Set("TEL_NUMBER", c.Phone)
        .Set("CHARGE", ChargeOf(c))
        .Set("EXT_CODE", c.Extension)
        .Set("PIN_CODE", c.PinCode)
        .Set("CALL_TYPE", c.CallType);
    call.Execute();
  }
  if (rule.mail) {
    const TAlertMail text = AlertMail(firing);
    mail::TMailMessage message;
    message.subject = text.subject;
    message.body = text.body;
    message.origin = "alert";
    // The mail is queued in the same transaction, so it exists only if the alert rows are
    // committed.
    mail::Enqueue(tr, message);
  }
  alreadyBlocked = false;
  // Without limit management (the tool) nothing reaches the PBX, so the money stays.
  if (rule.block && links_.blocker) {
    const bool pin = rule.per == TPer::kPin;
    db::TStatement money(tr, pin ? kPinCodeMoney : kExtensionMoney);
    money.Set("CODE", firing.code).Execute();
    if (money.Fetch()) {
      const double left = db::AsDouble(money.Field(0)).value_or(0);
      const double limit = db::AsDouble(money.Field(1)).value_or(0);
      // The select is closed before the update on the same transaction.
      money.Close();
      // A limit of 0 means the code's money is not managed, so nothing changes. Money left at or
      // below 0 means the code is already blocked, so Done sends no block. Otherwise the money is
      // set to 0: with limit 50 and 12.30 left, it becomes 0 and Done blocks. A code missing from
      // the table leaves alreadyBlocked false.
      if (limit != 0 && left <= 0) {
        alreadyBlocked = true;
      } else if (limit != 0) {
        db::TStatement(tr, pin ? kExhaustPinCode : kExhaustExtension).Set("CODE", firing.code).Execute();
      }
    }
  }
}

bool TAlertWorker::Write(const TFiring& firing, bool& alreadyBlocked, std::int64_t& id) {
  static_cast<void>(id);
  const TAlertRule& rule = *firing.rule;
  try {
    Connect();
    db::TTransaction tr(*database_, db::kReadCommitted);
    WriteIn(tr, firing, alreadyBlocked);
    tr.Commit();
    return true;
  } catch (const db::TDbError& error) {
    if (error.IsConnectionLost()) database_.reset();
    // An error that is neither transient nor a lost connection is logged and reported as written,
    // so the firing is not kept and cannot hold back the queue.
    if (!error.IsTransient() && !error.IsConnectionLost()) {
      // The firing's own fault: told, not kept, so it cannot hold the others back.
      links_.messages.LiveLog("An alert could not be stored: " + rule.name + ", " + PerText(rule.per) + " " +
                              firing.code + "\n" + error.what());
      return true;
    }
    // The outage is logged once; Execute logs its end when the backlog empties.
    if (!databaseAway_) {
      databaseAway_ = true;
      links_.messages.LiveLog(std::string("The database is unavailable; alerts are kept until it is back.\n") +
                              error.what());
    }
    return false;
  }
}

void TAlertWorker::Done(const TFiring& firing, bool alreadyBlocked) {
  const TAlertRule& rule = *firing.rule;
  const calls::TCallData& last = firing.calls.back();
  const std::string phone = last.Phone.value_or("");
  alertsLog_.Write(AlertLogLine(last.DateTime, rule.name, rule.per, firing.code, static_cast<int>(firing.calls.size()),
                                firing.charge, phone));
  links_.messages.LiveLog("Alert: " + rule.name + " \xE2\x80\x94 " + (rule.per == TPer::kPin ? "PIN code " : "extension ") +
                          firing.code + ": " + std::to_string(firing.calls.size()) + " calls, charge " +
                          Money(firing.charge) + ", last number " + phone + ".");
  fired_.fetch_add(1);
  // The mail is already committed by WriteIn when the callback runs.
  if (rule.mail && links_.mailQueued) links_.mailQueued();
  if (rule.block && !alreadyBlocked) {
    // The block runs on the main thread. The lambda captures shared_ and a copy of the code rather
    // than the firing, so it can run after this call returns.
    runtime::RunInMain(false, [shared = shared_, pin = rule.per == TPer::kPin, code = firing.code,
                               messages = &links_.messages] {
      calls::ILimitBlocker* blocker = shared->blocker;
      // After DetachBlocker the pointer is null and the posted block does nothing.
      if (!blocker) return;
      // Automatic blocking off: the code's money is at 0 as for an exhausted limit, and, as for one, nothing is sent.
      if (pin ? !blocker->CodeBlockingOn() : !blocker->ExtensionBlockingOn()) {
        messages->LiveLog(std::string("Not blocked, automatic blocking is off: ") + (pin ? "PIN code " : "extension ") +
                          code);
        return;
      }
      if (pin) {
        blocker->BlockPinCode(code, false);
      } else {
        blocker->BlockExtension(code);
      }
    });
  }
}

}  // namespace alerts
