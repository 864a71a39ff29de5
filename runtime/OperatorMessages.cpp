/*
 * Implements the operator-message service. Each live-log message is first written as one stamped
 * line to the optional errors log, then handed to every sink under sinkMutex_; raw data and clear
 * requests go straight to the sinks. Progress texts are kept as token/text pairs in the order they
 * were added, and every add or remove sends the whole list, joined, to the sinks. Panel setters
 * store their text under stateMutex_ and, still holding it, take sinkMutex_, so sinks receive
 * changes in the order they were stored. TConsoleSink prints live-log lines, and optionally
 * progress and line status, to a stream.
 */
#include "runtime/OperatorMessages.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "runtime/Log.h"
#include "common/Clock.h"

namespace runtime {

namespace {
// The highest token AddProgress hands out; the next one after it is 1.
constexpr int kLastToken = 1000000000;
}

// Time stamps are on, so each message line in the errors log starts with a stamp; the log opens
// nothing until the first write.
TOperatorMessages::TOperatorMessages(std::string errorsLogPath) {
  if (!errorsLogPath.empty()) errorsLog_ = std::make_unique<TLog>(std::move(errorsLogPath), true);
}

// Defined here, where TLog is complete, because the header only declares TLog and unique_ptr needs
// the full type to delete it.
TOperatorMessages::~TOperatorMessages() = default;

void TOperatorMessages::AddSink(IOperatorSink* sink) {
  std::lock_guard lock(sinkMutex_);
  // A sink that is already registered is not added again, so it receives each call once.
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void TOperatorMessages::RemoveSink(IOperatorSink* sink) {
  std::lock_guard lock(sinkMutex_);
  // Removing a sink that was never added changes nothing.
  std::erase(sinks_, sink);
}

void TOperatorMessages::LiveLog(std::string_view message) {
  // The time is taken first, so sinks get the time of the report and not the later time after the
  // log write, which may sleep through its retries.
  const common::TDateTime time = common::Now();
  // A failed write has nowhere better to go; the log keeps its failure text
  // for the next write that gets through.
  if (errorsLog_) errorsLog_->Write(message);
  std::lock_guard lock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->LiveLogMessage(time, message);
}

void TOperatorMessages::UnexpectedCondition(std::string_view detail) {
  // Example: detail "x" gives the fixed text, "\n", then "x"; an empty detail gives the fixed text
  // alone.
  std::string message(kUnexpectedConditionText);
  if (!detail.empty()) {
    message += "\n";
    message += detail;
  }
  LiveLog(message);
}

void TOperatorMessages::RawData(std::string_view text) {
  std::lock_guard lock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->RawData(text);
}

// The caller holds stateMutex_. Example: entries (1,"A") and (2,"B") give "A B"; an empty list
// gives "".
std::string TOperatorMessages::JoinedLocked() const {
  std::string joined;
  for (const auto& [token, text] : progress_) {
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  return joined;
}

int TOperatorMessages::AddProgress(std::string_view text) {
  std::lock_guard lock(stateMutex_);
  // Example: after token 1000000000 the next token is 1.
  lastToken_ = lastToken_ >= kLastToken ? 1 : lastToken_ + 1;
  progress_.emplace_back(lastToken_, std::string(text));
  // The joined text is built under stateMutex_, and sinkMutex_ is taken before that lock is
  // released, so two concurrent changes cannot reach the sinks in the reverse order.
  const std::string joined = JoinedLocked();
  std::lock_guard sinkLock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->ProgressText(joined);
  return lastToken_;
}

bool TOperatorMessages::RemoveProgress(int token) {
  std::lock_guard lock(stateMutex_);
  // Only the first entry with a matching token is removed.
  const auto found = std::find_if(progress_.begin(), progress_.end(),
                                  [token](const auto& entry) { return entry.first == token; });
  // An unknown token sends nothing to the sinks.
  if (found == progress_.end()) return false;
  progress_.erase(found);
  const std::string joined = JoinedLocked();
  std::lock_guard sinkLock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->ProgressText(joined);
  return true;
}

std::string TOperatorMessages::ProgressText() const {
  std::lock_guard lock(stateMutex_);
  return JoinedLocked();
}

void TOperatorMessages::SetLineStatus(std::string_view text) {
  std::lock_guard lock(stateMutex_);
  lineStatus_ = text;
  std::lock_guard sinkLock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->LineStatus(text);
}

void TOperatorMessages::SetAccessLevelText(std::string_view text) {
  std::lock_guard lock(stateMutex_);
  accessLevelText_ = text;
  std::lock_guard sinkLock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->AccessLevelText(text);
}

std::string TOperatorMessages::LineStatus() const {
  std::lock_guard lock(stateMutex_);
  return lineStatus_;
}

std::string TOperatorMessages::AccessLevelText() const {
  std::lock_guard lock(stateMutex_);
  return accessLevelText_;
}

void TOperatorMessages::ClearLiveLog() {
  std::lock_guard lock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->ClearLiveLog();
}

void TOperatorMessages::ClearRawData() {
  std::lock_guard lock(sinkMutex_);
  for (IOperatorSink* sink : sinks_) sink->ClearRawData();
}

std::string FormatLiveLogTime(common::TDateTime time) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const common::TDateTimeParts parts = common::DecodeDateTime(time);
  char buffer[32];
  // Example: day 5, month 3, 14:07:09 gives "05 Mar, 14:07:09".
  std::snprintf(buffer, sizeof buffer, "%02d %s, %02d:%02d:%02d", parts.day,
                kMonths[(parts.month - 1) % 12], parts.hour, parts.minute, parts.second);
  return buffer;
}

TConsoleSink::TConsoleSink(std::ostream& out, bool showProgress)
    : out_(out), showProgress_(showProgress) {}

void TConsoleSink::LiveLogMessage(common::TDateTime time, std::string_view message) {
  // std::endl flushes, so each message is visible on the stream at once.
  out_ << common::FormatDateTime(time) << ' ' << message << std::endl;
}

// Raw data, the access-level text and both clear requests are ignored by this sink.
void TConsoleSink::RawData(std::string_view) {}

void TConsoleSink::ProgressText(std::string_view joined) {
  // Without showProgress, progress changes print nothing.
  if (showProgress_) out_ << "progress: " << joined << std::endl;
}

void TConsoleSink::LineStatus(std::string_view text) {
  if (showProgress_) out_ << "line: " << text << std::endl;
}

void TConsoleSink::AccessLevelText(std::string_view) {}
void TConsoleSink::ClearLiveLog() {}
void TConsoleSink::ClearRawData() {}

}  // namespace runtime
