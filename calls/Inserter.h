// The call inserter TIDM: prices every parsed call, keeps it in a small
// pending buffer and writes the buffer in one transaction when it is full or
// a few seconds after its first call. Writing a call registers unknown
// extensions and PIN codes, inserts the CALL row and charges the price to the
// extension and/or PIN code, which may ask limit management to block a code.
// It also owns the tariff manager and loads and saves the tariff script.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Log.h"
#include "calls/CallConsumer.h"
#include "calls/CallData.h"
#include "calls/CallRow.h"
#include "calls/CallStreamLinks.h"
#include "calls/CommittedCalls.h"
#include "calls/LimitBlocker.h"
#include "db/Database.h"

namespace runtime {
class TOperatorMessages;
}

namespace runtime {
class TDBIniFile;
}

namespace tariff {
class TTariffManager;
}

namespace calls {

inline constexpr std::string_view kFlushCallsEvent = "flush_calls";
inline constexpr std::string_view kBufferFullText = "Cannot append call data -- buffer is full!";
inline constexpr std::string_view kDatabaseErrorText = "Database error with message:";
// Live-log lines when storing stops for a database that is not there (with
// the server's text between the two lines), when it goes on (with the count
// after the text), and at a stop that leaves calls to the next start.
inline constexpr std::string_view kDatabaseUnavailableText = "The database is unavailable:";
inline constexpr std::string_view kCallsKeptText = "Calls are kept and will be stored when it is back.";
inline constexpr std::string_view kDatabaseBackText = "The database is back. Calls stored: ";
inline constexpr std::string_view kCallsLeftInDayFileText = "Calls left in the day file for the next start: ";
// Delays between tries while the database is unavailable (milliseconds).
inline constexpr int kFirstRetryMs = 1000;
inline constexpr int kLastRetryMs = 30000;
inline constexpr std::string_view kNewCodeGroup = "<New>";
inline constexpr std::string_view kNonameExtension = "Noname extension";
inline constexpr std::string_view kNonamePinCode = "Noname pin code";

// A new code's money left, limit and reset interval (days).
inline constexpr double kNewCodeMoneyLeft = 0;
inline constexpr double kNewCodeMoneyLimit = 100;
inline constexpr double kNewCodeResetInterval = 7;

// A backlog (the processor has more calls waiting) gathers up to
// kBacklogCalls in one batch, written at the latest kBacklogFlushMs after
// the buffer's set size was reached. Batches are stored kStoreBlockCalls
// calls per statement.
inline constexpr std::size_t kBacklogCalls = 2000;
inline constexpr std::int64_t kBacklogFlushMs = 20;
inline constexpr std::size_t kStoreBlockCalls = 32;

inline constexpr int kMinInserterValue = 1;      // capacity and interval
inline constexpr int kMaxInserterValue = 32000;

// The statements, one line per part: the insert binds a TCallData with
// BindCallParams; the two registrations are ForceCode's procedures.
extern const char* const kInsertCallSql;
extern const char* const kForceExtensionSql;
extern const char* const kForcePinCodeSql;
extern const char* const kChargeExtensionSql;
extern const char* const kChargePinCodeSql;
extern const char* const kLoadTariffScriptSql;
// The one row of CAPTURE_POSITION: how far the day files have been turned
// into committed calls.
extern const char* const kLoadCapturePositionSql;
extern const char* const kStoreCapturePositionSql;
extern const char* const kAddCapturePositionSql;

// Writes the place (replacing the row, or adding it) on the transaction's
// connection. Throws db::TDbError.
void StoreCapturePosition(db::TTransaction& transaction, const TDayFilePosition& position);
// The stored place; nothing without a row. Throws db::TDbError.
std::optional<TDayFilePosition> LoadCapturePosition(db::TTransaction& transaction);

// The EXECUTE BLOCK that stores `calls` calls as StoreCall stores each:
// registration of new codes, the CALL row, the charges; its one output is a
// digit per call: 1 when the extension's charge ran its limit out, 2 the PIN
// code's, 3 both. Parameters: seven for new codes (now, group,
// the two names, money left, limit, reset interval), then per call its
// eleven fields in kInsertCallSql's order and a flag word (1 charge the
// extension, 2 the PIN code, 4 register the extension, 8 the PIN code).
std::string StoreBlockSql(std::size_t calls);


// Binds the eleven stored fields of the call to kInsertCallSql's parameters
// (an empty field as null). Texts are bound as they are: database text.
void BindCallParams(db::TStatement& insert, const TCallData& call);

// Registers the code unless it exists: executes the caller's FORCE_EXTENSION
// or FORCE_PIN_CODE statement (on the caller's transaction) with the new
// code's defaults and the current date-time as its last reset; an empty name
// goes as null. Nothing happens for an empty code. Throws db::TDbError.
void ForceCode(db::TStatement& procedure, const std::optional<std::string>& code,
               std::string_view group, std::string_view name, double moneyLimit = kNewCodeMoneyLimit);

// The call's texts (number, extension, PIN code, call type) decoded from the
// PBX's code page, ISO-8859-1, into the database's UTF-8; every byte a PBX
// sends is a character, so no call is refused for its bytes.
TCallData DatabaseTextOf(const TCallData& call);
std::string Latin1ToUtf8(std::string_view bytes);

// The four "Inserter" settings and the VAT rate "Prices"/"vat".
struct TInserterSettings {
  int extensionCharging = 1;  // 0 never, 1 calls without a PIN code, 2 always
  bool codeCharging = true;
  int maxRecordCount = 5;     // capacity of the pending buffer
  int maxInterval = 5;        // seconds from the first pending call to the flush
  int vatPerMille = 200;
};
TInserterSettings ReadInserterSettings(runtime::TDBIniFile& store);
// The four "Inserter" keys ("Prices"/"vat" belongs to the global settings).
void WriteInserterSettings(runtime::TDBIniFile& store, const TInserterSettings& settings);

// What the inserter uses and does not own; all must outlive it.
struct TInserterLinks {
  // The main connection: its parameters open the inserter's own connection,
  // and the tariff script is read and saved on it (main thread).
  db::TDatabase& mainDatabase;
  IEventScheduler& scheduler;
  runtime::TOperatorMessages& messages;
  // Read at creation and written back at destruction; null: the defaults,
  // nothing written.
  runtime::TDBIniFile* settings = nullptr;
  ILimitBlocker* blocker = nullptr;  // null: nothing is blocked
  // Where "invalid.txt" is written (the processor's dump folder).
  std::string dumpFolder = "dump";
  // The program's own capture: each batch also stores, in its transaction,
  // how far the day files have been scanned (CAPTURE_POSITION), so a run
  // that ends abruptly can be finished from there. Off for the tool, whose
  // day files are not the program's.
  bool capturePosition = false;
  // Hears of every committed batch (the alert rules); null: no one.
  ICommittedCalls* committed = nullptr;
};

// Threads: Append runs on the processor thread, the "flush_calls" event on
// the scheduler thread, the rest on the main thread. Every one of them takes
// the buffer lock. A flush always does its database work on the main thread
// (RunInMain, waiting) while the flushing thread holds the lock; the main
// thread never blocks on the lock while such a flush waits for it, it serves
// the flush instead, so settings changes, the tariff swap and destruction on
// the main thread cannot deadlock against a flush. Without an executor the
// work is done on the flushing thread.
//
// Failures: a database error while storing one call that is the call's own
// fault (a constraint, a conversion) sends its call string to "invalid.txt"
// and the message kDatabaseErrorText, the error and the call string to the
// live log; the batch goes on and is committed. Other errors of one call are
// reported as unexpected conditions and the batch goes on.
//
// A database that is not there (a transient error: connection lost, shut
// down, disk full, lock time-out) costs no call: the whole batch is rolled
// back and stays pending, the scan place does not move, and the batch is
// tried again after 1 s, then after a growing delay up to 30 s, on a new
// attachment when the old one was lost. Meanwhile Append waits once the
// buffer is full, which holds the processor back: its buffer fills and the
// receivers pause as for any full buffer, while the day file keeps what
// arrives. One live-log line when storing stops, one when it goes on.
class TIDM final : public ICallConsumer {
 public:
  // Opens the inserter's connection, loads the tariff script and reads the
  // settings. Throws db::TDbError when the database cannot be used.
  explicit TIDM(TInserterLinks links);
  // Cancels "flush_calls", writes the calls still pending, then writes the
  // settings back.
  ~TIDM() override;
  TIDM(const TIDM&) = delete;
  TIDM& operator=(const TIDM&) = delete;

  // Copies and prices the call into the pending buffer; writes the buffer
  // when it is full, else schedules "flush_calls" for its first call. A call
  // that finds the buffer full is refused: kBufferFullText as an unexpected
  // condition and its call string in "invalid.txt".
  void Append(const TCallData& call) override;
  void AppendAt(const TCallData& call, const std::optional<TDayFilePosition>& next) override;
  void Scanned(const TDayFilePosition& next) override;
  void SetBacklog(bool waiting) override { backlog_.store(waiting); }
  // Writes every pending call now (and the scan place, when it moved).
  void Flush();
  // The program is stopping: an Append waiting for the database returns at
  // once, leaving its call (and every later one) unstored in the day file for
  // the next start, and nothing more is written. Any thread.
  void StopWaiting();
  // Storing waits for the database to come back.
  bool DatabaseUnavailable() const;

  // Both write the pending calls first. Values are kept within 1..32000.
  void SetCapacity(int count);
  void SetInterval(int seconds);
  int Capacity() const;
  int Interval() const { return interval_.load(); }
  int PendingCount() const;

  void SetExtensionCharging(int mode) { extensionCharging_.store(mode); }
  int ExtensionCharging() const { return extensionCharging_.load(); }
  void SetCodeCharging(bool on) { codeCharging_.store(on); }
  bool CodeCharging() const { return codeCharging_.load(); }
  // The global "Prices"/"vat", applied to calls priced from now on.
  void SetVatPerMille(int vat) { vatPerMille_.store(vat); }
  int VatPerMille() const { return vatPerMille_.load(); }

  TInserterSettings Settings() const;
  // Writes the four "Inserter" settings to the store (when there is one).
  void WriteSettings();

  // The stored tariff script (empty without its row). Main thread; throws db::TDbError.
  std::string LoadTariffScript();
  // Prices the calls appended from now on with the script, without storing it.
  void UseTariffScript(std::string_view script);
  // Prices with the script from now on, then stores the new manager's
  // canonical text (main thread; a database error propagates, the new
  // script stays in use).
  void ApplyTariffScript(std::string_view script);

  // Calls committed to CALL since creation.
  std::int64_t StoredCount() const { return stored_.load(); }

 private:
  class TBufferLock;
  struct TShared;

  enum class TBatchResult { kWritten, kPostponed };
  void FlushLocked();
  TBatchResult WriteBatch(std::size_t count);
  void Postpone(const db::TDbError& error);
  void ScheduleRetry();
  void Resumed(std::size_t count);
  void StorePosition(const TDayFilePosition& position);
  // True when the call is in CALL; a refusal by the database on the call's
  // own merits leaves its error in refusal. Transient errors propagate.
  bool StoreCall(const TCallData& call, std::string& refusal);
  // Stores kStoreBlockCalls pending calls from first in one statement; false
  // (and none of them stored) when the database refused one of them.
  // Transient errors propagate.
  bool StoreBlock(std::size_t first);
  void ReportRefusal(const TCallData& call, const std::string& error);
  void LogInvalidCall(const TCallData& call);

  TInserterLinks links_;
  std::shared_ptr<TShared> shared_;  // the buffer lock; outlives us in scheduled callbacks

  // The inserter's connection and its statements; used under the buffer lock
  // only (by the main thread, or by the flushing thread without an executor).
  db::TDatabase dbInsert_;
  db::TTransaction tranInsert_;
  db::TStatement forceExtension_, forcePinCode_, insert_, chargeExtension_, chargePinCode_;
  std::unique_ptr<db::TStatement> storeBlock_;  // prepared at its first use

  // Guarded by the buffer lock.
  std::vector<TCallData> pending_;  // at least capacity_ slots; more in a backlog
  std::size_t count_ = 0;
  std::size_t capacity_ = 5;
  std::atomic<bool> backlog_{false};  // set by the processor before each Append
  std::unique_ptr<tariff::TTariffManager> manager_;
  // The scan place after the latest call or noise handed over, and the one
  // last committed.
  std::optional<TDayFilePosition> scanned_;
  std::optional<TDayFilePosition> committed_;
  bool positionFailing_ = false;  // its error shown once until a store succeeds
  // The database is away: the pending calls wait for the next try, due at
  // nextRetry_; the delay grows while the tries fail.
  bool unavailable_ = false;
  int retryDelayMs_ = kFirstRetryMs;
  std::chrono::steady_clock::time_point nextRetry_{};
  // Calls were left to the day file at a stop: nothing more is written.
  bool abandoned_ = false;
  std::size_t abandonedCount_ = 0;
  std::atomic<bool> stopping_{false};

  std::atomic<int> interval_{5};
  std::atomic<int> extensionCharging_{0};
  std::atomic<bool> codeCharging_{false};
  std::atomic<int> vatPerMille_{200};
  std::atomic<std::int64_t> stored_{0};

  runtime::TLog invalidLog_;  // "invalid.txt"; thread-safe
};

}  // namespace calls
