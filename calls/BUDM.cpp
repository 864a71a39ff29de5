/*
 * Resets spending limits of extensions and PIN codes when their intervals run out, and queues
 * block and unblock commands to the modem or the active terminal. A scheduler callback holding
 * only the TShared record shows progress and hands the work to the main thread. There,
 * RunScheduledCheck runs CheckLimits and schedules the next run at the earliest due reset, or
 * after a pause on failure. Each table is read in one transaction, overdue codes are reset through
 * a stored procedure in a second, and a reset reporting UNBLOCK queues the unblock when blocking
 * is on for that kind.
 */
#include "calls/BUDM.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Clock.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"

namespace calls {

namespace {

constexpr const char* kSection = "ChargeAndBlock";
constexpr double kOneSecond = 1.0 / 86400;

}  // namespace

// Outlives the object in the scheduler's callback; owner is read and cleared
// on the main thread only.
struct TBUDM::TShared {
  // Cleared by the destructor. A callback that fires later still holds the record through its own
  // shared_ptr, finds owner null and does nothing.
  TBUDM* owner = nullptr;
  runtime::TOperatorMessages* messages = nullptr;
};

struct TBUDM::TTable {
  const char* select;
  const char* reset;
  const char* correct;
  bool pinCodes;
};

namespace {

const char* const kSelectExtensions = "select CODE, RESET_INTERVAL, LAST_RESET\nfrom EXTENSION";
const char* const kSelectPinCodes = "select CODE, RESET_INTERVAL, LAST_RESET\nfrom PIN_CODE";
const char* const kResetExtension = "execute procedure RESET_EXTENSION :ACODE, :ALAST_RESET";
const char* const kResetPinCode = "execute procedure RESET_PIN_CODE :ACODE, :ALAST_RESET";
const char* const kCorrectExtension = "update EXTENSION set LAST_RESET = :LAST_RESET where CODE = :CODE";
const char* const kCorrectPinCode = "update PIN_CODE set LAST_RESET = :LAST_RESET where CODE = :CODE";

}  // namespace

TBUDM::TBUDM(TBUDMLinks links)
    : links_(std::move(links)),
      shared_(std::make_shared<TShared>()),
      checkTransaction_(links_.database, db::kReadCommitted, false),
      resetTransaction_(links_.database, db::kReadCommitted, false) {
  shared_->owner = this;
  shared_->messages = &links_.messages;
  if (links_.settings) {
    extensionBlocking_ = links_.settings->ReadBool(kSection, "extension_blocking", false);
    codeBlocking_ = links_.settings->ReadBool(kSection, "code_blocking", false);
  }
  // The first check runs kFirstCheckMs after construction; dividing by 86400000 turns milliseconds
  // into days, the unit of TDateTime.
  ScheduleLimitCheck(common::Now() + kFirstCheckMs / 86400000.0);
}

TBUDM::~TBUDM() {
  // The event is cancelled before owner is cleared, and a callback already running reaches the
  // owner only through the main-thread step, which reads owner there.
  links_.scheduler.Cancel(kResetLimitsEvent);
  shared_->owner = nullptr;
}

void TBUDM::WriteSettings() {
  if (!links_.settings) return;
  links_.settings->WriteBool(kSection, "extension_blocking", extensionBlocking_);
  links_.settings->WriteBool(kSection, "code_blocking", codeBlocking_);
}

// ---- block and unblock ----

bool TBUDM::QueuePair(ICommandQueue* queue, const std::string& command, const std::string& opposite) {
  // The function returns true only when it added the command. PIN-code callers rely on that to
  // know the queue's last entry is theirs.
  if (!queue) return false;
  queue->DeleteOutdated(command);
  queue->DeleteOutdated(opposite);
  // The database asks for a block at every charge until the reset: a call
  // charged while the block is being sent must not queue a second one.
  if (queue->IsExecuting(command)) return false;
  queue->AddCommand(command, kQueuedCommandFormat, kQueuedCommandRetries);
  return true;
}

ICommandQueue* TBUDM::PinQueue(bool& throughModem) const {
  // Without the pinThroughModem callback the terminal path is taken. Without activeTerminal the
  // queue is null, and nothing is queued.
  throughModem = links_.pinThroughModem && links_.pinThroughModem();
  if (throughModem) return links_.modem;
  return links_.activeTerminal ? links_.activeTerminal() : nullptr;
}

// Extension commands are the code after "a" to block or "b" to unblock. For code 201, "a201" is
// queued and "b201" is the opposite passed along with it.
void TBUDM::BlockExtension(const std::string& code) { QueuePair(links_.modem, "a" + code, "b" + code); }

void TBUDM::UnblockExtension(const std::string& code) { QueuePair(links_.modem, "b" + code, "a" + code); }

void TBUDM::BlockPinCode(const std::string& code, bool eraseList) {
  bool throughModem = false;
  ICommandQueue* queue = PinQueue(throughModem);
  if (throughModem) {
    QueuePair(queue, "c" + code, "d" + code);
    return;
  }
  // With eraseList, the "o" command just added is removed again (the entry at Count() - 1) and the
  // "r"/"q" pair is queued in its place.
  const bool queued = QueuePair(queue, "o" + code, "p" + code);
  if (eraseList && queue) {
    if (queued) queue->RemoveCommand(queue->Count() - 1, "");
    QueuePair(queue, "r" + code, "q" + code);
  }
}

void TBUDM::UnblockPinCode(const std::string& code, bool eraseList) {
  bool throughModem = false;
  ICommandQueue* queue = PinQueue(throughModem);
  if (throughModem) {
    QueuePair(queue, "d" + code, "c" + code);
    return;
  }
  const bool queued = QueuePair(queue, "p" + code, "o" + code);
  if (eraseList && queue) {
    if (queued) queue->RemoveCommand(queue->Count() - 1, "");
    QueuePair(queue, "q" + code, "r" + code);
  }
}

// ---- the limit check ----

void TBUDM::ScheduleLimitCheck(common::TDateTime when) {
  // Days to milliseconds, rounded. For a time half a day ahead the delay is 43200000; a time
  // already past gives 0, so the check runs at once.
  const double ms = std::round((when - common::Now()) * 86400000.0);
  const std::int64_t delay = ms > 0 ? static_cast<std::int64_t>(ms) : 0;
  links_.scheduler.ScheduleIn(kResetLimitsEvent, delay, [shared = shared_] {
    // Progress stays shown while RunInMain runs the check and is removed after it returns.
    const int token = shared->messages->AddProgress(kCheckingLimitsText);
    runtime::RunInMain(true, [shared] {
      if (shared->owner) shared->owner->RunScheduledCheck();
    });
    shared->messages->RemoveProgress(token);
  });
}

void TBUDM::RunScheduledCheck() {
  if (CheckLimits()) {
    // nextCheck_ was just set by the successful check, so it holds a value here.
    ScheduleLimitCheck(*nextCheck_);
    return;
  }
  // The failed check's own time has passed: trying again at once would
  // repeat the failure without pause.
  const common::TDateTime now = common::Now();
  // The later of the last planned time and now plus the pause. If the last success planned a check
  // three hours ago, the retry comes at now + kFailedCheckPauseDays.
  ScheduleLimitCheck(std::max(nextCheck_.value_or(now), now + kFailedCheckPauseDays));
}

bool TBUDM::CheckLimits() {
  // An open transaction means a check is still in progress; this one reports the condition and
  // counts as failed.
  if (checkTransaction_.IsActive()) {
    links_.messages.UnexpectedCondition(kLimitCheckBusyText);
    return false;
  }
  static const TTable kExtensions{kSelectExtensions, kResetExtension, kCorrectExtension, false};
  static const TTable kPinCodes{kSelectPinCodes, kResetPinCode, kCorrectPinCode, true};
  try {
    checkTransaction_.Start();
    const common::TDateTime extensions = ScanTable(kExtensions);
    const common::TDateTime pinCodes = ScanTable(kPinCodes);
    // The cap of one day means that with empty tables (both scans return the year-3000 sentinel)
    // or only long intervals, the check still runs daily.
    const common::TDateTime next = std::min({extensions, pinCodes, common::Now() + 1.0});
    checkTransaction_.Commit();
    nextCheck_ = next;
    return true;
  } catch (const std::exception& error) {
    if (checkTransaction_.IsActive()) {
      try {
        checkTransaction_.Rollback();
      } catch (const std::exception&) {
        // The connection is gone; the next check starts a new transaction.
      }
    }
    if (links_.applicationLog) links_.applicationLog->Write(std::string("Limit check failed: ") + error.what());
    return false;
  }
}

common::TDateTime TBUDM::ScanTable(const TTable& table) {
  struct TRow {
    std::string code;
    double interval;
    double lastReset;
  };
  const common::TDateTime now = common::Now();
  // A far-future sentinel, so a table without rows does not bring the next check forward.
  common::TDateTime earliest = *common::EncodeDate(3000, 1, 1);

  // Read first: resetting a code runs in its own transaction and may queue
  // commands, which is no work to do with a cursor open.
  std::vector<TRow> rows;
  {
    db::TStatement select(checkTransaction_, table.select);
    select.Execute();
    while (select.Fetch()) {
      rows.push_back({db::AsString(select.Field(0)), db::AsDouble(select.Field(1)).value_or(0),
                      db::AsDouble(select.Field(2)).value_or(0)});
    }
  }

  std::vector<std::string> corrections;
  for (const TRow& row : rows) {
    // A missing or zero interval reads as 0; clamping to one second keeps the division below from
    // being by zero.
    const double interval = std::max(row.interval, kOneSecond);
    common::TDateTime next;
    // A last reset later than now cannot come from a past reset: the row is restarted from now and
    // written back after the loop.
    if (row.lastReset > now) {
      corrections.push_back(row.code);
      next = now + interval;
    } else {
      next = row.lastReset + interval;
      if (next <= now) {
        // Catches up in one reset dated at the last due boundary. With interval 30, last reset day
        // 0 and now day 95: next is 30, whole = trunc(65 / 30) = 2, at = 0 + 30 × 3 = 90, next
        // becomes 120.
        const double whole = std::trunc((now - next) / interval);
        const common::TDateTime at = row.lastReset + interval * (whole + 1);
        ResetCode(table, row.code, at);
        next = at + interval;
      }
    }
    earliest = std::min(earliest, next);
  }

  // Corrections are written after the loop, so the live-log notice appears once per table, however
  // many rows were off.
  if (!corrections.empty()) {
    links_.messages.LiveLog(kInconsistentTimeText);
    db::TStatement correct(checkTransaction_, table.correct);
    for (const std::string& code : corrections) {
      correct.Set("LAST_RESET", now).Set("CODE", code);
      correct.Execute();
    }
  }
  return earliest;
}

void TBUDM::ResetCode(const TTable& table, const std::string& code, common::TDateTime at) {
  resetTransaction_.Start();
  bool unblock = false;
  try {
    db::TStatement reset(resetTransaction_, table.reset);
    reset.Set("ACODE", code).Set("ALAST_RESET", at);
    reset.Execute();
    unblock = db::AsInteger(reset.Field("UNBLOCK")).value_or(0) != 0;
  } catch (...) {
    // Committing before the rethrow leaves the transaction closed, so the next Start does not meet
    // an open one.
    resetTransaction_.Commit();
    throw;
  }
  resetTransaction_.Commit();
  if (!unblock) return;
  if (table.pinCodes) {
    // Only when blocking is enabled for that kind; PIN codes are unblocked without erasing the
    // list.
    if (codeBlocking_) UnblockPinCode(code, false);
  } else if (extensionBlocking_) {
    UnblockExtension(code);
  }
}

}  // namespace calls
