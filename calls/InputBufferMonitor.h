// Flow control of the call stream processor's input buffer: pauses the
// receivers when the fill level reaches the pause threshold and resumes them
// below the resume threshold (in between nothing changes), and drives the
// input buffer gauge. The pause threshold is also the processor's buffer size.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "calls/ReceiverControl.h"

namespace calls {

struct TGaugeColour {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const TGaugeColour&) const = default;
};

// From (192, 220, 192) at an empty buffer to (128, 0, 0) at the threshold;
// pure red above it.
TGaugeColour GaugeColour(std::size_t level, std::size_t threshold);

// The main window's gauge; its hint reads kInputBufferGaugeHint.
class IInputBufferGauge {
 public:
  virtual ~IInputBufferGauge() = default;
  // Called on the main thread.
  virtual void ShowInputBuffer(std::size_t maximum, std::size_t position, TGaugeColour colour) = 0;
};

inline constexpr const char* kInputBufferGaugeHint = "Input buffer. Prevents data overflow.";

// One per program, made before the processor and freed after it.
//
// Thread-safe: ReportFill comes from the processor thread and from Push on the
// main thread; the thresholds are set on the main thread. Pausing, resuming
// and the gauge run on the main thread through postToMain, and decide on the
// latest level reported, so requests queued from two threads cannot leave the
// receivers paused on an old level or open on a full buffer.
class TInputBufferMonitor {
 public:
  // pauseKB, resumeKB: the stored settings "pause_buffer_KB" and
  // "resume_buffer_KB" (0 or less counts as 1). gauge may be null.
  TInputBufferMonitor(int pauseKB, int resumeKB, IReceiverControl& receivers,
                      TPostToMain postToMain, IInputBufferGauge* gauge = nullptr);
  ~TInputBufferMonitor();
  TInputBufferMonitor(const TInputBufferMonitor&) = delete;
  TInputBufferMonitor& operator=(const TInputBufferMonitor&) = delete;

  void ReportFill(std::size_t bytes);

  // Sets the pause threshold, lowers the resume threshold to it when needed,
  // refreshes the gauge and calls the resize callback with the threshold.
  void SetPauseKB(int kb);
  // Sets the resume threshold, never above the pause threshold.
  void SetResumeKB(int kb);
  int GetPauseKB() const { return static_cast<int>(pause_.load() / 1024); }
  int GetResumeKB() const { return static_cast<int>(resume_.load() / 1024); }
  std::size_t PauseThreshold() const { return pause_.load(); }
  std::size_t ResumeThreshold() const { return resume_.load(); }
  std::size_t FillLevel() const { return level_.load(); }

  // The processor registers its resize at creation and clears it (an empty
  // function) before it goes away.
  void SetResizeCallback(std::function<void(std::size_t capacity)> callback);

 private:
  void Apply();           // main thread
  void RefreshGauge();    // main thread
  void Post(void (TInputBufferMonitor::*step)());

  IReceiverControl& receivers_;
  TPostToMain postToMain_;
  IInputBufferGauge* gauge_;
  std::atomic<std::size_t> pause_;
  std::atomic<std::size_t> resume_;
  std::atomic<std::size_t> level_{0};
  // Set while an Apply is queued: reports that come meanwhile need none of
  // their own, the queued one reads the latest level.
  std::atomic<bool> applyQueued_{false};
  // Queued work checks it on the main thread, where the monitor dies.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Guards resize_, which the processor sets and clears from its creator's thread.
  std::mutex resizeMutex_;
  std::function<void(std::size_t)> resize_;
};

}  // namespace calls
