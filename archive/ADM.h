// The archives module TADM: moves calls out of CALL into archive files and
// brings them back, keeps the history of archives in ARCHIVE and runs the
// automatic archive on its schedule.
//
// No call is lost, whatever fails: the delete of an archive's calls is
// committed only after its file is complete, flushed to disk and read back
// to the same count and totals, in the same transaction (a snapshot, so the
// count, the read and the delete see the same calls) that records the
// archive. (The delete itself runs while the file is being finished and read
// back on a helper thread; nothing of it shows before the commit.) Any
// failure before the commit leaves the database as it was and removes the
// new file. An import is one transaction: a damaged archive imports nothing,
// nor does one whose calls do not add up to its header's count and totals
// (in the receiver role, to its row's as well). The row keeps the SHA-256 of
// the file as made; in the receiver role a file that differs is refused (rows
// from before the digest have none and rely on the identity alone).
//
// Imports run on a connection of their own (the main connection's account,
// a larger page cache), opened for the operation. After a build, a sweeper
// thread reads the archived interval once more on its own connection, so the
// first report over it does not wait while the old record versions and index
// entries of a million deleted calls are removed.
//
// Threads: every operation runs on the main thread; the "auto_archive" event
// fires on the scheduler thread and hands its work to the main thread.
// Failures of an operation are reported to the operator (boxes, or the live
// log when silent) and to "archives.log"; nothing throws out of an operation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "calls/ReceiverControl.h"
#include "common/DateTime.h"
#include "db/Database.h"

namespace runtime {
class IOperatorQuestions;
class TDBIniFile;
class TLog;
class TOperatorMessages;
class TSchedulerThread;
}  // namespace runtime

namespace archive {

class TCallSweeper;

inline constexpr std::string_view kAutoArchiveEvent = "auto_archive";
inline constexpr std::string_view kSettingsSection = "Archive";

inline constexpr std::string_view kAnotherOperationText = "Another operation in progress.";
inline constexpr std::string_view kCreationCanceledText = "Archive creation canceled.";
inline constexpr std::string_view kImportCanceledText = "Import canceled.";
inline constexpr std::string_view kNothingToArchiveText = "Nothing to archive.";
inline constexpr std::string_view kValidateFailedText = "Failed to validate archive.";
inline constexpr std::string_view kUnableToRenameText = "Unable to rename file.";
inline constexpr std::string_view kNotCreatedText = "Archive was NOT created!";
inline constexpr std::string_view kCreatedText =
    "Archive successfully created.\r\nKeep the archive file in a safe place.";
inline constexpr std::string_view kImportedText = "Archive successfully imported.";
inline constexpr std::string_view kReadyToCreateText =
    "Ready to create archive.\r\nArchived data WILL BE DELETED from the database.";
inline constexpr std::string_view kReadyToImportText = "Ready to import old data.\r\nProceed?";
inline constexpr std::string_view kAnotherArchiveText = "The file you specified is another Dialtrove archive.";
inline constexpr std::string_view kSelectItText =
    "\r\nTo restore it, first select it from the table.\r\n(it has been selected for you)";
inline constexpr std::string_view kAlreadyImportedOnText = "\r\nIt has already been imported on ";
inline constexpr std::string_view kDeleteThisFileText = "\r\nYou should delete this file.";
inline constexpr std::string_view kUnknownArchiveText = "Unknown Dialtrove archive.";
inline constexpr std::string_view kCreatedByReceiverText =
    "This archive has been created by the receiver role.\r\nIt cannot be imported by the reporter "
    "role.\r\nClear the database, change the role and try again.";
inline constexpr std::string_view kAlreadyImportedText = "This archive is already imported.";
inline constexpr std::string_view kRejectedText = "Invalid archive or archive rejected.";
inline constexpr std::string_view kAutoArchiveComment = "Auto archive";

// One filter of the call selection: its panel's state string and its SQL
// condition (both empty: no filter).
struct TArchiveFilter {
  std::string state;
  std::string condition;
};
// In header order: extensions, PIN codes, phone prefix, call type, circuit,
// trunk, charge, duration, pulses. The report filters fill it.
using TArchiveFilters = std::array<TArchiveFilter, kFilterCount>;

// The "Archive" settings.
struct TArchiveSettings {
  double archivePeriod = 1;           // days
  double keepLast = 7 + 5.0 / 24;     // days
  common::TDateTime nextArchive = 0;  // 0: today 05:00, or tomorrow's when passed
  bool pauseReceiver = true;
  bool autoArchive = false;
};
// Today at 05:00, or tomorrow at 05:00 when that has passed.
common::TDateTime DefaultNextArchive(common::TDateTime now);

// One row of ARCHIVE.
struct TArchiveRow {
  common::TDateTime created = 0;
  std::string comment;
  std::string checksum;
  std::optional<common::TDateTime> imported;
  std::int64_t fileSize = 0;
  common::TDateTime fromDate = 0;
  common::TDateTime toDate = 0;
  std::array<std::optional<std::string>, kFilterCount> filters;  // header order
  std::int64_t callCount = 0;
  std::int64_t duration = 0;
  std::optional<double> rawCharge;
  std::optional<double> vat;
  std::optional<double> charge;
  std::optional<std::int64_t> pulses;
};

// Named one-shot events (the process's scheduler thread in the program).
class IArchiveScheduler {
 public:
  virtual ~IArchiveScheduler() = default;
  // Replaces a pending event of the name. Thread-safe.
  virtual void Schedule(std::string_view name, common::TDateTime due, std::function<void()> callback) = 0;
  virtual void Cancel(std::string_view name) = 0;
};

class TSchedulerThreadEvents final : public IArchiveScheduler {
 public:
  explicit TSchedulerThreadEvents(runtime::TSchedulerThread& scheduler) : scheduler_(scheduler) {}
  void Schedule(std::string_view name, common::TDateTime due, std::function<void()> callback) override;
  void Cancel(std::string_view name) override;

 private:
  runtime::TSchedulerThread& scheduler_;
};

// What the module uses and does not own; all must outlive it.
struct TADMLinks {
  db::TDatabase& database;  // the main connection
  runtime::TOperatorMessages& messages;
  runtime::IOperatorQuestions& questions;
  // The program role: true for the reporter.
  std::function<bool()> isReporter;
  calls::IReceiverControl* receivers = nullptr;  // null: nothing to pause
  IArchiveScheduler* scheduler = nullptr;        // null: no automatic archive
  runtime::TDBIniFile* settings = nullptr;       // null: defaults, nothing saved
  std::string archivesFolder = "archives";
  std::string logsFolder = "logs";
  // Runs work on the main thread without waiting; empty: RunInMain.
  calls::TPostToMain postToMain;
  // Lets the windows repaint during long work; may be empty.
  std::function<void()> processEvents;
  // Called after an operation changed ARCHIVE, with the identity of the row to select.
  std::function<void(const std::string& checksum)> listChanged;
};

class TADM {
 public:
  // Reads the settings and schedules the automatic archive when it is on.
  explicit TADM(TADMLinks links);
  // Cancels the automatic archive and saves the settings.
  ~TADM();
  TADM(const TADM&) = delete;
  TADM& operator=(const TADM&) = delete;

  // Starts creating an archive of the calls between the two ends (either
  // order, inclusive) that the filters select. Not silent: asks for the file
  // (fileName, else the default name, is proposed) and for confirmation.
  // Returns whether the build was queued.
  bool CreateArchive(std::string comment, bool silent, common::TDateTime from, common::TDateTime to,
                     const TArchiveFilters& filters = {}, std::string fileName = {});
  // Asks for the file, then imports it (queued). Returns whether it was queued.
  bool Import();
  // Imports the named file (queued) as Import does after the dialog.
  // selectedChecksum: the row selected in the archives list (receiver role).
  bool ImportFile(std::string path, std::optional<std::string> selectedChecksum);

  // The row the archives list has selected; the receiver role imports only it.
  void SetSelectedChecksum(std::optional<std::string> checksum) { selected_ = std::move(checksum); }

  // The outcome of the last operation that ended.
  struct TResult {
    bool ok = false;
    std::string file;
    std::int64_t calls = 0;
    std::string checksum;
    std::string message;  // the failure text
  };
  const TResult& LastResult() const { return result_; }
  bool InOperation() const { return inOperation_; }

  // The automatic archive.
  const TArchiveSettings& Settings() const { return settings_; }
  void LoadSettings();
  void SaveSettings();
  // A value above 0: the next due time; schedules it when automatic archiving is on.
  void SetNextArchive(common::TDateTime due);
  void SetAutoArchive(bool on);
  void SetArchivePeriod(double days) { settings_.archivePeriod = days; }
  void SetKeepLast(double days) { settings_.keepLast = days; }
  void SetPauseReceiver(bool on) { settings_.pauseReceiver = on; }
  // The "auto_archive" event's work, on the main thread.
  void RunAutoArchive();

  // The history, newest first.
  std::vector<TArchiveRow> Rows();
  void UpdateComment(const std::string& checksum, const std::string& comment);
  // Deletes the history row of an imported archive; false when the row has no import time.
  bool DeleteImportedRow(const std::string& checksum);

  // Who hears of a changed ARCHIVE (the archives window, once it exists).
  void SetListChanged(std::function<void(const std::string& checksum)> listChanged) {
    links_.listChanged = std::move(listChanged);
  }

  // After a build, the deleted calls' old versions are removed on a thread of
  // their own; this waits for that (benchmarks, tests). Returns the number of
  // sweeps that ran to their end.
  int WaitForSweeps();

  // Tests: called after the calls are deleted, just before the commit; a throw fails the build.
  void SetBeforeCommitHook(std::function<void()> hook) { beforeCommit_ = std::move(hook); }
  // Tests: called on the helper thread once the new file is written, before
  // it is flushed and read back, with its path.
  void SetFileWrittenHook(std::function<void(const std::string& path)> hook) { fileWritten_ = std::move(hook); }
  // Tests: called as each step of an operation begins, with its text.
  void SetStepHook(std::function<void(std::string_view step)> hook) { stepHook_ = std::move(hook); }

 private:
  struct TOperation;
  bool IsReporter() const { return links_.isReporter && links_.isReporter(); }
  bool RefuseWhenBusy(std::string_view canceledText);
  void BeginOperation();
  void EndOperation();
  void Build();
  void DoImport(const std::string& path);
  bool Validate(const std::string& path, std::string& identity);
  void ShowError(std::string_view text, bool silent);
  void Step(std::string_view text);
  void Progress(std::int64_t done, std::int64_t total);
  void ClearProgress();
  void ScheduleAuto();

  TADMLinks links_;
  std::unique_ptr<runtime::TLog> log_;
  std::unique_ptr<TOperation> op_;
  TArchiveSettings settings_;
  common::TDateTime pendingNext_ = -1;
  bool inOperation_ = false;
  bool paused_ = false;
  std::optional<std::string> selected_;
  TResult result_;
  std::function<void()> beforeCommit_;
  std::function<void(const std::string&)> fileWritten_;
  std::function<void(std::string_view)> stepHook_;
  // Made at the first archive or import; its worker also refreshes the
  // report's daily totals and index statistics.
  TCallSweeper& Sweeper();
  std::unique_ptr<TCallSweeper> sweeper_;
  int stepToken_ = 0;
  int percentToken_ = 0;
  int lastPercent_ = -1;
  std::shared_ptr<bool> alive_;  // lets queued work notice the module has gone
};

// Statement texts, line by line, with the interval line and the nine
// condition lines filled in.
std::string CountCallsSql(std::string_view intervalText, const TArchiveFilters& filters);
std::string ReadCallsSql(std::string_view intervalText, const TArchiveFilters& filters);
std::string DeleteCallsSql(std::string_view intervalText, const TArchiveFilters& filters);
// "from and to" as plain day numbers with a point.
std::string IntervalText(common::TDateTime from, common::TDateTime to);
// "yyyy-mm-dd hh-nn-ss -- yyyy-mm-dd hh-nn-ss".
std::string IntervalTextForNames(common::TDateTime from, common::TDateTime to);
// archives folder / comment with unsafe characters as "_" / ".dtz".
std::string DefaultArchiveName(const std::string& folder, std::string_view comment);

}  // namespace archive
