// TBUDM, limit management: the periodic limit check ("reset_limits") that
// restores the money of codes whose interval elapsed and queues the unblock
// of codes that had been blocked for lack of money; the block and unblock
// operations that queue PBX commands (for the call inserter, the reset and
// the manual command window); and the correction of codes whose last reset
// lies in the future.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calls/CallStreamLinks.h"
#include "calls/CommandQueue.h"
#include "calls/LimitBlocker.h"
#include "common/DateTime.h"
#include "db/Database.h"

namespace runtime {
class TDBIniFile;
class TLog;
class TOperatorMessages;
}  // namespace runtime

namespace calls {

inline constexpr std::string_view kResetLimitsEvent = "reset_limits";
inline constexpr std::string_view kCheckingLimitsText = "Checking limits...";
inline constexpr std::string_view kInconsistentTimeText = "Inconsistent system time.";
inline constexpr std::string_view kLimitCheckBusyText = "A limit-management procedure is already in progress.";
inline constexpr std::string_view kQueuedCommandFormat = "Queued command %s.";
inline constexpr int kQueuedCommandRetries = 2;
// The first check after creation, and the pause before a failed check is tried again.
inline constexpr std::int64_t kFirstCheckMs = 10'000;
inline constexpr double kFailedCheckPauseDays = 60.0 / 86400;

// What limit management uses and does not own; all must outlive it.
struct TBUDMLinks {
  db::TDatabase& database;  // the main connection
  IEventScheduler& scheduler;
  runtime::TOperatorMessages& messages;
  runtime::TDBIniFile* settings = nullptr;  // "ChargeAndBlock"; null: both flags off
  // The modem queue; null when there is none.
  ICommandQueue* modem = nullptr;
  // The active terminal's queue at the moment of asking; null when none is active.
  std::function<ICommandQueue*()> activeTerminal;
  // Whether PIN code commands go through the modem ("Modem"/"pin_through_modem").
  std::function<bool()> pinThroughModem;
  // Failed checks are noted here (the operator is not bothered); may be null.
  runtime::TLog* applicationLog = nullptr;
};

// Main-thread object, except the "reset_limits" callback, which runs on the
// scheduler thread and hands the check to the main thread (RunInMain,
// waiting). Safe to destroy while such a callback waits: the check is then
// skipped.
class TBUDM final : public ILimitBlocker {
 public:
  // Reads the two settings and schedules the first check 10 s ahead.
  explicit TBUDM(TBUDMLinks links);
  // Cancels the pending check.
  ~TBUDM() override;
  TBUDM(const TBUDM&) = delete;
  TBUDM& operator=(const TBUDM&) = delete;

  // ILimitBlocker (the call inserter's hand-off).
  bool ExtensionBlockingOn() const override { return extensionBlocking_; }
  bool CodeBlockingOn() const override { return codeBlocking_; }
  void BlockExtension(const std::string& code) override;
  void BlockPinCode(const std::string& code, bool eraseList) override;
  void UnblockExtension(const std::string& code);
  void UnblockPinCode(const std::string& code, bool eraseList);

  void SetExtensionBlocking(bool on) { extensionBlocking_ = on; }
  void SetCodeBlocking(bool on) { codeBlocking_ = on; }
  // Writes "extension_blocking" and "code_blocking".
  void WriteSettings();

  // Schedules "reset_limits" at the date-time (at once when it has passed).
  void ScheduleLimitCheck(common::TDateTime when);
  // The check itself (main thread). Returns whether it completed.
  bool CheckLimits();
  // When the next check is due after the last completed check; none before the first.
  std::optional<common::TDateTime> NextCheckTime() const { return nextCheck_; }

 private:
  struct TShared;
  struct TTable;

  void RunScheduledCheck();
  common::TDateTime ScanTable(const TTable& table);
  void ResetCode(const TTable& table, const std::string& code, common::TDateTime at);
  // Removes pending copies of both and queues the command, unless that very
  // command is being sent already. Returns whether it was queued.
  bool QueuePair(ICommandQueue* queue, const std::string& command, const std::string& opposite);
  ICommandQueue* PinQueue(bool& throughModem) const;

  TBUDMLinks links_;
  std::shared_ptr<TShared> shared_;
  bool extensionBlocking_ = false;
  bool codeBlocking_ = false;
  std::optional<common::TDateTime> nextCheck_;
  db::TTransaction checkTransaction_;
  db::TTransaction resetTransaction_;
};

}  // namespace calls
