#include "calls/Inserter.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/OperatorMessages.h"
#include "common/Clock.h"
#include "runtime/Executor.h"
#include "runtime/IniFile.h"
#include "tariff/TariffManager.h"

namespace calls {

const char* const kInsertCallSql =
    "insert into CALL (\n"
    "DATETIME,\n"
    "DURATION,\n"
    "TEL_NUMBER,\n"
    "RAW_CHARGE,\n"
    "VAT,\n"
    "EXT_CODE,\n"
    "PIN_CODE,\n"
    "PULSES,\n"
    "CIRCUIT,\n"
    "TRUNK,\n"
    "CALL_TYPE\n"
    ")\n"
    "values (\n"
    ":DATETIME,\n"
    ":DURATION,\n"
    ":TEL_NUMBER,\n"
    ":RAW_CHARGE,\n"
    ":VAT,\n"
    ":EXT_CODE,\n"
    ":PIN_CODE,\n"
    ":PULSES,\n"
    ":CIRCUIT,\n"
    ":TRUNK,\n"
    ":CALL_TYPE\n"
    ")";

const char* const kForceExtensionSql =
    "execute procedure FORCE_EXTENSION :ACODE, :ANAME, :AGROUP, :AMONEY_LEFT, :AMONEY_LIMIT, "
    ":ARESET_INTERVAL, :ALAST_RESET";
const char* const kForcePinCodeSql =
    "execute procedure FORCE_PIN_CODE :ACODE, :ANAME, :AGROUP, :AMONEY_LEFT, :AMONEY_LIMIT, "
    ":ARESET_INTERVAL, :ALAST_RESET";
const char* const kChargeExtensionSql = "execute procedure CHARGE_EXTENSION :ACODE, :AAMOUNT";
const char* const kChargePinCodeSql = "execute procedure CHARGE_PIN_CODE :ACODE, :AAMOUNT";
const char* const kLoadTariffScriptSql = "select TEXT from SCRIPT where NAME = 'Tariff'";
const char* const kLoadCapturePositionSql = "select DAY_FILE, FILE_OFFSET from CAPTURE_POSITION";
const char* const kStoreCapturePositionSql =
    "update CAPTURE_POSITION set DAY_FILE = :DAY_FILE, FILE_OFFSET = :FILE_OFFSET";
const char* const kAddCapturePositionSql =
    "insert into CAPTURE_POSITION (DAY_FILE, FILE_OFFSET) values (:DAY_FILE, :FILE_OFFSET)";

namespace {

// Only the 'Tariff' row: other named texts of SCRIPT stay as they are, and a
// database that lacks the row gets it instead of silently keeping nothing.
const char* const kSaveTariffScriptSql = "update SCRIPT set TEXT = :TEXT where NAME = 'Tariff'";
const char* const kAddTariffScriptSql = "insert into SCRIPT (NAME, TEXT) values ('Tariff', :TEXT)";

int Clamped(int value) { return std::clamp(value, kMinInserterValue, kMaxInserterValue); }

std::optional<std::string> Utf8Of(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return Latin1ToUtf8(*bytes);
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

TCallData DatabaseTextOf(const TCallData& call) {
  TCallData text = call;
  text.Phone = Utf8Of(call.Phone);
  text.Extension = Utf8Of(call.Extension);
  text.PinCode = Utf8Of(call.PinCode);
  text.CallType = Utf8Of(call.CallType);
  return text;
}

namespace {

constexpr std::size_t kCallFields = kCallColumns.size();
constexpr std::size_t kBlockGlobals = 7;
constexpr std::size_t kBlockCallParams = kCallFields + 1;
enum : std::int64_t { kChargeExtension = 1, kChargePinCode = 2, kForceExtension = 4, kForcePinCode = 8 };

}  // namespace


std::string StoreBlockSql(std::size_t calls) {
  // Parameters take the columns' own types, so a value converts (or fails)
  // exactly as in the single insert.
  std::string head =
      "execute block (G0 double precision = ?, G1 type of column EXTENSION.GROUP_NAME = ?, "
      "G2 type of column EXTENSION.NAME = ?, G3 type of column PIN_CODE.NAME = ?, "
      "G4 double precision = ?, G5 double precision = ?, G6 double precision = ?";
  std::string body;
  for (std::size_t call = 0; call < calls; ++call) {
    const std::string p = "P" + std::to_string(call) + "_";
    const std::string flags = ":F" + std::to_string(call);
    for (std::size_t field = 0; field < kCallFields; ++field) {
      head += ", " + p + std::to_string(field) + " type of column CALL." + std::string(kCallColumns[field]) + " = ?";
    }
    head += ", F" + std::to_string(call) + " integer = ?";
    const std::string ext = ":" + p + "5", pin = ":" + p + "6", charge = ":" + p + "3";
    body += "if (bin_and(" + flags + ", 4) <> 0) then execute procedure FORCE_EXTENSION " + ext +
            ", :G2, :G1, :G4, :G5, :G6, :G0;\n";
    body += "if (bin_and(" + flags + ", 8) <> 0) then execute procedure FORCE_PIN_CODE " + pin +
            ", :G3, :G1, :G4, :G5, :G6, :G0;\n";
    body += "insert into CALL (DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, PULSES, "
            "CIRCUIT, TRUNK, CALL_TYPE) values (";
    for (std::size_t field = 0; field < kCallFields; ++field) body += (field ? ", :" : ":") + p + std::to_string(field);
    body += ");\nX = 0;\n";
    body += "if (bin_and(" + flags + ", 1) <> 0) then begin execute procedure CHARGE_EXTENSION " + ext + ", " +
            charge + " returning_values :B; if (B <> 0) then X = 1; end\n";
    body += "if (bin_and(" + flags + ", 2) <> 0) then begin execute procedure CHARGE_PIN_CODE " + pin + ", " +
            charge + " returning_values :B; if (B <> 0) then X = X + 2; end\n";
    body += "R = R || X;\n";
  }
  // Its one row comes when the work is done: a refused call fails the fetch
  // and undoes the whole statement.
  return head + ")\nreturns (R varchar(" + std::to_string(calls) +
         "))\nas\ndeclare variable B smallint;\ndeclare variable X smallint;\nbegin\nR = '';\n" + body +
         "suspend;\nend";
}

void BindCallParams(db::TStatement& insert, const TCallData& call) {
  insert.Set("DATETIME", call.DateTime)
      .Set("DURATION", call.Duration)
      .Set("TEL_NUMBER", call.Phone)
      .Set("RAW_CHARGE", call.RawCharge)
      .Set("VAT", call.Vat)
      .Set("EXT_CODE", call.Extension)
      .Set("PIN_CODE", call.PinCode)
      .Set("PULSES", call.Pulses)
      .Set("CIRCUIT", call.Circuit)
      .Set("TRUNK", call.Trunk)
      .Set("CALL_TYPE", call.CallType);
}

// No control characters (bytes below 0x20, and 0x7F).
bool PlainCode(const std::optional<std::string>& code) {
  if (!code) return true;
  return std::none_of(code->begin(), code->end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void ForceCode(db::TStatement& procedure, const std::optional<std::string>& code,
               std::string_view group, std::string_view name, double moneyLimit) {
  if (!code || code->empty()) return;
  procedure.Set("ACODE", *code);
  if (name.empty()) {
    procedure.SetNull("ANAME");
  } else {
    procedure.Set("ANAME", name);
  }
  procedure.Set("AGROUP", group)
      .Set("AMONEY_LEFT", kNewCodeMoneyLeft)
      .Set("AMONEY_LIMIT", moneyLimit)
      .Set("ARESET_INTERVAL", kNewCodeResetInterval)
      .Set("ALAST_RESET", common::Now());
  procedure.Execute();
  procedure.Close();
}

void StoreCapturePosition(db::TTransaction& transaction, const TDayFilePosition& position) {
  const auto offset = static_cast<std::int64_t>(position.offset);
  db::TStatement store(transaction, kStoreCapturePositionSql);
  store.Set("DAY_FILE", position.file).Set("FILE_OFFSET", offset).Execute();
  if (store.RowsAffected() == 0) {
    db::TStatement add(transaction, kAddCapturePositionSql);
    add.Set("DAY_FILE", position.file).Set("FILE_OFFSET", offset).Execute();
  }
}

std::optional<TDayFilePosition> LoadCapturePosition(db::TTransaction& transaction) {
  db::TStatement load(transaction, kLoadCapturePositionSql);
  load.Execute();
  std::optional<TDayFilePosition> position;
  if (load.Fetch()) {
    position = TDayFilePosition{db::AsString(load.Field(0)),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(
                                    0, db::AsInteger(load.Field(1)).value_or(0)))};
  }
  load.Close();
  return position;
}

TInserterSettings ReadInserterSettings(runtime::TDBIniFile& store) {
  TInserterSettings settings;
  settings.extensionCharging = store.ReadInteger("Inserter", "extension_charging", 1);
  settings.codeCharging = store.ReadBool("Inserter", "code_charging", true);
  settings.maxRecordCount = store.ReadInteger("Inserter", "max_record_count", 5);
  settings.maxInterval = store.ReadInteger("Inserter", "max_interval", 5);
  settings.vatPerMille = store.ReadInteger("Prices", "vat", tariff::kDefaultVatPerMille);
  return settings;
}

void WriteInserterSettings(runtime::TDBIniFile& store, const TInserterSettings& settings) {
  store.WriteInteger("Inserter", "extension_charging", settings.extensionCharging);
  store.WriteBool("Inserter", "code_charging", settings.codeCharging);
  store.WriteInteger("Inserter", "max_record_count", settings.maxRecordCount);
  store.WriteInteger("Inserter", "max_interval", settings.maxInterval);
}

// The buffer lock. A flush run by another thread holds it while it waits for
// the main thread to do the database work; if the main thread simply blocked
// on the lock meanwhile, neither would ever go on. So the main thread takes it
// by waiting for either the lock or a flush that waits for it, and serves the
// flush's request (RunPendingInMain) until the lock is free. Other threads
// lock plainly: they never do work the flush waits for.
class TIDM::TBufferLock {
 public:
  void lock() {
    if (!runtime::IsMainThread()) {
      mutex_.lock();
      return;
    }
    for (;;) {
      std::uint64_t seen = 0;
      {
        std::lock_guard state(stateMutex_);
        seen = releases_;
      }
      if (mutex_.try_lock()) return;
      bool serve = false;
      {
        std::unique_lock state(stateMutex_);
        stateChanged_.wait(state, [&] { return flushWaits_ > 0 || releases_ != seen; });
        serve = flushWaits_ > 0;
      }
      if (serve) {
        runtime::RunPendingInMain();
        // The flush's request may not be queued yet, or it ran and the flush
        // is about to let go: either lasts only moments.
        std::this_thread::yield();
      }
    }
  }

  bool try_lock() { return mutex_.try_lock(); }

  void unlock() {
    mutex_.unlock();
    {
      std::lock_guard state(stateMutex_);
      ++releases_;
    }
    stateChanged_.notify_all();
  }

  // Runs work on the main thread and waits for it; called with the lock held.
  // Returns false when there is no executor to run it (work did not run).
  bool RunOnMain(const std::function<void()>& work) {
    if (runtime::IsMainThread()) {
      work();
      return true;
    }
    {
      std::lock_guard state(stateMutex_);
      ++flushWaits_;
    }
    stateChanged_.notify_all();
    const bool ran = runtime::RunInMain(true, work);
    {
      std::lock_guard state(stateMutex_);
      --flushWaits_;
    }
    return ran;
  }

 private:
  std::mutex mutex_;  // the lock itself
  // Guards releases_ and flushWaits_, which tell a main thread waiting for the
  // lock that it was released or that a flush waits for the main thread.
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  std::uint64_t releases_ = 0;
  int flushWaits_ = 0;
};

// Shared with the scheduled "flush_calls" callbacks, which may run while the
// inserter goes away: they find owner null and do nothing.
struct TIDM::TShared {
  TBufferLock lock;
  TIDM* owner = nullptr;  // guarded by lock
  // Wakes an Append waiting for the database when a try succeeds or the
  // program stops; waited on with lock.
  std::condition_variable_any resumed;
};

namespace {

std::string WithCount(std::string_view text, std::size_t count) { return std::string(text) + std::to_string(count); }

}  // namespace

TIDM::TIDM(TInserterLinks links)
    : links_(std::move(links)),
      shared_(std::make_shared<TShared>()),
      dbInsert_(links_.mainDatabase.Params()),
      tranInsert_(dbInsert_, db::kReadCommitted, false),
      forceExtension_(tranInsert_, kForceExtensionSql),
      forcePinCode_(tranInsert_, kForcePinCodeSql),
      insert_(tranInsert_, kInsertCallSql),
      chargeExtension_(tranInsert_, kChargeExtensionSql),
      chargePinCode_(tranInsert_, kChargePinCodeSql),
      invalidLog_((std::filesystem::path(links_.dumpFolder) / "invalid.txt").string(), true) {
  manager_ = std::make_unique<tariff::TTariffManager>(LoadTariffScript());
  TInserterSettings settings;
  if (links_.settings) settings = ReadInserterSettings(*links_.settings);
  extensionCharging_.store(settings.extensionCharging);
  codeCharging_.store(settings.codeCharging);
  vatPerMille_.store(settings.vatPerMille);
  {
    std::lock_guard lock(shared_->lock);
    shared_->owner = this;
  }
  SetCapacity(settings.maxRecordCount);
  SetInterval(settings.maxInterval);
}

TIDM::~TIDM() {
  stopping_.store(true);
  links_.scheduler.Cancel(kFlushCallsEvent);
  {
    std::lock_guard lock(shared_->lock);
    try {
      FlushLocked();
    } catch (const std::exception& error) {
      links_.messages.UnexpectedCondition(error.what());
    }
    const std::size_t left = count_ + abandonedCount_;
    if (left > 0 && links_.capturePosition) {
      // The scan place was never stored past them: the next start's recovery
      // reads them from the day file.
      links_.messages.LiveLog(WithCount(kCallsLeftInDayFileText, left));
    } else if (count_ > 0) {
      // No day file of ours to come back to: keep their call strings.
      for (std::size_t i = 0; i < count_; ++i) LogInvalidCall(pending_[i]);
    }
    shared_->owner = nullptr;
  }
  try {
    WriteSettings();
  } catch (const db::TDbError& error) {
    // A database that is away keeps the settings it had.
    links_.messages.LiveLog(std::string(kDatabaseErrorText) + "\n" + error.what());
  } catch (const std::exception& error) {
    links_.messages.UnexpectedCondition(error.what());
  }
}

void TIDM::Append(const TCallData& call) { AppendAt(call, std::nullopt); }

void TIDM::AppendAt(const TCallData& call, const std::optional<TDayFilePosition>& next) {
  std::unique_lock lock(shared_->lock);
  // While the database is away a full buffer holds the processor here, and
  // this thread tries again when the next try is due (the scheduler may have
  // none to run for it: the tool's).
  while (unavailable_ && count_ >= capacity_ && !abandoned_) {
    if (stopping_.load()) {
      abandoned_ = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextRetry_) {
      FlushLocked();
      continue;
    }
    const auto slice = std::min<std::chrono::steady_clock::duration>(nextRetry_ - now,
                                                                      std::chrono::milliseconds(200));
    shared_->resumed.wait_for(lock, slice);
  }
  if (abandoned_) {
    // Left in the day file, behind the stored scan place, for the next
    // start; without a day file of ours its call string is kept instead.
    if (links_.capturePosition) {
      ++abandonedCount_;
    } else {
      LogInvalidCall(call);
    }
    return;
  }
  // The scan place moves only once the call is held: a batch committed
  // meanwhile must not cover a call it does not contain.
  if (next) scanned_ = next;
  if (count_ >= std::max(capacity_, kBacklogCalls)) {
    links_.messages.UnexpectedCondition(kBufferFullText);
    LogInvalidCall(call);
    return;
  }
  if (count_ == pending_.size()) pending_.resize(count_ + 1);
  TCallData& slot = pending_[count_];
  slot.Assign(call);
  manager_->Price(slot, vatPerMille_.load());
  ++count_;
  if (unavailable_) {
    // The next try is scheduled already; a full buffer waits for it.
    return;
  }
  if (count_ >= capacity_) {
    // While more calls wait behind this one (a backlog after an outage, a
    // burst, a re-import) they gather into larger batches, each one commit;
    // a short delay still writes the last of them at once.
    if (!backlog_.load() || count_ >= kBacklogCalls) {
      FlushLocked();
    } else if (count_ == capacity_) {
      links_.scheduler.ScheduleIn(kFlushCallsEvent, kBacklogFlushMs, [shared = shared_] {
        std::lock_guard flushLock(shared->lock);
        if (shared->owner) shared->owner->FlushLocked();
      });
    }
  } else if (count_ == 1) {
    links_.scheduler.ScheduleIn(kFlushCallsEvent, std::int64_t{interval_.load()} * 1000,
                                [shared = shared_] {
                                  std::lock_guard flushLock(shared->lock);
                                  if (shared->owner) shared->owner->FlushLocked();
                                });
  }
}

void TIDM::Scanned(const TDayFilePosition& next) {
  // Kept for the next batch; noise alone never costs a transaction.
  std::lock_guard lock(shared_->lock);
  scanned_ = next;
}

void TIDM::Flush() {
  std::lock_guard lock(shared_->lock);
  FlushLocked();
}

void TIDM::StopWaiting() {
  stopping_.store(true);
  shared_->resumed.notify_all();
}

bool TIDM::DatabaseUnavailable() const {
  std::lock_guard lock(shared_->lock);
  return unavailable_;
}

void TIDM::FlushLocked() {
  if (abandoned_) return;
  const std::size_t count = count_;
  const bool positionMoved = links_.capturePosition && scanned_ && scanned_ != committed_;
  if (count == 0 && !positionMoved) return;
  // Whatever happens, a batch is never written twice; it is kept only when
  // the database was not there to take it.
  TBatchResult result = TBatchResult::kWritten;
  struct TReset {
    std::size_t& count;
    const TBatchResult& result;
    ~TReset() {
      if (result != TBatchResult::kPostponed) count = 0;
    }
  } reset{count_, result};
  const auto work = [this, count, &result] { result = WriteBatch(count); };
  if (!shared_->lock.RunOnMain(work)) work();
  if (result == TBatchResult::kPostponed) {
    ScheduleRetry();
  } else if (unavailable_) {
    Resumed(count);
  }
}

TIDM::TBatchResult TIDM::WriteBatch(std::size_t count) {
  std::vector<bool> stored(count, false);
  // Calls the database refused on their own merits; reported once the batch
  // is settled, so a batch tried again does not report them twice.
  std::vector<std::pair<std::size_t, std::string>> refused;
  bool started = false;
  bool committing = false;
  try {
    tranInsert_.Start();
    started = true;
    const auto storeOne = [&](std::size_t i) {
      std::string error;
      stored[i] = StoreCall(pending_[i], error);
      if (!error.empty()) refused.emplace_back(i, std::move(error));
    };
    for (std::size_t i = 0; i < count;) {
      if (count - i < kStoreBlockCalls) {
        storeOne(i++);
      } else if (StoreBlock(i)) {
        std::fill_n(stored.begin() + static_cast<std::ptrdiff_t>(i), kStoreBlockCalls, true);
        i += kStoreBlockCalls;
      } else {
        // A call of the block was refused: each on its own finds which.
        for (const std::size_t end = i + kStoreBlockCalls; i < end; ++i) storeOne(i);
      }
    }
    // The scan place goes with the calls it covers: after a crash the day
    // files are finished from exactly there, so no call is lost or stored
    // twice.
    std::optional<TDayFilePosition> position;
    if (links_.capturePosition && scanned_ && scanned_ != committed_) position = scanned_;
    if (position) StorePosition(*position);
    committing = true;
    tranInsert_.Commit();
    if (position) committed_ = position;
  } catch (const db::TDbError& error) {
    try {
      if (tranInsert_.IsActive()) tranInsert_.Rollback();
    } catch (const db::TDbError&) {
    }
    // A transaction that cannot start or commit is never a call's fault (a
    // server going down refuses logins, for one): like a database that is
    // away, nothing of the batch reached it, and it stays pending for the
    // next try.
    if (error.IsTransient() || !started || committing) {
      Postpone(error);
      return TBatchResult::kPostponed;
    }
    // Not the database's absence: the calls that failed on their own go to
    // "invalid.txt" with their errors; the others follow them.
    links_.messages.LiveLog(std::string(kDatabaseErrorText) + "\n" + error.what());
    for (const auto& [index, message] : refused) ReportRefusal(pending_[index], message);
    for (std::size_t i = 0; i < count; ++i) {
      if (stored[i]) LogInvalidCall(pending_[i]);
    }
    return TBatchResult::kWritten;
  }
  for (const auto& [index, message] : refused) ReportRefusal(pending_[index], message);
  stored_.fetch_add(std::count(stored.begin(), stored.end(), true));
  if (links_.committed) {
    std::vector<TCallData> committed;
    committed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (stored[i]) committed.push_back(pending_[i]);
    }
    if (!committed.empty()) links_.committed->CallsCommitted(std::move(committed));
  }
  return TBatchResult::kWritten;
}

void TIDM::Postpone(const db::TDbError& error) {
  if (!unavailable_) {
    unavailable_ = true;
    retryDelayMs_ = kFirstRetryMs;
    links_.messages.LiveLog(std::string(kDatabaseUnavailableText) + "\n" + error.what() + "\n" +
                            std::string(kCallsKeptText));
  } else {
    retryDelayMs_ = std::min(retryDelayMs_ * 2, kLastRetryMs);
  }
  nextRetry_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryDelayMs_);
}

void TIDM::ScheduleRetry() {
  if (stopping_.load()) return;
  links_.scheduler.ScheduleIn(kFlushCallsEvent, retryDelayMs_, [shared = shared_] {
    std::lock_guard flushLock(shared->lock);
    if (shared->owner) shared->owner->FlushLocked();
  });
}

void TIDM::Resumed(std::size_t count) {
  unavailable_ = false;
  retryDelayMs_ = kFirstRetryMs;
  links_.messages.LiveLog(WithCount(kDatabaseBackText, count));
  shared_->resumed.notify_all();
}

void TIDM::StorePosition(const TDayFilePosition& position) {
  try {
    StoreCapturePosition(tranInsert_, position);
    positionFailing_ = false;
  } catch (const db::TDbError& error) {
    // A database that went away takes the whole batch with it.
    if (error.IsTransient()) throw;
    // The calls are stored all the same; only a crash before the next
    // successful store could bring some of them twice.
    if (!positionFailing_) {
      links_.messages.LiveLog(std::string(kDatabaseErrorText) + "\n" + error.what());
      positionFailing_ = true;
    }
  }
}

bool TIDM::StoreCall(const TCallData& pending, std::string& refusal) {
  bool inserted = false;
  try {
    const TCallData call = DatabaseTextOf(pending);
    // A code with a control character is never charged: exhausted, it would
    // be blocked by a command whose line it could break. The call keeps it,
    // so it is registered (the call refers to it), but with no money limit,
    // which keeps it out of blocking and unblocking for good.
    const bool plainExtension = PlainCode(call.Extension);
    const bool plainPinCode = PlainCode(call.PinCode);
    ForceCode(forceExtension_, call.Extension, kNewCodeGroup, kNonameExtension,
              plainExtension ? kNewCodeMoneyLimit : 0);
    ForceCode(forcePinCode_, call.PinCode, kNewCodeGroup, kNonamePinCode, plainPinCode ? kNewCodeMoneyLimit : 0);
    BindCallParams(insert_, call);
    insert_.Execute();
    inserted = true;
    if (call.RawCharge) {
      const std::string extension = call.Extension.value_or("");
      const std::string pinCode = call.PinCode.value_or("");
      const int mode = extensionCharging_.load();
      if (plainExtension && !extension.empty() && (mode == 2 || (mode == 1 && pinCode.empty()))) {
        chargeExtension_.Set("ACODE", extension).Set("AAMOUNT", *call.RawCharge).Execute();
        const bool block = db::AsInteger(chargeExtension_.Field("RBLOCK")).value_or(0) != 0;
        if (block && links_.blocker && links_.blocker->ExtensionBlockingOn()) {
          links_.blocker->BlockExtension(extension);
        }
      }
      if (plainPinCode && !pinCode.empty() && codeCharging_.load()) {
        chargePinCode_.Set("ACODE", pinCode).Set("AAMOUNT", *call.RawCharge).Execute();
        const bool block = db::AsInteger(chargePinCode_.Field("RBLOCK")).value_or(0) != 0;
        if (block && links_.blocker && links_.blocker->CodeBlockingOn()) {
          links_.blocker->BlockPinCode(pinCode, false);
        }
      }
    }
    return true;
  } catch (const db::TDbError& error) {
    // Not there to take it: the caller keeps the whole batch.
    if (error.IsTransient()) throw;
    refusal = error.what();
    return false;
  } catch (const std::exception& error) {
    // Not the database's refusal (limit management failing, for one): reported,
    // and the rest of the batch is still written. A call not yet inserted
    // keeps its call string.
    links_.messages.UnexpectedCondition(error.what());
    if (!inserted) LogInvalidCall(pending);
    return inserted;
  }
}

bool TIDM::StoreBlock(std::size_t first) {
  // Codes with control characters take the single path, which keeps them
  // out of charging and blocking.
  for (std::size_t i = 0; i < kStoreBlockCalls; ++i) {
    if (!PlainCode(pending_[first + i].Extension) || !PlainCode(pending_[first + i].PinCode)) return false;
  }
  if (!storeBlock_) {
    storeBlock_ = std::make_unique<db::TStatement>(tranInsert_, StoreBlockSql(kStoreBlockCalls),
                                                   kBlockGlobals + kStoreBlockCalls * kBlockCallParams);
  }
  db::TStatement& block = *storeBlock_;
  block.SetAt(0, common::Now())
      .SetAt(1, std::string(kNewCodeGroup))
      .SetAt(2, std::string(kNonameExtension))
      .SetAt(3, std::string(kNonamePinCode))
      .SetAt(4, kNewCodeMoneyLeft)
      .SetAt(5, kNewCodeMoneyLimit)
      .SetAt(6, kNewCodeResetInterval);
  const int mode = extensionCharging_.load();
  const bool codeCharging = codeCharging_.load();
  std::vector<TCallData> calls;
  calls.reserve(kStoreBlockCalls);
  for (std::size_t i = 0; i < kStoreBlockCalls; ++i) {
    const TCallData call = DatabaseTextOf(pending_[first + i]);
    const std::string extension = call.Extension.value_or("");
    const std::string pinCode = call.PinCode.value_or("");
    // The same choices as StoreCall makes for one call.
    std::int64_t flags = 0;
    if (!extension.empty()) flags |= kForceExtension;
    if (!pinCode.empty()) flags |= kForcePinCode;
    if (call.RawCharge) {
      if (!extension.empty() && (mode == 2 || (mode == 1 && pinCode.empty()))) flags |= kChargeExtension;
      if (!pinCode.empty() && codeCharging) flags |= kChargePinCode;
    }
    const std::size_t at = kBlockGlobals + i * kBlockCallParams;
    const auto values = CallFieldValues(call);
    for (std::size_t field = 0; field < kCallFields; ++field) block.SetAt(at + field, values[field]);
    block.SetAt(at + kCallFields, flags);
    calls.push_back(call);
  }
  std::string ran;
  try {
    block.Execute();
    if (!block.Fetch()) throw db::TDbError("The call block returned no row.");
    ran = db::AsString(block.Field(0));
    block.Close();
  } catch (const db::TDbError& error) {
    if (error.IsTransient()) throw;
    return false;
  }
  if (!links_.blocker) return true;
  // One digit per call; asked in call order, as the single path asks.
  for (std::size_t i = 0; i < ran.size() && i < calls.size(); ++i) {
    const int limits = ran[i] - '0';
    try {
      if ((limits & 1) && links_.blocker->ExtensionBlockingOn()) links_.blocker->BlockExtension(*calls[i].Extension);
      if ((limits & 2) && links_.blocker->CodeBlockingOn()) links_.blocker->BlockPinCode(*calls[i].PinCode, false);
    } catch (const std::exception& error) {
      // Limit management failing: reported; the call is stored all the same.
      links_.messages.UnexpectedCondition(error.what());
    }
  }
  return true;
}

void TIDM::ReportRefusal(const TCallData& call, const std::string& error) {
  links_.messages.LiveLog(std::string(kDatabaseErrorText) + "\n" + error + "\n" + call.RawString);
  LogInvalidCall(call);
}

void TIDM::LogInvalidCall(const TCallData& call) {
  // The call string carries its own line end.
  invalidLog_.Write(call.RawString, false);
}

void TIDM::SetCapacity(int count) {
  std::lock_guard lock(shared_->lock);
  FlushLocked();
  capacity_ = static_cast<std::size_t>(Clamped(count));
  // Calls kept while the database is away are never dropped by a smaller buffer.
  pending_.resize(std::max(capacity_, count_));
}

void TIDM::SetInterval(int seconds) {
  interval_.store(Clamped(seconds));
  Flush();
}

int TIDM::Capacity() const {
  std::lock_guard lock(shared_->lock);
  return static_cast<int>(capacity_);
}

int TIDM::PendingCount() const {
  std::lock_guard lock(shared_->lock);
  return static_cast<int>(count_);
}

TInserterSettings TIDM::Settings() const {
  return {extensionCharging_.load(), codeCharging_.load(), Capacity(), interval_.load(),
          vatPerMille_.load()};
}

void TIDM::WriteSettings() {
  if (links_.settings) WriteInserterSettings(*links_.settings, Settings());
}

std::string TIDM::LoadTariffScript() {
  db::TTransaction transaction(links_.mainDatabase, db::kReadCommitted);
  db::TStatement load(transaction, kLoadTariffScriptSql);
  load.Execute();
  std::string script;
  if (load.Fetch()) script = db::AsString(load.Field(0));
  load.Close();
  transaction.Commit();
  return script;
}

void TIDM::UseTariffScript(std::string_view script) {
  auto manager = std::make_unique<tariff::TTariffManager>(script);
  // Swapped under the lock so that no call is priced by a manager going away.
  std::lock_guard lock(shared_->lock);
  manager_.swap(manager);
}

void TIDM::ApplyTariffScript(std::string_view script) {
  auto manager = std::make_unique<tariff::TTariffManager>(script);
  const std::string canonical = manager->CanonicalText();
  {
    std::lock_guard lock(shared_->lock);
    manager_.swap(manager);
  }
  db::TTransaction transaction(links_.mainDatabase, db::kReadCommitted);
  db::TStatement save(transaction, kSaveTariffScriptSql);
  save.Set("TEXT", canonical).Execute();
  if (save.RowsAffected() == 0) {
    db::TStatement add(transaction, kAddTariffScriptSql);
    add.Set("TEXT", canonical).Execute();
  }
  transaction.Commit();
}

}  // namespace calls
