// TCDM: the common base of the PBX command drivers. It owns one queue of
// encoded commands (kept in table COMMAND between runs, the driver's letters
// only), opens and closes the driver's channel to the PBX, runs the driver's
// dialogue as a chain of timed stages on one stage timer, keeps the text
// received since the last send (the answer buffer), retries or rejects
// failed commands, and writes every step to "commands.log". Drivers supply
// the dialogue through the virtual operations.
//
// Main-thread object: the stage timer and the channel's receive
// notifications arrive there, and every operation runs there.
//
// Failures: a channel that cannot be opened, or a send that fails, halts the
// queue with a live-log message; the command stays first in the queue.
// Database errors of the queue's persistence go to the live log as
// "Database error with message:"; internal errors (bad encoded command,
// unsupported channel type) are reported as unexpected conditions and the
// operation goes on.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CommandQueue.h"
#include "calls/CustomChannel.h"
#include "db/Database.h"
#include "pbx/CommandEncoding.h"
#include "runtime/Log.h"

namespace runtime {
class TDBIniFile;
class TOperatorMessages;
class IOperatorQuestions;
}  // namespace runtime

namespace pbx {

enum class TChannelType : int { kSerial = 0, kTcp = 1 };

// A display that mirrors a queue: description and retries left per row.
// Attached with AttachQueueView; called on the main thread.
class IQueueView {
 public:
  virtual ~IQueueView() = default;
  virtual void QueueCleared() = 0;
  virtual void RowAppended(const std::string& description, int retries) = 0;
  virtual void RowRemoved(int index) = 0;
};

// The main window's halt action (caption "Halt"/"Resume" and its image);
// told of every change of the halted flag.
class IHaltAction {
 public:
  virtual ~IHaltAction() = default;
  virtual void ShowHalted(bool halted) = 0;
};

// What a driver uses and does not own; all must outlive it.
struct TCDMLinks {
  db::TDatabase& database;  // the main connection: table COMMAND
  runtime::TDBIniFile& settings;
  runtime::TOperatorMessages& messages;
  ICodeDescriber& describer;
  runtime::IOperatorQuestions* questions = nullptr;  // ClearQueue's confirmation; none: confirmed
  std::string logFolder = "logs";                    // where "commands.log" is written
  // Start halted whatever "queue_halted" says: the terminal that is not the
  // active one must not open its port.
  bool startHalted = false;
};

inline constexpr std::string_view kQueueHaltedText = "\r\nQueue halted.";
inline constexpr int kDefaultConnectDelay = 200;

class TCDM : public calls::ICommandQueue {
 public:
  using TStageCallback = std::function<void()>;

  ~TCDM() override;
  TCDM(const TCDM&) = delete;
  TCDM& operator=(const TCDM&) = delete;

  // Queue operations.
  void AddCommand(const std::string& command, std::string_view format, int retries) override;
  void DeleteOutdated(const std::string& command) override;
  bool IsExecuting(const std::string& command) const override;
  std::string RemoveCommand(int index, std::string_view format) override;
  int Count() const override { return static_cast<int>(queue_.size()); }
  // Without confirmation asks "Delete ALL pending commands?" first.
  void ClearQueue(bool confirmed);
  const std::vector<TQueueEntry>& Queue() const { return queue_; }

  // Reads the driver's rows of COMMAND into the (emptied) queue.
  void LoadQueue();
  // Rewrites the driver's rows of COMMAND from the queue and empties it.
  void SaveQueue();
  // Empties the queue in memory only; COMMAND keeps the rows (a terminal
  // that is not active leaves them to the active one).
  void ForgetQueue();

  // Null detaches.
  void AttachQueueView(IQueueView* view);
  void AttachHaltAction(IHaltAction* action) { haltAction_ = action; }

  // Halting cancels the pending stage and lets the driver wind down;
  // resuming starts processing when idle.
  void SetHalted(bool halted);
  bool Halted() const { return halted_; }
  // Writes "queue_halted" and makes the store write through.
  void StoreHalted();

  std::string DescribeCommand(std::string_view command);

  const std::string& SectionName() const { return section_; }
  int Stage() const { return stage_; }
  bool Busy() const { return stage_ != 0; }
  const std::string& Answer() const { return answer_; }
  int ConnectDelay() const { return connectDelay_; }
  void SetConnectDelay(int ms) { connectDelay_ = ms < 0 ? 0 : ms; }
  calls::TCustomChannel* Channel() const { return channel_.get(); }

  virtual void LoadSettings();
  virtual void SaveSettings();

 protected:
  explicit TCDM(TCDMLinks links);

  // Creates the channel, opens the log, loads the queue and the settings and
  // applies the stored halted flag. Called by the concrete driver at the end
  // of its constructor, so the overrides are in force.
  void Initialize(TChannelType channelType, std::string_view letters, std::string_view sectionName);
  // Cancels the stage, stops processing and writes "queue_halted"; the
  // concrete driver's destructor calls it while its overrides still apply.
  void Finish();

  virtual void HaltProcessing();
  virtual void ResumeProcessing();
  virtual void DataReceived(const std::string& text) = 0;
  virtual void PortConnected() = 0;
  virtual void StartProcessing();
  virtual void StopProcessing();

  // Stages.
  void SendText(const std::string& text, int stage, TStageCallback next, int delayMs,
                std::string_view progress);
  void SendLine(const std::string& text, int stage, TStageCallback next, int delayMs,
                std::string_view progress);
  void ScheduleStage(int delayMs, TStageCallback callback);
  void CancelStage();
  bool StageArmed() const { return stageTimer_.isActive(); }
  void SetStage(int stage) { stage_ = stage; }
  bool AnswerEndsWith(std::string_view text) const;
  bool LastAnswerLineIs(std::string_view text) const;

  void CommandSucceeded();
  void CommandFailed();

  void ShowProgress(std::string_view text);
  void HideProgress();
  void WriteLog(std::string_view text);
  void InternalError(std::string_view detail);

  runtime::TDBIniFile& Settings() const { return links_.settings; }
  runtime::TOperatorMessages& Messages() const { return links_.messages; }

 private:
  void Received(const std::string& text);
  void StageTimerFired();
  void AppendEntry(TQueueEntry entry);
  void ReportDbError(const std::exception& error);

  TCDMLinks links_;
  std::string section_;
  std::string letters_;
  std::unique_ptr<calls::TCustomChannel> channel_;
  runtime::TLog log_;
  bool halted_ = true;
  bool storedHalted_ = true;  // "queue_halted" as last read
  bool finished_ = false;
  int stage_ = 0;
  std::string answer_;
  QTimer stageTimer_;
  TStageCallback pendingStage_;
  int connectDelay_ = kDefaultConnectDelay;
  std::vector<TQueueEntry> queue_;
  IQueueView* view_ = nullptr;
  IHaltAction* haltAction_ = nullptr;
  int progressToken_ = 0;
};

}  // namespace pbx
