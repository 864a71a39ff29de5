/*
 * Creates, imports and lists call archives, and runs the automatic archive. Each operation first
 * passes RefuseWhenBusy; BeginOperation then marks the program busy and may pause the receivers.
 * The work itself is posted to the main thread as Build or DoImport and closes with EndOperation,
 * which resumes receivers, applies any pending next-archive time and drops op_. Build writes the
 * file and verifies it on a worker thread while deleting the same calls in one snapshot
 * transaction. DoImport checks a file against the ARCHIVE table and reinserts its calls over a
 * separate bulk connection. The alive_ flag turns posted and scheduled callbacks into no-ops after
 * destruction.
 */
#include "archive/ADM.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <utility>

#include "archive/ArchiveFile.h"
#include "archive/CallBatchInsert.h"
#include "archive/CallSweeper.h"
#include "reports/CallsReport.h"
#include "calls/CallStreamLinks.h"
#include "calls/Inserter.h"
#include "common/Clock.h"
#include "runtime/BusySections.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "runtime/SchedulerThread.h"

namespace archive {

namespace fs = std::filesystem;

namespace {

// One snapshot for count, read and delete: a call that arrives meanwhile is
// neither archived nor deleted, and a concurrent change of an archived row
// fails the operation at once instead of waiting. Without the transaction's
// undo log, a failed build or import of a million calls rolls back at once
// (the rows it changed become garbage) instead of undoing row by row.
db::TTransactionParams ArchiveTransaction() {
  db::TTransactionParams params{db::TTransactionParams::TIsolation::kSnapshot, false, false, false};
  params.noAutoUndo = true;
  return params;
}
db::TTransactionParams ImportTransaction() {
  db::TTransactionParams params = db::kReadCommitted;
  params.noAutoUndo = true;
  return params;
}

// An import and the sweep run on a connection of their own, opened for the
// work, with a larger page cache than the engine gives each connection (256
// pages): they keep the index pages they touch in memory. The memory goes
// back when the work ends. (A build stays on the main connection, whose
// temporary tables its filters may read.)
constexpr int kBulkPageBuffers = 8192;  // 64 MB of 8 KB pages

db::TConnectParams BulkParams(const db::TDatabase& main) {
  db::TConnectParams params = main.Params();
  // Only the page cache differs from the main connection's parameters.
  params.pageBuffers = kBulkPageBuffers;
  return params;
}


// std::to_chars without a format gives the shortest text that reads back to the same double, with
// a '.' whatever the locale, so the SQL bounds match the stored times exactly; 45000.5 becomes
// "45000.5".
std::string Number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// lines holds the statement head of exactly intervalIndex entries; the resize adds the interval
// slot and one line per filter. Each non-empty condition becomes "and (condition)", and an empty
// one leaves an empty line. For counting, the head "select count(*) from CALL", "where DATETIME
// between" is followed by "<from> and <to>".
std::string JoinLines(std::vector<std::string> lines, std::size_t intervalIndex,
                      std::string_view intervalText, const TArchiveFilters& filters) {
  lines.resize(intervalIndex + 1 + kFilterCount);
  lines[intervalIndex] = std::string(intervalText);
  for (int i = 0; i < kFilterCount; ++i) {
    const std::string& condition = filters[i].condition;
    lines[intervalIndex + 1 + i] = condition.empty() ? std::string() : "and (" + condition + ")";
  }
  std::string sql;
  for (const std::string& line : lines) {
    sql += line;
    sql += '\n';
  }
  return sql;
}

// A null column becomes no value rather than an empty string.
std::optional<std::string> Text(const db::TValue& value) {
  if (db::IsNull(value)) return std::nullopt;
  return db::AsString(value);
}

// The position of a column of the statement's result, by name.
int FieldIndex(const db::TStatement& statement, std::string_view name) {
  for (int i = 0; i < statement.FieldCount(); ++i) {
    if (statement.FieldName(i) == name) return i;
  }
  throw std::invalid_argument("The statement has no field " + std::string(name) + ".");
}

// An empty filter state is stored as null rather than as an empty string.
std::optional<std::string> NonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Flushes the file and its folder entry to the disk.
bool SyncToDisk(const std::string& path) {
  // Both the file and its folder are synced, since a new file's directory entry is only on disk
  // once the folder is flushed. A failed open or fsync of either gives false.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool fileSynced = ::fsync(fd) == 0;
  ::close(fd);
  std::string folder = fs::path(path).parent_path().string();
  // A bare file name has no parent path, so the current folder is the one synced.
  if (folder.empty()) folder = ".";
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool folderSynced = ::fsync(dirFd) == 0;
  ::close(dirFd);
  return fileSynced && folderSynced;
}

// Moves an existing file out of the way: name -> name.old, an older .old
// first to .old.old, and so on. Records each rename (from, to) in order.
bool FreeName(const std::string& name, std::vector<std::pair<std::string, std::string>>& renames) {
  std::error_code error;
  if (!fs::exists(name, error)) return true;
  const std::string older = name + ".old";
  if (!FreeName(older, renames)) return false;
  fs::rename(name, older, error);
  if (error) return false;
  renames.emplace_back(name, older);
  return true;
}

// Undone newest first, so each file goes back to a name the previous undo has just freed. Every
// rename is tried even after a failure; the list is cleared, so a second call does nothing.
bool UndoRenames(std::vector<std::pair<std::string, std::string>>& renames) {
  bool ok = true;
  for (auto it = renames.rbegin(); it != renames.rend(); ++it) {
    std::error_code error;
    fs::rename(it->second, it->first, error);
    if (error) ok = false;
  }
  renames.clear();
  return ok;
}

// A database error gets the standard database-error heading on a line of its own before the
// engine's message; any other error shows its own text only.
std::string DbErrorText(const std::exception& error) {
  if (dynamic_cast<const db::TDbError*>(&error)) {
    return std::string(calls::kDatabaseErrorText) + "\r\n" + error.what();
  }
  return error.what();
}

}  // namespace

// ---------------------------------------------------------------- free functions

std::string IntervalText(common::TDateTime from, common::TDateTime to) {
  // Two plain numbers joined to follow "between" in the generated SQL.
  return Number(from) + " and " + Number(to);
}

std::string IntervalTextForNames(common::TDateTime from, common::TDateTime to) {
  // Colons become dashes so the text can sit in a file name; the two ends are joined by " -- ".
  auto form = [](common::TDateTime value) {
    std::string text = common::FormatDateTime(value);
    for (char& c : text) {
      if (c == ':') c = '-';
    }
    return text;
  };
  return form(from) + " -- " + form(to);
}

std::string DefaultArchiveName(const std::string& folder, std::string_view comment) {
  std::string name(comment);
  for (char& c : name) {
    // Control characters and the characters not allowed in file names on common systems become
    // '_', and the archive extension is appended.
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  return (fs::path(folder) / (name + "." + std::string(kArchiveExtension))).string();
}

std::string CountCallsSql(std::string_view intervalText, const TArchiveFilters& filters) {
  return JoinLines({"select count(*) from CALL", "where DATETIME between"}, 2, intervalText, filters);
}

std::string ReadCallsSql(std::string_view intervalText, const TArchiveFilters& filters) {
  // The eighteen head entries put the interval at index 18; the column list is what TCallRowReader
  // and the FieldIndex lookups read.
  return JoinLines({"select", "DATETIME,", "DURATION,", "TEL_NUMBER,", "RAW_CHARGE,", "VAT,", "EXT_CODE,",
                    "EXT_NAME,", "EXT_GROUP,", "PIN_CODE,", "PIN_NAME,", "PIN_GROUP,", "PULSES,", "CIRCUIT,",
                    "TRUNK,", "CALL_TYPE", "from CALL", "where DATETIME between"},
                   18, intervalText, filters);
}

std::string DeleteCallsSql(std::string_view intervalText, const TArchiveFilters& filters) {
  return JoinLines({"delete from CALL", "where DATETIME between"}, 2, intervalText, filters);
}

common::TDateTime DefaultNextArchive(common::TDateTime now) {
  // Five o'clock today if that is still ahead, else five o'clock tomorrow: at 03:00 the result is
  // today 05:00, at 06:00 it is tomorrow 05:00.
  const common::TDateTime today = common::DateOf(now) + 5.0 / 24;
  return today > now ? today : today + 1;
}

void TSchedulerThreadEvents::Schedule(std::string_view name, common::TDateTime due,
                                      std::function<void()> callback) {
  scheduler_.Schedule(name, due, std::move(callback));
}

void TSchedulerThreadEvents::Cancel(std::string_view name) { scheduler_.Cancel(name); }

// ---------------------------------------------------------------- TADM

namespace {

// Used by Build for every new archive, and by DoImport in the reporter role, where the row is made
// from the file's header.
const char* const kRecordSql =
    "insert into ARCHIVE (CREATED, COMMENT, CHECKSUM, IMPORTED, FILE_SIZE, FROM_DATE, TO_DATE,\n"
    "FILTER_EXTENSION, FILTER_PIN_CODE, FILTER_TEL_PREFIX, FILTER_CHARGE, FILTER_DURATION,\n"
    "FILTER_PULSES, FILTER_CALL_TYPE, FILTER_CIRCUIT, FILTER_TRUNK, CALL_COUNT, DURATION,\n"
    "RAW_CHARGE, VAT, PULSES, SHA256)\n"
    "values (:CREATED, :COMMENT, :CHECKSUM, :IMPORTED, :FILE_SIZE, :FROM_DATE, :TO_DATE,\n"
    ":FILTER_EXTENSION, :FILTER_PIN_CODE, :FILTER_TEL_PREFIX, :FILTER_CHARGE, :FILTER_DURATION,\n"
    ":FILTER_PULSES, :FILTER_CALL_TYPE, :FILTER_CIRCUIT, :FILTER_TRUNK, :CALL_COUNT, :DURATION,\n"
    ":RAW_CHARGE, :VAT, :PULSES, :SHA256)";
const char* const kMarkSql = "update ARCHIVE\nset IMPORTED = :NOW\nwhere CHECKSUM = :CHECKSUM";
// The column order here is the Field(0) to Field(6) order Validate reads.
const char* const kFindSql =
    "select IMPORTED, CALL_COUNT, DURATION, RAW_CHARGE, VAT, PULSES, SHA256\n"
    "from ARCHIVE where CHECKSUM = :CHECKSUM";
// Rows reads by position: the nine filter columns take fields 7 to 15 in the order of
// kFilterColumns, and the counts start at field 16.
const char* const kRowsSql =
    "select CREATED, COMMENT, CHECKSUM, IMPORTED, FILE_SIZE, FROM_DATE, TO_DATE,\n"
    "FILTER_EXTENSION, FILTER_PIN_CODE, FILTER_TEL_PREFIX, FILTER_CALL_TYPE, FILTER_CIRCUIT,\n"
    "FILTER_TRUNK, FILTER_CHARGE, FILTER_DURATION, FILTER_PULSES, CALL_COUNT, DURATION,\n"
    "RAW_CHARGE, VAT, CHARGE, PULSES\n"
    "from ARCHIVE order by CREATED desc";

// Column of each filter, in header order.
constexpr const char* kFilterColumns[kFilterCount] = {
    "FILTER_EXTENSION", "FILTER_PIN_CODE", "FILTER_TEL_PREFIX", "FILTER_CALL_TYPE", "FILTER_CIRCUIT",
    "FILTER_TRUNK",     "FILTER_CHARGE",   "FILTER_DURATION",   "FILTER_PULSES"};

}  // namespace

// State of the running operation: made by CreateArchive or ImportFile and dropped by EndOperation.
// imported -1 means the archive row gets no import time.
struct TADM::TOperation {
  bool silent = false;
  common::TDateTime created = 0;
  common::TDateTime imported = -1;
  common::TDateTime from = 0;
  common::TDateTime to = 0;
  std::string comment;
  std::string file;
  std::string intervalText;
  TArchiveFilters filters;
  // Receiver role: the count and totals of the row whose file comes back.
  std::optional<TCallTotals> rowTotals;
};

TADM::TADM(TADMLinks links)
    : links_(std::move(links)),
      log_(std::make_unique<runtime::TLog>((fs::path(links_.logsFolder) / "archives.log").string(), true)),
      alive_(std::make_shared<bool>(true)) {
  // Without a poster of its own, work is handed to the main thread by the default poster.
  if (!links_.postToMain) links_.postToMain = calls::MainThreadPoster();
  LoadSettings();
}

TADM::~TADM() {
  *alive_ = false;
  if (links_.scheduler) links_.scheduler->Cancel(kAutoArchiveEvent);
  try {
    SaveSettings();
  } catch (const std::exception& error) {
    // A database that is away keeps the settings it had.
    links_.messages.LiveLog(std::string("Database error with message:\n") + error.what());
  }
}

bool TADM::RefuseWhenBusy(std::string_view canceledText) {
  // Refused while any busy section is open anywhere in the program, or while this object runs an
  // operation.
  if (runtime::BusyDepth() == 0 && !inOperation_) return false;
  links_.messages.LiveLog(kAnotherOperationText);
  log_->Write(std::string(canceledText) + " " + std::string(kAnotherOperationText));
  return true;
}

// Must be paired with EndOperation. paused_ records whether this call paused the receivers, so
// EndOperation resumes only what it paused.
void TADM::BeginOperation() {
  runtime::BeginBusy();
  inOperation_ = true;
  if (settings_.pauseReceiver && links_.receivers) {
    links_.receivers->PauseReceivers(true, this);
    paused_ = true;
  }
}

void TADM::EndOperation() {
  if (paused_ && links_.receivers) links_.receivers->PauseReceivers(false, this);
  paused_ = false;
  // pendingNext_ is set only by RunAutoArchive and is applied here whether the build succeeded or
  // not. The save runs later on the main thread, and only while the object is still alive.
  if (pendingNext_ > 0) {
    const common::TDateTime next = pendingNext_;
    SetNextArchive(next);
    std::weak_ptr<bool> alive = alive_;
    links_.postToMain([this, alive] {
      if (auto a = alive.lock(); a && *a) SaveSettings();
    });
  }
  // Dropping op_ invalidates the references Build and DoImport hold, so this must run after they
  // return.
  op_.reset();
  inOperation_ = false;
  runtime::EndBusy();
}

void TADM::ShowError(std::string_view text, bool silent) {
  // Silent operations, such as the automatic archive, log the error instead of opening a box that
  // waits for a person.
  if (silent) {
    links_.messages.LiveLog(text);
  } else {
    links_.questions.Error(text);
  }
}

void TADM::Step(std::string_view text) {
  // Only one step text is shown at a time; an empty text just clears it. Processing events keeps
  // the window responsive during long steps.
  if (stepToken_) links_.messages.RemoveProgress(stepToken_);
  stepToken_ = text.empty() ? 0 : links_.messages.AddProgress(text);
  if (links_.processEvents) links_.processEvents();
  if (stepHook_ && !text.empty()) stepHook_(text);
}

void TADM::Progress(std::int64_t done, std::int64_t total) {
  int percent = 0;
  // The text is replaced only at the start or when the rounded percent rises, so there are at most
  // about a hundred replacements; 512 of 1000 shows "51 %". In between, events are still processed
  // every 4096 records.
  if (total > 0) percent = static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
  if (done == 0 || percent > lastPercent_) {
    if (percentToken_) links_.messages.RemoveProgress(percentToken_);
    char text[16];
    std::snprintf(text, sizeof text, "%2d %%", percent);
    percentToken_ = links_.messages.AddProgress(done == 0 ? " 0 %" : text);
    lastPercent_ = percent;
    if (links_.processEvents) links_.processEvents();
  } else if (links_.processEvents && done % 4096 == 0) {
    links_.processEvents();
  }
}

void TADM::ClearProgress() {
  if (percentToken_) links_.messages.RemoveProgress(percentToken_);
  percentToken_ = 0;
  // Reset to -1 so the next operation's first Progress call shows its text.
  lastPercent_ = -1;
  Step({});
}

// ---------------------------------------------------------------- create

bool TADM::CreateArchive(std::string comment, bool silent, common::TDateTime from, common::TDateTime to,
                         const TArchiveFilters& filters, std::string fileName) {
  // The true result only means the build was posted; its outcome is in result_ once Build has run.
  if (RefuseWhenBusy(kCreationCanceledText)) return false;
  BeginOperation();
  op_ = std::make_unique<TOperation>();
  TOperation& op = *op_;
  op.silent = silent;
  op.created = common::Now();
  // In the reporter role the row carries its creation time as import time, and no calls are
  // deleted.
  op.imported = IsReporter() ? op.created : -1;
  // Reversed bounds are swapped, so from is never after to.
  op.from = std::min(from, to);
  op.to = std::max(from, to);
  op.comment = std::move(comment);
  op.intervalText = IntervalText(op.from, op.to);
  op.file = fileName.empty() ? DefaultArchiveName(links_.archivesFolder, op.comment) : std::move(fileName);
  op.filters = filters;

  if (!silent) {
    runtime::TFileQuestion question;
    question.title = "Enter archive name";
    question.filter = std::string(kArchiveFilter);
    question.initialFolder = links_.archivesFolder;
    question.fileName = op.file;
    question.defaultExtension = std::string(kArchiveExtension);
    const std::optional<std::string> chosen = links_.questions.SaveFile(question, op.file);
    // Cancelling the file dialog, an empty name or declining the confirmation ends the operation
    // with a failed result_ and nothing built.
    if (!chosen || chosen->empty() || !links_.questions.OkCancel(kReadyToCreateText, true)) {
      result_ = {false, op.file, 0, {}, {}};
      EndOperation();
      return false;
    }
    op.file = *chosen;
  }

  stepToken_ = 0;
  const int buildingToken = links_.messages.AddProgress("Building archive...");
  log_->Write("Building archive... " + op.intervalText + " ", false);
  std::weak_ptr<bool> alive = alive_;
  // The build runs later on the main thread. If the object is gone by then, nothing runs and the
  // progress text stays.
  links_.postToMain([this, alive, buildingToken] {
    if (auto a = alive.lock(); !a || !*a) return;
    Build();
    links_.messages.RemoveProgress(buildingToken);
    EndOperation();
  });
  return true;
}

void TADM::Build() {
  TOperation& op = *op_;
  result_ = {false, op.file, 0, {}, {}};
  std::vector<std::pair<std::string, std::string>> renames;
  // A failed chain of renames is undone at once, so the existing files keep their names.
  if (!FreeName(op.file, renames)) {
    UndoRenames(renames);
    ShowError(kUnableToRenameText, op.silent);
    log_->Write(kUnableToRenameText);
    result_.message = kUnableToRenameText;
    return;
  }

  std::unique_ptr<TArchiveWriter> writer;
  try {
    // Any failure to create the writer is reported as an invalid file name, after the renames are
    // undone.
    writer = std::make_unique<TArchiveWriter>(op.file, NewArchiveKey());
  } catch (const std::exception&) {
    UndoRenames(renames);
    const std::string text = "Invalid file name " + op.file + ".";
    log_->Write(text);
    ShowError(text, op.silent);
    result_.message = text;
    return;
  }

  bool ok = false;
  std::string identity;
  std::int64_t written = 0;
  try {
    // The main connection: the filters may read its temporary tables.
    db::TTransaction transaction(links_.database, ArchiveTransaction());
    Step("Counting calls...");
    db::TStatement count(transaction, CountCallsSql(op.intervalText, op.filters));
    count.Execute();
    const std::int64_t callCount = count.Fetch() ? db::AsInteger(count.Field(0)).value_or(0) : 0;
    count.Close();
    // Throwing here uses the normal failure path: the transaction is not committed and the empty
    // file is removed.
    if (callCount == 0) throw TArchiveError(kNothingToArchiveText);

    Step("Writing...");
    TCallTotals totals;
    reports::TDayTotalsSum dayTotals;  // taken off the report's daily totals with the delete
    TDirectoryList extensions, pinCodes;
    db::TStatement read(transaction, ReadCallsSql(op.intervalText, op.filters));
    read.Execute();
    Progress(0, callCount);
    calls::TCallData call;
    const calls::TCallRowReader callRow(read);
    const int extName = FieldIndex(read, "EXT_NAME"), extGroup = FieldIndex(read, "EXT_GROUP");
    const int pinName = FieldIndex(read, "PIN_NAME"), pinGroup = FieldIndex(read, "PIN_GROUP");
    std::string lastExtension, lastPin;
    // Comparing with the previous row's string saves an insert when consecutive calls share an
    // extension or pin code.
    while (read.Fetch()) {
      callRow.Read(read, call);
      // The raw record text is not written to the archive.
      call.RawString.clear();
      writer->AddCall(call);
      totals.Add(call);
      dayTotals.Add(call);
      if (call.Extension) {
        std::string joined = JoinDirectoryString(
            {*call.Extension, db::AsString(read.Field(extName)), db::AsString(read.Field(extGroup))});
        if (joined != lastExtension) {
          extensions.insert(joined);
          lastExtension = std::move(joined);
        }
      }
      if (call.PinCode) {
        std::string joined =
            JoinDirectoryString({*call.PinCode, db::AsString(read.Field(pinName)), db::AsString(read.Field(pinGroup))});
        if (joined != lastPin) {
          pinCodes.insert(joined);
          lastPin = std::move(joined);
        }
      }
      Progress(totals.count, callCount);
    }

    TArchiveHeader header;
    header.created = op.created;
    header.fromDate = op.from;
    header.toDate = op.to;
    header.callCount = static_cast<std::int32_t>(callCount);
    header.totalDuration = static_cast<std::int32_t>(totals.duration);
    header.totalRawCharge = totals.rawCharge;
    header.totalVat = totals.vat;
    header.totalPulses = static_cast<std::int32_t>(totals.pulses);
    for (int i = 0; i < kFilterCount; ++i) {
      header.filterStates[i] = op.filters[i].state;
      header.filterConditions[i] = op.filters[i].condition;
    }
    header.comment = op.comment;
    written = totals.count;

    // The file is finished, flushed and read back on a thread of its own
    // while the calls are deleted here: nothing of the delete shows before
    // the commit, and the commit waits for the file to be on the disk and
    // whole. (Unwinding joins the thread before the file is removed.)
    Step("Flushing...");
    std::future<std::pair<TArchiveSummary, std::string>> finished =
        std::async(std::launch::async, [this, &writer, &op, header, &extensions, &pinCodes, &totals, written,
                                        callCount] {
          // The worker captures writer, op, the directory lists and totals by reference. finished
          // is declared after them, so its destructor, which waits for the std::async task, runs
          // before they are destroyed.
          const TArchiveHeader final = writer->Finish(header, extensions, pinCodes);
          if (fileWritten_) fileWritten_(op.file);
          if (!SyncToDisk(op.file)) throw TArchiveError(kValidateFailedText);
          const TArchiveSummary summary = CheckArchive(op.file);
          // The file counts as whole only if as many calls were written as counted, the totals and
          // header read back equal those written, and the file is not empty.
          if (written != callCount || !(summary.totals == totals) || !(summary.header == final) ||
              summary.fileSize < 1) {
            throw TArchiveError(kValidateFailedText);
          }
          // The identity samples the file; the digest covers every byte, so
          // the receiver can tell the file it gets back is this one.
          const std::string sha256 = ArchiveSha256(op.file);
          if (sha256.empty()) throw TArchiveError(kValidateFailedText);
          return std::pair(summary, sha256);
        });

    if (!IsReporter()) {
      Step("Deleting from database...");
      // The per-row trigger is suspended for the delete; dayTotals then takes the archived calls
      // off in one write.
      reports::SuspendDayTotalsTrigger(transaction);
      db::TStatement remove(transaction, DeleteCallsSql(op.intervalText, op.filters));
      remove.Execute();
      // The snapshot makes the delete see the same rows as the read, so any other count means the
      // file and the database disagree, and the build fails.
      if (remove.RowsAffected() != written) throw TArchiveError(kValidateFailedText);
      dayTotals.Write(transaction, true);
    }

    Step("Verifying...");
    // get waits for the file and rethrows a worker exception, which reaches the catch below before
    // anything is committed.
    const auto [summary, sha256] = finished.get();
    identity = summary.identity;

    db::TStatement record(transaction, kRecordSql);
    record.Set("CREATED", op.created)
        .Set("COMMENT", op.comment)
        .Set("CHECKSUM", identity)
        .Set("FILE_SIZE", static_cast<std::int64_t>(summary.fileSize))
        .Set("FROM_DATE", op.from)
        .Set("TO_DATE", op.to)
        .Set("CALL_COUNT", callCount)
        .Set("DURATION", totals.duration)
        .Set("RAW_CHARGE", FromFixed4(totals.rawCharge))
        .Set("VAT", FromFixed4(totals.vat))
        .Set("PULSES", totals.pulses)
        .Set("SHA256", sha256);
    if (op.imported >= 0) {
      record.Set("IMPORTED", op.imported);
    } else {
      // A null import time marks a row whose file may come back once (see Validate).
      record.SetNull("IMPORTED");
    }
    for (int i = 0; i < kFilterCount; ++i) record.Set(kFilterColumns[i], NonEmpty(op.filters[i].state));
    record.Execute();

    if (beforeCommit_) beforeCommit_();
    transaction.Commit();
    ok = true;
    log_->Write("done");
  } catch (const std::exception& error) {
    Step("Rollback...");
    const std::string text = DbErrorText(error);
    ShowError(text, op.silent);
    // The writer is closed before the file is removed, then the older files get their names back.
    writer.reset();
    std::error_code ignored;
    fs::remove(op.file, ignored);
    if (!UndoRenames(renames)) {
      links_.messages.LiveLog(std::string(runtime::kUnexpectedConditionText) + "\r\nRollbackFiles failed.");
    }
    if (!op.silent) links_.questions.Error(kNotCreatedText);
    log_->Write(text);
    result_.message = text;
  }
  Step("Cleanup...");
  writer.reset();
  // The sweep runs only after a committed delete; a reporter deletes nothing.
  if (ok && !IsReporter()) {
    // The whole interval, without the filters: they may read the main
    // connection's temporary tables, and reading a call that stays costs little.
    Sweeper().Sweep(CountCallsSql(op.intervalText, {}));
  }
  ClearProgress();
  if (ok) {
    result_ = {true, op.file, written, identity, {}};
    if (!op.silent) links_.questions.Information(kCreatedText);
    if (links_.listChanged) links_.listChanged(identity);
  }
}

TCallSweeper& TADM::Sweeper() {
  // Made on first use, on its own connection with the larger page cache; after each sweep it
  // refreshes the report data.
  if (!sweeper_) {
    sweeper_ = std::make_unique<TCallSweeper>(BulkParams(links_.database),
                                              [](db::TDatabase& database) { reports::RefreshReportData(database); });
  }
  return *sweeper_;
}

int TADM::WaitForSweeps() {
  // 0 when no sweep was ever started.
  if (!sweeper_) return 0;
  sweeper_->WaitIdle();
  return sweeper_->Completed();
}

// ---------------------------------------------------------------- import

bool TADM::Import() {
  if (RefuseWhenBusy(kImportCanceledText)) return false;
  runtime::TFileQuestion question;
  question.title = "Locate archive file";
  question.filter = std::string(kArchiveFilter);
  question.initialFolder = links_.archivesFolder;
  question.fileName = "*.dtz";
  question.defaultExtension = std::string(kArchiveExtension);
  // The busy mark covers the file dialog, so no other operation starts while it is open; it ends
  // before ImportFile begins a new operation.
  BeginOperation();
  const std::optional<std::string> path = links_.questions.OpenFile(question, std::nullopt);
  EndOperation();
  if (!path || path->empty()) return false;
  // The previously selected checksum is passed again, so the selection survives the dialog.
  return ImportFile(*path, selected_);
}

bool TADM::ImportFile(std::string path, std::optional<std::string> selectedChecksum) {
  if (RefuseWhenBusy(kImportCanceledText)) return false;
  BeginOperation();
  op_ = std::make_unique<TOperation>();
  // The checksum of the list row the operator chose; Validate compares it with the file's
  // identity.
  selected_ = std::move(selectedChecksum);
  const int importingToken = links_.messages.AddProgress("Importing archive...");
  log_->Write("Importing archive... ", false);
  std::weak_ptr<bool> alive = alive_;
  links_.postToMain([this, alive, importingToken, path] {
    if (auto a = alive.lock(); !a || !*a) return;
    DoImport(path);
    links_.messages.RemoveProgress(importingToken);
    EndOperation();
  });
  return true;
}

// Whether the file may be imported in the current role; shows why not.
bool TADM::Validate(const std::string& path, std::string& identity) {
  Step("Validating...");
  try {
    // The reader is only a format check: a file it cannot open is not an archive.
    TArchiveReader reader(path);
  } catch (const TArchiveError&) {
    links_.questions.Error(kNotAnArchiveText);
    return false;
  }
  identity = ArchiveIdentity(path);
  db::TTransaction transaction(links_.database, db::kReadCommitted);
  db::TStatement find(transaction, kFindSql);
  find.Set("CHECKSUM", identity).Execute();
  const bool found = find.Fetch();
  // A null import time gives no value: the row's file has not come back yet.
  const std::optional<double> imported = found ? db::AsDouble(find.Field(0)) : std::nullopt;
  TCallTotals rowTotals;
  std::optional<std::string> rowSha256;
  if (found) {
    rowTotals.count = db::AsInteger(find.Field(1)).value_or(0);
    rowTotals.duration = db::AsInteger(find.Field(2)).value_or(0);
    rowTotals.rawCharge = ToFixed4(db::AsDouble(find.Field(3)).value_or(0));
    rowTotals.vat = ToFixed4(db::AsDouble(find.Field(4)).value_or(0));
    rowTotals.pulses = db::AsInteger(find.Field(5)).value_or(0);
    rowSha256 = Text(find.Field(6));
  }
  find.Close();
  transaction.Commit();

  if (!IsReporter()) {
    // The selected row's file comes back once: a row that has an import
    // time already would bring its calls in a second time.
    if (selected_ && *selected_ == identity && found && !imported) {
      // The identity samples the file and leaves its end out; rows made
      // since the digest was kept also prove every byte (older rows cannot).
      if (rowSha256 && !rowSha256->empty() && *rowSha256 != ArchiveSha256(path)) {
        links_.questions.Error(kChangedText);
        return false;
      }
      // Kept so DoImport can compare the calls it reads with the row's totals.
      op_->rowTotals = rowTotals;
      return true;
    }
    if (found && links_.listChanged) links_.listChanged(identity);
    if (found && !imported) {
      links_.questions.Error(std::string(kAnotherArchiveText) + std::string(kSelectItText));
    } else if (found) {
      links_.questions.Error(std::string(kAnotherArchiveText) + std::string(kAlreadyImportedOnText) +
                             common::FormatDateTime(*imported) + std::string(kDeleteThisFileText));
    } else {
      links_.questions.Error(std::string(kUnknownArchiveText) + std::string(kDeleteThisFileText));
    }
    return false;
  }
  // Reporter role: a file is accepted only when no row has its identity, whether that row was made
  // by a receiver or by an earlier import.
  if (found && !imported) {
    links_.questions.Error(kCreatedByReceiverText);
    return false;
  }
  if (found) {
    links_.questions.Error(kAlreadyImportedText);
    return false;
  }
  return true;
}

void TADM::DoImport(const std::string& path) {
  result_ = {false, path, 0, {}, {}};
  std::string identity;
  bool accepted = false;
  try {
    // A database error during validation is shown, and the file is treated as not accepted.
    accepted = Validate(path, identity) && links_.questions.YesNo(kReadyToImportText, true);
  } catch (const std::exception& error) {
    links_.questions.Error(DbErrorText(error));
  }
  bool ok = false;
  std::int64_t imported = 0;
  if (accepted) {
    const common::TDateTime now = common::Now();
    try {
      // The bulk connection lasts until the end of this try block, so its larger cache is given
      // back when the import ends.
      db::TDatabase bulk(BulkParams(links_.database));
      db::TTransaction transaction(bulk, ImportTransaction());
      TArchiveReader reader(path);
      const TArchiveHeader header = reader.ReadHeader();
      const TTextEncoding encoding = EncodingOfVersion(header.version);
      // Every directory string and record counts against the header's count:
      // a file that holds more stops at the first one too many.
      const std::int64_t most = header.callCount;

      Step("extensions and pin codes...");
      // Extensions and pin codes are written before any call is inserted.
      db::TStatement forceExtension(transaction, calls::kForceExtensionSql);
      reader.ForEachDirectoryEntry(kExtensionEntry, encoding, most, [&](const TDirectoryEntry& entry) {
        calls::ForceCode(forceExtension, entry.code, entry.group, entry.name);
      });
      db::TStatement forcePin(transaction, calls::kForcePinCodeSql);
      reader.ForEachDirectoryEntry(kPinCodeEntry, encoding, most, [&](const TDirectoryEntry& entry) {
        calls::ForceCode(forcePin, entry.code, entry.group, entry.name);
      });

      Step("Reading...");
      Progress(0, header.callCount);
      // Blocks of calls per execution: the engine's cost per statement is
      // paid once a block; every row still goes through the same insert.
      TCallBatchInsert insert(transaction);
      // The report's daily totals get one row per day and extension, not one per call.
      reports::SuspendDayTotalsTrigger(transaction);
      reports::TDayTotalsSum dayTotals;
      TCallTotals totals;
      reader.ForEachCall(encoding, most, [&](const calls::TCallData& call) {
        totals.Add(call);
        insert.Add(call);
        dayTotals.Add(call);
        Progress(totals.count, header.callCount);
      });
      // What is stored is what the header (and the row made with the file) says.
      CheckTotalsAgainstHeader(totals, header);
      // In the receiver role the calls must also match the totals of the row made when the file
      // was built.
      if (op_->rowTotals && !(*op_->rowTotals == totals)) throw TArchiveError(kCallsMismatchText);
      // Writes the last partial block, so Inserted counts every call.
      insert.Flush();
      dayTotals.Write(transaction);
      imported = insert.Inserted();

      Step("Finalizing...");
      // A receiver marks the existing row as imported now; a reporter adds a new row built from
      // the file's header.
      if (!IsReporter()) {
        db::TStatement mark(transaction, kMarkSql);
        mark.Set("NOW", now).Set("CHECKSUM", identity).Execute();
      } else {
        std::error_code ignored;
        db::TStatement record(transaction, kRecordSql);
        record.Set("CREATED", header.created)
            .Set("COMMENT", header.comment)
            .Set("CHECKSUM", identity)
            .Set("IMPORTED", now)
            .Set("FILE_SIZE", static_cast<std::int64_t>(fs::file_size(path, ignored)))
            .Set("FROM_DATE", header.fromDate)
            .Set("TO_DATE", header.toDate)
            .Set("CALL_COUNT", static_cast<std::int64_t>(header.callCount))
            .Set("DURATION", static_cast<std::int64_t>(header.totalDuration))
            .Set("RAW_CHARGE", FromFixed4(header.totalRawCharge))
            .Set("VAT", FromFixed4(header.totalVat))
            .Set("PULSES", static_cast<std::int64_t>(header.totalPulses))
            .Set("SHA256", NonEmpty(ArchiveSha256(path)));
        for (int i = 0; i < kFilterCount; ++i) {
          const auto& state = header.filterStates[i];
          record.Set(kFilterColumns[i], state && !state->empty() ? state : std::nullopt);
        }
        record.Execute();
      }
      transaction.Commit();
      ok = true;
      log_->Write("done");
      Sweeper().Sweep({});  // the report's totals and statistics after many new calls
    } catch (const std::exception& error) {
      Step("Rollback...");
      const std::string text = DbErrorText(error);
      links_.questions.Error(text);
      log_->Write(text);
      result_.message = text;
    }
  } else {
    // Reached when validation failed, threw, or the operator declined.
    log_->Write(kRejectedText);
    result_.message = kRejectedText;
  }
  Step("Cleanup...");
  ClearProgress();
  if (ok) {
    result_ = {true, path, imported, identity, {}};
    links_.questions.Information(kImportedText);
    if (links_.listChanged) links_.listChanged(identity);
  }
}

// ---------------------------------------------------------------- history

std::vector<TArchiveRow> TADM::Rows() {
  std::vector<TArchiveRow> rows;
  // Import time, charges and pulses may be null and stay unset in the row; the other numbers
  // default to 0.
  db::TTransaction transaction(links_.database, db::kReadCommitted);
  db::TStatement select(transaction, kRowsSql);
  select.Execute();
  while (select.Fetch()) {
    TArchiveRow row;
    row.created = db::AsDouble(select.Field(0)).value_or(0);
    row.comment = db::AsString(select.Field(1));
    row.checksum = db::AsString(select.Field(2));
    row.imported = db::AsDouble(select.Field(3));
    row.fileSize = db::AsInteger(select.Field(4)).value_or(0);
    row.fromDate = db::AsDouble(select.Field(5)).value_or(0);
    row.toDate = db::AsDouble(select.Field(6)).value_or(0);
    for (int i = 0; i < kFilterCount; ++i) row.filters[i] = Text(select.Field(7 + i));
    row.callCount = db::AsInteger(select.Field(16)).value_or(0);
    row.duration = db::AsInteger(select.Field(17)).value_or(0);
    row.rawCharge = db::AsDouble(select.Field(18));
    row.vat = db::AsDouble(select.Field(19));
    row.charge = db::AsDouble(select.Field(20));
    row.pulses = db::AsInteger(select.Field(21));
    rows.push_back(std::move(row));
  }
  transaction.Commit();
  return rows;
}

void TADM::UpdateComment(const std::string& checksum, const std::string& comment) {
  db::TTransaction transaction(links_.database, db::kReadCommitted);
  db::TStatement update(transaction, "update ARCHIVE set COMMENT = :COMMENT where CHECKSUM = :CHECKSUM");
  update.Set("COMMENT", comment).Set("CHECKSUM", checksum).Execute();
  transaction.Commit();
}

bool TADM::DeleteImportedRow(const std::string& checksum) {
  db::TTransaction transaction(links_.database, db::kReadCommitted);
  // Only rows whose file has come back can be removed: a row with a null import time stays and the
  // result is false.
  db::TStatement remove(transaction,
                        "delete from ARCHIVE where CHECKSUM = :CHECKSUM and IMPORTED is not null");
  remove.Set("CHECKSUM", checksum).Execute();
  const bool removed = remove.RowsAffected() > 0;
  transaction.Commit();
  return removed;
}

// ---------------------------------------------------------------- automatic archive

void TADM::LoadSettings() {
  // Any schedule is cancelled first; the automatic archive is switched on last, so it is scheduled
  // once with the loaded due time.
  SetAutoArchive(false);
  TArchiveSettings loaded;
  if (links_.settings) {
    runtime::TDBIniFile& ini = *links_.settings;
    const std::string section(kSettingsSection);
    loaded.archivePeriod = ini.ReadFloat(section, "archive_period", loaded.archivePeriod);
    loaded.keepLast = ini.ReadFloat(section, "keep_last", loaded.keepLast);
    loaded.nextArchive = ini.ReadFloat(section, "next_archive", 0);
    loaded.pauseReceiver = ini.ReadBool(section, "pause_receiver", true);
    loaded.autoArchive = ini.ReadBool(section, "auto_archive", false);
  }
  // A missing or non-positive time falls back to the next five o'clock.
  if (loaded.nextArchive <= 0) loaded.nextArchive = DefaultNextArchive(common::Now());
  settings_.archivePeriod = loaded.archivePeriod;
  settings_.keepLast = loaded.keepLast;
  SetNextArchive(loaded.nextArchive);
  settings_.pauseReceiver = loaded.pauseReceiver;
  SetAutoArchive(loaded.autoArchive);
}

void TADM::SaveSettings() {
  if (!links_.settings) return;
  runtime::TDBIniFile& ini = *links_.settings;
  const std::string section(kSettingsSection);
  ini.WriteFloat(section, "archive_period", settings_.archivePeriod);
  ini.WriteFloat(section, "keep_last", settings_.keepLast);
  ini.WriteFloat(section, "next_archive", settings_.nextArchive);
  ini.WriteBool(section, "pause_receiver", settings_.pauseReceiver);
  ini.WriteBool(section, "auto_archive", settings_.autoArchive);
  ini.UpdateFile();
}

void TADM::SetNextArchive(common::TDateTime due) {
  // Non-positive times are ignored. Setting a time clears pendingNext_, so EndOperation does not
  // apply it again, and the schedule is renewed when the automatic archive is on.
  if (due <= 0) return;
  pendingNext_ = -1;
  settings_.nextArchive = due;
  if (settings_.autoArchive) ScheduleAuto();
}

void TADM::SetAutoArchive(bool on) {
  settings_.autoArchive = on;
  // Without a scheduler only the flag changes.
  if (!links_.scheduler) return;
  if (on) {
    ScheduleAuto();
  } else {
    links_.scheduler->Cancel(kAutoArchiveEvent);
  }
}

void TADM::ScheduleAuto() {
  if (!links_.scheduler) return;
  std::weak_ptr<bool> alive = alive_;
  calls::TPostToMain post = links_.postToMain;
  // The scheduler's callback only posts, so RunAutoArchive runs on the main thread and only while
  // the object is alive.
  links_.scheduler->Schedule(kAutoArchiveEvent, settings_.nextArchive, [this, alive, post] {
    post([this, alive] {
      if (auto a = alive.lock(); a && *a) RunAutoArchive();
    });
  });
}

void TADM::RunAutoArchive() {
  if (RefuseWhenBusy(kCreationCanceledText)) {
    // Another operation is running (perhaps this one, serving events while
    // it builds): try again in five minutes rather than waiting for the
    // settings to be loaded again. The running operation's state is untouched.
    if (links_.scheduler && settings_.autoArchive) {
      std::weak_ptr<bool> alive = alive_;
      calls::TPostToMain post = links_.postToMain;
      // 5.0 / (24 * 60) of a day is five minutes.
      links_.scheduler->Schedule(kAutoArchiveEvent, common::Now() + 5.0 / (24 * 60), [this, alive, post] {
        post([this, alive] {
          if (auto a = alive.lock(); a && *a) RunAutoArchive();
        });
      });
    }
    return;
  }
  const common::TDateTime due = settings_.nextArchive;
  const common::TDateTime to = due - settings_.keepLast;
  // Times are in days. With the due time at 05:00 on day D, keepLast 30 and archivePeriod 1, the
  // archive covers D-31 05:00 to D-30 05:00 and the next one is due on D+1 05:00.
  const common::TDateTime from = to - settings_.archivePeriod;
  // The next due time takes over when the operation ends, whether the build
  // succeeds or not: a failed period is not tried again.
  pendingNext_ = due + settings_.archivePeriod;
  if (!CreateArchive(std::string(kAutoArchiveComment) + " " + IntervalTextForNames(from, to), true, from, to)) {
    // When the operation does not start, the pending time is dropped and the due time stays as it
    // was.
    pendingNext_ = -1;
  }
}

}  // namespace archive
