// Stand-ins for the links a call stream processor needs when the tool feeds it
// files: no receivers to pause, no restart timer, and the clock is never set
// (clock stamps are only consumed). The input is read as fast as the processor
// takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/OperatorMessages.h"
#include "calls/CallConsumer.h"
#include "calls/CallStreamLinks.h"
#include "calls/CallStreamProcessor.h"
#include "calls/InputBufferMonitor.h"
#include "calls/ReceiverControl.h"
#include "calls/SystemTime.h"

namespace tool {

inline constexpr std::size_t kChunkSize = 4096;  // about what a receiver hands over at once

class TNoReceivers final : public calls::IReceiverControl {
 public:
  void PauseReceivers(bool, const void*) override {}
  bool IsConnected() const override { return false; }
};

class TNoScheduler final : public calls::IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

class TUntouchedClock final : public calls::ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime) override { return std::nullopt; }
};

// A call stream processor that the tool feeds on the calling thread: the
// stand-ins above, and work meant for the main thread run in place.
class TOfflineProcessor {
 public:
  TOfflineProcessor(calls::ICallConsumer& consumer, runtime::TOperatorMessages& messages,
                    std::string dumpFolder)
      : monitor_(64, 32, receivers_, &RunInPlace),
        processor_({.monitor = monitor_,
                    .receivers = receivers_,
                    .consumer = consumer,
                    .scheduler = scheduler_,
                    .systemTime = clock_,
                    .messages = messages,
                    .postToMain = &RunInPlace,
                    .applicationLog = nullptr,
                    .guardian = nullptr,
                    .questions = nullptr,
                    .storeSchemaText = {},
                    .serveWhileStopping = {}},
                   {.dumpFolder = std::move(dumpFolder), .restartSeconds = 3600,
                    .syncSystemTime = false}) {}

  calls::TCallStreamProcessor& Processor() { return processor_; }
  // Pushes one chunk and processes it at once.
  void Feed(std::string_view chunk) {
    processor_.Push(chunk);
    processor_.ProcessPass();
  }

 private:
  static void RunInPlace(std::function<void()> work) { work(); }

  TNoReceivers receivers_;
  TNoScheduler scheduler_;
  TUntouchedClock clock_;
  calls::TInputBufferMonitor monitor_;
  calls::TCallStreamProcessor processor_;
};

}  // namespace tool
