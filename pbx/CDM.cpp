/*
 * Implements the shared base of the PBX command drivers. Initialize builds a serial or TCP
 * channel, loads the driver's queue rows and the section's settings, and then applies the halted
 * flag. Resuming with commands queued while idle opens the channel and, after connectDelay_, calls
 * the driver's PortConnected. The driver then moves through SendText and SendLine, each of which
 * arms the single-shot stage timer with the next callback, while received text gathers in answer_
 * until the next send clears it. CommandSucceeded and CommandFailed settle the first entry, and
 * each queue change is mirrored in the attached view and, when a format is given, in commands.log.
 */
#include "pbx/CDM.h"

#include <filesystem>
#include <utility>

#include "calls/SerialChannel.h"
#include "calls/TcpChannel.h"
#include "pbx/PbxDialogue.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"

namespace pbx {

namespace {

constexpr const char* kTerminalKey = "terminal";

// With the default folder this gives "logs/commands.log".
std::string LogPath(const std::string& folder) {
  return (std::filesystem::path(folder) / "commands.log").string();
}

}  // namespace

// links_ is declared before log_, so LogPath reads the member that was just moved into, not the
// moved-from argument.
TCDM::TCDM(TCDMLinks links) : links_(std::move(links)), log_(LogPath(links_.logFolder), true) {
  // Single-shot, so each stage fires once and continues only if the callback arms the next one.
  stageTimer_.setSingleShot(true);
  QObject::connect(&stageTimer_, &QTimer::timeout, [this] { StageTimerFired(); });
}

TCDM::~TCDM() { Finish(); }

void TCDM::Initialize(TChannelType channelType, std::string_view letters, std::string_view sectionName) {
  section_ = std::string(sectionName);
  letters_ = std::string(letters);
  halted_ = true;
  auto onReceive = [this](const std::string& text) { Received(text); };
  switch (channelType) {
    case TChannelType::kSerial:
      channel_ = std::make_unique<calls::TSerialChannel>(links_.settings, onReceive, section_, kTerminalKey);
      break;
    case TChannelType::kTcp:
      channel_ = std::make_unique<calls::TTcpChannel>(links_.settings, onReceive, section_, kTerminalKey);
      break;
    // An unknown type leaves channel_ null. StartProcessing then logs "No channel." and halts the
    // queue.
    default:
      InternalError("SetTerminalType: Unsupported terminal type.");
      break;
  }
  answer_.clear();
  pendingStage_ = nullptr;
  HideProgress();
  stage_ = 0;
  // The queue and settings must be loaded before SetHalted, because resuming needs the queue and
  // uses the stored flag and connect delay. A forced startHalted wins over a stored false.
  LoadQueue();
  LoadSettings();
  SetHalted(links_.startHalted || storedHalted_);
}

void TCDM::Finish() {
  // Repeated calls, such as the one from ~TCDM after a driver has already finished, do nothing.
  if (finished_) return;
  finished_ = true;
  CancelStage();
  StopProcessing();
  try {
    // section_ is empty only when Initialize never ran, and then there is nothing to store.
    if (!section_.empty()) links_.settings.WriteBool(section_, "queue_halted", halted_);
  } catch (const std::exception& error) {
    // Called from destructors: a database that is away keeps the old value.
    links_.messages.LiveLog(std::string("Database error with message:\n") + error.what());
  }
}

// ---- settings ----

void TCDM::LoadSettings() {
  if (channel_) channel_->LoadSettings();
  connectDelay_ = links_.settings.ReadInteger(section_, "connect_delay", kDefaultConnectDelay);
  // Defaults to true, so a section without the key starts halted.
  storedHalted_ = links_.settings.ReadBool(section_, "queue_halted", true);
}

void TCDM::SaveSettings() {
  links_.settings.WriteBool(section_, "queue_halted", halted_);
  links_.settings.WriteInteger(section_, "connect_delay", connectDelay_);
  if (channel_) channel_->SaveSettings();
}

void TCDM::StoreHalted() {
  links_.settings.WriteBool(section_, "queue_halted", halted_);
  // UpdateFile makes this change reach the store now; SaveSettings does not call it.
  links_.settings.UpdateFile();
}

// ---- halting ----

void TCDM::SetHalted(bool halted) {
  // The window's action only mirrors the flag: the headless program has no
  // window and its queues must run all the same.
  halted_ = halted;
  if (haltAction_) haltAction_->ShowHalted(halted);
  // Both branches go through virtual hooks, so a driver's override decides how to wind down or
  // start.
  if (halted) {
    HaltProcessing();
  } else {
    ResumeProcessing();
  }
}

void TCDM::HaltProcessing() {
  CancelStage();
  // In this base only the connecting stage (1) closes the channel; a later stage just loses its
  // pending timer and keeps the channel open.
  if (stage_ == 1) StopProcessing();
}

void TCDM::ResumeProcessing() {
  // Nothing starts while a command is in progress (stage_ non-zero) or the queue is empty;
  // AddCommand relies on this to wake an idle queue.
  if (!queue_.empty() && stage_ == 0) StartProcessing();
}

void TCDM::StartProcessing() {
  stage_ = 1;
  ShowProgress("Connecting port...");
  if (channel_ && channel_->Open()) {
    // The delay gives the port time to settle before the driver's first send, which PortConnected
    // makes from the stage timer.
    ScheduleStage(connectDelay_, [this] { PortConnected(); });
    return;
  }
  const std::string reason = channel_ ? channel_->ConnectErrorText() : std::string("No channel.");
  links_.messages.LiveLog(reason + std::string(kQueueHaltedText));
  WriteLog("Could not open the channel: queue halted.");
  SetHalted(true);
  // Halting closes the channel of a connecting driver; a driver that
  // overrides that still ends idle.
  if (stage_ != 0) StopProcessing();
}

void TCDM::StopProcessing() {
  if (channel_) channel_->Close();
  HideProgress();
  stage_ = 0;
}

// ---- stages ----

void TCDM::SendText(const std::string& text, int stage, TStageCallback next, int delayMs,
                    std::string_view progress) {
  stage_ = stage;
  ShowProgress(progress);
  // The answer is cleared before sending, so AnswerEndsWith and LastAnswerLineIs see only the
  // replies to this text.
  answer_.clear();
  if (channel_ && channel_->Send(text)) {
    ScheduleStage(delayMs, std::move(next));
    return;
  }
  const std::string reason = channel_ ? channel_->SendErrorText() : std::string();
  links_.messages.LiveLog("Could not send data.\r\n" + reason + std::string(kQueueHaltedText));
  WriteLog("Could not send data: queue halted.");
  // stage_ is zeroed before SetHalted(true), so HaltProcessing does not stop a second time. The
  // command stays first in the queue for the next run.
  stage_ = 0;
  StopProcessing();
  SetHalted(true);
  HideProgress();
}

void TCDM::SendLine(const std::string& text, int stage, TStageCallback next, int delayMs,
                    std::string_view progress) {
  SendText(text + "\r\n", stage, std::move(next), delayMs, progress);
}

void TCDM::ScheduleStage(int delayMs, TStageCallback callback) {
  pendingStage_ = std::move(callback);
  // A negative delay runs on the next event-loop turn. Arming again replaces any callback still
  // pending.
  stageTimer_.start(delayMs < 0 ? 0 : delayMs);
}

void TCDM::CancelStage() { stageTimer_.stop(); }

void TCDM::StageTimerFired() {
  // The callback is moved out before it runs, so a callback that schedules the next stage leaves
  // its new pendingStage_ in place.
  TStageCallback callback = std::move(pendingStage_);
  pendingStage_ = nullptr;
  if (callback) callback();
}

void TCDM::Received(const std::string& text) {
  // Text that arrives while idle goes only to DataReceived and never into the answer.
  if (stage_ != 0) AppendAnswer(answer_, text);
  DataReceived(text);
}

bool TCDM::AnswerEndsWith(std::string_view text) const { return pbx::AnswerEndsWith(answer_, text); }

bool TCDM::LastAnswerLineIs(std::string_view text) const { return pbx::LastAnswerLineIs(answer_, text); }

// ---- outcome of the first command ----

void TCDM::CommandSucceeded() {
  // Only the first entry is the command in progress.
  if (!queue_.empty()) RemoveCommand(0, "Command completed successfully");
}

void TCDM::CommandFailed() {
  if (queue_.empty()) return;
  // A copy is taken because RemoveCommand moves the command text out of the queue.
  const TQueueEntry first = queue_.front();
  const std::string description = DescribeCommand(first.command);
  if (first.retries != 0) {
    RemoveCommand(0, "");
    // The command rejoins at the back with one retry fewer, so the others get a turn. For example,
    // retries 3 rejoins with 2, and at 0 the command is rejected; kUnlimitedRetries stays
    // unlimited.
    AppendEntry({first.command, first.retries == kUnlimitedRetries ? kUnlimitedRetries : first.retries - 1});
    WriteLog(FillFormat("Command %s failed and rescheduled.", description));
  } else {
    links_.messages.LiveLog(description + "\r\nCommand rejected.");
    RemoveCommand(0, "Command rejected.");
  }
}

// ---- queue ----

std::string TCDM::DescribeCommand(std::string_view command) {
  std::string error;
  std::string description = pbx::DescribeCommand(command, links_.describer, error);
  // A describer error is reported, but whatever description came back is still used.
  if (!error.empty()) InternalError(error);
  return description;
}

void TCDM::AppendEntry(TQueueEntry entry) {
  // Retries are clamped before the row reaches the view, so the view shows the value that is kept.
  entry.retries = ClampRetries(entry.retries);
  queue_.push_back(entry);
  if (view_) view_->RowAppended(DescribeCommand(entry.command), entry.retries);
}

void TCDM::AddCommand(const std::string& command, std::string_view format, int retries) {
  AppendEntry({command, retries});
  if (!format.empty()) WriteLog(FillFormat(format, DescribeCommand(command)));
  // SetHalted(false) is called only on a running queue, and it starts processing if idle; a halted
  // queue stays halted.
  if (!halted_) SetHalted(false);
}

std::string TCDM::RemoveCommand(int index, std::string_view format) {
  // An out-of-range index returns an empty string and changes nothing.
  if (index < 0 || index >= Count()) return {};
  // The log line is written before erasing, while the command can still be described.
  if (!format.empty()) WriteLog(FillFormat(format, DescribeCommand(queue_[index].command)));
  std::string command = std::move(queue_[index].command);
  queue_.erase(queue_.begin() + index);
  if (view_) view_->RowRemoved(index);
  return command;
}

void TCDM::DeleteOutdated(const std::string& command) {
  // The walk goes backward, so an erase never shifts an index still to be visited. Entry 0 is
  // spared while a command is executing.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i == 0 && stage_ != 0) break;
    if (i < Count() && queue_[i].command == command) RemoveCommand(i, "Deleted outdated command %s.");
  }
}

bool TCDM::IsExecuting(const std::string& command) const {
  return stage_ != 0 && !queue_.empty() && queue_.front().command == command;
}

void TCDM::ClearQueue(bool confirmed) {
  // With no questions object the clearing goes on as if confirmed.
  if (!confirmed && links_.questions && !links_.questions->YesNo("Delete ALL pending commands?", false)) return;
  const int token = links_.messages.AddProgress("Clearing command queue...");
  const bool wasHalted = halted_;
  // Halting first stops the running command before it is removed. Restoring the old flag starts
  // nothing, because the queue is then empty.
  SetHalted(true);
  while (!queue_.empty()) RemoveCommand(0, "Deleted command %s.");
  SetHalted(wasHalted);
  links_.messages.RemoveProgress(token);
}

void TCDM::AttachQueueView(IQueueView* view) {
  view_ = view;
  if (!view_) return;
  const int token = links_.messages.AddProgress("Loading command queues...");
  view_->QueueCleared();
  // Replays the whole queue so a newly attached view starts in step.
  for (const TQueueEntry& entry : queue_) view_->RowAppended(DescribeCommand(entry.command), entry.retries);
  links_.messages.RemoveProgress(token);
}

// ---- persistence ----

void TCDM::ReportDbError(const std::exception& error) {
  links_.messages.LiveLog(std::string("Database error with message:\r\n") + error.what());
}

void TCDM::LoadQueue() {
  queue_.clear();
  // The view is cleared too, so a reload does not duplicate rows.
  if (view_) view_->QueueCleared();
  try {
    db::TTransaction tranCommands(links_.database, db::kReadCommitted);
    db::TStatement select(tranCommands, SelectCommandsSql(letters_));
    select.Execute();
    while (select.Fetch()) AppendEntry(ParseStoredCommand(db::AsString(select.Field(0))));
    tranCommands.Commit();
    WriteLog("Command queue loaded.");
  } catch (const db::TDbError& error) {
    ReportDbError(error);
  }
}

void TCDM::ForgetQueue() {
  queue_.clear();
  if (view_) view_->QueueCleared();
}

void TCDM::SaveQueue() {
  const bool wasHalted = halted_;
  // Halting keeps any stage from running while the rows are rewritten.
  SetHalted(true);
  try {
    db::TTransaction tranCommands(links_.database, db::kReadCommitted);
    // All of the driver's rows are deleted, then one row is inserted per entry in queue order, all
    // in one transaction.
    db::TStatement remove(tranCommands, DeleteCommandsSql(letters_));
    remove.Execute();
    db::TStatement insert(tranCommands, kAddCommandSql);
    for (const TQueueEntry& entry : queue_) {
      insert.Set("COMMAND", StoredCommandText(entry));
      insert.Execute();
    }
    tranCommands.Commit();
    WriteLog("Command queue saved.");
    // Memory is emptied only after Commit succeeds.
    queue_.clear();
    if (view_) view_->QueueCleared();
  } catch (const db::TDbError& error) {
    // The queue stays in memory: a later save may still keep it.
    ReportDbError(error);
  }
  SetHalted(wasHalted);
}

// ---- messages ----

void TCDM::ShowProgress(std::string_view text) {
  // At most one progress entry is shown at a time; empty text only hides it.
  HideProgress();
  if (!text.empty()) progressToken_ = links_.messages.AddProgress(text);
}

void TCDM::HideProgress() {
  // A token of 0 means no progress entry is shown.
  if (progressToken_ != 0) links_.messages.RemoveProgress(progressToken_);
  progressToken_ = 0;
}

void TCDM::WriteLog(std::string_view text) { log_.Write(text); }

void TCDM::InternalError(std::string_view detail) { links_.messages.UnexpectedCondition(detail); }

}  // namespace pbx
