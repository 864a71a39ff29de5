// The alert worker: checks the committed calls against the alert rules on a
// thread of its own, with a database connection of its own, and acts on what
// fires. The inserter hands it each committed batch (CallsCommitted) through
// a bounded queue and never waits for it: a slow mail server, a busy
// database or a rule that fires often never holds a call back.
//
// What survives: a firing is written (its ALERT row, its calls, its queued
// mail, the code's money taken to 0 for a block) in one transaction before
// anything else is done; a firing the database could not take is kept and
// written when it is back. The windows and the last firings are rebuilt at
// start from the stored calls and alerts. Calls committed but not yet
// checked when the program dies are not checked after the restart.
//
// Actions after the commit: a line in "alerts.log" and in the live log; a
// mail goes out through the mail queue; a block is queued on the PBX on the
// main thread through limit management, exactly as an exhausted limit is
// (and, like it, undone by the code's next limit reset), unless the code is
// already out of money, that is blocked or being blocked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alerts/AlertRules.h"
#include "calls/CommittedCalls.h"
#include "db/Database.h"
#include "runtime/BetterThread.h"
#include "runtime/Log.h"

namespace runtime {
class TOperatorMessages;
}
namespace calls {
class ILimitBlocker;
}

namespace alerts {

inline constexpr const char* kAlertsSection = "Alerts";
inline constexpr const char* kRulesKey = "rules";
// Calls that may wait for the check; past it calls are counted, not checked.
inline constexpr std::size_t kMaxWaitingCalls = 200000;

struct TAlertLinks {
  db::TConnectParams params;
  runtime::TOperatorMessages& messages;
  std::string alertsLogPath;                 // "logs/alerts.log"
  calls::ILimitBlocker* blocker = nullptr;   // main thread only; null: no block
  std::function<void()> mailQueued;          // wakes the mail sender; any thread
  // How often the stored rules text is looked at for changes made elsewhere (the tool).
  int rulesPollMs = 5000;
};

class TAlertWorker final : public runtime::TBetterThread, public calls::ICommittedCalls {
 public:
  explicit TAlertWorker(TAlertLinks links);
  ~TAlertWorker() override;

  // Loads the rules and looks back over the stored calls and alerts on the
  // calling thread, then starts the thread. Call it before the inserter can
  // commit anything: a call stored meanwhile would be counted twice.
  void Begin();

  // The inserter's hand-off. Any thread; never blocks for long.
  void CallsCommitted(std::vector<calls::TCallData> calls) noexcept override;
  // Reads the stored rules again now (after they were applied). Any thread.
  void ReloadRules();
  // Main thread, before the blocker goes: no block is queued any more.
  void DetachBlocker();

  // Calls checked since the start, and calls received. Any thread.
  std::int64_t Checked() const { return checked_.load(); }
  std::int64_t Received() const { return received_.load(); }
  // Alerts written since the start. Any thread.
  std::int64_t Fired() const { return fired_.load(); }

 protected:
  void Execute() override;
  void TerminateHook() override;

 private:
  struct TShared;
  void Connect();
  void LoadRules(bool atStart);
  void LookBack();
  void Check(std::vector<calls::TCallData>& batch);
  bool Write(const TFiring& firing, bool& alreadyBlocked, std::int64_t& id);
  // The firing's rows, mail and money in the caller's transaction; throws db::TDbError.
  void WriteIn(db::TTransaction& tr, const TFiring& firing, bool& alreadyBlocked);
  void ActAll(const std::vector<TFiring>& firings);
  void Act(const TFiring& firing);
  void Done(const TFiring& firing, bool alreadyBlocked);

  TAlertLinks links_;
  std::shared_ptr<TShared> shared_;  // the blocker, for work queued to the main thread
  std::unique_ptr<db::TDatabase> database_;
  TAlertMatcher matcher_;
  std::string rulesText_;  // the text in force
  runtime::TLog alertsLog_;
  // Firings the database could not take yet, oldest first (worker thread).
  struct TPendingFiring {
    TAlertRule rule;  // a copy: the rules may change meanwhile
    TFiring firing;
  };
  std::deque<TPendingFiring> unwritten_;
  bool databaseAway_ = false;

  // Guards the hand-off between the inserter and the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<calls::TCallData> waiting_;
  bool reload_ = false;
  std::int64_t dropped_ = 0;
  bool droppedTold_ = false;

  std::atomic<std::int64_t> checked_{0};
  std::atomic<std::int64_t> received_{0};
  std::atomic<std::int64_t> fired_{0};
};

// The "alerts.log" line of a firing (without the line end).
std::string AlertLogLine(common::TDateTime fired, const std::string& rule, TPer per, const std::string& code,
                         int calls, double charge, const std::string& phone);
// The mail of a firing.
struct TAlertMail {
  std::string subject;
  std::string body;
};
TAlertMail AlertMail(const TFiring& firing);

}  // namespace alerts
