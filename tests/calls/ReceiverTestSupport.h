// What the receiver tests watch: the bytes pushed to the processor and the
// operator's live log.
#pragma once

#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/ReceivedDataSink.h"

namespace calls::testing {

class TCollectingSink final : public IReceivedDataSink {
 public:
  void Push(std::string_view bytes) override {
    EXPECT_FALSE(bytes.empty());
    received += bytes;
  }
  std::size_t Room() const override { return room; }
  void PushLast(std::string_view bytes) override {
    EXPECT_FALSE(bytes.empty());
    received += bytes;
    pushedLast += bytes;
  }
  std::size_t room = std::numeric_limits<std::size_t>::max();
  std::string received;
  std::string pushedLast;  // also in received
};

// Attached to an operator messages service for its lifetime.
class TLiveLogRecorder final : public runtime::IOperatorSink {
 public:
  explicit TLiveLogRecorder(runtime::TOperatorMessages& messages) : messages_(messages) { messages_.AddSink(this); }
  ~TLiveLogRecorder() override { messages_.RemoveSink(this); }

  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    return live_;
  }
  std::vector<std::string> LineTexts() const {
    std::lock_guard lock(mutex_);
    return line_;
  }

  void LiveLogMessage(common::TDateTime, std::string_view message) override {
    std::lock_guard lock(mutex_);
    live_.emplace_back(message);
  }
  void LineStatus(std::string_view text) override {
    std::lock_guard lock(mutex_);
    line_.emplace_back(text);
  }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}

 private:
  runtime::TOperatorMessages& messages_;
  mutable std::mutex mutex_;  // the line status arrives from the main thread, the test reads it too
  std::vector<std::string> live_;
  std::vector<std::string> line_;
};

}  // namespace calls::testing
