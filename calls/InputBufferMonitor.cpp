/*
 * Turns fill reports into pause and resume calls on the receivers and into gauge updates, all of
 * which run on the main thread. ReportFill stores the level from any thread and queues at most one
 * Apply at a time, and that Apply compares the latest level with both thresholds. Post wraps each
 * queued step in a check on alive_, so a step queued before the monitor is destroyed does nothing.
 */
#include "calls/InputBufferMonitor.h"

#include <algorithm>
#include <cmath>

namespace calls {

namespace {

// Thresholds are held in bytes; a setting of 0 or less becomes 1 KB, so -5 gives 1024.
std::size_t KBToBytes(int kb) { return static_cast<std::size_t>(std::max(1, kb)) * 1024; }

// Blends linearly from start to end at fraction x, then rounds and clamps to 0..255.
int Mix(int start, int end, double x) {
  const long value = std::lround(start + (end - start) * x);
  return static_cast<int>(std::clamp(value, 0L, 255L));
}

}  // namespace

TGaugeColour GaugeColour(std::size_t level, std::size_t threshold) {
  // A zero threshold shows red and avoids the division below. A buffer half full gives (160, 110,
  // 96).
  if (threshold == 0 || level > threshold) return {255, 0, 0};
  const double x = static_cast<double>(level) / static_cast<double>(threshold);
  return {Mix(192, 128, x), Mix(220, 0, x), Mix(192, 0, x)};
}

// The resume threshold starts capped at the pause threshold, just as the setters keep it.
TInputBufferMonitor::TInputBufferMonitor(int pauseKB, int resumeKB, IReceiverControl& receivers,
                                         TPostToMain postToMain, IInputBufferGauge* gauge)
    : receivers_(receivers),
      postToMain_(std::move(postToMain)),
      gauge_(gauge),
      pause_(KBToBytes(pauseKB)),
      resume_(std::min(KBToBytes(resumeKB), KBToBytes(pauseKB))) {}

TInputBufferMonitor::~TInputBufferMonitor() = default;

void TInputBufferMonitor::ReportFill(std::size_t bytes) {
  level_.store(bytes);
  // exchange returns the old flag, so only the first report since the last Apply posts one; later
  // reports only update level_.
  if (!applyQueued_.exchange(true)) Post(&TInputBufferMonitor::Apply);
}

void TInputBufferMonitor::SetPauseKB(int kb) {
  const std::size_t pause = KBToBytes(kb);
  pause_.store(pause);
  if (resume_.load() > pause) resume_.store(pause);
  Post(&TInputBufferMonitor::RefreshGauge);
  std::lock_guard lock(resizeMutex_);
  // The callback runs on the caller's thread while holding resizeMutex_, so it cannot be cleared
  // while it runs.
  if (resize_) resize_(pause);
}

void TInputBufferMonitor::SetResumeKB(int kb) {
  resume_.store(std::min(KBToBytes(kb), pause_.load()));
}

void TInputBufferMonitor::SetResizeCallback(std::function<void(std::size_t)> callback) {
  std::lock_guard lock(resizeMutex_);
  resize_ = std::move(callback);
}

void TInputBufferMonitor::Apply() {
  // Cleared before the level is read, so a report that arrives after the load posts a fresh Apply
  // rather than being lost.
  applyQueued_.store(false);
  const std::size_t level = level_.load();
  // With the level between the two thresholds neither call is made, and the receivers keep their
  // current state.
  if (level >= pause_.load()) receivers_.PauseReceivers(true, this);
  if (level < resume_.load()) receivers_.PauseReceivers(false, this);
  RefreshGauge();
}

void TInputBufferMonitor::RefreshGauge() {
  if (!gauge_) return;
  const std::size_t level = level_.load();
  const std::size_t pause = pause_.load();
  gauge_->ShowInputBuffer(pause, level, GaugeColour(level, pause));
}

void TInputBufferMonitor::Post(void (TInputBufferMonitor::*step)()) {
  // Held weakly so the queued lambda does not keep alive_ alive; otherwise expired would never
  // become true.
  std::weak_ptr<int> alive = alive_;
  postToMain_([this, alive, step] {
    if (!alive.expired()) (this->*step)();
  });
}

}  // namespace calls
