// How every subsystem talks to the operator without knowing about windows:
// the live log (also kept in "errors.log"), unexpected conditions, the
// raw-data pane, progress texts and the status panels. One service per
// process, made by start-up and handed down; the window, the console and
// tests attach sinks that display what it reports.
#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/DateTime.h"

namespace runtime {

class TLog;

inline constexpr std::string_view kUnexpectedConditionText =
    "Unexpected condition! Please, isolate and report this bug.";

// A display of the operator messages. Calls come from any thread, one at a
// time (the service serialises them under its lock); a sink that touches
// windows queues the work to the main thread and returns, never waits for it,
// and never calls back into the service.
class IOperatorSink {
 public:
  virtual ~IOperatorSink() = default;
  // One live-log message (may span lines), with the time it was reported.
  virtual void LiveLogMessage(common::TDateTime time, std::string_view message) = 0;
  // Text for the raw-data pane, unchanged.
  virtual void RawData(std::string_view text) = 0;
  // The third status panel: every progress text, joined by single blanks.
  virtual void ProgressText(std::string_view joined) = 0;
  virtual void LineStatus(std::string_view text) = 0;
  virtual void AccessLevelText(std::string_view text) = 0;
  virtual void ClearLiveLog() = 0;
  virtual void ClearRawData() = 0;
};

// Thread-safe. Sinks are borrowed and must be removed before they die.
class TOperatorMessages {
 public:
  // errorsLogPath: where every live-log message is written as one line
  // ("errors.log"); empty for none.
  explicit TOperatorMessages(std::string errorsLogPath = {});
  ~TOperatorMessages();
  TOperatorMessages(const TOperatorMessages&) = delete;
  TOperatorMessages& operator=(const TOperatorMessages&) = delete;

  void AddSink(IOperatorSink* sink);
  void RemoveSink(IOperatorSink* sink);

  // Written to "errors.log" at once, then passed to the sinks.
  void LiveLog(std::string_view message);
  // The live-log message kUnexpectedConditionText, followed by a line break
  // and the detail when there is one.
  void UnexpectedCondition(std::string_view detail = {});
  void RawData(std::string_view text);

  // Adds a text to the progress list; returns its token (1, 2, ..., wrapping
  // to 1 after 1000000000).
  int AddProgress(std::string_view text);
  // Whether the token was in the list; an unknown one changes nothing.
  bool RemoveProgress(int token);
  // The progress texts joined by single blanks, in the order they were added.
  std::string ProgressText() const;

  void SetLineStatus(std::string_view text);
  void SetAccessLevelText(std::string_view text);
  std::string LineStatus() const;
  std::string AccessLevelText() const;

  void ClearLiveLog();
  void ClearRawData();

 private:
  std::string JoinedLocked() const;

  std::unique_ptr<TLog> errorsLog_;
  // Guards the progress list, the token counter and the panel texts; taken
  // before sinkMutex_ so sinks see the changes in order.
  mutable std::mutex stateMutex_;
  std::vector<std::pair<int, std::string>> progress_;
  int lastToken_ = 0;
  std::string lineStatus_;
  std::string accessLevelText_;
  // Guards sinks_ and serialises the calls into them.
  mutable std::mutex sinkMutex_;
  std::vector<IOperatorSink*> sinks_;
};

// The live-log pane's time form "dd mmm, hh:nn:ss" (English month names).
std::string FormatLiveLogTime(common::TDateTime time);

// For the headless program and dialtrove-tool: live-log messages (unexpected
// conditions among them) on the stream as "yyyy-mm-dd hh:nn:ss message";
// with showProgress also the progress and line-status texts when they change
// ("progress: ...", "line: ..."). Raw data is not shown.
class TConsoleSink final : public IOperatorSink {
 public:
  explicit TConsoleSink(std::ostream& out, bool showProgress = false);
  void LiveLogMessage(common::TDateTime time, std::string_view message) override;
  void RawData(std::string_view text) override;
  void ProgressText(std::string_view joined) override;
  void LineStatus(std::string_view text) override;
  void AccessLevelText(std::string_view text) override;
  void ClearLiveLog() override;
  void ClearRawData() override;

 private:
  std::ostream& out_;
  bool showProgress_;
};

}  // namespace runtime
