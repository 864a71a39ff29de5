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

#include "calls/CallStreamLinks.h"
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

}  // namespace tool
